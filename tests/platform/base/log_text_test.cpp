// Log messages cannot steer the terminal, forge a line, hide what they say
// or fill the log: control and format characters and bytes that are no
// UTF-8 are written out, and a long message is cut, before any sink.
#include "platform/log_text.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/log.h"

namespace {

using namespace std::string_literals;
using tarvo::log::kMaxMessageBytes;

TEST(LogText, ControlAndFormatCharactersAreWrittenOut) {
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
        // Reason phrases that reorder or hide text: right-to-left override
        // (U+202E), left-to-right isolate (U+2066) and its end (U+2069), line
        // and paragraph separators, zero-width space and joiner, byte order
        // mark, Arabic letter mark, soft hyphen.
        {"Not \xe2\x80\xae" "dnuoF", "Not \\u202ednuoF"},
        {"\xe2\x81\xa6" "admin\xe2\x81\xa9", "\\u2066admin\\u2069"},
        {"OK\xe2\x80\xa8" "error tarvo::store: x\xe2\x80\xa9", "OK\\u2028error tarvo::store: x\\u2029"},
        {"Unau\xe2\x80\x8bthorized\xe2\x80\x8d", "Unau\\u200bthorized\\u200d"},
        {"\xef\xbb\xbfOK \xd8\x9c \xc2\xad", "\\ufeffOK \\u061c \\u00ad"},
        // Tag characters beyond U+FFFF (U+E0001, U+E0041) with eight digits.
        {"\xf3\xa0\x80\x81\xf3\xa0\x81\x81", "\\U000e0001\\U000e0041"},
        // Their neighbours are text: hyphen U+2010, narrow no-break space
        // U+202F, superscript zero U+2070, U+FEFE, an emoji.
        {"\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xb0\xef\xbb\xbe\xf0\x9f\x99\x82",
         "\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xb0\xef\xbb\xbe\xf0\x9f\x99\x82"},
        {"", ""},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(tarvo::log::escape_message(text), want) << want;
        EXPECT_EQ(tarvo::log::needs_escaping(text), text != want) << want;
    }
}

// A long message ends at a whole character or escape within the bound and
// says how many of its bytes were left out.
TEST(LogText, LongMessagesAreCut) {
    const std::string a(kMaxMessageBytes, 'a');
    const std::string rlo = "\xe2\x80\xae";
    std::string rlos;
    for (std::size_t i = 0; i < 10'000'000; ++i) rlos += rlo;
    const std::pair<std::string, std::string> cases[] = {
        {a, a},
        {a + "b", a + "… (1 byte omitido)"},
        {a.substr(1) + "é", a.substr(1) + "… (2 bytes omitidos)"},
        {a.substr(2) + "🙂x", a.substr(2) + "… (5 bytes omitidos)"},
        {a.substr(3) + "\x1b", a.substr(3) + "… (1 byte omitido)"},
        {a.substr(4) + "\x1b", a.substr(4) + "\\x1b"},
        {a.substr(5) + rlo, a.substr(5) + "… (3 bytes omitidos)"},
        {a.substr(6) + rlo + "z", a.substr(6) + "\\u202e… (1 byte omitido)"},
        // 30 MB of right-to-left overrides: 682 escapes of six bytes fit.
        {rlos, [&] {
             std::string want;
             for (int i = 0; i < 682; ++i) want += "\\u202e";
             return want + "… (" + std::to_string(rlos.size() - 682 * 3) + " bytes omitidos)";
         }()},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(tarvo::log::escape_message(text), want) << text.size();
        EXPECT_EQ(tarvo::log::needs_escaping(text), text != want) << text.size();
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

// A name of 30 MB makes one line of a few kilobytes.
TEST(LogText, TheStandardErrorLineIsBounded) {
    const std::string name(30 << 20, 'n');
    tarvo::log::init("tarvo=info", "never");
    testing::internal::CaptureStderr();
    tarvo::log::store().warn("painel {}: {}", name, "falha ao salvar");
    const std::string out = testing::internal::GetCapturedStderr();
    tarvo::log::init("tarvo=info", "");
    const std::string kept = "tarvo::store: painel " + name.substr(0, kMaxMessageBytes - 7);
    const std::string tail = "… (" + std::to_string(name.size() + 7 + 17 - kMaxMessageBytes) + " bytes omitidos)\n";
    ASSERT_LT(out.size(), kMaxMessageBytes + 100);
    EXPECT_NE(out.find(kept + tail), std::string::npos) << out.substr(0, 100);
    EXPECT_TRUE(out.ends_with(tail)) << out.substr(out.size() - 100);
}

}  // namespace
