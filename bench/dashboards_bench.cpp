// Dashboards benchmark: the program started on a config.json of D
// dashboards of T tiles each (one layout per run, --layout DxT), the tiles
// showing 16 cameras in turn. The cameras are the channels of one device
// peer (bench/device_peer) that answers snapshots with a W x H JPEG
// (--cameras reachable) or of an address where nothing listens (--cameras
// unreachable). Prints one line of figures:
//   - first frame: from the program's start (Tarvo::create, window loaded)
//     to the window's first frame, on the dashboards page;
//   - page again: from a click on "Eventos" back to the dashboards page
//     (Tarvo::go) to the first frame that shows it, the first visit and the
//     median of the next ones;
//   - key: from Ctrl+\ sent through the X server to the first frame with
//     the sidebar toggled, the first press and the median of the next ones;
//   - peak memory (ru_maxrss) at the end;
//   - settled: after the keys, how long until the window draws nothing more
//     for a second;
//   - CPU at rest: then the process's CPU time over R seconds in which
//     nothing is asked of it, as a share of one core.
// A step that does not end within the limit is printed as such and the rest
// is left out.
//
//   dashboards_bench --layout 30x144 [--cameras reachable|unreachable] [--picture 1920x1080]
//                    [--limit-s 60] [--rest-s 10] [--repeat 3]
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QQuickWindow>

#include "app/tarvo.h"
#include "args.h"
#include "closed_port.h"
#include "device_peer_client.h"
#include "event_loop.h"
#include "figures.h"
#include "key_figures.h"
#include "recorder.h"
#include "store/data_dir.h"
#include "store/records_json.h"
#include "ui_app.h"
#include "x_key.h"

namespace {

constexpr int kCameras = 16;

struct Options {
    int dashboards = 1;
    int tiles = 4;
    bool reachable = true;
    std::string picture = "1920x1080";
    int limit_s = 60;
    double rest_s = 10;
    int repeat = 3;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv,
                     "usage: dashboards_bench --layout DxT [--cameras reachable|unreachable] [--picture WxH] "
                     "[--limit-s 60] [--rest-s 10] [--repeat 3]");
    while (args.next()) {
        if (args.is("--layout")) {
            const std::string v = args.value();
            const auto x = v.find('x');
            if (x == std::string::npos) args.fail();
            o.dashboards = std::max(1, std::atoi(v.substr(0, x).c_str()));
            o.tiles = std::clamp(std::atoi(v.substr(x + 1).c_str()), 1, 144);
        } else if (args.is("--cameras")) {
            const std::string v = args.value();
            if (v != "reachable" && v != "unreachable") args.fail();
            o.reachable = v == "reachable";
        } else if (args.is("--picture")) o.picture = args.value();
        else if (args.is("--limit-s")) o.limit_s = std::max(1, args.integer());
        else if (args.is("--rest-s")) o.rest_s = std::max(1.0, args.number());
        else if (args.is("--repeat")) o.repeat = std::max(2, args.integer());
        else args.fail();
    }
    return o;
}

// D dashboards of T tiles in rows of an even grid (4 tiles of 6 x 6 cells,
// 16 of 3 x 3, 144 of 1 x 1), tile i of dashboard d showing camera
// (i + d) mod 16, written as the user's config.json.
void write_config(const Options& o, std::uint16_t port) {
    store::Store s;
    s.cameras = bench::recorder_cameras(kCameras, port);
    for (store::Camera& c : s.cameras) c.rtsp_port = port;
    const int side = static_cast<int>(std::ceil(std::sqrt(o.tiles)));
    const auto cell = static_cast<std::uint32_t>(std::max(1, 12 / side));
    for (int d = 0; d < o.dashboards; ++d) {
        store::Dashboard dash;
        dash.id = "d" + std::to_string(d + 1);
        dash.name = "Parede " + std::to_string(d + 1);
        dash.favorite = d % 10 == 0;
        for (int i = 0; i < o.tiles; ++i) {
            store::Tile t;
            t.id = dash.id + "t" + std::to_string(i);
            t.camera_id = "c" + std::to_string((i + d) % kCameras + 1);
            t.rect = {static_cast<std::uint32_t>(i % side) * cell, static_cast<std::uint32_t>(i / side) * cell, cell,
                      cell};
            dash.tiles.push_back(t);
        }
        s.dashboards.push_back(std::move(dash));
    }
    std::filesystem::create_directories(store::data_dir());
    std::ofstream(store::data_dir() / "config.json") << store::json::store_text(s);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    bench::UiApp ui(argc, argv);

    std::unique_ptr<bench::DevicePeer> peer;
    std::uint16_t port = 0;
    if (o.reachable) {
        peer = bench::DevicePeer::start(1, o.picture);
        if (!peer) return 1;
        peer->answer_snapshots(0);
        port = peer->ports().at(0);
    } else {
        port = bench::closed_port();
    }
    write_config(o, port);

    char head[96];
    std::snprintf(head, sizeof head, "%5d × %-3d %-11s", o.dashboards, o.tiles,
                  o.reachable ? "reachable" : "unreachable");
    const auto say = [&](const std::string& rest) {
        std::printf("%s %s\n", head, rest.c_str());
        std::fflush(stdout);
    };

    auto t0 = std::chrono::steady_clock::now();
    bench::StartedProgram program;
    if (!program.window) return 1;
    const double first = bench::until_frame(program.window, t0, o.limit_s);
    std::string line = "| first frame " + bench::ms_text(first);
    if (first < 0) {
        say(line + " | peak " + std::to_string(static_cast<int>(bench::peak_mib())) + " MiB");
        std::_Exit(0);
    }
    app::Tarvo& tarvo = *program.tarvo;
    // The vault read, the first thumbnails and the pictures they bring.
    bench::spin_until([&] { return !tarvo.store.vault_pending(); }, o.limit_s);
    if (o.reachable)
        bench::spin_until([&] { return !tarvo.thumbs_pending() && tarvo.thumbs.size() == kCameras; }, o.limit_s);
    bench::spin(1);
    if (!bench::spin_until([&] { return program.window->isActive(); }, 10)) {
        std::fprintf(stderr, "the window never became active: the key would not reach it\n");
        return 1;
    }

    std::vector<double> again;
    for (int i = 0; i < o.repeat; ++i) {
        tarvo.go(app::Page::events());
        if (bench::until_frame(program.window, std::chrono::steady_clock::now(), o.limit_s) < 0) break;
        bench::spin(0.5);
        t0 = std::chrono::steady_clock::now();
        tarvo.go(app::Page::dashboards());
        const double ms = bench::until_frame(program.window, t0, o.limit_s);
        again.push_back(ms);
        if (ms < 0) break;
        if (o.reachable)
            bench::spin_until([&] { return !tarvo.thumbs_pending(); }, o.limit_s);
        bench::spin(0.5);
    }
    line += " | page again " + bench::first_then(again);
    if (again.empty() || again.back() < 0) {
        say(line + " | peak " + std::to_string(static_cast<int>(bench::peak_mib())) + " MiB");
        std::_Exit(0);
    }

    std::vector<double> keys;
    for (int i = 0; i < o.repeat + 1; ++i) {
        const double ms = bench::key_to_frame(tarvo, program.window, o.limit_s);
        keys.push_back(ms);
        if (ms < 0) break;
        bench::spin(0.5);
    }
    line += " | key " + bench::first_then(keys);
    if (keys.back() < 0) {
        say(line + " | peak " + std::to_string(static_cast<int>(bench::peak_mib())) + " MiB");
        std::_Exit(0);
    }

    // At rest: the key's save written and the window drawing nothing more
    // (the miniatures' tiles are made a little at a time after their cards).
    bench::spin(1);
    t0 = std::chrono::steady_clock::now();
    auto last_frame = t0;
    auto on_frame = QObject::connect(program.window, &QQuickWindow::frameSwapped, program.window,
                                     [&] { last_frame = std::chrono::steady_clock::now(); });
    bench::spin_until([&] { return std::chrono::steady_clock::now() - last_frame > std::chrono::seconds(1); },
                      o.limit_s);
    QObject::disconnect(on_frame);
    const double settled = bench::ms_since(t0) - 1000;
    const double cpu0 = bench::cpu_seconds_self();
    t0 = std::chrono::steady_clock::now();
    bench::spin(o.rest_s);
    const double rest = 100 * (bench::cpu_seconds_self() - cpu0) / (bench::ms_since(t0) / 1000);
    char tail[96];
    std::snprintf(tail, sizeof tail, " | peak %.0f MiB | settled %s | CPU at rest %.1f %%", bench::peak_mib(),
                  bench::ms_text(std::max(0.0, settled)).c_str(), rest);
    say(line + tail);
    // Tearing the window down is not what is measured.
    std::_Exit(0);
}
