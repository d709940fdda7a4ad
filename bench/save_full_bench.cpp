// Full-disk save benchmark: the first save after a reading that cut the
// configuration happens while the disk is full. The data folder lies on a
// small tmpfs of its own (a private mount namespace: run as root) holding a
// config.json of 20 cameras, one with a name of 1,500 characters (reading
// keeps 1,000), and earlier copies config.json.original and config.json.bad.
// The run loads it, fills the disk, saves, starts again (loads the file
// anew), frees the disk and saves once more, as the program would. Prints
// after each step whether config.json is the file as it was, the cameras a
// start reads from it, and every copy beside it with whether it is
// unchanged (or which content it holds).
//
//   save_full_bench [--size-mib 8]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "args.h"
#include "platform/log.h"
#include "small_home.h"
#include "store/data_dir.h"
#include "store/records_json.h"
#include "store/store.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

std::string read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_whole(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct Files {
    fs::path data;
    std::string original_config;              // config.json as the run found it
    std::map<std::string, std::string> earlier;  // copies there before the run

    // One line: config.json, the cameras a start reads, every copy.
    void print(const char* step) const {
        const fs::path config = data / "config.json";
        std::printf("%-34s config.json: ", step);
        if (!fs::exists(config)) std::printf("missing");
        else if (read_whole(config) == original_config) std::printf("as found (whole)");
        else std::printf("rewritten, %zu bytes", static_cast<std::size_t>(fs::file_size(config)));
        std::printf("; a start reads %zu cameras; copies:", store::Store::load_file().cameras.size());
        for (const auto& entry : fs::directory_iterator(data)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("config.json.")) continue;
            const std::string text = read_whole(entry.path());
            const auto before = earlier.find(name);
            const bool as_found = text == original_config;
            const char* what = before == earlier.end() ? (as_found ? "= config.json as found" : "other")
                               : before->second == text ? "unchanged"
                               : as_found               ? "REPLACED by config.json as found"
                                                        : "CHANGED";
            std::printf(" %s (%s)", name.c_str(), what);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int size_mib = 8;
    bench::Args args(argc, argv, "usage: save_full_bench [--size-mib 8]");
    while (args.next()) {
        if (args.is("--size-mib")) size_mib = args.integer();
        else args.fail();
    }
    tarvo::testing::SmallDisk disk;  // before any thread starts
    const fs::path home = bench::use_small_home(disk, "tarvo-save-full", size_mib);
    tarvo::log::init();

    Files files{store::data_dir(), {}, {{"config.json.original", "older original"}, {"config.json.bad", "older bad"}}};
    store::Store found;
    for (int i = 0; i < 20; ++i)
        found.cameras.push_back({"c" + std::to_string(i), "Câmera " + std::to_string(i), "10.0.0." + std::to_string(i),
                                 554, 80, "admin", 1, std::nullopt});
    found.cameras[0].name = std::string(1500, 'n');
    files.original_config = store::json::store_text(found);
    write_whole(files.data / "config.json", files.original_config);
    for (const auto& [name, text] : files.earlier) write_whole(files.data / name, text);

    std::printf("Full-disk save benchmark: data folder on a %d MiB tmpfs\n", size_mib);
    files.print("found:");
    store::Store run = store::Store::load_file();
    if (!disk.leave_free(0)) std::fprintf(stderr, "could not fill the disk\n");
    std::printf("disk filled: %llu bytes free\n", static_cast<unsigned long long>(disk.free_bytes()));
    run.sidebar_hidden = true;
    run.save();
    files.print("save on the full disk:");

    store::Store restarted = store::Store::load_file();
    restarted.sidebar_hidden = true;
    restarted.save();
    files.print("after a restart, save (still full):");

    disk.clear();
    restarted.save();
    files.print("room back, save:");
    const std::string saved = read_whole(files.data / "config.json");
    std::printf("config.json saved with the change: %s\n",
                saved.find("\"sidebar_hidden\": true") != std::string::npos ? "yes" : "no");

    disk.unmount();
    std::error_code ec;
    fs::remove(home, ec);
    return 0;
}
