/*
 * Resolves each recent id by linear search, through the dashboards first and then the cameras.
 */
#include "app/recents.h"

namespace app {

std::vector<RecentRow> recent_rows(const store::Store& store) {
    std::vector<RecentRow> rows;
    for (const std::string& id : store.recents) {
        bool found = false;
        for (const store::Dashboard& d : store.dashboards) {
            if (d.id == id) {
                rows.push_back({id, "layout-dashboard", d.name, Page::dashboard(id)});
                found = true;
                break;
            }
        }
        // Without this, an id shared with a camera would give two rows.
        if (found) continue;
        for (const store::Camera& c : store.cameras) {
            if (c.id == id) {
                rows.push_back({id, "cctv", c.name, Page::camera(id)});
                // The first match ends the search, so duplicate camera ids add one row.
                break;
            }
        }
    }
    return rows;
}

}  // namespace app
