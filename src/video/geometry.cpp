#include "video/geometry.h"

#include <algorithm>

namespace video {

Geometry geometry(const Bounds& bounds, float aspect, float zoom) {
    Geometry g;
    g.W = std::max(bounds.width, 1.0f);
    g.H = std::max(bounds.height, 1.0f);
    g.fw = std::min(g.W, g.H * aspect);
    g.fh = g.fw / aspect;
    g.zw = zoom * g.fw;
    g.zh = zoom * g.fh;
    return g;
}

float limit_zoom(float zoom) {
    // NaN (from a broken event) falls back to no zoom rather than poisoning
    // every later computation.
    if (!(zoom >= min_zoom)) return min_zoom;
    return std::min(zoom, max_zoom);
}

namespace {

float limit_centre(float c, float visible, float size) {
    if (visible <= size) return 0.5f;
    const float half = 0.5f * size / visible;
    if (!(c >= half)) return half;  // also NaN
    return std::min(c, 1.0f - half);
}

}  // namespace

void PanState::clamp() {
    zoom = limit_zoom(zoom);
    const Geometry g = geometry();
    cx = limit_centre(cx, g.zw, g.W);
    cy = limit_centre(cy, g.zh, g.H);
}

void PanState::zoom_at(std::optional<Point> anchor, float factor) {
    const Geometry g = geometry();
    const Point c{g.W / 2, g.H / 2};
    const Point a = anchor ? Point{anchor->x - bounds.x, anchor->y - bounds.y} : c;
    const float z = limit_zoom(factor * zoom);
    // The picture point under the anchor, as fractions of the picture.
    const float ux = (a.x - (c.x - g.zw * cx)) / g.zw;
    const float uy = (a.y - (c.y - g.zh * cy)) / g.zh;
    cx = ux + (c.x - a.x) / (z * g.fw);
    cy = uy + (c.y - a.y) / (z * g.fh);
    zoom = z;
    clamp();
}

void PanState::reset() {
    zoom = 1.0f;
    cx = cy = 0.5f;
}

Effect PanState::scroll(const Scroll& s) {
    const float zoom_before = zoom, cx_before = cx, cy_before = cy;
    if (!s.pixels) {
        zoom_at(s.position, 1.0f + 0.15f * s.dy);
    } else if (s.command) {
        zoom_at(s.position, 1.0f + 0.01f * s.dy);
    } else if (zoomed()) {
        const Geometry g = geometry();
        cx += s.dx / g.zw;
        cy += s.dy / g.zh;
        clamp();
    }
    // A scroll that moves nothing (zooming out at zoom 1, in at the limit,
    // panning against an edge) is left to the items below, a list to scroll.
    const bool moved = zoom != zoom_before || cx != cx_before || cy != cy_before;
    return moved ? Effect::changed : Effect::none;
}

Effect PanState::pinch(Point position, float delta) {
    zoom_at(position, 1.0f + delta);
    return Effect::changed;
}

Effect PanState::left_down(Point position) {
    if (!zoomed()) return Effect::none;
    drag = Drag{position, cx, cy};
    return Effect::drag_started;
}

Effect PanState::left_up() {
    drag.reset();
    return Effect::none;
}

Effect PanState::pointer_move(Point position, bool left_held) {
    if (!drag) return Effect::none;
    if (!left_held) {
        drag.reset();
        return Effect::none;
    }
    const Geometry g = geometry();
    cx = drag->cx - (position.x - drag->start.x) / g.zw;
    cy = drag->cy - (position.y - drag->start.y) / g.zh;
    clamp();
    return Effect::changed;
}

}  // namespace video
