// One reply to a discovery probe, sent to the camera dialog the moment it has
// been read. A device can yield several: one per probe transmission it
// answers, for each of the two probes; the dialog merges them by ip.
#pragma once

#include <cstdint>
#include <string>

namespace discovery {

struct Found {
    std::string ip;            // the device's IPv4 address, else the reply's source
    std::string vendor;        // "Intelbras"/"ONVIF" when the device names none
    std::string model;         // empty when unknown
    std::string device_class;  // as a DHDiscover device reports it; empty for ONVIF
    std::string source;        // "Intelbras" or "ONVIF": which probe heard it
    std::uint16_t http_port = 80;

    bool operator==(const Found&) const = default;
};

}  // namespace discovery
