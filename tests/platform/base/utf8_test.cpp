/*
 * Checks the UTF-8 helpers on short inputs at their boundaries: replacing ill-formed bytes,
 * measuring the sequence at an offset, and cutting a text to a limit. The two cuts share one
 * table, because the same limit means bytes for one and characters for the other.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kBad = "\xef\xbf\xbd";  // U+FFFD

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPartOnce) {
    struct Case {
        std::string in, out;
    };
    // E2 82 could begin a valid character, so the pair becomes one U+FFFD; ED A0 could not, so ED
    // A0 80 becomes three. Some literals are split after an escape because a following "b" or "A"
    // would be read as another hex digit.
    const Case cases[] = {
        {"", ""},
        {"Câmera 🚗", "Câmera 🚗"},
        {"a\xff" "b", std::string("a") + kBad + "b"},
        {"\xe2\x82" "A", std::string(kBad) + "A"},              // a three-byte sequence cut short: one U+FFFD
        {"\xf0\x9f\x9a", kBad},                                  // cut at the end
        {"\xc0\xaf", std::string(kBad) + kBad},                  // overlong: both bytes bad
        {"\xed\xa0\x80", std::string(kBad) + kBad + kBad},       // a surrogate
        {"\xf4\x90\x80\x80", std::string(kBad) + kBad + kBad + kBad},  // beyond U+10FFFF
        {"\x80\x80", std::string(kBad) + kBad},                  // lone continuation bytes
        {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(tarvo::utf8_lossy(c.in), c.out) << c.in;
}

TEST(Utf8Sequence, MeasuresWellFormedSequencesOnly) {
    EXPECT_EQ(tarvo::utf8_sequence("a", 0), 1u);
    EXPECT_EQ(tarvo::utf8_sequence("\xc3\xa2", 0), 2u);
    EXPECT_EQ(tarvo::utf8_sequence("\xf0\x9f\x9a\x97", 0), 4u);
    // Zero means that no complete sequence starts at the offset: here 3 bytes of 4, below a lone
    // continuation byte.
    EXPECT_EQ(tarvo::utf8_sequence("\xf0\x9f\x9a", 0), 0u);
    EXPECT_EQ(tarvo::utf8_sequence("\xa2", 0), 0u);
}

TEST(Utf8Cut, KeepsWholeCharactersWithinTheBound) {
    // "é" is 2 bytes, "🚗" 4.
    struct Case {
        std::string text;
        std::size_t max;
        std::string bytes, chars;  // utf8_cut_bytes, utf8_cut_chars
    };
    // For "a🚗b" a limit of 4 leaves 3 bytes after the "a", too few for the car, so the byte cut
    // gives "a".
    const Case cases[] = {
        {"", 3, "", ""},
        {"abc", 3, "abc", "abc"},
        {"abcd", 3, "abc", "abc"},
        {"aé", 2, "a", "aé"},
        {"aé", 3, "aé", "aé"},
        {"éé", 1, "", "é"},
        {"a🚗b", 4, "a", "a🚗b"},
        {"a🚗b", 5, "a🚗", "a🚗b"},
        {"a🚗b", 2, "a", "a🚗"},
        {"é🚗é", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvo::utf8_cut_bytes(c.text, c.max), c.bytes) << c.text << " " << c.max;
        EXPECT_EQ(tarvo::utf8_cut_chars(c.text, c.max), c.chars) << c.text << " " << c.max;
    }
}

}  // namespace
