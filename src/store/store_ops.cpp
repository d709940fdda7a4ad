/*
 * Changes cameras and recents in memory and builds stream specs from them. Nothing here calls
 * save(), so the caller must do so for a change to reach the file.
 */
#include <algorithm>

#include "store/store.h"

namespace store {

void Store::touch_recent(std::string_view id) {
    // Removing the id first keeps it from being listed twice. A new id in front of 8 others makes
    // 9, and the oldest drops off.
    std::erase(recents, id);
    recents.insert(recents.begin(), std::string(id));
    if (recents.size() > 8) recents.resize(8);
}

void Store::remove_camera(std::string_view id) {
    std::erase_if(cameras, [&](const Camera& c) { return c.id == id; });
    for (Dashboard& d : dashboards)
        std::erase_if(d.tiles, [&](const Tile& t) { return t.camera_id == id; });
    std::erase(recents, id);
    forget_password(std::string(id));
}

std::optional<stream::StreamSpec> Store::spec(std::string_view id, Quality q) const {
    auto it = std::find_if(cameras.begin(), cameras.end(), [&](const Camera& c) { return c.id == id; });
    if (it == cameras.end()) return std::nullopt;
    return stream::StreamSpec{it->url(q), it->user, password(id)};
}

}  // namespace store
