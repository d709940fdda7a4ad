// The cameras of one recorder as the window benchmarks configure them:
// "c1".."cN" named "Câmera 1".."Câmera N", the channels 1..N of the device
// at 127.0.0.1 on `port` (HTTP), user "admin".
//
//   s.cameras = bench::recorder_cameras(16, peer->ports().at(0));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/records.h"

namespace bench {

inline std::vector<store::Camera> recorder_cameras(int n, std::uint16_t port) {
    std::vector<store::Camera> out;
    for (int i = 1; i <= n; ++i) {
        store::Camera c;
        c.id = "c" + std::to_string(i);
        c.name = "Câmera " + std::to_string(i);
        c.host = "127.0.0.1";
        c.http_port = port;
        c.user = "admin";
        c.channel = static_cast<std::uint32_t>(i);
        out.push_back(c);
    }
    return out;
}

}  // namespace bench
