// The session task against a real RTSP server, directly and through a relay
// that can hang up, fall silent or end the stream. Time limits are
// shortened through stream::Timing.
#include "stream/session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/task.h"
#include "platform/log.h"
#include "stream/live.h"
#include "stream/relay.h"
#include "stream/runtime.h"
#include "store/temp_home.h"
#include "support/rtsp_server.h"

namespace {

using namespace std::chrono_literals;
using stream::Status;
using tarvo::testing::eventually;
using tarvo::testing::picture_of_size;
using tarvo::testing::Relay;
using tarvo::testing::RtspServer;
using tarvo::testing::RtspServerOptions;
using tarvo::testing::served;
using tarvo::testing::start_server;
using tarvo::testing::status_is;
using ::testing::HasSubstr;
using ::testing::Not;

std::unique_ptr<Relay> start_relay(uint16_t port) {
    auto relay = Relay::start(port);
    if (!relay) ADD_FAILURE() << relay.error().text();
    return relay ? std::move(relay.value()) : nullptr;
}

// A session task on the runtime, aborted when the test lets go of it.
struct Running {
    std::shared_ptr<stream::FrameSlot> slot = stream::FrameSlot::make();
    tarvo::async::AbortOnDrop task;

    Running(stream::StreamSpec spec, stream::Timing timing) {
        task = tarvo::async::AbortOnDrop(stream::RUNTIME->spawn(stream::run(std::move(spec), slot, timing)).abort_handle());
    }
};

stream::Timing fast(std::chrono::milliseconds backoff_start = 100ms, std::chrono::milliseconds backoff_cap = 800ms) {
    return {.describe = 2s, .item = 2s, .backoff_start = backoff_start, .backoff_cap = backoff_cap};
}

// One attempt, run to its end on the runtime.
tarvo::Result<void> play_once(stream::StreamSpec spec, stream::Timing timing = fast()) {
    auto slot = stream::FrameSlot::make();
    auto joined = tarvo::async::block_on(stream::RUNTIME->executor(), stream::play(spec, slot, timing));
    if (!joined.is_completed()) return tarvo::Error("attempt did not complete: " + joined.panic_message());
    return std::move(joined.value());
}

// ---------------------------------------------------------------- playing

struct Served {
    std::string codec;
    int width, height;
};

void PrintTo(const Served& s, std::ostream* os) { *os << s.codec << " " << s.width << "x" << s.height; }

class Plays : public ::testing::TestWithParam<Served> {};

TEST_P(Plays, PicturesOfTheServedSizeReachTheSlot) {
    auto p = GetParam();
    auto server = start_server(served(p.codec, p.width, p.height));
    ASSERT_TRUE(server);
    Running session({server->url(), "", ""}, fast());
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing)) << session.slot->status().text();
    ASSERT_TRUE(picture_of_size(session.slot, p.width, p.height));
    auto before = session.slot->counter();
    EXPECT_TRUE(eventually([&] { return session.slot->counter() >= before + 10; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Session, Plays,
                         ::testing::Values(Served{"h264", 320, 240}, Served{"h265", 352, 288},
                                           // audio is the first stream of the description
                                           Served{"audio-first", 320, 240}),
                         [](const auto& info) {
                             std::string name = info.param.codec;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Session, AuthenticatedStreamPlays) {
    auto server = start_server(served("h264", 640, 480, "digest", "admin", "s3cret"));
    ASSERT_TRUE(server);
    Running session({server->url(), "admin", "s3cret"}, fast());
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing)) << session.slot->status().text();
}

// ---------------------------------------------------------------- failures

TEST(Session, FailedAttempts) {
    auto mjpeg = start_server(served("mjpeg"));
    auto guarded = start_server(served("h264", 640, 480, "basic", "admin", "right"));
    auto silent = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(mjpeg && guarded && silent);
    std::string refused = "rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/cam/realmonitor";

    struct Case {
        const char* what;
        stream::StreamSpec spec;
        std::string expected;  // the whole text, or a part of it
        bool whole;
    };
    std::vector<Case> cases = {
        {"not an RTSP URL", {"http://127.0.0.1/x", "", ""}, "URL inválida: ", false},
        {"no URL at all", {"", "", ""}, "URL inválida: ", false},
        {"connection refused", {refused, "", ""}, "refused", false},
        {"only MJPEG video", {mjpeg->url(), "", ""}, "sem stream H.264/H.265", true},
        {"wrong password", {guarded->url(), "admin", "wrong"}, "401", false},
        {"no credentials", {guarded->url(), "", "right"}, "401", false},
        {"DESCRIBE never answered", {silent.value()->url(), "", ""}, "timeout no DESCRIBE: deadline has elapsed", true},
    };
    auto timing = fast();
    timing.describe = 500ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = std::chrono::steady_clock::now();
        auto r = play_once(c.spec, timing);
        ASSERT_FALSE(r.ok());
        if (c.whole) {
            EXPECT_EQ(r.error().text(), c.expected);
        } else {
            EXPECT_THAT(r.error().text(), HasSubstr(c.expected));
        }
        if (c.expected.starts_with("URL inválida")) {
            EXPECT_TRUE(r.error().text().starts_with(c.expected)) << "the parser's message follows";
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST(Session, FailureBecomesTheStatusAndTheAttemptIsRetried) {
    auto mjpeg = start_server(served("mjpeg"));
    ASSERT_TRUE(mjpeg);
    Running session({mjpeg->url(), "", ""}, fast(100ms, 200ms));
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed));
    EXPECT_EQ(session.slot->status(), Status::failed("sem stream H.264/H.265"));
    EXPECT_TRUE(eventually([&] { return mjpeg->connections_opened() >= 4; }, 10s)) << "retried";
    EXPECT_FALSE(session.slot->latest().has_value());
}

TEST(Session, SilenceEndsTheAttemptAndTheSessionComesBack) {
    auto server = start_server();
    ASSERT_TRUE(server);
    auto relay = start_relay(server->port());
    ASSERT_TRUE(relay);
    auto timing = fast();
    timing.item = 700ms;
    Running session({relay->url(), "", ""}, timing);
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing));

    relay->pause(true);
    auto paused_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - paused_at, 600ms);
    EXPECT_EQ(session.slot->status(), Status::failed("sem dados há 10s: deadline has elapsed"));
    EXPECT_TRUE(session.slot->latest().has_value()) << "the last picture stays";

    relay->pause(false);
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing, 10s));
}

// ---------------------------------------------------------------- back-off

// Attempt start times come from the relay, which hangs up on the first
// attempts: the waits between them double from the first delay up to the
// cap. Once the relay passes the stream on, the session plays; a clean end
// of the stream leaves the status Playing and brings the delay back to the
// first one.
TEST(Session, BackoffDoublesUpToTheCapAndACleanEndResetsIt) {
    auto server = start_server();
    ASSERT_TRUE(server);
    auto relay = start_relay(server->port());
    ASSERT_TRUE(relay);
    relay->set_mode(Relay::Mode::hang_up);
    const auto base = 150ms, cap = 1200ms;
    Running session({relay->url(), "", ""}, fast(base, cap));

    ASSERT_TRUE(eventually([&] { return relay->accepted().size() >= 6; }, 20s));
    relay->set_mode(Relay::Mode::forward);
    auto hung = relay->accepted();
    // Waits after the 1st..5th failed attempt: base, 2, 4, 8 (capped to 1200 ms), 1200 ms.
    std::vector<std::chrono::milliseconds> expected = {150ms, 300ms, 600ms, 1200ms, 1200ms};
    for (size_t i = 0; i < expected.size(); ++i) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(hung[i + 1] - hung[i]);
        // Stamps are taken by the relay thread, which may wake late.
        EXPECT_GE(gap, expected[i] - 50ms) << "wait " << i;
        EXPECT_LT(gap, expected[i] + expected[i] / 2 + 300ms) << "wait " << i;
    }
    EXPECT_THAT(session.slot->status().text(), Not(HasSubstr("127.0.0.1")));

    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing, 10s));
    auto playing = relay->accepted().size();

    // Record every status the slot takes from here on.
    std::mutex m;
    std::vector<Status> seen;
    auto watch = session.slot->on_change([&](bool) {
        std::lock_guard lock(m);
        auto s = session.slot->status();
        if (seen.empty() || !(seen.back() == s)) seen.push_back(s);
    });
    relay->end_all();
    auto ended_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return relay->accepted().size() > playing; }, 10s));
    auto gap = relay->accepted()[playing] - ended_at;
    EXPECT_LT(gap, base + 750ms) << "the delay went back to the first one, not " << cap.count() << " ms";
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing, 10s));
    watch.reset();
    std::lock_guard lock(m);
    for (const auto& s : seen) EXPECT_FALSE(s.is_failed()) << s.text();
}

// A server that goes away and comes back, now with pictures of another size
// on the same port: the session reconnects, builds a decoder for the new
// parameter sets and the new size arrives.
TEST(Session, ReconnectsToARestartedServerAndFollowsItsNewPictureSize) {
    auto server = start_server(served("h264", 320, 240));
    ASSERT_TRUE(server);
    Running session({server->url(), "", ""}, fast(200ms, 1s));
    ASSERT_TRUE(picture_of_size(session.slot, 320, 240));

    server->stop();
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed, 10s));
    EXPECT_THAT(session.slot->status().text(), HasSubstr("refused"));

    auto options = server->options();
    options.width = 480;
    options.height = 272;
    options.port = server->port();
    ASSERT_TRUE(server->restart(options).ok());
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing, 15s)) << session.slot->status().text();
    EXPECT_TRUE(picture_of_size(session.slot, 480, 272));
}

// New parameter sets in the middle of a session (the relay moves the
// connection to a server of another picture size without the client
// reconnecting): the decoder is rebuilt at the key frame that carries them
// and the new size follows, all in the same attempt.
TEST(Session, ParameterSetsChangingMidStreamRebuildTheDecoder) {
    auto small = start_server(served("h264", 320, 240));
    auto large = start_server(served("h264", 480, 272));
    ASSERT_TRUE(small && large);
    auto relay = start_relay(small->port());
    ASSERT_TRUE(relay);
    Running session({relay->url(), "", ""}, fast());
    ASSERT_TRUE(picture_of_size(session.slot, 320, 240));
    auto before = session.slot->counter();
    ASSERT_TRUE(eventually([&] { return session.slot->counter() >= before + 10; }, 10s));

    // A picture carries the number of its access unit within its decoder:
    // the first one of the new size must come from a new decoder (libavcodec
    // alone would also follow the new size, without a rebuild).
    std::mutex m;
    bool failed = false;
    std::optional<std::int64_t> first_large;
    auto watch = session.slot->on_change([&](bool closed) {
        if (closed) return;
        std::lock_guard lock(m);
        failed = failed || session.slot->status().is_failed();
        if (auto f = session.slot->latest(); f && f->width() == 480 && !first_large) first_large = f->av()->pts;
    });
    auto switched = relay->switch_server(large->port());
    ASSERT_TRUE(switched.ok()) << switched.error().text();
    EXPECT_TRUE(picture_of_size(session.slot, 480, 272)) << session.slot->status().text();
    watch.reset();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(first_large.has_value());
    EXPECT_EQ(*first_large, 0) << "the first picture of the new size came from the old decoder";
    EXPECT_EQ(relay->accepted().size(), 1u) << "no reconnection";
    EXPECT_TRUE(session.slot->status().is_playing());
}

// ---------------------------------------------------------------- logging

TEST(Session, FailedAttemptIsLoggedWithoutQueryAndWithoutCredentials) {
    tarvo::log::init("tarvo=debug", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%l %v");

    std::string host = "127.0.0.1:" + std::to_string(tarvo::testing::refused_port());
    struct Case {
        std::string url;
        std::string logged;
    };
    std::vector<Case> cases = {
        {"rtsp://" + host + "/cam/realmonitor?channel=1&subtype=0", "rtsp://" + host + "/cam/realmonitor"},
        {"rtsp://" + host + "/live", "rtsp://" + host + "/live"},
        // user-info typed into a custom URL, even with "?" in the password
        // (which makes "admin" the host for the URL parser)
        {"rtsp://admin:s3cret@" + host + "/cam/realmonitor?channel=2", "rtsp://" + host + "/cam/realmonitor"},
        {"rtsp://admin:s3?cret@" + host + "/a", "rtsp://" + host + "/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto before = log.lines().size();
        {
            Running session({c.url, "admin", "s3cret"}, fast(5s, 5s));
            ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed, 10s));
            auto text = session.slot->status().text();
            EXPECT_THAT(text, Not(HasSubstr("rtsp://")));
            EXPECT_THAT(text, Not(HasSubstr("s3")));
            ASSERT_TRUE(eventually([&] { return log.lines().size() > before; }, 5s));
            EXPECT_EQ(log.lines()[before], "warning " + c.logged + ": " + text);
        }
    }
    for (const auto& line : log.lines()) {
        EXPECT_THAT(line, Not(HasSubstr("s3")));
    }
}

}  // namespace

namespace {

TEST(Session, LostPacketsAreCountedInADebugLine) {
    tarvo::log::init("tarvo=debug", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%l %v");

    auto server = start_server();
    ASSERT_TRUE(server);
    auto relay = start_relay(server->port());
    ASSERT_TRUE(relay);
    Running session({relay->url(), "", ""}, fast());
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing));
    ASSERT_TRUE(picture_of_size(session.slot, 640, 480));

    relay->drop_packets(3);
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& line : log.lines())
                if (line.starts_with("debug perda de ") && line.ends_with(" pacotes")) return true;
            return false;
        },
        10s));
    for (const auto& line : log.lines()) {
        if (!line.starts_with("debug perda de ")) continue;
        int lost = std::atoi(line.c_str() + std::strlen("debug perda de "));
        EXPECT_GE(lost, 1) << line;
        EXPECT_LE(lost, 3) << line;
    }
    auto before = session.slot->counter();
    EXPECT_TRUE(eventually([&] { return session.slot->counter() > before + 10; }, 5s)) << "the stream goes on";
    EXPECT_TRUE(session.slot->status().is_playing());

}

}  // namespace
