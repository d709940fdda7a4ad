// Log messages as bounded text that cannot steer a terminal, forge a line or
// hide what it says: every logger of tarvo::log passes its messages through
// escape_message before any sink sees them, so text from a device or the
// network (reason phrases, event codes, names, URLs, error bodies) is
// written as data, and no message writes more than a few kilobytes.
//
//   escape_message("404 \x1b[31m\r") == "404 \\x1b[31m\\r"
//   escape_message("\xe2\x80\xae" "gpj.exe") == "\\u202egpj.exe"
//   escape_message(thirty_megabytes)  // 4,096 bytes, then "… (31453184 bytes omitidos)"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo::log {

// The most bytes of escaped text a message writes before it is cut.
inline constexpr std::size_t kMaxMessageBytes = 4096;

// The text with every control and format character written out: "\n",
// "\r" and "\t" by name, the other C0 characters and DEL as "\xNN", the C1
// characters (U+0080 to U+009F), the format characters (those that steer
// the direction of text or are drawn as nothing: U+200E, U+202E, U+2066,
// U+200B, U+FEFF and the like) and the line and paragraph separators
// (U+2028, U+2029) as "\uNNNN" ("\UNNNNNNNN" beyond U+FFFF), and every byte
// that is no part of valid UTF-8 as "\xNN". All else, the backslash
// included, stays as it is.
//
// When the escaped text would pass `limit` bytes, it ends at the last whole
// character (or escape) that fits and "… (N bytes omitidos)" follows, N
// counting the bytes of `text` left out ("… (1 byte omitido)" for one).
std::string escape_message(std::string_view text, std::size_t limit = kMaxMessageBytes);

// Whether escape_message would change the text.
bool needs_escaping(std::string_view text, std::size_t limit = kMaxMessageBytes);

}  // namespace tarvo::log
