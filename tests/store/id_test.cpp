/*
 * Checks how ids are made and how an id becomes a file name. New ids are random, so they are drawn
 * in bulk and judged by their shape, by the absence of repeats and by how much each position
 * varies. A file name follows from the id and the suffix alone, so a table fixes exact results and
 * a sweep over short ids looks for two that share a name.
 */
#include "store/id.h"

#include <cctype>
#include <optional>
#include <set>

#include <gtest/gtest.h>

TEST(StoreIds, TwelveLowerHexCharactersAndDistinct) {
    // Twelve hex digits give 16^12, about 2.8e14 ids, so a repeat among 2,000 random ones has a
    // chance of some 7 in a billion.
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
    // Over 500 random draws each of the 16 digits comes up about 31 times at a position, whereas a
    // UUID's version digit has one value and its variant digit four, both under the bound.
    for (int i = 0; i < 500; ++i) {
        std::string id = store::new_id();
        for (size_t k = 0; k < 12; ++k) at[k].insert(id[k]);
    }
    for (size_t k = 0; k < 12; ++k) EXPECT_GT(at[k].size(), 8u) << "position " << k;
}

TEST(StoreIds, FileNamesKeepOrdinaryIdsAndEncodeEveryOtherByte) {
    using namespace std::string_literals;
    struct Case {
        std::string id;
        std::string suffix;
        std::optional<std::string> name;
    };
    // A dot is encoded only as the first byte, so "../escape" begins "%2E." with its second dot
    // kept. An empty id gets no name, though the suffix alone would make one.
    const Case cases[] = {
        {"0123456789ab", ".jpg", "0123456789ab.jpg"},
        {"Cam_1-a.b", "-0123456789ab.jpg", "Cam_1-a.b-0123456789ab.jpg"},
        {"x..y", ".jpg", "x..y.jpg"},
        {"", ".jpg", std::nullopt},
        {"a/b", ".jpg", "a%2Fb.jpg"},
        {"/etc/passwd", ".jpg", "%2Fetc%2Fpasswd.jpg"},
        {"../escape", "-0123456789ab.jpg", "%2E.%2Fescape-0123456789ab.jpg"},
        {"a\\b", ".jpg", "a%5Cb.jpg"},
        {".", "", "%2E"},
        {"..", "", "%2E."},
        {".hidden", ".jpg", "%2Ehidden.jpg"},
        {"ab\0cd"s, ".jpg", "ab%00cd.jpg"},
        {"a\x1b[31m\r\n\x7f", ".jpg", "a%1B%5B31m%0D%0A%7F.jpg"},
        {"a\u202eb", ".jpg", "a%E2%80%AEb.jpg"},  // right-to-left override
        {"câmera 1", ".jpg", "c%C3%A2mera%201.jpg"},
        {"100%", ".jpg", "100%25.jpg"},
        // 255 bytes at most, the suffix counted.
        {std::string(251, 'a'), ".jpg", std::string(251, 'a') + ".jpg"},
        {std::string(252, 'a'), ".jpg", std::nullopt},
        {std::string(238, 'a'), "-0123456789ab.jpg", std::string(238, 'a') + "-0123456789ab.jpg"},
        {std::string(239, 'a'), "-0123456789ab.jpg", std::nullopt},
        {std::string(83, '/'), ".jpg", [] {
             // The limit applies to the encoded name: 83 slashes make 249 bytes, 253 with the
             // suffix, while 84 would make 256.
             std::string s;
             for (int i = 0; i < 83; ++i) s += "%2F";
             return s + ".jpg";
         }()},
        {std::string(84, '/'), ".jpg", std::nullopt},
        {std::string(1000, '\x1b'), ".jpg", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(store::id_file_name(c.id, c.suffix), c.name) << c.id;
}

// Every id of one and two bytes: distinct names, each of letters, digits,
// "-", "_", "." and "%" only, none starting with ".".
TEST(StoreIds, DistinctIdsGetDistinctNamesThatStayInTheirFolder) {
    std::vector<std::string> ids;
    for (int a = 0; a < 256; ++a) {
        ids.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 256; ++b) ids.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    // Ids that look like what another one is encoded to.
    for (const char* id : {"%2F", "%2E.", "%2Ea", "a%2Fb", "%25"}) ids.emplace_back(id);
    std::set<std::string> names;
    for (const auto& id : ids) {
        const auto name = store::id_file_name(id, "");
        ASSERT_TRUE(name) << id;
        ASSERT_FALSE(name->starts_with('.')) << id;
        for (char c : *name)
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '%')
                << id << " -> " << *name;
        names.insert(*name);
    }
    // The ids are distinct, so equal counts mean that no two share a name. This needs "%" itself
    // encoded: "/" becomes "%2F", so the id "%2F" has to become "%252F".
    EXPECT_EQ(names.size(), ids.size());
}
