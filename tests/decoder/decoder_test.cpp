#include "decoder/decoder.h"
#include "decoder/hardware.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <set>

#include <thread>

#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include "clip.h"

namespace {

using namespace std::chrono_literals;
using tarvo::testing::Clip;
using tarvo::testing::ClipRequest;
using tarvo::testing::clip;
using tarvo::testing::plane_mean;

constexpr const char* kInvalidData = "Invalid data found when processing input";

struct Picture {
    std::int64_t pts;
    int width;
    int height;
    AVPixelFormat format;
    double y_mean;
};

// Records every picture the slot receives, on the thread that stores it.
class Recorder {
public:
    explicit Recorder(const std::shared_ptr<stream::FrameSlot>& slot) : slot_(slot.get()) {
        sub_ = slot->on_change([this](bool closed) {
            if (closed) return;
            auto frame = slot_->latest();
            if (!frame) return;
            Picture p{frame->av()->pts, frame->width(), frame->height(), frame->format(),
                      plane_mean(frame->data(0), frame->stride(0), frame->width(), frame->height())};
            if (gate) gate(p);
            {
                std::lock_guard g(lock_);
                pictures_.push_back(p);
            }
            changed_.notify_all();
        });
    }

    std::vector<Picture> pictures() {
        std::lock_guard g(lock_);
        return pictures_;
    }

    // Waits until a picture with this pts has arrived.
    bool wait_for_pts(std::int64_t pts, std::chrono::seconds limit = 30s) {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, limit, [&] {
            for (const auto& p : pictures_)
                if (p.pts == pts) return true;
            return false;
        });
    }

    // Runs in the decoder thread before a picture is recorded.
    std::function<void(const Picture&)> gate;

private:
    stream::FrameSlot* slot_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Picture> pictures_;
    stream::CounterCallback sub_;
};

bool drawable(AVPixelFormat f) {
    return f == AV_PIX_FMT_NV12 || f == AV_PIX_FMT_YUV420P || f == AV_PIX_FMT_YUVJ420P;
}

// Tests that submit a whole clip at once use a queue that holds it all.
decoder::Decoder make(const Clip& c, const std::shared_ptr<stream::FrameSlot>& slot,
                      decoder::Options o = {.queue_limit = 1000}) {
    auto d = decoder::Decoder::create(c.params, slot, o);
    if (!d) throw std::runtime_error(d.error().text());
    return std::move(d).value();
}

// Every picture matches the reference decode of the same access unit.
void expect_matches(const Clip& c, const std::vector<Picture>& pictures, double tolerance = 1.0) {
    for (const auto& p : pictures) {
        ASSERT_GE(p.pts, 0);
        ASSERT_LT(p.pts, std::int64_t(c.y_mean.size()));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_TRUE(drawable(p.format)) << av_get_pix_fmt_name(p.format);
        EXPECT_NEAR(p.y_mean, c.y_mean[p.pts], tolerance) << "picture " << p.pts;
    }
}

std::vector<std::int64_t> pts_of(const std::vector<Picture>& pictures) {
    std::vector<std::int64_t> out;
    for (const auto& p : pictures) out.push_back(p.pts);
    return out;
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (auto i = from; i < to; ++i) out.push_back(i);
    return out;
}

class DecoderCodecTest : public ::testing::TestWithParam<std::string> {
protected:
    const Clip& c() { return clip({.codec = GetParam()}); }
};

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderCodecTest, ::testing::Values("h264", "h265"));

// Submitting a burst returns at once; dropping the decoder right after lets
// every submitted picture reach the slot, in order and with the right pixels.
TEST_P(DecoderCodecTest, DropDeliversEverySubmittedPictureFirst) {
    const Clip& clip = c();
    auto slot = stream::FrameSlot::make();
    Recorder rec(slot);

    // A view-like subscriber on its own thread: woken by the pictures, it
    // ends once the slot is gone.
    boost::asio::io_context io;
    auto last_seen = boost::asio::co_spawn(
        io,
        [rx = slot->subscribe()]() mutable -> boost::asio::awaitable<std::uint64_t> {
            std::uint64_t last = 0;
            while (co_await rx.changed()) last = rx.value();
            co_return last;
        },
        boost::asio::use_future);
    std::thread view([&] { io.run(); });
    {
        auto d = make(clip, slot);
        for (const auto& unit : clip.units) ASSERT_TRUE(d.submit(unit).ok());
    }
    auto pictures = rec.pictures();
    EXPECT_EQ(pts_of(pictures), range(0, clip.units.size()));
    expect_matches(clip, pictures);
    EXPECT_EQ(slot->counter(), clip.units.size());
    EXPECT_EQ(slot.use_count(), 1) << "the decoder released the slot";
    slot.reset();
    view.join();
    EXPECT_EQ(last_seen.get(), clip.units.size());
}

// Low delay: each access unit yields its picture without waiting for the
// next one.
TEST_P(DecoderCodecTest, OnePacketInGivesOnePictureOut) {
    const Clip& clip = c();
    auto slot = stream::FrameSlot::make();
    Recorder rec(slot);
    auto d = make(clip, slot);
    for (std::size_t i = 0; i < clip.units.size(); ++i) {
        ASSERT_TRUE(d.submit(clip.units[i]).ok());
        ASSERT_TRUE(rec.wait_for_pts(i)) << "no picture for access unit " << i;
    }
    EXPECT_EQ(pts_of(rec.pictures()), range(0, clip.units.size()));
    expect_matches(clip, rec.pictures());
}

// A full queue drops access units up to the next key frame, after which
// decoding goes on with intact pictures.
TEST_P(DecoderCodecTest, FullQueueDropsUpToNextKeyFrame) {
    const Clip& clip = c();
    ASSERT_TRUE(clip.key[0] && clip.key[10] && clip.key[20]);
    auto slot = stream::FrameSlot::make();
    Recorder rec(slot);

    // Hold the decoder thread inside the first picture's store.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    rec.gate = [&](const Picture& p) {
        if (p.pts != 0) return;
        std::unique_lock g(m);
        entered = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    };

    auto d = make(clip, slot, {.queue_limit = 2});
    ASSERT_TRUE(d.submit(clip.units[0]).ok());
    {
        std::unique_lock g(m);
        ASSERT_TRUE(cv.wait_for(g, 30s, [&] { return entered; }));
    }
    // 1 and 2 fill the queue; 3 to 14 are dropped, the key frame 10 too,
    // since the queue is still full when it comes.
    for (std::size_t i = 1; i < 15; ++i) ASSERT_TRUE(d.submit(clip.units[i]).ok());
    EXPECT_EQ(d.dropped(), 12u);
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(rec.wait_for_pts(2));

    // The queue is empty again, but 15 to 19 still depend on dropped frames.
    for (std::size_t i = 15; i < clip.units.size(); ++i) {
        auto before = d.dropped();
        ASSERT_TRUE(d.submit(clip.units[i]).ok());
        if (d.dropped() == before) {
            ASSERT_TRUE(rec.wait_for_pts(i));
        }
    }
    EXPECT_EQ(d.dropped(), 17u);

    auto expected = range(0, 3);
    for (auto i : range(20, clip.units.size())) expected.push_back(i);
    EXPECT_EQ(pts_of(rec.pictures()), expected);
    expect_matches(clip, rec.pictures());
}

// Whatever the encoder's format, the slot gets NV12 or 8-bit YUV 4:2:0.
TEST(Decoder, ConvertsOtherFormatsTo420) {
    for (const ClipRequest& request : {ClipRequest{.codec = "h264", .width = 320, .height = 240, .frames = 5, .pix_fmt = "yuv444p"},
                                       ClipRequest{.codec = "h264", .width = 320, .height = 240, .frames = 5, .pix_fmt = "yuv422p"},
                                       ClipRequest{.codec = "h265", .width = 320, .height = 240, .frames = 5, .pix_fmt = "yuv420p10le"}}) {
        SCOPED_TRACE(request.codec + " " + request.pix_fmt);
        const Clip& clip = tarvo::testing::clip(request);
        auto slot = stream::FrameSlot::make();
        Recorder rec(slot);
        {
            auto d = make(clip, slot);
            for (const auto& unit : clip.units) ASSERT_TRUE(d.submit(unit).ok());
        }
        EXPECT_EQ(pts_of(rec.pictures()), range(0, clip.units.size()));
        expect_matches(clip, rec.pictures(), 1.5);
    }
}

// The session rebuilds the decoder from new parameter sets when the stream
// changes size; the slot then gets pictures of the new size.
TEST(Decoder, RebuiltFromNewParameterSetsGivesTheNewSize) {
    const Clip& big = clip({.codec = "h264", .width = 640, .height = 480, .frames = 10});
    const Clip& small = clip({.codec = "h264", .width = 320, .height = 240, .frames = 10});
    auto slot = stream::FrameSlot::make();
    {
        auto d = make(big, slot);
        for (const auto& unit : big.units) ASSERT_TRUE(d.submit(unit).ok());
    }
    ASSERT_EQ(slot->latest()->width(), 640);
    Recorder rec(slot);
    {
        auto d = make(small, slot);
        for (const auto& unit : small.units) ASSERT_TRUE(d.submit(unit).ok());
    }
    auto frame = slot->latest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 240);
    EXPECT_EQ(rec.pictures().size(), small.units.size());
    expect_matches(small, rec.pictures());
}

// A picture taken from the slot holds its own reference: it stays readable
// after the decoder and the slot are gone.
TEST(Decoder, FrameStaysValidAfterDecoderAndSlotAreGone) {
    const Clip& clip = tarvo::testing::clip({});
    std::optional<stream::Frame> frame;
    {
        auto slot = stream::FrameSlot::make();
        {
            auto d = make(clip, slot);
            ASSERT_TRUE(d.submit(clip.units[0]).ok());
        }
        frame = slot->latest();
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), clip.width);
    EXPECT_NEAR(plane_mean(frame->data(0), frame->stride(0), frame->width(), frame->height()), clip.y_mean[0], 1.0);
}

TEST(Decoder, RejectsOtherCodecs) {
    const Clip& h264 = clip({});
    for (const char* codec : {"jpeg", "", "H264", "mpeg4-generic"}) {
        tarvo::rtsp::VideoParams p = h264.params;
        p.codec = codec;
        auto d = decoder::Decoder::create(p, stream::FrameSlot::make());
        ASSERT_FALSE(d.ok()) << codec;
        EXPECT_EQ(d.error().text(), "codec não suportado (só H.264/H.265)");
    }
}

TEST(Decoder, RejectsMissingOrWrongParameterSets) {
    const Clip& h264 = clip({});
    const Clip& h265 = clip({.codec = "h265"});
    struct Case {
        const char* name;
        tarvo::rtsp::VideoParams params;
    };
    auto edit = [](tarvo::rtsp::VideoParams p, auto&& f) {
        f(p);
        return p;
    };
    std::vector<Case> cases = {
        {"h264 without sps", edit(h264.params, [](auto& p) { p.sps.clear(); })},
        {"h264 without pps", edit(h264.params, [](auto& p) { p.pps.clear(); })},
        {"h264 empty sps", edit(h264.params, [](auto& p) { p.sps = {{}}; })},
        {"h264 sets swapped", edit(h264.params, [](auto& p) { std::swap(p.sps, p.pps); })},
        {"h264 forbidden bit", edit(h264.params, [](auto& p) { p.sps[0][0] |= 0x80; })},
        {"h265 without vps", edit(h265.params, [](auto& p) { p.vps.clear(); })},
        {"h265 with h264 sets", edit(h264.params, [](auto& p) { p.codec = "h265"; })},
    };
    for (const auto& c : cases) {
        auto d = decoder::Decoder::create(c.params, stream::FrameSlot::make());
        ASSERT_FALSE(d.ok()) << c.name;
        EXPECT_EQ(d.error().text(), std::string("avcodec_open2 falhou: ") + kInvalidData) << c.name;
    }
}

// Data that is not length-prefixed NAL units is refused with an error value;
// the decoder goes on decoding good data afterwards.
TEST(Decoder, RefusesMalformedAccessUnits) {
    const Clip& clip = tarvo::testing::clip({});
    auto slot = stream::FrameSlot::make();
    Recorder rec(slot);
    auto d = make(clip, slot);
    std::vector<std::vector<std::uint8_t>> bad = {
        {},                                   // nothing
        {0, 0, 1},                            // a length cut short
        {0, 0, 0, 9, 0x65, 1, 2},             // length beyond the end
        {0, 0, 0, 0},                         // empty NAL unit
        {0, 0, 0, 2, 0x65, 0x88, 0, 0},       // trailing bytes
        {0, 0, 0, 2, 0xe5, 0x88},             // forbidden bit set
        {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00}, // Annex-B: a start code where a length belongs
    };
    for (const auto& unit : bad) {
        auto r = d.submit(unit);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), std::string("avcodec_send_packet falhou: ") + kInvalidData);
    }
    for (const auto& unit : clip.units) ASSERT_TRUE(d.submit(unit).ok());
    ASSERT_TRUE(rec.wait_for_pts(clip.units.size() - 1));
    EXPECT_EQ(pts_of(rec.pictures()), range(0, clip.units.size())) << "malformed data never reached the decoder";
}

// "<FFmpeg call> falhou: <FFmpeg's text>", a name a user can look up.
bool names_an_ffmpeg_step(const std::string& text) {
    static const std::regex form("av[a-z0-9_]* falhou: .+");
    return std::regex_match(text, form);
}

// Well-formed framing around random NAL unit payloads: the decoder may skip
// them but never crashes, and a key frame afterwards decodes normally.
TEST_P(DecoderCodecTest, SurvivesGarbagePayloads) {
    const Clip& clip = c();
    auto slot = stream::FrameSlot::make();
    Recorder rec(slot);
    auto d = make(clip, slot);
    std::mt19937 rng(42);
    std::uint64_t submitted = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<std::uint8_t> unit;
        int nals = 1 + rng() % 3;
        for (int n = 0; n < nals; ++n) {
            std::uint32_t len = 1 + rng() % 600;
            unit.insert(unit.end(), {std::uint8_t(len >> 24), std::uint8_t(len >> 16), std::uint8_t(len >> 8), std::uint8_t(len)});
            for (std::uint32_t k = 0; k < len; ++k) unit.push_back(std::uint8_t(rng()));
            unit[unit.size() - len] &= 0x7f;  // a valid header bit, any type
        }
        auto r = d.submit(unit);
        if (r.ok()) ++submitted;
        else EXPECT_TRUE(names_an_ffmpeg_step(r.error().text())) << r.error().text();
    }
    EXPECT_GT(submitted, 0u);
    auto base = std::int64_t(submitted);
    for (const auto& unit : clip.units) ASSERT_TRUE(d.submit(unit).ok());
    ASSERT_TRUE(rec.wait_for_pts(base + clip.units.size() - 1));
    auto frame = slot->latest();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), clip.width);
    EXPECT_EQ(frame->height(), clip.height);
    EXPECT_NEAR(plane_mean(frame->data(0), frame->stride(0), frame->width(), frame->height()), clip.y_mean.back(), 1.0);
}

// Threads of this process.
int threads_now() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// A software decoder of a picture up to 1920x1080 runs on its own thread
// alone; a larger picture adds a few slice threads, never one per core:
// sixteen streams must not cost hundreds of threads.
TEST(Decoder, SliceThreadsFollowThePictureSize) {
    struct Case {
        int width, height;
        bool alone;
    };
    const Case cases[] = {{704, 480, true}, {1920, 1080, true}, {2560, 1440, false}};
    auto slot = stream::FrameSlot::make();
    const int before = threads_now();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Clip& clip = tarvo::testing::clip({.width = c.width, .height = c.height, .frames = 2});
        {
            auto d = make(clip, slot);
            if (d.hardware()) GTEST_SKIP() << "hardware decoding uses no slice threads";
            int added = threads_now() - before;
            if (c.alone) {
                EXPECT_EQ(added, 1);
            } else {
                EXPECT_GT(added, 1);
                EXPECT_LE(added, 1 + decoder::slice_threads(c.width, c.height));
            }
        }
        EXPECT_EQ(threads_now(), before) << "the decoder's threads end with it";
    }
    EXPECT_EQ(decoder::slice_threads(3840, 2160), 4);
    EXPECT_EQ(decoder::slice_threads(16384, 2160), 4);
}

TEST(Decoder, SoftwareWithoutRenderNode) {
    if (access(decoder::kRenderNode, F_OK) == 0) GTEST_SKIP() << "a render node exists";
    const Clip& clip = tarvo::testing::clip({});
    auto d = make(clip, stream::FrameSlot::make());
    EXPECT_FALSE(d.hardware());
}

}  // namespace
