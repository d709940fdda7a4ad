// Start-up benchmark: how long the program takes from loading its files to
// the window's first frame, for event logs of several sizes. For each size it
// prints the time of events::load(500) alone and of the whole start (the root
// view built by Tarvo::create, the window loaded, shown and drawn once, after
// one start not counted), the median of several runs, and the process's peak
// memory. With --field-bytes each event's code is that long, as versions
// that kept a device's texts whole wrote them.
//
//   startup_bench [--log-mb 0,100] [--runs N] [--field-bytes B]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "app/tarvo.h"
#include "events/event.h"
#include "args.h"
#include "event_loop.h"
#include "figures.h"
#include "store/data_dir.h"
#include "store/id.h"
#include "ui_app.h"

namespace {

struct Options {
    std::vector<int> log_mb{0, 100};
    int runs = 5;
    std::size_t field_bytes = 0;  // 0: ordinary codes
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: startup_bench [--log-mb 0,100] [--runs N] [--field-bytes B]");
    while (args.next()) {
        if (args.is("--runs")) o.runs = std::max(1, args.integer());
        else if (args.is("--field-bytes")) o.field_bytes = static_cast<std::size_t>(std::max(0, args.integer()));
        else if (args.is("--log-mb")) o.log_mb = args.ints();
        else args.fail();
    }
    return o;
}

// An event log of about `mb` megabytes of events, oldest first: ordinary
// ones, or with a code of `field_bytes` bytes each.
void write_log(int mb, std::size_t field_bytes) {
    std::ofstream out(store::data_dir() / "events.jsonl", std::ios::binary | std::ios::trunc);
    const std::size_t target = static_cast<std::size_t>(mb) * 1024 * 1024;
    const char* codes[] = {"VideoMotion", "SmartMotionHuman", "CrossLineDetection", "VideoLoss"};
    std::string chunk;
    std::size_t written = 0;
    for (std::uint64_t i = 0; written < target; ++i) {
        events::Event e{store::new_id(), 1700000000 + i, "cam" + std::to_string(i % 16), codes[i % 4], i % 3 != 0};
        if (field_bytes > 0) e.code = std::string(field_bytes, codes[i % 4][0]);
        chunk += events::to_json(e) + "\n";
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
}

// From Tarvo::create to the window's first drawn frame, in ms.
double window_start() {
    const auto t0 = std::chrono::steady_clock::now();
    bench::StartedProgram program;
    if (!program.window) std::exit(1);
    const double drawn = bench::until_frame(program.window, t0, 60);
    program.window->close();
    program.engine.clearComponentCache();
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    bench::UiApp ui(argc, argv);

    std::printf("Start-up benchmark: median of %d runs, platform %s, %s\n", o.runs,
                QGuiApplication::platformName().toUtf8().constData(),
                o.field_bytes ? ("event codes of " + std::to_string(o.field_bytes) + " bytes").c_str() : "ordinary events");
    // The first window of a process also loads fonts, QML types and shaders.
    window_start();
    std::printf("%10s %18s %22s %14s\n", "log (MB)", "events::load (ms)", "to first frame (ms)", "peak RSS (MB)");
    for (int mb : o.log_mb) {
        write_log(mb, o.field_bytes);
        std::vector<double> load_ms, start_ms;
        for (int r = 0; r < o.runs; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::size_t n = events::load(500).size();
            load_ms.push_back(bench::ms_since(t0));
            if (mb > 0 && n != 500 && o.field_bytes == 0) std::fprintf(stderr, "only %zu events read\n", n);
            start_ms.push_back(window_start());
        }
        std::printf("%10d %18.1f %22.1f %14.0f\n", mb, bench::median(load_ms), bench::median(start_ms), bench::peak_mib());
        std::fflush(stdout);
    }
    return 0;
}
