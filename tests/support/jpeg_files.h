// JPEG pictures of the kinds devices send, made on libjpeg for tests and
// benchmarks: grey, colour or CMYK, baseline or progressive with as many
// scans as asked; and the scan bomb, a grey progressive picture whose
// hundreds or thousands of scans each code nothing but the end of every
// block, small on disk and slow to decode.
//
//   std::string bytes = tarvo::testing::jpeg({.width = 600, .height = 200, .scans = 10},
//       [](int x, int y, std::uint8_t* px) { px[0] = x; px[1] = y; px[2] = 0; });
//   std::string bomb = tarvo::testing::scan_bomb(5904, 5904, 250);
//   tarvo::testing::write_file(path, bytes);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvo::testing {

struct JpegLayout {
    int width = 0;
    int height = 0;
    // 1 grey, 3 colour (RGB given, YCbCr stored), 4 CMYK (given as Adobe
    // stores it: 255 is no ink).
    int components = 3;
    // 1: baseline; more: progressive with exactly that many scans (at least
    // one per component and at most 1 + 693 per component).
    int scans = 1;
    int quality = 90;
};

// Writes the `components` samples of pixel (x, y) to `px`.
using Pixels = std::function<void(int x, int y, std::uint8_t* px)>;

// The JPEG file's bytes; empty when libjpeg refused the layout asked for.
std::string jpeg(const JpegLayout& layout, const Pixels& pixels);

// A grey progressive JPEG of `width` x `height` (each at most 65535) with
// `scans` scans: the DC scan, every block the same grey, then scans - 1
// AC scans of the whole band, each only runs of empty blocks.
std::string scan_bomb(int width, int height, int scans);

// Writes `bytes` to `path` whole; false when it could not.
bool write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tarvo::testing
