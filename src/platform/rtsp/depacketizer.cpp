/*
 * Builds whole video frames from RTP packets. parse_rtp splits a datagram into its fields, push
 * checks the sequence number and hands the payload on to be split or joined into NAL units, and
 * these gather in au_, each behind a four-byte big-endian length. A new timestamp or the marker
 * bit makes finish close the access unit, which drops it if damaged and otherwise queues it for
 * pop. Parameter sets found on the way update params_ at that point, so the packets must be pushed
 * in the order they arrived.
 */
#include "platform/rtsp/depacketizer.h"

#include <algorithm>

#include "platform/rtsp/sdp.h"
#include "platform/rtsp/sps.h"

namespace tarvo::rtsp {

std::optional<RtpPacket> parse_rtp(std::span<const uint8_t> d) {
    if (d.size() < 12 || (d[0] >> 6) != 2) return std::nullopt;
    RtpPacket p;
    bool padding = d[0] & 0x20;
    bool extension = d[0] & 0x10;
    size_t csrc = d[0] & 0x0f;
    p.marker = d[1] & 0x80;
    p.payload_type = d[1] & 0x7f;
    p.seq = static_cast<uint16_t>((d[2] << 8) | d[3]);
    p.timestamp = (uint32_t{d[4]} << 24) | (uint32_t{d[5]} << 16) | (uint32_t{d[6]} << 8) | d[7];
    p.ssrc = (uint32_t{d[8]} << 24) | (uint32_t{d[9]} << 16) | (uint32_t{d[10]} << 8) | d[11];
    // Each contributing source takes four bytes after the fixed header: two of them put the offset
    // at 20.
    size_t off = 12 + 4 * csrc;
    if (off > d.size()) return std::nullopt;
    if (extension) {
        if (off + 4 > d.size()) return std::nullopt;
        // The extension's length counts 32-bit words behind its own four-byte header, so a value
        // of 3 skips 16 bytes.
        size_t words = (size_t{d[off + 2]} << 8) | d[off + 3];
        off += 4 + 4 * words;
        if (off > d.size()) return std::nullopt;
    }
    size_t end = d.size();
    if (padding) {
        // The last byte counts the padding with itself included, so zero is invalid. Padding that
        // fills the rest exactly leaves an empty payload.
        size_t pad = d[end - 1];
        if (pad == 0 || off + pad > end) return std::nullopt;
        end -= pad;
    }
    p.payload = d.subspan(off, end - off);
    return p;
}

namespace {

// Bounds both the sets remembered in each list and those collected from one access unit.
constexpr size_t kMaxParamSets = 32;

int nal_type(bool h265, std::span<const uint8_t> nal) {
    if (nal.empty()) return -1;
    // H.265 keeps the type in six bits below the top one (0x42 gives 33), H.264 in the low five
    // (0x67 gives 7).
    return h265 ? (nal[0] >> 1) & 0x3f : nal[0] & 0x1f;
}

void put_length(std::vector<uint8_t>& out, size_t at, size_t len) {
    out[at] = static_cast<uint8_t>(len >> 24);
    out[at + 1] = static_cast<uint8_t>(len >> 16);
    out[at + 2] = static_cast<uint8_t>(len >> 8);
    out[at + 3] = static_cast<uint8_t>(len);
}

// Replaces the set with the same id, or appends it.
template <class IdOf>
bool upsert(std::vector<std::vector<uint8_t>>& list, const std::vector<uint8_t>& nal, IdOf id_of) {
    // A set whose id cannot be read is ignored. True means the list changed, so a camera repeating
    // the same sets does not cause the parameters to be rebuilt.
    auto id = id_of(nal);
    if (!id) return false;
    for (auto& s : list) {
        if (id_of(s) == id) {
            if (s == nal) return false;
            s = nal;
            return true;
        }
    }
    // A full list still takes replacements for ids it holds, but no new ids.
    if (list.size() >= kMaxParamSets) return false;
    list.push_back(nal);
    return true;
}

}  // namespace

VideoDepacketizer::VideoDepacketizer(std::string codec, std::optional<VideoParams> params)
    : h265_(codec == "h265"), codec_(std::move(codec)), params_(std::move(params)) {
    // The given sets seed the lists, so a set that later arrives alone in the stream can be
    // combined with the ones already known.
    if (params_) {
        vps_ = params_->vps;
        sps_ = params_->sps;
        pps_ = params_->pps;
    }
}

std::optional<VideoFrame> VideoDepacketizer::pop() {
    if (ready_.empty()) return std::nullopt;
    VideoFrame f = std::move(ready_.front());
    ready_.pop_front();
    return f;
}

void VideoDepacketizer::sequence(const RtpPacket& p, bool& drop, bool& gap) {
    drop = gap = false;
    // The first packet, or one from a new source, sets the numbering and counts as no loss.
    if (!have_seq_ || p.ssrc != ssrc_) {
        have_seq_ = true;
        ssrc_ = p.ssrc;
        next_seq_ = static_cast<uint16_t>(p.seq + 1);
        stale_ = 0;
        return;
    }
    // The subtraction wraps at 16 bits: with 65535 expected, 1 gives 2 lost packets, while 65534
    // gives 65535, which falls in the upper half and is taken as late.
    uint16_t diff = static_cast<uint16_t>(p.seq - next_seq_);
    if (diff >= 0x8000) {
        // Late or repeated packet; after many in a row the sender restarted its numbering.
        if (++stale_ < 64) {
            drop = true;
            return;
        }
        // The 64th such packet in a row is accepted as the new position, with no loss counted
        // because the distance means nothing.
        diff = 0;
    }
    stale_ = 0;
    if (diff > 0) {
        pending_loss_ += diff;
        gap = true;
    }
    next_seq_ = static_cast<uint16_t>(p.seq + 1);
}

void VideoDepacketizer::push(const RtpPacket& p) {
    bool drop = false, gap = false;
    sequence(p, drop, gap);
    if (drop) return;
    // The missing packets may have been the tail of the open unit, so it is marked before a new
    // timestamp can close it. The mark is set again below because they may equally have been the
    // head of the unit this packet opens.
    if (gap && au_.active) au_.damaged = true;
    if (au_.active && p.timestamp != au_.timestamp) finish();
    if (!au_.active) {
        au_ = Unit{};
        au_.active = true;
        au_.timestamp = p.timestamp;
    }
    if (gap) au_.damaged = true;
    payload(p.payload);
    if (p.marker) finish();
}

void VideoDepacketizer::payload(std::span<const uint8_t> payload) {
    if (payload.empty()) return;
    bool start_code = payload.size() >= 3 && payload[0] == 0 && payload[1] == 0 &&
                      (payload[2] == 1 || (payload[2] == 0 && payload.size() >= 4 && payload[3] == 1));
    if (start_code) {
        // Some cameras put whole Annex-B byte streams into single packets.
        if (au_.in_fragment) au_.damaged = true, au_.in_fragment = false;
        return add_annexb(payload);
    }
    if (h265_) payload_h265(payload);
    else payload_h264(payload);
}

void VideoDepacketizer::payload_h264(std::span<const uint8_t> pl) {
    int type = pl[0] & 0x1f;
    if (type >= 1 && type <= 23) {
        if (au_.in_fragment) au_.damaged = true, au_.in_fragment = false;
        // A plain unit without start codes is added whole; if start codes occur inside the
        // payload, it is split at them.
        add_annexb(pl);
    } else if (type == 24 || type == 25) {  // STAP-A / STAP-B
        if (au_.in_fragment) au_.damaged = true, au_.in_fragment = false;
        // The first length field follows the one-byte header, and in STAP-B also a two-byte
        // decoding order number.
        add_aggregated(pl, type == 25 ? 3 : 1);
    } else if (type == 28 || type == 29) {  // FU-A / FU-B
        size_t hdr = type == 29 ? 4 : 2;
        if (pl.size() <= hdr) {
            au_.damaged = true;
            return;
        }
        uint8_t fu = pl[1];
        // The original header is rebuilt from the indicator's top three bits and the FU header's
        // type: 0x7c and 0x85 give 0x65, an IDR slice.
        uint8_t nal_header = static_cast<uint8_t>((pl[0] & 0xe0) | (fu & 0x1f));
        fragment(fu & 0x80, fu & 0x40, std::span<const uint8_t>(&nal_header, 1), pl.subspan(hdr));
    } else {
        // MTAP and reserved types are not produced by cameras we support.
        au_.damaged = true;
    }
}

void VideoDepacketizer::payload_h265(std::span<const uint8_t> pl) {
    if (pl.size() < 2) {
        au_.damaged = true;
        return;
    }
    int type = (pl[0] >> 1) & 0x3f;
    if (type < 48) {
        if (au_.in_fragment) au_.damaged = true, au_.in_fragment = false;
        add_annexb(pl);
    } else if (type == 48) {  // aggregation packet
        if (au_.in_fragment) au_.damaged = true, au_.in_fragment = false;
        add_aggregated(pl, 2);
    } else if (type == 49) {  // fragmentation unit
        if (pl.size() <= 3) {
            au_.damaged = true;
            return;
        }
        uint8_t fu = pl[2];
        // The type moves back into its place in the first byte: 0x62 with an FU header of 0x93
        // (type 19) gives 0x26. The second byte is carried over unchanged.
        uint8_t nal_header[2] = {static_cast<uint8_t>((pl[0] & 0x81) | ((fu & 0x3f) << 1)), pl[1]};
        fragment(fu & 0x80, fu & 0x40, nal_header, pl.subspan(3));
    } else {
        au_.damaged = true;
    }
}

void VideoDepacketizer::fragment(bool start, bool end, std::span<const uint8_t> header,
                                 std::span<const uint8_t> body) {
    // Fragments are gathered directly in the access unit's data, behind four zero bytes that are
    // overwritten with the length once the end fragment arrives. Each way of giving up a unit
    // already begun must cut the data back to fragment_start, or a zero length would stay in the
    // stream.
    auto& d = au_.data;
    if (start) {
        if (au_.in_fragment) {
            // The previous unit never got its end fragment.
            au_.damaged = true;
            d.resize(au_.fragment_start);
        }
        if (d.size() + 4 + header.size() + body.size() > kMaxAccessUnit) {
            au_.damaged = true;
            au_.in_fragment = false;
            return;
        }
        au_.in_fragment = true;
        au_.fragment_start = d.size();
        d.insert(d.end(), 4, 0);
        d.insert(d.end(), header.begin(), header.end());
    } else if (!au_.in_fragment) {
        au_.damaged = true;  // its start was lost
        return;
    } else if (d.size() + body.size() > kMaxAccessUnit) {
        au_.damaged = true;
        au_.in_fragment = false;
        d.resize(au_.fragment_start);
        return;
    }
    d.insert(d.end(), body.begin(), body.end());
    if (end) {
        au_.in_fragment = false;
        // The unit stays where its fragments were gathered, behind its length.
        size_t nal_start = au_.fragment_start + 4;
        std::span<const uint8_t> nal(d.data() + nal_start, d.size() - nal_start);
        // The unit's bytes are already in the data, so the size before it is passed; the current
        // size would count it twice against the limit.
        if (count_nal(nal, au_.fragment_start)) put_length(d, au_.fragment_start, nal.size());
        else d.resize(au_.fragment_start);
    }
}

void VideoDepacketizer::add_aggregated(std::span<const uint8_t> units, size_t off) {
    while (off + 2 <= units.size()) {
        size_t len = (size_t{units[off]} << 8) | units[off + 1];
        off += 2;
        if (len == 0) continue;
        // A length running past the packet damages the access unit, so the units already added
        // from this packet are discarded with it in finish.
        if (off + len > units.size()) {
            au_.damaged = true;
            return;
        }
        add_nal(units.subspan(off, len));
        off += len;
    }
}

void VideoDepacketizer::add_annexb(std::span<const uint8_t> data) {
    size_t i = 0, n = data.size();
    size_t start = 0;
    bool any = false;
    // Written as i + 2 < n because n - 2 would wrap for inputs shorter than two bytes.
    while (i + 2 < n) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            size_t end = i;
            while (end > start && data[end - 1] == 0) --end;  // 4-byte start code / trailing zeros
            if (end > start) add_nal(data.subspan(start, end - start));
            i += 3;
            start = i;
            any = true;
        } else {
            ++i;
        }
    }
    if (start < n) {
        size_t end = n;
        // Trailing zeros are stripped only when a start code was seen; otherwise the payload is a
        // single unit and its bytes stay as they came.
        if (any)
            while (end > start && data[end - 1] == 0) --end;
        if (end > start) add_nal(data.subspan(start, end - start));
    }
}

bool VideoDepacketizer::count_nal(std::span<const uint8_t> nal, size_t size_before) {
    if (nal.empty()) return false;
    // Both ways of storing a unit pass through this check, with four bytes added for the length
    // prefix. On false the caller must not keep the unit.
    if (au_.nal_count >= kMaxNalUnits || size_before + 4 + nal.size() > kMaxAccessUnit) {
        au_.damaged = true;
        return false;
    }
    int type = nal_type(h265_, nal);
    if (h265_) {
        if (nal.size() < 2) return false;
        // Types 16 to 21 are the H.265 random access pictures; 32, 33 and 34 are VPS, SPS and PPS.
        // For H.264 the matching types are 5 for an IDR slice, and 7 and 8 for SPS and PPS.
        if (type >= 16 && type <= 21) au_.random_access = true;
        // The sets are copied aside and applied in finish, so those of a damaged access unit do
        // not reach params_. They also stay in the frame's data.
        if ((type == 32 || type == 33 || type == 34) && au_.param_sets.size() < kMaxParamSets)
            au_.param_sets.emplace_back(nal.begin(), nal.end());
    } else {
        if (type == 5) au_.random_access = true;
        if ((type == 7 || type == 8) && au_.param_sets.size() < kMaxParamSets)
            au_.param_sets.emplace_back(nal.begin(), nal.end());
    }
    ++au_.nal_count;
    return true;
}

void VideoDepacketizer::add_nal(std::span<const uint8_t> nal) {
    if (!count_nal(nal, au_.data.size())) return;
    size_t at = au_.data.size();
    au_.data.insert(au_.data.end(), 4, 0);
    put_length(au_.data, at, nal.size());
    au_.data.insert(au_.data.end(), nal.begin(), nal.end());
}

bool VideoDepacketizer::apply_param_sets(const std::vector<std::vector<uint8_t>>& sets) {
    bool touched = false;
    // An SPS whose picture is refused counts as none (it has no id).
    auto sps_id = [this](const std::vector<uint8_t>& n) -> std::optional<uint32_t> {
        auto r = h265_ ? parse_h265_sps(n) : parse_h264_sps(n);
        return r && !r->refused ? std::optional<uint32_t>(r->id) : std::nullopt;
    };
    for (const auto& s : sets) {
        int type = nal_type(h265_, s);
        // The first refusal found is kept; later sets do not replace it.
        if (type == (h265_ ? 33 : 7) && !refused_) refused_ = refused_picture(codec_, s);
        if (h265_) {
            if (type == 32) touched |= upsert(vps_, s, [](const auto& n) { return h265_vps_id(n); });
            else if (type == 33) touched |= upsert(sps_, s, sps_id);
            else if (type == 34) touched |= upsert(pps_, s, [](const auto& n) { return h265_pps_id(n); });
        } else {
            if (type == 7) touched |= upsert(sps_, s, sps_id);
            else if (type == 8) touched |= upsert(pps_, s, [](const auto& n) { return h264_pps_id(n); });
        }
    }
    if (!touched) return false;
    auto next = make_video_params(codec_, vps_, sps_, pps_);
    // The lists keep their changes even when no parameters can be made from them yet, so a set
    // arriving later can complete them. True is returned only when params_ really changed.
    if (!next || next == params_) return false;
    params_ = std::move(next);
    return true;
}

void VideoDepacketizer::finish() {
    Unit au = std::move(au_);
    au_ = Unit{};
    // An access unit that closes while a fragmented unit is still open lacks that unit's end.
    if (au.in_fragment) au.damaged = true;
    // Returning here leaves pending_loss_ as it is, so the next frame that gets through reports
    // the packets lost since the last one queued.
    if (au.damaged || au.data.empty()) return;
    VideoFrame f;
    f.params_changed = apply_param_sets(au.param_sets);
    f.random_access = au.random_access;
    f.rtp_timestamp = au.timestamp;
    // The count is capped at 65535 to fit the field instead of wrapping to a small number.
    f.loss = static_cast<uint16_t>(std::min<uint64_t>(pending_loss_, 0xffff));
    pending_loss_ = 0;
    f.data = std::move(au.data);
    // Bounded even if nobody pops: keep the newest.
    if (ready_.size() >= 64) ready_.pop_front();
    ready_.push_back(std::move(f));
}

}  // namespace tarvo::rtsp
