#include "discovery/dh_reply.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include <boost/json/stream_parser.hpp>
#include <boost/json/value.hpp>

#include "discovery/text.h"
#include "platform/text.h"

namespace discovery {

namespace json = boost::json;

namespace {

constexpr std::uint16_t kDefaultHttpPort = 80;
constexpr std::size_t kHeaderSize = 32;
constexpr std::string_view kMagic = "DHIP";  // bytes 4 to 7 of the header

// info's member `name` when it is a string, trimmed; else empty.
std::string_view text_member(const json::object* info, std::string_view name) {
    if (!info) return {};
    const json::value* v = info->if_contains(name);
    if (!v || !v->is_string()) return {};
    const json::string& s = v->get_string();
    return trim(std::string_view(s.data(), s.size()));
}

std::uint16_t http_port(const json::object* info) {
    const json::value* v = info ? info->if_contains("HttpPort") : nullptr;
    if (!v) return kDefaultHttpPort;
    constexpr auto kMax = std::numeric_limits<std::uint16_t>::max();
    if (v->is_int64() && v->get_int64() >= 0 && v->get_int64() <= kMax) return static_cast<std::uint16_t>(v->get_int64());
    if (v->is_uint64() && v->get_uint64() <= kMax) return static_cast<std::uint16_t>(v->get_uint64());
    // Negative, fractional, a string, or too large for a port: not given.
    return kDefaultHttpPort;
}

// The reported address when it can serve as a host: a dotted IPv4 address
// other than 0.0.0.0. Anything else would send later requests astray.
std::string ip_of(const json::value& info, std::string_view source) {
    boost::system::error_code ec;
    const json::value* v = info.find_pointer("/IPv4Address/IPAddress", ec);
    if (v && v->is_string()) {
        std::string_view reported(v->get_string().data(), v->get_string().size());
        if (dotted_ipv4(reported) && reported != "0.0.0.0") return std::string(reported);
    }
    return std::string(source);
}

}  // namespace

bool dotted_ipv4(std::string_view text) {
    int parts = 0;
    size_t i = 0;
    for (;;) {
        size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        if (++parts == 4) return i == text.size();
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
}

std::optional<Found> parse_dh(std::span<const std::uint8_t> datagram, std::string_view source) {
    // The length fields of a device's 32-byte header may hold the byte "{":
    // behind that header the JSON starts at byte 32 or later.
    auto from = datagram.begin();
    if (datagram.size() >= kHeaderSize && std::equal(kMagic.begin(), kMagic.end(), datagram.begin() + 4))
        from += kHeaderSize;
    auto brace = std::find(from, datagram.end(), static_cast<std::uint8_t>('{'));
    if (brace == datagram.end()) return std::nullopt;

    json::stream_parser parser;
    boost::system::error_code ec;
    auto offset = static_cast<size_t>(brace - datagram.begin());
    // write_some stops at the end of the first value and leaves the rest.
    parser.write_some(reinterpret_cast<const char*>(datagram.data()) + offset, datagram.size() - offset, ec);
    if (ec || !parser.done()) return std::nullopt;
    json::value reply = parser.release();

    const json::value* info = reply.find_pointer("/params/deviceInfo", ec);
    if (!info) return std::nullopt;
    const json::object* members = info->if_object();

    Found found;
    found.ip = ip_of(*info, source);
    std::string_view vendor = text_member(members, "Vendor");
    if (vendor.empty() || tarvo::iequals(vendor, "general") || tarvo::iequals(vendor, "private"))
        vendor = "Intelbras";
    found.vendor = std::string(vendor);
    for (auto name : {"DeviceType", "DetailType", "MachineName"}) {
        std::string_view model = text_member(members, name);
        if (!model.empty()) {
            found.model = std::string(model);
            break;
        }
    }
    found.device_class = std::string(text_member(members, "DeviceClass"));
    found.source = "Intelbras";
    found.http_port = http_port(members);
    return found;
}

}  // namespace discovery
