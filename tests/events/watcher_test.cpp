// Event watchers against the device peer, with the waits shortened: events
// arrive with their snapshot and log line, repeats are skipped, and every
// kind of end of a connection is followed by a new one after the pause.
#include "events/watcher.h"

#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dahua/event_stream.h"
#include "platform/log.h"
#include "store/temp_home.h"
#include "support/device_sim.h"
#include "support/eventually.h"
#include "support/jpeg_header.h"
#include "watcher_fixture.h"

namespace {

using namespace std::chrono_literals;
using events::Event;
using tarvo::testing::DeviceSim;
using tarvo::testing::eventually;
using testing_support::read_file;

// Connections are left only when a test makes the peer silent, and the
// repeat window is long enough for a loaded machine to pass commands to the
// peer within it.
const events::WatchTiming kShort{.read_window = 30s, .pause = 300ms, .repeat_window = 8s};
const events::WatchTiming kShortWindow{.read_window = 1500ms, .pause = 300ms, .repeat_window = 8s};
// Snapshots held by the peer stay in flight for as long as a test needs.
const events::WatchTiming kHeldSnapshots{.read_window = 30s, .pause = 300ms, .repeat_window = 8s, .snapshot = 10min};

class Watcher : public WatcherFixture {
protected:
    void SetUp() override {
        auto s = DeviceSim::start({.auth = "digest", .password = "s3cret", .heartbeat = 0.3});
        ASSERT_TRUE(s) << s.error().text();
        sim = std::move(*s);
    }
    void TearDown() override { handle.abort(); }

    void watch(events::Channels channels, events::WatchTiming timing = kShort) {
        handle = events::spawn({"127.0.0.1", "admin", "s3cret", sim->port()}, std::move(channels), tx, timing);
        ASSERT_TRUE(sim->wait_streams_opened(1, 15s));
    }

    std::optional<Event> next() { return rx.recv_blocking_for(15s); }

};

TEST_F(Watcher, AnEventArrivesWithItsSnapshotAndLogLine) {
    watch({{1, "camA"}, {2, "camB"}});
    auto before = std::chrono::system_clock::now();
    sim->event("Code=VideoMotion;action=Start;index=1;data={}");
    auto e = next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->camera_id, "camB");
    EXPECT_EQ(e->code, "VideoMotion");
    EXPECT_EQ(e->id.size(), 12u);
    EXPECT_NEAR(static_cast<double>(e->ts),
                static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count()), 5);
    ASSERT_TRUE(e->thumb);
    auto jpeg = read_file(*e->thumb_path());
    EXPECT_TRUE(jpeg.starts_with("\xff\xd8"));
    EXPECT_EQ(sim->requests().back().path, "/cgi-bin/snapshot.cgi?channel=2");
    EXPECT_EQ(events::load(10), std::vector<Event>{*e});
}

TEST_F(Watcher, ASnapshotThatIsNoPictureOrFailsLeavesTheEventWithoutOne) {
    watch({{1, "camA"}});
    for (const char* mode : {"html", "big"}) {
        sim->snapshot_mode(mode);
        sim->event(std::string("Code=") + mode + ";action=Pulse;index=0");
        auto e = next();
        ASSERT_TRUE(e) << mode;
        EXPECT_EQ(e->code, mode);
        EXPECT_FALSE(e->thumb) << mode;
        EXPECT_FALSE(std::filesystem::exists(*e->thumb_path())) << mode;
    }
    EXPECT_EQ(events::load(10).size(), 2u);
}

// A picture is measured by its header before it is stored: one larger than
// any the program shows, or one whose header gives no size, is not stored,
// and each camera's first such picture is told of once.
TEST_F(Watcher, APictureBeyondTheBoundOrWithoutAFrameHeaderIsNotStoredAndToldOncePerCamera) {
    watch({{1, "camA"}, {2, "camB"}});
    const std::string huge = tarvo::testing::jpeg_header(46000, 46000, 0xc2);
    sim->snapshot_bytes(huge, 1);
    sim->snapshot_bytes(std::string("\xff\xd8\xff\xe0\x00\x04" "ab\xff\xda", 10), 2);
    int n = 0;
    for (const char* index : {"0", "1", "0", "1"}) {
        const std::string code = "Big" + std::to_string(n++);
        sim->event("Code=" + code + ";action=Start;index=" + index);
        auto e = next();
        ASSERT_TRUE(e) << code;
        EXPECT_FALSE(e->thumb) << code;
    }
    EXPECT_EQ(events::load(10).size(), 4u);
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_empty(home.data() / "events", ec)) << ec.message();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u) << log.text();
    EXPECT_NE(log.text().find("warning tarvo::events: câmera camA: foto recusada: grande demais: 46000x46000 (máximo "
                              "16384 por lado e 35651584 amostras)"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("warning tarvo::events: câmera camB: foto recusada: JPEG sem cabeçalho de quadro (SOF)"),
              std::string::npos)
        << log.text();

    // A picture within the bound is stored as it came.
    const std::string fits = tarvo::testing::jpeg_header(8192, 4352, 0xc2);
    sim->snapshot_bytes(fits, 1);
    sim->event("Code=Fits;action=Start;index=0");
    auto e = next();
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->thumb);
    EXPECT_EQ(read_file(*e->thumb_path()), fits);
}

TEST_F(Watcher, AtMostFourSnapshotsAreInFlightAndEventsBeyondThemGoOnWithoutOne) {
    watch({{1, "camA"}}, kHeldSnapshots);
    // Each snapshot is asked for once more with the log-in.
    auto snapshots = [&] {
        int n = 0;
        for (const auto& r : sim->requests()) n += r.path.starts_with("/cgi-bin/snapshot.cgi") && r.auth == "digest";
        return n;
    };
    // The bound itself, not the constant: a larger cap must fail here.
    constexpr int kAtMost = 4;
    sim->snapshot_mode("hang");
    for (int i = 0; i < kAtMost; ++i) sim->event("Code=Held" + std::to_string(i) + ";action=Start;index=0");
    ASSERT_TRUE(eventually([&] { return snapshots() == kAtMost; }, 15s));

    // With four unanswered, the next events are logged and sent at once,
    // without asking for a fifth.
    for (const char* code : {"Beyond1", "Beyond2"}) {
        sim->event(std::string("Code=") + code + ";action=Start;index=0");
        auto e = next();
        ASSERT_TRUE(e) << code;
        EXPECT_EQ(e->code, code);
        EXPECT_FALSE(e->thumb);
        EXPECT_FALSE(std::filesystem::exists(*e->thumb_path()));
    }
    EXPECT_EQ(snapshots(), kAtMost);
    EXPECT_EQ(events::load(10).size(), 2u);

    // Once the device answers, the held events come with their pictures and
    // the next event asks for its own again.
    sim->snapshot_mode("jpeg");
    for (int i = 0; i < kAtMost; ++i) {
        auto e = next();
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->code.starts_with("Held")) << e->code;
        EXPECT_TRUE(e->thumb) << e->code;
    }
    sim->event("Code=After;action=Start;index=0");
    auto after = next();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->code, "After");
    EXPECT_TRUE(after->thumb);
    EXPECT_EQ(snapshots(), kAtMost + 1);
}

// An event code is the device's text: the record keeps it as sent (the
// window draws it as text), and the event log holds it escaped within its
// one line, whatever control characters it carries. A line feed ends the
// device's line (and a ";" its code): what follows it is a line of its
// own, here no event.
TEST_F(Watcher, AnEventCodeWithControlCharactersStaysWithinItsLogLine) {
    using namespace std::string_literals;
    watch({{1, "camA"}});
    const std::string code = "Vid\x1b[2J\x1b[31m\x07" "eo\r2026-12-17T23:00:00.000Z error tarvo::store: x\0!"s;
    sim->event("Code=" + code + ";action=Start;index=0\n2026-12-17T23:00:00.000Z error tarvo::store: forjada");
    auto e = next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, code);
    const std::string log_file = read_file(home.data() / "events.jsonl");
    EXPECT_EQ(log_file, "{\"id\":\"" + e->id + "\",\"ts\":" + std::to_string(e->ts) +
                            ",\"camera_id\":\"camA\",\"code\":\"Vid\\u001b[2J\\u001b[31m\\u0007eo\\r"
                            "2026-12-17T23:00:00.000Z error tarvo::store: x\\u0000!\",\"thumb\":true}\n");
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(Watcher, ARepeatWithinTheWindowIsSkippedAndAcceptedAfterIt) {
    watch({{1, "camA"}});
    sim->event("Code=VideoMotion;action=Start;index=0");
    auto first = next();
    ASSERT_TRUE(first);
    auto accepted_at = std::chrono::steady_clock::now();
    // The repeat comes before the marker on the same stream, so it has been
    // judged by the time the marker's event arrives.
    sim->event("Code=VideoMotion;action=Start;index=0");
    sim->event("Code=Marker;action=Start;index=0");
    auto marker = next();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->code, "Marker");
    EXPECT_FALSE(rx.recv_blocking_for(300ms));  // nothing else on its way

    // After the window the same event is accepted again.
    ASSERT_TRUE(eventually([&] { return std::chrono::steady_clock::now() - accepted_at > kShort.repeat_window; }, 15s));
    sim->event("Code=VideoMotion;action=Start;index=0");
    auto again = next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, "VideoMotion");
    EXPECT_NE(again->id, first->id);
}

TEST_F(Watcher, ASilentStreamIsLeftAndRequestedAgainAfterThePause) {
    watch({{1, "camA"}}, kShortWindow);
    sim->silent(true);
    ASSERT_TRUE(sim->wait_streams_opened(2, 15s));
    EXPECT_EQ(log.lines().front(), "warning tarvo::events: eventos 127.0.0.1: sem heartbeat há 30s: deadline has elapsed");
}

TEST_F(Watcher, AnAnswerWhoseHeaderDoesNotComeWithinTheWindowIsLeftAndRequestedAgain) {
    // The device takes the request and then says nothing, or drips its
    // header; on the first request, or on the retry with the log-in.
    struct Case {
        const char* how;
        bool answered;
        const char* auth;  // of the requests that get no header
    };
    const Case cases[] = {{"silent", false, "none"}, {"drip", false, "none"}, {"silent", true, "digest"},
                          {"drip", true, "digest"}};
    auto stalled = [&](const char* auth) {
        int n = 0;
        for (const auto& r : sim->requests()) n += r.auth == auth && r.path == dahua::kEventPath;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.answered ? " after the log-in" : ""));
        sim->stall(c.how, c.answered);
        const int before = stalled(c.auth);
        const std::size_t logged = log.lines().size();
        handle = events::spawn({"127.0.0.1", "admin", "s3cret", sim->port()}, {{1, "camA"}}, tx, kShortWindow);
        // A second request shows the first was left.
        EXPECT_TRUE(eventually([&] { return stalled(c.auth) >= before + 2; }, 15s));
        handle.abort();
        auto lines = log.lines();
        ASSERT_GT(lines.size(), logged) << log.text();
        EXPECT_EQ(lines[logged], "warning tarvo::events: eventos 127.0.0.1: resposta HTTP: timeout: deadline has elapsed");
    }
    EXPECT_EQ(sim->streams_opened(), 0);
}

TEST_F(Watcher, AStreamThatDropsOrEndsIsRequestedAgain) {
    watch({{1, "camA"}});
    sim->drop_streams();
    ASSERT_TRUE(sim->wait_streams_opened(2, 15s));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("warning tarvo::events: eventos 127.0.0.1: resposta HTTP: ")) << log.text();

    // A body that ends is no error: no log line, a new request all the same.
    sim->end_streams();
    ASSERT_TRUE(sim->wait_streams_opened(3, 15s));
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    sim->event("Code=VideoMotion;action=Start;index=0");
    EXPECT_TRUE(next());
}

TEST_F(Watcher, ARefusedRequestIsLoggedAndRetried) {
    handle = events::spawn({"127.0.0.1", "admin", "wrong", sim->port()}, {{1, "camA"}}, tx, kShort);
    EXPECT_TRUE(eventually([&] { return sim->requests().size() >= 4; }, 15s));
    ASSERT_GE(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning tarvo::events: eventos 127.0.0.1: usuário ou senha inválidos");
    EXPECT_EQ(log.text().find("wrong"), std::string::npos);
}

TEST_F(Watcher, AbortingEndsTheWatcherButNotAnEventAlreadyAccepted) {
    watch({{1, "camA"}});
    sim->event("Code=VideoMotion;action=Start;index=0");
    ASSERT_TRUE(eventually([&] {
        for (const auto& r : sim->requests())
            if (r.path.starts_with("/cgi-bin/snapshot.cgi")) return true;
        return false;
    }, 15s));
    handle.abort();
    EXPECT_TRUE(sim->wait_open_streams(0, 15s));
    EXPECT_TRUE(next());  // its per-event task still delivers
    EXPECT_TRUE(log.lines().empty()) << log.text();  // an abort is no failed connection
    int opened = sim->streams_opened();
    EXPECT_FALSE(sim->wait_streams_opened(opened + 1, 1s));  // no new request after the pause
}

}  // namespace
