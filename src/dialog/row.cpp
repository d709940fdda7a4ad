/*
 * Keeps the scan rows sorted by address while replies arrive in any order. Each IP gets an arrival
 * number once, and its address key with that number forms a unique place; places_ mirrors rows_
 * index by index, so a binary search in places_ gives the row's position. A reply for a known IP
 * completes its row where it stands, and another one is inserted at the position new_row_at
 * computes. Free functions format a row and search a plain vector of rows.
 */
#include "dialog/row.h"

#include <algorithm>

#include "dialog/number.h"

namespace dialog {

std::uint32_t address_key(std::string_view ip) {
    std::uint32_t key = 0;
    for (;;) {
        const std::size_t dot = ip.find('.');
        if (auto n = read_u32(ip.substr(0, dot))) key = key * 256u + *n;
        if (dot == std::string_view::npos) break;
        ip.remove_prefix(dot + 1);
    }
    return key;
}

std::optional<std::size_t> ScanRows::index_of(const std::string& ip) const {
    const auto known = arrival_.find(ip);
    if (known == arrival_.end()) return std::nullopt;
    const Place place{address_key(ip), known->second};
    // The arrival number makes the place unique, so the lower bound is exactly this IP's entry,
    // even among host names sharing key 0.
    return static_cast<std::size_t>(std::lower_bound(places_.begin(), places_.end(), place) - places_.begin());
}

const Row* ScanRows::find(const std::string& ip) const {
    const auto at = index_of(ip);
    return at ? &rows_[*at] : nullptr;
}

std::optional<Merge> ScanRows::merge(const discovery::Found& reply) {
    if (const auto at = index_of(reply.ip)) {
        Row& row = rows_[*at];
        bool changed = false;
        if (std::find(row.sources.begin(), row.sources.end(), reply.source) == row.sources.end()) {
            row.sources.push_back(reply.source);
            changed = true;
        }
        if (row.found.device_class.empty() && !reply.device_class.empty()) {
            row.found.device_class = reply.device_class;
            changed = true;
        }
        // Only this source may replace the port; another probe's reply leaves it untouched.
        if (reply.source == "Intelbras" && row.found.http_port != reply.http_port) {
            row.found.http_port = reply.http_port;
            changed = true;
        }
        return Merge{*at, false, changed};
    }
    const std::optional<std::size_t> at = new_row_at(reply.ip);
    if (!at) return std::nullopt;
    // Rows are never removed, so the map's size is an unused arrival number. It must be read
    // before the emplace below.
    const Place place{address_key(reply.ip), arrival_.size()};
    // places_, rows_ and arrival_ must change together: index_of searches one and its result
    // indexes another.
    places_.insert(places_.begin() + static_cast<std::ptrdiff_t>(*at), place);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(*at), Row{reply, {reply.source}});
    arrival_.emplace(reply.ip, place.arrival);
    return Merge{*at, true, true};
}

std::optional<std::size_t> ScanRows::new_row_at(const std::string& ip) const {
    if (rows_.size() >= kMaxRows || arrival_.contains(ip)) return std::nullopt;
    // Arrivals only grow, so the new row goes after every row of its key.
    const Place place{address_key(ip), arrival_.size()};
    return static_cast<std::size_t>(std::upper_bound(places_.begin(), places_.end(), place) - places_.begin());
}

std::string detail_line(const Row& row) {
    std::string out;
    for (const std::string& s : row.sources) {
        if (!out.empty()) out += " · ";
        out += s;
    }
    if (!row.found.device_class.empty()) out += " · " + row.found.device_class;
    return out;
}

std::string address_text(const Row& row) {
    if (row.found.http_port == 80) return row.found.ip;
    return row.found.ip + ":" + std::to_string(row.found.http_port);
}

// A linear search, for row lists that come without the index of ScanRows.
const Row* find_row(const std::vector<Row>& rows, std::string_view ip) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.found.ip == ip; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace dialog
