// Cameras of the device peer for the benchmarks: one per device, on its own
// port, channel 1, ids "c0", "c1", ...
//
//   s.cameras = bench::peer_cameras(peer->ports());
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/records.h"

namespace bench {

inline std::vector<store::Camera> peer_cameras(const std::vector<std::uint16_t>& ports) {
    std::vector<store::Camera> out;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        store::Camera c;
        c.id = "c" + std::to_string(i);
        c.name = "Câmera " + std::to_string(i + 1);
        c.host = "127.0.0.1";
        c.http_port = ports[i];
        c.user = "admin";
        c.channel = 1;
        out.push_back(c);
    }
    return out;
}

}  // namespace bench
