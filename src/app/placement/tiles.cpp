/*
 * Looks up, adds and removes tiles directly in the dashboard's vector. add_camera() checks the
 * limit, then tries free_slot(), and only when that finds nothing has arrange_tiles() lay out the
 * whole list again. Pointers from the find functions point into the vectors, so adding or removing
 * elements can invalidate them.
 */
#include "app/placement/tiles.h"

#include <algorithm>
#include <utility>

#include "app/placement/arrange.h"
#include "app/placement/geometry.h"
#include "store/id.h"

namespace app::placement {

const store::Dashboard* find_dashboard(const std::vector<store::Dashboard>& dashboards,
                                       std::string_view id) {
    auto it = std::find_if(dashboards.begin(), dashboards.end(),
                           [&](const store::Dashboard& d) { return d.id == id; });
    return it == dashboards.end() ? nullptr : &*it;
}

store::Dashboard* find_dashboard(std::vector<store::Dashboard>& dashboards, std::string_view id) {
    // std::as_const selects the const overload; without it this function would call itself
    // forever. Casting const away is sound because the caller's vector is not const.
    return const_cast<store::Dashboard*>(find_dashboard(std::as_const(dashboards), id));
}

const store::Tile* find_tile(const store::Dashboard& dash, std::string_view id) {
    auto it = std::find_if(dash.tiles.begin(), dash.tiles.end(), [&](const store::Tile& t) { return t.id == id; });
    return it == dash.tiles.end() ? nullptr : &*it;
}

store::Tile* find_tile(store::Dashboard& dash, std::string_view id) {
    return const_cast<store::Tile*>(find_tile(std::as_const(dash), id));
}

bool can_add_tile(const store::Dashboard& dash) { return dash.tiles.size() < max_tiles; }

std::optional<store::Rect> free_slot(const std::vector<store::Tile>& tiles) {
    // 12 - 4 = 8, the last start at which a new tile still ends inside the grid.
    constexpr auto last = static_cast<std::uint32_t>(grid_cells) - new_tile_cells;
    for (std::uint32_t y = 0; y <= last; ++y) {
        for (std::uint32_t x = 0; x <= last; ++x) {
            const store::Rect r{x, y, new_tile_cells, new_tile_cells};
            // With a single 4 x 4 tile at the origin, x = 0 to 3 overlap it and (4, 0) is
            // returned.
            if (!overlaps_any(tiles, r)) return r;
        }
    }
    return std::nullopt;
}

store::Tile new_tile(std::string camera_id, const store::Rect& rect) {
    store::Tile t;
    t.id = store::new_id();
    t.camera_id = std::move(camera_id);
    t.rect = rect;
    t.zoom = 1.0f;
    t.cx = 0.5f;
    t.cy = 0.5f;
    t.quality = std::nullopt;
    return t;
}

AddOutcome add_camera(store::Dashboard& dash, std::string camera_id) {
    if (!can_add_tile(dash)) return AddOutcome::Full;
    if (auto slot = free_slot(dash.tiles)) {
        dash.tiles.push_back(new_tile(std::move(camera_id), *slot));
        return AddOutcome::Placed;
    }
    // The rectangle is a placeholder that arrange_tiles() overwrites along with all the others. If
    // nine 4 x 4 tiles fill the grid, the tenth makes it 4 columns by 3 rows of 3 x 4 cells, and
    // the new tile lands at (3, 8).
    dash.tiles.push_back(
        new_tile(std::move(camera_id), store::Rect{0, 0, new_tile_cells, new_tile_cells}));
    arrange_tiles(dash.tiles);
    return AddOutcome::Rearranged;
}

std::size_t remove_tile(store::Dashboard& dash, std::string_view tile_id) {
    return std::erase_if(dash.tiles, [&](const store::Tile& t) { return t.id == tile_id; });
}

}  // namespace app::placement
