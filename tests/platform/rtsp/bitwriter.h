// Builds parameter sets bit by bit and RTP packets for the parser tests, and
// takes access units apart again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/auth/base64.h"

namespace tarvo::rtsp::testing {

// Accumulates a bit string, most significant bit first, and turns it into a NAL unit. The field
// writers append in call order, so callers must follow the syntax order of the parameter set.
// Finish with one call to nal(), because it adds the trailing bits to the stored bytes.
class BitWriter {
public:
    void bits(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
    }
    void bit(bool b) {
        // A new zero byte starts at each multiple of eight bits, so only one bits need setting
        // afterwards.
        if (n_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= static_cast<uint8_t>(0x80 >> (n_ % 8));
        ++n_;
    }
    // Exp-Golomb code: v + 1 in binary, preceded by one zero fewer than its bit count. For v = 4,
    // x is 5 (101) and len is 2, giving 00101. The sum is 64 bits wide so that the largest
    // uint32_t does not wrap to zero.
    void ue(uint32_t v) {
        uint64_t x = uint64_t{v} + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        bits(0, len);
        bits(x, len + 1);
    }
    // Signed values map to unsigned codes in the order 0, 1, -1, 2, -2: se(-3) writes ue(6) and
    // se(5) writes ue(9).
    void se(int32_t v) { ue(v > 0 ? static_cast<uint32_t>(2 * v - 1) : static_cast<uint32_t>(-2 * v)); }
    // rbsp_trailing_bits, then the NAL unit with emulation prevention after `header`.
    std::vector<uint8_t> nal(std::vector<uint8_t> header) {
        bit(true);
        while (n_ % 8) bit(false);
        std::vector<uint8_t> out = std::move(header);
        int zeros = 0;
        for (uint8_t b : bytes_) {
            // After two zero bytes, a byte of 3 or less could look like a start code, so a 3 goes
            // in between: 00 00 01 becomes 00 00 03 01. The zero count restarts there, since the
            // inserted byte breaks the run.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    int n_ = 0;
};

// Sizes are in macroblock units: 40 by 30 gives 640x480 when frame_mbs_only is set. When it is
// clear, a height unit covers 32 rows instead of 16. Crop values are in crop units, which are two
// pixels each way for 4:2:0 frame-only video.
struct H264SpsSpec {
    int profile = 66;
    int width_mbs = 40, height_units = 30;
    bool frame_mbs_only = true;
    int crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    bool scaling_matrix = false;
    int poc_type = 0;
    uint32_t id = 0;
};

inline std::vector<uint8_t> h264_sps(const H264SpsSpec& s) {
    BitWriter w;
    w.bits(s.profile, 8);
    w.bits(0, 8);
    w.bits(40, 8);
    w.ue(s.id);
    // Only profile 100 gets the chroma, bit depth and scaling fields here. Another profile that
    // carries them would need adding to this condition, or a parser would read the later fields
    // from the wrong bits.
    if (s.profile == 100) {
        w.ue(1);      // chroma 4:2:0
        w.ue(0);
        w.ue(0);
        w.bit(false);
        w.bit(s.scaling_matrix);
        if (s.scaling_matrix) {
            for (int i = 0; i < 8; ++i) {
                // One 4x4 list and one 8x8 list are present, so a parser has to skip both lengths,
                // 16 and 64 deltas. The first delta lifts the scale from 8 to 16 and the rest add
                // 1, so it never reaches zero, which would end the list early.
                bool present = i == 0 || i == 6;
                w.bit(present);
                if (present)
                    for (int j = 0; j < (i < 6 ? 16 : 64); ++j) w.se(j == 0 ? 8 : 1);
            }
        }
    }
    w.ue(0);  // log2_max_frame_num_minus4
    w.ue(s.poc_type);
    if (s.poc_type == 0) w.ue(2);
    // Type 1 carries a cycle of offsets. The count of 2 must match the two se() values after it.
    // Type 2 has no extra fields.
    if (s.poc_type == 1) {
        w.bit(false);
        w.se(-3);
        w.se(5);
        w.ue(2);
        w.se(1);
        w.se(-1);
    }
    w.ue(1);
    w.bit(false);
    w.ue(s.width_mbs - 1);
    w.ue(s.height_units - 1);
    w.bit(s.frame_mbs_only);
    // The adaptive frame/field flag exists only when frame_mbs_only is clear.
    if (!s.frame_mbs_only) w.bit(false);
    w.bit(true);
    bool crop = s.crop_left || s.crop_right || s.crop_top || s.crop_bottom;
    w.bit(crop);
    if (crop) {
        w.ue(s.crop_left);
        w.ue(s.crop_right);
        w.ue(s.crop_top);
        w.ue(s.crop_bottom);
    }
    w.bit(false);  // no VUI
    return w.nal({0x67});
}

// Width and height are the coded size in pixels. The conf_ offsets are in chroma units, so with
// 4:2:0 each one removes two pixels: height 1088 with conf_bottom 4 shows 1080 rows.
struct H265SpsSpec {
    int width = 640, height = 480;
    int conf_left = 0, conf_right = 0, conf_top = 0, conf_bottom = 0;
    int sub_layers_minus1 = 0;
    int chroma = 1;
    uint32_t id = 0;
};

// Writes fields up to the bit depths and then closes the unit, so the result suits a parser that
// reads the size and stops there.
inline std::vector<uint8_t> h265_sps(const H265SpsSpec& s) {
    BitWriter w;
    w.bits(0, 4);
    w.bits(s.sub_layers_minus1, 3);
    w.bit(true);
    // general profile_tier_level
    w.bits(0, 2);
    w.bit(false);
    w.bits(1, 5);
    w.bits(0x60000000, 32);
    w.bits(0x900000000000ull, 48);
    w.bits(93, 8);
    for (int i = 0; i < s.sub_layers_minus1; ++i) {
        w.bit(true);   // sub_layer_profile_present
        w.bit(true);   // sub_layer_level_present
    }
    // With any sub-layers, the presence flags are padded to eight pairs, 16 bits in all. For two
    // sub-layers that is 4 bits of flags and 12 of padding.
    if (s.sub_layers_minus1 > 0)
        for (int i = s.sub_layers_minus1; i < 8; ++i) w.bits(0, 2);
    // Each sub-layer adds 88 profile bits and 8 level bits. Their nonzero filler would show up as
    // a wrong size if a parser skipped the wrong amount.
    for (int i = 0; i < s.sub_layers_minus1; ++i) {
        w.bits(0x1234567, 32);
        w.bits(0xabcdef, 32);
        w.bits(0x55aa55, 24);
        w.bits(90, 8);
    }
    w.ue(s.id);
    w.ue(s.chroma);
    if (s.chroma == 3) w.bit(false);
    w.ue(s.width);
    w.ue(s.height);
    bool conf = s.conf_left || s.conf_right || s.conf_top || s.conf_bottom;
    w.bit(conf);
    if (conf) {
        w.ue(s.conf_left);
        w.ue(s.conf_right);
        w.ue(s.conf_top);
        w.ue(s.conf_bottom);
    }
    w.ue(0);  // bit depth luma - 8
    w.ue(0);
    return w.nal({0x42, 0x01});
}

// Holds the PPS id, a reference to SPS 0 and one flag, so it pairs with an SPS whose id is 0.
inline std::vector<uint8_t> h264_pps(uint32_t id) {
    BitWriter w;
    w.ue(id);
    w.ue(0);
    w.bit(false);
    return w.nal({0x68});
}

inline std::vector<uint8_t> h265_pps(uint32_t id) {
    BitWriter w;
    w.ue(id);
    w.ue(0);
    return w.nal({0x44, 0x01});
}

// The id fills the top four bits of the third byte, so it must be below 16.
inline std::vector<uint8_t> h265_vps(uint32_t id) {
    return {0x40, 0x01, static_cast<uint8_t>((id << 4) | 0x0c), 0x01, 0xff, 0xff};
}

// An RTP packet of payload type 96 with a plain 12-byte header.
inline std::vector<uint8_t> rtp_packet(uint16_t seq, uint32_t ts, bool marker, const std::vector<uint8_t>& payload,
                                       uint32_t ssrc = 1) {
    std::vector<uint8_t> b = {0x80,
                              static_cast<uint8_t>((marker ? 0x80 : 0) | 96),
                              static_cast<uint8_t>(seq >> 8),
                              static_cast<uint8_t>(seq),
                              static_cast<uint8_t>(ts >> 24),
                              static_cast<uint8_t>(ts >> 16),
                              static_cast<uint8_t>(ts >> 8),
                              static_cast<uint8_t>(ts),
                              static_cast<uint8_t>(ssrc >> 24),
                              static_cast<uint8_t>(ssrc >> 16),
                              static_cast<uint8_t>(ssrc >> 8),
                              static_cast<uint8_t>(ssrc)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// An H.264 video section of a description whose parameter sets are `sps`
// and h264_pps(0), control "trackID=0".
inline std::string h264_description(const std::vector<uint8_t>& sps) {
    auto b64 = [](const std::vector<uint8_t>& v) { return auth::base64_encode(std::string(v.begin(), v.end())); };
    return "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + b64(sps) + "," +
           b64(h264_pps(0)) + "\r\na=control:trackID=0\r\n";
}

// A key frame in one STAP-A packet numbered `seq`: `sps`, h264_pps(0) and a
// tiny IDR slice.
inline std::vector<uint8_t> h264_key_frame(uint16_t seq, const std::vector<uint8_t>& sps) {
    std::vector<uint8_t> pps = h264_pps(0);
    std::vector<uint8_t> p = {0x18, static_cast<uint8_t>(sps.size() >> 8), static_cast<uint8_t>(sps.size())};
    p.insert(p.end(), sps.begin(), sps.end());
    // The high size byte is fixed at zero, which holds because this PPS is only a few bytes long.
    p.insert(p.end(), {0, static_cast<uint8_t>(pps.size())});
    p.insert(p.end(), pps.begin(), pps.end());
    p.insert(p.end(), {0, 2, 0x65, 0x88});
    // A step of 3600 per sequence number is 25 frames a second on the 90 kHz clock.
    return rtp_packet(seq, 3600u * seq, true, p);
}

// A frame of `size` bytes of slice data as FU-A fragments with timestamp
// `ts`, numbered from `seq` on (advanced past them).
inline std::vector<std::vector<uint8_t>> h264_large_frame(uint16_t& seq, uint32_t ts, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    const size_t chunk = 60000;
    // A size of 130000 gives fragments of 60000, 60000 and 10000 bytes, with start set on the
    // first and end and marker on the last. A size of zero gives no packets and leaves `seq`
    // alone.
    for (size_t done = 0; done < size; done += chunk) {
        bool first = done == 0, last = done + chunk >= size;
        std::vector<uint8_t> p = {0x7c, static_cast<uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0) | 1)};
        p.resize(2 + std::min(chunk, size - done), 0x5a);
        out.push_back(rtp_packet(seq++, ts, last, p));
    }
    return out;
}

// The NAL units of an access unit of 4-byte length-prefixed units; nullopt
// when the lengths do not add up to its size.
inline std::optional<std::vector<std::vector<uint8_t>>> nal_units(std::span<const uint8_t> au) {
    std::vector<std::vector<uint8_t>> out;
    size_t i = 0;
    while (i + 4 <= au.size()) {
        size_t len = (size_t{au[i]} << 24) | (size_t{au[i + 1]} << 16) | (size_t{au[i + 2]} << 8) | au[i + 3];
        // The loop condition guarantees that four bytes remain, so the subtraction cannot go below
        // zero.
        if (len > au.size() - i - 4) return std::nullopt;
        out.emplace_back(au.begin() + i + 4, au.begin() + i + 4 + len);
        i += 4 + len;
    }
    // One to three leftover bytes cannot hold a length, so they fail the whole unit. Empty input
    // gives an empty list.
    if (i != au.size()) return std::nullopt;
    return out;
}

}  // namespace tarvo::rtsp::testing
