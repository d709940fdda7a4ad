// The largest picture the program takes from a device, in a stream or as a
// still picture, and the reading of a JPEG picture's size from its header
// alone, before anything decodes or stores it.
//
//   auto size = tarvo::jpeg_size(bytes);               // or an error when no frame header is readable
//   if (size && !tarvo::picture_fits(*size)) ...      // refused: too large or too much work to decode
//   if (auto fits = tarvo::check_picture(*size); !fits) log(fits.error().text());  // why, for a log line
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
// Samples of all the components together: three full ones (RGB, YCbCr
// without subsampling) at the largest area. Four components (CMYK) at an
// area within the bound can pass it.
inline constexpr std::int64_t kMaxPictureSamples = 3 * kMaxPictureArea;
// A progressive JPEG picture is decoded once more for every scan: a small
// file of thousands of scans costs seconds of decoding.
inline constexpr int kMaxPictureScans = 256;

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // A JPEG picture's colour components (1 grey, 3 YCbCr, 4 CMYK) and the
    // scans that carry them; a video picture leaves both at 1.
    std::uint64_t components = 1;
    std::uint64_t scans = 1;
    bool operator==(const PictureSize&) const = default;
};

// Within kMaxPictureSide a side, kMaxPictureArea in all, kMaxPictureSamples
// over all components and kMaxPictureScans scans.
bool picture_fits(PictureSize size);

// The same bounds, with the first one passed as the error: "grande demais:
// 46000x46000 (máximo ...)", "grande demais: 5900x5900 com 4 componentes
// (máximo ... amostras)" or "varreduras demais: 2000 (máximo 256)".
Result<void> check_picture(PictureSize size);

// "WxH (máximo 16384 por lado e 35651584 amostras)".
std::string picture_size_text(PictureSize size);

// The width, height and components of a JPEG picture's frame header (the
// first SOF marker) and the number of scans (SOS markers) up to the end of
// the picture (EOI), another start or the end of the bytes, walking the
// markers from the start as a decoder does: bytes between segments that
// are no marker (anything but FF, and a stuffed FF 00) are skipped, fill
// bytes FF before a marker too, and so is a scan's entropy-coded data with
// its restart markers. An error when the bytes do not start with FF D8, or
// when a scan, the end of the picture or of the bytes, or a segment running
// past them, comes before any frame header, or when the frame header gives
// no width, height or component (a height left to a later DNL marker counts
// as none). Linear in the bytes; never fails on any input.
Result<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes);

}  // namespace tarvo
