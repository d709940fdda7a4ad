// Reads one WS-Discovery reply into a Found with source "ONVIF", and the
// small text functions it is made of. All pure; any bytes are safe input.
//
//   if (auto f = discovery::parse_ws(datagram, "192.168.1.7")) tx.send(*f);
//
// A reply counts when it holds "ProbeMatch" and an XAddrs element whose
// first "http://" address has a well-formed authority (the path and query
// after it are not read): ip is its host (`source`, the datagram's source
// address, when the host is empty or 0.0.0.0), http_port its explicit port
// (80 when none), vendor the ONVIF "name" scope ("ONVIF" when absent), model
// the "hardware" scope. The probe itself, looped back, holds no "ProbeMatch".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "discovery/found.h"

namespace discovery {

std::optional<Found> parse_ws(std::span<const std::uint8_t> datagram, std::string_view source);

// The text of the first element with the local name `name`: after the
// opening tag "<prefix:name>" (or, only when no such tag occurs, "<name>")
// up to the next "</". Nothing when there is no such tag or no "</" after
// it. A closing tag never counts as the start, and a tag with attributes
// matches neither form. The text is returned as is (no trimming, no entity
// decoding).
std::optional<std::string_view> tag(std::string_view xml, std::string_view name);

// The decoded value of the first scope in the white-space separated
// `scopes` that begins with "onvif://www.onvif.org/<key>/"; empty when
// there is none.
std::string scope(std::string_view scopes, std::string_view key);

// Form decoding, piece by piece: pieces between "&" (empty ones dropped),
// "+" as a blank and "%XX" as that byte in name and value, the first "="
// of a piece dropped, invalid UTF-8 replaced by U+FFFD; pieces joined
// with "&". "IPC%20Camera" -> "IPC Camera", "x=y" -> "xy".
std::string pct_decode(std::string_view text);

}  // namespace discovery
