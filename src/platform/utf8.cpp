#include "platform/utf8.h"

namespace tarvo {
namespace {

// Range of the byte after a lead byte, and the sequence's length; length 0
// for a byte that cannot start a sequence.
struct Lead {
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xbf;
};

Lead lead_of(unsigned char c) {
    Lead l;
    if (c < 0x80) l.len = 1;
    else if (c >= 0xc2 && c <= 0xdf) l.len = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        l.len = 3;
        if (c == 0xe0) l.lo = 0xa0;
        if (c == 0xed) l.hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        l.len = 4;
        if (c == 0xf0) l.lo = 0x90;
        if (c == 0xf4) l.hi = 0x8f;
    }
    return l;
}

// How many bytes from s[i] on form a valid start of the lead's sequence
// (the lead included): its length when the sequence is whole.
std::size_t valid_prefix(std::string_view s, std::size_t i, const Lead& l) {
    std::size_t k = 1;
    for (; k < l.len && i + k < s.size(); ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        unsigned char lo = k == 1 ? l.lo : 0x80, hi = k == 1 ? l.hi : 0xbf;
        if (b < lo || b > hi) break;
    }
    return k;
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

}  // namespace

std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    Lead l = lead_of(static_cast<unsigned char>(s[i]));
    if (l.len == 0) return 0;
    return valid_prefix(s, i, l) == l.len ? l.len : 0;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Lead l = lead_of(static_cast<unsigned char>(bytes[i]));
        std::size_t n = l.len == 0 ? 1 : valid_prefix(bytes, i, l);
        if (n == l.len) {
            out.append(bytes.substr(i, n));
        } else {
            out += "\xef\xbf\xbd";
        }
        i += n;
    }
    return out;
}

std::string_view utf8_cut_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t n = max_bytes;
    while (n > 0 && continuation(text[n])) --n;
    return text.substr(0, n);
}

std::string_view utf8_cut_chars(std::string_view text, std::size_t max_chars) {
    // A character starts at every byte that is not a continuation byte.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continuation(text[i])) continue;
        if (chars++ == max_chars) return text.substr(0, i);
    }
    return text;
}

}  // namespace tarvo
