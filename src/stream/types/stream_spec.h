// What identifies one live stream: its address and the credentials sent with
// it. Compared and hashed over all three fields, so two StreamSpecs that differ only
// in the password are two streams.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace stream {

struct StreamSpec {
    std::string url;       // RTSP address, never carrying credentials
    std::string user;      // empty: no credentials are sent
    std::string password;

    bool operator==(const StreamSpec&) const = default;
};

}  // namespace stream

template <>
struct std::hash<stream::StreamSpec> {
    std::size_t operator()(const stream::StreamSpec& s) const noexcept {
        std::hash<std::string> h;
        std::size_t seed = h(s.url);
        for (const std::string* part : {&s.user, &s.password})
            seed ^= h(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
