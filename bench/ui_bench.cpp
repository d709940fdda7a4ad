// UI benchmark: the program's window with N live pictures from one RTSP
// server (704x480 H.264, a distinct channel per camera), on the cameras page
// (N cards) and on a dashboard wall (N tiles, then the same while a tile is
// being dragged). For each it prints the UI thread's CPU time per frame
// (median and 95th percentile), the render thread's median, frames per
// second, pictures drawn per second and the process CPU per drawn picture.
// Last, the time from opening a camera's page (what a click on its card
// does) to the first frame that shows its picture, median and 95th
// percentile over K opens of a fresh stream (the server sends a key frame
// every second).
//
//   ui_bench [--seconds S] [--warmup S] [--counts 4,16] [--no-wall] [--opens K]
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include "event_loop.h"
#include "args.h"
#include "figures.h"
#include "served.h"
#include "ui_app.h"
#include "wall.h"
#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "support/rtsp_server.h"
#include "video/video_surface.h"

namespace {

using bench::percentile;

struct Options {
    double seconds = 10;
    double warmup = 4;
    std::vector<int> counts{4, 16};
    bool wall = true;
    int opens = 20;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: ui_bench [--seconds S] [--warmup S] [--counts 4,16] [--no-wall] [--opens K]");
    while (args.next()) {
        if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--warmup")) o.warmup = args.number();
        else if (args.is("--no-wall")) o.wall = false;
        else if (args.is("--opens")) o.opens = args.integer();
        else if (args.is("--counts")) o.counts = args.ints();
        else args.fail();
    }
    return o;
}

using bench::cpu_ms;

using bench::spin;
using bench::ui_thread_clock;

std::uint64_t drawn_pictures(QQuickWindow* window) {
    // Items are children in the visual tree, not always QObject children.
    std::uint64_t sum = 0;
    std::vector<QQuickItem*> todo{window->contentItem()};
    while (!todo.empty()) {
        QQuickItem* it = todo.back();
        todo.pop_back();
        if (auto* s = qobject_cast<video::VideoSurface*>(it)) sum += s->uploads();
        for (QQuickItem* c : it->childItems()) todo.push_back(c);
    }
    return sum;
}

// Pictures being shown by the root view's kept views.
int live_views(const app::Tarvo& tarvo) {
    int n = 0;
    for (const std::string& key : tarvo.video_keys()) {
        if (auto* v = tarvo.kept_video(key); v && v->has_picture()) ++n;
    }
    return n;
}

// Measures `seconds` of the running window: the GUI thread's CPU time
// between consecutive frames, frames, drawn pictures and process CPU.
// `each_tick` runs every 16 ms on the GUI thread (a drag, say).
void measure(const char* label, int n, QQuickWindow* window, double seconds,
             const std::function<void()>& each_tick = {}) {
    // frameSwapped comes from the render thread: it reads the UI thread's
    // clock and its own.
    std::vector<double> per_frame, render_per_frame;
    const clockid_t ui_clock = ui_thread_clock();
    double last_ui = 0, last_render = 0;
    bool started = false;
    auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const double ui = cpu_ms(ui_clock), render = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        if (started) {
            per_frame.push_back(ui - last_ui);
            render_per_frame.push_back(render - last_render);
        }
        started = true;
        last_ui = ui;
        last_render = render;
    }, Qt::DirectConnection);
    QTimer ticker;
    if (each_tick) {
        QObject::connect(&ticker, &QTimer::timeout, each_tick);
        ticker.start(16);
    }
    const std::uint64_t pictures0 = drawn_pictures(window);
    const double cpu0 = bench::cpu_seconds_self();
    spin(seconds);
    const double cpu = bench::cpu_seconds_self() - cpu0;
    const std::uint64_t pictures = drawn_pictures(window) - pictures0;
    ticker.stop();
    QObject::disconnect(conn);

    std::printf("%-14s N=%-3d frames/s %6.1f  UI ms/frame median %5.2f p95 %5.2f  render ms/frame median "
                "%5.2f  pictures/s %6.1f  CPU ms/picture %5.2f\n",
                label, n, static_cast<double>(per_frame.size() + 1) / seconds, percentile(per_frame, 0.5),
                percentile(per_frame, 0.95), percentile(render_per_frame, 0.5), static_cast<double>(pictures) / seconds,
                pictures ? cpu * 1e3 / static_cast<double>(pictures) : 0.0);
    std::fflush(stdout);
}

store::Camera served(const tarvo::testing::RtspServer& server, int channel) {
    store::Camera c;
    c.id = "c" + std::to_string(channel);
    c.name = "Câmera " + std::to_string(channel);
    c.host = "127.0.0.1";
    c.rtsp_port = server.port();
    c.http_port = 80;
    c.user = "admin";
    c.channel = static_cast<std::uint32_t>(channel);
    return c;
}

bool wait_live(const app::Tarvo& tarvo, int n, double seconds) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        if (live_views(tarvo) >= n) return true;
        spin(0.1);
    }
    return false;
}

// The point of a grid cell in window pixels.
QPointF cell_point(const app::Tarvo& tarvo, double col, double row) {
    const QRectF g = tarvo.grid_bounds;
    return {g.x() + (col + 0.5) * g.width() / 12, g.y() + (row + 0.5) * g.height() / 12};
}

int run(const Options& o, const tarvo::testing::RtspServer& server) {
    for (int n : o.counts) {
        store::Store s;
        for (int i = 1; i <= n; ++i) s.cameras.push_back(served(server, i));
        s.dashboards.push_back(bench::wall(s.cameras));

        auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
        QQmlApplicationEngine engine;
        app::init_engine(engine);
        QQuickWindow* window = app::open_main_window(engine, *tarvo);
        if (!window) return 1;

        tarvo->go(app::Page::cameras());
        if (!wait_live(*tarvo, n, 60)) std::fprintf(stderr, "cameras page: only %d of %d live\n", live_views(*tarvo), n);
        spin(o.warmup);
        measure("cameras page", n, window, o.seconds);

        if (o.wall) {
            tarvo->go(app::Page::dashboard("d1"));
            if (!wait_live(*tarvo, n, 60)) std::fprintf(stderr, "wall: only %d of %d live\n", live_views(*tarvo), n);
            spin(o.warmup);
            measure("wall", n, window, o.seconds);

            // Dragging the first tile back and forth across the grid in edit
            // mode, one step per 16 ms.
            tarvo->start_edit();
            spin(1);
            const auto& first = tarvo->store.dashboards.front().tiles.front();
            const QString tile_id = QString::fromStdString(first.id);
            const QPointF from = cell_point(*tarvo, first.rect.x, first.rect.y);
            tarvo->begin_drag(tile_id, from.x(), from.y(), false);
            int step = 0;
            measure("wall, dragging", n, window, o.seconds, [&] {
                const double phase = (step++ % 60) / 59.0;
                const double dx = (phase < 0.5 ? phase : 1 - phase) * 2 * 6;  // up to 6 cells right and back
                tarvo->grid_move(from.x() + dx * tarvo->grid_bounds.width() / 12, from.y(), true);
            });
            tarvo->grid_up();
            tarvo->finish_edit();
        }
        tarvo->go(app::Page::events());
        spin(1);
        engine.clearComponentCache();
    }
    return 0;
}

// Opens one camera's page from the events page `opens` times, each time
// on a fresh stream, and prints how long the first frame showing its
// picture took.
int first_pictures(const Options& o, const tarvo::testing::RtspServer& server) {
    if (o.opens <= 0) return 0;
    store::Store s;
    s.cameras.push_back(served(server, 1));
    auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
    QQmlApplicationEngine engine;
    app::init_engine(engine);
    QQuickWindow* window = app::open_main_window(engine, *tarvo);
    if (!window) return 1;
    const std::string key = tarvo->video_key(app::Tarvo::CameraPage, "c1");
    // The page's stream stays up between the opens (bench::Primer); without
    // it the server would build the media anew for each.
    bench::Primer primer(server.url(1, 0));
    spin(3);
    std::mt19937 random(12345);
    std::vector<double> took;
    for (int i = 0; i < o.opens; ++i) {
        tarvo->go(app::Page::events());
        // The page's view lets go of its stream, whose session ends.
        QElapsedTimer gone;
        gone.start();
        while (tarvo->kept_video(key) != nullptr && gone.elapsed() < 10000) spin(0.02);
        // Opens start at any moment of the key-frame interval.
        spin(0.5 + static_cast<double>(random() % 1000) / 1000);

        QElapsedTimer t;
        bool shown = false;
        auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            // A frame swapped after the view had its picture shows it.
            if (auto* v = tarvo->kept_video(key); v && v->has_picture() && !shown) {
                shown = true;
                took.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
        }, Qt::QueuedConnection);
        t.start();
        tarvo->go(app::Page::camera("c1"));
        while (!shown && t.elapsed() < 20000) spin(0.005);
        QObject::disconnect(conn);
        if (!shown) std::fprintf(stderr, "open %d: no picture in 20 s\n", i + 1);
    }
    std::printf("camera page: open to first picture shown, %zu of %d opens: median %.0f ms p95 %.0f ms\n",
                took.size(), o.opens, percentile(took, 0.5), percentile(took, 0.95));
    std::fflush(stdout);
    tarvo->go(app::Page::events());
    spin(1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    ui_thread_clock();  // taken on this, the UI thread
    bench::UiApp ui(argc, argv);

    auto server = bench::serve(bench::Kind{});  // 704x480 H.264
    if (!server) return 1;
    std::printf("UI benchmark: 704x480 H.264 at 25 fps, %.0f s per figure, platform %s\n", o.seconds,
                QGuiApplication::platformName().toUtf8().constData());
    if (int rc = run(o, *server); rc != 0) return rc;
    return first_pictures(o, *server);
}
