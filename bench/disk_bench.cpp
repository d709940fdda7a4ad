// Disk benchmark: a camera that floods distinct events with big snapshots,
// against a data folder on a small file system. One event watcher
// (events::spawn, as the root view starts it) against the compiled device
// peer, which sends R distinct event codes a second (default 20: one every
// 50 ms) and answers every snapshot with B MiB (default 2) for S seconds
// (default 40); the data folder lies on a tmpfs of M MiB (default 600) that
// the benchmark mounts in a mount namespace of its own (it needs root, as
// the test machines run). Prints the free space second by second, then:
// events sent and received (and how many with a snapshot), snapshot files
// and their MiB, lines in the event log, the least free space seen and when
// the file system first had less than 1 MiB free, and whether a config.json
// saved after the flood (the user hiding the sidebar) is on disk.
//
//   disk_bench [--seconds 40] [--rate 20] [--snapshot-mib 2] [--size-mib 600]
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "args.h"
#include "device_peer_client.h"
#include "event_counter.h"
#include "events/watcher.h"
#include "platform/log.h"
#include "store/data_dir.h"
#include "store/store.h"
#include "small_home.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kMiB = 1 << 20;

struct Options {
    double seconds = 40;
    double rate = 20;  // events a second
    double snapshot_mib = 2;
    int size_mib = 600;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: disk_bench [--seconds 40] [--rate 20] [--snapshot-mib 2] [--size-mib 600]");
    while (args.next()) {
        if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--rate")) o.rate = args.number();
        else if (args.is("--snapshot-mib")) o.snapshot_mib = args.number();
        else if (args.is("--size-mib")) o.size_mib = args.integer();
        else args.fail();
    }
    return o;
}

double free_mib(const fs::path& at) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize) / kMiB;
}

long lines_in(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    tarvo::testing::SmallDisk disk;  // before any thread starts
    // The data folder on the small file system.
    const fs::path home = bench::use_small_home(disk, "tarvo-disk", o.size_mib);
    tarvo::log::init();
    const fs::path data = store::data_dir();

    auto peer = bench::DevicePeer::start(1, "320x180", static_cast<std::size_t>(o.snapshot_mib * kMiB));
    if (!peer) return 1;
    peer->answer_snapshots(0);
    auto [tx, rx] = tarvo::async::unbounded_channel<events::Event>();
    tarvo::async::AbortHandle watcher = events::spawn({"127.0.0.1", "", "", peer->ports().at(0)}, {{1, "c0"}}, tx);
    if (!peer->wait_open_streams(1, 30s)) {
        std::fprintf(stderr, "the event stream did not open\n");
        return 1;
    }
    bench::EventCounter counted(rx);

    std::printf("Disk benchmark: %.0f events/s with %.1f MiB snapshots for %.0f s, data folder on a %d MiB tmpfs\n",
                o.rate, o.snapshot_mib, o.seconds, o.size_mib);
    std::printf("free MiB each second:");
    const double free0 = free_mib(data);
    double least = free0;
    double full_after = -1;  // seconds until less than 1 MiB was free
    peer->clear();
    peer->rate(o.rate);
    const auto t0 = std::chrono::steady_clock::now();
    for (int second = 1; second <= static_cast<int>(o.seconds); ++second) {
        std::this_thread::sleep_until(t0 + std::chrono::seconds(second));
        const double now = free_mib(data);
        least = std::min(least, now);
        if (full_after < 0 && now < 1) full_after = second;
        std::printf(" %.0f", now);
        std::fflush(stdout);
    }
    peer->rate(0);
    std::this_thread::sleep_for(2s);  // the last snapshots on their way
    std::printf("\n");
    const long sent = peer->stats().sent;

    // The user hides the sidebar: the configuration is saved at once.
    store::Store config;
    config.sidebar_hidden = true;
    config.save();
    std::ifstream saved(data / "config.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    const bool config_saved = text.find("\"sidebar_hidden\": true") != std::string::npos;

    long files = 0;
    double snapshot_mib = 0;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(data / "events", ec)) {
        ++files;
        snapshot_mib += static_cast<double>(f.file_size(ec)) / kMiB;
    }
    std::printf("free MiB %.0f before, least %.0f, %s; events sent %ld, received %ld (%ld with a snapshot); snapshot "
                "files %ld (%.0f MiB); event log lines %ld; config.json saved after the flood: %s\n",
                free0, least,
                full_after < 0 ? "never under 1 MiB" : ("under 1 MiB after " + std::to_string(static_cast<int>(full_after)) + " s").c_str(),
                sent, counted.received(), counted.with_snapshot(), files, snapshot_mib,
                lines_in(data / "events.jsonl"), config_saved ? "yes" : "no");
    std::fflush(stdout);

    watcher.abort();
    counted.stop();
    peer.reset();
    disk.unmount();
    fs::remove(home, ec);
    return 0;
}
