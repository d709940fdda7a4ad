/*
 * Reads a session description line by line and collects one StreamInfo for each media section. An
 * m= line opens a Pending section, later a= lines fill it, and the next m= line or the end of the
 * text closes it through finish. Parameter sets are decoded only at that point, because the fmtp
 * line may come before the rtpmap line that names the encoding. make_video_params then turns them
 * into codec parameters with a picture size, and also serves callers that hold parameter sets from
 * elsewhere.
 */
#include "platform/rtsp/sdp.h"

#include <algorithm>
#include <charconv>

#include "platform/auth/base64.h"
#include "platform/rtsp/sps.h"
#include "platform/text.h"

namespace tarvo::rtsp {
namespace {

constexpr size_t kMaxStreams = 64;
constexpr size_t kMaxLines = 4096;
constexpr size_t kMaxParamSets = 16;

// A media section still being read. The fmtp text stays undecoded until finish knows the encoding.
struct Pending {
    StreamInfo info;
    std::vector<int> payloads;  // from the m= line
    std::string fmtp;
    bool have_rtpmap = false;
};

// Anything but a complete number gives the fallback: "96" is 96, while "96x" and an empty string
// are not numbers.
int to_int(std::string_view s, int fallback) {
    s = trim(s);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return fallback;
    return v;
}

// Fills in the payload types whose meaning is fixed without an rtpmap line; other numbers leave
// the encoding as it was.
void static_payload(StreamInfo& info) {
    switch (info.payload_type) {
    case 0: info.encoding = "pcmu"; info.clock_rate = 8000; break;
    case 8: info.encoding = "pcma"; info.clock_rate = 8000; break;
    case 14: info.encoding = "mpa"; info.clock_rate = 90000; break;
    case 26: info.encoding = "jpeg"; info.clock_rate = 90000; break;
    case 32: info.encoding = "mpv"; info.clock_rate = 90000; break;
    case 33: info.encoding = "mp2t"; info.clock_rate = 90000; break;
    default: break;
    }
}

// One entry that fails to decode empties the whole result, so a partly broken list never passes
// for a complete one. Empty entries are skipped and those past kMaxParamSets ignored, so each
// returned set has at least one byte.
std::vector<std::vector<uint8_t>> decode_sets(std::string_view list) {
    std::vector<std::vector<uint8_t>> out;
    for (auto part : split(list, ',')) {
        part = trim(part);
        if (part.empty()) continue;
        if (out.size() >= kMaxParamSets) break;
        auto bytes = auth::base64_decode(part);
        if (!bytes || bytes->empty()) return {};
        out.push_back(std::move(*bytes));
    }
    return out;
}

// Value of a fmtp parameter, by case-insensitive name.
std::string_view fmtp_param(std::string_view fmtp, std::string_view name) {
    for (auto part : split(fmtp, ';')) {
        part = trim(part);
        // Splitting at the first '=' keeps base64 padding in the value: "sprop-sps=QgE=" gives
        // "QgE=".
        auto eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        if (iequals(trim(part.substr(0, eq)), name)) return trim(part.substr(eq + 1));
    }
    return {};
}

void finish(Pending& p, std::vector<StreamInfo>& out) {
    StreamInfo& info = p.info;
    if (!p.have_rtpmap) static_payload(info);
    if (info.encoding == "h264") {
        auto sets = decode_sets(fmtp_param(p.fmtp, "sprop-parameter-sets"));
        std::vector<std::vector<uint8_t>> sps, pps;
        for (auto& s : sets) {
            // H.264 keeps the NAL type in the low five bits: 0x67 gives 7 (SPS) and 0x68 gives 8
            // (PPS).
            uint8_t type = s[0] & 0x1f;
            if (type == 7) sps.push_back(std::move(s));
            else if (type == 8) pps.push_back(std::move(s));
        }
        // This has to look at the SPS before the next statement moves the list away.
        if (!sps.empty()) info.refused = refused_picture("h264", sps.front());
        info.params = make_video_params("h264", {}, std::move(sps), std::move(pps));
    } else if (info.encoding == "h265") {
        auto only = [](std::vector<std::vector<uint8_t>> sets, int type) {
            // H.265 has a two-byte NAL header with the type in bits 1 to 6 of the first byte: 0x42
            // >> 1 is 33, an SPS. Sets shorter than that header, or of another type, are removed.
            std::erase_if(sets, [&](const auto& s) { return s.size() < 2 || ((s[0] >> 1) & 0x3f) != type; });
            return sets;
        };
        auto sps = only(decode_sets(fmtp_param(p.fmtp, "sprop-sps")), 33);
        if (!sps.empty()) info.refused = refused_picture("h265", sps.front());
        info.params = make_video_params("h265", only(decode_sets(fmtp_param(p.fmtp, "sprop-vps")), 32), std::move(sps),
                                        only(decode_sets(fmtp_param(p.fmtp, "sprop-pps")), 34));
    }
    out.push_back(std::move(info));
}

}  // namespace

std::optional<VideoParams> make_video_params(std::string codec, std::vector<std::vector<uint8_t>> vps,
                                             std::vector<std::vector<uint8_t>> sps,
                                             std::vector<std::vector<uint8_t>> pps) {
    bool h265 = codec == "h265";
    if (sps.empty() || pps.empty() || (h265 && vps.empty())) return std::nullopt;
    // The picture size comes from the first SPS alone, even when several are kept.
    auto size = h265 ? parse_h265_sps(sps.front()) : parse_h264_sps(sps.front());
    if (!size || size->refused) return std::nullopt;
    VideoParams p;
    p.codec = std::move(codec);
    p.vps = std::move(vps);
    p.sps = std::move(sps);
    p.pps = std::move(pps);
    p.width = size->width;
    p.height = size->height;
    return p;
}

SessionDescription parse_sdp(std::string_view text) {
    SessionDescription sd;
    std::optional<Pending> cur;
    size_t lines = 0;
    for (auto line : split(text, '\n')) {
        if (++lines > kMaxLines) break;
        line = trim(line);
        if (line.size() < 2 || line[1] != '=') continue;
        char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        std::string_view value = trim(line.substr(2));
        if (kind == 'm') {
            // A new m= line closes the section before it. At kMaxStreams reading stops with cur
            // empty, so nothing is added after the loop.
            if (cur) finish(*cur, sd.streams);
            cur.reset();
            if (sd.streams.size() >= kMaxStreams) break;
            auto fields = split_blank(value);
            if (fields.empty()) continue;
            cur.emplace();
            cur->info.media = lower(fields[0]);
            // Fields 0 to 2 are media, port and protocol, and the payload types follow: "video 0
            // RTP/AVP 96 97" stores 96 and 97. The bound of 67 lets at most 64 of them in.
            for (size_t i = 3; i < fields.size() && i < 67; ++i) {
                int pt = to_int(fields[i], -1);
                if (pt >= 0 && pt < 128) cur->payloads.push_back(pt);
            }
            cur->info.payload_type = cur->payloads.empty() ? -1 : cur->payloads.front();
            continue;
        }
        if (kind != 'a') continue;
        auto colon = value.find(':');
        // Without a colon substr takes the whole value, so a bare attribute still gets its name.
        std::string_view attr = trim(value.substr(0, colon));
        std::string_view rest = colon == std::string_view::npos ? std::string_view{} : trim(value.substr(colon + 1));
        if (iequals(attr, "control")) {
            if (cur) cur->info.control = std::string(rest);
            else sd.control = std::string(rest);
            continue;
        }
        if (!cur) continue;
        // "<pt> <rest>", only for the media's first payload type
        auto sp = rest.find_first_of(" \t");
        if (sp == std::string_view::npos) continue;
        int pt = to_int(rest.substr(0, sp), -1);
        // With "96 97" on the m= line, only the rtpmap and fmtp lines for 96 count.
        if (pt != cur->info.payload_type) continue;
        std::string_view arg = trim(rest.substr(sp));
        if (iequals(attr, "rtpmap")) {
            auto parts = split(arg, '/');
            if (parts.empty()) continue;
            cur->info.encoding = lower(trim(parts[0]));
            // "H264/90000" becomes "h264" with 90000; a missing or unreadable rate becomes 0.
            cur->info.clock_rate = parts.size() > 1 ? to_int(parts[1], 0) : 0;
            cur->have_rtpmap = true;
        } else if (iequals(attr, "fmtp")) {
            cur->fmtp = std::string(arg.substr(0, 16384));
        }
    }
    // The last section has no m= line after it to close it, nor has one cut short by kMaxLines.
    if (cur && sd.streams.size() < kMaxStreams) finish(*cur, sd.streams);
    return sd;
}

}  // namespace tarvo::rtsp
