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

bool plain(char c) { return c >= 0x20 && c < 0x7f; }

}  // namespace

bool needs_escaping(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (plain(text[i])) {
            ++i;
            continue;
        }
        if (c < 0x80) return true;  // C0 or DEL
        const std::size_t len = utf8_sequence(text, i);
        if (len == 0 || (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) return true;
        i += len;
    }
    return false;
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (plain(text[i])) out += text[i];
                else hex_byte(out, "\\x", c);
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence(text, i);
        if (len == 0) {
            hex_byte(out, "\\x", c);
            ++i;
        } else if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            hex_byte(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // U+0080 to U+009F
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace tarvo::log
