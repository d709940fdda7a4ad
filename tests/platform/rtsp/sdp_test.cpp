/*
 * Runs parse_sdp over hand-written descriptions whose H.264 and H.265 parameter sets are built by
 * bit-writer helpers and base64-coded into the fmtp line. A stream's params are filled when the
 * sets decode and are complete, and the picture size is then read back from them. Broken or absent
 * sets cost a stream its params, not its place in the list.
 */
#include "platform/rtsp/sdp.h"

#include <gtest/gtest.h>

#include "platform/auth/base64.h"
#include "platform/rtsp/bitwriter.h"

namespace tarvo::rtsp {
namespace {

std::string b64(const std::vector<uint8_t>& v) { return auth::base64_encode(std::string(v.begin(), v.end())); }

// Joins SPS and PPS with a comma, the form of sprop-parameter-sets. The sizes count blocks of 16
// pixels, so 40 by 30 gives 640x480.
std::string h264_sprop(int wmbs, int hmbs) {
    return b64(testing::h264_sps({.width_mbs = wmbs, .height_units = hmbs})) + "," + b64(testing::h264_pps(0));
}

TEST(Sdp, ToleratesLineEndsBlanksCaseAndMissingLines) {
    const std::string sprop = h264_sprop(40, 30);
    struct Case {
        const char* name;
        std::string sdp;
        std::string media, encoding, control;
        int clock;
        int width;  // 0: no parameters
    };
    // Payload type 26 has a fixed meaning, so JPEG at 90000 is known without an rtpmap. Type 96 is
    // dynamic: when the only rtpmap names 97, the encoding stays empty and the clock 0.
    const Case cases[] = {
        {"CRLF", "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=x\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                 "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" + sprop + "\r\na=control:trackID=0\r\n",
         "video", "h264", "trackID=0", 90000, 640},
        {"LF with trailing blanks", "v=0 \nm=video 0 RTP/AVP 96  \na=rtpmap:96 H264/90000   \na=fmtp:96 sprop-parameter-sets=" +
                                        sprop + " ; profile-level-id=42e01e  \na=control:stream=0  \n",
         "video", "h264", "stream=0", 90000, 640},
        {"upper-case names, no sprop", "m=video 0 RTP/AVP 97\na=RTPMAP:97 h265/90000\na=Control:track1\n", "video", "h265", "track1",
         90000, 0},
        {"no trailing newline", "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000", "video", "h264", "", 90000, 0},
        {"static MJPEG payload", "m=video 0 RTP/AVP 26\na=control:s0\n", "video", "jpeg", "s0", 90000, 0},
        {"broken sprop", "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 sprop-parameter-sets=!!!,zz\n", "video", "h264", "",
         90000, 0},
        {"SPS without PPS", "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 sprop-parameter-sets=" +
                                b64(testing::h264_sps({})) + "\n",
         "video", "h264", "", 90000, 0},
        {"rtpmap of another payload type ignored", "m=video 0 RTP/AVP 96\na=rtpmap:97 H264/90000\n", "video", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        auto sd = parse_sdp(c.sdp);
        // Stops the test on a wrong count, since streams[0] is read next.
        ASSERT_EQ(sd.streams.size(), 1u) << c.name;
        const auto& s = sd.streams[0];
        EXPECT_EQ(s.media, c.media) << c.name;
        EXPECT_EQ(s.encoding, c.encoding) << c.name;
        EXPECT_EQ(s.control, c.control) << c.name;
        EXPECT_EQ(s.clock_rate, c.clock) << c.name;
        EXPECT_EQ(s.params.has_value(), c.width != 0) << c.name;
        // A missing set was already reported by the check above; this keeps the test from reading
        // an empty optional.
        if (s.params) {
            EXPECT_EQ(s.params->width, c.width) << c.name;
        }
    }
}

TEST(Sdp, AudioFirstThenH265WithParameterSets) {
    auto vps = testing::h265_vps(0);
    auto sps = testing::h265_sps({.width = 640, .height = 480});
    auto pps = testing::h265_pps(0);
    // The control line before the first m= belongs to the whole description, the later ones to the
    // stream above them. Payload type 8 has no rtpmap here and must still come out as pcma.
    std::string sdp = "v=0\r\ns=Session\r\na=control:*\r\n"
                      "m=audio 0 RTP/AVP 8\r\na=control:stream=0\r\n"
                      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"
                      "a=fmtp:96 sprop-vps=" + b64(vps) + "; sprop-sps=" + b64(sps) + "; sprop-pps=" + b64(pps) +
                      "\r\na=control:stream=1\r\n";
    auto sd = parse_sdp(sdp);
    EXPECT_EQ(sd.control, "*");
    ASSERT_EQ(sd.streams.size(), 2u);
    EXPECT_EQ(sd.streams[0].media, "audio");
    EXPECT_EQ(sd.streams[0].encoding, "pcma");
    EXPECT_FALSE(sd.streams[0].params);
    EXPECT_EQ(sd.streams[1].encoding, "h265");
    ASSERT_TRUE(sd.streams[1].params);
    // Each kind of set is a list, and the decoded bytes must equal what the helper built.
    EXPECT_EQ(sd.streams[1].params->vps, std::vector<std::vector<uint8_t>>{vps});
    EXPECT_EQ(sd.streams[1].params->sps, std::vector<std::vector<uint8_t>>{sps});
    EXPECT_EQ(sd.streams[1].params->pps, std::vector<std::vector<uint8_t>>{pps});
    EXPECT_EQ(sd.streams[1].params->width, 640);
    EXPECT_EQ(sd.streams[1].params->height, 480);

    // H.265 without the VPS is not a usable set
    std::string no_vps = "m=video 0 RTP/AVP 96\na=rtpmap:96 H265/90000\na=fmtp:96 sprop-sps=" + b64(sps) +
                         ";sprop-pps=" + b64(pps) + "\n";
    EXPECT_FALSE(parse_sdp(no_vps).streams[0].params);
}

TEST(Sdp, GarbageAndEmptyTextGiveNoStreams) {
    EXPECT_TRUE(parse_sdp("").streams.empty());
    // An m line without "=" and, in the next check, one without a value do not open a stream.
    EXPECT_TRUE(parse_sdp("hello\nworld\n=\nm\n").streams.empty());
    EXPECT_TRUE(parse_sdp("m=\n").streams.empty());
}

}  // namespace
}  // namespace tarvo::rtsp
