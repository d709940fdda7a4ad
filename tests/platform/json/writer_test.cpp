/*
 * Checks that append_string writes a quoted JSON string: quotes, backslashes and control
 * characters below 0x20 are escaped, slashes, DEL and valid UTF-8 stay as they are, and ill-formed
 * bytes become U+FFFD.
 */
#include "platform/json/writer.h"

#include <string>

#include <gtest/gtest.h>

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1f\x00", 3), "\"\\u0001\\u001f\\u0000\""},
        {"\x7f", "\"\x7f\""},
        {"Câmera obstruída 📷", "\"Câmera obstruída 📷\""},
        {"bad\xff\xc3", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        // Starts empty for each case, because the function appends.
        std::string out;
        tarvo::json::append_string(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}
