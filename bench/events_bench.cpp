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
// The peer's snapshots are a 320x180 test pattern, or --picture WxH.
//
//   events_bench [--seconds S] [--devices 8,32] [--rate 10] [--picture 1920x1080]
#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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
#include "device_peer_client.h"
#include "peer_cameras.h"
#include "event_loop.h"
#include "args.h"
#include "figures.h"
#include "platform/log.h"

namespace {

using bench::percentile;
using namespace std::chrono_literals;

struct Options {
    double seconds = 10;
    std::vector<int> devices{8, 32};
    double rate = 10;  // events a second per device
    std::string picture = "320x180";
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: events_bench [--seconds S] [--devices 8,32] [--rate 10] [--picture WxH]");
    while (args.next()) {
        if (args.is("--seconds")) o.seconds = args.number();
        else if (args.is("--rate")) o.rate = args.number();
        else if (args.is("--picture")) o.picture = args.value();
        else if (args.is("--devices")) o.devices = args.ints();
        else args.fail();
    }
    return o;
}

using bench::cpu_ms;

using bench::monotonic_ns;

using bench::resident_mib;
using bench::spin;
using bench::spin_until;

void run(int devices, const Options& o) {
    QTemporaryDir home;
    ::setenv("HOME", home.path().toUtf8().constData(), 1);
    auto sim = bench::DevicePeer::start(devices, o.picture);
    if (!sim) std::exit(1);

    store::Store s;
    s.cameras = bench::peer_cameras(sim->ports());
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
    // One event from every device first: every path is known to work.
    sim->event("Code=Warm;action=Start;index=0");
    if (!spin_until([&] { return tarvo->events.size() == static_cast<std::size_t>(devices); }, 30)) {
        std::fprintf(stderr, "the first events did not arrive\n");
        std::exit(1);
    }
    spin(1);
    const double rss0 = resident_mib();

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
