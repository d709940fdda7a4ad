#include "app/watch_plan.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace app {

std::vector<WatchedDevice> watch_plan(const store::Store& store) {
    using Key = std::pair<std::string, std::uint16_t>;
    // std::string's ordering compares bytes as unsigned char, a prefix first.
    std::map<Key, WatchedDevice> devices;
    // Devices whose first camera's password is not known in this run.
    std::set<Key> unknown_password;
    for (const auto& camera : store.cameras) {
        if (camera.custom_url && !camera.custom_url->empty()) continue;
        Key key{camera.host, camera.http_port};
        auto [it, added] = devices.try_emplace(key);
        if (added) {
            it->second.device = {camera.host, camera.user, store.password(camera.id), camera.http_port};
            if (store.lacks_password(camera)) unknown_password.insert(key);
        }
        it->second.channels.emplace_back(camera.channel, camera.id);
    }
    std::vector<WatchedDevice> out;
    for (auto& [key, watched] : devices) {
        if (!unknown_password.contains(key)) out.push_back(std::move(watched));
    }
    return out;
}

}  // namespace app
