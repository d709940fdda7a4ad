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

Merge merge(std::vector<Row>& rows, const discovery::Found& reply) {
    auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.found.ip == reply.ip; });
    if (same != rows.end()) {
        Row& row = *same;
        if (std::find(row.sources.begin(), row.sources.end(), reply.source) == row.sources.end())
            row.sources.push_back(reply.source);
        if (row.found.device_class.empty()) row.found.device_class = reply.device_class;
        if (reply.source == "Intelbras") row.found.http_port = reply.http_port;
        return {static_cast<std::size_t>(same - rows.begin()), false};
    }
    // The rows are sorted, so a stable sort after appending puts the new row
    // after the last row whose key is not greater than its own.
    const std::uint32_t key = address_key(reply.ip);
    auto at = std::upper_bound(rows.begin(), rows.end(), key,
                               [](std::uint32_t k, const Row& r) { return k < address_key(r.found.ip); });
    at = rows.insert(at, Row{reply, {reply.source}});
    return {static_cast<std::size_t>(at - rows.begin()), true};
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

const Row* find_row(const std::vector<Row>& rows, std::string_view ip) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.found.ip == ip; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace dialog
