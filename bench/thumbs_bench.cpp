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
//   thumbs_bench [--tiles N] [--picture WxH] [--cameras C] [--answer-ms A] [--parts pictures,refresh]
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/miniature_view.h"
#include "app/shell/ui.h"
#include "app/tarvo.h"
#include "args.h"
#include "descriptors.h"
#include "device_peer_client.h"
#include "event_loop.h"
#include "figures.h"
#include "recorder.h"
#include "ui_app.h"
#include "wall.h"

namespace {

struct Options {
    int tiles = 16;
    std::string picture = "5600x5600";
    int cameras = 256;
    int answer_ms = 200;
    std::vector<std::string> parts{"pictures", "refresh"};
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: thumbs_bench [--tiles N] [--picture WxH] [--cameras C] [--answer-ms A] "
                     "[--parts pictures,refresh]");
    while (args.next()) {
        if (args.is("--tiles")) o.tiles = std::clamp(args.integer(), 1, 144);
        else if (args.is("--picture")) o.picture = args.value();
        else if (args.is("--cameras")) o.cameras = std::max(1, args.integer());
        else if (args.is("--answer-ms")) o.answer_ms = std::max(0, args.integer());
        else if (args.is("--parts")) o.parts = args.texts();
        else args.fail();
    }
    return o;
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

int pictures(const Options& o) {
    auto peer = bench::DevicePeer::start(1, o.picture);
    if (!peer) return 1;
    store::Store s;
    s.cameras = bench::recorder_cameras(o.tiles, peer->ports().at(0));
    s.dashboards.push_back(bench::wall(s.cameras));

    // The start page's refresh gets no answer: the page as it is before any
    // thumbnail arrives.
    peer->hang_snapshots();
    auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
    QQmlApplicationEngine engine;
    app::init_engine(engine);
    QQuickWindow* window = app::open_main_window(engine, *tarvo);
    if (!window) return 1;
    bench::spin(3);
    const double empty = bench::resident_mib();
    std::printf("pictures: %d tiles, each a %s JPEG; platform %s, scene graph %s\n", o.tiles, o.picture.c_str(),
                QGuiApplication::platformName().toUtf8().constData(),
                QQuickWindow::sceneGraphBackend().isEmpty() ? "default (OpenGL)"
                                                            : QQuickWindow::sceneGraphBackend().toUtf8().constData());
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

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // The figures are the program's, not a descriptor limit's.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    bench::UiApp ui(argc, argv);
    for (const std::string& part : o.parts) {
        int rc = 0;
        if (part == "pictures") rc = pictures(o);
        else if (part == "refresh") rc = refresh(o);
        else std::fprintf(stderr, "no part \"%s\"\n", part.c_str());
        if (rc != 0) return rc;
    }
    return 0;
}
