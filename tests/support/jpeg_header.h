// JPEG pictures for tests that care only about the header: the start, a
// frame header of the given size and components, the scans and the end,
// with nothing to decode.
//
//   std::string bytes = tarvo::testing::jpeg_header(46000, 46000, 0xc2);  // progressive
//   std::string grey = tarvo::testing::jpeg_header(5904, 5904, 0xc2, 1, 2000);  // 2000 scans
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::testing {

// FF D8, an APP0 segment (20 bytes from the start), the frame header `sof`
// (0xc0 baseline, 0xc2 progressive) of `width` x `height` with `components`
// components, `scans` scans of one component each with three bytes of
// entropy-coded data, FF D9.
inline std::string jpeg_header(std::uint16_t width, std::uint16_t height, std::uint8_t sof = 0xc0,
                               std::uint8_t components = 3, int scans = 1) {
    auto be16 = [](std::uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
    std::string out = "\xff\xd8";
    out += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out += "\xff";
    out += static_cast<char>(sof);
    out += be16(static_cast<std::uint16_t>(8 + 3 * components)) + '\x08' + be16(height) + be16(width) +
           static_cast<char>(components);
    for (int c = 1; c <= components; ++c) out += std::string{static_cast<char>(c), c == 1 ? '\x22' : '\x11', '\0'};
    for (int s = 0; s < scans; ++s) out += std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00\x12\x34\x56", 13);
    out += "\xff\xd9";
    return out;
}

}  // namespace tarvo::testing
