#include "platform/log_text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace tarvo::log {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void hex_byte(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
}

// The code point of the valid UTF-8 sequence of `len` bytes at text[i].
char32_t code_point(std::string_view text, std::size_t i, std::size_t len) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (len == 1) return byte(0);
    char32_t cp = byte(0) & (0xffu >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (byte(k) & 0x3fu);
    return cp;
}

// Characters that are valid text but are written as an escape: the C1
// controls, the format characters (Unicode's category Cf: marks that steer
// the direction of text, joiners and other characters drawn as nothing) and
// the line and paragraph separators, which some terminals and viewers take
// for a line end.
bool hidden(char32_t cp) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kRanges[] = {
        {0x0080, 0x009f},    {0x00ad, 0x00ad},    {0x0600, 0x0605},    {0x061c, 0x061c},
        {0x06dd, 0x06dd},    {0x070f, 0x070f},    {0x0890, 0x0891},    {0x08e2, 0x08e2},
        {0x180e, 0x180e},    {0x200b, 0x200f},    {0x2028, 0x202e},    {0x2060, 0x206f},
        {0xfeff, 0xfeff},    {0xfff9, 0xfffb},    {0x110bd, 0x110bd},  {0x110cd, 0x110cd},
        {0x13430, 0x1343f},  {0x1bca0, 0x1bca3},  {0x1d173, 0x1d17a},  {0xe0001, 0xe0001},
        {0xe0020, 0xe007f},
    };
    if (cp < 0x80) return false;
    for (const Range& r : kRanges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

// The length of the character at `i` when it may be written as it is: a
// printable ASCII character, or a valid UTF-8 sequence of a character that
// is not hidden. 0 when it must be escaped.
std::size_t shown_as_is(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return c >= 0x20 && c < 0x7f ? 1 : 0;
    const std::size_t len = utf8_sequence(text, i);
    return len != 0 && hidden(code_point(text, i, len)) ? 0 : len;
}

// Writes the escape of the character at `i`, which is not shown as it is;
// returns how many bytes of `text` it stands for.
std::size_t write_escape(std::string& out, std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case '\n': out += "\\n"; return 1;
    case '\r': out += "\\r"; return 1;
    case '\t': out += "\\t"; return 1;
    default: break;
    }
    const std::size_t len = c < 0x80 ? 0 : utf8_sequence(text, i);
    if (len == 0) {
        out += "\\x";  // C0, DEL, or a byte of no valid sequence
        hex_byte(out, c);
        return 1;
    }
    const char32_t cp = code_point(text, i, len);
    out += cp > 0xffff ? "\\U00" : "\\u";
    if (cp > 0xffff) hex_byte(out, static_cast<unsigned char>(cp >> 16));
    hex_byte(out, static_cast<unsigned char>(cp >> 8));
    hex_byte(out, static_cast<unsigned char>(cp));
    return len;
}

}  // namespace

bool needs_escaping(std::string_view text, std::size_t limit) {
    if (text.size() > limit) return true;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = shown_as_is(text, i);
        if (len == 0) return true;
        i += len;
    }
    return false;
}

std::string escape_message(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 32);
    std::string escape;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t len = shown_as_is(text, i)) {
            if (out.size() + len > limit) break;
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        escape.clear();
        const std::size_t len = write_escape(escape, text, i);
        if (out.size() + escape.size() > limit) break;
        out += escape;
        i += len;
    }
    if (const std::size_t left = text.size() - i; left == 1) out += "… (1 byte omitido)";
    else if (left > 1) out += "… (" + std::to_string(left) + " bytes omitidos)";
    return out;
}

}  // namespace tarvo::log
