#include "decoder/decoder.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}
#include <algorithm>
#include <climits>

#include "decoder/hardware.h"
#include "decoder/nal.h"
#include "decoder/output.h"

namespace decoder {

namespace {

constexpr const char* kUnsupported = "codec não suportado (só H.264/H.265)";

// "<step> falhou: <FFmpeg's text for the code>", the step being the FFmpeg
// call (or the step before it) that failed, so that it can be looked up.
tarvo::Error av_error(std::string_view step, int code) {
    return tarvo::Error(av_error_text(code)).context(std::string(step) + " falhou");
}

// libavcodec reports every damaged picture on stderr; the application logs
// only its own lines.
void quiet_libav() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Checks that every set is a non-empty NAL unit of the expected type.
bool sets_are(Codec codec, const std::vector<std::vector<std::uint8_t>>& sets, int type) {
    if (sets.empty()) return false;
    for (const auto& s : sets) {
        if (s.empty() || (s[0] & 0x80) || nal_type(codec, s) != type) return false;
    }
    return true;
}

// Picks the VAAPI surface format when libavcodec offers it; when the device
// cannot take the stream, libavcodec asks again without it and the software
// format is taken.
AVPixelFormat pick_format(AVCodecContext*, const AVPixelFormat* formats) {
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_VAAPI) return *f;
    }
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        if (!(av_pix_fmt_desc_get(*f)->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    return AV_PIX_FMT_NONE;
}

bool supports_vaapi(const AVCodec* codec) {
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (config == nullptr) return false;
        if (config->device_type == AV_HWDEVICE_TYPE_VAAPI &&
            (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) {
            return true;
        }
    }
}

struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;

// Opens a low-delay decoder: no frame threading (it holds pictures back by
// one frame per thread), `threads` slice threads in software, one packet in
// gives one picture out.
tarvo::Result<ContextPtr> open_context(const AVCodec* codec, const std::vector<std::uint8_t>& extradata,
                                       AVBufferRef* device, int threads) {
    ContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return av_error("avcodec_alloc_context3", AVERROR(ENOMEM));
    ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (ctx->extradata == nullptr) return av_error("av_mallocz", AVERROR(ENOMEM));
    std::memcpy(ctx->extradata, extradata.data(), extradata.size());
    ctx->extradata_size = static_cast<int>(extradata.size());
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // An SPS announcing a larger picture is refused before it gets here; this
    // holds for a stream that sends one the client did not look at.
    ctx->max_pixels = tarvo::rtsp::kMaxPictureArea;
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = threads;
    if (device != nullptr) {
        ctx->hw_device_ctx = av_buffer_ref(device);
        if (ctx->hw_device_ctx == nullptr) return av_error("av_buffer_ref", AVERROR(ENOMEM));
        ctx->get_format = pick_format;
    }
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) return av_error("avcodec_open2", rc);
    return ctx;
}

struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

}  // namespace

int slice_threads(int width, int height) {
    // 1920x1080 is coded as 1920x1088.
    constexpr std::int64_t kOneThread = 1920 * 1088;
    std::int64_t area = std::int64_t{std::max(width, 1)} * std::max(height, 1);
    return static_cast<int>(std::clamp<std::int64_t>((area + kOneThread - 1) / kOneThread, 1, 4));
}

struct Decoder::Impl {
    Impl(Codec codec, ContextPtr ctx, bool hw, std::shared_ptr<stream::FrameSlot> slot, std::size_t limit)
        : codec(codec), ctx(std::move(ctx)), hw(hw), output(std::move(slot)), limit(limit == 0 ? 1 : limit) {}

    ~Impl() {
        {
            std::lock_guard g(lock);
            closing = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }

    void run() {
        pthread_setname_np(pthread_self(), "tarvo-decode");
        for (;;) {
            PacketPtr packet;
            {
                std::unique_lock g(lock);
                wake.wait(g, [this] { return closing || !queue.empty(); });
                if (queue.empty()) break;  // closing, and everything submitted was decoded
                packet = std::move(queue.front());
                queue.pop_front();
            }
            decode(packet.get());
        }
        // Flush: pictures the decoder still holds come out now.
        decode(nullptr);
    }

    void decode(const AVPacket* packet) {
        int rc = avcodec_send_packet(ctx.get(), packet);
        if (rc < 0 && rc != AVERROR_EOF) {
            fault("avcodec_send_packet", rc);
            if (packet != nullptr) return;
        }
        for (;;) {
            AVFrame* picture = av_frame_alloc();
            if (picture == nullptr) {
                fault("av_frame_alloc", AVERROR(ENOMEM));
                return;
            }
            rc = avcodec_receive_frame(ctx.get(), picture);
            if (rc < 0) {
                av_frame_free(&picture);
                if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) fault("avcodec_receive_frame", rc);
                return;
            }
            if (auto stored = output.on_frame(picture); !stored) fail(stored.error());
        }
    }

    // A damaged picture is skipped and the stream goes on; any other error
    // means this decoder cannot go on, and the next submission says so.
    void fault(std::string_view step, int code) {
        if (code == AVERROR_INVALIDDATA) return;
        fail(av_error(step, code));
    }

    // Ends this decoder for good; a failed hardware decoder also ends
    // hardware decoding for the decoders created after it.
    void fail(tarvo::Error error) {
        {
            std::lock_guard g(lock);
            if (!failure) failure = std::move(error);
        }
        if (hw) hardware_failed();
    }

    const Codec codec;
    ContextPtr ctx;  // used by the worker only, once it runs
    const bool hw;
    Output output;
    const std::size_t limit;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<PacketPtr> queue;
    bool closing = false;
    bool skipping = false;  // the queue overflowed: drop up to the next key frame
    std::optional<tarvo::Error> failure;
    std::uint64_t dropped = 0;
    std::int64_t sequence = 0;

    std::thread worker;
};

tarvo::Result<Decoder> Decoder::create(const tarvo::rtsp::VideoParams& params, std::shared_ptr<stream::FrameSlot> slot,
                                       Options options) {
    // The parameter sets become the decoder's extradata: sets that are
    // missing or malformed are refused as avcodec_open2 refuses them.
    Codec codec;
    std::vector<std::vector<std::uint8_t>> sets;
    if (params.codec == "h264") {
        codec = Codec::H264;
        if (!sets_are(codec, params.sps, 7) || !sets_are(codec, params.pps, 8)) {
            return av_error("avcodec_open2", AVERROR_INVALIDDATA);
        }
    } else if (params.codec == "h265") {
        codec = Codec::H265;
        if (!sets_are(codec, params.vps, 32) || !sets_are(codec, params.sps, 33) ||
            !sets_are(codec, params.pps, 34)) {
            return av_error("avcodec_open2", AVERROR_INVALIDDATA);
        }
        sets = params.vps;
    } else {
        return tarvo::Error(kUnsupported);
    }
    sets.insert(sets.end(), params.sps.begin(), params.sps.end());
    sets.insert(sets.end(), params.pps.begin(), params.pps.end());
    std::vector<std::uint8_t> extradata = annex_b(sets);

    quiet_libav();
    const AVCodec* av_codec = avcodec_find_decoder(codec == Codec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    if (av_codec == nullptr) return av_error("avcodec_find_decoder", AVERROR_DECODER_NOT_FOUND);

    ContextPtr ctx;
    bool hw = false;
    if (supports_vaapi(av_codec)) {
        if (AVBufferRef* device = hardware_device()) {
            if (auto opened = open_context(av_codec, extradata, device, 1)) {
                ctx = std::move(*opened);
                hw = true;
            }
            av_buffer_unref(&device);
        }
    }
    if (!hw) {
        int threads = options.threads > 0 ? options.threads : slice_threads(params.width, params.height);
        auto opened = open_context(av_codec, extradata, nullptr, threads);
        if (!opened) return opened.error();
        ctx = std::move(*opened);
    }

    auto impl = std::make_unique<Impl>(codec, std::move(ctx), hw, std::move(slot), options.queue_limit);
    try {
        impl->worker = std::thread([p = impl.get()] { p->run(); });
    } catch (const std::system_error& e) {
        // std::thread starts its thread with pthread_create.
        return av_error("pthread_create", AVERROR(e.code().value()));
    }
    return Decoder(std::move(impl));
}

Decoder::Decoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

tarvo::Result<void> Decoder::submit(std::span<const std::uint8_t> access_unit) {
    if (!impl_) return av_error("avcodec_send_packet", AVERROR(EINVAL));
    Impl& d = *impl_;

    bool key = false;
    // Data that is not length-prefixed NAL units never becomes a packet:
    // it is refused as avcodec_send_packet refuses invalid data.
    if (access_unit.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ||
        !scan_length_prefixed(d.codec, access_unit, key)) {
        return av_error("avcodec_send_packet", AVERROR_INVALIDDATA);
    }

    std::int64_t sequence;
    {
        std::lock_guard g(d.lock);
        if (d.failure) return *d.failure;
        // Every access unit gets a number, dropped ones too; the picture
        // carries it as its pts.
        sequence = d.sequence++;
        if (d.skipping && !key) {
            ++d.dropped;
            return {};
        }
        if (d.queue.size() >= d.limit) {
            // Showing fewer pictures beats falling behind: everything up to
            // the next key frame goes, since those frames refer to this one.
            d.skipping = true;
            ++d.dropped;
            return {};
        }
        d.skipping = false;
    }

    PacketPtr packet(av_packet_alloc());
    if (!packet) return av_error("av_packet_alloc", AVERROR(ENOMEM));
    if (int rc = av_new_packet(packet.get(), static_cast<int>(access_unit.size())); rc < 0) {
        return av_error("av_new_packet", rc);
    }
    to_annex_b(access_unit, packet->data);
    if (key) packet->flags |= AV_PKT_FLAG_KEY;

    {
        std::lock_guard g(d.lock);
        packet->pts = packet->dts = sequence;
        d.queue.push_back(std::move(packet));
    }
    d.wake.notify_one();
    return {};
}

bool Decoder::hardware() const { return impl_ && impl_->hw; }

std::uint64_t Decoder::dropped() const {
    if (!impl_) return 0;
    std::lock_guard g(impl_->lock);
    return impl_->dropped;
}

}  // namespace decoder
