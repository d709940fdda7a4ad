/*
 * Makes short test videos with ffmpeg and gives them as length-prefixed access units, with
 * parameter sets, key flags and the mean luma of each decoded picture. clip() encodes a test
 * pattern to an Annex-B file, which split_access_units() cuts into NAL units and groups by
 * picture; a second ffmpeg run decodes the same file to raw pictures for plane_mean(). Finished
 * clips stay in a cache for the life of the process, so equal requests encode once. It needs an
 * ffmpeg with libx264 and libx265 on the path, and failures throw std::runtime_error.
 */
#include "clip.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include <unistd.h>

namespace tarvo::testing {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error; the count check at the end of
// clip() catches that.
std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Any other codec name is treated as H.264 throughout.
bool h265(const std::string& codec) { return codec == "h265"; }

// H.265 keeps the type in bits 1 to 6 of the first byte, H.264 in the low five: 0x40 gives 32, a
// VPS, and 0x67 gives 7, an SPS. The unit must not be empty.
int type_of(const std::string& codec, const std::vector<std::uint8_t>& nal) {
    return h265(codec) ? (nal[0] >> 1) & 0x3f : nal[0] & 0x1f;
}

bool is_vcl(const std::string& codec, int type) { return h265(codec) ? type < 32 : type >= 1 && type <= 5; }

// First slice of a picture: H.264 first_mb_in_slice == 0 (ue(v) "1"),
// H.265 first_slice_segment_in_pic_flag.
bool first_slice(const std::string& codec, const std::vector<std::uint8_t>& nal) {
    // The H.265 header takes two bytes, the H.264 header one, so the flag is the top bit of byte 2
    // or byte 1.
    if (h265(codec)) return nal.size() > 2 && (nal[2] & 0x80);
    return nal.size() > 1 && (nal[1] & 0x80);
}

// Non-VCL units that may only come before the first slice of a picture.
bool starts_unit(const std::string& codec, int type) {
    // Type 40, the suffix SEI, is left out because it follows the slices of its own picture.
    if (h265(codec)) return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44);
    return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
}

// Splits an Annex-B byte stream into access units of raw NAL units.
std::vector<std::vector<std::vector<std::uint8_t>>> split_access_units(const std::string& codec,
                                                                      const std::vector<std::uint8_t>& s) {
    // NAL units between start codes (00 00 01, possibly with a leading zero).
    std::vector<std::vector<std::uint8_t>> nals;
    std::size_t i = 0, start = std::string::npos;
    // Closes the NAL unit that began at `start`; before the first start code there is none.
    // Cutting trailing zeros also removes the first byte of a four-byte start code, which the
    // search for 00 00 01 leaves on the unit before.
    auto finish = [&](std::size_t end) {
        if (start == std::string::npos) return;
        while (end > start && s[end - 1] == 0) --end;  // trailing zero bytes
        if (end > start) nals.emplace_back(s.begin() + start, s.begin() + end);
    };
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            finish(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    finish(s.size());

    std::vector<std::vector<std::vector<std::uint8_t>>> units;
    bool has_vcl = false;
    for (auto& nal : nals) {
        int type = type_of(codec, nal);
        bool vcl = is_vcl(codec, type);
        // A new unit begins only once the current one holds a slice. SPS, PPS, IDR, P thus gives
        // two units: the IDR joins its parameter sets, and P starts the next. Further slices of
        // the same picture stay with it.
        bool boundary = units.empty() || (has_vcl && (starts_unit(codec, type) || (vcl && first_slice(codec, nal))));
        if (boundary) {
            units.emplace_back();
            has_vcl = false;
        }
        has_vcl = has_vcl || vcl;
        units.back().push_back(std::move(nal));
    }
    return units;
}

}  // namespace

// Skips any padding between width and stride. Width and height must not be zero.
double plane_mean(const std::uint8_t* data, int stride, int width, int height) {
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x) sum += row[x];
    }
    return sum / (double(width) * height);
}

const Clip& clip(const ClipRequest& r) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, int, int, int, int, std::string>, Clip> cache;
    // Held during the encoding too, so a second thread with the same request waits and then finds
    // the clip. The returned reference stays valid because map nodes do not move and nothing is
    // erased.
    std::lock_guard g(lock);
    auto key = std::make_tuple(r.codec, r.width, r.height, r.frames, r.gop, r.pix_fmt);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    char tmpl[] = "/tmp/tarvo-clip-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    fs::path dir = tmpl;
    fs::path es = dir / (h265(r.codec) ? "clip.265" : "clip.264");
    fs::path raw = dir / "clip.yuv";

    std::string source = "-f lavfi -i testsrc2=size=" + std::to_string(r.width) + "x" + std::to_string(r.height) +
                         ":rate=25 -frames:v " + std::to_string(r.frames) + " -pix_fmt " + r.pix_fmt;
    std::string gop = std::to_string(r.gop);
    // Without B-frames decoding order is display order, so unit i belongs to y_mean[i]. The fixed
    // keyframe distance, with scene cuts off, puts key pictures at 0, gop, 2 * gop and so on.
    std::string encoder =
        h265(r.codec)
            ? "-c:v libx265 -x265-params bframes=0:keyint=" + gop + ":min-keyint=" + gop +
                  ":scenecut=0:repeat-headers=1:log-level=error -f hevc"
            : "-c:v libx264 -bf 0 -g " + gop + " -keyint_min " + gop +
                  " -sc_threshold 0 -x264-params repeat-headers=1 -bsf:v h264_mp4toannexb -f h264";
    run("ffmpeg -nostdin -v error -y " + source + " " + encoder + " " + es.string());
    // Always decoded to 8-bit 4:2:0, whatever pix_fmt was encoded, since the size computed below
    // relies on it.
    run("ffmpeg -nostdin -v error -y -i " + es.string() + " -f rawvideo -pix_fmt yuv420p " + raw.string());

    Clip c;
    c.width = r.width;
    c.height = r.height;
    auto units = split_access_units(r.codec, read_file(es));
    for (auto& unit : units) {
        std::vector<std::uint8_t> data;
        bool key = false;
        for (auto& nal : unit) {
            int type = type_of(r.codec, nal);
            // H.265 types 16 to 23 are the random access pictures; H.264 has type 5, the IDR.
            if (h265(r.codec) ? (type >= 16 && type <= 23) : type == 5) key = true;
            auto* sets = h265(r.codec) ? (type == 32 ? &c.params.vps : type == 33 ? &c.params.sps : type == 34 ? &c.params.pps : nullptr)
                                       : (type == 7 ? &c.params.sps : type == 8 ? &c.params.pps : nullptr);
            // The headers repeat at later key pictures, so only the first unit's sets are
            // collected; otherwise they would pile up as duplicates.
            if (sets && &unit == &units.front()) sets->push_back(nal);
            std::uint32_t n = nal.size();
            // A four-byte big-endian length takes the place of the start code: 300 bytes give 00
            // 00 01 2C.
            data.insert(data.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
            data.insert(data.end(), nal.begin(), nal.end());
        }
        c.units.push_back(std::move(data));
        c.key.push_back(key);
    }
    c.params.codec = r.codec;
    // As the RTSP client gives them: the picture size of the SPS.
    c.params.width = r.width;
    c.params.height = r.height;

    auto gray = read_file(raw);
    std::size_t size = std::size_t(r.width) * r.height;
    // One luma plane and two chroma planes of half width and height: 64x48 gives 3072 + 2 * 768 =
    // 4608 bytes. Width and height are expected to be even.
    std::size_t picture = size + 2 * (std::size_t(r.width / 2) * (r.height / 2));
    for (std::size_t off = 0; off + picture <= gray.size(); off += picture) {
        c.y_mean.push_back(plane_mean(gray.data() + off, r.width, r.width, r.height));
    }
    fs::remove_all(dir);
    // One unit and one picture per frame, or the flags and means would not line up. The throw
    // comes before the cache is filled, so a failed request is tried again on the next call.
    if (c.units.size() != std::size_t(r.frames) || c.y_mean.size() != std::size_t(r.frames)) {
        throw std::runtime_error("clip has " + std::to_string(c.units.size()) + " units and " +
                                 std::to_string(c.y_mean.size()) + " pictures");
    }
    return cache.emplace(key, std::move(c)).first->second;
}

}  // namespace tarvo::testing
