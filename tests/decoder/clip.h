// Real H.264/H.265 elementary streams made with the ffmpeg command-line tool,
// cut into access units in the RTSP client's form (NAL units each preceded
// by a 4-byte big-endian length), with a reference decode by the same tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtsp/types.h"

namespace tarvo::testing {

struct ClipRequest {
    std::string codec = "h264";  // "h264" or "h265"
    int width = 640;
    int height = 480;
    int frames = 30;
    int gop = 10;                 // distance between key frames
    std::string pix_fmt = "yuv420p";  // encoder input format
};

struct Clip {
    tarvo::rtsp::VideoParams params;               // parameter sets of the first access unit, picture size
    std::vector<std::vector<std::uint8_t>> units;  // length-prefixed access units
    std::vector<bool> key;                         // per unit: holds a random-access picture
    std::vector<double> y_mean;                    // per picture: mean of the reference Y plane
    int width = 0;
    int height = 0;
};

// Encodes a test pattern and decodes it again with the ffmpeg tool. Clips are
// cached per request for the life of the test program.
const Clip& clip(const ClipRequest& request);

// Mean of the visible luma samples of an 8-bit picture plane.
double plane_mean(const std::uint8_t* data, int stride, int width, int height);

}  // namespace tarvo::testing
