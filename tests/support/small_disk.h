// A small file system for tests of what happens when the disk runs short: a
// tmpfs of a given size mounted over a folder, seen by the test's process
// alone (a mount namespace of its own, which needs root, as the test
// machines run). A mount namespace reaches only the threads started after
// it: mount before anything starts a thread (a peer, a runtime, Qt), in a
// process that runs this one test (ctest runs each case on its own).
//
//   SmallDisk disk;
//   if (auto why = disk.mount(folder, 64 << 20); !why.empty()) GTEST_SKIP() << why;
//   disk.leave_free(64 << 10);   // a filler file takes the rest
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvo::testing {

class SmallDisk {
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    // Mounts a tmpfs of `bytes` over `at` (0: a tmpfs without a size, which
    // reports 0 blocks). Empty on success, else why it could not be done.
    std::string mount(const std::filesystem::path& at, std::uint64_t bytes);

    // Grows or shrinks a filler file on the disk so that about `bytes` stay
    // free; false when that failed.
    bool leave_free(std::uint64_t bytes);
    // Removes the filler file.
    void clear();
    // Unmounts the disk (also done when this goes).
    void unmount();

    // Bytes free now.
    std::uint64_t free_bytes() const;

private:
    std::filesystem::path at_;
};

}  // namespace tarvo::testing
