// The sidebar's recent rows: the store's recent ids that still name a
// dashboard or a camera.
#pragma once

#include <string>
#include <vector>

#include "app/page.h"
#include "store/store.h"

namespace app {

struct RecentRow {
    std::string id;    // the recent id
    std::string icon;  // "layout-dashboard" or "cctv"
    std::string name;
    Page target;
};

// In stored order. A dashboard wins over a camera with the same id; ids that
// name neither are skipped.
std::vector<RecentRow> recent_rows(const store::Store& store);

}  // namespace app
