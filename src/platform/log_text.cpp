#include "platform/log_text.h"

#include "platform/utf8.h"

namespace tarvo::log {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void hex_byte(std::string& out, const char* prefix, unsigned char c) {
    out += prefix;
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
}

// The length of the character at `i` when it may be written as it is: a
// printable ASCII character, or a valid UTF-8 sequence that is no C1
// control. 0 when it must be escaped.
std::size_t shown_as_is(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return c >= 0x20 && c < 0x7f ? 1 : 0;
    const std::size_t len = utf8_sequence(text, i);
    if (len != 0 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) return 0;  // U+0080 to U+009F
    return len;
}

}  // namespace

bool needs_escaping(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = shown_as_is(text, i);
        if (len == 0) return true;
        i += len;
    }
    return false;
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t len = shown_as_is(text, i)) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x80 || utf8_sequence(text, i) == 0) {
                hex_byte(out, "\\x", c);  // C0, DEL, or a byte of no valid sequence
            } else {
                hex_byte(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // C1: two bytes
                ++i;
            }
        }
        ++i;
    }
    return out;
}

}  // namespace tarvo::log
