// Snapshots, channel titles and one event-stream connection against the
// device peer, and the Digest answer against Apache's mod_auth_digest.
#include "dahua/requests.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dahua/event_stream.h"
#include "dahua/http.h"
#include "dahua/run.h"
#include "support/apache_digest.h"
#include "support/device_sim.h"

namespace {

using namespace std::chrono_literals;
using dahua::ChannelTitle;
using dahua::Device;
using dahua::EventLine;
using dahua::testing::run;
using tarvo::testing::DeviceSim;

// Null after a failed start, which is already recorded as a failure; callers assert the pointer
// first.
std::unique_ptr<DeviceSim> start_sim(tarvo::testing::DeviceSimOptions o) {
    auto sim = DeviceSim::start(std::move(o));
    EXPECT_TRUE(sim) << sim.error().text();
    return sim ? std::move(*sim) : nullptr;
}

// Takes the password from the simulator's own options, so the two always agree; tests of a wrong
// password change the copy.
Device device_of(const DeviceSim& sim) { return {"127.0.0.1", "admin", sim.options().password, sim.port()}; }

// A snapshot's bytes, or its error.
tarvo::Result<std::vector<std::uint8_t>> snapshot(const Device& d, std::uint32_t channel,
                                                  std::chrono::steady_clock::duration timeout = dahua::kSnapshotTimeout) {
    // Each call brings a fresh budget of kPictureBudget, so one snapshot cannot use up the room of
    // the next.
    auto r = run(dahua::snapshot(d, channel, dahua::BodyBudget(dahua::kPictureBudget), dahua::NoRoom::fail, timeout));
    if (!r) return r.error();
    return std::move(r->bytes);
}

TEST(DahuaSnapshot, GivesEachChannelsPictureAndAnyBodyAsIs) {
    auto sim = start_sim({.auth = "digest", .password = "s3cret"});
    ASSERT_TRUE(sim);
    auto one = snapshot(device_of(*sim), 1);
    auto two = snapshot(device_of(*sim), 2);
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(dahua::looks_like_jpeg(*one));
    EXPECT_GT(one->size(), 100u);
    // Different pictures per channel show that the channel number reaches the device.
    EXPECT_NE(*one, *two);
    EXPECT_EQ(sim->requests().back().path, "/cgi-bin/snapshot.cgi?channel=2");

    // The request does not judge the content; its callers do.
    sim->snapshot_mode("html");
    auto page = snapshot(device_of(*sim), 1);
    ASSERT_TRUE(page);
    EXPECT_FALSE(dahua::looks_like_jpeg(*page));
    EXPECT_TRUE(std::string(page->begin(), page->end()).starts_with("<html>"));
}

TEST(DahuaSnapshot, ABodyOver16MiBIsAnError) {
    auto sim = start_sim({});
    ASSERT_TRUE(sim);
    // A chunked body comes without a length in its headers, so there the cap has to act while
    // reading. 16 MiB is 16 * 1024 * 1024 = 16777216 bytes, the number in the error.
    for (const char* mode : {"big", "big-chunked"}) {
        sim->snapshot_mode(mode);
        // The chunked body is read up to the cap, 16 MiB from a Python peer:
        // a time limit far past the usual 8 s, so that only the cap can end it.
        auto r = snapshot(device_of(*sim), 1, std::chrono::minutes(2));
        ASSERT_FALSE(r) << mode;
        EXPECT_EQ(r.error().text(), "resposta HTTP: corpo maior que 16777216 bytes") << mode;
    }
}

TEST(DahuaChannelTitles, ReadsTheReplyAsUtf8AndCapsItsSize) {
    auto sim = start_sim({.auth = "digest-noqop", .password = "pw"});
    ASSERT_TRUE(sim);
    sim->titles("table.ChannelTitle[0].Name=Entrada\r\ntable.ChannelTitle[1].Name=P\xe1tio\r\n"
                "table.ChannelTitle[2].Name=Cozinha \xc3\xa0 direita\r\ntable.Other[0].Name=x\r\n");
    auto titles = run(dahua::channel_titles(device_of(*sim)));
    ASSERT_TRUE(titles) << titles.error().text();
    // The lone "\xe1" is not UTF-8 and becomes one U+FFFD, while the valid "\xc3\xa0" in the same
    // reply stays: bad bytes are replaced one sequence at a time, and the reply is not rejected or
    // read in another charset.
    EXPECT_EQ(*titles, (std::vector<ChannelTitle>{
                           {1, "Entrada"}, {2, "P\xef\xbf\xbdtio"}, {3, "Cozinha \xc3\xa0 direita"}}));
    EXPECT_EQ(sim->requests().back().path, "/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle");

    // One byte over the cap of 1 MiB gives an error, not a shortened list.
    sim->titles(std::string(dahua::kMaxTitles + 1, 'x'));
    auto big = run(dahua::channel_titles(device_of(*sim)));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().text(), "resposta HTTP: corpo maior que 1048576 bytes");
}

TEST(DahuaApache, TheDigestAnswerPassesARealServer) {
    const std::string titles = "table.ChannelTitle[0].Name=Portão\n";
    const std::string jpeg = "\xff\xd8\xff\xe0 not really a picture";
    // The user, the password and the served files; the paths have no leading slash. The requests
    // add a query to them, so the Digest answer must hold for a target with a query.
    auto apache = tarvo::testing::ApacheDigest::start(
        "admin", "S3nh@ forte", {{"cgi-bin/configManager.cgi", titles}, {"cgi-bin/snapshot.cgi", jpeg}});
    ASSERT_TRUE(apache) << apache.error().text();
    Device right{"127.0.0.1", "admin", "S3nh@ forte", (*apache)->port()};

    auto got = run(dahua::channel_titles(right));
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, (std::vector<ChannelTitle>{{1, "Portão"}}));
    auto picture = snapshot(right, 1);
    ASSERT_TRUE(picture) << picture.error().text();
    EXPECT_EQ(std::string(picture->begin(), picture->end()), jpeg);

    // Only the password differs from the calls above, so the refusal can have no other cause.
    Device wrong = right;
    wrong.password = "S3nh@ fraca";
    auto refused = run(dahua::channel_titles(wrong));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), dahua::kBadCredentials);
}

// One connection of the event stream: its events in order until it ends.
struct Watched {
    std::vector<EventLine> events;
    std::string end;  // "" for an end without error
};

// The device is taken by value, so the coroutine owns it even when the caller passed a temporary
// and has moved on. The callback writes to `w`, which lives in the same frame until the stream has
// ended. `window` is the longest silence allowed, not a limit for the whole connection.
boost::asio::awaitable<Watched> watch(Device d, std::chrono::milliseconds window) {
    Watched w;
    auto r = co_await dahua::watch_events(d, [&](const EventLine& e) { w.events.push_back(e); }, window);
    if (!r) w.end = r.error().text();
    co_return w;
}

TEST(DahuaWatchEvents, HandsOverEveryEventLineInOrderUntilTheBodyEnds) {
    auto sim = start_sim({.auth = "digest", .password = "pw", .heartbeat = 0.2});
    ASSERT_TRUE(sim);
    tarvo::async::testing::Pool pool;
    // The watcher runs on the pool while this thread plays the device. Waiting for the open stream
    // comes first, so that the events below have a connection to go out on.
    auto join = tarvo::async::spawn(pool.executor(), watch(device_of(*sim), 30s));
    ASSERT_TRUE(sim->wait_streams_opened(1, 15s));
    sim->event("Code=VideoMotion;action=Start;index=0");
    sim->event("Code=VideoMotion;action=Stop;index=0;data={\n  \"index\" : 9\n}");
    // The two raw pieces cut one line in the middle of "action" and must arrive as a single event.
    sim->raw("Code=CrossLineDetection;act");
    sim->raw("ion=Pulse;index=2\r\n");
    sim->end_streams();
    auto w = join.wait().value();
    EXPECT_EQ(w.end, "");
    // The second event keeps index 0: the 9 stands in its data, on a line of its own that is no
    // event.
    EXPECT_EQ(w.events, (std::vector<EventLine>{{"VideoMotion", "Start", 0},
                                                {"VideoMotion", "Stop", 0},
                                                {"CrossLineDetection", "Pulse", 2}}));
    EXPECT_EQ(sim->requests().back().path, dahua::kEventPath);
}

TEST(DahuaWatchEvents, EndsWithAnErrorWhenSilentCutOrRefused) {
    auto sim = start_sim({.auth = "basic", .password = "pw", .heartbeat = 0.2});
    ASSERT_TRUE(sim);
    tarvo::async::testing::Pool pool;

    // Heartbeats keep a connection alive; silence ends it after the window.
    auto silent = tarvo::async::spawn(pool.executor(), watch(device_of(*sim), 3s));
    ASSERT_TRUE(sim->wait_streams_opened(1, 15s));
    // 4 s is longer than the 3 s window, yet the stream still runs: each heartbeat, 0.2 s apart,
    // starts the window anew.
    EXPECT_FALSE(silent.wait_for(4s));
    sim->silent(true);
    auto w = silent.wait().value();
    // The text says 30s even though this call's window is 3 s.
    EXPECT_EQ(w.end, "sem heartbeat há 30s: deadline has elapsed");
    sim->silent(false);

    auto cut = tarvo::async::spawn(pool.executor(), watch(device_of(*sim), 30s));
    // The count includes the first stream, which has already ended, so the second connection makes
    // it 2.
    ASSERT_TRUE(sim->wait_streams_opened(2, 15s));
    sim->drop_streams();
    w = cut.wait().value();
    // Only the prefix is fixed; the rest depends on how the transport reports the cut.
    EXPECT_TRUE(w.end.starts_with("resposta HTTP: ")) << w.end;

    Device wrong = device_of(*sim);
    wrong.password = "x";
    // With Basic a wrong password ends as the plain 401, before any event is read.
    EXPECT_EQ(run(watch(wrong, 30s)).end, "status HTTP 401 Unauthorized");
}

}  // namespace
