// Session description (SDP) reading: the media sections with their encoding
// and, for H.264/H.265, the parameter sets and picture size. Tolerant of CRLF
// or LF line ends, trailing blanks, missing lines and letter case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtsp/types.h"

namespace tarvo::rtsp {

struct SessionDescription {
    std::string control;  // session-level a=control, may be empty
    std::vector<StreamInfo> streams;
};

// Bounded: at most 64 media sections and 4096 lines are looked at.
SessionDescription parse_sdp(std::string_view text);

// Video parameters from parameter-set NAL units; nullopt unless the set is
// complete (H.264: SPS and PPS; H.265: VPS, SPS and PPS) and the first SPS
// gives a picture size the client takes.
std::optional<VideoParams> make_video_params(std::string codec,
                                             std::vector<std::vector<uint8_t>> vps,
                                             std::vector<std::vector<uint8_t>> sps,
                                             std::vector<std::vector<uint8_t>> pps);

}  // namespace tarvo::rtsp
