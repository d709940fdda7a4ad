// Device pictures decoded at the size they are drawn at: every kind of JPEG
// a device sends, within the bound and in its colours; a decode given up
// while it runs; files that are no picture, or too large, refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QColor>

#include "app/jpeg_decode.h"
#include "app_fixture.h"
#include "support/jpeg_files.h"
#include "support/jpeg_header.h"

using namespace tarvo_test;
using tarvo::testing::jpeg;
using tarvo::testing::JpegLayout;
namespace fs = std::filesystem;

namespace {

const auto never = [] { return false; };

// The frame header of a progressive 46000 x 46000 picture and the start of
// its first scan: all a decoder reads before it would allocate.
std::string too_large() {
    std::string bytes = tarvo::testing::jpeg_header(46000, 46000, 0xc2);
    bytes.resize(bytes.size() - 2);  // its end
    return bytes + std::string("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00\xff\xd9", 12);
}

TEST(JpegDecode, EveryKindWithinTheBoundInItsColours) {
    TempHome home;
    struct Case {
        const char* what;
        JpegLayout layout;
        std::uint8_t samples[4];  // of every pixel, as stored
        QSize decoded;            // within 640 x 640
        QColor colour;
    };
    const Case cases[] = {
        {"colour, baseline", {.width = 1920, .height = 1080}, {220, 30, 30}, {640, 360}, QColor(220, 30, 30)},
        {"colour, progressive", {.width = 1920, .height = 1080, .scans = 10}, {30, 30, 220}, {640, 360}, QColor(30, 30, 220)},
        {"grey, smaller than the bound", {.width = 400, .height = 300, .components = 1}, {128}, {400, 300}, QColor(128, 128, 128)},
        // Adobe's CMYK, stored inverted: no cyan, full magenta and yellow, no black.
        {"CMYK, progressive", {.width = 600, .height = 200, .components = 4, .scans = 13}, {255, 0, 0, 255}, {600, 200}, QColor(255, 0, 0)},
        {"a long thin one", {.width = 4000, .height = 20}, {30, 220, 30}, {640, 3}, QColor(30, 220, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = fs::path(home.data_dir()) / "picture.jpg";
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(tarvo::testing::write_file(path, jpeg(c.layout, [&](int, int, std::uint8_t* px) {
            for (int i = 0; i < c.layout.components; ++i) px[i] = c.samples[i];
        })));
        const auto image = app::decode_jpeg(path, {640, 640}, never);
        ASSERT_TRUE(image) << image.error().text();
        EXPECT_EQ(image->size(), c.decoded);
        const QColor px = image->pixelColor(image->width() / 2, image->height() / 2);
        EXPECT_NEAR(px.red(), c.colour.red(), 12) << px.name().toStdString();
        EXPECT_NEAR(px.green(), c.colour.green(), 12) << px.name().toStdString();
        EXPECT_NEAR(px.blue(), c.colour.blue(), 12) << px.name().toStdString();
    }
}

TEST(JpegDecode, ADecodeIsGivenUpWhileItRuns) {
    TempHome home;
    const fs::path path = fs::path(home.data_dir()) / "scans.jpg";
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(tarvo::testing::write_file(path, tarvo::testing::scan_bomb(1024, 1024, 100)));
    // Asked again and again while the scans are read; given up at the tenth.
    int asked = 0;
    const auto image = app::decode_jpeg(path, {640, 640}, [&] { return ++asked >= 10; });
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().text(), "decodificação interrompida");
    EXPECT_EQ(asked, 10);
    // Not given up, it decodes.
    const auto whole = app::decode_jpeg(path, {640, 640}, never);
    ASSERT_TRUE(whole) << whole.error().text();
    EXPECT_EQ(whole->size(), QSize(640, 640));
}

TEST(JpegDecode, FilesThatAreNoPictureOrTooLargeAreRefused) {
    TempHome home;
    const fs::path folder = fs::path(home.data_dir());
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;  // the start of its text
    };
    const Case cases[] = {
        {"a web page", "<html>no picture</html>", "imagem ilegível: "},
        {"a JPEG cut short", jpeg({.width = 64, .height = 64}, [](int, int, std::uint8_t* px) { px[0] = px[1] = px[2] = 9; }).substr(0, 300), "imagem ilegível: "},
        {"46000 x 46000", too_large(), "imagem: grande demais: 46000x46000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "bad.jpg";
        ASSERT_TRUE(tarvo::testing::write_file(path, c.bytes));
        const auto image = app::decode_jpeg(path, {640, 640}, never);
        ASSERT_FALSE(image);
        EXPECT_TRUE(image.error().text().starts_with(c.error)) << image.error().text();
    }
    EXPECT_FALSE(app::decode_jpeg(folder / "none.jpg", {640, 640}, never));
}

}  // namespace
