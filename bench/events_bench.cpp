// Event benchmark: M devices of the device peer (a port and a camera each,
// no authentication) send events at a fixed rate each while the program's
// window shows the events page. Every event is a distinct code carrying the
// peer's monotonic clock at sending, so each one is accepted and its delay
// can be read off the row it becomes. Prints per M: events sent and listed
// (lost = sent - listed), events per second reaching the list, the median
// and 99th percentile time from the device's send to the row in the list,
// process CPU per event, the UI thread's CPU time per frame (median, p95),
// and the resident memory before the events and with 500 kept (300 rows).
//
//   events_bench [--seconds S] [--devices 8,32] [--rate 10]
#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include "app/tarvo.h"
#include "app/shell/ui.h"
#include "figures.h"
#include "platform/log.h"
#include "support/device_sim.h"

namespace {

using bench::percentile;
using namespace std::chrono_literals;

struct Options {
    double seconds = 10;
    std::vector<int> devices{8, 32};
    double rate = 10;  // events a second per device
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--seconds") o.seconds = std::atof(next().c_str());
        else if (a == "--rate") o.rate = std::atof(next().c_str());
        else if (a == "--devices") {
            o.devices = bench::int_list(next());
        } else {
            std::fprintf(stderr, "usage: events_bench [--seconds S] [--devices 8,32] [--rate 10]\n");
            std::exit(2);
        }
    }
    return o;
}

using bench::cpu_ms;

std::int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void spin(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

bool spin_until(const std::function<bool()>& done, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return false;
        spin(0.05);
    }
    return true;
}

double rss_mib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

void run(int devices, const Options& o) {
    QTemporaryDir home;
    ::setenv("HOME", home.path().toUtf8().constData(), 1);
    tarvo::testing::DeviceSimOptions peer;
    peer.devices = devices;
    auto started = tarvo::testing::DeviceSim::start(peer);
    if (!started) {
        std::fprintf(stderr, "device peer: %s\n", started.error().text().c_str());
        std::exit(1);
    }
    auto sim = std::move(*started);

    store::Store s;
    for (int i = 0; i < devices; ++i) {
        store::Camera c;
        c.id = "c" + std::to_string(i);
        c.name = "Câmera " + std::to_string(i + 1);
        c.host = "127.0.0.1";
        c.http_port = sim->ports().at(static_cast<std::size_t>(i));
        c.user = "admin";
        c.channel = 1;
        s.cameras.push_back(c);
    }
    auto tarvo = std::make_unique<app::Tarvo>(std::move(s));
    auto engine = std::make_unique<QQmlApplicationEngine>();
    app::init_engine(*engine);
    QQuickWindow* window = app::open_main_window(*engine, *tarvo);
    if (!window) std::exit(1);
    tarvo->go(app::Page::events());
    if (!spin_until([&] { return sim->open_streams() == devices; }, 30)) {
        std::fprintf(stderr, "only %d of %d event streams opened\n", sim->open_streams(), devices);
        std::exit(1);
    }
    // One event from every device first: the peer makes its picture once.
    sim->event("Code=Warm;action=Start;index=0");
    if (!spin_until([&] { return tarvo->events.size() == static_cast<std::size_t>(devices); }, 30)) {
        std::fprintf(stderr, "the first events did not arrive\n");
        std::exit(1);
    }
    spin(1);
    const double rss0 = rss_mib();

    // Every row that comes in: the delay since its device sent it.
    std::vector<double> delays_ms;
    auto* model = tarvo->event_list_model();
    const int label = model->roleNames().key("label");
    auto rows = QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&](const QModelIndex&, int a, int b) {
        const std::int64_t now = monotonic_ns();
        for (int r = a; r <= b; ++r) {
            const QString code = model->data(model->index(r), label).toString();
            if (code.startsWith('T')) delays_ms.push_back(static_cast<double>(now - code.mid(1).toLongLong()) / 1e6);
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
    sim->rate(o.rate);
    spin(o.seconds);
    sim->rate(0);
    const long sent = sim->sent_events();
    // The last ones still on their way (a snapshot each).
    spin_until([&] { return static_cast<long>(delays_ms.size()) >= sent; }, 10);
    const double cpu = bench::cpu_seconds_self() - cpu0;
    QObject::disconnect(rows);
    QObject::disconnect(frames);
    const double rss = rss_mib();
    const auto listed = static_cast<long>(delays_ms.size());
    long without_snapshot = 0;
    for (const events::Event& e : tarvo->events) without_snapshot += !e.thumb;

    std::printf("devices %-3d rate %5.1f/s each  sent %6ld listed %6ld lost %4ld  events/s %7.1f  delay ms median "
                "%6.1f p99 %6.1f  CPU ms/event %5.2f  UI ms/frame median %5.2f p95 %5.2f  RSS MiB %6.1f -> %6.1f "
                "(%zu events, %d rows, %ld of them without snapshot)\n",
                devices, o.rate, sent, listed, sent - listed, static_cast<double>(listed) / o.seconds,
                percentile(delays_ms, 0.5), percentile(delays_ms, 0.99),
                listed ? cpu * 1e3 / static_cast<double>(listed) : 0.0, percentile(per_frame, 0.5),
                percentile(per_frame, 0.95), rss0, rss, tarvo->events.size(), model->rowCount(), without_snapshot);
    std::fflush(stdout);
    engine.reset();
    tarvo.reset();
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    tarvo::log::init();
    QGuiApplication application(argc, argv);
    app::init_ui(application);
    for (int n : o.devices) run(n, o);
    return 0;
}
