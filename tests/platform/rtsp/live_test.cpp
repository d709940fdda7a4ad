// The client against GStreamer's RTSP server.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>

#include "platform/rtsp/bitwriter.h"
#include "platform/rtsp/run.h"
#include "platform/rtsp/session.h"
#include "support/rtsp_fixture.h"

namespace tarvo::rtsp {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using testing::Loop;

// Sessions keep sockets on this loop; it lives for the whole program.
Loop& loop() {
    // Allocated and never deleted, so no destructor runs at program exit while a session might
    // still refer to the loop.
    static Loop* l = new Loop;
    return *l;
}
using tarvo::testing::started;

Result<std::unique_ptr<Session>> describe(const std::string& url, SessionOptions o = {}) {
    return loop().run([&](asio::any_io_executor ex) { return Session::describe(ex, url, o); });
}

// Feeds access units to libavcodec as Annex-B and checks each gives a picture.
class Checker {
public:
    Checker(const std::string& codec) {
        auto* dec = avcodec_find_decoder(codec == "h265" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        ctx_ = avcodec_alloc_context3(dec);
        // Frame threading would delay output by some frames; with one thread a picture can be
        // fetched right after its packet is sent, as decode() expects.
        ctx_->thread_count = 1;
        // Makes the decoder report damaged data as an error instead of concealing it, so a corrupt
        // access unit fails the test.
        ctx_->err_recognition = AV_EF_EXPLODE;
        EXPECT_EQ(avcodec_open2(ctx_, dec, nullptr), 0);
        pkt_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~Checker() {
        av_frame_free(&frame_);
        av_packet_free(&pkt_);
        avcodec_free_context(&ctx_);
    }
    // false when the decoder rejects the unit or gives no picture for it.
    bool decode(const VideoParams& params, const VideoFrame& f, int& width, int& height) {
        // The session delivers units with length prefixes, while the decoder is opened without
        // extradata and so needs start codes. Each unit is therefore copied behind 00 00 00 01.
        std::vector<uint8_t> annexb;
        auto put = [&](const std::vector<uint8_t>& nal) {
            annexb.insert(annexb.end(), {0, 0, 0, 1});
            annexb.insert(annexb.end(), nal.begin(), nal.end());
        };
        // Parameter sets go in front of each random access frame, because the stream itself need
        // not repeat them. The order matters: an SPS refers to a VPS and a PPS to an SPS. For
        // H.264 the VPS list is empty and adds nothing.
        if (f.random_access) {
            for (auto* list : {&params.vps, &params.sps, &params.pps})
                for (const auto& n : *list) put(n);
        }
        auto units = testing::nal_units(f.data);
        if (!units) return false;
        for (const auto& n : *units) put(n);
        av_new_packet(pkt_, static_cast<int>(annexb.size()));
        std::copy(annexb.begin(), annexb.end(), pkt_->data);
        int r = avcodec_send_packet(ctx_, pkt_);
        // Released before the result is looked at, so the packet is free for the next call on both
        // paths.
        av_packet_unref(pkt_);
        if (r < 0) return false;
        // A decoder that merely wants more input also counts as a failure here. The check thus
        // demands one picture per access unit and suits only streams without reordered frames.
        if (avcodec_receive_frame(ctx_, frame_) < 0) return false;
        width = frame_->width;
        height = frame_->height;
        av_frame_unref(frame_);
        return true;
    }

private:
    AVCodecContext* ctx_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
};

struct PlayResult {
    std::string error;
    size_t frames = 0, key_frames = 0, decoded = 0;
    uint64_t loss = 0;
    // Set at the first random access frame, even if other frames came before it.
    bool first_is_key = false;
    int width = 0, height = 0;
};

// Plays `index` until `frames` video frames arrived (at most 90 s, so a
// loaded machine only slows it), decoding from the first key frame on.
PlayResult play(Session& s, size_t index, size_t frames) {
    return loop().run([&](asio::any_io_executor) -> awaitable<PlayResult> {
        PlayResult out;
        if (auto r = co_await s.setup(index); !r) {
            out.error = r.error().text();
            co_return out;
        }
        if (auto r = co_await s.play(); !r) {
            out.error = r.error().text();
            co_return out;
        }
        Checker checker(s.streams()[index].encoding);
        bool seen_key = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // Running out of time leaves error empty, so callers have to look at the frame counts as
        // well. The clock is read between items only.
        while (out.frames < frames && std::chrono::steady_clock::now() < end) {
            auto item = co_await s.next();
            if (!item) {
                out.error = item.error().text();
                co_return out;
            }
            if (!*item) {
                out.error = "ended";
                co_return out;
            }
            auto* f = std::get_if<VideoFrame>(&**item);
            if (!f) continue;
            ++out.frames;
            out.loss += f->loss;
            if (f->random_access) ++out.key_frames;
            // Frames before the first key frame are counted but not decoded, since they refer to
            // pictures the decoder never saw.
            if (!seen_key && !f->random_access) continue;
            if (!seen_key) out.first_is_key = true;
            seen_key = true;
            // Parameters may be absent at first, but from a key frame on the session must know
            // them, or the frame could not be decoded.
            if (!s.params()) {
                out.error = "no parameters at a key frame";
                co_return out;
            }
            int w = 0, h = 0;
            if (checker.decode(*s.params(), *f, w, h)) {
                ++out.decoded;
                out.width = w;
                out.height = h;
            } else {
                ADD_FAILURE() << "frame " << out.frames << " not decodable (key " << f->random_access << ")";
            }
        }
        co_return out;
    });
}

struct PlayCase {
    std::string codec;
    int width, height;
};

class RtspLivePlay : public ::testing::TestWithParam<PlayCase> {};

// Compares what the description announces with what the decoder finally outputs, so a cropping
// mistake in the SPS reader shows as a wrong height.
TEST_P(RtspLivePlay, EveryAccessUnitDecodesWithoutLoss) {
    const auto& c = GetParam();
    auto server = started({.codec = c.codec, .width = c.width, .height = c.height});
    ASSERT_TRUE(server);
    auto s = describe(server->url());
    ASSERT_TRUE(s) << s.error().text();
    auto& session = **s;
    ASSERT_EQ(session.streams().size(), 1u);
    const auto& info = session.streams()[0];
    EXPECT_EQ(info.media, "video");
    EXPECT_EQ(info.encoding, c.codec);
    ASSERT_TRUE(info.params);
    EXPECT_EQ(info.params->codec, c.codec);
    EXPECT_EQ(info.params->width, c.width);
    EXPECT_EQ(info.params->height, c.height);
    EXPECT_FALSE(info.params->sps.empty());
    EXPECT_FALSE(info.params->pps.empty());
    // Only H.265 has a VPS, so the list must be empty for exactly the h264 case.
    EXPECT_EQ(info.params->vps.empty(), c.codec == "h264");

    auto r = play(session, 0, 100);  // 4 s of video
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames, 100u);
    // 100 frames with a key frame every 25 hold four of them; asking for three leaves some slack.
    EXPECT_GE(r.key_frames, 3u);  // one every 25 frames
    EXPECT_TRUE(r.first_is_key);
    // At most 24 frames can precede the first key frame at that spacing, so 25 covers those that
    // were skipped. With 100 frames received, at least 75 must have decoded.
    EXPECT_GE(r.decoded + 25, r.frames);  // everything from the first key frame on
    EXPECT_EQ(r.loss, 0u);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RtspLivePlay,
                         ::testing::Values(PlayCase{"h264", 640, 360},   // 368 coded, cropped
                                           PlayCase{"h265", 640, 480}),
                         [](const auto& info) { return info.param.codec; });

// Each frame is split into four slices, so several units have to be gathered into one access unit;
// a frame cut short or merged with its neighbour would fail to decode.
TEST(RtspLive, SeveralSlicesPerFrameWithoutInBandParameters) {
    auto server = started({.codec = "h264", .width = 704, .height = 480, .encoder_options = "slices=4"});
    ASSERT_TRUE(server);
    auto s = describe(server->url());
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_TRUE((*s)->streams()[0].params);
    EXPECT_EQ((*s)->streams()[0].params->width, 704);
    auto r = play(**s, 0, 75);
    EXPECT_EQ(r.error, "");
    EXPECT_GE(r.key_frames, 2u);
    EXPECT_GE(r.decoded + 25, r.frames);
    EXPECT_EQ(r.loss, 0u);
    EXPECT_EQ(r.width, 704);
}

TEST(RtspLive, AudioFirstSessionListsBothAndPlaysTheVideo) {
    auto server = started({.codec = "audio-first"});
    ASSERT_TRUE(server);
    auto s = describe(server->url());
    ASSERT_TRUE(s) << s.error().text();
    auto& streams = (*s)->streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].media, "audio");
    EXPECT_EQ(streams[0].encoding, "pcma");
    EXPECT_EQ(streams[1].media, "video");
    EXPECT_EQ(streams[1].encoding, "h264");
    // Index 1 is the video; the audio at index 0 is never set up.
    auto r = play(**s, 1, 50);
    EXPECT_EQ(r.error, "");
    EXPECT_GE(r.decoded + 25, r.frames);
    // Needed beside the line above, which would also hold with no frames at all.
    EXPECT_GT(r.decoded, 0u);
}

TEST(RtspLive, MjpegIsListedAsJpeg) {
    auto server = started({.codec = "mjpeg"});
    ASSERT_TRUE(server);
    auto s = describe(server->url());
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_EQ((*s)->streams().size(), 1u);
    EXPECT_EQ((*s)->streams()[0].encoding, "jpeg");
    // JPEG has no parameter sets, so the stream is listed without params.
    EXPECT_FALSE((*s)->streams()[0].params);
}

TEST(RtspLive, BasicAndDigestWithRightAndWrongPasswords) {
    for (std::string auth : {"basic", "digest"}) {
        SCOPED_TRACE(auth);
        auto server = started({.auth = auth, .user = "admin", .password = "s3cr3t!"});
        ASSERT_TRUE(server);
        auto ok = describe(server->url(), {.creds = Credentials{"admin", "s3cr3t!"}});
        ASSERT_TRUE(ok) << ok.error().text();
        EXPECT_EQ((*ok)->streams()[0].encoding, "h264");
        {
            // credentials written in the URL are used (and taken out of it)
            std::string url = server->url();
            // Inserted right after the scheme. The exclamation mark is percent-encoded as %21, so
            // the login works only if the client decodes the password.
            url.insert(std::string("rtsp://").size(), "admin:s3cr3t%21@");
            auto in_url = describe(url);
            EXPECT_TRUE(in_url) << in_url.error().text();
        }
        // A digest covers the method and the URI, so the value sent with DESCRIBE does not serve
        // for SETUP or PLAY; playing shows that each gets its own.
        if (auth == "digest") {  // every request after DESCRIBE is authorised too
            auto r = play(**ok, 0, 10);
            EXPECT_EQ(r.error, "");
            EXPECT_EQ(r.frames, 10u);
        }
        // Overwriting the result destroys the session, so it is gone before the failing logins are
        // tried.
        ok = Result<std::unique_ptr<Session>>(Error("dropped"));

        auto wrong = describe(server->url(), {.creds = Credentials{"admin", "wrong-pass"}});
        ASSERT_FALSE(wrong);
        std::string text = wrong.error().text();
        EXPECT_NE(text.find("401"), std::string::npos) << text;
        EXPECT_NE(text.find("Unauthorized"), std::string::npos) << text;
        // The error text may be shown or logged, so it must not contain the password that was
        // tried.
        EXPECT_EQ(text.find("wrong-pass"), std::string::npos) << text;

        auto none = describe(server->url());
        ASSERT_FALSE(none);
        EXPECT_NE(none.error().text().find("401"), std::string::npos);

    }
}

TEST(RtspLive, DroppingASessionTearsItDownAtOnce) {
    auto server = started({});
    ASSERT_TRUE(server);
    auto s = describe(server->url());
    ASSERT_TRUE(s) << s.error().text();
    auto r = play(**s, 0, 5);
    EXPECT_EQ(r.error, "");
    // Confirms that the server counts the connection first; otherwise the later wait for zero
    // could succeed without any teardown.
    EXPECT_TRUE(server->wait_connections(1, std::chrono::seconds(30)));
    auto before = std::chrono::steady_clock::now();
    // Assigning an error destroys the session held by s, and the time measured is that of its
    // destructor.
    s = Result<std::unique_ptr<Session>>(Error("dropped"));
    // Nothing waits for the server: well under a second even on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_TRUE(server->wait_connections(0, std::chrono::seconds(30)));
}

TEST(RtspLive, ConnectionErrors) {
    auto refused = describe("rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/cam");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("refused"), std::string::npos) << refused.error().text();

    // A URL with another scheme must come back as an error result, just like a failed connection.
    auto bad = describe("http://127.0.0.1/cam");
    ASSERT_FALSE(bad);
}

}  // namespace
}  // namespace tarvo::rtsp
