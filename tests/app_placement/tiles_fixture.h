// Small builders for placement tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "store/records.h"

namespace store {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of Rect
// for failures to show the numbers.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}
}  // namespace store

namespace placement_test {

inline store::Tile tile(std::string id, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                        std::uint32_t h) {
    // Fields not set below keep the defaults of Tile.
    store::Tile t;
    t.id = std::move(id);
    t.camera_id = "cam";
    t.rect = {x, y, w, h};
    return t;
}

inline store::Dashboard dashboard(std::vector<store::Tile> tiles) {
    store::Dashboard d;
    d.id = "d1";
    d.name = "Dashboard 1";
    d.tiles = std::move(tiles);
    return d;
}

// n tiles named t0, t1, ... all at {0, 0, 1, 1}.
inline std::vector<store::Tile> many(std::size_t n) {
    std::vector<store::Tile> out;
    // These tiles all overlap; run arrange_tiles first when a test needs a full grid.
    for (std::size_t i = 0; i < n; ++i) out.push_back(tile("t" + std::to_string(i), 0, 0, 1, 1));
    return out;
}

// The largest 32-bit value: adding even 1 in 32 bits wraps to 0.
inline constexpr std::uint32_t u32_max = 4294967295u;

}  // namespace placement_test
