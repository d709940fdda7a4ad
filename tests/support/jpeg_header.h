// JPEG pictures for tests that care only about the header: the start, a
// frame header of the given size and the end, with nothing to decode.
//
//   std::string bytes = tarvo::testing::jpeg_header(46000, 46000, 0xc2);  // progressive
#pragma once

#include <cstdint>
#include <string>

namespace tarvo::testing {

// FF D8, an APP0 segment, the frame header `sof` (0xc0 baseline, 0xc2
// progressive) of `width` x `height` with three components, FF D9.
inline std::string jpeg_header(std::uint16_t width, std::uint16_t height, std::uint8_t sof = 0xc0) {
    auto be16 = [](std::uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; };
    std::string out = "\xff\xd8";
    out += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    out += "\xff";
    out += static_cast<char>(sof);
    out += be16(17) + '\x08' + be16(height) + be16(width) + '\x03';
    out += std::string("\x01\x22\x00\x02\x11\x00\x03\x11\x00", 9);
    out += "\xff\xd9";
    return out;
}

}  // namespace tarvo::testing
