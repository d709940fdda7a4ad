#include "support/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo::testing {
namespace {

int threads_now() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

}  // namespace

SmallDisk::~SmallDisk() { unmount(); }

void SmallDisk::unmount() {
    if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
    at_.clear();
}

std::string SmallDisk::mount(const std::filesystem::path& at, std::uint64_t bytes) {
    if (threads_now() != 1) return "the process already runs threads (run this test in a process of its own)";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tarvo-small-disk", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    at_ = at;
    return "";
}

std::uint64_t SmallDisk::free_bytes() const {
    struct statvfs st {};
    if (::statvfs(at_.c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
}

bool SmallDisk::leave_free(std::uint64_t bytes) {
    const auto filler = at_ / ".filler";
    std::error_code ec;
    const std::uint64_t size = std::filesystem::exists(filler) ? std::filesystem::file_size(filler) : 0;
    const std::uint64_t target = size + free_bytes() - bytes;
    int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int rc = target > size ? ::posix_fallocate(fd, 0, static_cast<off_t>(target))
                           : ::ftruncate(fd, static_cast<off_t>(target));
    ::close(fd);
    return rc == 0;
}

void SmallDisk::clear() {
    std::error_code ec;
    std::filesystem::remove(at_ / ".filler", ec);
}

}  // namespace tarvo::testing
