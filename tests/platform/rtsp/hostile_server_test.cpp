// The client against a hostile server: what a server can make it hold in
// memory and where the camera's credentials may go.
#include "platform/rtsp/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peers/hostile_rtsp_server.h"
#include "platform/auth/base64.h"
#include "platform/rtsp/bitwriter.h"
#include "platform/rtsp/run.h"

namespace tarvo::rtsp {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using tarvo::testing::HostileRtspServer;
using testing::Loop;
using testing::rtp_packet;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<HostileRtspServer> start(HostileRtspServer::Script script) {
    auto server = HostileRtspServer::start(std::move(script));
    if (!server) ADD_FAILURE() << server.error().text();
    return server ? std::move(*server) : nullptr;
}

// SETUP of the first stream, PLAY and the items up to `max`, the end of
// the stream or an error.
struct Played {
    std::string error;
    std::vector<VideoFrame> frames;
};

Played play(Loop& loop, Session& s, size_t max) {
    return loop.run([&](asio::any_io_executor) -> awaitable<Played> {
        Played out;
        auto step = [&](const Result<void>& r) {
            if (!r) out.error = r.error().text();
            return r.ok();
        };
        if (!step(co_await s.setup(0)) || !step(co_await s.play())) co_return out;
        while (out.frames.size() < max) {
            auto item = co_await s.next();
            if (!item) {
                out.error = item.error().text();
                break;
            }
            if (!*item) break;
            if (auto* f = std::get_if<VideoFrame>(&**item)) out.frames.push_back(std::move(*f));
        }
        co_return out;
    });
}

Result<std::unique_ptr<Session>> describe(Loop& loop, const std::string& url, SessionOptions o = {}) {
    return loop.run([&](asio::any_io_executor ex) { return Session::describe(ex, url, o); });
}

// The stream of a server running `script`, described (`described` looks at
// it) and played up to `max` frames.
Played serve_and_play(const HostileRtspServer::Script& script, size_t max,
                      const std::function<void(const Session&)>& described = {}) {
    auto server = start(script);
    if (!server) return {"no server", {}};
    Loop loop;
    auto s = describe(loop, server->url());
    if (!s) return {"DESCRIBE: " + s.error().text(), {}};
    if (described) described(**s);
    return play(loop, **s, max);
}

// A picture larger than the client takes, announced in the description or
// in the stream itself, ends the stream with an error that says so; a
// picture at the limit is taken.
TEST(RtspHostile, PicturesLargerThanTheClientTakesEndTheStream) {
    const Bytes fine = testing::h264_sps({.width_mbs = 40, .height_units = 30});
    struct Case {
        const char* what;
        Bytes sps;
        const char* size;
    };
    const Case refused[] = {
        {"16000x16000, each side within the limit", testing::h264_sps({.width_mbs = 1000, .height_units = 1000}),
         "16000x16000"},
        {"65536x65536", testing::h264_sps({.width_mbs = 4096, .height_units = 4096}), "65536x65536"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string want = "SPS H.264: imagem grande demais: " + std::string(c.size) +
                                 " (máximo 16384 por lado e 35651584 amostras)";
        for (bool in_description : {true, false}) {
            SCOPED_TRACE(in_description ? "in the description" : "in the stream");
            HostileRtspServer::Script script;
            script.sdp = testing::h264_description(in_description ? c.sps : fine);
            for (uint16_t seq = 0; seq < 50; ++seq) script.after_play.push_back(testing::h264_key_frame(seq, c.sps));
            script.interval = std::chrono::milliseconds(5);
            auto got = serve_and_play(script, 100, [&](const Session& s) {
                EXPECT_EQ(s.streams()[0].refused.has_value(), in_description);
                EXPECT_EQ(s.streams()[0].params.has_value(), !in_description);
            });
            EXPECT_EQ(got.error, want);
            EXPECT_TRUE(got.frames.empty()) << "no frame of that picture is handed on";
        }
    }

    // 8192x4352 is the largest picture the codecs' highest levels allow.
    HostileRtspServer::Script script;
    Bytes largest = testing::h264_sps({.width_mbs = 512, .height_units = 272});
    script.sdp = testing::h264_description(largest);
    script.after_play = {testing::h264_key_frame(0, largest), testing::h264_key_frame(1, largest)};
    script.close_after_play = true;
    auto got = serve_and_play(script, 100, [](const Session& s) {
        ASSERT_TRUE(s.streams()[0].params);
        EXPECT_EQ(s.streams()[0].params->width, 8192);
    });
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.frames.size(), 2u);
}

// A server that sends frames before it answers PLAY: what waits for the
// answer is bounded by bytes, however many frames come, and the frames
// sent after the answer still arrive.
TEST(RtspHostile, FramesBeforeThePlayAnswerAreBoundedInBytes) {
    const size_t frame = 512 * 1024, frames = 40;  // 20 MiB before the answer
    const size_t bound = 4 * 1024 * 1024;
    HostileRtspServer::Script script;
    script.sdp = testing::h264_description(testing::h264_sps({}));
    uint16_t seq = 0;
    for (size_t i = 0; i < frames; ++i) {
        auto packets = testing::h264_large_frame(seq, static_cast<uint32_t>(3600 * i), frame);
        script.before_play.insert(script.before_play.end(), packets.begin(), packets.end());
    }
    script.after_play = {rtp_packet(seq, 3600 * frames, true, {0x65, 0x88, 0x01})};
    script.close_after_play = true;
    auto got = serve_and_play(script, frames + 1);
    EXPECT_EQ(got.error, "");
    ASSERT_GE(got.frames.size(), 2u);
    size_t queued = 0;
    for (size_t i = 0; i + 1 < got.frames.size(); ++i) queued += got.frames[i].data.size();
    EXPECT_LE(queued, bound);
    EXPECT_GT(queued, bound / 2) << "frames that fit are kept";
    EXPECT_EQ(got.frames.back().data, (Bytes{0, 0, 0, 3, 0x65, 0x88, 0x01})) << "the frame after the answer";
}

// Credentials go only to the host and port they were given for: after a
// redirect elsewhere the client goes on without them, and the server there
// that asks for a log-in gets none.
TEST(RtspHostile, CredentialsNeverFollowARedirectToAnotherHostOrPort) {
    HostileRtspServer::Script guarded;
    guarded.sdp = testing::h264_description(testing::h264_sps({}));
    guarded.challenge = R"(Basic realm="elsewhere")";
    auto elsewhere = start(guarded);
    ASSERT_TRUE(elsewhere);
    const std::string port = std::to_string(elsewhere->port());

    for (const std::string& target : {elsewhere->url("/moved"), "rtsp://localhost:" + port + "/moved"}) {
        SCOPED_TRACE(target);
        HostileRtspServer::Script redirecting;
        redirecting.location = target;
        auto first = start(redirecting);
        ASSERT_TRUE(first);
        auto before = elsewhere->requests().size();
        Loop loop;
        auto s = describe(loop, first->url(), {.creds = Credentials{"admin", "s3cret"}});
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text(), "RTSP DESCRIBE: 401 Unauthorized");
        EXPECT_TRUE(rejected_login(s.error()));
        auto seen = elsewhere->requests();
        ASSERT_GT(seen.size(), before) << "the redirect was followed";
        for (size_t i = before; i < seen.size(); ++i) EXPECT_EQ(seen[i].authorization, "") << seen[i].method;
    }

    // A redirect to another path of the same host and port keeps them.
    HostileRtspServer::Script same = guarded;
    same.location = "/moved";
    auto self = start(same);
    ASSERT_TRUE(self);
    Loop loop;
    auto s = describe(loop, self->url(), {.creds = Credentials{"admin", "s3cret"}});
    ASSERT_TRUE(s) << s.error().text();
    bool authorised = false;
    for (const auto& r : self->requests())
        if (r.uri == self->url("/moved") && r.authorization == "Basic " + auth::base64_encode("admin:s3cret"))
            authorised = true;
    EXPECT_TRUE(authorised);
}

}  // namespace
}  // namespace tarvo::rtsp
