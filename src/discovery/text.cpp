#include "discovery/text.h"

#include "platform/utf8.h"

namespace discovery {
namespace {

// Decodes the well-formed code point at s[i] of `len` bytes.
char32_t code_point(std::string_view s, size_t i, size_t len) {
    auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
    switch (len) {
    case 1: return at(0);
    case 2: return ((at(0) & 0x1f) << 6) | (at(1) & 0x3f);
    case 3: return ((at(0) & 0x0f) << 12) | ((at(1) & 0x3f) << 6) | (at(2) & 0x3f);
    default: return ((at(0) & 0x07) << 18) | ((at(1) & 0x3f) << 12) | ((at(2) & 0x3f) << 6) | (at(3) & 0x3f);
    }
}

bool white(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

// Length of the white-space character at s[i], 0 when there is none.
size_t white_at(std::string_view s, size_t i) {
    size_t len = tarvo::utf8_sequence(s, i);
    return len && white(code_point(s, i, len)) ? len : 0;
}

// Length of the character (or invalid byte) at s[i].
size_t step_at(std::string_view s, size_t i) {
    size_t len = tarvo::utf8_sequence(s, i);
    return len ? len : 1;
}

}  // namespace

std::string_view trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t w = white_at(s, begin);
        if (!w) break;
        begin += w;
    }
    // The end of the last character that is not white space.
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        size_t w = white_at(s, i);
        size_t step = w ? w : step_at(s, i);
        if (!w) end = i + step;
        i += step;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string_view> split_white(std::string_view s) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < s.size();) {
        size_t w = white_at(s, i);
        if (w) {
            if (i > start) pieces.push_back(s.substr(start, i - start));
            i += w;
            start = i;
        } else {
            i += step_at(s, i);
        }
    }
    if (start < s.size()) pieces.push_back(s.substr(start));
    return pieces;
}

}  // namespace discovery
