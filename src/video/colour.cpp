#include "video/colour.h"

namespace video {

Coefficients coefficients(AVColorSpace space, int height) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return Coefficients::bt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return Coefficients::bt601;
    default:
        return height > 576 ? Coefficients::bt709 : Coefficients::bt601;
    }
}

std::array<float, 16> yuv_to_rgb(Coefficients c, bool full_range) {
    const float kr = c == Coefficients::bt709 ? 0.2126f : 0.299f;
    const float kb = c == Coefficients::bt709 ? 0.0722f : 0.114f;
    const float kg = 1.0f - kr - kb;
    // R = Y + rv Cr, G = Y - gu Cb - gv Cr, B = Y + bu Cb, with Cb, Cr
    // centred on 0 and spanning -0.5..0.5.
    const float rv = 2.0f * (1.0f - kr);
    const float bu = 2.0f * (1.0f - kb);
    const float gu = bu * kb / kg;
    const float gv = rv * kr / kg;

    // Samples to Y in 0..1 and C in -0.5..0.5.
    const float ys = full_range ? 1.0f : 255.0f / 219.0f;
    const float yo = full_range ? 0.0f : -16.0f / 255.0f * ys;
    const float cs = full_range ? 1.0f : 255.0f / 224.0f;
    const float co = -128.0f / 255.0f * cs;

    // Rows of the matrix acting on (y, u, v, 1).
    const float rows[3][4] = {
        {ys, 0.0f, rv * cs, yo + rv * co},
        {ys, -gu * cs, -gv * cs, yo - gu * co - gv * co},
        {ys, bu * cs, 0.0f, yo + bu * co},
    };
    std::array<float, 16> m{};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col) m[col * 4 + r] = rows[r][col];
    m[15] = 1.0f;
    return m;
}

}  // namespace video
