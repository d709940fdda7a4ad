// Discovery flood benchmark: the program's window with the add camera dialog
// open while its network scan is flooded with DHDiscover replies (see
// discovery_flood.h), in two cases:
//
//   devices     every probe answered by the same N distinct devices within a
//               second (default 10,000), over one whole scan;
//   continuous  replies of ever new devices at a steady rate for S seconds,
//               the dialog scanning again each time its scan ends.
//
// For each it prints the UI thread's CPU time per frame (median, 95th
// percentile) and the longest wall time between two frames while the dialog
// is open, the rows listed, the time until the dialog shows its scan as over
// (devices), the growth of the resident memory over the window without the
// dialog (at the end and at the peak), and the time from an Escape key press,
// sent through the X server while the flood runs, to the first frame without
// the dialog.
//
//   dialog_flood_bench [--devices N] [--rate R] [--seconds S] [--limit S]
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include "app/shell/ui.h"
#include "app/tarvo.h"
#include "discovery_flood.h"
#include "event_loop.h"
#include "args.h"
#include "figures.h"
#include "ui_app.h"
#include "x_key.h"
#include "support/private_network.h"

namespace {

using bench::percentile;
using bench::resident_mib;
using bench::spin;
using bench::spin_until;
using bench::ui_thread_clock;
using clock_type = std::chrono::steady_clock;

struct Options {
    int devices = 10000;
    int rate = 10000;
    double seconds = 20;
    double limit = 120;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: dialog_flood_bench [--devices N] [--rate R] [--seconds S] [--limit S]");
    while (args.next()) {
        if (args.is("--devices")) o.devices = args.integer();
        else if (args.is("--rate")) o.rate = args.integer();
        else if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--limit")) o.limit = args.number();
        else args.fail();
    }
    return o;
}

// Waits until what was queued for the UI thread has been handled: a call
// posted now runs within 20 ms, twice in a row.
void drain(double limit) {
    QElapsedTimer t;
    t.start();
    int quick = 0;
    while (quick < 2 && t.elapsed() < limit * 1000) {
        QElapsedTimer posted;
        posted.start();
        bool ran = false;
        QTimer::singleShot(0, qApp, [&] { ran = true; });
        while (!ran) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        quick = posted.elapsed() < 20 ? quick + 1 : 0;
        spin(0.05);
    }
}

// The resident memory's peak, sampled every 20 ms by a thread of its own.
class PeakMemory {
public:
    PeakMemory() : thread_([this] {
        while (!stop_) {
            peak_ = std::max(peak_.load(), resident_mib());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }) {}
    ~PeakMemory() {
        stop_ = true;
        thread_.join();
    }
    double peak() const { return std::max(peak_.load(), resident_mib()); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// The window's frames while it lives: the UI thread's CPU time and the wall
// time between consecutive ones. A 16 ms timer asks for a frame each time,
// as an animation does, so a busy UI thread shows as late frames.
class Frames {
public:
    explicit Frames(QQuickWindow* window) {
        conn_ = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const double ui = bench::cpu_ms(ui_thread_clock());
                const auto now = clock_type::now();
                std::lock_guard lock(mutex_);
                if (started_) {
                    cpu_.push_back(ui - last_cpu_);
                    wall_.push_back(std::chrono::duration<double, std::milli>(now - last_wall_).count());
                }
                started_ = true;
                last_cpu_ = ui;
                last_wall_ = now;
            },
            Qt::DirectConnection);
        QObject::connect(&ticker_, &QTimer::timeout, window, [window] { window->update(); });
        ticker_.start(16);
    }
    ~Frames() { QObject::disconnect(conn_); }

    // The figures so far.
    std::string figures() {
        std::lock_guard lock(mutex_);
        char line[200];
        double longest = 0;
        for (double w : wall_) longest = std::max(longest, w);
        std::snprintf(line, sizeof line, "frames %zu  UI ms/frame median %.2f p95 %.2f  longest frame gap %.0f ms",
                      cpu_.size(), percentile(cpu_, 0.5), percentile(cpu_, 0.95), longest);
        return line;
    }

private:
    QMetaObject::Connection conn_;
    QTimer ticker_;
    std::mutex mutex_;
    std::vector<double> cpu_, wall_;
    bool started_ = false;
    double last_cpu_ = 0;
    clock_type::time_point last_wall_;
};

struct Bench {
    Options o;
    std::unique_ptr<app::Tarvo> tarvo;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;

    std::size_t rows() const { return tarvo->dialog_view() ? tarvo->dialog_view()->rows().size() : 0; }

    // Escape pressed `after` seconds from now by another thread, while the
    // UI thread goes on with the flood; the milliseconds from the press to
    // the first frame without the dialog, or -1.
    double escape_to_gone(double after) {
        const unsigned long id = window->winId();
        std::atomic<long long> sent{0}, closed{0}, gone{0};
        auto on_close = QObject::connect(tarvo.get(), &app::Tarvo::dialogChanged, [&] {
            if (!tarvo->dialog_view() && !closed) closed = bench::monotonic_ns();
        });
        auto on_frame = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                if (closed && !gone) gone = bench::monotonic_ns();
            },
            Qt::DirectConnection);
        Frames frames(window);  // frames keep coming
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(after));
            sent = bench::press_escape(id);
        });
        const bool ok = spin_until([&] { return gone != 0; }, after + o.limit);
        presser.join();
        QObject::disconnect(on_close);
        QObject::disconnect(on_frame);
        if (!ok || !sent) return -1;
        return static_cast<double>(gone - sent) / 1e6;
    }

    // The figures of one case so far, printed at once: a case may take long.
    static void say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    static std::string memory_line(double rss0, double end, double peak) {
        char line[160];
        std::snprintf(line, sizeof line, "  memory %+.0f MB at the end, %+.0f MB at the peak (over %.0f MB without "
                      "the dialog)", end - rss0, peak - rss0, rss0);
        return line;
    }
    static std::string escape_line(double ms) {
        return ms < 0 ? "  Escape to dialog gone: not within the limit"
                      : "  Escape to dialog gone: " + std::to_string(static_cast<int>(ms)) + " ms";
    }

    void devices_case() {
        bench::Flood flood(bench::Flood::Mode::every_probe, o.devices, o.rate);
        if (!flood.ok()) {
            std::fprintf(stderr, "the flood could not listen on 0.0.0.0:37810\n");
            std::exit(1);
        }
        char line[160];
        std::snprintf(line, sizeof line, "devices %d, each probe answered within %.1f s:", o.devices,
                      static_cast<double>(o.devices) / o.rate);
        say(line);
        const double rss0 = resident_mib();
        {
            PeakMemory memory;
            Frames frames(window);
            QElapsedTimer t;
            t.start();
            tarvo->open_dialog();
            const bool over =
                spin_until([&] { return tarvo->dialog_view() && !tarvo->dialog_view()->scanning(); }, o.limit);
            say("  " + frames.figures());
            if (over)
                std::snprintf(line, sizeof line, "  scan shown over after %.1f s (it lasts 4 s), %zu rows listed",
                              static_cast<double>(t.elapsed()) / 1000, rows());
            else
                std::snprintf(line, sizeof line, "  scan still shown running after %.0f s, %zu rows listed", o.limit,
                              rows());
            say(line);
            say(memory_line(rss0, resident_mib(), memory.peak()));
        }
        tarvo->close_dialog();
        drain(o.limit);
        tarvo->open_dialog();
        say(escape_line(escape_to_gone(1.5)));
        say("  " + std::to_string(flood.sent()) + " replies sent");
        flood.stop();
        drain(o.limit);
    }

    void continuous_case() {
        bench::Flood flood(bench::Flood::Mode::continuous, 0, o.rate);
        if (!flood.ok()) std::exit(1);
        char line[160];
        std::snprintf(line, sizeof line, "continuous flood of new devices at %d a second for %.0f s:", o.rate,
                      o.seconds);
        say(line);
        const double rss0 = resident_mib();
        PeakMemory memory;
        {
            Frames frames(window);
            tarvo->open_dialog();
            // The dialog scans again as soon as a scan is over.
            QTimer rescan;
            QObject::connect(&rescan, &QTimer::timeout, [&] {
                if (auto* d = tarvo->dialog_view(); d && !d->scanning()) d->rescan();
            });
            rescan.start(100);
            spin(o.seconds);
            say("  " + frames.figures());
            say("  " + std::to_string(rows()) + " rows listed");
            say(memory_line(rss0, resident_mib(), memory.peak()));
        }
        say(escape_line(escape_to_gone(0)));
        say("  " + std::to_string(flood.sent()) + " replies sent");
        flood.stop();
        drain(o.limit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    Bench b;
    b.o = parse(argc, argv);
    std::string why;
    if (!tarvo::testing::only_loopback_network(&why)) {
        std::fprintf(stderr, "%s: the scan must not reach a real network; run bench/dialog_flood.sh\n", why.c_str());
        return 2;
    }
    ui_thread_clock();  // taken on this, the UI thread
    bench::UiApp ui(argc, argv);

    b.tarvo = std::make_unique<app::Tarvo>(store::Store{});
    b.engine = std::make_unique<QQmlApplicationEngine>();
    app::init_engine(*b.engine);
    b.window = app::open_main_window(*b.engine, *b.tarvo);
    if (!b.window) return 1;
    if (!spin_until([&] { return b.window->isActive(); }, 10)) {
        std::fprintf(stderr, "the window never became active: Escape would not reach it\n");
        return 1;
    }
    b.tarvo->go(app::Page::cameras());
    spin(2);
    std::printf("Discovery flood benchmark: the add camera dialog's scan flooded with DHDiscover replies, "
                "platform %s, load %s\n",
                QGuiApplication::platformName().toUtf8().constData(), bench::load_average().c_str());
    std::fflush(stdout);
    b.devices_case();
    b.continuous_case();
    b.engine.reset();
    b.tarvo.reset();
    return 0;
}
