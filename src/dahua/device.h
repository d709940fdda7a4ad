// The address and credentials of one device's HTTP CGI interface. A plain
// value that callers build and copy freely; never stored.
#pragma once

#include <cstdint>
#include <string>

namespace dahua {

struct Device {
    std::string host;      // IP address or host name, as configured for the camera
    std::string user;      // may be empty
    std::string password;  // may be empty
    std::uint16_t http_port = 80;

    bool operator==(const Device&) const = default;
};

}  // namespace dahua
