// Our own JSON writer: the exact layouts of Tarvo's files. Pretty output
// indents by two spaces per level, puts ": " between a name and its value,
// writes an empty list as "[]" and ends without a line feed; compact output
// has no whitespace at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::json {

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Names the next value of the open object.
    void key(std::string_view name);

    void string(std::string_view s);
    void uint(std::uint64_t n);
    // Shortest text that reads back as the same float; a whole number keeps
    // ".0". Callers keep values finite; a non-finite one is written as null.
    void real(float f);
    void boolean(bool b);
    void null();

    std::string take() { return std::move(out_); }

private:
    void before_value();
    void newline();

    bool pretty_;
    std::string out_;
    struct Level {
        bool empty = true;
    };
    std::vector<Level> levels_;
    bool after_key_ = false;
};

// `s` as a JSON string literal: quotation mark, reverse solidus and control
// characters escaped, other characters kept as UTF-8. Byte sequences that are
// not valid UTF-8 become U+FFFD, so the output is always valid UTF-8.
void append_string(std::string& out, std::string_view s);

// Whether the bytes are valid UTF-8 (no overlongs, surrogates or values
// beyond U+10FFFF).
bool is_valid_utf8(std::string_view s);

// The float's text as `Writer::real` writes it.
std::string float_text(float f);

}  // namespace tarvo::json
