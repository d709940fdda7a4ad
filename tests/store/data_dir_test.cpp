#include "store/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/temp_home.h"

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

TEST(StoreDataDir, UnderHomeCreatedWithParents) {
    testing_support::TempHome home;
    ASSERT_FALSE(fs::exists(home.path() / ".local"));
    fs::path dir = store::data_dir();
    EXPECT_EQ(dir, home.path() / ".local/share/Tarvo");
    EXPECT_TRUE(fs::is_directory(dir));
    // Deleted while running: made again by the next call.
    fs::remove_all(home.path() / ".local");
    EXPECT_TRUE(fs::is_directory(store::data_dir()));
    EXPECT_EQ(store::cache_dir(), home.path() / ".cache/Tarvo");
    EXPECT_FALSE(fs::exists(home.path() / "Library"));
}

// The base-directory variables count when they hold an absolute path; an
// empty or relative one is as good as unset.
TEST(StoreDataDir, BaseDirectoryVariablesThatAreAbsolutePaths) {
    testing_support::TempHome home;
    const fs::path elsewhere = home.path() / "elsewhere";
    const struct {
        std::optional<std::string> value;
        fs::path data;
        fs::path cache;
    } cases[] = {
        {elsewhere.string(), elsewhere / "Tarvo", elsewhere / "Tarvo"},
        {"", home.data(), home.cache()},
        {"relative/folder", home.data(), home.cache()},
        {std::nullopt, home.data(), home.cache()},
    };
    for (const auto& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.value);
        ScopedEnv cache("XDG_CACHE_HOME", c.value);
        const std::string label = c.value.value_or("(unset)");
        EXPECT_EQ(store::data_dir(), c.data) << label;
        EXPECT_TRUE(fs::is_directory(c.data)) << label;
        EXPECT_EQ(store::cache_dir(), c.cache) << label;
    }
    EXPECT_FALSE(fs::exists("relative")) << "a relative path is never used";
}

// Without HOME the home folder comes from the user database; the cache
// folder, which nothing creates, shows which home was taken.
TEST(StoreDataDir, EmptyHomeFallsBackToUserDatabase) {
    testing_support::TempHome home;
    passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    {
        ScopedEnv empty("HOME", "");
        EXPECT_EQ(store::cache_dir(), fs::path(pw->pw_dir) / ".cache/Tarvo");
    }
    ScopedEnv unset("HOME", std::nullopt);
    EXPECT_EQ(store::cache_dir(), fs::path(pw->pw_dir) / ".cache/Tarvo");
}

TEST(StoreDataDir, FileInTheWayIsLeftAlone) {
    testing_support::TempHome home;
    testing_support::write_file(home.data(), "not a folder");
    EXPECT_EQ(store::data_dir(), home.data());
    EXPECT_TRUE(fs::is_regular_file(home.data()));
    EXPECT_EQ(testing_support::read_file(home.data()), "not a folder");
}

// The folder earlier versions used is moved, once, with what it holds;
// the folders around it stay.
TEST(StoreDataDir, TheOldFolderIsMovedToTheNewPlace) {
    testing_support::TempHome home;
    const fs::path data_home = home.path() / "a/b";  // its parents do not exist yet
    ScopedEnv variable("XDG_DATA_HOME", data_home.string());
    testing_support::write_file(home.old_data() / "config.json", "{}");
    testing_support::write_file(home.old_data() / "events/e1.jpg", "jpeg");
    testing_support::write_file(home.path() / "Library/Application Support/Other/keep", "x");
    EXPECT_EQ(store::data_dir(), home.old_data()) << "the old folder counts until it is moved";
    {
        testing_support::LogCapture log(tarvo::log::store());
        store::move_old_data_dir();
        EXPECT_EQ(log.text(), "info tarvo::store: pasta de dados movida de " + home.old_data().string() + " para " +
                                  (data_home / "Tarvo").string() + "\n");
    }
    EXPECT_EQ(store::data_dir(), data_home / "Tarvo");
    EXPECT_EQ(testing_support::read_file(data_home / "Tarvo/config.json"), "{}");
    EXPECT_EQ(testing_support::read_file(data_home / "Tarvo/events/e1.jpg"), "jpeg");
    EXPECT_FALSE(fs::exists(home.old_data()));
    EXPECT_TRUE(fs::is_directory(home.path() / "Library/Application Support"));
    EXPECT_TRUE(fs::exists(home.path() / "Library/Application Support/Other/keep"));

    // Moved already: a second start finds nothing to do.
    testing_support::LogCapture log(tarvo::log::store());
    store::move_old_data_dir();
    EXPECT_EQ(log.text(), "");
}

// Where a data folder exists already, the old one is left as it is, and
// one line names it, so files left there are not missed without a word;
// with no old folder (or the data folder at the old place) there is
// nothing to move nor to say.
TEST(StoreDataDir, NothingIsMovedOverAnExistingFolderOrFromNowhere) {
    struct Case {
        const char* label;
        bool old_folder;
        bool data_folder;
        bool data_at_the_old_place;  // XDG_DATA_HOME names the old folder's parent
        bool said;
    };
    const Case cases[] = {
        {"neither folder", false, false, false, false},
        {"only the data folder", false, true, false, false},
        {"both folders", true, true, false, true},
        {"one folder at the old place", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TempHome home;
        std::optional<ScopedEnv> variable;
        if (c.data_at_the_old_place) variable.emplace("XDG_DATA_HOME", home.old_data().parent_path().string());
        const fs::path data = c.data_at_the_old_place ? home.old_data() : home.data();
        if (c.data_folder) testing_support::write_file(data / "config.json", "new");
        if (c.old_folder && !c.data_at_the_old_place)
            testing_support::write_file(home.old_data() / "config.json", "old");
        testing_support::LogCapture log(tarvo::log::store());
        store::move_old_data_dir();
        EXPECT_EQ(log.text(), c.said ? "info tarvo::store: pasta antiga " + home.old_data().string() +
                                           " deixada intacta: a pasta de dados " + data.string() + " já existe\n"
                                     : "");
        EXPECT_EQ(fs::exists(data), c.data_folder);
        EXPECT_EQ(fs::exists(home.old_data()), c.old_folder);
        if (c.data_folder) {
            EXPECT_EQ(store::data_dir(), data);
            EXPECT_EQ(testing_support::read_file(data / "config.json"), "new");
        }
        if (c.old_folder && !c.data_at_the_old_place) {
            EXPECT_EQ(testing_support::read_file(home.old_data() / "config.json"), "old");
        }
    }
}

// A rename that cannot be done (here a file stands where the new folder's
// parent would be) leaves the old folder in use for the run, and says so.
TEST(StoreDataDir, AFolderThatCannotBeMovedStaysInUse) {
    testing_support::TempHome home;
    const fs::path blocked = home.path() / "blocked";
    testing_support::write_file(blocked, "a file");
    ScopedEnv variable("XDG_DATA_HOME", (blocked / "share").string());
    testing_support::write_file(home.old_data() / "config.json", "{}");
    testing_support::LogCapture log(tarvo::log::store());
    store::move_old_data_dir();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << log.text();
    EXPECT_TRUE(lines[0].starts_with("info tarvo::store: pasta de dados continua em " + home.old_data().string() +
                                     ": não foi possível movê-la para " + (blocked / "share/Tarvo").string() + ": "))
        << lines[0];
    EXPECT_GT(lines[0].size(), lines[0].rfind(": ") + 2) << "it says why";
    EXPECT_EQ(store::data_dir(), home.old_data());
    EXPECT_EQ(store::data_dir(), home.old_data());
    EXPECT_EQ(testing_support::read_file(home.old_data() / "config.json"), "{}");
}
