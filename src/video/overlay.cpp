/*
 * Turns plain state values into what is drawn besides the picture: an aspect ratio, a status
 * overlay with icon and text, and the label of the zoom badge. The functions keep no state between
 * calls and need no order; the overlay for a failed stream gets its text from failure_message.
 */
#include "video/overlay.h"

#include <charconv>
#include <QList>
#include <cmath>

namespace video {

std::optional<float> picture_aspect(int width, int height, store::Quality quality) {
    if (height == 0) return std::nullopt;
    float a = static_cast<float>(width) / static_cast<float>(height);
    // A 704x480 sub stream gives about 1.467 and becomes 16:9, while 640x360 gives about 1.778 and
    // is kept.
    if (quality == store::Quality::Sub && a < 1.5f) a = default_aspect;
    return a;
}

// Going from 640x360 to 640x362 moves the ratio by about 0.0098, which is ignored.
bool aspect_changed(float current, float next) { return std::fabs(next - current) > 0.01f; }

Overlay overlay(const std::optional<stream::Status>& status, bool has_picture) {
    Overlay o;
    if (!status) {
        o.shown = true;
        o.icon = QStringLiteral("video-off");
        o.message = QStringLiteral("Câmera removida");
        o.opacity = 1.0;
        return o;
    }
    switch (status->kind()) {
    case stream::Status::Kind::Playing:
        return o;
    case stream::Status::Kind::Connecting:
        o.icon = QStringLiteral("loader-circle");
        o.message = QStringLiteral("Conectando…");
        break;
    case stream::Status::Kind::Failed:
        o.icon = QStringLiteral("video-off");
        o.message = failure_message(status->text());
        break;
    }
    o.shown = true;
    o.opacity = has_picture ? 0.4 : 1.0;
    return o;
}

QString failure_message(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    // The carriage return is dropped only when a newline followed it; a text without a newline
    // keeps its ending.
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Invalid UTF-8 in an error text becomes replacement characters, never a
    // broken string.
    const QString first = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    if (first.contains(QStringLiteral("401")) ||
        first.toLower().contains(QStringLiteral("unauthorized"))) {
        return QStringLiteral("Usuário ou senha inválidos");
    }
    constexpr int limit = 90;
    // Counting code points rather than UTF-16 units keeps the cut from splitting a surrogate pair.
    const QList<uint> chars = first.toUcs4();
    if (chars.size() <= limit) return first;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), limit) +
           QStringLiteral("…");
}

QString badge_text(float zoom) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, zoom, std::chars_format::fixed, 1);
    if (ec != std::errc()) return QStringLiteral("x  ✕");
    return QString::fromLatin1(buf, end - buf) + QStringLiteral("x  ✕");
}

}  // namespace video
