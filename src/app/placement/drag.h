// Moving and resizing a tile with the mouse. The root view keeps the Drag
// while it runs and calls drag_to for each mouse move with the left button
// held; every step is computed from the drag's start, so a refused step does
// not accumulate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/placement/geometry.h"
#include "store/records.h"

namespace app::placement {

struct Drag {
    std::string tile;   // id of the dragged tile
    Point start;        // mouse position at the mouse-down, window pixels
    store::Rect rect;   // the tile's rectangle as drawn at that mouse-down
    bool resize = false;  // corner handle: resize; else move
};

// A drag from a handle of `tile`: its drawn (clamped) rectangle is the base,
// so the first step of a tile stored outside the grid starts where the user
// sees it.
Drag begin_drag(const store::Tile& tile, Point start, bool resize);

// Whole cells between `start` and `mouse` on one axis: the distance divided
// by the cell size in single precision, rounded to nearest with halves away
// from zero, saturated to the signed 32-bit range (not-a-number gives 0).
std::int32_t cell_offset(float start, float mouse, float cell);

// The rectangle a drag by (dx, dy) cells produces. Resize: size + d, at least
// 1, position kept. Move: position + d, at least 0, size kept. Then the size
// is clamped to 1..12 and the position to at most 12 - size, so a resize past
// the right or bottom edge shifts the tile back and a move stops at the edge.
store::Rect dragged_rect(const store::Rect& start, bool resize, std::int32_t dx, std::int32_t dy);

enum class DragStep {
    NotPainted,  // the grid has no size yet: nothing happened, nothing to save
    Placed,      // the tile has the new rectangle
    Refused,     // the new rectangle overlaps another tile: the tile stays
    TileGone,    // no tile has the drag's id: nothing changed
};

// One step of a drag over `dash`, with the mouse at `mouse` and the grid area
// painted at `grid` (window pixels). Every step but NotPainted is followed by
// a save and a redraw, changed or not.
DragStep drag_to(store::Dashboard& dash, const Drag& drag, Point mouse, Size grid);

}  // namespace app::placement
