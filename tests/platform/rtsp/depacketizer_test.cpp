/*
 * Feeds hand-built RTP packets to the H.264 and H.265 depacketizer and checks the access units
 * that come out. Each test pushes packets through feed(), which serializes and parses them first,
 * then collects finished frames with drain() and splits them with nals(). The depacketizer keeps
 * state between pushes, such as the last sequence number, the current parameter sets and the loss
 * not yet reported. The steps within a test therefore build on each other, and their sequence
 * numbers and timestamps cannot be changed independently.
 */
#include "platform/rtsp/depacketizer.h"

#include <gtest/gtest.h>

#include "platform/rtsp/bitwriter.h"
#include "platform/rtsp/sdp.h"

namespace tarvo::rtsp {
namespace {

using Bytes = std::vector<uint8_t>;

// One packet in short form. Gaps in `seq` stand for lost packets, and packets of one access unit
// share `ts`.
struct Packet {
    uint16_t seq;
    uint32_t ts;
    bool marker;
    Bytes payload;
};

// The fixed SSRC makes all packets one stream. A failed ASSERT here leaves only this helper, and
// the calling test carries on.
void feed(VideoDepacketizer& d, const Packet& p) {
    Bytes bytes = testing::rtp_packet(p.seq, p.ts, p.marker, p.payload, 42);
    auto parsed = parse_rtp(bytes);
    ASSERT_TRUE(parsed);
    d.push(*parsed);
}

// Empties the queue, so each later call sees only the frames finished since the previous one.
std::vector<VideoFrame> drain(VideoDepacketizer& d) {
    std::vector<VideoFrame> out;
    while (auto f = d.pop()) out.push_back(std::move(*f));
    return out;
}

// The NAL units of a length-prefixed access unit.
std::vector<Bytes> nals(const Bytes& au) {
    // On a bad split the test is marked as failed and gets an empty list, so the caller's
    // comparison still runs.
    auto units = testing::nal_units(au);
    EXPECT_TRUE(units) << "lengths do not add up";
    return units.value_or(std::vector<Bytes>{});
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes be16(size_t n) { return {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }

// The low five bits of the first byte are the H.264 NAL type: 0x65 is type 5, a key frame slice,
// and 0x41 is type 1, an ordinary slice.
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21, 0xa0};
const Bytes kSlice = {0x41, 0x9a, 0x02, 0x04};

TEST(Rtp, ParsesHeaderExtensionsCsrcAndPadding) {
    // 0xb1 means version 2 with the padding and extension bits set and one CSRC. 0xe0 is the
    // marker bit plus payload type 96.
    Bytes b = {0xb1, 0xe0, 0x12, 0x34, 0, 0, 0, 7, 0, 0, 0, 1,
               0, 0, 0, 9,                    // one CSRC
               0xbe, 0xde, 0x00, 0x01, 1, 2, 3, 4,  // extension, one word
               0xaa, 0xbb, 0, 0, 3};          // payload + 3 bytes padding
    auto p = parse_rtp(b);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->marker);
    EXPECT_EQ(p->payload_type, 96);
    EXPECT_EQ(p->seq, 0x1234);
    EXPECT_EQ(p->timestamp, 7u);
    EXPECT_EQ(Bytes(p->payload.begin(), p->payload.end()), (Bytes{0xaa, 0xbb}));
    Bytes bad_pad = b;
    // A padding count of 40 is larger than the 29-byte packet.
    bad_pad.back() = 40;
    EXPECT_FALSE(parse_rtp(bad_pad));
    // The fixed header and CSRC take 16 bytes, so a cut at 18 falls inside the four-byte extension
    // header.
    EXPECT_FALSE(parse_rtp(Bytes(b.begin(), b.begin() + 18)));
    Bytes v1 = b;
    // 0x40 puts 1 in the two version bits, where RTP requires 2.
    v1[0] = 0x40;
    EXPECT_FALSE(parse_rtp(v1));
}

TEST(H264Depacketizer, StapAWithSeveralNalUnitsAndInBandParameters) {
    auto sps = testing::h264_sps({.width_mbs = 40, .height_units = 30});
    auto pps = testing::h264_pps(0);
    VideoDepacketizer d("h264", std::nullopt);
    // 0x18 is type 24, an aggregate whose units each follow a 16-bit size.
    Bytes stap = cat({{0x18}, be16(sps.size()), sps, be16(pps.size()), pps, be16(kIdr.size()), kIdr});
    feed(d, {1, 1000, true, stap});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(nals(frames[0].data), (std::vector<Bytes>{sps, pps, kIdr}));
    EXPECT_TRUE(frames[0].random_access);
    EXPECT_TRUE(frames[0].params_changed);  // none before: in-band sets taken
    EXPECT_EQ(frames[0].loss, 0);
    EXPECT_EQ(frames[0].rtp_timestamp, 1000u);
    ASSERT_TRUE(d.params());
    EXPECT_EQ(d.params()->width, 640);
    EXPECT_EQ(d.params()->height, 480);

    // the same sets again: no change
    feed(d, {2, 4600, true, stap});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].params_changed);

    // a new size: changed, parameters follow
    auto sps2 = testing::h264_sps({.width_mbs = 80, .height_units = 45});
    feed(d, {3, 8200, true, cat({{0x18}, be16(sps2.size()), sps2, be16(pps.size()), pps, be16(kIdr.size()), kIdr})});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].params_changed);
    // 80 macroblocks of 16 pixels make 1280.
    EXPECT_EQ(d.params()->width, 1280);
    // The new SPS replaces the old one with the same id instead of joining it in the list.
    EXPECT_EQ(d.params()->sps, std::vector<Bytes>{sps2});

    // a non-key slice frame
    feed(d, {4, 11800, true, kSlice});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].random_access);
    EXPECT_FALSE(frames[0].params_changed);
}

TEST(H264Depacketizer, DescriptionParametersKeptWhenInBandMatches) {
    auto sps = testing::h264_sps({.width_mbs = 40, .height_units = 30});
    auto pps = testing::h264_pps(0);
    auto params = make_video_params("h264", {}, {sps}, {pps});
    ASSERT_TRUE(params);
    VideoDepacketizer d("h264", params);
    // Three single-unit packets with one timestamp form one access unit. The parameter sets equal
    // those of the description, so no change is reported, yet they stay in the frame data and it
    // holds three units.
    feed(d, {10, 0, false, sps});
    feed(d, {11, 0, false, pps});
    feed(d, {12, 0, true, kIdr});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].params_changed);
    EXPECT_TRUE(frames[0].random_access);
    EXPECT_EQ(nals(frames[0].data).size(), 3u);
}

TEST(H264Depacketizer, FuAReassemblyAndLossMidFragmentDropsTheFrame) {
    Bytes body(3000);
    // Neighbouring bytes differ by 7 modulo 256, so two zeros never meet and the body cannot
    // contain a start code.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7 + 1);
    Bytes nal = cat({{0x65}, body});
    auto fu = [&](size_t from, size_t to, bool s, bool e) {
        // 0x7c marks a type 28 fragment. The unit's own header is rebuilt from the top three bits
        // of this byte and the type in the next one: 0x60 | 5 gives 0x65.
        Bytes p = {0x7c, static_cast<uint8_t>((s ? 0x80 : 0) | (e ? 0x40 : 0) | 5)};
        p.insert(p.end(), body.begin() + from, body.begin() + to);
        return p;
    };
    VideoDepacketizer d("h264", std::nullopt);
    feed(d, {100, 90, false, fu(0, 1000, true, false)});
    feed(d, {101, 90, false, fu(1000, 2000, false, false)});
    feed(d, {102, 90, true, fu(2000, 3000, false, true)});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(nals(frames[0].data), std::vector<Bytes>{nal});
    EXPECT_TRUE(frames[0].random_access);

    // middle fragment lost: that frame is dropped, the next one reports the loss
    feed(d, {103, 180, false, fu(0, 1000, true, false)});
    // Number 104 is left out. The fragments on both sides arrive, but joining them would give a
    // corrupt slice, so nothing is delivered.
    feed(d, {105, 180, true, fu(2000, 3000, false, true)});
    EXPECT_TRUE(drain(d).empty());
    // The damaged frame ended with its marker and 106 follows 105 directly, so this frame is known
    // to be whole.
    feed(d, {106, 270, true, kSlice});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].loss, 1);
    EXPECT_EQ(nals(frames[0].data), std::vector<Bytes>{kSlice});

    // start fragment lost
    feed(d, {108, 360, true, fu(2000, 3000, false, true)});
    EXPECT_TRUE(drain(d).empty());
    // end fragment lost, next frame begins (timestamp change ends the broken one)
    feed(d, {109, 450, false, fu(0, 1000, true, false)});
    feed(d, {111, 540, true, kSlice});
    frames = drain(d);
    EXPECT_TRUE(frames.empty());  // the frame after a gap may have lost its head too
    feed(d, {112, 630, true, kSlice});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    // Numbers 107 and 110 were skipped since the last delivered frame. Loss adds up over dropped
    // frames until one gets through to report it.
    EXPECT_EQ(frames[0].loss, 2);
}

TEST(H264Depacketizer, AccessUnitEndsOnMarkerOrTimestampChange) {
    VideoDepacketizer d("h264", std::nullopt);
    Bytes slice2 = {0x41, 0x9b, 0x77};
    feed(d, {1, 10, false, kSlice});
    feed(d, {2, 10, false, slice2});  // two slices, marker lost
    EXPECT_TRUE(drain(d).empty());
    // This packet completes two frames: its new timestamp closes the one at 10, and its own marker
    // closes the one at 20.
    feed(d, {3, 20, true, kSlice});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(nals(frames[0].data), (std::vector<Bytes>{kSlice, slice2}));
    EXPECT_EQ(frames[0].rtp_timestamp, 10u);
    EXPECT_EQ(frames[1].rtp_timestamp, 20u);

    // late and duplicate packets are dropped without counting loss
    feed(d, {3, 20, true, kSlice});
    feed(d, {2, 10, true, kSlice});
    EXPECT_TRUE(drain(d).empty());
    // Number 4 follows 3, the highest seen. Had the late packet 2 moved the position back, a false
    // loss would appear here.
    feed(d, {4, 30, true, kSlice});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].loss, 0);

    // sequence numbers wrap around
    VideoDepacketizer w("h264", std::nullopt);
    feed(w, {65535, 1, true, kSlice});
    // 0 comes directly after 65535 in 16-bit arithmetic, so this is neither a gap nor a late
    // packet.
    feed(w, {0, 2, true, kSlice});
    frames = drain(w);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].loss, 0);
}

TEST(H264Depacketizer, AnnexBStartCodesInsideASingleNalPacketAreSplit) {
    auto sps = testing::h264_sps({.width_mbs = 40, .height_units = 30});
    auto pps = testing::h264_pps(0);
    VideoDepacketizer d("h264", std::nullopt);
    // Both start code lengths occur, and one stands at the very front, where a NAL header would
    // normally be. None of them may remain in the output units.
    Bytes payload = cat({{0, 0, 0, 1}, sps, {0, 0, 1}, pps, {0, 0, 0, 1}, kIdr});
    feed(d, {1, 5, true, payload});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(nals(frames[0].data), (std::vector<Bytes>{sps, pps, kIdr}));
    EXPECT_TRUE(frames[0].params_changed);
    EXPECT_TRUE(frames[0].random_access);
}

TEST(H264Depacketizer, MalformedAggregatesDamageTheFrame) {
    VideoDepacketizer d("h264", std::nullopt);
    feed(d, {1, 5, true, cat({{0x18}, be16(50), kIdr})});  // length beyond the packet
    EXPECT_TRUE(drain(d).empty());
    feed(d, {2, 6, true, {0x7c}});  // FU without header
    EXPECT_TRUE(drain(d).empty());
    // The sequence numbers have no gap, so the damage stays within the two bad frames and this one
    // is delivered.
    feed(d, {3, 7, true, kSlice});
    EXPECT_EQ(drain(d).size(), 1u);
}

TEST(H265Depacketizer, AggregationAndFragmentationUnits) {
    auto vps = testing::h265_vps(0);
    auto sps = testing::h265_sps({.width = 1920, .height = 1088, .conf_bottom = 4});
    auto pps = testing::h265_pps(0);
    Bytes idr_body(2500);
    // The values run from 1 to 251, so the body has no zero bytes that could resemble a start
    // code.
    for (size_t i = 0; i < idr_body.size(); ++i) idr_body[i] = static_cast<uint8_t>(i % 251 + 1);
    Bytes idr = cat({{0x26, 0x01}, idr_body});  // IDR_W_RADL (19)
    VideoDepacketizer d("h265", std::nullopt);
    // H.265 keeps the type in bits 1 to 6 of the first byte: 0x60 is 48, an aggregate, and 0x62
    // below is 49, a fragment.
    Bytes ap = cat({{0x60, 0x01}, be16(vps.size()), vps, be16(sps.size()), sps, be16(pps.size()), pps});
    feed(d, {1, 3000, false, ap});
    auto fu = [&](size_t from, size_t to, bool s, bool e) {
        // The third byte carries the start and end bits and the real type. Type 19 shifted left by
        // one restores the 0x26 that begins `idr`.
        Bytes p = {0x62, 0x01, static_cast<uint8_t>((s ? 0x80 : 0) | (e ? 0x40 : 0) | 19)};
        p.insert(p.end(), idr_body.begin() + from, idr_body.begin() + to);
        return p;
    };
    feed(d, {2, 3000, false, fu(0, 1200, true, false)});
    feed(d, {3, 3000, true, fu(1200, 2500, false, true)});
    auto frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(nals(frames[0].data), (std::vector<Bytes>{vps, sps, pps, idr}));
    EXPECT_TRUE(frames[0].random_access);
    EXPECT_TRUE(frames[0].params_changed);
    ASSERT_TRUE(d.params());
    EXPECT_EQ(d.params()->codec, "h265");
    EXPECT_EQ(d.params()->width, 1920);
    // 1088 coded rows less 4 offsets of 2 rows each leave 1080.
    EXPECT_EQ(d.params()->height, 1080);
    EXPECT_EQ(d.params()->vps, std::vector<Bytes>{vps});

    // lost middle fragment of a TRAIL_R frame
    Bytes trail_fu_start = {0x62, 0x01, 0x80 | 1, 9, 9, 9};
    Bytes trail_fu_end = {0x62, 0x01, 0x40 | 1, 8, 8};
    feed(d, {4, 6000, false, trail_fu_start});
    // Number 5 is skipped, so the start and end fragments must not be joined, and the next frame
    // reports a loss of 1.
    feed(d, {6, 6000, true, trail_fu_end});
    EXPECT_TRUE(drain(d).empty());
    Bytes trail = {0x02, 0x01, 0xd0, 0x11};
    feed(d, {7, 9000, true, trail});
    frames = drain(d);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].loss, 1);
    EXPECT_FALSE(frames[0].random_access);
}

TEST(Depacketizer, AccessUnitSizeIsBounded) {
    VideoDepacketizer d("h264", std::nullopt);
    Bytes chunk(60000, 0x11);
    // 0x85 is the start bit with type 5, 0x05 has neither bit, and 0x45 in the closing packet is
    // the end bit.
    Bytes start = cat({{0x7c, 0x85}, chunk});
    Bytes mid = cat({{0x7c, 0x05}, chunk});
    uint16_t seq = 0;
    feed(d, {seq++, 1, false, start});
    // With the start fragment this makes 201 chunks, or 12,060,000 bytes, in one unit with no
    // sequence gap. Only the size limit can therefore cause the drop, so raising that limit past
    // this total would need more chunks here.
    for (int i = 0; i < 200; ++i) feed(d, {seq++, 1, false, mid});  // 12 MB
    feed(d, {seq++, 1, true, {0x7c, 0x45, 1}});
    EXPECT_TRUE(drain(d).empty());
    // Going over the limit costs only that access unit, and the next timestamp starts afresh.
    feed(d, {seq++, 2, true, kSlice});
    EXPECT_EQ(drain(d).size(), 1u);
}

}  // namespace
}  // namespace tarvo::rtsp
