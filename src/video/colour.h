// Y'CbCr to R'G'B' for the video shader and the CPU path: which matrix a
// decoded picture needs (BT.601 or BT.709, full or limited range).
#pragma once

#include <array>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace video {

enum class Coefficients { bt601, bt709 };

// The picture's coefficients: its own tag, else BT.709 for HD sizes and
// BT.601 below.
Coefficients coefficients(AVColorSpace space, int height);

// A column-major 4x4 matrix taking (Y', Cb, Cr, 1) with samples in 0..1 to
// (R', G', B', 1), range offsets included.
std::array<float, 16> yuv_to_rgb(Coefficients c, bool full_range);

}  // namespace video
