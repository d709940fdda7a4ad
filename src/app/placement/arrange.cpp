/*
 * Derives one tile size from the number of tiles, then places each tile by its index alone; the
 * previous rectangles are overwritten.
 */
#include "app/placement/arrange.h"

#include <algorithm>
#include <cmath>

#include "app/placement/geometry.h"

namespace app::placement {

Arrangement arrangement(std::size_t n) {
    // At least 1, because an empty list would give zero columns and a division by zero below.
    const std::size_t m = std::clamp<std::size_t>(n, 1, max_tiles);
    // Single precision as everywhere in the layout; exact for every m <= 144.
    const auto cols = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<float>(m))));
    // Rounds up: 5 tiles give 3 columns and (5 + 2) / 3 = 2 rows, so each tile is 4 x 6 cells.
    const auto rows = static_cast<std::uint32_t>((m + cols - 1) / cols);
    const auto cells = static_cast<std::uint32_t>(grid_cells);
    return Arrangement{cols, rows, cells / cols, cells / rows};
}

void arrange_tiles(std::vector<store::Tile>& tiles) {
    const Arrangement a = arrangement(tiles.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const std::size_t col = i % a.cols;
        const std::size_t row = (i / a.cols) % a.rows;  // only wraps beyond 144 tiles
        tiles[i].rect = store::Rect{static_cast<std::uint32_t>(col * a.w),
                                    static_cast<std::uint32_t>(row * a.h), a.w, a.h};
    }
}

}  // namespace app::placement
