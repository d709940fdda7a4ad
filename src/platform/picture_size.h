// The largest picture the program takes from a device, in a stream or as a
// still picture, and the reading of a JPEG picture's size from its header
// alone, before anything decodes or stores it.
//
//   auto size = tarvo::jpeg_size(bytes);               // or an error when no frame header is readable
//   if (size && !tarvo::picture_fits(*size)) ...      // refused: too large
//   tarvo::picture_size_text(*size)                    // "46000x46000 (máximo ...)" for a log line
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"

namespace tarvo {

// 16384 samples a side and 35651584 in all (8192x4352, the largest frame
// H.264 and H.265 allow at their highest levels). A larger picture would
// cost gigabytes once decoded.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr std::int64_t kMaxPictureArea = 35651584;

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Within kMaxPictureSide a side and kMaxPictureArea in all.
bool picture_fits(PictureSize size);

// "WxH (máximo 16384 por lado e 35651584 amostras)".
std::string picture_size_text(PictureSize size);

// The width and height of a JPEG picture's frame header (any SOF marker),
// read by walking the markers from the start of the file. An error when the
// bytes do not start with FF D8, when a segment runs past the end, when
// anything but a marker stands between segments, when a scan or the end
// comes before any frame header, or when the frame header gives no width
// or no height (a height left to a later DNL marker counts as none). Reads
// no more than the header segments; never fails on any input.
Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes);

}  // namespace tarvo
