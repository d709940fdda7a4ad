#include "platform/json/parse.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

// `depth` arrays and objects nested alternately around a number.
std::string nested(std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += i % 2 ? "{\"k\":" : "[";
        close += i % 2 ? '}' : ']';
    }
    // Closed innermost first (inserting at the front instead takes minutes
    // for a million levels).
    std::reverse(close.begin(), close.end());
    return open + "1" + close;
}

}  // namespace

TEST(JsonParse, StrictRules) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {" \t\r\n{\"a\":[1,\"x\",null]} \n", true},
        {"{\"a\":1,\"a\":2}", false},
        {"[{\"a\":1,\"b\":{\"a\":2,\"a\":3}}]", false},
        {"{} {}", false},
        {"{}x", false},
        {"\xEF\xBB\xBF{}", false},
        {"[1,]", false},
        {"[1 /* c */]", false},
        {"\"\xff\"", false},
        {"", false},
        {"[", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tarvo::json::parse_strict(c.text).ok(), c.ok) << c.text;
    auto dup = tarvo::json::parse_strict("{\"a\":1,\"a\":2}");
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().text(), "member \"a\" given twice");
}

// Anything a file may sensibly hold reads, however deep an unknown member
// nests; nesting beyond the limit is an error, not a crash.
TEST(JsonParse, DepthLimit) {
    for (std::size_t depth : {std::size_t(40), std::size_t(33), tarvo::json::kMaxDepth}) {
        auto v = tarvo::json::parse_strict(nested(depth));
        EXPECT_TRUE(v.ok()) << depth << ": " << v.error().text();
    }
    for (std::size_t depth : {tarvo::json::kMaxDepth + 1, std::size_t(1000000)}) {
        auto v = tarvo::json::parse_strict(nested(depth));
        ASSERT_FALSE(v.ok()) << depth;
        EXPECT_FALSE(v.error().text().empty());
    }
    EXPECT_FALSE(tarvo::json::parse_strict(std::string(5000000, '[')).ok());
}
