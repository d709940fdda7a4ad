// Decimal numbers as the dialog reads them from texts: digits only, with
// an optional leading "+", within the type's range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dialog {

std::optional<std::uint32_t> read_u32(std::string_view text);
std::optional<std::uint16_t> read_u16(std::string_view text);

}  // namespace dialog
