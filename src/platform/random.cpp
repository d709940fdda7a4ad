/*
 * Fills buffers from the kernel's random source and formats 16 such bytes as a UUID. Any failure
 * but an interrupted call prints its reason and aborts, so callers have no error to check.
 */
#include "platform/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace tarvo {
namespace {

[[noreturn]] void fatal_random(int err) {
    std::fprintf(stderr, "could not retrieve random bytes for uuid: %s\n", std::strerror(err));
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void random_bytes(std::span<unsigned char> out) {
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so each round continues behind those
    // already written.
    while (got < out.size()) {
        ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            fatal_random(errno);
        }
        got += static_cast<size_t>(n);
    }
}

std::string uuid_v4() {
    unsigned char b[16];
    random_bytes(b);
    // The mask keeps the low four random bits: 0xff becomes 0x4f.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < sizeof b; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0f];
    }
    return out;
}

}  // namespace tarvo
