// The JSON form of the configuration records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "store/store.h"

namespace store::json {

// The configuration file's text: pretty, no final line feed.
std::string store_text(const Store& s);
// A dashboard that held more tiles than kMaxTiles in the text.
struct CutDashboard {
    std::string name;
    std::size_t dropped = 0;  // tiles left out
};

// Parses a whole configuration text (whitespace allowed around the value).
// Each dashboard keeps its first kMaxTiles tiles; those beyond are left
// unread, and the dashboards that lost some are added to `cut` when given.
tarvo::Result<Store> parse_store(std::string_view text, std::vector<CutDashboard>* cut = nullptr);

}  // namespace store::json
