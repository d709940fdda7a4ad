// The size of a JPEG picture read from its header, and the picture bound.
#include "platform/picture_size.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/jpeg_header.h"

namespace {

using tarvo::PictureSize;
using tarvo::testing::jpeg_header;

std::optional<PictureSize> size_of(const std::string& bytes) {
    auto r = tarvo::jpeg_size(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!r) return std::nullopt;
    return *r;
}

TEST(JpegSize, FromTheFrameHeaderAfterAnySegmentsOrNoneWhenTheHeaderIsNotThere) {
    const std::string good = jpeg_header(1920, 1080);
    const std::string sof_at = good.substr(0, 20);  // FF D8 and the APP0 segment
    const std::string sof = good.substr(20, 19);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<PictureSize> size;
    };
    const Case cases[] = {
        {"baseline", good, PictureSize{1920, 1080}},
        {"progressive, beyond the bound", jpeg_header(46000, 46000, 0xc2), PictureSize{46000, 46000}},
        {"lossless", jpeg_header(640, 480, 0xc3), PictureSize{640, 480}},
        {"arithmetic, largest sides", jpeg_header(65535, 65535, 0xc9), PictureSize{65535, 65535}},
        {"fill bytes before a marker", sof_at + "\xff\xff\xff" + sof.substr(1), PictureSize{1920, 1080}},
        {"a restart marker on its own", sof_at + "\xff\xd0" + sof, PictureSize{1920, 1080}},
        {"tables first (DHT, DAC and JPG are no frame headers)",
         sof_at + std::string("\xff\xc4\x00\x02\xff\xcc\x00\x02\xff\xc8\x00\x02", 12) + sof, PictureSize{1920, 1080}},
        {"no start", good.substr(2), std::nullopt},
        {"empty", "", std::nullopt},
        {"the start alone", "\xff\xd8", std::nullopt},
        {"a scan before any frame header", sof_at + std::string("\xff\xda\x00\x02", 4) + sof, std::nullopt},
        {"the end before any frame header", sof_at + "\xff\xd9" + sof, std::nullopt},
        {"a second start", sof_at + "\xff\xd8" + sof, std::nullopt},
        {"garbage between segments", sof_at + "x" + sof, std::nullopt},
        {"a stuffed zero where a marker should be", sof_at + std::string("\xff\x00", 2) + sof, std::nullopt},
        {"fill bytes up to the end", sof_at + "\xff\xff", std::nullopt},
        {"a marker without its length", sof_at + "\xff\xe1", std::nullopt},
        {"half a length", sof_at + "\xff\xe1\x01", std::nullopt},
        {"a length below 2", sof_at + std::string("\xff\xe1\x00\x01", 4) + sof, std::nullopt},
        {"a segment past the end", sof_at + std::string("\xff\xe1\xff\xff", 4) + sof, std::nullopt},
        {"a frame header cut short", good.substr(0, 26), std::nullopt},
        {"a frame header too short for its sizes", sof_at + std::string("\xff\xc0\x00\x06\x08\x04\x38\x07", 8),
         std::nullopt},
        {"height left to a DNL marker", jpeg_header(1920, 0), std::nullopt},
        {"no width", jpeg_header(0, 1080), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(size_of(c.bytes), c.size) << c.what;
}

TEST(PictureBound, SixteenThousandSamplesASideAndEightKAtMost) {
    EXPECT_TRUE(tarvo::picture_fits({8192, 4352}));
    EXPECT_TRUE(tarvo::picture_fits({16384, 2176}));
    EXPECT_FALSE(tarvo::picture_fits({16385, 1}));
    EXPECT_FALSE(tarvo::picture_fits({1, 16385}));
    EXPECT_FALSE(tarvo::picture_fits({8192, 4353}));
    EXPECT_FALSE(tarvo::picture_fits({46000, 46000}));
    EXPECT_FALSE(tarvo::picture_fits({UINT64_MAX, UINT64_MAX}));
}

}  // namespace
