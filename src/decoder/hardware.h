// The VAAPI device shared by every decoder of the process. Opened on first
// use; when there is no device, or it cannot be opened, or it has failed
// while decoding, decoders use software decoding without saying so.
#pragma once

extern "C" {
#include <libavutil/buffer.h>
}

namespace decoder {

// The render node the device is opened on.
inline constexpr const char* kRenderNode = "/dev/dri/renderD128";

// A new reference to the shared device, or null when hardware decoding is
// not available. The caller owns the reference (av_buffer_unref).
AVBufferRef* hardware_device();

// Stops hardware decoding for decoders created from now on.
void hardware_failed();

}  // namespace decoder
