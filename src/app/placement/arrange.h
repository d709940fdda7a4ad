// Automatic arrangement: all tiles of a dashboard in an even grid, in list
// order, row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/records.h"

namespace app::placement {

struct Arrangement {
    std::uint32_t cols = 1;
    std::uint32_t rows = 1;
    std::uint32_t w = 12;  // cells per tile
    std::uint32_t h = 12;

    bool operator==(const Arrangement&) const = default;
};

// The layout for n tiles: cols = ceil(sqrt(max(n, 1))), rows = ceil(n / cols),
// w = 12 div cols, h = 12 div rows. From 144 tiles on it is 12 x 12 cells of
// 1 x 1, so no size is ever 0.
Arrangement arrangement(std::size_t n);

// Places tile i at ((i mod cols) * w, (i div cols) * h). Beyond 144 tiles
// (only a hand-edited file can hold that many) the cells are reused from the
// top-left in the same order, so every tile stays inside the grid.
void arrange_tiles(std::vector<store::Tile>& tiles);

}  // namespace app::placement
