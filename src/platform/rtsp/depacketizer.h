// RTP parsing and H.264 (RFC 6184) / H.265 (RFC 7798) depacketisation into
// access units of 4-byte length-prefixed NAL units.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rtsp/types.h"

namespace tarvo::rtsp {

struct RtpPacket {
    bool marker = false;
    uint8_t payload_type = 0;
    uint16_t seq = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    std::span<const uint8_t> payload;
};

// nullopt when the bytes are not an RTP version 2 packet.
std::optional<RtpPacket> parse_rtp(std::span<const uint8_t> data);

class VideoDepacketizer {
public:
    // Upper bound of one access unit; larger ones are dropped as damaged.
    static constexpr size_t kMaxAccessUnit = 8 * 1024 * 1024;
    static constexpr size_t kMaxNalUnits = 4096;

    // `codec` is "h264" or "h265"; `params` the description's parameters.
    VideoDepacketizer(std::string codec, std::optional<VideoParams> params);

    void push(const RtpPacket& packet);
    std::optional<VideoFrame> pop();

    // Current codec parameters: the description's, replaced by in-band
    // parameter sets that differ from them.
    const std::optional<VideoParams>& params() const { return params_; }

    // Set once an access unit carried an SPS whose picture is larger than
    // the client takes; the stream cannot be played from then on.
    const std::optional<Error>& refused() const { return refused_; }

private:
    struct Unit {
        bool active = false;
        uint32_t timestamp = 0;
        std::vector<uint8_t> data;
        size_t nal_count = 0;
        bool damaged = false;
        bool random_access = false;
        std::vector<std::vector<uint8_t>> param_sets;
        bool in_fragment = false;
        size_t fragment_start = 0;  // offset of the fragment's length prefix
    };

    void sequence(const RtpPacket& p, bool& drop, bool& gap);
    void payload(std::span<const uint8_t> payload);
    void payload_h264(std::span<const uint8_t> payload);
    void payload_h265(std::span<const uint8_t> payload);
    // Checks a NAL unit against the limits (`size_before`: the access unit's
    // bytes ahead of it) and notes its type and parameter sets; false when it
    // is not to be kept.
    bool count_nal(std::span<const uint8_t> nal, size_t size_before);
    void add_nal(std::span<const uint8_t> nal);  // count_nal, then appends it
    void add_annexb(std::span<const uint8_t> data);  // splits start codes
    // NAL units from `off` on, each behind a 16-bit big-endian size
    // (STAP-A/B, H.265 AP).
    void add_aggregated(std::span<const uint8_t> units, size_t off);
    void fragment(bool start, bool end, std::span<const uint8_t> header, std::span<const uint8_t> body);
    void finish();
    bool apply_param_sets(const std::vector<std::vector<uint8_t>>& sets);

    bool h265_;
    std::string codec_;
    std::optional<VideoParams> params_;
    std::vector<std::vector<uint8_t>> vps_, sps_, pps_;
    Unit au_;
    std::deque<VideoFrame> ready_;
    bool have_seq_ = false;
    uint16_t next_seq_ = 0;
    uint32_t ssrc_ = 0;
    unsigned stale_ = 0;
    uint64_t pending_loss_ = 0;
    std::optional<Error> refused_;
};

}  // namespace tarvo::rtsp
