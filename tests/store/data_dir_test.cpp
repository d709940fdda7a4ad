#include "store/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/temp_home.h"

namespace fs = std::filesystem;

TEST(StoreDataDir, UnderHomeCreatedWithParents) {
    testing_support::TempHome home;
    ASSERT_FALSE(fs::exists(home.path() / "Library"));
    fs::path dir = store::data_dir();
    EXPECT_EQ(dir, home.path() / "Library/Application Support/Tarvo");
    EXPECT_TRUE(fs::is_directory(dir));
    // Deleted while running: made again by the next call.
    fs::remove_all(home.path() / "Library");
    EXPECT_TRUE(fs::is_directory(store::data_dir()));
}

TEST(StoreDataDir, EmptyHomeFallsBackToUserDatabase) {
    testing_support::TempHome home;
    passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    fs::path base = fs::path(pw->pw_dir) / "Library";
    bool existed = fs::exists(base);
    ::setenv("HOME", "", 1);
    fs::path dir = store::data_dir();
    EXPECT_EQ(dir, fs::path(pw->pw_dir) / "Library/Application Support/Tarvo");
    ::unsetenv("HOME");
    EXPECT_EQ(store::data_dir(), dir);
    if (!existed) {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
}

TEST(StoreDataDir, FileInTheWayIsLeftAlone) {
    testing_support::TempHome home;
    testing_support::write_file(home.data(), "not a folder");
    EXPECT_EQ(store::data_dir(), home.data());
    EXPECT_TRUE(fs::is_regular_file(home.data()));
    EXPECT_EQ(testing_support::read_file(home.data()), "not a folder");
}
