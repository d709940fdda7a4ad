// Cameras benchmark: the program started on a config.json of N cameras (the
// channels 1..N of one recorder at 127.0.0.1, no dashboard, so the window
// opens on the cameras page). Their RTSP port takes connections and never
// answers (bench/rtsp_listener.h); their HTTP port refuses them. Prints one
// line of figures:
//   - first frame: from the program's start (Tarvo::create, window loaded)
//     to the window's first frame;
//   - vault: from the start until the passwords were read;
//   - cards: the camera cards that exist once the vault is read and the
//     pictures asked for their streams (a second later), and the RTSP
//     connections open then (and accepted in all);
//   - key: from Ctrl+\ sent through the X server to the first frame with
//     the sidebar toggled, the first press and the median of the next ones;
//   - end: the list scrolled to its end, to the first frame, with the cards
//     and RTSP connections a second later;
//   - peak memory (ru_maxrss);
//   - quit: the window and the root view destroyed.
// A step that does not end within the limit is printed as such and the rest
// is left out.
//
//   cameras_bench --cameras 2000 [--limit-s 60] [--repeat 3]
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/tarvo.h"
#include "args.h"
#include "closed_port.h"
#include "event_loop.h"
#include "figures.h"
#include "key_figures.h"
#include "recorder.h"
#include "rtsp_listener.h"
#include "store/data_dir.h"
#include "store/records_json.h"
#include "ui_app.h"

namespace {

struct Options {
    int cameras = 2000;
    int limit_s = 60;
    int repeat = 3;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: cameras_bench --cameras N [--limit-s 60] [--repeat 3]");
    while (args.next()) {
        if (args.is("--cameras")) o.cameras = std::max(1, args.integer());
        else if (args.is("--limit-s")) o.limit_s = std::max(1, args.integer());
        else if (args.is("--repeat")) o.repeat = std::max(2, args.integer());
        else args.fail();
    }
    return o;
}

void write_config(int cameras, std::uint16_t http_port, std::uint16_t rtsp_port) {
    store::Store s;
    s.cameras = bench::recorder_cameras(cameras, http_port);
    for (store::Camera& c : s.cameras) c.rtsp_port = rtsp_port;
    std::filesystem::create_directories(store::data_dir());
    std::ofstream(store::data_dir() / "config.json") << store::json::store_text(s);
}

// Items below `root` whose objectName starts with `prefix`.
int count_named(QQuickItem* root, const QString& prefix) {
    if (!root) return 0;
    int n = root->objectName().startsWith(prefix);
    for (QQuickItem* c : root->childItems()) n += count_named(c, prefix);
    return n;
}

QQuickItem* find_named(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* c : root->childItems())
        if (QQuickItem* found = find_named(c, name)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // Before the change, every card holds a connection of its own.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    bench::UiApp ui(argc, argv);
    bench::SilentListener rtsp;
    write_config(o.cameras, bench::closed_port(), rtsp.port());

    char head[64];
    std::snprintf(head, sizeof head, "%6d cameras", o.cameras);
    std::string line;
    const auto say = [&](const std::string& rest) {
        std::printf("%s %s%s | peak %.0f MiB\n", head, line.c_str(), rest.c_str(), bench::peak_mib());
        std::fflush(stdout);
    };

    const auto t0 = std::chrono::steady_clock::now();
    std::optional<bench::StartedProgram> program(std::in_place);
    if (!program->window) return 1;
    QQuickWindow* window = program->window;
    const double first = bench::until_frame(window, t0, o.limit_s);
    line = "| first frame " + bench::ms_text(first);
    if (first < 0) {
        say("");
        std::_Exit(0);
    }
    app::Tarvo& tarvo = *program->tarvo;
    if (!bench::spin_until([&] { return !tarvo.store.vault_pending(); }, o.limit_s)) {
        say(" | vault not read");
        std::_Exit(0);
    }
    line += " | vault " + bench::ms_text(bench::ms_since(t0));
    bench::spin(1);
    const auto cards = [&] {
        char out[96];
        std::snprintf(out, sizeof out, "%d cards, RTSP %d open (%d in all)",
                      count_named(window->contentItem(), "card-name-"), rtsp.open_now(), rtsp.accepted());
        return std::string(out);
    };
    line += " | " + cards();
    if (!bench::spin_until([&] { return window->isActive(); }, 10)) {
        say(" | the window never became active");
        std::_Exit(0);
    }

    std::vector<double> keys;
    for (int i = 0; i < o.repeat + 1; ++i) {
        const double ms = bench::key_to_frame(tarvo, window, o.limit_s);
        keys.push_back(ms);
        if (ms < 0) break;
        bench::spin(0.5);
    }
    line += " | key " + bench::first_then(keys);

    // The list's end: its content moved as the scroll bar would.
    if (QQuickItem* list = find_named(window->contentItem(), "cams")) {
        const qreal end = QQmlProperty::read(list, "originY").toReal() +
                          QQmlProperty::read(list, "contentHeight").toReal() - list->height();
        const auto t1 = std::chrono::steady_clock::now();
        QQmlProperty::write(list, "contentY", end);
        const double ms = bench::until_frame(window, t1, o.limit_s);
        bench::spin(1);
        line += " | end " + bench::ms_text(ms) + ", " + cards();
    }

    const double peak = bench::peak_mib();
    const auto t2 = std::chrono::steady_clock::now();
    program.reset();
    const double quit = bench::ms_since(t2);
    char tail[64];
    std::snprintf(tail, sizeof tail, " | peak %.0f MiB | quit %s", peak, bench::ms_text(quit).c_str());
    std::printf("%s %s%s\n", head, line.c_str(), tail);
    std::fflush(stdout);
    std::_Exit(0);
}
