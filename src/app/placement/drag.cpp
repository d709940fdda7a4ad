/*
 * Turns a mouse position into a tile's rectangle: pixels become whole cells, the cells move or
 * resize the rectangle recorded by begin_drag(), and the result is checked against the other
 * tiles. The dashboard is written only when that check passes and the tile still exists.
 */
#include "app/placement/drag.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/placement/tiles.h"

namespace app::placement {

Drag begin_drag(const store::Tile& tile, Point start, bool resize) {
    return Drag{tile.id, start, clamped_for_display(tile.rect), resize};
}

std::int32_t cell_offset(float start, float mouse, float cell) {
    const float d = std::round((mouse - start) / cell);
    // Tested before the range checks: comparisons with not-a-number are false, so it would reach
    // the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    constexpr float lo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    // 2^31 is the first float above the range; everything from it up saturates.
    constexpr float hi = 2147483648.0f;
    if (d <= lo) return std::numeric_limits<std::int32_t>::min();
    if (d >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(d);
}

namespace {

void drag_axis(std::uint32_t& pos, std::uint32_t& size, bool resize, std::int32_t d) {
    // Signed 64-bit, so a negative offset cannot wrap below zero and a saturated one cannot
    // overflow.
    std::int64_t p = pos;
    std::int64_t s = size;
    if (resize) {
        s = std::max<std::int64_t>(s + d, 1);
    } else {
        p = std::max<std::int64_t>(p + d, 0);
    }
    s = std::clamp<std::int64_t>(s, 1, grid_cells);
    // With position 8, size 4 and d = 3, a resize gives size 7 and pulls the position back to 5; a
    // move reaches 11 and is held at 8.
    p = std::min(p, grid_cells - s);
    pos = static_cast<std::uint32_t>(p);
    size = static_cast<std::uint32_t>(s);
}

}  // namespace

store::Rect dragged_rect(const store::Rect& start, bool resize, std::int32_t dx, std::int32_t dy) {
    store::Rect r = start;
    drag_axis(r.x, r.w, resize, dx);
    drag_axis(r.y, r.h, resize, dy);
    return r;
}

DragStep drag_to(store::Dashboard& dash, const Drag& drag, Point mouse, Size grid) {
    const float cell_w = grid.width / static_cast<float>(grid_cells);
    const float cell_h = grid.height / static_cast<float>(grid_cells);
    // Written as a negation so that a not-a-number size is turned away too.
    if (!(cell_w > 0) || !(cell_h > 0)) return DragStep::NotPainted;

    const std::int32_t dx = cell_offset(drag.start.x, mouse.x, cell_w);
    const std::int32_t dy = cell_offset(drag.start.y, mouse.y, cell_h);
    const store::Rect next = dragged_rect(drag.rect, drag.resize, dx, dy);

    // The dragged tile is left out, or its own old place would block short moves.
    if (overlaps_others(dash.tiles, next, drag.tile)) return DragStep::Refused;
    store::Tile* tile = find_tile(dash, drag.tile);
    if (!tile) return DragStep::TileGone;
    tile->rect = next;
    return DragStep::Placed;
}

}  // namespace app::placement
