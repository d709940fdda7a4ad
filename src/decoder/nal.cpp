/*
 * Validates length-prefixed access units and rewrites them as Annex-B. The scan must accept a unit
 * before to_annex_b runs, because the rewrite follows the lengths without checking them. Parameter
 * sets carry no lengths and are simply joined behind start codes.
 */
#include "decoder/nal.h"

#include <cstring>

namespace decoder {

namespace {

std::uint32_t read_be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};

}  // namespace

int nal_type(Codec codec, std::span<const std::uint8_t> nal) {
    // H.264 keeps the type in the low five bits, so 0x65 gives 5; H.265 keeps it in the six bits
    // below the top one, so 0x26 gives 19.
    if (codec == Codec::H264) return nal[0] & 0x1f;
    return (nal[0] >> 1) & 0x3f;
}

bool is_random_access(Codec codec, int type) {
    if (codec == Codec::H264) return type == 5;
    return type >= 16 && type <= 23;
}

bool scan_length_prefixed(Codec codec, std::span<const std::uint8_t> au, bool& random_access) {
    random_access = false;
    if (au.empty()) return false;
    std::size_t pos = 0;
    while (pos < au.size()) {
        if (au.size() - pos < 4) return false;
        std::uint32_t len = read_be32(au.data() + pos);
        pos += 4;
        // Comparing with the bytes left, rather than adding the length to the position, cannot
        // overflow.
        if (len == 0 || len > au.size() - pos) return false;
        auto nal = au.subspan(pos, len);
        // The forbidden zero bit is 0 in every valid NAL unit header.
        if (nal[0] & 0x80) return false;
        if (is_random_access(codec, nal_type(codec, nal))) random_access = true;
        pos += len;
    }
    return true;
}

void to_annex_b(std::span<const std::uint8_t> au, std::uint8_t* out) {
    // Prefix and start code are both four bytes, so payloads stay in place: 00 00 00 02 65 88
    // becomes 00 00 00 01 65 88. Lengths are still read from the input, since those in the output
    // are overwritten.
    std::memcpy(out, au.data(), au.size());
    std::size_t pos = 0;
    while (pos + 4 <= au.size()) {
        std::uint32_t len = read_be32(au.data() + pos);
        std::memcpy(out + pos, kStartCode, 4);
        pos += 4 + len;
    }
}

std::vector<std::uint8_t> annex_b(const std::vector<std::vector<std::uint8_t>>& sets) {
    std::vector<std::uint8_t> out;
    for (const auto& s : sets) {
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

}  // namespace decoder
