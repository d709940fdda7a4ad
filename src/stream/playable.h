// Which stream of an RTSP description Tarvo plays: the first one that is
// H.264 or H.265 video.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/rtsp/types.h"

namespace stream {

inline std::optional<std::size_t> playable_stream(const std::vector<tarvo::rtsp::StreamInfo>& streams) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto& s = streams[i];
        if (s.media == "video" && (s.encoding == "h264" || s.encoding == "h265")) return i;
    }
    return std::nullopt;
}

}  // namespace stream
