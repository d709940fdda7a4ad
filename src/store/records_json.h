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

// What reading left out of a configuration text.
struct Cuts {
    std::vector<CutDashboard> dashboards;  // tiles past kMaxTiles
    // Where a text longer than kMaxTextChars characters was cut, as the
    // member's place in the file: "cameras[0].name".
    std::vector<std::string> texts;

    bool empty() const { return dashboards.empty() && texts.empty(); }
};

// Parses a whole configuration text (whitespace allowed around the value).
// Each dashboard keeps its first kMaxTiles tiles, those beyond left unread,
// and every text its first kMaxTextChars characters; a text that reads as a
// whole reports what was cut in `cuts`, when given.
tarvo::Result<Store> parse_store(std::string_view text, Cuts* cuts = nullptr);

}  // namespace store::json
