// Text helpers of the device readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dahua {

// `s` without ASCII white space (blank, tab, line feed, vertical tab, form
// feed, carriage return) at either end.
std::string_view trim_space(std::string_view s);

// A decimal unsigned 32-bit number: digits only after an optional "+", not
// empty, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s);

}  // namespace dahua
