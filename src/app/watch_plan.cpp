#include "app/watch_plan.h"

#include <map>
#include <string>
#include <utility>

namespace app {

std::vector<WatchedDevice> watch_plan(const store::Store& store) {
    // std::string's ordering compares bytes as unsigned char, a prefix first.
    std::map<std::pair<std::string, std::uint16_t>, WatchedDevice> devices;
    for (const auto& camera : store.cameras) {
        if (camera.custom_url && !camera.custom_url->empty()) continue;
        auto [it, added] = devices.try_emplace({camera.host, camera.http_port});
        if (added)
            it->second.device = {camera.host, camera.user, store.password(camera.id), camera.http_port};
        it->second.channels.emplace_back(camera.channel, camera.id);
    }
    std::vector<WatchedDevice> out;
    for (auto& [key, watched] : devices) out.push_back(std::move(watched));
    return out;
}

}  // namespace app
