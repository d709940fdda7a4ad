// Zoom and pan of a video view as plain values: the geometry that places the
// zoomed picture in the view, clamping, zooming about a point and the effect
// of each input on zoom and centre. Shared by the view, its input handling
// and its drawing, and testable without a window.
#pragma once

#include <optional>

namespace video {

inline constexpr float min_zoom = 1.0f;
inline constexpr float max_zoom = 8.0f;
// Above this zoom the view counts as zoomed: panning works, the badge and the
// grab cursor show.
inline constexpr float zoomed_above = 1.001f;
inline constexpr float default_aspect = 16.0f / 9.0f;

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The view's bounds in window coordinates, as laid out last.
struct Bounds {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

// Where the picture goes for given bounds, aspect and zoom.
struct Geometry {
    float W, H;    // view size, at least 1 by 1
    float fw, fh;  // picture fitted inside the view, keeping its aspect
    float zw, zh;  // the fitted picture times the zoom
};

Geometry geometry(const Bounds& bounds, float aspect, float zoom);

float limit_zoom(float zoom);

// One scroll event as the window system delivers it.
struct Scroll {
    Point position;      // pointer, window coordinates
    bool pixels = false; // precise (trackpad) pixel deltas, else wheel lines
    float dx = 0, dy = 0;
    bool command = false;  // the zoom modifier (Ctrl) is held
};

// The outcome of an input for the view: nothing, a drag that starts (the
// press belongs to the view, nothing to announce), or a change of zoom or
// centre (announce it and redraw).
enum class Effect { none, drag_started, changed };

struct Drag {
    Point start;   // pointer at mouse-down, window coordinates
    float cx, cy;  // centre at mouse-down
};

// Zoom (1..8) and the centre of the visible part as fractions of the
// picture; the state every input works on.
struct PanState {
    Bounds bounds;
    float aspect = default_aspect;
    float zoom = 1.0f;
    float cx = 0.5f, cy = 0.5f;
    std::optional<Drag> drag;

    Geometry geometry() const { return video::geometry(bounds, aspect, zoom); }
    bool zoomed() const { return zoom > zoomed_above; }

    // Limits the zoom to 1..8 and keeps the visible part inside the picture;
    // an axis on which the picture fits is centred.
    void clamp();

    // Zooms by `factor` keeping the picture point under `anchor` (window
    // coordinates; the view's centre when absent) where it is, then clamps.
    // The caller announces the change.
    void zoom_at(std::optional<Point> anchor, float factor);

    // Back to zoom 1, centred.
    void reset();

    // Input handlers; the result says what the view must do.
    Effect scroll(const Scroll& s);
    Effect pinch(Point position, float delta);
    Effect left_down(Point position);
    Effect left_up();
    Effect pointer_move(Point position, bool left_held);
};

}  // namespace video
