// Configuration benchmark: a config.json whose one dashboard holds N tiles
// (default 10,000), all showing one camera (on 127.0.0.1, port 9, where
// nothing answers) whose name is "Portão" or, with --name-bytes B, B bytes
// long. Prints the time and the process's peak memory after
// reading the file alone (Store::load_file), after the whole start until the
// window's first frame (Tarvo::create, the window loaded and drawn once),
// and after opening that dashboard until the first frame that follows. A
// step that does not end within the limit (default 300 s) is printed as such
// and the rest is left out.
//
//   config_bench [--tiles 10000] [--name-bytes B] [--limit-s 300]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QGuiApplication>

#include "app/tarvo.h"
#include "args.h"
#include "event_loop.h"
#include "figures.h"
#include "store/data_dir.h"
#include "store/records_json.h"
#include "store/store.h"
#include "ui_app.h"

namespace {

struct Options {
    int tiles = 10000;
    std::size_t name_bytes = 0;
    int limit_s = 300;
};

Options parse(int argc, char** argv) {
    Options o;
    bench::Args args(argc, argv, "usage: config_bench [--tiles 10000] [--name-bytes B] [--limit-s 300]");
    while (args.next()) {
        if (args.is("--tiles")) o.tiles = args.integer();
        else if (args.is("--name-bytes")) o.name_bytes = static_cast<std::size_t>(args.number());
        else if (args.is("--limit-s")) o.limit_s = args.integer();
        else args.fail();
    }
    return o;
}

// The file as a hand-edited or hostile one would hold it: every tile on the
// grid's cells in turn. Its size in bytes.
std::size_t write_config(int tiles, std::size_t name_bytes) {
    const std::string name = name_bytes ? std::string(name_bytes, 'n') : "Portão";
    std::string text = R"({"cameras":[{"id":"c1","name":")" + name +
                       R"(","host":"127.0.0.1","rtsp_port":9,"http_port":9,)"
                       R"("user":"admin","channel":1}],"dashboards":[{"id":"d1","name":"Muitos","tiles":[)";
    for (int i = 0; i < tiles; ++i) {
        if (i) text += ",";
        text += R"({"id":"t)" + std::to_string(i) + R"(","camera_id":"c1","rect":[)" + std::to_string(i % 12) + "," +
                std::to_string(i / 12 % 12) + ",1,1]}";
    }
    text += R"(]}],"recents":[],"sidebar_hidden":false})";
    std::FILE* f = std::fopen((store::data_dir() / "config.json").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return text.size();
}

void report(const char* step, double ms) {
    if (ms < 0) std::printf("%-44s did not end within the limit, peak RSS %7.0f MiB\n", step, bench::peak_mib());
    else std::printf("%-44s %9.0f ms, peak RSS %7.0f MiB\n", step, ms, bench::peak_mib());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    bench::UiApp ui(argc, argv);
    const std::size_t bytes = write_config(o.tiles, o.name_bytes);
    std::printf("Configuration benchmark: one dashboard of %d tiles, a camera name of %zu bytes, config.json of %.1f "
                "MB, platform %s\n",
                o.tiles, o.name_bytes ? o.name_bytes : std::string("Portão").size(), static_cast<double>(bytes) / 1e6,
                QGuiApplication::platformName().toUtf8().constData());

    auto t0 = std::chrono::steady_clock::now();
    const store::Store read = store::Store::load_file();
    const double read_ms = bench::ms_since(t0);
    const std::size_t kept = read.dashboards.empty() ? 0 : read.dashboards[0].tiles.size();
    const std::size_t name = read.cameras.empty() ? 0 : read.cameras[0].name.size();
    report(("reading config.json (" + std::to_string(kept) + " tiles, a name of " + std::to_string(name) +
            " bytes kept)").c_str(), read_ms);

    t0 = std::chrono::steady_clock::now();
    bench::StartedProgram program;
    if (!program.window) return 1;
    const double started = bench::until_frame(program.window, t0, o.limit_s);
    report("start to the window's first frame", started);
    if (started < 0) std::_Exit(0);

    t0 = std::chrono::steady_clock::now();
    program.tarvo->go(app::Page::dashboard("d1"));
    report("opening the dashboard to its first frame", bench::until_frame(program.window, t0, o.limit_s));
    // Tearing down thousands of views is not what is measured.
    std::_Exit(0);
}
