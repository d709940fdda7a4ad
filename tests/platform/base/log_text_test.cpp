// Log messages cannot steer the terminal or forge a line: control
// characters and bytes that are no UTF-8 are written out before any sink.
#include "platform/log_text.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/log.h"

namespace {

using namespace std::string_literals;

TEST(LogText, ControlCharactersAreWrittenOut) {
    const std::pair<std::string, std::string> cases[] = {
        {"404 Not Found", "404 Not Found"},
        {"ação · 日本 🙂 \\x1b", "ação · 日本 🙂 \\x1b"},  // text and a backslash stay
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {"a\0b"s, "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        // C1 controls as UTF-8 (U+0080, U+009B CSI, U+009F); U+00A0 is text.
        {"\xc2\x80\xc2\x9b" "2J\xc2\x9f\xc2\xa0", "\\u0080\\u009b2J\\u009f\xc2\xa0"},
        // Bytes that are no UTF-8: a lone continuation, a cut sequence, an
        // overlong ESC, a surrogate, a lone lead byte at the end.
        {"\x80 \xe2\x82 \xc0\x9b \xed\xa0\x80 \xf0", "\\x80 \\xe2\\x82 \\xc0\\x9b \\xed\\xa0\\x80 \\xf0"},
        {"", ""},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(tarvo::log::escape_controls(text), want) << want;
        EXPECT_EQ(tarvo::log::needs_escaping(text), text != want) << want;
    }
}

// The logger escapes the message, not the line: the sink's time stamp,
// level (coloured or not) and line end stay as they are.
TEST(LogText, TheStandardErrorLineHoldsTheMessageEscaped) {
    const std::string hostile = "falhou\x1b[2J\r2026-12-17T23:00:00.000Z error tarvo::store: forjada\n\0fim"s;
    const std::string escaped = "falhou\\x1b[2J\\r2026-12-17T23:00:00.000Z error tarvo::store: forjada\\n\\x00fim";
    for (const char* style : {"never", "always"}) {
        tarvo::log::init("tarvo=info", style);
        testing::internal::CaptureStderr();
        tarvo::log::events().warn("eventos {}: {}", "10.0.0.1", hostile);
        const std::string out = testing::internal::GetCapturedStderr();
        const std::string tail = "tarvo::events: eventos 10.0.0.1: " + escaped + "\n";
        ASSERT_TRUE(out.ends_with(tail)) << style << ": " << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << style;
        const std::string head = out.substr(0, out.size() - tail.size());
        EXPECT_EQ(head.find_first_of("\r\n"s + '\0'), std::string::npos) << style;
        // Only the sink's own colour marks the level.
        EXPECT_EQ(head.find('\x1b') != std::string::npos, std::string(style) == "always") << head;
    }
    tarvo::log::init("tarvo=info", "");
}

}  // namespace
