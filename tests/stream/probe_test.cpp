/*
 * Checks what probing an RTSP address answers: the codec with the picture size where it is known,
 * or an error text. The probes go through probe_text, which runs the coroutine on the shared
 * runtime, blocks until it ends and turns either outcome into one string to compare or search. The
 * other end is a server with chosen options, a scripted one, a closed port, or one whose silence
 * must end in a timeout.
 */
#include "stream/probe.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/rtsp/fake_server.h"
#include "stream/runtime.h"
#include "stream/session_options.h"
#include "support/rtsp_fixture.h"

namespace {

using tarvo::testing::RtspServerOptions;
using tarvo::testing::started;

std::string probe_text(stream::StreamSpec spec) {
    auto joined = stream::RUNTIME->spawn(stream::probe(std::move(spec))).wait();
    EXPECT_TRUE(joined.is_completed());
    auto& r = joined.value();
    return r ? "ok: " + *r : "error: " + r.error().text();
}

// The user name alone decides: a password without a user yields no credentials at all.
TEST(SessionOptions, CredentialsOnlyWithAUser) {
    auto o = stream::session_options({"rtsp://h/", "admin", "pw"});
    ASSERT_TRUE(o.creds);
    EXPECT_EQ(o.creds->user, "admin");
    EXPECT_EQ(o.creds->password, "pw");
    EXPECT_EQ(o.user_agent, "Tarvo");
    auto none = stream::session_options({"rtsp://h/", "", "pw"});
    EXPECT_FALSE(none.creds);
    EXPECT_EQ(none.user_agent, "Tarvo");
}

TEST(Probe, AnswersCodecAndPictureSize) {
    struct Case {
        RtspServerOptions options;
        std::string want;
    };
    const Case cases[] = {
        {{.codec = "h265", .width = 640, .height = 480}, "ok: H265 640x480"},
        {{.codec = "h264", .width = 704, .height = 480}, "ok: H264 704x480"},
        {{.codec = "audio-first", .width = 320, .height = 240}, "ok: H264 320x240"},
        {{.codec = "mjpeg"}, "error: sem stream H.264/H.265"},
    };
    for (const auto& c : cases) {
        // A new server for each case, so the wait for zero connections below concerns this probe
        // alone.
        auto server = started(c.options);
        ASSERT_TRUE(server);
        EXPECT_EQ(probe_text({server->url(), "", ""}), c.want) << c.options.codec;
        // no SETUP or PLAY: the server saw one connection, now gone
        EXPECT_TRUE(server->wait_connections(0, std::chrono::seconds(30)));
    }
}

TEST(Probe, CodecAloneWithoutParameterSets) {
    // The SDP names the codec in rtpmap but has no fmtp line with parameter sets, from which a
    // picture size could be read, so the answer is the codec alone.
    tarvo::rtsp::testing::FakeServer server([](tarvo::rtsp::testing::FakeConnection& c) {
        auto req = c.read();
        if (!req) return;
        c.reply(*req, "200 OK", {"Content-Type: application/sdp"},
                "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:track1\r\n");
        // Waits for the client's next request or its close instead of returning straight after the
        // reply.
        c.read();
    });
    EXPECT_EQ(probe_text({server.url(), "", ""}), "ok: H265");
}

TEST(Probe, Authentication) {
    auto server = started({.auth = "digest", .user = "admin", .password = "right-one"});
    ASSERT_TRUE(server);
    EXPECT_EQ(probe_text({server->url(), "admin", "right-one"}), "ok: H264 640x480");
    std::string wrong = probe_text({server->url(), "admin", "wrong-one"});
    EXPECT_NE(wrong.find("401"), std::string::npos) << wrong;
    // The error text must not repeat the password that was refused.
    EXPECT_EQ(wrong.find("wrong-one"), std::string::npos) << wrong;
    // an empty user sends no credentials, whatever the password
    EXPECT_NE(probe_text({server->url(), "", "right-one"}).find("401"), std::string::npos);
}

TEST(Probe, ConnectionFailures) {
    std::string refused = probe_text({"rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/cam", "", ""});
    EXPECT_NE(refused.find("refused"), std::string::npos) << refused;

    // One address without a scheme, one without a host and one with the wrong scheme; all must
    // fail as URLs.
    for (const char* url : {"not a url", "rtsp://", "http://127.0.0.1/x"}) {
        std::string t = probe_text({url, "", ""});
        EXPECT_TRUE(t.starts_with("error: URL inválida: ")) << url << " -> " << t;
    }

    auto silent = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(silent) << silent.error().text();
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_text({(*silent)->url(), "", ""}), "error: timeout: deadline has elapsed");
    auto took = std::chrono::steady_clock::now() - before;
    // The lower bound shows that the probe really waited instead of failing early; the upper one
    // leaves room for a loaded machine.
    EXPECT_GE(took, std::chrono::milliseconds(5900));
    EXPECT_LT(took, std::chrono::seconds(12));
}

}  // namespace
