// Event benchmark: M simulated devices (bench/device_peer, a compiled peer
// in a process of its own: a port and a camera each, no authentication)
// send events at a fixed rate each while the program's window shows the
// events page. Every event is a distinct code carrying the peer's monotonic
// clock at sending, so each one is accepted and its delay can be read off
// the row it becomes. Prints per M: events sent and listed (lost = sent -
// listed), events per second reaching the list, the median and 99th
// percentile time from the device's send to the row in the list, process
// CPU per event, the UI thread's CPU time per frame (median, p95), the
// resident memory before the events and with 500 kept (300 rows), the load
// average; and the peer's own figures, to show it kept up: how late it sent
// the events after they were due, its time to answer a snapshot request
// and its CPU time.
//
// With --flood, one case instead: the first M devices flood the open events
// page (default: one device, 200 events a second for 30 s, codes padded to
// --code-bytes, as a device sending long codes). Escape is pressed through
// the X server every half second during the flood. Prints the events sent
// and listed, the model's row insertions, the time from each key press to
// the first frame after the program took it (median, p95, max; goal: within
// 100 ms), the process's CPU during the flood, in each second after it and
// when it fell to idle (every quarter second under 5 % of a core from then
// on for 3 s; goal: within 2 s of the flood's end), and the resident memory.
//
// The peer's snapshots are a 320x180 test pattern, or --picture WxH,
// padded to --snapshot-mib M MiB when given (as a camera sending big
// pictures; the figures then add the peak resident memory of the run,
// goal with 20 devices and 15 MiB: under 400 MiB).
//
//   events_bench [--seconds S] [--devices 8,32] [--rate 10] [--picture 1920x1080] [--snapshot-mib M]
//   events_bench --flood [--seconds 30] [--devices 1] [--rate 200] [--code-bytes 0]
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "device_peer_client.h"
#include "peer_cameras.h"
#include "event_loop.h"
#include "args.h"
#include "figures.h"
#include "home.h"
#include "platform/log.h"
#include "x_key.h"

namespace {

using bench::percentile;
using namespace std::chrono_literals;

struct Options {
    double seconds = 10;
    std::vector<int> devices{8, 32};
    double rate = 10;  // events a second per device
    std::string picture = "320x180";
    double snapshot_mib = 0;  // 0: the picture as it is
    bool flood = false;
    std::size_t code_bytes = 0;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: events_bench [--seconds S] [--devices 8,32] [--rate 10] [--picture WxH] "
                     "[--snapshot-mib M]\n"
                     "       events_bench --flood [--seconds 30] [--devices 1] [--rate 200] [--code-bytes N]");
    bool seconds = false, devices = false, rate = false;
    while (args.next()) {
        if (args.is("--seconds")) o.seconds = args.number(), seconds = true;
        else if (args.is("--rate")) o.rate = args.number(), rate = true;
        else if (args.is("--picture")) o.picture = args.value();
        else if (args.is("--snapshot-mib")) o.snapshot_mib = args.number();
        else if (args.is("--devices")) o.devices = args.ints(), devices = true;
        else if (args.is("--flood")) o.flood = true;
        else if (args.is("--code-bytes")) o.code_bytes = static_cast<std::size_t>(args.integer());
        else args.fail();
    }
    if (o.flood) {
        if (!seconds) o.seconds = 30;
        if (!devices) o.devices = {1};
        if (!rate) o.rate = 200;
    }
    return o;
}

using bench::cpu_ms;

using bench::monotonic_ns;

using bench::resident_mib;
using bench::spin;
using bench::spin_until;

// The program's window on the events page, with one camera on each of
// `devices` peer devices whose event streams are open and whose first event
// has reached the list.
struct Started {
    Started(int devices, const Options& o) {
        bench::use_home(home.path().toStdString());
        sim = bench::DevicePeer::start(devices, o.picture, static_cast<std::size_t>(o.snapshot_mib * (1 << 20)));
        if (!sim) std::exit(1);

        store::Store s;
        s.cameras = bench::peer_cameras(sim->ports());
        tarvo = std::make_unique<app::Tarvo>(std::move(s));
        engine = std::make_unique<QQmlApplicationEngine>();
        app::init_engine(*engine);
        window = app::open_main_window(*engine, *tarvo);
        if (!window) std::exit(1);
        tarvo->go(app::Page::events());
        if (!spin_until([&] { return sim->open_streams() == devices; }, 30)) {
            std::fprintf(stderr, "only %d of %d event streams opened\n", sim->open_streams(), devices);
            std::exit(1);
        }
        // One event from every device first: every path is known to work.
        sim->event("Code=Warm;action=Start;index=0");
        if (!spin_until([&] { return tarvo->events.size() == static_cast<std::size_t>(devices); }, 30)) {
            std::fprintf(stderr, "the first events did not arrive\n");
            std::exit(1);
        }
    }
    ~Started() {
        engine.reset();
        tarvo.reset();
    }

    QTemporaryDir home;
    std::unique_ptr<bench::DevicePeer> sim;
    std::unique_ptr<app::Tarvo> tarvo;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

// The device's send time carried by a timed event's code ("T<ns>" or
// "T<ns>_..."), or -1 for another code.
std::int64_t stamp_of(const QString& code) {
    if (!code.startsWith('T')) return -1;
    bool ok = false;
    const std::int64_t ns = code.mid(1).section('_', 0, 0).toLongLong(&ok);
    return ok ? ns : -1;
}

void run(int devices, const Options& o) {
    Started started(devices, o);
    auto& sim = started.sim;
    auto& tarvo = started.tarvo;
    QQuickWindow* window = started.window;
    spin(1);
    const double rss0 = resident_mib();

    // Every row that comes in: the delay since its device sent it.
    std::vector<double> delays_ms;
    auto* model = tarvo->event_list_model();
    const int label = model->roleNames().key("label");
    auto rows = QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&](const QModelIndex&, int a, int b) {
        const std::int64_t now = monotonic_ns();
        for (int r = a; r <= b; ++r) {
            const std::int64_t sent = stamp_of(model->data(model->index(r), label).toString());
            if (sent >= 0) delays_ms.push_back(static_cast<double>(now - sent) / 1e6);
        }
    });
    std::vector<double> per_frame;
    clockid_t ui_clock{};
    pthread_getcpuclockid(pthread_self(), &ui_clock);
    double last_ui = -1;
    auto frames = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const double ui = cpu_ms(ui_clock);
        if (last_ui >= 0) per_frame.push_back(ui - last_ui);
        last_ui = ui;
    }, Qt::DirectConnection);

    const double cpu0 = bench::cpu_seconds_self();
    sim->clear();
    QElapsedTimer sending;
    sending.start();
    sim->rate(o.rate);
    spin(o.seconds);
    const std::string load = bench::load_average();
    sim->rate(0);
    const double seconds = static_cast<double>(sending.elapsed()) / 1e3;
    const long sent = sim->stats().sent;
    // The last ones still on their way (a snapshot each).
    spin_until([&] { return static_cast<long>(delays_ms.size()) >= sent; }, 10);
    const double cpu = bench::cpu_seconds_self() - cpu0;
    const bench::DevicePeer::Stats peer = sim->stats();
    QObject::disconnect(rows);
    QObject::disconnect(frames);
    const double rss = resident_mib();
    const auto listed = static_cast<long>(delays_ms.size());
    long without_snapshot = 0;
    for (const events::Event& e : tarvo->events) without_snapshot += !e.thumb;

    std::printf("devices %-3d rate %5.1f/s each  sent %6ld listed %6ld lost %4ld  events/s %7.1f  delay ms median "
                "%6.1f p99 %6.1f  CPU ms/event %5.2f  UI ms/frame median %5.2f p95 %5.2f  RSS MiB %6.1f -> %6.1f "
                "(%zu events, %d rows, %ld of them without snapshot)  load average %s\n",
                devices, o.rate, sent, listed, sent - listed, static_cast<double>(listed) / seconds,
                percentile(delays_ms, 0.5), percentile(delays_ms, 0.99),
                listed ? cpu * 1e3 / static_cast<double>(listed) : 0.0, percentile(per_frame, 0.5),
                percentile(per_frame, 0.95), rss0, rss, tarvo->events.size(), model->rowCount(), without_snapshot,
                load.c_str());
    std::printf("    peer: sent late by ms median %.2f p99 %.2f max %.2f  snapshots %ld answered in ms median %.2f "
                "p99 %.2f max %.2f  CPU ms/event %.3f\n",
                peer.lag_median, peer.lag_p99, peer.lag_max, peer.snapshots, peer.answer_median, peer.answer_p99,
                peer.answer_max, sent ? peer.cpu_ms / static_cast<double>(sent) : 0.0);
    if (o.snapshot_mib > 0)
        std::printf("    snapshots padded to %.1f MiB: peak RSS MiB %.1f (goal with 20 devices of 15 MiB: < 400)\n",
                    o.snapshot_mib, bench::peak_resident_mib());
    std::fflush(stdout);
}

// Key presses sent through the X server and what became of them: when the
// program took each (the application saw the key) and the first frame the
// window swapped after that.
class KeyAnswers : public QObject {
public:
    explicit KeyAnswers(QQuickWindow* window) : window_(window) {
        qApp->installEventFilter(this);
        frames_ = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                std::lock_guard lock(mutex_);
                frames_at_.push_back(monotonic_ns());
            },
            Qt::DirectConnection);
    }
    ~KeyAnswers() override {
        qApp->removeEventFilter(this);
        QObject::disconnect(frames_);
    }

    // Presses Escape every `gap` seconds from another thread until stop().
    void start_pressing(double gap) {
        presser_ = std::thread([this, gap, id = window_->winId()] {
            while (!stop_) {
                if (const long long at = bench::press_escape(id)) {
                    std::lock_guard lock(mutex_);
                    sent_.push_back(at);
                }
                std::this_thread::sleep_for(std::chrono::duration<double>(gap));
            }
        });
    }
    void stop() {
        stop_ = true;
        if (presser_.joinable()) presser_.join();
    }

    // Milliseconds from each press to the first frame after the program
    // took it; presses never taken, or taken without a frame since, count
    // in `unanswered`.
    std::vector<double> latencies_ms(long& unanswered) {
        std::lock_guard lock(mutex_);
        std::vector<double> out;
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            if (i >= taken_.size()) continue;
            const auto frame = std::upper_bound(frames_at_.begin(), frames_at_.end(), taken_[i]);
            if (frame != frames_at_.end()) out.push_back(static_cast<double>(*frame - sent_[i]) / 1e6);
        }
        unanswered = static_cast<long>(sent_.size() - out.size());
        return out;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // A press comes as a shortcut override (Escape is a shortcut of the
        // window), and as a key press when no shortcut takes it; its release
        // ends it.
        const auto type = e->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
        if (type == QEvent::KeyRelease) {
            pressed_ = false;
        } else if (!pressed_) {
            pressed_ = true;
            std::lock_guard lock(mutex_);
            taken_.push_back(monotonic_ns());
            window_->update();  // a frame answers even a key that changes nothing
        }
        return false;
    }

private:
    QQuickWindow* window_;
    QMetaObject::Connection frames_;
    std::mutex mutex_;
    std::vector<long long> sent_, taken_, frames_at_;
    bool pressed_ = false;  // between a press taken and its release (UI thread)
    std::atomic<bool> stop_{false};
    std::thread presser_;
};

void flood(const Options& o) {
    const int devices = o.devices.empty() ? 1 : o.devices.front();
    Started started(devices, o);
    auto& sim = started.sim;
    auto& tarvo = started.tarvo;
    sim->pad_codes(o.code_bytes);
    spin(1);
    const double rss0 = resident_mib();

    long listed = 0, insertions = 0;
    auto* model = tarvo->event_list_model();
    const int label = model->roleNames().key("label");
    auto rows = QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&](const QModelIndex&, int a, int b) {
        ++insertions;
        for (int r = a; r <= b; ++r) listed += stamp_of(model->data(model->index(r), label).toString()) >= 0;
    });

    KeyAnswers keys(started.window);
    sim->clear();
    const double cpu0 = bench::cpu_seconds_self();
    sim->rate(o.rate);
    keys.start_pressing(0.5);
    spin(o.seconds);
    keys.stop();
    sim->rate(0);
    const auto ended = std::chrono::steady_clock::now();
    const double cpu_flood = bench::cpu_seconds_self() - cpu0;
    const std::string load = bench::load_average();
    const long sent = sim->stats().sent;

    // CPU after the flood, a quarter second at a time, until it has stayed
    // idle for 3 s (or 120 s have passed).
    constexpr double kQuarter = 0.25, kIdle = 0.05;  // of a core
    std::vector<double> per_second;
    double second_cpu = 0;
    int quarters = 0, idle_run = 0;
    double idle_at = -1;
    double last = bench::cpu_seconds_self();
    while (idle_run < 12 && quarters < 480) {
        spin(kQuarter);
        const double now = bench::cpu_seconds_self();
        const double used = (now - last) / kQuarter;
        last = now;
        ++quarters;
        second_cpu += used / 4;
        if (quarters % 4 == 0) per_second.push_back(std::exchange(second_cpu, 0) * 100);
        if (used < kIdle) {
            if (idle_run++ == 0) idle_at = bench::ms_since(ended) / 1e3 - kQuarter;
        } else {
            idle_run = 0;
        }
    }
    if (idle_run < 12) idle_at = -1;
    QObject::disconnect(rows);
    long unanswered = 0;
    const std::vector<double> answers = keys.latencies_ms(unanswered);
    double slowest = 0;
    for (double a : answers) slowest = std::max(slowest, a);

    std::printf("flood: devices %d, %.0f events/s each for %.0f s, codes padded by %zu bytes  sent %ld listed %ld (in %ld "
                "insertions into the model)  events kept %zu, rows %d, unread %llu\n",
                devices, o.rate, o.seconds, o.code_bytes, sent, listed, insertions, tarvo->events.size(),
                model->rowCount(), static_cast<unsigned long long>(tarvo->unread));
    std::printf("  key to frame during the flood ms: median %.0f p95 %.0f max %.0f (%zu presses, %ld unanswered; "
                "goal: within 100)\n",
                percentile(answers, 0.5), percentile(answers, 0.95), slowest, answers.size(), unanswered);
    std::printf("  CPU %% of a core: during the flood %.0f; in each second after it:", cpu_flood * 100 / o.seconds);
    for (std::size_t i = 0; i < per_second.size() && i < 10; ++i) std::printf(" %.0f", per_second[i]);
    if (per_second.size() > 10) std::printf(" ...");
    if (idle_at >= 0) std::printf("; idle %.2f s after the flood's end (goal: within 2)\n", idle_at);
    else std::printf("; still busy %d s after the flood's end\n", quarters / 4);
    std::printf("  RSS MiB %.1f -> %.1f  load average %s\n", rss0, resident_mib(), load.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    tarvo::log::init();
    QGuiApplication application(argc, argv);
    app::init_ui(application);
    if (o.flood) flood(o);
    else
        for (int n : o.devices) run(n, o);
    return 0;
}
