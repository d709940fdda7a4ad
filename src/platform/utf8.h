// UTF-8 checks for text read from peers, and cuts that keep it UTF-8.
//
//   std::string text = tarvo::utf8_lossy(bytes);   // always valid UTF-8
//   std::string_view start = tarvo::utf8_cut_bytes(text, 256);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// Length of the well-formed UTF-8 sequence starting at s[i] (no overlongs,
// surrogates or values beyond U+10FFFF), or 0 when none starts there.
std::size_t utf8_sequence(std::string_view s, std::size_t i);

// `bytes` as UTF-8 text: each maximal ill-formed part (a lone byte, or the
// start of a sequence cut short) becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The longest start of the UTF-8 `text` that has at most `max_bytes` bytes
// and does not end inside a character: `text` itself when it is short enough.
std::string_view utf8_cut_bytes(std::string_view text, std::size_t max_bytes);

// The start of the UTF-8 `text` holding its first `max_chars` characters
// (code points): `text` itself when it has no more.
std::string_view utf8_cut_chars(std::string_view text, std::size_t max_chars);

}  // namespace tarvo
