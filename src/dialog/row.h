// One line of the dialog's scan list: the devices that answered discovery,
// one row per IP address whichever probe heard it, kept sorted by address.
//
//   std::vector<dialog::Row> rows;
//   dialog::Merge m = dialog::merge(rows, found);  // m.index: the row touched
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// Where a reply went: the index of its row, and whether that row is new
// (the rows after it moved down by one).
struct Merge {
    std::size_t index = 0;
    bool inserted = false;
};

// Merges one reply into rows sorted by address key. A known IP gains the
// reply's source when new to it, an empty class takes the reply's, and an
// "Intelbras" reply sets the HTTP port; vendor and model stay the first
// reply's and the order is kept. A new IP becomes a new row after every
// row whose key is not greater than its own.
Merge merge(std::vector<Row>& rows, const discovery::Found& reply);

// The row's second line: its sources joined by " · ", then " · {class}"
// when the class is not empty.
std::string detail_line(const Row& row);

// The row's address: the IP, followed by ":{port}" when the HTTP port is
// not 80.
std::string address_text(const Row& row);

// The row whose IP is `ip`, or null.
const Row* find_row(const std::vector<Row>& rows, std::string_view ip);

}  // namespace dialog
