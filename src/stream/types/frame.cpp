/*
 * Manages one counted AVFrame reference per Frame through FFmpeg's clone and free calls. The
 * factories reject frames without buffers, so the accessors dereference the pointer unchecked.
 * Moving out leaves it null, which av_frame_free accepts.
 */
#include "stream/types/frame.h"

#include <new>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace stream {

std::optional<Frame> Frame::adopt(AVFrame* owned) {
    if (owned == nullptr) return std::nullopt;
    // Without buf[0] the data is not reference-counted, and a clone would copy the pixels.
    if (owned->buf[0] == nullptr || owned->data[0] == nullptr) {
        av_frame_free(&owned);
        return std::nullopt;
    }
    return Frame(owned);
}

std::optional<Frame> Frame::ref(const AVFrame* source) {
    if (source == nullptr || source->buf[0] == nullptr || source->data[0] == nullptr) {
        return std::nullopt;
    }
    AVFrame* copy = av_frame_clone(source);
    if (copy == nullptr) return std::nullopt;
    return Frame(copy);
}

Frame::Frame(const Frame& other) : frame_(av_frame_clone(other.frame_)) {
    if (frame_ == nullptr) throw std::bad_alloc();
}

Frame& Frame::operator=(const Frame& other) {
    if (this != &other) {
        // Clone first: if that throws, this Frame keeps its picture.
        Frame copy(other);
        std::swap(frame_, copy.frame_);
    }
    return *this;
}

Frame::Frame(Frame&& other) noexcept : frame_(std::exchange(other.frame_, nullptr)) {}

Frame& Frame::operator=(Frame&& other) noexcept {
    // The old picture moves to `other` and is released with it, not here.
    std::swap(frame_, other.frame_);
    return *this;
}

Frame::~Frame() {
    // av_frame_free unreferences the buffers, then frees the struct.
    av_frame_free(&frame_);
}

bool Frame::full_range() const {
    return frame_->format == AV_PIX_FMT_YUVJ420P || frame_->color_range == AVCOL_RANGE_JPEG;
}

int Frame::planes() const {
    // FFmpeg returns a negative error for an unknown format.
    int n = av_pix_fmt_count_planes(format());
    return n < 0 ? 0 : n;
}

}  // namespace stream
