// Geometry of the dashboard grid: 12 x 12 whole cells. Stored rectangles are
// unsigned 32-bit and may come from a hand-edited file, so every computation
// here widens them to 64-bit signed values first and cannot overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace app::placement {

inline constexpr std::int64_t grid_cells = 12;

// A dashboard holds at most one tile per cell of the grid; the automatic
// arrangement cannot give more tiles a cell of their own.
inline constexpr std::size_t max_tiles = store::kMaxTiles;

// A point in window pixels.
struct Point {
    float x = 0;
    float y = 0;
};

// A size in window pixels.
struct Size {
    float width = 0;
    float height = 0;
};

// Strict overlap: rectangles that only share an edge do not overlap.
bool overlaps(const store::Rect& a, const store::Rect& b);

// The rectangle as the wall draws it: width and height clamped to 1..12, then
// the position pulled back so the tile ends inside the grid. A rectangle that
// already lies inside the grid with w, h >= 1 comes back unchanged. The stored
// value is left alone until the user moves or resizes the tile.
store::Rect clamped_for_display(const store::Rect& r);

// Whether `r` overlaps the drawn rectangle (clamped_for_display) of any tile.
bool overlaps_any(const std::vector<store::Tile>& tiles, const store::Rect& r);

// The same, leaving out every tile whose id is `tile_id`.
bool overlaps_others(const std::vector<store::Tile>& tiles, const store::Rect& r,
                     std::string_view tile_id);

}  // namespace app::placement
