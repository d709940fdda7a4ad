// Access units as the RTSP client delivers them: NAL units, each preceded by
// its length as a 4-byte big-endian number. libavcodec is fed Annex-B
// (a start code before every NAL unit), which has the same size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace decoder {

enum class Codec { H264, H265 };

// The NAL unit type in the first header byte(s) of `nal` (non-empty).
int nal_type(Codec codec, std::span<const std::uint8_t> nal);

// Whether a NAL unit of this type starts a picture that decodes on its own
// (H.264 IDR; H.265 IRAP: BLA, IDR, CRA).
bool is_random_access(Codec codec, int type);

// Checks that `au` is a non-empty sequence of length-prefixed NAL units that
// fills it exactly, none of them empty, and tells whether it holds a random
// access picture. False when the data is malformed.
bool scan_length_prefixed(Codec codec, std::span<const std::uint8_t> au, bool& random_access);

// Copies a well-formed length-prefixed access unit (see
// scan_length_prefixed) into `out` (au.size() bytes), writing the start code
// 00 00 00 01 in place of each length.
void to_annex_b(std::span<const std::uint8_t> au, std::uint8_t* out);

// Parameter sets as Annex-B, each behind a start code, in the given order.
std::vector<std::uint8_t> annex_b(const std::vector<std::vector<std::uint8_t>>& sets);

}  // namespace decoder
