// Whole scans against the discovery simulator, each inside a private
// network namespace of its own, so the suite's tests never hear one
// another's probes and nothing is sent on a real network.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "discovery/dh_packet.h"
#include "discovery/scan.h"
#include "discovery/ws_probe.h"
#include "peers/discovery_sim.h"
#include "platform/async/async.h"
#include "stream/runtime.h"
#include "support/private_network.h"

namespace discovery {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarvo::testing::DiscoverySim;
using tarvo::testing::NetNamespace;
using tarvo::testing::NetThread;
using tarvo::testing::Protocol;
using tarvo::testing::SimDevice;

struct ScanRun {
    Clock::time_point start;
    std::vector<Found> found;
    bool ended = false;  // the channel ended (rather than the wait giving up)
    Clock::duration elapsed{};  // from the start until the channel ended
};

// Runs a scan on `executor` and reads its channel to the end.
template <class Executor>
ScanRun run_scan(const Executor& executor, Clock::duration duration) {
    auto [tx, rx] = tarvo::async::unbounded_channel<Found>();
    ScanRun run{.start = Clock::now()};
    auto join = tarvo::async::spawn(executor, scan(duration, std::move(tx)));
    auto give_up = run.start + duration + 20s;
    for (;;) {
        auto f = rx.recv_blocking_for(std::max(give_up - Clock::now(), Clock::duration(0)));
        if (!f) break;
        run.found.push_back(std::move(*f));
    }
    run.elapsed = Clock::now() - run.start;
    run.ended = rx.is_closed();
    EXPECT_TRUE(join.wait_for(20s).has_value());
    return run;
}

std::map<std::string, int> tally(const std::vector<Found>& found) {
    std::map<std::string, int> out;
    for (const auto& f : found)
        out[f.source + "|" + f.ip + "|" + f.vendor + "|" + f.model + "|" + f.device_class + "|" +
            std::to_string(f.http_port)] += 1;
    return out;
}

// The channel ends right after the duration: never before it, and soon after
// (well before the give-up, with room for a loaded machine).
void expect_ended_after(const ScanRun& run, Clock::duration duration) {
    EXPECT_TRUE(run.ended);
    EXPECT_GE(run.elapsed, duration);
    EXPECT_LT(run.elapsed, duration + 5s);
}

std::string dh_device(const std::string& members) {
    return tarvo::testing::dhip_frame(R"({"method":"client.notifyDevInfo","params":{"deviceInfo":{)" + members + "}}}");
}

const std::string kName = "onvif://www.onvif.org/name/";
const std::string kHardware = "onvif://www.onvif.org/hardware/";

class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = NetNamespace::create(NetNamespace::Kind::loopback);
        if (!made) GTEST_SKIP() << made.error().text();
        ns_ = std::move(*made);
        net_ = std::make_unique<NetThread>(*ns_);
    }
    void TearDown() override { net_.reset(); }

    std::unique_ptr<DiscoverySim> start_sim(std::vector<SimDevice> devices, tarvo::testing::SimOptions options = {}) {
        auto sim = ns_->run([&] { return DiscoverySim::start(devices, options); });
        EXPECT_TRUE(sim) << sim.error().text();
        return sim ? std::move(*sim) : nullptr;
    }

    std::unique_ptr<NetNamespace> ns_;
    std::unique_ptr<NetThread> net_;
};

TEST_F(Scan, FindsEveryDeviceOfBothProtocols) {
    std::string huge_scopes = kName + "Big " + std::string(60000, 'x');
    auto sim = start_sim({
        // a camera speaking both protocols
        {.address = "127.0.0.2",
         .dh_reply = dh_device(R"("IPv4Address":{"IPAddress":"127.0.0.2"},"Vendor":"Intelbras",)"
                               R"("DeviceType":"VIP 3230","DeviceClass":"IPC","HttpPort":80)"),
         .ws_reply = tarvo::testing::probe_matches("http://127.0.0.2/onvif/device_service",
                                                   kName + "Intelbras " + kHardware + "VIP-3230")},
        // a recorder reporting no address
        {.address = "127.0.0.3",
         .dh_reply = dh_device(R"("Vendor":"General","DeviceType":"NVR 1104","DeviceClass":"NVR","HttpPort":8080)")},
        // an ONVIF camera whose reply carries no namespace prefixes
        {.address = "127.0.0.4",
         .ws_reply = tarvo::testing::probe_matches("http://127.0.0.4:8899/onvif", kName + "IPC%20Camera", false)},
        // garbage, a truncated reply, and replies too big for the DHDiscover buffer
        {.address = "127.0.0.5", .dh_reply = "no brace at all", .ws_reply = "\xff\xfe<not xml ProbeMatch"},
        {.address = "127.0.0.6",
         .dh_reply = dh_device(R"("Vendor":"Cut","Pad":")" + std::string(20000, 'p') + R"(")"),
         .ws_reply = tarvo::testing::probe_matches("http://127.0.0.6/onvif", huge_scopes)},
        {.address = "127.0.0.7", .dh_reply = dh_device(R"("Vendor":"Trunc")").substr(0, 60)},
    });
    ASSERT_TRUE(sim);

    const auto duration = 4s;
    ScanRun run = run_scan(net_->executor(), duration);
    expect_ended_after(run, duration);

    // Every reply becomes a Found: the DHDiscover devices answer each of the
    // two datagrams of every transmission, the ONVIF ones each probe.
    size_t dh = sim->received(Protocol::dhdiscover).size();
    size_t ws = sim->received(Protocol::ws_discovery).size();
    EXPECT_GE(dh, 2u);
    EXPECT_GE(ws, 1u);
    std::map<std::string, int> expected = {
        {"Intelbras|127.0.0.2|Intelbras|VIP 3230|IPC|80", int(dh)},
        {"Intelbras|127.0.0.3|Intelbras|NVR 1104|NVR|8080", int(dh)},
        {"ONVIF|127.0.0.2|Intelbras|VIP-3230||80", int(ws)},
        {"ONVIF|127.0.0.4|IPC Camera|||8899", int(ws)},
        {"ONVIF|127.0.0.6|Big|||80", int(ws)},
    };
    EXPECT_EQ(tally(run.found), expected);
}

TEST_F(Scan, ThreeTransmissionsPerProbeOnSchedule) {
    // Answers only the group copy of a DHDiscover transmission, so each of
    // the three yields one Found per probe.
    auto sim = start_sim({{.address = "127.0.0.9",
                           .dh_reply = dh_device(R"("Vendor":"Acme")"),
                           .ws_reply = tarvo::testing::probe_matches("http://127.0.0.9/onvif", ""),
                           .answer_broadcast = false}});
    ASSERT_TRUE(sim);
    const auto duration = 4s;
    ScanRun run = run_scan(net_->executor(), duration);
    expect_ended_after(run, duration);

    auto dh = sim->received(Protocol::dhdiscover);
    auto ws = sim->received(Protocol::ws_discovery);
    ASSERT_EQ(dh.size(), 6u);
    ASSERT_EQ(ws.size(), 3u);
    auto packet = dh_packet(kDhRequest);
    for (size_t i = 0; i < dh.size(); ++i) {
        EXPECT_EQ(dh[i].to, i % 2 == 0 ? "239.255.255.251" : "255.255.255.255") << i;
        EXPECT_EQ(dh[i].bytes, std::string(packet.begin(), packet.end())) << i;
        EXPECT_EQ(dh[i].from, dh[0].from) << "one socket per probe";
    }
    std::set<std::string> ids;
    for (const auto& r : ws) {
        EXPECT_EQ(r.to, "239.255.255.250");
        EXPECT_EQ(r.from, ws[0].from);
        ASSERT_EQ(r.bytes.size(), 630u);
        std::string id = r.bytes.substr(r.bytes.find("uuid:") + 5, 36);
        EXPECT_EQ(r.bytes, ws_probe(id));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 3u) << "a fresh UUID per transmission";
    EXPECT_NE(dh[0].from, ws[0].from) << "each probe has its own socket";

    // About 0, 0.8 and 2.8 s after the start. The stamps are the
    // simulator's, which may wake late for one datagram and so shorten the
    // gap after it: the bounds only tell the schedule from a wrong one.
    for (const auto& times : {std::vector{dh[0].at, dh[2].at, dh[4].at}, std::vector{ws[0].at, ws[1].at, ws[2].at}}) {
        EXPECT_LT(times[0] - run.start, 1s);
        EXPECT_GE(times[1] - times[0], 500ms);
        EXPECT_GE(times[2] - times[1], 1500ms);
        EXPECT_LT(times[2] - run.start, duration);
    }

    std::map<std::string, int> expected = {{"Intelbras|127.0.0.9|Acme|||80", 3}, {"ONVIF|127.0.0.9|ONVIF|||80", 3}};
    EXPECT_EQ(tally(run.found), expected);
}

TEST_F(Scan, OwnRequestsLoopedBackAreIgnored) {
    auto sim = start_sim({}, {.echo = true});
    ASSERT_TRUE(sim);
    const auto duration = 1500ms;
    ScanRun run = run_scan(net_->executor(), duration);
    expect_ended_after(run, duration);
    EXPECT_GE(sim->received(Protocol::dhdiscover).size(), 2u);
    EXPECT_GE(sim->received(Protocol::ws_discovery).size(), 1u);
    EXPECT_TRUE(run.found.empty());
}

TEST(ScanWithoutNetwork, EndsAfterTheDurationWithNothingFound) {
    auto ns = NetNamespace::create(NetNamespace::Kind::none);
    if (!ns) GTEST_SKIP() << ns.error().text();
    NetThread net(**ns);
    const auto duration = 1s;
    ScanRun run = run_scan(net.executor(), duration);
    expect_ended_after(run, duration);
    EXPECT_TRUE(run.found.empty());
}

// Probes standing in for the real ones: how one ends never cuts the other short.
boost::asio::awaitable<tarvo::Result<void>> fails_at_once(tarvo::async::Sender<Found>) {
    co_return tarvo::Error("no socket");
}

boost::asio::awaitable<tarvo::Result<void>> finds_then_waits(tarvo::async::Sender<Found> found) {
    co_await tarvo::async::sleep_for(200ms);
    found.send({.ip = "10.9.9.9", .vendor = "Late", .source = "ONVIF"});
    co_await tarvo::async::sleep_for(24h);  // until cancelled
    co_return tarvo::Result<void>();
}

TEST(ScanProbes, AFailingProbeLeavesTheOtherItsFullTime) {
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);
    std::thread worker([&] { io.run(); });
    const auto duration = 800ms;
    for (auto [first, second] : {std::pair<Probe, Probe>{fails_at_once, finds_then_waits}, {finds_then_waits, fails_at_once}}) {
        auto [tx, rx] = tarvo::async::unbounded_channel<Found>();
        auto start = Clock::now();
        auto join = tarvo::async::spawn(io.get_executor(), run_probes(duration, std::move(tx), first, second));
        auto f = rx.recv_blocking_for(20s);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->vendor, "Late");
        EXPECT_FALSE(rx.recv_blocking_for(20s));
        EXPECT_TRUE(rx.is_closed());
        EXPECT_GE(Clock::now() - start, duration);
        EXPECT_TRUE(join.wait_for(20s).has_value());
    }
    work.reset();
    worker.join();
}

TEST(ScanProbes, EndsAsSoonAsBothProbesHaveFailed) {
    boost::asio::io_context io;
    auto [tx, rx] = tarvo::async::unbounded_channel<Found>();
    auto join = tarvo::async::spawn(io.get_executor(), run_probes(24h, std::move(tx), fails_at_once, fails_at_once));
    io.run();  // returns once the scan has ended: nothing waits for the day to pass
    EXPECT_TRUE(join.is_finished());
    EXPECT_TRUE(rx.is_closed());
    EXPECT_FALSE(rx.try_recv());
}

TEST(ScanOnRuntime, ChannelEndsAfterTheDuration) {
    std::string why;
    if (!tarvo::testing::only_loopback_network(&why))
        GTEST_SKIP() << "scans on the shared runtime only inside a private network namespace (" << why
                     << "); run the tests through scripts/test";
    const auto duration = 500ms;
    ScanRun run = run_scan(stream::RUNTIME->executor(), duration);
    expect_ended_after(run, duration);
}

}  // namespace
}  // namespace discovery
