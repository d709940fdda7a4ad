// Text helpers of the reply readers: trimming and splitting at Unicode
// white space (the White_Space property: ASCII blanks
// and controls \t..\r, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000).
#pragma once

#include <string_view>
#include <vector>

namespace discovery {

// `s` without white space at either end.
std::string_view trim(std::string_view s);

// The non-empty pieces of `s` between runs of white space.
std::vector<std::string_view> split_white(std::string_view s);

}  // namespace discovery
