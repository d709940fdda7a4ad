#include "platform/rtsp/sps.h"

#include <gtest/gtest.h>

#include "platform/rtsp/bits.h"
#include "platform/rtsp/bitwriter.h"

namespace tarvo::rtsp {
namespace {

using testing::H264SpsSpec;
using testing::H265SpsSpec;

TEST(BitReader, RemovesEmulationPreventionAndReadsExpGolomb) {
    std::vector<uint8_t> escaped = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03};
    EXPECT_EQ(unescape_rbsp(escaped), (std::vector<uint8_t>{0, 0, 1, 0, 0}));

    // 1 | 010 | 011 | 00100 | 00101  -> ue 0,1,2,3 then se -2
    std::vector<uint8_t> data = {0b10100110, 0b01000010, 0b10000000};
    BitReader r(data);
    EXPECT_EQ(r.ue(), 0u);
    EXPECT_EQ(r.ue(), 1u);
    EXPECT_EQ(r.ue(), 2u);
    EXPECT_EQ(r.ue(), 3u);
    EXPECT_EQ(r.se(), -2);
    EXPECT_FALSE(r.failed());
    r.bits(16);
    EXPECT_TRUE(r.failed());

    std::vector<uint8_t> zeros(8, 0);  // a code longer than 32 bits
    BitReader z(zeros);
    z.ue();
    EXPECT_TRUE(z.failed());
}

struct H264Case {
    const char* name;
    H264SpsSpec spec;
    int width, height;
};

TEST(H264Sps, PictureSizeWithCropping) {
    const H264Case cases[] = {
        {"640x480 baseline", {.profile = 66, .width_mbs = 40, .height_units = 30}, 640, 480},
        {"1920x1080 high, cropped bottom", {.profile = 100, .width_mbs = 120, .height_units = 68, .crop_bottom = 4}, 1920, 1080},
        {"704x480 high with scaling lists", {.profile = 100, .width_mbs = 44, .height_units = 30, .scaling_matrix = true}, 704, 480},
        {"interlaced 720x576", {.profile = 77, .width_mbs = 45, .height_units = 18, .frame_mbs_only = false}, 720, 576},
        {"interlaced crop", {.profile = 100, .width_mbs = 120, .height_units = 34, .frame_mbs_only = false, .crop_bottom = 2}, 1920, 1080},
        {"crop all sides, poc type 1", {.profile = 66, .width_mbs = 80, .height_units = 45, .crop_left = 2, .crop_right = 6, .crop_top = 1, .crop_bottom = 3, .poc_type = 1}, 1264, 712},
        {"id 3", {.profile = 66, .width_mbs = 20, .height_units = 15, .id = 3}, 320, 240},
    };
    for (const auto& c : cases) {
        auto r = parse_h264_sps(testing::h264_sps(c.spec));
        ASSERT_TRUE(r) << c.name << ": " << r.error().text();
        EXPECT_EQ(r->width, c.width) << c.name;
        EXPECT_EQ(r->height, c.height) << c.name;
        EXPECT_EQ(r->id, c.spec.id) << c.name;
    }
}

TEST(H264Sps, RejectsTruncatedAndNonsense) {
    auto sps = testing::h264_sps({.profile = 100, .width_mbs = 120, .height_units = 68, .crop_bottom = 4});
    for (size_t n = 0; n + 2 < sps.size(); ++n) {
        std::vector<uint8_t> cut(sps.begin(), sps.begin() + n);
        EXPECT_FALSE(parse_h264_sps(cut)) << n;
    }
    EXPECT_FALSE(parse_h264_sps(testing::h264_pps(0)));
    // cropping away the whole picture
    EXPECT_FALSE(parse_h264_sps(testing::h264_sps({.width_mbs = 1, .height_units = 1, .crop_bottom = 8})));
}

TEST(H265Sps, PictureSizeWithConformanceWindow) {
    struct Case {
        const char* name;
        H265SpsSpec spec;
        int width, height;
    };
    const Case cases[] = {
        {"640x480", {.width = 640, .height = 480}, 640, 480},
        {"1920x1080 from 1088", {.width = 1920, .height = 1088, .conf_bottom = 4}, 1920, 1080},
        {"sub-layers present", {.width = 1280, .height = 720, .sub_layers_minus1 = 2}, 1280, 720},
        {"4:4:4 window in luma units", {.width = 704, .height = 480, .conf_left = 2, .conf_right = 2, .chroma = 3}, 700, 480},
        {"id 5", {.width = 352, .height = 288, .id = 5}, 352, 288},
    };
    for (const auto& c : cases) {
        auto r = parse_h265_sps(testing::h265_sps(c.spec));
        ASSERT_TRUE(r) << c.name << ": " << r.error().text();
        EXPECT_EQ(r->width, c.width) << c.name;
        EXPECT_EQ(r->height, c.height) << c.name;
        EXPECT_EQ(r->id, c.spec.id) << c.name;
    }
    auto sps = testing::h265_sps({.width = 1920, .height = 1088, .conf_bottom = 4});
    for (size_t n = 0; n + 2 < sps.size(); ++n) {
        std::vector<uint8_t> cut(sps.begin(), sps.begin() + n);
        EXPECT_FALSE(parse_h265_sps(cut)) << n;
    }
}

TEST(ParameterSetIds, PpsAndVps) {
    EXPECT_EQ(h264_pps_id(testing::h264_pps(7)), 7u);
    EXPECT_EQ(h265_pps_id(testing::h265_pps(2)), 2u);
    EXPECT_EQ(h265_vps_id(testing::h265_vps(1)), 1u);
    EXPECT_FALSE(h264_pps_id(std::vector<uint8_t>{0x68}));
}

}  // namespace
}  // namespace tarvo::rtsp
