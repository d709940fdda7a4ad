// The WS-Discovery Probe for ONVIF NetworkVideoTransmitter devices: one line
// of SOAP 1.2 XML, without line breaks or white space between elements and
// without a terminating zero; 630 bytes with a 36-character message id.
//
//   std::string probe = discovery::ws_probe(tarvo::uuid_v4());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace discovery {

inline constexpr const char* kWsGroup = "239.255.255.250";
inline constexpr std::uint16_t kWsPort = 3702;

// The probe whose MessageID is "uuid:" followed by `message_id`.
std::string ws_probe(std::string_view message_id);

}  // namespace discovery
