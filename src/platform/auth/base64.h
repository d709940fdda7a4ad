// Base64 (RFC 4648, standard alphabet) for Basic authorization and SDP
// parameter sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::auth {

// Standard alphabet; padding optional; whitespace and anything else is an
// error (nullopt).
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);
std::string base64_encode(std::string_view data);

}  // namespace tarvo::auth
