// Camera names are drawn with the program's font; characters it lacks, such
// as emoji, come from the colour emoji font the set-up installs, before any
// other font that has them in black and white.
#include <QImage>
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "ui_support.h"

namespace {

using tarvo_test::camera;
using tarvo_test::wait_for;

// Pixels of the item, as drawn in the window, in strong colour: the
// program's texts are grey to white (their edges at most tinted by subpixel
// smoothing), so such pixels come from a colour glyph.
int coloured_pixels(QQuickWindow* window, QQuickItem* item) {
    const QImage img = window->grabWindow();
    const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & img.rect();
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(img.pixel(x, y));
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 150;
        }
    }
    return n;
}

class CameraNames : public tarvo_test::RootWindow {};

}  // namespace

// U+1F600 is also in DejaVu Sans, in black and white: the colour font must
// come first.
TEST_F(CameraNames, EmojiAreDrawnInColour) {
    store::Store s;
    s.cameras.push_back(camera("c1", "Portão 😀"));
    s.cameras.push_back(camera("c2", "Portão"));
    ASSERT_NO_FATAL_FAILURE(open(s));
    ASSERT_TRUE(wait_for([&] { return shown("card-name-c1") && shown("card-name-c2"); }));
    auto plain = [&] { return coloured_pixels(window, item("card-name-c2")); };
    auto with_emoji = [&] { return coloured_pixels(window, item("card-name-c1")); };
    EXPECT_TRUE(wait_for([&] { return with_emoji() > plain() + 30; }))
        << with_emoji() << " strongly coloured pixels with the emoji, " << plain() << " without";
    tarvo_test::save_screen(window, "camera-name-emoji");
}
