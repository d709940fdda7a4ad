#include "store/id.h"

#include <set>

#include <gtest/gtest.h>

TEST(StoreIds, TwelveLowerHexCharactersAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = store::new_id();
        ASSERT_EQ(id.size(), 12u) << id;
        for (char c : id) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(StoreIds, EveryCharacterVaries) {
    // All 12 characters are random: none is a fixed version or variant digit.
    std::vector<std::set<char>> at(12);
    for (int i = 0; i < 500; ++i) {
        std::string id = store::new_id();
        for (size_t k = 0; k < 12; ++k) at[k].insert(id[k]);
    }
    for (size_t k = 0; k < 12; ++k) EXPECT_GT(at[k].size(), 8u) << "position " << k;
}

TEST(StoreIds, FileNameSafety) {
    struct Case {
        std::string id;
        bool fits;
    };
    const Case cases[] = {
        {"0123456789ab", true},
        {"", true},
        {"cam.1", true},
        {"a/b", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"..", false},
        {"x..y", false},
        {std::string("ab\0cd", 5), false},
    };
    for (const auto& c : cases) EXPECT_EQ(store::id_fits_file_name(c.id), c.fits) << c.id;
}
