#include "app/miniature_view.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>

#include "app/thumb_pictures.h"

namespace app {

MiniatureView::MiniatureView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &MiniatureView::looksChanged, this, [this] { update(); });
}

void MiniatureView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (QQmlEngine* engine = qmlEngine(this)) {
        if (auto* provider = dynamic_cast<ThumbProvider*>(engine->imageProvider(QStringLiteral("thumbs"))))
            pictures_ = provider->pictures();
    }
    update();
}

void MiniatureView::set_tiles(MiniTiles* tiles) {
    if (tiles_ == tiles) return;
    if (tiles_) disconnect(tiles_, nullptr, this, nullptr);
    tiles_ = tiles;
    if (tiles_) {
        auto again = [this] { update(); };
        connect(tiles_, &QAbstractItemModel::dataChanged, this, again);
        connect(tiles_, &QAbstractItemModel::rowsInserted, this, again);
        connect(tiles_, &QAbstractItemModel::rowsRemoved, this, again);
        connect(tiles_, &QAbstractItemModel::rowsMoved, this, again);
        connect(tiles_, &QAbstractItemModel::modelReset, this, again);
    }
    emit tilesChanged();
    update();
}

QFont MiniatureView::font() const {
    QFont f(font_family_);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(0.75 * rem_))));
    return f;
}

void MiniatureView::paint(QPainter* painter) {
    drawn_.clear();
    if (!tiles_) {
        emit drawn();
        return;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QFont label_font = font();
    const QFontMetricsF metrics(label_font);
    painter->setFont(label_font);
    const qreal quarter = 0.25 * rem_;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int bound = static_cast<int>(std::ceil(2 * largest_side_ * dpr));
    const float w = static_cast<float>(width()), h = static_cast<float>(height());
    static const QString prefix = QStringLiteral("image://thumbs/");

    for (const MiniTile& tile : tiles_->rows()) {
        Drawn d;
        d.label = tile.label;
        const QRectF outer(w * tile.rect.x / 12.0f, h * tile.rect.y / 12.0f, w * tile.rect.w / 12.0f,
                           h * tile.rect.h / 12.0f);
        d.box = outer.adjusted(1, 1, -1, -1);
        QPainterPath rounded;
        rounded.addRoundedRect(d.box, quarter, quarter);
        painter->fillPath(rounded, tile_color_);

        if (pictures_ && tile.thumb.startsWith(prefix)) {
            const QImage image = pictures_->picture(tile.thumb.mid(prefix.size()), QSize(bound, bound));
            if (!image.isNull() && !d.box.isEmpty()) {
                const qreal cover = std::max(d.box.width() / image.width(), d.box.height() / image.height());
                QRectF target(0, 0, image.width() * cover, image.height() * cover);
                target.moveCenter(d.box.center());
                painter->save();
                painter->setClipPath(rounded);
                painter->drawImage(target, image);
                painter->restore();
                d.picture = image.size();
                d.picture_rect = target;
            }
        }

        if (!tile.label.isEmpty()) {
            const qreal room = d.box.width() - 2 * quarter;
            const qreal width = std::min(metrics.horizontalAdvance(tile.label) + 2 * quarter, room);
            if (width > 0) {
                d.label_box = QRectF(d.box.x() + quarter, d.box.bottom() - quarter - metrics.height(), width,
                                     metrics.height());
                QPainterPath backing;
                backing.addRoundedRect(d.label_box, quarter, quarter);
                painter->save();
                painter->setClipPath(rounded);
                painter->fillPath(backing, QColor::fromRgbF(0, 0, 0, 0.45f));
                const QRectF text_rect = d.label_box.adjusted(quarter, 0, -quarter, 0);
                d.label_text = metrics.elidedText(tile.label, Qt::ElideRight, std::max<qreal>(0, text_rect.width()));
                painter->setPen(text_color_);
                painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, d.label_text);
                painter->restore();
            }
        }
        drawn_.push_back(std::move(d));
    }
    emit drawn();
}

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
