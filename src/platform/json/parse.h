// Strict JSON reading on Boost.JSON: one value, surrounded only by JSON
// whitespace, with a member given twice in an object an error.
#pragma once

#include <cstddef>
#include <string_view>

#include <boost/json/value.hpp>

#include "platform/result.h"

namespace tarvo::json {

// Arrays and objects may nest this deep. No file or reply of ours comes near
// it, so unknown members are read whatever they hold; a hostile text nesting
// deeper is an error rather than a way to exhaust the stack.
inline constexpr std::size_t kMaxDepth = 1000;

tarvo::Result<boost::json::value> parse_strict(std::string_view text);

}  // namespace tarvo::json
