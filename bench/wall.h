// The dashboard the window benchmarks show: "Parede" (id "d1") with a tile
// for each camera in turn, as many as the grid takes, arranged as the
// program arranges a dashboard's tiles.
//
//   store::Store s;
//   s.cameras = ...;
//   s.dashboards.push_back(bench::wall(s.cameras));
#pragma once

#include <vector>

#include "app/placement/placement.h"
#include "store/records.h"

namespace bench {

inline store::Dashboard wall(const std::vector<store::Camera>& cameras) {
    store::Dashboard d;
    d.id = "d1";
    d.name = "Parede";
    for (const store::Camera& c : cameras) {
        if (app::placement::add_camera(d, c.id) == app::placement::AddOutcome::Full) break;
    }
    app::placement::arrange_tiles(d.tiles);
    return d;
}

}  // namespace bench
