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

#include "peers/hostile_rtsp_server.h"
#include "platform/async/task.h"
#include "platform/log.h"
#include "platform/rtsp/bitwriter.h"
#include "stream/live.h"
#include "stream/relay.h"
#include "stream/runtime.h"
#include "stream/stream.h"
#include "store/temp_home.h"
#include "support/rtsp_server.h"

namespace {

using namespace std::chrono_literals;
using stream::Status;
using tarvo::testing::eventually;
using tarvo::testing::HostileRtspServer;
using tarvo::testing::picture_of_size;
using tarvo::testing::Relay;
using tarvo::testing::RtspServer;
using tarvo::testing::RtspServerOptions;
using tarvo::testing::served;
using tarvo::testing::start_server;
using tarvo::testing::status_is;
using ::testing::HasSubstr;
using ::testing::Not;

std::unique_ptr<HostileRtspServer> start_hostile(HostileRtspServer::Script script) {
    auto server = HostileRtspServer::start(std::move(script));
    if (!server) ADD_FAILURE() << server.error().text();
    return server ? std::move(server.value()) : nullptr;
}

// A hostile server whose description is H.264 with `sps`; `change` edits
// the rest of its script.
template <class F>
std::unique_ptr<HostileRtspServer> hostile(F change,
                                           std::vector<uint8_t> sps = tarvo::rtsp::testing::h264_sps({})) {
    HostileRtspServer::Script script;
    script.sdp = tarvo::rtsp::testing::h264_description(sps);
    change(script);
    return start_hostile(std::move(script));
}

// The gaps between consecutive times.
std::vector<std::chrono::milliseconds> gaps(const std::vector<std::chrono::steady_clock::time_point>& times) {
    std::vector<std::chrono::milliseconds> out;
    for (size_t i = 1; i < times.size(); ++i)
        out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]));
    return out;
}

std::unique_ptr<Relay> start_relay(uint16_t port) {
    auto relay = Relay::start(port);
    if (!relay) ADD_FAILURE() << relay.error().text();
    return relay ? std::move(relay.value()) : nullptr;
}

// A session task on the runtime, aborted when the test lets go of it.
struct Running {
    std::shared_ptr<stream::FrameSlot> slot = stream::FrameSlot::make();
    tarvo::async::AbortOnDrop task;

    Running(stream::StreamSpec spec, stream::Timing timing, std::string camera = {}) {
        task = tarvo::async::AbortOnDrop(
            stream::RUNTIME->spawn(stream::run(std::move(spec), slot, timing, {}, std::move(camera))).abort_handle());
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
    EXPECT_TRUE(eventually([&] { return session.slot->counter() >= before + 10; }, 30s));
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

// Every way an attempt can fail ends it with its own error in bounded time,
// the servers that hang or trickle included: each request of an attempt
// has its own limit.
TEST(Session, FailedAttempts) {
    using Answer = HostileRtspServer::Answer;
    using Script = HostileRtspServer::Script;
    auto mjpeg = start_server(served("mjpeg"));
    auto guarded = start_server(served("h264", 640, 480, "basic", "admin", "right"));
    auto silent = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(mjpeg && guarded && silent);
    std::string refused = "rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/cam/realmonitor";
    const auto huge = tarvo::rtsp::testing::h264_sps({.width_mbs = 4096, .height_units = 4096});
    std::vector<std::unique_ptr<HostileRtspServer>> hostiles;
    auto url_of = [&](auto change, std::vector<uint8_t> sps = tarvo::rtsp::testing::h264_sps({})) {
        hostiles.push_back(hostile(change, sps));
        return hostiles.back() ? hostiles.back()->url() : std::string();
    };

    struct Case {
        const char* what;
        stream::StreamSpec spec;
        std::string expected;  // the whole text, or a part of it
        bool whole;
        bool hangs = false;  // the server never completes a request: short limits
    };
    std::vector<Case> cases = {
        {"not an RTSP URL", {"http://127.0.0.1/x", "", ""}, "URL inválida: ", false},
        {"no URL at all", {"", "", ""}, "URL inválida: ", false},
        {"connection refused", {refused, "", ""}, "refused", false},
        {"only MJPEG video", {mjpeg->url(), "", ""}, "sem stream H.264/H.265", true},
        {"wrong password", {guarded->url(), "admin", "wrong"}, "401", false},
        {"no credentials", {guarded->url(), "", "right"}, "401", false},
        {"DESCRIBE never answered", {silent.value()->url(), "", ""}, "timeout no DESCRIBE: deadline has elapsed", true,
         true},
    };
    const std::pair<const char*, Answer> hangs[] = {
        {"never answered", Answer::never}, {"answered with another CSeq", Answer::wrong_cseq},
        {"answered a byte a second", Answer::drip}};
    for (const auto& [how, answer] : hangs) {
        auto a = answer;
        cases.push_back({"", {url_of([a](Script& s) { s.describe = a; }), "", ""},
                         "timeout no DESCRIBE: deadline has elapsed", true, true});
        cases.push_back({"", {url_of([a](Script& s) { s.setup = a; }), "", ""}, "timeout no SETUP: deadline has elapsed",
                         true, true});
        cases.push_back({"", {url_of([a](Script& s) { s.play = a; }), "", ""}, "timeout no PLAY: deadline has elapsed",
                         true, true});
        for (size_t i = cases.size() - 3; i < cases.size(); ++i) cases[i].what = how;
    }
    cases.push_back({"hangs up right after PLAY", {url_of([](Script& s) { s.close_after_play = true; }), "", ""},
                     "stream encerrado antes da primeira imagem", true});
    cases.push_back({"a picture larger than the client takes",
                     {url_of([&](Script& s) {
                          for (uint16_t seq = 0; seq < 100; ++seq)
                              s.after_play.push_back(tarvo::rtsp::testing::h264_key_frame(seq, huge));
                          s.interval = 20ms;
                      }),
                      "", ""},
                     "SPS H.264: imagem grande demais: 65536x65536 (máximo 16384 por lado e 35651584 amostras)", true});

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.expected);
        auto timing = fast();
        // Limits long enough for a loaded machine, except where waiting them
        // out is the case.
        timing.describe = timing.request = c.hangs ? 1s : 20s;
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
    }
}

TEST(Session, FailureBecomesTheStatusAndTheAttemptIsRetried) {
    auto mjpeg = start_server(served("mjpeg"));
    ASSERT_TRUE(mjpeg);
    Running session({mjpeg->url(), "", ""}, fast(100ms, 200ms));
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed));
    EXPECT_EQ(session.slot->status(), Status::failed("sem stream H.264/H.265"));
    EXPECT_TRUE(eventually([&] { return mjpeg->connections_opened() >= 4; }, 30s)) << "retried";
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
// first one. Every bound holds however late the threads run: a wait is
// never shorter than its delay, and each wait that must not happen is ruled
// out only by a bound seconds away from the one that must (a late thread
// lengthens a wait, never shortens it). The request and silence limits are
// long, so only the relay ends attempts.
TEST(Session, BackoffDoublesUpToTheCapAndACleanEndResetsIt) {
    auto server = start_server();
    ASSERT_TRUE(server);
    auto relay = start_relay(server->port());
    ASSERT_TRUE(relay);
    relay->set_mode(Relay::Mode::hang_up);
    // The cap is far above the first delay: a retry after a clean end is told
    // from one at the cap even when a loaded machine runs it seconds late.
    const auto base = 100ms, cap = 6400ms;
    auto timing = fast(base, cap);
    timing.describe = timing.request = timing.item = 60s;
    Running session({relay->url(), "", ""}, timing);

    ASSERT_TRUE(eventually([&] { return relay->accepted().size() >= 9; }, 120s));
    relay->set_mode(Relay::Mode::forward);
    auto waits = gaps(relay->accepted());
    // Waits after the 1st..8th failed attempt: 100 ms doubling to the cap,
    // then the cap again instead of 12.8 s.
    std::vector<std::chrono::milliseconds> expected = {100ms, 200ms, 400ms, 800ms, 1600ms, 3200ms, cap, cap};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_GE(waits[i], expected[i]) << "wait " << i;
    EXPECT_LT(waits[7], 2 * cap) << "the waits stop growing at the cap";
    EXPECT_THAT(session.slot->status().text(), Not(HasSubstr("127.0.0.1")));

    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing, 60s)) << session.slot->status().text();
    auto playing = relay->accepted().size();

    // Record every status the slot takes from here on.
    std::mutex m;
    std::vector<Status> seen;
    auto watch = session.slot->on_change([&](bool) {
        std::lock_guard lock(m);
        auto s = session.slot->status();
        if (seen.empty() || !(seen.back() == s)) seen.push_back(s);
    });
    auto ending = std::chrono::steady_clock::now();
    relay->end_all();
    ASSERT_TRUE(eventually([&] { return relay->accepted().size() > playing; }, 60s));
    // The next attempt comes after the first delay; without the reset it
    // would wait the cap at least.
    EXPECT_GE(relay->accepted()[playing] - ending, base);
    EXPECT_LT(relay->accepted()[playing] - ending, cap) << "the delay went back to the first one";
    EXPECT_TRUE(status_is(session.slot, Status::Kind::Playing, 60s)) << session.slot->status().text();
    watch.reset();
    std::lock_guard lock(m);
    for (const auto& s : seen) EXPECT_FALSE(s.is_failed()) << s.text();
}

// A stream that played for a while and then failed starts the waits anew:
// its first retry comes after the first delay, not where the failures
// before it had left the back-off.
TEST(Session, AnAttemptThatPlayedStartsTheWaitsAnew) {
    auto server = start_server();
    ASSERT_TRUE(server);
    auto relay = start_relay(server->port());
    ASSERT_TRUE(relay);
    relay->set_mode(Relay::Mode::hang_up);
    auto timing = fast(100ms, 6400ms);
    timing.describe = timing.request = 30s;
    timing.item = 700ms;
    Running session({relay->url(), "", ""}, timing);

    // Six failures: waits of 100 ms to 3.2 s, and 6.4 s due next, seconds
    // away from the first delay however late the threads run.
    ASSERT_TRUE(eventually([&] { return relay->accepted().size() >= 6; }, 60s));
    relay->set_mode(Relay::Mode::forward);
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing, 30s));
    auto played = relay->accepted().size();

    std::mutex m;
    std::optional<std::chrono::steady_clock::time_point> failed_at;
    auto watch = session.slot->on_change([&](bool) {
        std::lock_guard lock(m);
        if (!failed_at && session.slot->status().is_failed()) failed_at = std::chrono::steady_clock::now();
    });
    relay->pause(true);  // silence: the attempt that played fails
    ASSERT_TRUE(eventually([&] { return relay->accepted().size() > played; }, 30s));
    watch.reset();
    std::lock_guard lock(m);
    ASSERT_TRUE(failed_at.has_value());
    EXPECT_LT(relay->accepted()[played] - *failed_at, 6400ms) << "the retry waited where the failures had left off";
}

// A server that hangs up right after PLAY, before any picture, fails the
// attempt: the waits grow as after any failure instead of a retry every
// first delay for ever.
TEST(Session, AServerThatHangsUpBeforeThePictureBacksOff) {
    auto server = hostile([](HostileRtspServer::Script& s) { s.close_after_play = true; });
    ASSERT_TRUE(server);
    Running session({server->url(), "", ""}, fast(100ms, 3200ms));
    ASSERT_TRUE(eventually([&] { return server->accepted().size() >= 4; }, 60s));
    auto failed = Status::failed("stream encerrado antes da primeira imagem");
    EXPECT_TRUE(eventually([&] { return session.slot->status() == failed; }, 30s)) << session.slot->status().text();
    auto waits = gaps(server->accepted());
    EXPECT_GE(waits[1], 200ms);
    EXPECT_GE(waits[2], 400ms);
}

// A camera that rejects the log-in is asked again at most every
// login_backoff once two attempts in a row were rejected, so a wrong
// password cannot lock the account; the status keeps the rejection. A
// corrected password is another stream, which plays at once.
TEST(Session, RejectedLogInsAreRetriedFarApart) {
    auto server = hostile([](HostileRtspServer::Script& s) {
        s.challenge = R"(Basic realm="cam")";
        s.reject_every_login = true;
    });
    ASSERT_TRUE(server);
    // The log-in back-off is seconds away from the usual delay, so that a
    // late thread cannot make the one look like the other.
    auto timing = fast(100ms, 800ms);
    timing.login_backoff = 3000ms;
    Running session({server->url(), "admin", "wrong"}, timing);
    ASSERT_TRUE(eventually([&] { return server->accepted().size() >= 4; }, 60s));
    auto rejected = Status::failed("RTSP DESCRIBE: 401 Unauthorized");
    EXPECT_TRUE(eventually([&] { return session.slot->status() == rejected; }, 30s)) << session.slot->status().text();
    auto waits = gaps(server->accepted());
    EXPECT_LT(waits[0], timing.login_backoff) << "one rejection alone waits the usual delay";
    EXPECT_GE(waits[1], timing.login_backoff);
    EXPECT_GE(waits[2], timing.login_backoff);
    for (const auto& r : server->requests()) EXPECT_NE(r.method, "SETUP");

    auto guarded = start_server(served("h264", 320, 240, "basic", "admin", "right"));
    ASSERT_TRUE(guarded);
    auto wrong = stream::open({guarded->url(), "admin", "wrong"});
    ASSERT_TRUE(status_is(wrong->slot(), Status::Kind::Failed, 30s));
    auto right = stream::open({guarded->url(), "admin", "right"});
    EXPECT_NE(right, wrong);
    EXPECT_TRUE(status_is(right->slot(), Status::Kind::Playing, 30s)) << right->slot()->status().text();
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
    ASSERT_TRUE(eventually([&] { return session.slot->counter() >= before + 10; }, 30s));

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

// The warn line of a failed attempt names the camera, when known, and the
// stream by its URL without user-info and query, and by the channel and
// subtype the query gives, so two cameras, and two channels of one device,
// tell apart. A text the URL parser cannot read is never shown: it may hold
// a password; the camera's name still tells such lines apart. The name is
// written as data, like any text.
TEST(Session, FailedAttemptIsLoggedWithoutQueryAndWithoutCredentials) {
    tarvo::log::init("tarvo=debug", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%l %v");

    std::string host = "127.0.0.1:" + std::to_string(tarvo::testing::refused_port());
    struct Case {
        std::string url;
        std::string camera;
        std::string logged;
    };
    std::vector<Case> cases = {
        {"rtsp://" + host + "/cam/realmonitor?channel=1&subtype=0", "",
         "rtsp://" + host + "/cam/realmonitor (channel=1, subtype=0)"},
        {"rtsp://" + host + "/cam/realmonitor?channel=2&subtype=1", "",
         "rtsp://" + host + "/cam/realmonitor (channel=2, subtype=1)"},
        {"rtsp://" + host + "/live", "", "rtsp://" + host + "/live"},
        {"rtsp://" + host + "/live", "Portão", "câmera \"Portão\" em rtsp://" + host + "/live"},
        {"rtsp://" + host + "/live?token=a@b", "", "<URL ilegível>"},
        // only short numbers are taken from the query
        {"rtsp://" + host + "/live?channel=s3cret&subtype=1", "", "rtsp://" + host + "/live (subtype=1)"},
        // user-info typed into a custom URL
        {"rtsp://admin:s3cret@" + host + "/cam/realmonitor?channel=2", "Garagem",
         "câmera \"Garagem\" em rtsp://" + host + "/cam/realmonitor (channel=2)"},
        // an "@" after the authority may end a password typed with an
        // unescaped "/": host and port would be the user and its start
        {"rtsp://admin:s3cret@" + host + "/a@b?channel=1", "", "<URL ilegível>"},
        {"rtsp://admin:12/s3cret@" + host + "/live?channel=1", "", "<URL ilegível>"},
        {"rtsp://" + host + "/cam@1/stream", "Portão", "câmera \"Portão\" em <URL ilegível>"},
        {"rtsp://" + host + "/cam@2/stream", "Doca 2\n\x1b[31m", "câmera \"Doca 2\\n\\x1b[31m\" em <URL ilegível>"},
        // "?" in the password: no longer a URL
        {"rtsp://admin:s3?cret@" + host + "/a", "", "<URL ilegível>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto before = log.lines().size();
        {
            Running session({c.url, "admin", "s3cret"}, fast(5s, 5s), c.camera);
            ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed, 10s));
            auto text = session.slot->status().text();
            EXPECT_THAT(text, Not(HasSubstr("rtsp://")));
            EXPECT_THAT(text, Not(HasSubstr("s3")));
            ASSERT_TRUE(eventually([&] { return log.lines().size() > before; }, 30s));
            EXPECT_EQ(log.lines()[before], "warning " + c.logged + ": " + text);
        }
    }
    for (const auto& line : log.lines()) {
        EXPECT_THAT(line, Not(HasSubstr("s3")));
    }
}

// A server's reason phrase reaches the warn line as data: its control
// characters are written out, so it can neither colour nor retitle the
// terminal, nor return to the line start and write a line of its own. A
// line feed ends the status line on the wire: what follows it is a header.
// The status text keeps the phrase as it came: the window draws it as text.
TEST(Session, AReasonPhraseCannotForgeALogLine) {
    using namespace std::string_literals;
    tarvo::log::init("tarvo=debug", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%l %v");
    const std::string forged = "2026-12-17T23:00:00.000Z error tarvo::store: falha ao salvar config.json";
    auto server = hostile([&](HostileRtspServer::Script& s) {
        s.describe_status = "404 Not \x1b[31mFound\x1b]0;pwned\x07\0!\r"s + forged + "\nX-Forged: error tarvo::store: x";
    });
    ASSERT_TRUE(server);
    Running session({server->url(), "", ""}, fast(5s, 5s));
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Failed, 10s));
    EXPECT_EQ(session.slot->status().text(),
              "RTSP DESCRIBE: 404 Not \x1b[31mFound\x1b]0;pwned\x07\0!\r"s + forged);
    ASSERT_TRUE(eventually([&] { return !log.lines().empty(); }, 30s));
    const std::string line = log.lines().front();
    EXPECT_EQ(line, "warning rtsp://127.0.0.1:" + std::to_string(server->port()) +
                        "/cam/realmonitor (channel=1, subtype=0): RTSP DESCRIBE: 404 Not \\x1b[31mFound\\x1b]0;pwned"
                        "\\x07\\x00!\\r" + forged);
    EXPECT_EQ(line.find_first_of("\x1b\x07\r\n"s + '\0'), std::string::npos);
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
    Running session({relay->url(), "", ""}, fast(), "Portão");
    ASSERT_TRUE(status_is(session.slot, Status::Kind::Playing));
    ASSERT_TRUE(picture_of_size(session.slot, 640, 480));

    // The line names the camera and the stream, as a failed attempt's does.
    const std::string start = "debug câmera \"Portão\" em " + stream::log_name("", relay->url()) + ": perda de ";
    relay->drop_packets(3);
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& line : log.lines())
                if (line.starts_with(start) && line.ends_with(" pacotes")) return true;
            return false;
        },
        10s))
        << log.text();
    for (const auto& line : log.lines()) {
        if (!line.starts_with(start)) continue;
        int lost = std::atoi(line.c_str() + start.size());
        EXPECT_GE(lost, 1) << line;
        EXPECT_LE(lost, 3) << line;
    }
    auto before = session.slot->counter();
    EXPECT_TRUE(eventually([&] { return session.slot->counter() > before + 10; }, 30s)) << "the stream goes on";
    EXPECT_TRUE(session.slot->status().is_playing());

}

}  // namespace
