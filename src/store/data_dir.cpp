/*
 * Works out where the program's files live and moves the folder of earlier versions to its new
 * place. Both data_dir and move_old_data_dir compute the places afresh and ask only_old_exists
 * which one counts, so no result is cached and a move takes effect at the next call. Environment
 * variables come first, then the home folder, then a path relative to the current folder.
 */
#include "store/data_dir.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "platform/log.h"

namespace store {
namespace fs = std::filesystem;
namespace {

// Fallback for a missing or empty HOME: the home folder in the user's passwd entry, or none when
// the lookup fails or the field is empty.
std::optional<std::string> home_from_user_database() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd pw{};
        passwd* found = nullptr;
        int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
        // ERANGE means the entry did not fit, so the buffer doubles and the lookup repeats; from 1
        // MiB on it gives up.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
            return std::nullopt;
        // pw_dir points into buf, so the text is copied out before buf goes.
        return std::string(found->pw_dir);
    }
}

std::optional<fs::path> home() {
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') return fs::path(h);
    if (auto h = home_from_user_database()) return fs::path(*h);
    return std::nullopt;
}

// "Tarvo" inside the folder `variable` names when it is an absolute path,
// else inside `fallback` under the home folder, else inside ".".
fs::path base_dir_folder(const char* variable, const char* fallback, const std::optional<fs::path>& home) {
    if (const char* v = std::getenv(variable); v != nullptr && fs::path(v).is_absolute()) return fs::path(v) / "Tarvo";
    if (home) return *home / fallback / "Tarvo";
    return fs::path("Tarvo");
}

struct DataPlaces {
    fs::path current;
    std::optional<fs::path> old;  // where earlier versions kept their files
};

DataPlaces data_places() {
    const auto h = home();
    DataPlaces places{base_dir_folder("XDG_DATA_HOME", ".local/share", h), std::nullopt};
    // Without a home folder old stays empty, and only_old_exists is then false.
    if (h) places.old = *h / "Library/Application Support/Tarvo";
    return places;
}

// Whether the folder of earlier versions is still where it was while the
// data folder is not there yet.
bool only_old_exists(const DataPlaces& places) {
    // symlink_status does not follow links, so even a dangling link at the new place counts as
    // existing.
    std::error_code ec;
    return places.old && !fs::exists(fs::symlink_status(places.current, ec)) && fs::is_directory(*places.old, ec);
}

}  // namespace

fs::path data_dir() {
    const DataPlaces places = data_places();
    // Must come before the creation below: once the new folder exists, only_old_exists turns false
    // and the files in the old one would no longer be found.
    if (only_old_exists(places)) return *places.old;
    std::error_code ec;
    fs::create_directories(places.current, ec);
    return places.current;
}

fs::path cache_dir() { return base_dir_folder("XDG_CACHE_HOME", ".cache", home()); }

void move_old_data_dir() {
    const DataPlaces places = data_places();
    if (!only_old_exists(places)) {
        // Files left at the old place would otherwise be missed without a word.
        std::error_code ec;
        // When both paths lead to the same folder, through a link for example, nothing was left
        // behind and nothing is logged.
        if (places.old && fs::is_directory(*places.old, ec) && !fs::equivalent(*places.old, places.current, ec))
            tarvo::log::store().info("pasta antiga {} deixada intacta: a pasta de dados {} já existe",
                                     places.old->string(), places.current.string());
        return;
    }
    std::error_code ec;
    // Only the parent is created, since rename needs it to exist and brings the last folder
    // itself.
    fs::create_directories(places.current.parent_path(), ec);
    // A failure to create the parent skips the rename and is reported by the same message below.
    if (!ec) fs::rename(*places.old, places.current, ec);
    if (ec)
        tarvo::log::store().info("pasta de dados continua em {}: não foi possível movê-la para {}: {}",
                                 places.old->string(), places.current.string(), ec.message());
    else
        tarvo::log::store().info("pasta de dados movida de {} para {}", places.old->string(), places.current.string());
}

}  // namespace store
