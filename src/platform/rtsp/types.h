// Values the RTSP client hands to its users.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/auth/auth.h"
#include "platform/picture_size.h"
#include "platform/result.h"

namespace tarvo::rtsp {

// The largest picture the client takes: the program's bound for any
// picture (platform/picture_size.h).
using tarvo::kMaxPictureArea;
using tarvo::kMaxPictureSide;

using Credentials = auth::Credentials;

struct SessionOptions {
    std::optional<Credentials> creds;
    std::string user_agent = "Tarvo";
};

// Codec parameters of a video stream. Parameter sets are raw NAL units
// (header included, no start code, no length prefix). width/height come
// from the first SPS, cropping applied.
struct VideoParams {
    std::string codec;  // "h264" or "h265"
    std::vector<std::vector<uint8_t>> vps, sps, pps;
    int width = 0;
    int height = 0;
    bool operator==(const VideoParams&) const = default;
};

struct StreamInfo {
    std::string media;     // "video", "audio", ... (lower case)
    std::string encoding;  // "h264", "h265", "jpeg", "pcma", ... (lower case)
    std::string control;   // as written in the description
    int payload_type = -1;
    int clock_rate = 0;
    std::optional<VideoParams> params;  // only for h264/h265 with usable parameter sets
    // Set when the description's parameter sets give a picture larger than
    // the client takes (then params is none).
    std::optional<Error> refused;
};

struct VideoFrame {
    std::vector<uint8_t> data;  // NAL units, each preceded by a 4-byte big-endian length
    bool random_access = false;
    bool params_changed = false;
    uint16_t loss = 0;  // RTP packets lost since the previous delivered frame (saturating)
    uint32_t rtp_timestamp = 0;
};

struct OtherItem {
    enum class Kind { Audio, Data, Rtcp, UnknownChannel };
    Kind kind;
    uint8_t channel = 0;
};

using Item = std::variant<VideoFrame, OtherItem>;

}  // namespace tarvo::rtsp
