// The configuration records. Plain values; the field order is the member
// order of their JSON form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// Which of a device's two streams: the full-resolution one or the smaller one.
enum class Quality { Main, Sub };

// "Main" or "Sub": the JSON form and the text used in video view keys.
std::string_view to_string(Quality q);

// One video channel of a device. The password lives in the Store's vault.
struct Camera {
    std::string id;
    std::string name;
    std::string host;
    std::uint16_t rtsp_port = 0;
    std::uint16_t http_port = 0;
    std::string user;
    std::uint32_t channel = 0;
    std::optional<std::string> custom_url;

    // The RTSP address of the given stream, without credentials: the custom
    // address when it is set and not empty ("subtype=0" turned into
    // "subtype=1" for Sub), else the device's realmonitor address.
    std::string url(Quality q) const;

    bool operator==(const Camera&) const = default;
};

// A tile's place on the 12 x 12 dashboard grid, in cells.
struct Rect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;

    bool operator==(const Rect&) const = default;
};

struct Tile {
    std::string id;
    std::string camera_id;
    Rect rect;
    float zoom = 1.0f;
    float cx = 0.5f;
    float cy = 0.5f;
    std::optional<Quality> quality;  // none: automatic

    bool operator==(const Tile&) const = default;
};

// A dashboard holds at most one tile per cell of its grid.
inline constexpr std::size_t kMaxTiles = 144;

// Characters (code points) a text of the configuration keeps at most: a
// longer name, address or id read from the file is cut there.
inline constexpr std::size_t kMaxTextChars = 1000;

struct Dashboard {
    std::string id;
    std::string name;
    bool favorite = false;
    std::vector<Tile> tiles;

    bool operator==(const Dashboard&) const = default;
};

}  // namespace store
