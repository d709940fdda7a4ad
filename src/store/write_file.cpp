#include "store/write_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace store {

bool write_all(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_replacing(const std::filesystem::path& path, std::string_view bytes, Sync sync,
                     const std::function<bool()>& before_rename) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Synced first when asked, so that the rename never exposes a file
    // whose content is not on the disk yet.
    bool ok = write_all(fd, bytes) && (sync == Sync::no || ::fsync(fd) == 0);
    if (::close(fd) != 0) ok = false;
    if (ok && before_rename) ok = before_rename();
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

}  // namespace store
