// A benchmark's home folder on a small file system of its own: the
// program's data and cache folders inside it, on `size_mib` MiB of tmpfs.
// Mount before anything starts a thread; needs root. Exits with a message
// when the mount fails.
//
//   tarvo::testing::SmallDisk disk;
//   bench::use_small_home(disk, "tarvo-disk", 300);
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "home.h"
#include "support/small_disk.h"

namespace bench {

// The home folder made under the temporary folder as `name`-<pid>.
inline std::filesystem::path use_small_home(tarvo::testing::SmallDisk& disk, const std::string& name, int size_mib) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    if (std::string why = disk.mount(home, std::uint64_t(size_mib) << 20); !why.empty()) {
        std::fprintf(stderr, "%s (the benchmark needs root)\n", why.c_str());
        std::exit(1);
    }
    use_home(home.string());
    return home;
}

}  // namespace bench
