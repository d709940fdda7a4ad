// One line of the dialog's scan list: the devices that answered discovery,
// one row per IP address whichever probe heard it, kept sorted by address,
// at most ScanRows::kMaxRows of them.
//
//   dialog::ScanRows rows;
//   if (auto m = rows.merge(found)) ...  // m->index: the row touched; none: dropped
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/found.h"

namespace dialog {

struct Row {
    discovery::Found found;            // the first reply for the IP, completed by later ones
    std::vector<std::string> sources;  // distinct probe names ("Intelbras", "ONVIF"), in arrival order

    bool operator==(const Row&) const = default;
};

// The sort key of an IP text: every "."-separated piece that reads as an
// unsigned 32-bit decimal number (digits, optional leading "+") shifts the
// key left by 8 bits and adds itself, wrapping; other pieces are skipped.
// Dotted IPv4 addresses thus sort numerically and a host name has key 0.
std::uint32_t address_key(std::string_view ip);

// Where a reply went: the index of its row, whether that row is new (the
// rows after it moved down by one) and whether anything of it changed.
struct Merge {
    std::size_t index = 0;
    bool inserted = false;
    bool changed = false;
};

// The scan's rows with an index by IP, so that a reply is merged in
// logarithmic time whatever the number of rows.
class ScanRows {
public:
    // More devices than any network the dialog is meant for: a flood of
    // replies can't make the list grow without bound.
    static constexpr std::size_t kMaxRows = 512;

    // Merges one reply. A known IP gains the reply's source when new to it,
    // an empty class takes the reply's, and an "Intelbras" reply sets the
    // HTTP port; vendor and model stay the first reply's and the order is
    // kept. A new IP becomes a new row after every row whose key is not
    // greater than its own, unless there are kMaxRows rows already: then the
    // reply is dropped and the result is empty.
    std::optional<Merge> merge(const discovery::Found& reply);
    // Where merge would put a reply of `ip` as a new row, without changing
    // anything: the rows from that index on would move down by one. None
    // when `ip` has a row already or the list is full. A list model tells
    // its views of the insertion at that index before merging.
    std::optional<std::size_t> new_row_at(const std::string& ip) const;

    // The row whose IP is `ip`, or null.
    const Row* find(const std::string& ip) const;

    const std::vector<Row>& rows() const { return rows_; }

private:
    // A row's place in the order: its address key, then its arrival.
    struct Place {
        std::uint32_t key = 0;
        std::uint64_t arrival = 0;
        auto operator<=>(const Place&) const = default;
    };
    std::optional<std::size_t> index_of(const std::string& ip) const;

    std::vector<Row> rows_;
    std::vector<Place> places_;  // one per row, in the rows' order
    std::unordered_map<std::string, std::uint64_t> arrival_;  // by IP
};

// The row's second line: its sources joined by " · ", then " · {class}"
// when the class is not empty.
std::string detail_line(const Row& row);

// The row's address: the IP, followed by ":{port}" when the HTTP port is
// not 80.
std::string address_text(const Row& row);

// The row whose IP is `ip`, or null.
const Row* find_row(const std::vector<Row>& rows, std::string_view ip);

}  // namespace dialog
