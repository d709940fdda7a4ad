// A video decoder of one live stream on libavcodec. It is created from the
// stream's parameter sets at a key frame, takes access units without ever
// waiting for a picture (decoding runs on the decoder's own thread), and
// stores every decoded picture in the stream's frame slot. Hardware decoding
// (VAAPI) is used when a device exists, software decoding otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/result.h"
#include "platform/rtsp/types.h"
#include "stream/types/frame_slot.h"

namespace decoder {

struct Options {
    // Access units waiting for the decoder thread at most; when the queue is
    // full, access units are dropped up to the next key frame.
    std::size_t queue_limit = 8;
    // Slice threads of a software decoder; 0 sizes them by the picture
    // (slice_threads).
    int threads = 0;
};

// Slice threads for software decoding of a width x height picture: one up
// to 1920x1088, then one more for every further 1920x1088 or part of it, at
// most 4. One thread decodes a 1920x1080 picture well within a frame
// interval and spends the least CPU on it: slice threads only pay for
// streams cut into several slices or rows, they cost H.265's row-parallel
// decoding CPU to keep in step, and every one is a thread per stream.
int slice_threads(int width, int height);

class Decoder {
public:
    // A decoder for the codec and parameter sets of `params` (the picture
    // size only sizes its threads) whose pictures go to `slot`; pictures
    // larger than the RTSP client takes are refused. Fails with
    // "codec não suportado (só H.264/H.265)" for any other codec; otherwise
    // every error reads "<step> falhou: {}", the step being the FFmpeg call
    // that failed and {} FFmpeg's text for its error: "avcodec_open2 falhou:
    // {}" when the parameter sets are missing or malformed or libavcodec
    // cannot open the decoder, "avcodec_find_decoder falhou: {}" without a
    // decoder for the codec, "pthread_create falhou: {}" when the decoder's
    // thread cannot start.
    static tarvo::Result<Decoder> create(const tarvo::rtsp::VideoParams& params,
                                         std::shared_ptr<stream::FrameSlot> slot,
                                         Options options = {});

    Decoder(Decoder&&) noexcept;
    Decoder& operator=(Decoder&&) noexcept;
    // Lets every access unit already submitted reach the slot, then ends the
    // decoder thread and releases the slot.
    ~Decoder();

    // Hands one access unit (NAL units, each preceded by its length as a
    // 4-byte big-endian number) to the decoder thread and returns at once.
    // Success means accepted (or dropped because the queue was full), not
    // decoded. Fails with "avcodec_send_packet falhou: {}" when the data is
    // not well-formed length-prefixed NAL units, "av_packet_alloc falhou: {}"
    // or "av_new_packet falhou: {}" when no packet can be allocated, and
    // once the decoder has failed for good with the error that ended it
    // ("avcodec_send_packet falhou: {}", "avcodec_receive_frame falhou: {}",
    // "av_hwframe_transfer_data falhou: {}" when the hardware stopped, ...);
    // a picture that merely fails to decode is skipped without an error. Not
    // to be called from several threads at once.
    tarvo::Result<void> submit(std::span<const std::uint8_t> access_unit);

    // Whether the decoder was opened on the VAAPI device.
    bool hardware() const;
    // Access units dropped so far because the queue was full.
    std::uint64_t dropped() const;

private:
    struct Impl;
    explicit Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace decoder
