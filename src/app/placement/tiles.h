// Adding a camera to a dashboard from the picker and removing tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace app::placement {

// Size of the tile a camera added from the picker gets.
inline constexpr std::uint32_t new_tile_cells = 4;

// What the picker shows instead of adding when the dashboard is full.
inline constexpr std::string_view full_text = "Limite de 144 câmeras por dashboard";

// The first dashboard with the id, or null.
store::Dashboard* find_dashboard(std::vector<store::Dashboard>& dashboards, std::string_view id);
const store::Dashboard* find_dashboard(const std::vector<store::Dashboard>& dashboards,
                                       std::string_view id);

// The first tile of the dashboard with the id, or null.
store::Tile* find_tile(store::Dashboard& dash, std::string_view id);
const store::Tile* find_tile(const store::Dashboard& dash, std::string_view id);

// Whether another tile may be added: fewer than 144 tiles. A dashboard read
// with more keeps them all but takes no new one.
bool can_add_tile(const store::Dashboard& dash);

// The first free 4 x 4 place, rows outer (y = 0..8), columns inner (x = 0..8),
// that overlaps no tile as drawn; none when every place is taken.
std::optional<store::Rect> free_slot(const std::vector<store::Tile>& tiles);

// A tile of the camera at `rect`: new id, zoom 1, centred, automatic quality.
store::Tile new_tile(std::string camera_id, const store::Rect& rect);

enum class AddOutcome {
    Placed,      // the new tile went to the first free place
    Rearranged,  // no place was free: all tiles were arranged, the new one last
    Full,        // the dashboard already has 144 tiles: nothing changed
};

// Appends a new tile for the camera (the same camera may be added any number
// of times). The new tile's id is the last tile's id unless the outcome is Full.
AddOutcome add_camera(store::Dashboard& dash, std::string camera_id);

// Removes every tile with the id, keeping the order of the rest; returns how
// many were removed.
std::size_t remove_tile(store::Dashboard& dash, std::string_view tile_id);

}  // namespace app::placement
