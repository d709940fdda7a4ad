// Picture size and identifiers from H.264 and H.265 parameter sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/result.h"

namespace tarvo::rtsp {

struct SpsInfo {
    uint32_t id = 0;
    int width = 0;   // after cropping
    int height = 0;
};

// `nal` is a whole SPS NAL unit (header included, no start code).
Result<SpsInfo> parse_h264_sps(std::span<const uint8_t> nal);
Result<SpsInfo> parse_h265_sps(std::span<const uint8_t> nal);

// The parameter-set id of a PPS (both codecs) or an H.265 VPS; nullopt
// when the unit is too short or malformed.
std::optional<uint32_t> h264_pps_id(std::span<const uint8_t> nal);
std::optional<uint32_t> h265_pps_id(std::span<const uint8_t> nal);
std::optional<uint32_t> h265_vps_id(std::span<const uint8_t> nal);

}  // namespace tarvo::rtsp
