// Log messages as text that cannot steer a terminal or forge a line: every
// logger of tarvo::log passes its messages through escape_controls before
// any sink sees them, so text from a device or the network (reason phrases,
// event codes, names, URLs, error bodies) is written as data.
//
//   escape_controls("404 \x1b[31m\r") == "404 \\x1b[31m\\r"
#pragma once

#include <string>
#include <string_view>

namespace tarvo::log {

// The text with every control character written out: "\n", "\r" and "\t"
// by name, the other C0 characters and DEL as "\xNN", the C1 characters
// (U+0080 to U+009F) as "\u00NN", and every byte that is no part of valid
// UTF-8 as "\xNN". All else, the backslash included, stays as it is.
std::string escape_controls(std::string_view text);

// Whether escape_controls would change the text.
bool needs_escaping(std::string_view text);

}  // namespace tarvo::log
