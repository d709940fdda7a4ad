// The thumbnails as the miniatures draw them: each camera's file decoded
// once, away from the caller, within the bound asked for and shared by
// every tile; a camera's previous picture standing in while its new file is
// decoded; forgotten with its file.
#include <gtest/gtest.h>

#include <filesystem>

#include <QSignalSpy>

#include "app/thumb_pictures.h"
#include "app_fixture.h"
#include "device_pictures.h"
#include "support/jpeg_files.h"
#include "ui_support.h"

using namespace tarvo_test;
namespace fs = std::filesystem;

namespace {

TEST(ThumbPictures, EachFileIsDecodedOnceAwayFromTheCallerWithinTheBoundAndForgottenWithIt) {
    qt_app();
    TempHome home;
    const fs::path folder = fs::path(home.data_dir());
    fs::create_directories(folder);
    ASSERT_NO_FATAL_FAILURE(write_jpeg(folder / "a1.jpg", {1920, 1080}));
    ASSERT_NO_FATAL_FAILURE(write_jpeg(folder / "a2.jpg", {400, 300}));
    ASSERT_TRUE(tarvo::testing::write_file(folder / "b.jpg", "<html>no picture</html>"));
    const QSize bound(640, 640);
    app::ThumbPictures pictures;
    QSignalSpy changed(&pictures, &app::ThumbPictures::changed);
    pictures.show({{"a", folder / "a1.jpg"}});
    EXPECT_TRUE(pictures.picture("b", bound).isNull());
    // A camera id is no path: one that reads as a file's draws nothing.
    for (const std::string& id : {(folder / "a1.jpg").string(), std::string("../a1.jpg"), std::string()})
        EXPECT_TRUE(pictures.picture(id, bound).isNull()) << id;

    // The call only asks for it: the picture arrives later, announced.
    EXPECT_TRUE(pictures.picture("a", bound).isNull());
    changed.clear();
    ASSERT_TRUE(wait_for([&] { return changed.count() > 0; }));
    // Within the bound, aspect ratio kept; the second tile gets the same
    // decoded picture.
    const QImage first = pictures.picture("a", bound);
    EXPECT_EQ(first.size(), QSize(640, 360));
    EXPECT_EQ(pictures.picture("a", bound).cacheKey(), first.cacheKey());

    // A new file: the previous picture until the new one has come; a
    // picture smaller than the bound is never enlarged. Pictures come in
    // the order asked for.
    pictures.show({{"a", folder / "a2.jpg"}, {"b", folder / "b.jpg"}});
    changed.clear();
    EXPECT_EQ(pictures.picture("a", bound).cacheKey(), first.cacheKey());
    EXPECT_TRUE(pictures.picture("b", bound).isNull());
    ASSERT_TRUE(wait_for([&] { return changed.count() == 2; }));
    EXPECT_EQ(pictures.picture("a", bound).size(), QSize(400, 300));
    // A file that is no picture draws nothing, and is not read again: the
    // next picture asked for is the next to come.
    EXPECT_TRUE(pictures.picture("b", bound).isNull());
    pictures.show({{"a", folder / "a2.jpg"}, {"b", folder / "b.jpg"}, {"c", folder / "a1.jpg"}});
    changed.clear();
    EXPECT_TRUE(pictures.picture("b", bound).isNull());
    EXPECT_TRUE(pictures.picture("c", bound).isNull());
    ASSERT_TRUE(wait_for([&] { return !pictures.picture("c", bound).isNull(); }));
    EXPECT_EQ(changed.count(), 1);

    // A camera no longer named draws nothing.
    pictures.show({{"b", folder / "b.jpg"}});
    EXPECT_TRUE(pictures.picture("a", bound).isNull());
    EXPECT_TRUE(pictures.picture("c", bound).isNull());
    pictures.show({});
    EXPECT_TRUE(pictures.picture("b", bound).isNull());
}

}  // namespace
