/*
 * Draws a small picture of a tile layout, and remembers what it drew. A change of the model, the
 * pictures, the looks, the size or the screen leads to again(), which schedules updatePolish() and
 * then a repaint. updatePolish() copies the tiles with their images into shown_; paint() takes
 * them from that copy, not from the model, because the scene graph may call it on its render
 * thread. While painting it fills drawn_, from which tileAt() answers.
 */
#include "app/miniature_view.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include "app/cover_rect.h"
#include "app/thumb_pictures.h"

namespace app {

MiniatureView::MiniatureView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &MiniatureView::looksChanged, this, &MiniatureView::again);
}

// The registry hears that one miniature fewer wants its pictures.
MiniatureView::~MiniatureView() { disconnect(pictures_changed_); }

void MiniatureView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    again();
}

// Both requests are needed: update() alone would paint the old shown_ again. Qt merges repeated
// calls before a frame, so a burst of model signals costs one rebuild.
void MiniatureView::again() {
    polish();
    update();
}

void MiniatureView::set_tiles(MiniTiles* tiles) {
    if (tiles_ == tiles) return;
    if (tiles_) disconnect(tiles_, nullptr, this, nullptr);
    // The sender here is the picture registry, not the model, so the disconnect above does not
    // cover it.
    disconnect(pictures_changed_);
    tiles_ = tiles;
    if (tiles_) {
        connect(tiles_, &QAbstractItemModel::dataChanged, this, &MiniatureView::again);
        connect(tiles_, &QAbstractItemModel::rowsInserted, this, &MiniatureView::again);
        connect(tiles_, &QAbstractItemModel::rowsRemoved, this, &MiniatureView::again);
        connect(tiles_, &QAbstractItemModel::rowsMoved, this, &MiniatureView::again);
        connect(tiles_, &QAbstractItemModel::modelReset, this, &MiniatureView::again);
        if (ThumbPictures* pictures = tiles_->pictures().get())
            pictures_changed_ = connect(pictures, &ThumbPictures::changed, this, &MiniatureView::again);
    }
    emit tilesChanged();
    again();
}

void MiniatureView::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    // Tile boxes depend on the item's size alone, so a mere move needs no repaint.
    if (next.size() != old.size()) again();
}

void MiniatureView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Either change can alter the pixel ratio from which updatePolish() works out the picture
    // bound.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) again();
}

void MiniatureView::updatePolish() {
    shown_.clear();
    if (!tiles_) return;
    // Pictures at the bound of the largest box on this screen: the same for
    // every card, so each file is decoded once for all of them.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // With largest_side_ 100 and a ratio of 1.5 the bound is 300; a fraction is rounded up.
    const int bound = static_cast<int>(std::ceil(2 * largest_side_ * dpr));
    ThumbPictures* pictures = tiles_->pictures().get();
    shown_.reserve(tiles_->rows().size());
    for (const MiniTile& tile : tiles_->rows())
        shown_.push_back({tile, pictures ? pictures->picture(tile.camera_id, QSize(bound, bound)) : QImage()});
}

QFont MiniatureView::font() const {
    QFont f(font_family_);
    // A rem_ of 16 gives 12 pixels. The floor of 1 is there because Qt refuses a pixel size of
    // zero or less.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(0.75 * rem_))));
    return f;
}

void MiniatureView::paint(QPainter* painter) {
    drawn_.clear();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QFont label_font = font();
    const QFontMetricsF metrics(label_font);
    painter->setFont(label_font);
    const qreal quarter = 0.25 * rem_;
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    static const QString ellipsis(QChar(0x2026));

    for (const auto& [tile, image] : shown_) {
        Drawn d;
        d.label = tile.label;
        // Tile rectangles are in twelfths of the item: in a width of 240, x 6 and w 3 span 120 to
        // 180.
        const QRectF outer(w * tile.rect.x / 12.0f, h * tile.rect.y / 12.0f, w * tile.rect.w / 12.0f,
                           h * tile.rect.h / 12.0f);
        // One unit off each side leaves a gap of two between adjoining tiles; the span above
        // becomes 121 to 179.
        d.box = outer.adjusted(1, 1, -1, -1);
        QPainterPath rounded;
        rounded.addRoundedRect(d.box, quarter, quarter);
        painter->fillPath(rounded, tile_color_);

        if (!image.isNull() && !d.box.isEmpty()) {
            const QRectF target = cover_rect(image.size(), d.box);
            painter->save();
            // The clip keeps the picture within the rounded corners; restore() lifts it before the
            // next tile is drawn.
            painter->setClipPath(rounded);
            painter->drawImage(target, image);
            painter->restore();
            d.picture = image.size();
            d.picture_rect = target;
        }

        // The name only where its backing leaves a part of the picture
        // above it, as tall as the margin below it, and keeps more of itself
        // than the ellipsis: in a smaller tile it would hide all there is to
        // see.
        const qreal line = metrics.height();
        // The backing is the name plus a quarter of padding at each end, limited to the box less
        // the same margins. With a quarter of 4, a name 40 wide wants 48, and a box 40 wide allows
        // 32, so the text is elided to 24.
        const qreal width = std::min(metrics.horizontalAdvance(tile.label) + 2 * quarter, d.box.width() - 2 * quarter);
        const QString text = tile.label.isEmpty() || width <= 2 * quarter
                                 ? QString()
                                 : metrics.elidedText(tile.label, Qt::ElideRight, width - 2 * quarter);
        if (!text.isEmpty() && text != ellipsis && d.box.height() >= line + 3 * quarter) {
            d.label_box = QRectF(d.box.x() + quarter, d.box.bottom() - quarter - line, width, line);
            d.label_text = text;
            QPainterPath backing;
            backing.addRoundedRect(d.label_box, quarter, quarter);
            painter->save();
            // The backing and name are clipped to the tile's rounded shape too.
            painter->setClipPath(rounded);
            painter->fillPath(backing, QColor::fromRgbF(0, 0, 0, 0.45f));
            painter->setPen(text_color_);
            painter->drawText(d.label_box.adjusted(quarter, 0, -quarter, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, d.label_text);
            painter->restore();
        }
        // Tiles without a picture or a name are recorded as well, so indexes in drawn_ follow the
        // order of shown_.
        drawn_.push_back(std::move(d));
    }
    // Emitted once drawn_ holds the whole pass.
    emit drawn();
}

// Describes a tile as last painted, which may lag behind the model until the next frame; an index
// out of range gives an empty map.
QVariantMap MiniatureView::tileAt(int index) const {
    if (index < 0 || index >= count()) return {};
    const Drawn& d = drawn_[static_cast<std::size_t>(index)];
    return {{QStringLiteral("box"), d.box},
            {QStringLiteral("label"), d.label},
            {QStringLiteral("labelBox"), d.label_box},
            {QStringLiteral("labelText"), d.label_text},
            {QStringLiteral("picture"), d.picture},
            {QStringLiteral("pictureRect"), d.picture_rect}};
}

}  // namespace app
