/*
 * Makes solid-colour JPEG files and checks the geometry of a picture scaled to cover a box. The
 * item overload reads the box, decoded size and drawn rectangle from a live item and passes them
 * to the overload on plain numbers, which holds the checks. Failed assertions end only the helper,
 * so the calling test runs on.
 */
#include "device_pictures.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QQuickWindow>
#include <gtest/gtest.h>


namespace tarvo_test {

void write_jpeg(const std::filesystem::path& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "JPG")) << path;
}

void expect_bounded_cover(QQuickItem* picture, QSize original, double largest_side) {
    ASSERT_TRUE(picture && picture->window());
    expect_bounded_cover(QRectF(0, 0, picture->width(), picture->height()),
                         picture->property("pictureSize").toSize(), picture->property("pictureRect").toRectF(),
                         picture->window()->effectiveDevicePixelRatio(), original, largest_side);
}

void expect_bounded_cover(QRectF box, QSizeF decoded, QRectF drawn, double dpr, QSize original,
                          double largest_side) {
    const double bound = std::ceil(2 * largest_side * dpr);
    // A missing pictureSize property reads as an invalid size, -1 wide, and fails here.
    EXPECT_GT(decoded.width(), 0);
    EXPECT_LE(decoded.width(), std::min<double>(bound, original.width()));
    EXPECT_LE(decoded.height(), std::min<double>(bound, original.height()));

    EXPECT_TRUE(drawn.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box)) << "drawn at " << drawn.x() << "," << drawn.y()
                                                                     << " " << drawn.width() << "x" << drawn.height();
    EXPECT_NEAR(drawn.center().x(), box.center().x(), 0.5);
    EXPECT_NEAR(drawn.center().y(), box.center().y(), 0.5);
    EXPECT_NEAR(drawn.width() / drawn.height(), decoded.width() / decoded.height(),
                0.02 * decoded.width() / decoded.height());

    // A picture with pixels enough to cover the box, in a usual shape.
    const double aspect = static_cast<double>(original.width()) / original.height();
    // Covering scales by the larger ratio: a 320x180 box at ratio 2 over 640x480 gives max(1,
    // 0.75) = 1, just enough.
    const bool enough = std::max(box.width() * dpr / original.width(), box.height() * dpr / original.height()) <= 1;
    if (aspect >= 0.5 && aspect <= 2 && enough) {
        // One pixel of slack for whole-pixel decoding: 213 decoded rows pass for 213.3 drawn.
        EXPECT_GE(decoded.width() + 1, drawn.width() * dpr);
        EXPECT_GE(decoded.height() + 1, drawn.height() * dpr);
    }
}

}  // namespace tarvo_test
