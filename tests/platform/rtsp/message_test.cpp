/*
 * Checks the RTSP parser and request writer through their results. parse_unit answers on two
 * levels: the outer result is false for malformed or oversized input, and the inner one is empty
 * while more bytes are needed. A finished unit holds a Message or an Interleaved frame, and its
 * consumed count tells where the next unit in the buffer starts.
 */
#include "platform/rtsp/message.h"

#include <gtest/gtest.h>

namespace tarvo::rtsp {
namespace {

// The span borrows the characters, so the string must outlive the parse; a temporary inside the
// same full expression does.
std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(Message, ResponseWithBodyNeedsAllOfIt) {
    std::string text = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\ncontent-length: 5\r\n"
                       "Session: 1234ABCD;timeout=60\r\n\r\nhello$rest";
    // The last 5 characters, "$rest", lie beyond the message, so the longest prefix tried ends at
    // "hell", one byte short of the body.
    for (size_t n = 0; n < text.size() - 5; ++n) {
        auto r = parse_unit(bytes(std::string_view(text).substr(0, n)));
        ASSERT_TRUE(r) << n;
        EXPECT_FALSE(*r) << n;
    }
    auto r = parse_unit(bytes(text));
    ASSERT_TRUE(r && *r);
    auto& m = std::get<Message>((*r)->unit);
    EXPECT_TRUE(m.response);
    EXPECT_EQ(m.status, 200);
    EXPECT_EQ(m.reason, "OK");
    EXPECT_EQ(m.cseq(), 2);
    EXPECT_EQ(m.body, "hello");
    EXPECT_EQ((*r)->consumed, text.size() - 5);
    auto s = parse_session_header(*m.header("SESSION"));
    EXPECT_EQ(s.id, "1234ABCD");
    EXPECT_EQ(s.timeout, 60);
    EXPECT_FALSE(parse_session_header("abc").timeout);
}

TEST(Message, InterleavedFramesAndServerRequests) {
    // The length 7 is spelled out because the literal holds a NUL: channel 1, size 0x0003, then
    // three payload bytes.
    std::string text = std::string("$\x01\x00\x03xyz", 7) + "GET_PARAMETER rtsp://x/ RTSP/1.0\nCSeq: 9\n\n";
    auto r = parse_unit(bytes(text));
    ASSERT_TRUE(r && *r);
    auto& data = std::get<Interleaved>((*r)->unit);
    EXPECT_EQ(data.channel, 1);
    EXPECT_EQ(std::string(data.payload.begin(), data.payload.end()), "xyz");
    auto r2 = parse_unit(bytes(text).subspan((*r)->consumed));
    ASSERT_TRUE(r2 && *r2);
    auto& m = std::get<Message>((*r2)->unit);
    EXPECT_FALSE(m.response);
    EXPECT_EQ(m.method, "GET_PARAMETER");
    EXPECT_EQ(m.cseq(), 9);
    // Announces 0x1000 = 4096 payload bytes and brings none, which means wait, not an error.
    auto partial = parse_unit(bytes(std::string("$\x00\x10\x00", 4)));
    ASSERT_TRUE(partial);
    EXPECT_FALSE(*partial);
}

TEST(Message, LimitsAndGarbageAreErrors) {
    Limits small{.line = 64, .header_section = 256, .headers = 4, .body = 100};
    struct Case {
        const char* name;
        std::string text;
    };
    // In "endless headers", thirty 6-byte headers after a 17-byte status line make 197 bytes,
    // under 256, so it is the count of 4 that they exceed, before a blank line comes.
    const Case cases[] = {
        {"garbage", "HTTP/1.1 200 OK\r\n\r\n"},
        {"bad status", "RTSP/1.0 2x0 OK\r\n\r\n"},
        {"long line, no end yet", "RTSP/1.0 200 OK\r\nX: " + std::string(100, 'a')},
        {"long line", "RTSP/1.0 200 OK\r\nX: " + std::string(100, 'a') + "\r\n\r\n"},
        {"endless headers", "RTSP/1.0 200 OK\r\n" + [] { std::string s; for (int i = 0; i < 30; ++i) s += "A: b\r\n"; return s; }()},
        {"too many headers", "RTSP/1.0 200 OK\r\nA: 1\r\nA: 2\r\nA: 3\r\nA: 4\r\nA: 5\r\n\r\n"},
        {"huge body", "RTSP/1.0 200 OK\r\nContent-Length: 999999999999\r\n\r\n"},
        {"body over limit", "RTSP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n"},
        {"bad length", "RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n"},
        {"header without colon", "RTSP/1.0 200 OK\r\nnonsense\r\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_unit(bytes(c.text), small)) << c.name;
}

TEST(Message, RequestsAreWrittenWithoutLineBreaksInValues) {
    // CR and LF are dropped with nothing in their place, so the rest of the text stays inside the
    // User-Agent value.
    std::string r = format_request("DESCRIBE", "rtsp://h/x", {{"CSeq", "1"}, {"User-Agent", "Tarvo\r\nEvil: 1"}});
    EXPECT_EQ(r, "DESCRIBE rtsp://h/x RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: TarvoEvil: 1\r\n\r\n");
}

}  // namespace
}  // namespace tarvo::rtsp
