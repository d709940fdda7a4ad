// Reads one reply to the DHDiscover request into a Found with source
// "Intelbras", or nothing when the datagram is not a device's reply
// (no "{", malformed JSON, no "/params/deviceInfo"; the request itself
// looped back is such a datagram). Pure; any bytes are safe input.
//
//   if (auto f = discovery::parse_dh(datagram, "192.168.1.7")) tx.send(*f);
//
// `source` is the datagram's source address in dotted decimal. The JSON
// value is read from the first "{", searched from byte 32 when the datagram
// begins with a device's 32-byte header (bytes 4 to 7 "DHIP"), else from the
// start; the header and whatever follows the value are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "discovery/found.h"

namespace discovery {

std::optional<Found> parse_dh(std::span<const std::uint8_t> datagram, std::string_view source);

// Whether `text` is an IPv4 address in dotted decimal: four numbers of 0 to
// 255 without leading zeros.
bool dotted_ipv4(std::string_view text);

}  // namespace discovery
