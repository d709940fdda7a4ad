/*
 * Parses unsigned decimals strictly: the whole text must be a number, and read_u16 narrows what
 * read_u32 accepted.
 */
#include "dialog/number.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dialog {

std::optional<std::uint32_t> read_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Only one "+" was removed, so "++5" fails here, as do "+", "-1" and " 5".
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Catches overflow: "4294967296" is all digits but doesn't fit.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::uint16_t> read_u16(std::string_view text) {
    auto n = read_u32(text);
    if (!n || *n > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

}  // namespace dialog
