// Event flood benchmark: one event watcher per device (events::spawn on the
// shared network runtime, as the root view starts them) against the
// compiled device peer (bench/device_peer, a port and a camera each), every
// device sending R distinct event codes a second for S seconds: first with
// snapshots answered (each after A ms, as a camera takes its time to make a
// picture), then with snapshots the devices never answer. Prints
// per run: events the devices sent and events the watchers read and sent
// on (by the flood's end, and 10 s after it), how many went without a
// snapshot, snapshot files written, snapshot requests the devices received
// and the most they held unanswered at once, this process's open
// descriptors before the flood and at their peak (goal: under 100 plus 4
// per device), its CPU during the flood and in each second of the 10 s
// after it (goal: back to idle within those 10 s), the size events.jsonl
// grew to, this process's peak resident memory during the run (goal with
// 20 devices and 15 MiB snapshots: under 400 MiB), and the load average.
// With --code-bytes B every code carries B bytes more, as a device sending
// long codes; with --snapshot-mib M every snapshot is padded to M MiB, as a
// camera sending big pictures.
//
//   flood_bench [--seconds 30] [--rate 1000] [--devices 1] [--answer-ms 200] [--snapshots answer,hang]
//               [--code-bytes B] [--snapshot-mib M]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "device_peer_client.h"
#include "event_counter.h"
#include "events/watcher.h"
#include "args.h"
#include "figures.h"
#include "home.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kAfter = 10s;  // watched after the flood

struct Options {
    double seconds = 30;
    double rate = 1000;  // events a second per device
    int devices = 1;
    int answer_ms = 200;
    std::vector<std::string> snapshots{"answer", "hang"};
    std::size_t code_bytes = 0;
    double snapshot_mib = 0;  // 0: the test pattern as it is
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: flood_bench [--seconds 30] [--rate 1000] [--devices 1] [--answer-ms 200] "
                     "[--snapshots answer,hang] [--code-bytes B] [--snapshot-mib M]");
    while (args.next()) {
        if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--rate")) o.rate = args.number();
        else if (args.is("--devices")) o.devices = args.integer();
        else if (args.is("--answer-ms")) o.answer_ms = args.integer();
        else if (args.is("--snapshots")) o.snapshots = args.texts();
        else if (args.is("--code-bytes")) o.code_bytes = static_cast<std::size_t>(args.number());
        else if (args.is("--snapshot-mib")) o.snapshot_mib = args.number();
        else args.fail();
    }
    return o;
}

using bench::DescriptorPeak;
using bench::files_in;
using bench::open_descriptors;

void run(const std::string& mode, const Options& o) {
    const fs::path home = fs::temp_directory_path() / ("tarvo-flood-" + std::to_string(::getpid()) + "-" + mode);
    fs::create_directories(home);
    bench::use_home(home.string());
    auto peer = bench::DevicePeer::start(o.devices, "320x180", static_cast<std::size_t>(o.snapshot_mib * (1 << 20)));
    if (!peer) std::exit(1);
    peer->pad_codes(o.code_bytes);
    if (mode == "hang") peer->hang_snapshots();
    else peer->answer_snapshots(o.answer_ms);

    auto [tx, rx] = tarvo::async::unbounded_channel<events::Event>();
    std::vector<tarvo::async::AbortHandle> watchers;
    for (int i = 0; i < o.devices; ++i)
        watchers.push_back(events::spawn({"127.0.0.1", "", "", peer->ports().at(static_cast<std::size_t>(i))},
                                         {{1, "c" + std::to_string(i)}}, tx));
    if (!peer->wait_open_streams(o.devices, 30s)) {
        std::fprintf(stderr, "only %d of %d event streams opened\n", peer->open_streams(), o.devices);
        std::exit(1);
    }
    bench::EventCounter counted(rx);

    std::this_thread::sleep_for(1s);
    const long fds_before = open_descriptors();
    std::optional<DescriptorPeak> peak(std::in_place);
    peer->clear();
    bench::reset_peak_resident();
    // The program's CPU: the process's without the sampling's.
    auto cpu = [&] { return bench::cpu_seconds_self() - peak->cpu_seconds(); };
    const double cpu0 = cpu();
    peer->rate(o.rate);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    const std::string load = bench::load_average();
    peer->rate(0);
    const double cpu_flood = cpu() - cpu0;
    const long delivered_at_end = counted.received();

    std::vector<double> cpu_after;  // % of one core, second by second
    double last = cpu();
    for (auto s = 0s; s < kAfter; s += 1s) {
        std::this_thread::sleep_for(1s);
        const double now = cpu();
        cpu_after.push_back((now - last) * 100);
        last = now;
    }
    const long delivered_after = counted.received();
    const long fds_peak = peak->peak();
    const double rss_peak = bench::peak_resident_mib();
    peak.reset();
    const bench::DevicePeer::Stats stats = peer->stats();
    events::Event probe{"x", 0, "c0", "x", false};
    const long files = files_in(probe.thumb_path()->parent_path());
    std::error_code size_error;
    const auto log_bytes = fs::file_size(probe.thumb_path()->parent_path().parent_path() / "events.jsonl", size_error);

    for (auto& w : watchers) w.abort();
    counted.stop();
    const long without_snapshot = counted.received() - counted.with_snapshot();

    const std::string label = mode == "hang" ? "never answered" : "answered in " + std::to_string(o.answer_ms) + " ms";
    std::printf("snapshots %s  devices %d  rate %.0f/s each for %.0f s  sent %ld  read and sent on %ld by the "
                "flood's end, %ld 10 s later (%ld without snapshot)  snapshot files %ld  snapshot requests %ld (held "
                "at once at most %ld)  open descriptors %ld before, peak %ld (goal < %d)  CPU %% during the flood "
                "%.0f, in each second after it:",
                label.c_str(), o.devices, o.rate, o.seconds, stats.sent, delivered_at_end, delivered_after,
                without_snapshot, files, stats.asked, stats.held_peak, fds_before, fds_peak,
                100 + 4 * o.devices, cpu_flood * 100 / o.seconds);
    for (double c : cpu_after) std::printf(" %.0f", c);
    std::printf("  codes padded by %zu bytes, events.jsonl %.1f MiB  snapshots padded to %.1f MiB, peak RSS %.0f MiB  "
                "load average %s\n",
                o.code_bytes, size_error ? 0.0 : static_cast<double>(log_bytes) / (1 << 20),
                o.snapshot_mib, rss_peak, load.c_str());
    std::fflush(stdout);

    peer.reset();
    std::error_code ec;
    fs::remove_all(home, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // The figures are the program's, not a descriptor limit's.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    tarvo::log::init();
    for (const auto& mode : o.snapshots) run(mode, o);
    return 0;
}
