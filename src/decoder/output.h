// What happens to each decoded picture: it is brought to a format the video
// surface draws (NV12 or YUV 4:2:0) and stored as the slot's newest picture.
#pragma once

#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/result.h"
#include "stream/types/frame_slot.h"

struct SwsContext;

namespace decoder {

class Output {
public:
    explicit Output(std::shared_ptr<stream::FrameSlot> slot);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Takes over `decoded` (allocated with av_frame_alloc; null is ignored).
    // NV12 and 8-bit YUV 4:2:0 pictures are stored as they are, hardware
    // pictures are first copied to memory as NV12, every other format is
    // converted to YUV 4:2:0. Fails only when a hardware picture cannot be
    // copied ("av_hwframe_transfer_data falhou: {}", or "av_frame_alloc
    // falhou: {}" without memory for the copy); a picture that cannot be
    // converted is skipped.
    tarvo::Result<void> on_frame(AVFrame* decoded);

private:
    AVFrame* to_420(AVFrame* picture);

    std::shared_ptr<stream::FrameSlot> slot_;
    SwsContext* sws_ = nullptr;
};

// FFmpeg's text for an error code.
std::string av_error_text(int code);

}  // namespace decoder
