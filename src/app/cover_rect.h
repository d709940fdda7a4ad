// Where a picture is drawn to cover a box: scaled with its aspect ratio
// kept until it fills the box both ways, centred on it; what overflows is
// for the caller to clip.
//
//   painter->drawImage(app::cover_rect(image.size(), box), image);
#pragma once

#include <algorithm>

#include <QRectF>
#include <QSize>

namespace app {

// Empty for an empty picture.
inline QRectF cover_rect(QSize picture, const QRectF& box) {
    if (picture.isEmpty()) return {};
    const qreal cover = std::max(box.width() / picture.width(), box.height() / picture.height());
    QRectF r(0, 0, picture.width() * cover, picture.height() * cover);
    r.moveCenter(box.center());
    return r;
}

}  // namespace app
