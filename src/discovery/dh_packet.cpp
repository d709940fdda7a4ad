/*
 * Frames a JSON text as a binary packet: a 32-byte header, then the text unchanged.
 */
#include "discovery/dh_packet.h"

#include <algorithm>

namespace discovery {
namespace {

void put_u32le(std::vector<std::uint8_t>& out, size_t offset, std::uint32_t v) {
    // Shifting writes the lowest byte first on any host: 32 becomes 20 00 00 00 in hexadecimal.
    for (int i = 0; i < 4; ++i) out[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> dh_packet(std::string_view json) {
    constexpr size_t kHeader = 32;
    // Zero-filled, so header bytes not set below go out as 0.
    std::vector<std::uint8_t> out(kHeader + json.size(), 0);
    auto n = static_cast<std::uint32_t>(json.size());
    put_u32le(out, 0, kHeader);
    out[4] = 'D', out[5] = 'H', out[6] = 'I', out[7] = 'P';
    put_u32le(out, 16, n);
    put_u32le(out, 24, n);
    std::copy(json.begin(), json.end(), out.begin() + kHeader);
    return out;
}

}  // namespace discovery
