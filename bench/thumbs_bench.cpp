// Thumbnail benchmark against the compiled device peer (bench/device_peer),
// in two parts.
//
// Pictures: the program's window on the dashboards page with one dashboard
// of N tiles (default 16), each a camera of its own on one device whose
// snapshot is a W x H JPEG (default 5600x5600). Prints the resident memory
// of the page before any thumbnail has arrived, then for two visits of the
// page (each fetches and decodes every thumbnail anew) the memory above that
// once every miniature shows its picture, and the process's CPU time and
// wall time from the visit until then.
//
// Refresh: C cameras (default 256) as the channels of one recorder that
// answers each snapshot after A ms (default 200), as after a recorder's
// import. Prints for one visit of the dashboards page the most snapshot
// requests the recorder had in hand at once, this process's open
// descriptors before and at their peak, and the time until every thumbnail
// was written; then, for two visits in a row (the second before the first
// has ended), the snapshot requests the recorder received in all.
//
// Memory: the C cameras of one recorder (default 256) on two dashboards
// shown by the window, every snapshot a small JPEG padded to M MiB
// (default 15). Prints the resident memory of the dashboards page before
// any thumbnail has arrived, and for one visit the peak above it and the
// thumbnails written.
//
// Huge: N cameras (default 16) whose snapshot is a progressive JPEG of
// only its DC scan (default 46000x46000, about 6 MB) on a dashboard of the
// window, and one event of each with its snapshot. Prints for the
// dashboards page and then the events page the peak resident memory above
// the empty page until every picture is loaded or refused, and how many
// were shown.
//
// Slow pictures (parts "bomb", "progressive", "cmyk", "scans200"): N
// cameras (default 16) on a dashboard of the window, each with a thumbnail,
// and one event of each with its snapshot, all the same picture: a grey
// progressive JPEG of 5904x5904 with 2,000 scans that code nothing
// ("bomb"), a progressive colour JPEG of 5900x5900 with the usual 10 scans
// ("progressive"), a progressive CMYK one of 5900x5900 ("cmyk") or a colour
// one of 5900x5900 with 200 scans ("scans200"). For the dashboards page and
// then the events page: from the page shown while its pictures are
// decoded, a key (Ctrl+\ through the X server) every half second until
// every picture is shown or K seconds (default 20) have passed, with the
// time to the frame that answers it (median and largest; goal: every key
// within 100 ms), the pictures shown and the peak resident memory (goal:
// under 600 MiB in all). Last, Ctrl+Q on the dashboards page while new
// pictures are decoded, and the time until the window is closed and the
// application's event loop has ended (goal: within 5 s). Each of these
// parts runs in a process of its own.
//
//   thumbs_bench [--tiles N] [--picture WxH] [--cameras C] [--answer-ms A] [--snapshot-mib M]
//                [--huge WxH] [--keys-s K]
//                [--parts pictures,refresh,memory,huge,bomb,progressive,cmyk,scans200]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/miniature_view.h"
#include "app/shell/ui.h"
#include "app/tarvo.h"
#include "args.h"
#include "closed_port.h"
#include "descriptors.h"
#include "device_peer_client.h"
#include "event_loop.h"
#include "events/event.h"
#include "figures.h"
#include "key_figures.h"
#include "recorder.h"
#include "store/data_dir.h"
#include "support/jpeg_files.h"
#include "ui_app.h"
#include "wall.h"
#include "x_key.h"

namespace {

struct Options {
    int tiles = 16;
    std::string picture = "5600x5600";
    int cameras = 256;
    int answer_ms = 200;
    double snapshot_mib = 15;
    std::string huge = "46000x46000";
    double keys_s = 20;
    std::vector<std::string> parts{"pictures", "refresh", "memory", "huge"};
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: thumbs_bench [--tiles N] [--picture WxH] [--cameras C] [--answer-ms A] "
                     "[--snapshot-mib M] [--huge WxH] [--keys-s K] "
                     "[--parts pictures,refresh,memory,huge,bomb,progressive,cmyk,scans200]");
    while (args.next()) {
        if (args.is("--tiles")) o.tiles = std::clamp(args.integer(), 1, 144);
        else if (args.is("--picture")) o.picture = args.value();
        else if (args.is("--cameras")) o.cameras = std::max(1, args.integer());
        else if (args.is("--answer-ms")) o.answer_ms = std::max(0, args.integer());
        else if (args.is("--snapshot-mib")) o.snapshot_mib = std::max(0.0, args.number());
        else if (args.is("--huge")) o.huge = args.value();
        else if (args.is("--keys-s")) o.keys_s = std::max(1.0, args.number());
        else if (args.is("--parts")) o.parts = args.texts();
        else args.fail();
    }
    return o;
}

// The program's window over a root view on `s`, drawn and settled; `window`
// is null when it did not load.
struct Shown {
    std::unique_ptr<app::Tarvo> tarvo;
    std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
    QQuickWindow* window = nullptr;
};
Shown show(store::Store s) {
    Shown out;
    out.tarvo = std::make_unique<app::Tarvo>(std::move(s));
    app::init_engine(*out.engine);
    out.window = app::open_main_window(*out.engine, *out.tarvo);
    if (out.window) bench::spin(3);
    return out;
}

// The window on one dashboard of `tiles` cameras of `peer`, shown before
// any snapshot is answered.
Shown show_unanswered_wall(bench::DevicePeer& peer, int tiles) {
    store::Store s;
    s.cameras = bench::recorder_cameras(tiles, peer.ports().at(0));
    s.dashboards.push_back(bench::wall(s.cameras));
    peer.hang_snapshots();
    return show(std::move(s));
}

// The miniatures' tiles and how many of them show a picture.
int pictures_shown(QQuickWindow* window, int* total) {
    int ready = 0, all = 0;
    std::vector<QQuickItem*> todo{window->contentItem()};
    while (!todo.empty()) {
        QQuickItem* it = todo.back();
        todo.pop_back();
        if (auto* mini = qobject_cast<app::MiniatureView*>(it)) {
            for (int i = 0; i < mini->count(); ++i) {
                ++all;
                ready += !mini->tileAt(i).value("picture").toSize().isEmpty();
            }
        }
        for (QQuickItem* c : it->childItems()) todo.push_back(c);
    }
    if (total) *total = all;
    return ready;
}

// Pictures of device files the window holds (every DevicePicture): how
// many are loaded, and how many are still loading.
struct PictureStates {
    int ready = 0, loading = 0;
};
PictureStates picture_states(QQuickWindow* window) {
    PictureStates out;
    std::vector<QQuickItem*> todo{window->contentItem()};
    while (!todo.empty()) {
        QQuickItem* it = todo.back();
        todo.pop_back();
        if (it->objectName() == "ev-picture" && it->isVisible()) {
            const int status = it->property("status").toInt();
            out.ready += status == 1;    // as Image.Ready
            out.loading += status == 2;  // as Image.Loading
        }
        for (QQuickItem* c : it->childItems()) todo.push_back(c);
    }
    return out;
}

std::string renderer() {
    return QQuickWindow::sceneGraphBackend().isEmpty() ? "default (OpenGL)"
                                                       : QQuickWindow::sceneGraphBackend().toStdString();
}

int memory(const Options& o) {
    auto peer = bench::DevicePeer::start(1, "320x180", static_cast<std::size_t>(o.snapshot_mib * (1 << 20)));
    if (!peer) return 1;
    store::Store s;
    s.cameras = bench::recorder_cameras(o.cameras, peer->ports().at(0));
    // As many dashboards as the cameras fill.
    for (std::size_t first = 0; first < s.cameras.size(); first += store::kMaxTiles) {
        const auto last = std::min(s.cameras.size(), first + store::kMaxTiles);
        store::Dashboard d = bench::wall({s.cameras.begin() + static_cast<long>(first),
                                          s.cameras.begin() + static_cast<long>(last)});
        d.id = "d" + std::to_string(s.dashboards.size() + 1);
        d.name = "Parede " + std::to_string(s.dashboards.size() + 1);
        s.dashboards.push_back(std::move(d));
    }
    peer->hang_snapshots();
    Shown shown = show(std::move(s));
    if (!shown.window) return 1;
    auto& tarvo = shown.tarvo;
    QQuickWindow* window = shown.window;
    const double empty = bench::resident_mib();
    std::printf("memory: %d cameras of one recorder on %zu dashboards, each snapshot %.0f MiB; platform %s, "
                "scene graph %s\n",
                o.cameras, tarvo->store.dashboards.size(), o.snapshot_mib,
                QGuiApplication::platformName().toUtf8().constData(), renderer().c_str());
    std::printf("  page without thumbnails: resident %.0f MB\n", empty);
    std::fflush(stdout);

    peer->answer_snapshots(0);
    peer->clear();
    tarvo->thumbs.clear();
    bench::reset_peak_resident();
    QElapsedTimer t;
    t.start();
    tarvo->go(app::Page::dashboards());
    const bool all = bench::spin_until(
        [&] { return !tarvo->thumbs_pending() && static_cast<int>(tarvo->thumbs.size()) == o.cameras; }, 600);
    const double took = static_cast<double>(t.elapsed()) / 1e3;
    bench::spin_until([&] { return picture_states(window).loading == 0; }, 60);
    const double peak = bench::peak_resident_mib();
    std::printf("  one visit: %s%zu of %d thumbnails written in %.1f s (%ld snapshots answered); peak resident %.0f "
                "MB above the page without them, %.0f MB after\n",
                all ? "" : "only ", tarvo->thumbs.size(), o.cameras, took, peer->stats().snapshots, peak - empty,
                bench::resident_mib() - empty);
    std::fflush(stdout);
    tarvo->go(app::Page::events());
    bench::spin(1);
    return 0;
}

int huge(const Options& o) {
    auto peer = bench::DevicePeer::start(1, "dc:" + o.huge);
    if (!peer) return 1;
    Shown shown = show_unanswered_wall(*peer, o.tiles);
    if (!shown.window) return 1;
    auto& tarvo = shown.tarvo;
    QQuickWindow* window = shown.window;
    std::printf("huge: %d cameras whose snapshot is a %s progressive JPEG of its DC scan alone; platform %s, scene "
                "graph %s\n",
                o.tiles, o.huge.c_str(), QGuiApplication::platformName().toUtf8().constData(), renderer().c_str());
    std::printf("  empty page: resident %.0f MB\n", bench::resident_mib());
    std::fflush(stdout);
    peer->answer_snapshots(0);

    // Every picture is loaded or refused: nothing is loading any longer,
    // looked at over a second, as a picture starts loading a moment after
    // its row or tile has it.
    auto settle = [&](const char* page, double empty) {
        bench::spin_until(
            [&] {
                if (picture_states(window).loading > 0) return false;
                bench::spin(1);
                return picture_states(window).loading == 0;
            },
            600);
        std::printf("  %s: %d pictures shown; peak resident %.0f MB above the empty page\n", page,
                    picture_states(window).ready, bench::peak_resident_mib() - empty);
        std::fflush(stdout);
    };

    tarvo->thumbs.clear();
    double empty = bench::resident_mib();
    bench::reset_peak_resident();
    tarvo->go(app::Page::dashboards());
    bench::spin_until([&] { return !tarvo->thumbs_pending(); }, 600);
    std::printf("  dashboards: %zu thumbnails kept\n", tarvo->thumbs.size());
    settle("dashboards page", empty);

    // One event per camera, each stored with its snapshot (or not).
    tarvo->go(app::Page::cameras());
    bench::spin(1);
    tarvo->thumbs.clear();
    tarvo->redraw();
    const std::size_t before = tarvo->events.size();
    for (int i = 0; i < o.tiles; ++i) peer->event("Code=Huge" + std::to_string(i) + ";action=Start;index=0");
    bench::spin_until([&] { return tarvo->events.size() >= before + static_cast<std::size_t>(o.tiles); }, 120);
    long stored = 0;
    for (const auto& e : tarvo->events) stored += e.thumb;
    std::printf("  events: %zu received, %ld with a snapshot\n", tarvo->events.size() - before, stored);
    empty = bench::resident_mib();
    bench::reset_peak_resident();
    tarvo->go(app::Page::events());
    settle("events page", empty);
    return 0;
}

int pictures(const Options& o) {
    auto peer = bench::DevicePeer::start(1, o.picture);
    if (!peer) return 1;
    // The start page's refresh gets no answer: the page as it is before any
    // thumbnail arrives.
    Shown shown = show_unanswered_wall(*peer, o.tiles);
    if (!shown.window) return 1;
    auto& tarvo = shown.tarvo;
    QQuickWindow* window = shown.window;
    const double empty = bench::resident_mib();
    std::printf("pictures: %d tiles, each a %s JPEG; platform %s, scene graph %s\n", o.tiles, o.picture.c_str(),
                QGuiApplication::platformName().toUtf8().constData(), renderer().c_str());
    std::printf("  empty page: resident %.0f MB\n", empty);
    std::fflush(stdout);

    peer->answer_snapshots(0);
    for (int visit = 1; visit <= 2; ++visit) {
        tarvo->thumbs.clear();  // every picture this visit shows is a new one
        tarvo->redraw();
        bench::spin(1);
        const double cpu0 = bench::cpu_seconds_self();
        QElapsedTimer t;
        t.start();
        tarvo->go(app::Page::dashboards());
        int total = 0;
        const bool all = bench::spin_until(
            [&] {
                return !tarvo->thumbs_pending() && static_cast<int>(tarvo->thumbs.size()) == o.tiles &&
                       pictures_shown(window, &total) == o.tiles;
            },
            300);
        const double took = static_cast<double>(t.elapsed()) / 1e3;
        const double cpu = bench::cpu_seconds_self() - cpu0;
        bench::spin(1);  // drawn
        std::error_code ec;
        const auto bytes = tarvo->thumbs.empty() ? 0 : std::filesystem::file_size(tarvo->thumbs.begin()->second, ec);
        std::printf("  visit %d: %s%d of %d pictures (%ju bytes each) shown after %.1f s, CPU %.1f s; resident "
                    "%.0f MB above the empty page\n",
                    visit, all ? "" : "only ", pictures_shown(window, &total), o.tiles, static_cast<std::uintmax_t>(bytes),
                    took, cpu, bench::resident_mib() - empty);
        std::fflush(stdout);
    }
    tarvo->go(app::Page::events());
    bench::spin(1);
    return 0;
}

int refresh(const Options& o) {
    auto peer = bench::DevicePeer::start(1, "320x180");
    if (!peer) return 1;
    peer->answer_snapshots(o.answer_ms);
    store::Store s;
    s.cameras = bench::recorder_cameras(o.cameras, peer->ports().at(0));
    // No dashboard: the start page is the cameras list, and no window shows
    // it, so nothing but the visits asks the recorder.
    auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
    bench::spin(1);  // the recorder's event stream is open

    const long fds_before = bench::open_descriptors();
    peer->clear();
    std::optional<bench::DescriptorPeak> peak(std::in_place);
    QElapsedTimer t;
    t.start();
    tarvo->go(app::Page::dashboards());
    const auto done = [&] {
        return !tarvo->thumbs_pending() && static_cast<int>(tarvo->thumbs.size()) == o.cameras;
    };
    const bool all = bench::spin_until(done, 600);
    const double took = static_cast<double>(t.elapsed()) / 1e3;
    const long fds_peak = peak->peak();
    peak.reset();
    bench::DevicePeer::Stats stats = peer->stats();
    std::printf("refresh: %d cameras of one recorder answering after %d ms: %s%zu thumbnails in %.1f s; snapshot "
                "requests %ld, at most %ld at once; open descriptors %ld before, peak %ld\n",
                o.cameras, o.answer_ms, all ? "" : "only ", tarvo->thumbs.size(), took, stats.asked,
                stats.held_peak, fds_before, fds_peak);

    // Two visits in a row; the figure counts once every request either
    // sent has been answered.
    tarvo->thumbs.clear();
    peer->clear();
    tarvo->go(app::Page::dashboards());
    bench::spin(0.05);
    tarvo->go(app::Page::dashboards());
    bench::spin_until(done, 600);
    bench::spin(2.0 * o.answer_ms / 1000 + 1);
    stats = peer->stats();
    std::printf("  two visits in a row: snapshot requests %ld for %d cameras\n", stats.asked, o.cameras);
    std::fflush(stdout);
    return 0;
}

bool is_slow_part(const std::string& part) {
    return part == "bomb" || part == "progressive" || part == "cmyk" || part == "scans200";
}

// The picture of a slow part and what it is, "" for another part.
std::pair<std::string, std::string> slow_picture(const std::string& part) {
    using tarvo::testing::jpeg;
    // Pictures with detail, as a camera's are: a gradient under noise.
    const auto texture = [](int components) {
        return [components](int x, int y, std::uint8_t* px) {
            std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
            h ^= h >> 13;
            for (int c = 0; c < components; ++c)
                px[c] = static_cast<std::uint8_t>((x / 23 + y / 31 + 60 * c) % 224 + (h >> (8 * c) & 31));
        };
    };
    if (part == "bomb") return {tarvo::testing::scan_bomb(5904, 5904, 2000), "grey progressive 5904x5904, 2,000 scans"};
    if (part == "progressive")
        return {jpeg({.width = 5900, .height = 5900, .components = 3, .scans = 10}, texture(3)),
                "colour progressive 5900x5900, 10 scans"};
    if (part == "cmyk")
        return {jpeg({.width = 5900, .height = 5900, .components = 4, .scans = 13}, texture(4)),
                "CMYK progressive 5900x5900, 13 scans"};
    if (part == "scans200")
        return {jpeg({.width = 5900, .height = 5900, .components = 3, .scans = 200}, texture(3)),
                "colour progressive 5900x5900, 200 scans"};
    return {};
}

// Keys every half second while the page's pictures come in, until all it
// holds are shown or `keys_s` have passed; prints the figures. `count`
// gives the pictures shown and those the page holds.
void answer_keys(const char* page, app::Tarvo& tarvo, QQuickWindow* window,
                 const std::function<std::pair<int, int>()>& count, double keys_s, double empty) {
    const auto shown = [&] { return count().first; };
    const auto pending = [&] { return count().first < count().second; };
    std::vector<double> keys;
    long late = 0;
    QElapsedTimer t;
    t.start();
    while (pending() && static_cast<double>(t.elapsed()) / 1e3 < keys_s) {
        const double ms = bench::key_to_frame(tarvo, window, 120);
        if (ms < 0) {
            ++late;
            break;
        }
        keys.push_back(ms);
        bench::spin(0.5);
    }
    const double took = static_cast<double>(t.elapsed()) / 1e3;
    const double largest = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end());
    std::printf("  %s: %zu keys answered in %.0f ms median, %.0f ms at most%s; %d of %d pictures shown after %.1f s; "
                "peak resident %.0f MiB (%.0f above the page before its pictures)\n",
                page, keys.size(), keys.empty() ? 0.0 : bench::median(keys), largest,
                late ? ", one key unanswered after 120 s" : "", shown(), count().second, took, bench::peak_resident_mib(),
                bench::peak_resident_mib() - empty);
    std::fflush(stdout);
}

int slow(const Options& o, const std::string& part) {
    const auto [bytes, what] = slow_picture(part);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: the picture could not be made\n", part.c_str());
        return 1;
    }
    store::Store s;
    s.cameras = bench::recorder_cameras(o.tiles, bench::closed_port());
    s.dashboards.push_back(bench::wall(s.cameras));
    // One event of each camera with the picture as its snapshot.
    for (int i = 0; i < o.tiles; ++i) {
        const events::Event e{"s" + std::to_string(i), 1700000000u + static_cast<std::uint64_t>(i),
                              "c" + std::to_string(i + 1), "VideoMotion", true};
        std::filesystem::create_directories(e.thumb_path()->parent_path());
        if (!tarvo::testing::write_file(*e.thumb_path(), bytes)) return 1;
        events::append(e);
    }
    Shown shown = show(std::move(s));
    if (!shown.window) return 1;
    app::Tarvo& tarvo = *shown.tarvo;
    QQuickWindow* window = shown.window;
    std::printf("%s: %d cameras, each picture a %s JPEG of %zu bytes; platform %s, scene graph %s\n", part.c_str(),
                o.tiles, what.c_str(), bytes.size(), QGuiApplication::platformName().toUtf8().constData(),
                renderer().c_str());
    std::fflush(stdout);
    bench::spin_until([&] { return !tarvo.thumbs_pending(); }, 60);
    if (!bench::spin_until([&] { return window->isActive(); }, 10)) {
        std::fprintf(stderr, "the window never became active: the keys would not reach it\n");
        return 1;
    }
    // Every camera's thumbnail, as a refresh would have stored it.
    const std::filesystem::path folder = store::data_dir() / "bench-thumbs";
    std::filesystem::create_directories(folder);
    const auto thumbs = [&](const std::string& round) {
        for (int i = 1; i <= o.tiles; ++i) {
            const auto path = folder / ("c" + std::to_string(i) + "-" + round + ".jpg");
            tarvo::testing::write_file(path, bytes);
            tarvo.thumbs["c" + std::to_string(i)] = path;
        }
        tarvo.redraw();
    };

    double empty = bench::resident_mib();
    bench::reset_peak_resident();
    thumbs("1");
    answer_keys("dashboards page", tarvo, window, [&] { return std::pair(pictures_shown(window, nullptr), o.tiles); },
                o.keys_s, empty);

    tarvo.go(app::Page::cameras());
    bench::spin(1);
    empty = bench::resident_mib();
    bench::reset_peak_resident();
    tarvo.go(app::Page::events());
    bench::spin_until([&] { return picture_states(window).ready + picture_states(window).loading > 0; }, 10);
    answer_keys(
        "events page", tarvo, window,
        [&] {
            const PictureStates now = picture_states(window);
            return std::pair(now.ready, now.ready + now.loading);
        },
        o.keys_s, empty);

    // Quitting while new pictures are decoded: the key comes a moment after
    // the page has them, from another thread, as the user would press it.
    tarvo.go(app::Page::dashboards());
    thumbs("2");
    std::atomic<long long> sent{0};
    std::thread presser([&, id = window->winId()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sent = bench::press_ctrl_q(id);
    });
    const bool closed = bench::spin_until([&] { return sent != 0 && !window->isVisible(); }, 300);
    presser.join();
    // The application's end, as the program's last window closing brings it.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double quit_s = static_cast<double>(bench::monotonic_ns() - sent) / 1e9;
    std::printf("  Ctrl+Q while %d pictures are decoded: %s in %.2f s\n", o.tiles,
                closed ? "window closed and event loop ended" : "window still open, event loop ended", quit_s);
    std::fflush(stdout);
    return 0;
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
    // A slow pictures' part ends with the application's end: each runs in
    // a process of its own when more than one part is asked for.
    if (o.parts.size() > 1 && std::any_of(o.parts.begin(), o.parts.end(), is_slow_part)) {
        for (const std::string& part : o.parts) {
            std::vector<std::string> args;
            for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
            args.insert(args.end(), {"--parts", part});
            std::vector<char*> child;
            for (std::string& a : args) child.push_back(a.data());
            child.push_back(nullptr);
            pid_t pid = 0;
            int status = 0;
            if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, child.data(), environ) != 0 ||
                ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                return 1;
        }
        return 0;
    }
    bench::UiApp ui(argc, argv);
    for (const std::string& part : o.parts) {
        int rc = 0;
        if (part == "pictures") rc = pictures(o);
        else if (part == "refresh") rc = refresh(o);
        else if (part == "memory") rc = memory(o);
        else if (part == "huge") rc = huge(o);
        else if (is_slow_part(part)) rc = slow(o, part);
        else std::fprintf(stderr, "no part \"%s\"\n", part.c_str());
        if (rc != 0) return rc;
    }
    return 0;
}
