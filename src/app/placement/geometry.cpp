/*
 * Overlap tests and clamping for grid rectangles. The tests against a list clamp each tile first
 * but take `r` as given, so callers pass a rectangle already inside the grid.
 */
#include "app/placement/geometry.h"

#include <algorithm>

namespace app::placement {

bool overlaps(const store::Rect& a, const store::Rect& b) {
    const std::int64_t ax = a.x, ay = a.y, aw = a.w, ah = a.h;
    const std::int64_t bx = b.x, by = b.y, bw = b.w, bh = b.h;
    // Half-open on both axes: tiles at x = 0 and x = 4, both 4 wide, fail at 4 < 0 + 4 and only
    // touch.
    return bx < ax + aw && ax < bx + bw && by < ay + ah && ay < by + bh;
}

namespace {

// One axis of clamped_for_display; the size is first clamped to 1..12.
void clamp_axis(std::uint32_t& pos, std::uint32_t& size) {
    const std::int64_t s = std::clamp<std::int64_t>(size, 1, grid_cells);
    // The size comes first because the position's limit depends on it: position 20 with size 6
    // becomes 6, and position 12 with size 0 becomes 11 with size 1.
    const std::int64_t p = std::min<std::int64_t>(pos, grid_cells - s);
    pos = static_cast<std::uint32_t>(p);
    size = static_cast<std::uint32_t>(s);
}

}  // namespace

store::Rect clamped_for_display(const store::Rect& r) {
    store::Rect out = r;
    clamp_axis(out.x, out.w);
    clamp_axis(out.y, out.h);
    return out;
}

bool overlaps_any(const std::vector<store::Tile>& tiles, const store::Rect& r) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const store::Tile& t) {
        return overlaps(clamped_for_display(t.rect), r);
    });
}

bool overlaps_others(const std::vector<store::Tile>& tiles, const store::Rect& r,
                     std::string_view tile_id) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const store::Tile& t) {
        return t.id != tile_id && overlaps(clamped_for_display(t.rect), r);
    });
}

}  // namespace app::placement
