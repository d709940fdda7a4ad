// The JSON form of the configuration records.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "store/store.h"

namespace store::json {

// The configuration file's text: pretty, no final line feed.
std::string store_text(const Store& s);
// Parses a whole configuration text (whitespace allowed around the value).
tarvo::Result<Store> parse_store(std::string_view text);

}  // namespace store::json
