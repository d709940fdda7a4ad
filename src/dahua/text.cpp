/*
 * Trims views without copying and turns strictly decimal text into 32-bit numbers, so results of
 * trimming live only as long as the caller's text.
 */
#include "dahua/text.h"

#include <charconv>

namespace dahua {

std::string_view trim_space(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    // from_chars alone would accept "12x" as 12 up to the x.
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // 4294967296 passes the digit check but is out of range here.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace dahua
