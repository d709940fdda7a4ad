// UTF-8 checks for text read from peers.
//
//   std::string text = tarvo::utf8_lossy(bytes);   // always valid UTF-8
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

}  // namespace tarvo
