/*
 * Checks that an icon's SVG text takes on the requested colour and that bad names are errors
 * there, while the image provider answers them with a transparent picture.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "app/theme/icons.h"

namespace {

TEST(Icons, SvgTakesTheColour) {
    auto svg = app::theme::icon_svg("cctv", QColor("#3FA776"));
    ASSERT_TRUE(svg.ok()) << svg.error().text();
    // The comparison is case-sensitive: #3FA776 has to come out in lower-case hex.
    EXPECT_TRUE(svg->contains("stroke=\"#3fa776\""));
    EXPECT_FALSE(svg->contains("currentColor"));
}

TEST(Icons, UnknownAndMalformedNamesAreErrors) {
    // "cctv" itself loads in the test above, so the last three fail for their form: a path,
    // capitals, an extension.
    for (const char* name : {"no-such-icon", "", "../icons/cctv", "CCTV", "cctv.svg"}) {
        auto svg = app::theme::icon_svg(name, Qt::white);
        EXPECT_FALSE(svg.ok()) << name;
    }
}

TEST(Icons, ImageIsDrawnInTheColourOnTransparency) {
    auto img = app::theme::icon_image("plus", QColor("#E5484D"), QSize(48, 48));
    ASSERT_TRUE(img.ok()) << img.error().text();
    EXPECT_EQ(img->size(), QSize(48, 48));
    // The plus is two strokes through the centre; the corners stay empty.
    EXPECT_EQ(qAlpha(img->pixel(0, 0)), 0);
    const QColor centre = QColor::fromRgba(img->pixel(24, 24));
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.rgb(), QColor("#E5484D").rgb());
}

TEST(Icons, ProviderFallsBackToATransparentImage) {
    app::theme::IconProvider provider;
    QSize size;
    QImage ok = provider.requestImage("bell?color=3fa776", &size, QSize(32, 32));
    EXPECT_EQ(size, QSize(32, 32));
    // Only fully opaque pixels are compared; without this flag an empty image would pass the loop
    // unchecked.
    bool drawn = false;
    for (int y = 0; y < ok.height(); ++y)
        for (int x = 0; x < ok.width(); ++x)
            if (qAlpha(ok.pixel(x, y)) == 255) {
                drawn = true;
                EXPECT_EQ(QColor(ok.pixel(x, y)).rgb(), QColor("#3fa776").rgb());
            }
    EXPECT_TRUE(drawn);

    // `size` still holds 32 x 32, so the provider must write the default even for a missing icon.
    QImage missing = provider.requestImage("nothing-here?color=zz", &size, QSize());
    EXPECT_EQ(size, QSize(24, 24));
    EXPECT_FALSE(missing.isNull());
    EXPECT_EQ(qAlpha(missing.pixel(12, 12)), 0);
}

}  // namespace
