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
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            fatal_random(errno);
        }
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string simple;
    simple.reserve(32);
    for (unsigned char b : bytes) {
        simple += kHex[b >> 4];
        simple += kHex[b & 0x0f];
    }
    return simple.substr(0, 12);
}

bool id_fits_file_name(std::string_view id) {
    return id.find('/') == std::string_view::npos && id.find('\\') == std::string_view::npos &&
           id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

}  // namespace store
