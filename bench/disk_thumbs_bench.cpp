// Disk benchmark with thumbnails: the root view (no window) with C cameras
// (default 20), each a device of the compiled device peer answering every
// snapshot with B MiB (default 15), on a file system of M MiB (default 300)
// that holds the data folder and the thumbnails (a tmpfs over HOME in a
// mount namespace of the benchmark's own: run as root). For S seconds
// (default 40) every device sends R events a second (default 0.5), the
// dashboards page is visited every V seconds (default 5: each visit asks
// every camera for a thumbnail) and the user changes a setting every second
// (config.json saved at once). Prints the free space second by second,
// then the least free space against the reserve the program keeps, the
// saves that reached the file, and the files left behind: config.json.tmp,
// and thumbnail or event snapshot files that are empty, cut short or not
// referenced.
//
//   disk_thumbs_bench [--cameras 20] [--snapshot-mib 15] [--size-mib 300] [--seconds 40] [--rate 0.5] [--visit 5]
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <QElapsedTimer>
#include <QGuiApplication>

#include "app/tarvo.h"
#include "app/thumbnails.h"
#include "args.h"
#include "device_peer_client.h"
#include "peer_cameras.h"
#include "event_loop.h"
#include "events/disk_room.h"
#include "platform/log.h"
#include "store/data_dir.h"
#include "small_home.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kMiB = 1 << 20;

struct Options {
    int cameras = 20;
    double snapshot_mib = 15;
    int size_mib = 300;
    double seconds = 40;
    double rate = 0.5;  // events a second per camera
    double visit = 5;   // seconds between visits of the dashboards page
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: disk_thumbs_bench [--cameras 20] [--snapshot-mib 15] [--size-mib 300] [--seconds 30] "
                     "[--rate 0.5] [--visit 2]");
    while (args.next()) {
        if (args.is("--cameras")) o.cameras = std::max(1, args.integer());
        else if (args.is("--snapshot-mib")) o.snapshot_mib = args.number();
        else if (args.is("--size-mib")) o.size_mib = args.integer();
        else if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--rate")) o.rate = args.number();
        else if (args.is("--visit")) o.visit = std::max(0.1, args.number());
        else args.fail();
    }
    return o;
}

struct Space {
    double free = -1, size = -1;  // bytes
};
Space disk_figures(const fs::path& at) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return {};
    return {static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize),
            static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize)};
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of `folder` that are not `size` bytes long or not in `kept`.
struct Leftovers {
    long files = 0, wrong_size = 0, unreferenced = 0;
};
Leftovers look_at(const fs::path& folder, std::uintmax_t size, const std::set<fs::path>* kept) {
    Leftovers out;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec)) {
        ++out.files;
        if (f.file_size(ec) != size) ++out.wrong_size;
        if (kept && !kept->contains(f.path())) ++out.unreferenced;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    tarvo::testing::SmallDisk disk;  // before any thread starts
    // The data folder and the thumbnails both on the small file system.
    const fs::path home = bench::use_small_home(disk, "tarvo-disk-thumbs", o.size_mib);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tarvo::log::init();
    QGuiApplication qt(argc, argv);

    const auto snapshot_bytes = static_cast<std::size_t>(o.snapshot_mib * kMiB);
    auto peer = bench::DevicePeer::start(o.cameras, "320x180", snapshot_bytes);
    if (!peer) return 1;
    peer->answer_snapshots(0);
    store::Store s;
    s.cameras = bench::peer_cameras(peer->ports());
    auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
    if (!bench::spin_until([&] { return peer->open_streams() == o.cameras; }, 60)) {
        std::fprintf(stderr, "the event streams did not open\n");
        return 1;
    }
    const fs::path data = store::data_dir();
    const Space start = disk_figures(data);
    const double reserve = static_cast<double>(events::reserve_for(static_cast<std::uint64_t>(start.size)));
    std::printf("Disk benchmark with thumbnails: %d cameras, %.0f MiB snapshots, %.1f events/s each, the dashboards "
                "page visited every %.1f s, a setting saved every second, for %.0f s; data folder and thumbnails on a "
                "%d MiB tmpfs (reserve %.0f MiB)\n",
                o.cameras, o.snapshot_mib, o.rate, o.visit, o.seconds, o.size_mib, reserve / kMiB);
    std::printf("free MiB each second:");
    std::fflush(stdout);

    // The least free space, looked at every 20 ms on a thread of its own.
    std::atomic<bool> sampling = true;
    std::atomic<double> least = start.free;
    std::thread sampler([&] {
        while (sampling) {
            const double now = disk_figures(data).free;
            if (now >= 0 && now < least) least = now;
            std::this_thread::sleep_for(20ms);
        }
    });

    peer->clear();
    peer->rate(o.rate);
    int saves = 0, saved = 0;
    QElapsedTimer t;
    t.start();
    double next_visit = 0;
    for (int second = 1; second <= static_cast<int>(o.seconds); ++second) {
        while (t.elapsed() < second * 1000) {
            if (t.elapsed() >= next_visit * 1000) {
                tarvo->go(app::Page::dashboards());
                next_visit += o.visit;
            }
            bench::spin(0.05);
        }
        // The user hides or shows the sidebar: saved at once.
        tarvo->store.sidebar_hidden = !tarvo->store.sidebar_hidden;
        tarvo->store.save();
        ++saves;
        const std::string text = read_all(data / "config.json");
        saved += text.find(tarvo->store.sidebar_hidden ? "\"sidebar_hidden\": true" : "\"sidebar_hidden\": false") !=
                 std::string::npos;
        std::printf(" %.0f", disk_figures(data).free / kMiB);
        std::fflush(stdout);
    }
    peer->rate(0);
    tarvo->go(app::Page::cameras());
    // The requests on their way end.
    bench::spin_until([&] { return !tarvo->thumbs_pending(); }, 60);
    bench::spin(3);
    sampling = false;
    sampler.join();
    std::printf("\n");

    long with_snapshot = 0;
    for (const auto& e : tarvo->events) with_snapshot += e.thumb;
    std::printf("events received %zu (%ld with a snapshot), snapshot requests answered %ld\n", tarvo->events.size(),
                with_snapshot, peer->stats().snapshots);
    std::set<fs::path> kept;
    for (const auto& [id, path] : tarvo->thumbs) kept.insert(path);
    const Leftovers thumbs = look_at(app::thumbs_folder(), snapshot_bytes, &kept);
    const Leftovers snapshots = look_at(data / "events", snapshot_bytes, nullptr);
    std::error_code ec;
    std::printf("free MiB %.0f before, least %.0f (reserve %.0f): %s; config.json saves %d of %d; config.json.tmp "
                "left: %s; thumbnail files %ld (%ld not %.0f MiB long, %ld not shown); event snapshots %ld (%ld not "
                "%.0f MiB long)\n",
                start.free / kMiB, least / kMiB, reserve / kMiB, least >= reserve ? "reserve kept" : "reserve NOT kept",
                saved, saves, fs::exists(data / "config.json.tmp", ec) ? "yes" : "no", thumbs.files,
                thumbs.wrong_size, o.snapshot_mib, thumbs.unreferenced, snapshots.files, snapshots.wrong_size,
                o.snapshot_mib);
    std::fflush(stdout);

    tarvo.reset();
    peer.reset();
    disk.unmount();
    fs::remove(home, ec);
    return 0;
}
