// One decoded picture, shared without copying pixels: a Frame owns exactly
// one counted reference to the buffers of a decoded AVFrame. Copying a Frame
// takes another reference (av_frame_ref), destroying it drops its own
// (av_frame_unref). The pixels are never written.
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace stream {

class Frame {
public:
    // Takes over `owned`, an AVFrame allocated with av_frame_alloc that holds
    // one reference to decoded picture data. Returns none (and frees `owned`)
    // when it is null or holds no picture.
    static std::optional<Frame> adopt(AVFrame* owned);

    // A new reference to the picture in `source`; none when `source` is null,
    // holds no picture, or the reference cannot be made (out of memory).
    static std::optional<Frame> ref(const AVFrame* source);

    // Another reference to the same buffers. Throws std::bad_alloc when
    // FFmpeg cannot allocate the reference.
    Frame(const Frame& other);
    Frame& operator=(const Frame& other);
    // A moved-from Frame may only be destroyed or assigned to.
    Frame(Frame&& other) noexcept;
    Frame& operator=(Frame&& other) noexcept;
    ~Frame();

    int width() const { return frame_->width; }
    int height() const { return frame_->height; }
    // AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P or AV_PIX_FMT_YUVJ420P when the
    // picture comes from the decoder.
    AVPixelFormat format() const { return static_cast<AVPixelFormat>(frame_->format); }
    // True when the samples use the full 0..255 range (yuvj420p or a
    // full-range tag), false for the limited 16..235 video range.
    bool full_range() const;
    // Number of planes: 2 for NV12 (Y, interleaved UV), 3 for YUV 4:2:0.
    int planes() const;
    const std::uint8_t* data(int plane) const { return frame_->data[plane]; }
    // Bytes from one row of a plane to the next.
    int stride(int plane) const { return frame_->linesize[plane]; }

    // The underlying frame, for code that hands it to FFmpeg again.
    const AVFrame* av() const { return frame_; }

private:
    explicit Frame(AVFrame* owned) : frame_(owned) {}
    AVFrame* frame_;
};

}  // namespace stream
