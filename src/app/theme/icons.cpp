/*
 * Turns an icon name and a colour into recoloured SVG text, then into pixels, and serves these to
 * QML. requestImage splits the id, settles colour and size and calls icon_image, which gets its
 * text from icon_svg; the name is checked there, before it becomes part of a resource path.
 * Failures travel up as error results as far as requestImage, which answers with a transparent
 * image. Nothing is cached here: each call reads and renders again.
 */
#include "app/theme/icons.h"

#include <QFile>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>
#include <QUrlQuery>

namespace app::theme {

namespace {

// Names are SVG base names: lower-case letters, digits and dashes only, so a
// name can never walk out of the icon folder.
bool valid_name(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')) return false;
    }
    return true;
}

// Six digits give an opaque colour, eight put alpha first: "ff8000" becomes 0xffff8000, "80ff0000"
// is red with alpha 128.
std::optional<QColor> parse_hex(QString hex) {
    if (hex.startsWith(u'#')) hex.remove(0, 1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    bool ok = false;
    uint v = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    if (hex.size() == 6) return QColor::fromRgb(QRgb(0xff000000u | v));
    return QColor::fromRgba(QRgb(v));
}

}  // namespace

tarvo::Result<QByteArray> icon_svg(const QString& name, const QColor& color) {
    if (!valid_name(name)) return tarvo::Error("invalid icon name \"" + name.toStdString() + "\"");
    QFile f(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!f.open(QIODevice::ReadOnly)) return tarvo::Error("unknown icon \"" + name.toStdString() + "\"");
    QByteArray svg = f.readAll();
    // HexRgb leaves alpha out; icon_image applies it as painter opacity. Colours not written as
    // currentColor stay as they are.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

tarvo::Result<QImage> icon_image(const QString& name, const QColor& color, QSize size) {
    auto svg = icon_svg(name, color);
    if (!svg) return svg.error();
    QSvgRenderer renderer(*svg);
    if (!renderer.isValid()) return tarvo::Error("icon \"" + name.toStdString() + "\" is not valid SVG");
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(color.alphaF());
    renderer.render(&p, QRectF(0, 0, size.width(), size.height()));
    return img;
}

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
    const qsizetype q = id.indexOf(u'?');
    const QString name = q < 0 ? id : id.left(q);
    // Stays white when the id has no colour or one that parse_hex rejects.
    QColor color = Qt::white;
    if (q >= 0) {
        const QUrlQuery query(id.mid(q + 1));
        if (auto c = parse_hex(query.queryItemValue(QStringLiteral("color")))) color = *c;
    }
    QSize want(requested.width() > 0 ? requested.width() : 24,
               requested.height() > 0 ? requested.height() : 24);
    // One given side makes a square: 32x0 is 32x24 above and 32x32 here.
    if (requested.width() > 0 && requested.height() <= 0) want.setHeight(requested.width());
    if (requested.height() > 0 && requested.width() <= 0) want.setWidth(requested.height());
    // Each side is capped on its own, so 2000x500 becomes 1024x500.
    want = want.boundedTo(QSize(1024, 1024));
    if (size) *size = want;
    auto img = icon_image(name, color, want);
    if (img) return *img;
    QImage blank(want, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}

void add_icon_provider(QQmlEngine& engine) {
    // The engine takes ownership of the provider.
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
}

}  // namespace app::theme
