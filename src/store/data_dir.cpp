#include "store/data_dir.h"

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace store {
namespace {

std::optional<std::string> home_from_user_database() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    for (;;) {
        passwd pw{};
        passwd* found = nullptr;
        int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0')
            return std::nullopt;
        return std::string(found->pw_dir);
    }
}

}  // namespace

std::filesystem::path data_dir() {
    std::optional<std::string> home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') home = h;
    else home = home_from_user_database();
    std::filesystem::path base = home ? std::filesystem::path(*home) / "Library/Application Support"
                                      : std::filesystem::path(".");
    std::filesystem::path dir = base / "Tarvo";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

}  // namespace store
