// The thumbnails as the miniatures draw them: a URL per file that names no
// path, each file decoded once within the bound asked for and shared by
// every tile, forgotten with its file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/thumb_pictures.h"
#include "app_fixture.h"
#include "device_pictures.h"
#include "ui_support.h"

using namespace tarvo_test;
namespace fs = std::filesystem;

namespace {

TEST(ThumbPictures, EachFileIsDecodedOnceWithinTheBoundAndForgottenWithIt) {
    qt_app();
    TempHome home;
    const fs::path folder = fs::path(home.data_dir());
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(write_jpeg(folder / "a1.jpg", {1920, 1080}));
    ASSERT_NO_FATAL_FAILURE(write_jpeg(folder / "a2.jpg", {400, 300}));
    app::ThumbPictures pictures;
    pictures.show({{"a", folder / "a1.jpg"}});
    const QString url = pictures.url("a");
    ASSERT_TRUE(url.startsWith("image://thumbs/")) << url.toStdString();
    EXPECT_EQ(pictures.url("b"), "");
    const QString number = url.mid(QStringLiteral("image://thumbs/").size());

    // Within the bound, aspect ratio kept; the second tile gets the same
    // decoded picture.
    const QImage first = pictures.picture(number, {640, 640});
    EXPECT_EQ(first.size(), QSize(640, 360));
    EXPECT_EQ(pictures.picture(number, {640, 640}).cacheKey(), first.cacheKey());
    // A picture smaller than the bound is never enlarged.
    pictures.show({{"a", folder / "a2.jpg"}});
    const QString second = pictures.url("a");
    EXPECT_NE(second, url);
    EXPECT_EQ(pictures.picture(second.mid(QStringLiteral("image://thumbs/").size()), {640, 640}).size(),
              QSize(400, 300));
    // The replaced file's number draws nothing any more; nor does anything
    // that is not a number given out.
    EXPECT_TRUE(pictures.picture(number, {640, 640}).isNull());
    for (const QString& id : {QString("0"), QString("../a1.jpg"), QString((folder / "a1.jpg").c_str()), QString()})
        EXPECT_TRUE(pictures.picture(id, {640, 640}).isNull()) << id.toStdString();
    pictures.show({});
    EXPECT_EQ(pictures.url("a"), "");
}

}  // namespace
