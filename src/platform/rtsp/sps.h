// Picture size and identifiers from H.264 and H.265 parameter sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/result.h"
#include "platform/rtsp/types.h"

namespace tarvo::rtsp {

struct SpsInfo {
    uint32_t id = 0;
    int width = 0;   // after cropping; 0 when refused
    int height = 0;
    // Set for a well-formed SPS whose picture is larger than the client
    // takes (kMaxPictureSide, kMaxPictureArea).
    std::optional<Error> refused;
};

// `nal` is a whole SPS NAL unit (header included, no start code). Fails when
// it is none, or is truncated or malformed.
Result<SpsInfo> parse_h264_sps(std::span<const uint8_t> nal);
Result<SpsInfo> parse_h265_sps(std::span<const uint8_t> nal);

// Why the picture of the SPS `nal` of `codec` ("h264" or "h265") is
// refused; none when it is taken or `nal` is no well-formed SPS.
std::optional<Error> refused_picture(std::string_view codec, std::span<const uint8_t> nal);

// The parameter-set id of a PPS (both codecs) or an H.265 VPS; nullopt
// when the unit is too short or malformed.
std::optional<uint32_t> h264_pps_id(std::span<const uint8_t> nal);
std::optional<uint32_t> h265_pps_id(std::span<const uint8_t> nal);
std::optional<uint32_t> h265_vps_id(std::span<const uint8_t> nal);

}  // namespace tarvo::rtsp
