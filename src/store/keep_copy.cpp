#include "store/keep_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "store/write_file.h"

namespace store {
namespace fs = std::filesystem;
namespace {

fs::path numbered(const fs::path& name, int n) {
    if (n == 0) return name;
    fs::path out = name;
    out += "." + std::to_string(n);
    return out;
}

tarvo::Error system_error(int code, const fs::path& path) {
    return tarvo::Error(std::error_code(code, std::generic_category()).message()).context(path.string());
}

// Copies the bytes of `from` into a new file under the first free name from
// the `n`th on (O_EXCL: an existing file stays). On failure the new file
// goes again.
tarvo::Result<std::optional<fs::path>> copy_bytes(const fs::path& from, const fs::path& name, int n) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (errno == ENOENT) return std::optional<fs::path>();
        return system_error(errno, from);
    }
    struct stat st {};
    if (::fstat(in, &st) != 0) st.st_mode = 0666;
    for (; n <= kMaxCopyNumber; ++n) {
        const fs::path to = numbered(name, n);
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0666);
        if (out < 0 && errno == EEXIST) continue;
        if (out < 0) {
            int e = errno;
            ::close(in);
            return system_error(e, to);
        }
        int e = 0;
        char buf[65536];
        for (;;) {
            ssize_t got = ::read(in, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) e = errno;
            if (got <= 0) break;
            if (!write_all(out, std::string_view(buf, static_cast<std::size_t>(got)))) {
                e = errno;
                break;
            }
        }
        if (e == 0 && ::fsync(out) != 0) e = errno;
        if (::close(out) != 0 && e == 0) e = errno;
        ::close(in);
        if (e == 0) return std::optional<fs::path>(to);
        ::unlink(to.c_str());
        return system_error(e, to);
    }
    ::close(in);
    return system_error(EEXIST, numbered(name, kMaxCopyNumber));
}

}  // namespace

std::optional<fs::path> free_name(const fs::path& name) {
    for (int n = 0; n <= kMaxCopyNumber; ++n) {
        const fs::path candidate = numbered(name, n);
        struct stat st {};
        // Anything that stops a look at the name (no permission, say) counts
        // as taken: the copy never goes where a file might be.
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
    return std::nullopt;
}

tarvo::Result<std::optional<fs::path>> keep_copy(const fs::path& file, const fs::path& name) {
    for (int n = 0; n <= kMaxCopyNumber; ++n) {
        const fs::path to = numbered(name, n);
        // A second name for the same bytes: takes no room for them, and
        // fails rather than replace a file already there.
        if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return std::optional<fs::path>(to);
        switch (errno) {
        case EEXIST: continue;
        case ENOENT: {
            struct stat st {};
            if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return std::optional<fs::path>();
            return system_error(ENOENT, to);
        }
        // A file system without hard links (or the file's bytes elsewhere,
        // behind a symbolic link): the bytes are copied instead.
        case EPERM:
        case EOPNOTSUPP:
        case EXDEV:
        case EMLINK: return copy_bytes(file, name, n);
        default: return system_error(errno, to);
        }
    }
    return system_error(EEXIST, numbered(name, kMaxCopyNumber));
}

}  // namespace store
