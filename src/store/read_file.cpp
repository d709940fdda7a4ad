/*
 * Opens the file once and checks type and size on that same descriptor before reading in 64 KiB
 * steps, so a path replaced meanwhile cannot make the checks and the bytes belong to different
 * files.
 */
#include "store/read_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t max, bool& too_large) {
    too_large = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        too_large = static_cast<std::uint64_t>(st.st_size) > max;
        std::string text;
        char buf[65536];
        while (!too_large) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            if (n == 0) {
                // Only the end of the file fills `out`: a read error or growth past `max` leaves
                // it empty, so a partial text is never returned.
                out = std::move(text);
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
            // The file may have grown since its size was taken.
            too_large = text.size() > max;
        }
    }
    ::close(fd);
    return out;
}

}  // namespace store
