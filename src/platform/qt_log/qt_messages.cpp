/*
 * Once send_qt_messages_to_log has installed it, handle gets Qt's messages, turns the category
 * into a target and passes the text to that target's logger. The level is checked before the
 * conversion to UTF-8, so a filtered message costs little.
 */
#include "platform/qt_log/qt_messages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/log.h"

namespace tarvo::log {
namespace {

spdlog::level::level_enum level_of(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return spdlog::level::debug;
    case QtInfoMsg: return spdlog::level::info;
    case QtWarningMsg: return spdlog::level::warn;
    case QtCriticalMsg: return spdlog::level::err;
    case QtFatalMsg: return spdlog::level::critical;
    }
    return spdlog::level::warn;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A null category becomes an empty string here, because a string_view cannot be built from a
    // null pointer.
    const std::shared_ptr<spdlog::logger> logger = log::logger(qt_target(context.category ? context.category : ""));
    const spdlog::level::level_enum level = level_of(type);
    if (!logger->should_log(level)) return;
    const QByteArray utf8 = text.toUtf8();
    // The text is an argument of "{}", so braces inside it are not read as format fields.
    logger->log(level, "{}", std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace

std::string qt_target(std::string_view category) {
    std::string target = "qt";
    if (category.empty() || category == "default" || category == "qt") return target;
    // Without this cut "qt.qpa.xcb" would become "qt::qt::qpa::xcb".
    if (category.starts_with("qt.")) category.remove_prefix(3);
    if (category.empty()) return target;
    target += "::";
    // A directive names a target with letters, digits, "_", "-" and "::".
    for (char c : category) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '-';
        if (c == '.') target += "::";
        else target += kept ? c : '_';
    }
    return target;
}

void send_qt_messages_to_log() { qInstallMessageHandler(handle); }

}  // namespace tarvo::log
