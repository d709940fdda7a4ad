// Strict JSON reading on Boost.JSON: one value, surrounded only by JSON
// whitespace, with a member given twice in an object an error.
#pragma once

#include <string_view>

#include <boost/json/value.hpp>

#include "platform/result.h"

namespace tarvo::json {

tarvo::Result<boost::json::value> parse_strict(std::string_view text);

}  // namespace tarvo::json
