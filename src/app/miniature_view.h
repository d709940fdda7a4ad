// A dashboard card's miniature, all its tiles drawn as one item: each tile's
// box at its place on the 12 x 12 grid stretched to the item, 1 px in from
// its cell, rounded, in the tile colour; the camera's thumbnail over it,
// scaled to cover and cropped; the camera's name at the bottom left on a
// dark backing, one line cut with an ellipsis, where the box has room for
// it with a part of the picture above it and the name keeps more than the
// ellipsis (else the picture or the plain tile alone): no backing is ever
// larger than its tile. The names are drawn as plain text.
//
// It reads the card's miniature model (MiniTiles, dashboard_cards.h) and
// draws again only when that model, its own size or the thumbnails change.
// Pictures come from the model's registry (thumb_pictures.h), decoded away
// from the window at a bound fixed by `largestSide`, once for every card
// that shows them; a tile whose picture is not decoded yet is drawn plain
// until it is. Painting only draws what the UI thread gathered before.
//
//   MiniatureView {
//       tiles: card.tiles
//       largestSide: 320
//       tileColor: Theme.ticked; textColor: Theme.text
//       fontFamily: Theme.fontFamily; rem: Theme.rem
//   }
//
// What it draws can be read back: `count` and tileAt(i) (item coordinates).
#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include "app/dashboard_cards.h"

namespace app {

class MiniatureView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(app::MiniTiles* tiles READ tiles WRITE set_tiles NOTIFY tilesChanged)
    // The longest side of the largest box a picture is drawn in, in logical
    // pixels: pictures are decoded within twice that at the screen's ratio.
    Q_PROPERTY(qreal largestSide MEMBER largest_side_ NOTIFY looksChanged)
    Q_PROPERTY(QColor tileColor MEMBER tile_color_ NOTIFY looksChanged)
    Q_PROPERTY(QColor textColor MEMBER text_color_ NOTIFY looksChanged)
    Q_PROPERTY(QString fontFamily MEMBER font_family_ NOTIFY looksChanged)
    Q_PROPERTY(qreal rem MEMBER rem_ NOTIFY looksChanged)
    Q_PROPERTY(int count READ count NOTIFY drawn)

public:
    explicit MiniatureView(QQuickItem* parent = nullptr);
    ~MiniatureView() override;

    MiniTiles* tiles() const { return tiles_; }
    void set_tiles(MiniTiles* tiles);
    int count() const { return static_cast<int>(drawn_.size()); }

    // The tile `index` as last drawn: box (the rounded box), label (as
    // given), labelBox (its backing, empty without a label), labelText (as
    // drawn, perhaps cut), picture (the decoded picture's size, empty
    // without one) and pictureRect (where it is drawn, over the box).
    Q_INVOKABLE QVariantMap tileAt(int index) const;

    // On the render thread while the UI thread waits: draws what
    // updatePolish gathered.
    void paint(QPainter* painter) override;

signals:
    void tilesChanged();
    void looksChanged();
    // After each paint.
    void drawn();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void geometryChange(const QRectF& next, const QRectF& old) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    struct Drawn {
        QRectF box;
        QString label;
        QRectF label_box;
        QString label_text;
        QSize picture;
        QRectF picture_rect;
    };
    // A tile as it is to be drawn next.
    struct Shown {
        MiniTile tile;
        QImage picture;
    };
    QFont font() const;
    // Gathers again, then draws.
    void again();

    QPointer<MiniTiles> tiles_;
    QMetaObject::Connection pictures_changed_;
    std::vector<Shown> shown_;
    qreal largest_side_ = 320;
    QColor tile_color_ = QColor(0x2B, 0x5F, 0x46);
    QColor text_color_ = Qt::white;
    QString font_family_;
    qreal rem_ = 16;
    std::vector<Drawn> drawn_;
};

}  // namespace app
