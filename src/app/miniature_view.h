// A dashboard card's miniature, all its tiles drawn as one item: each tile's
// box at its place on the 12 x 12 grid stretched to the item, 1 px in from
// its cell, rounded, in the tile colour; the camera's thumbnail over it,
// scaled to cover and cropped; the camera's name at the bottom left on a
// dark backing, one line cut with an ellipsis. The names are drawn as plain
// text.
//
// It reads the card's miniature model (MiniTiles, dashboard_cards.h) and
// draws again only when that model or its own size changes. Pictures come
// decoded from the window's "thumbs" image provider (thumb_pictures.h), at
// a bound fixed by `largestSide`, once for every card that shows them.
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

#include <memory>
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

class ThumbPictures;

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

    MiniTiles* tiles() const { return tiles_; }
    void set_tiles(MiniTiles* tiles);
    int count() const { return static_cast<int>(drawn_.size()); }

    // The tile `index` as last drawn: box (the rounded box), label (as
    // given), labelBox (its backing, empty without a label), labelText (as
    // drawn, perhaps cut), picture (the decoded picture's size, empty
    // without one) and pictureRect (where it is drawn, over the box).
    Q_INVOKABLE QVariantMap tileAt(int index) const;

    void paint(QPainter* painter) override;

signals:
    void tilesChanged();
    void looksChanged();
    // After each paint.
    void drawn();

protected:
    void componentComplete() override;

private:
    struct Drawn {
        QRectF box;
        QString label;
        QRectF label_box;
        QString label_text;
        QSize picture;
        QRectF picture_rect;
    };
    void changed();
    QFont font() const;

    QPointer<MiniTiles> tiles_;
    std::shared_ptr<ThumbPictures> pictures_;
    qreal largest_side_ = 320;
    QColor tile_color_ = QColor(0x2B, 0x5F, 0x46);
    QColor text_color_ = Qt::white;
    QString font_family_;
    qreal rem_ = 16;
    std::vector<Drawn> drawn_;
};

}  // namespace app
