/*
 * Takes decoded pictures to the frame slot. A hardware picture is first downloaded to system
 * memory, then any format that is not drawable is converted to 8-bit 4:2:0, and the result is
 * adopted as a frame and stored. Ownership moves along with the picture through guards, so every
 * early return frees what is held. The scaler context is kept between pictures.
 */
#include "decoder/output.h"

#include <string>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace decoder {

namespace {

bool drawable(int format) {
    return format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

bool full_range_format(int format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
           format == AV_PIX_FMT_YUVJ444P || format == AV_PIX_FMT_YUVJ440P ||
           format == AV_PIX_FMT_YUVJ411P;
}

struct FrameGuard {
    AVFrame* f;
    ~FrameGuard() { av_frame_free(&f); }
    // Leaves null behind, which av_frame_free ignores, so the guard no longer frees the picture.
    AVFrame* release() { return std::exchange(f, nullptr); }
};

}  // namespace

std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buf, sizeof buf) < 0) return "erro " + std::to_string(code);
    return buf;
}

Output::Output(std::shared_ptr<stream::FrameSlot> slot) : slot_(std::move(slot)) {}

Output::~Output() { sws_freeContext(sws_); }

tarvo::Result<void> Output::on_frame(AVFrame* decoded) {
    if (decoded == nullptr) return {};
    // The picture is owned from here on, also when an error is returned; the caller must not free
    // it.
    FrameGuard picture{decoded};

    if (decoded->hw_frames_ctx != nullptr) {
        FrameGuard memory{av_frame_alloc()};
        if (memory.f == nullptr) return tarvo::Error(av_error_text(AVERROR(ENOMEM))).context("av_frame_alloc falhou");
        // A format set before the transfer asks for that layout.
        memory.f->format = AV_PIX_FMT_NV12;
        int rc = av_hwframe_transfer_data(memory.f, decoded, 0);
        if (rc < 0) {
            // 10-bit surfaces do not map to NV12: take the device's own
            // format and convert below.
            av_frame_unref(memory.f);
            memory.f->format = AV_PIX_FMT_NONE;
            rc = av_hwframe_transfer_data(memory.f, decoded, 0);
        }
        if (rc < 0) return tarvo::Error(av_error_text(rc)).context("av_hwframe_transfer_data falhou");
        // The transfer copies only the pixels; timestamps and colour properties have to be carried
        // over separately.
        av_frame_copy_props(memory.f, decoded);
        av_frame_free(&picture.f);
        picture.f = memory.release();
    }

    if (!drawable(picture.f->format)) {
        AVFrame* converted = to_420(picture.f);
        // A picture that cannot be converted is dropped without an error, so the decoder goes on
        // with the next one. A failed download above is returned as an error instead.
        if (converted == nullptr) return {};
        av_frame_free(&picture.f);
        picture.f = converted;
    }

    if (auto frame = stream::Frame::adopt(picture.release())) slot_->store(std::move(*frame));
    return {};
}

AVFrame* Output::to_420(AVFrame* picture) {
    if (picture->width <= 0 || picture->height <= 0) return nullptr;
    auto src_format = static_cast<AVPixelFormat>(picture->format);
    // The range is kept: a full-range YUVJ422P picture becomes YUVJ420P, while other formats go to
    // plain YUV420P.
    AVPixelFormat dst_format = full_range_format(src_format) ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // Returns the same context while size and formats stay the same; otherwise it frees the old
    // one and makes another, so the member must take the result each time.
    sws_ = sws_getCachedContext(sws_, picture->width, picture->height, src_format, picture->width,
                                picture->height, dst_format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) return nullptr;

    FrameGuard out{av_frame_alloc()};
    if (out.f == nullptr) return nullptr;
    out.f->format = dst_format;
    out.f->width = picture->width;
    out.f->height = picture->height;
    // Format and size must be set before this call, which sizes the planes from them.
    if (av_frame_get_buffer(out.f, 0) < 0) return nullptr;
    if (sws_scale_frame(sws_, out.f, picture) < 0) return nullptr;
    av_frame_copy_props(out.f, picture);
    return out.release();
}

}  // namespace decoder
