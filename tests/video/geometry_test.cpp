#include "video/geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace video {
namespace {

PanState view(float w, float h, float zoom = 1, float cx = 0.5f, float cy = 0.5f, float aspect = 16.0f / 9) {
    PanState p;
    p.bounds = {100, 50, w, h};
    p.zoom = zoom;
    p.cx = cx;
    p.cy = cy;
    p.aspect = aspect;
    return p;
}

TEST(Geometry, FitsThePictureInsideTheView) {
    struct Case {
        Bounds b;
        float aspect, zoom;
        Geometry want;
    } cases[] = {
        // wide view: the height limits
        {{0, 0, 1000, 360}, 16.0f / 9, 1, {1000, 360, 640, 360, 640, 360}},
        // tall narrow tile: the width limits
        {{0, 0, 160, 400}, 16.0f / 9, 1, {160, 400, 160, 90, 160, 90}},
        {{0, 0, 160, 400}, 16.0f / 9, 2, {160, 400, 160, 90, 320, 180}},
        // never painted: counts as 1 by 1
        {{0, 0, 0, 0}, 16.0f / 9, 1, {1, 1, 1, 0.5625f, 1, 0.5625f}},
        {{0, 0, 0, 0}, 4.0f / 3, 3, {1, 1, 1, 0.75f, 3, 2.25f}},
    };
    for (const Case& c : cases) {
        Geometry g = geometry(c.b, c.aspect, c.zoom);
        EXPECT_FLOAT_EQ(g.W, c.want.W);
        EXPECT_FLOAT_EQ(g.H, c.want.H);
        EXPECT_FLOAT_EQ(g.fw, c.want.fw);
        EXPECT_FLOAT_EQ(g.fh, c.want.fh);
        EXPECT_FLOAT_EQ(g.zw, c.want.zw);
        EXPECT_FLOAT_EQ(g.zh, c.want.zh);
    }
}

TEST(Clamp, KeepsTheVisiblePartInsideThePicture) {
    struct Case {
        PanState in;
        float zoom, cx, cy;
    } cases[] = {
        // zoom 1: always centred
        {view(640, 360, 1, 0.1f, 0.9f), 1, 0.5f, 0.5f},
        // zoom limits
        {view(640, 360, 0.2f, 0.5f, 0.5f), 1, 0.5f, 0.5f},
        {view(640, 360, 12, 0.5f, 0.5f), 8, 0.5f, 0.5f},
        // zoom 2 on a view the picture fills: the centre stays within 0.25..0.75
        {view(640, 360, 2, 0.1f, 0.9f), 2, 0.25f, 0.75f},
        {view(640, 360, 2, 0.6f, 0.4f), 2, 0.6f, 0.4f},
        // 16:9 in a tall tile at zoom 2: zw = 320 > 160, zh = 180 < 400
        {view(160, 400, 2, 0.9f, 0.1f), 2, 0.75f, 0.5f},
        // ... zoom 5: zh = 450 > 400, half = 400/900
        {view(160, 400, 5, 0.5f, 0.0f), 5, 0.5f, 400.0f / 900},
        // never painted (1 by 1): at zoom 1.5 the width 1.5 exceeds 1, the height 0.84 does not
        {view(0, 0, 1.5f, 0.0f, 0.0f), 1.5f, 1.0f / 3, 0.5f},
    };
    for (Case& c : cases) {
        c.in.clamp();
        EXPECT_FLOAT_EQ(c.in.zoom, c.zoom);
        EXPECT_FLOAT_EQ(c.in.cx, c.cx);
        EXPECT_FLOAT_EQ(c.in.cy, c.cy);
    }
}

TEST(Clamp, BrokenValuesFallBackIntoRange) {
    PanState p = view(640, 360, std::nanf(""), std::nanf(""), std::nanf(""));
    p.clamp();
    EXPECT_EQ(p.zoom, 1.0f);
    EXPECT_EQ(p.cx, 0.5f);
    EXPECT_EQ(p.cy, 0.5f);
}

TEST(ZoomAt, KeepsThePicturePointUnderTheAnchor) {
    // The view sits at (100, 50) in the window; the picture fills it.
    PanState p = view(640, 360);
    p.zoom_at(Point{100, 50}, 2);  // the view's top-left corner
    EXPECT_FLOAT_EQ(p.zoom, 2);
    EXPECT_FLOAT_EQ(p.cx, 0.25f);
    EXPECT_FLOAT_EQ(p.cy, 0.25f);
    // The picture's top-left corner is still at the view's top-left corner.
    Geometry g = p.geometry();
    EXPECT_NEAR(g.W / 2 - g.zw * p.cx, 0, 1e-3);
    EXPECT_NEAR(g.H / 2 - g.zh * p.cy, 0, 1e-3);

    // A point inside: (260, 140) in the view is picture point (0.40625, 0.38889) at zoom 1.
    PanState q = view(640, 360);
    q.zoom_at(Point{100 + 260, 50 + 140}, 3);
    g = q.geometry();
    EXPECT_NEAR((260 - (g.W / 2 - g.zw * q.cx)) / g.zw, 260.0f / 640, 1e-5);
    EXPECT_NEAR((140 - (g.H / 2 - g.zh * q.cy)) / g.zh, 140.0f / 360, 1e-5);

    // Zooming out to 1 recentres.
    q.zoom_at(Point{100 + 600, 50 + 20}, 0.1f);
    EXPECT_FLOAT_EQ(q.zoom, 1);
    EXPECT_FLOAT_EQ(q.cx, 0.5f);
    EXPECT_FLOAT_EQ(q.cy, 0.5f);
}

TEST(ZoomAt, ButtonStepsWithoutAnchor) {
    PanState p = view(640, 360);
    const float zin = 1.5f, zout = 2.0f / 3.0f;
    for (int i = 0; i < 5; ++i) p.zoom_at(std::nullopt, zin);
    EXPECT_EQ(p.zoom, 7.59375f);
    EXPECT_EQ(p.cx, 0.5f);
    p.zoom_at(std::nullopt, zin);
    EXPECT_EQ(p.zoom, 8.0f);

    PanState q = view(640, 360);
    q.zoom_at(std::nullopt, zout);
    EXPECT_EQ(q.zoom, 1.0f);
}

struct InputCase {
    const char* name;
    PanState before;
    Scroll scroll;
    Effect effect;
    float zoom, cx, cy;
};

TEST(Input, Scroll) {
    const Point mid{100 + 320, 50 + 180};
    InputCase cases[] = {
        {"wheel up one line", view(640, 360), {mid, false, 0, 1, false}, Effect::changed, 1.15f, 0.5f, 0.5f},
        {"wheel down one line", view(640, 360, 2), {mid, false, 0, -1, false}, Effect::changed, 1.7f, 0.5f, 0.5f},
        {"wheel with Ctrl is the same", view(640, 360), {mid, false, 0, 1, true}, Effect::changed, 1.15f, 0.5f,
         0.5f},
        {"trackpad with Ctrl zooms", view(640, 360), {mid, true, 0, 30, true}, Effect::changed, 1.3f, 0.5f, 0.5f},
        {"trackpad at zoom 1 does nothing", view(640, 360), {mid, true, 20, 20, false}, Effect::none, 1, 0.5f,
         0.5f},
        {"trackpad at zoom 1.001 does nothing", view(640, 360, 1.001f), {mid, true, 20, 20, false}, Effect::none,
         1.001f, 0.5f, 0.5f},
        // zoom 2: zw = 1280, zh = 720
        {"trackpad pans when zoomed", view(640, 360, 2), {mid, true, 64, -36, false}, Effect::changed, 2, 0.55f,
         0.45f},
        {"trackpad pan stops at the edge", view(640, 360, 2), {mid, true, 6400, 0, false}, Effect::changed, 2,
         0.75f, 0.5f},
        // What moves nothing is not taken, so that a list around the picture scrolls.
        {"wheel down at zoom 1", view(640, 360), {mid, false, 0, -1, false}, Effect::none, 1, 0.5f, 0.5f},
        {"wheel up at zoom 8", view(640, 360, 8), {mid, false, 0, 1, false}, Effect::none, 8, 0.5f, 0.5f},
        {"trackpad with Ctrl out at zoom 1", view(640, 360), {mid, true, 0, -30, true}, Effect::none, 1, 0.5f,
         0.5f},
        {"trackpad pan against the edge", view(640, 360, 2, 0.75f), {mid, true, 64, 0, false}, Effect::none, 2,
         0.75f, 0.5f},
    };
    for (InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.before.scroll(c.scroll), c.effect);
        EXPECT_FLOAT_EQ(c.before.zoom, c.zoom);
        EXPECT_FLOAT_EQ(c.before.cx, c.cx);
        EXPECT_FLOAT_EQ(c.before.cy, c.cy);
    }
}

TEST(Input, PinchIsLimitedButStillAChange) {
    PanState p = view(640, 360);
    EXPECT_EQ(p.pinch({420, 230}, -0.9f), Effect::changed);
    EXPECT_EQ(p.zoom, 1.0f);
    EXPECT_EQ(p.pinch({420, 230}, 0.5f), Effect::changed);
    EXPECT_FLOAT_EQ(p.zoom, 1.5f);
}

TEST(Input, DragPansWithThePointer) {
    // Not zoomed: no drag starts and moves do nothing.
    PanState flat = view(640, 360);
    EXPECT_EQ(flat.left_down({200, 200}), Effect::none);
    EXPECT_FALSE(flat.drag);
    EXPECT_EQ(flat.pointer_move({100, 100}, true), Effect::none);
    EXPECT_FLOAT_EQ(flat.cx, 0.5f);

    PanState p = view(640, 360, 2);  // zw = 1280, zh = 720
    EXPECT_EQ(p.left_down({300, 200}), Effect::drag_started);
    ASSERT_TRUE(p.drag);
    // The picture follows the pointer: moving right and down shows more of the left and top.
    EXPECT_EQ(p.pointer_move({300 + 128, 200 + 72}, true), Effect::changed);
    EXPECT_FLOAT_EQ(p.cx, 0.4f);
    EXPECT_FLOAT_EQ(p.cy, 0.4f);
    // Measured from the press, not from the last move.
    EXPECT_EQ(p.pointer_move({300 + 64, 200}, true), Effect::changed);
    EXPECT_FLOAT_EQ(p.cx, 0.45f);
    EXPECT_FLOAT_EQ(p.cy, 0.5f);
    // Far away: clamped.
    p.pointer_move({5000, 5000}, true);
    EXPECT_FLOAT_EQ(p.cx, 0.25f);
    EXPECT_FLOAT_EQ(p.cy, 0.25f);
    // Release ends it.
    EXPECT_EQ(p.left_up(), Effect::none);
    EXPECT_FALSE(p.drag);
    EXPECT_EQ(p.pointer_move({0, 0}, true), Effect::none);
}

TEST(Input, MoveWithoutTheButtonCancelsTheDrag) {
    PanState p = view(640, 360, 3);
    p.left_down({300, 200});
    // The pointer came back into the window with the button already released.
    EXPECT_EQ(p.pointer_move({350, 220}, false), Effect::none);
    EXPECT_FALSE(p.drag);
    EXPECT_FLOAT_EQ(p.cx, 0.5f);
    EXPECT_EQ(p.pointer_move({400, 220}, true), Effect::none);
    EXPECT_FLOAT_EQ(p.cx, 0.5f);
}

TEST(Input, DragInATallTileOnlyMovesAcross) {
    PanState p = view(160, 400, 2);  // 16:9: zw = 320, zh = 180 < 400
    p.left_down({0, 0});
    p.pointer_move({-32, -100}, true);
    EXPECT_FLOAT_EQ(p.cx, 0.6f);
    EXPECT_FLOAT_EQ(p.cy, 0.5f);
}

}  // namespace
}  // namespace video
