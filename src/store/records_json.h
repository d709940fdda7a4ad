// The JSON form of the configuration records.
#pragma once

#include <boost/json/value.hpp>

#include "platform/result.h"
#include "store/json_writer.h"
#include "store/records.h"
#include "store/store.h"

namespace store::json {

tarvo::Result<Camera> read_camera(const boost::json::value& v);
tarvo::Result<Rect> read_rect(const boost::json::value& v);
tarvo::Result<Tile> read_tile(const boost::json::value& v);
tarvo::Result<Dashboard> read_dashboard(const boost::json::value& v);
tarvo::Result<Quality> read_quality(const boost::json::value& v);
// The Store's four file members; the vault is left empty.
tarvo::Result<Store> read_store(const boost::json::value& v);

void write(Writer& w, const Camera& c);
void write(Writer& w, const Rect& r);
void write(Writer& w, const Tile& t);
void write(Writer& w, const Dashboard& d);
void write(Writer& w, Quality q);
void write(Writer& w, const Store& s);

// The configuration file's text: pretty, no final line feed.
std::string store_text(const Store& s);
// Parses a whole configuration text (whitespace allowed around the value).
tarvo::Result<Store> parse_store(std::string_view text);

}  // namespace store::json
