// The DHDiscover request as it goes on the wire: a 32-byte "DHIP" header
// (little-endian: 32, "DHIP", 8 zero bytes, n, 4 zero bytes, n, 4 zero
// bytes) followed by the n bytes of the JSON text.
//
//   auto packet = discovery::dh_packet(discovery::kDhRequest);   // 90 bytes
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace discovery {

inline constexpr std::string_view kDhRequest = R"({"method":"DHDiscover.search","params":{"mac":"","uni":1}})";

// Where the request goes: the group and the broadcast address, both on
// this port.
inline constexpr const char* kDhGroup = "239.255.255.251";
inline constexpr const char* kDhBroadcast = "255.255.255.255";
inline constexpr std::uint16_t kDhPort = 37810;

std::vector<std::uint8_t> dh_packet(std::string_view json);

}  // namespace discovery
