#include "store/id.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace store {
namespace {

[[noreturn]] void fatal_random(int err) {
    std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n", std::strerror(err));
    std::fflush(stderr);
    std::abort();
}

}  // namespace

std::string new_id() {
    unsigned char bytes[6];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            fatal_random(errno);
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}

bool id_fits_file_name(std::string_view id) {
    return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
           id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

}  // namespace store
