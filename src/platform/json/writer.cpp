/*
 * Writes JSON straight into a string, with no tree in between. Each value and key passes through
 * before_value, which places commas and line breaks from the stack of open levels and from
 * after_key_. Calls must therefore come in document order, with a key before each value in an
 * object and each begin matched by its end.
 */
#include "platform/json/writer.h"

#include <charconv>
#include <cmath>

#include "platform/utf8.h"

namespace tarvo::json {

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = utf8_sequence(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void append_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        // Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
        // negative.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t len = utf8_sequence(s, i);
            if (len == 0) {
                out += "\xef\xbf\xbd";
                // Skips just the one bad byte, so valid text right after it is kept.
                ++i;
            } else {
                out.append(s.substr(i, len));
                i += len;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0x0f];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::string float_text(float f) {
    if (!std::isfinite(f)) return "null";
    char buf[64];
    // Plain decimals for the magnitudes people read; exponents beyond them.
    // Both forms are the shortest that reads back as the same float.
    float mag = std::fabs(f);
    // Zero is named separately because it lies below the 1e-5 bound.
    bool plain = mag == 0.0f || (mag >= 1e-5f && mag < 1e16f);
    auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed)
                           : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    std::string s(buf, end);
    // Keeps a whole number recognisable as a float: 3 becomes "3.0", while 2.5 and 1e+16 already
    // show it.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

void Writer::newline() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void Writer::before_value() {
    // The key has already written the comma and line break for this pair, so its value follows
    // directly and clears the flag.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& l = levels_.back();
    if (!l.empty) out_ += ',';
    l.empty = false;
    if (pretty_) newline();
}

void Writer::key(std::string_view name) {
    before_value();
    append_string(out_, name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    // Runs before the new level is pushed, since the comma belongs to the enclosing container.
    before_value();
    out_ += '{';
    levels_.push_back({});
}

void Writer::end_object() {
    // Needs an open level; back() on an empty stack is undefined. The level is popped before
    // newline so that the closing brace lines up with the parent's indentation, and an empty
    // object stays "{}".
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newline();
    out_ += '}';
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    levels_.push_back({});
}

void Writer::end_array() {
    bool empty = levels_.back().empty;
    levels_.pop_back();
    if (pretty_ && !empty) newline();
    out_ += ']';
}

void Writer::string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

void Writer::uint(std::uint64_t n) {
    before_value();
    out_ += std::to_string(n);
}

void Writer::real(float f) {
    before_value();
    out_ += float_text(f);
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

}  // namespace tarvo::json
