// Random, mutated and cut input for every reader of device text: the event
// stream's line splitting, the event and title parsers, the challenge
// reader and the UTF-8 decoding. No crash, no read outside the input, no
// growth without bound. Deterministic seeds; built with AddressSanitizer.
#include <gtest/gtest.h>

#include "dahua/digest.h"
#include "dahua/event_lines.h"
#include "dahua/parsers.h"
#include "platform/utf8.h"
#include "support/mutator.h"

namespace {

using tarvo::testing::bytes_of;
using tarvo::testing::Mutator;
using tarvo::testing::text_of;

// Two stream parts, the first with an event whose JSON data holds line feeds, so one event spreads
// over several lines. The two-byte "\xc3\xa2" gives the cuts below a character to split.
const std::string kStream =
    "--myboundary\r\nContent-Type: text/plain\r\nContent-Length: 36\r\n\r\n"
    "Code=VideoMotion;action=Start;index=0;data={\n  \"Name\" : \"C\xc3\xa2mera\"\n}\r\n\r\n"
    "--myboundary\r\nContent-Type: text/plain\r\nContent-Length:9\r\n\r\nHeartbeat\r\n\r\n";

TEST(DahuaFuzz, EventStreamInPiecesOfAnySize) {
    Mutator m(7);
    for (int iter = 0; iter < 3000; ++iter) {
        auto in = iter % 10 == 0 ? m.random(4096) : m.mutate(bytes_of(kStream + kStream));
        // 50 is a multiple of 10, so this run of at least 70,000 equal letters lands on a random
        // input. It holds no line feed and is longer than the 65,536 bytes that may stay pending.
        if (iter % 50 == 0) in.insert(in.end(), 70000 + m.below(1000), static_cast<uint8_t>('a' + m.below(26)));
        dahua::EventLines lines;
        size_t off = 0;
        while (off < in.size()) {
            // Every third input goes in pieces of a few bytes, which cuts characters and line ends
            // apart.
            size_t n = 1 + m.below(iter % 3 == 0 ? 8 : 512);
            std::string chunk = text_of(Mutator::Bytes(in.begin() + off, in.begin() + std::min(in.size(), off + n)));
            off += n;
            lines.feed(chunk, [&](std::string_view line) {
                // A failed ASSERT in here leaves only the lambda; the feeding goes on and the test
                // still counts as failed.
                ASSERT_TRUE(line.ends_with('\n'));
                ASSERT_EQ(tarvo::utf8_lossy(line), line);  // whole lines come as valid UTF-8
                if (auto e = dahua::parse_event(line)) {
                    ASSERT_FALSE(e->code.empty());
                }
            });
            // Checked after each piece, not just at the end, so that a short excess cannot hide
            // behind a later line feed.
            ASSERT_LE(lines.pending(), dahua::EventLines::kMaxPending);
        }
    }
}

TEST(DahuaFuzz, TitlesAndEventLines) {
    Mutator m(8);
    const std::string titles = "table.ChannelTitle[0].Name=Garagem\r\ntable.ChannelTitle[+12].Name= Sala \n";
    for (int iter = 0; iter < 20000; ++iter) {
        auto text = text_of(iter % 10 == 0 ? m.random(512) : m.mutate(bytes_of(titles)));
        // A channel is its index plus one, so 0 would mean that index 4294967295 had wrapped.
        for (const auto& t : dahua::parse_titles(text)) ASSERT_GE(t.channel, 1u);
        auto line = text_of(iter % 10 == 0 ? m.random(256) : m.mutate(bytes_of("Code=A;action=Start;index=+3;data={}")));
        (void)dahua::parse_event(line);
        auto bytes = text_of(m.random(64));
        auto fixed = tarvo::utf8_lossy(bytes);
        // Decoding its own output must change nothing: the first pass has to leave valid UTF-8.
        ASSERT_EQ(tarvo::utf8_lossy(fixed), fixed);
    }
}

TEST(DahuaFuzz, Challenges) {
    Mutator m(9);
    const std::string challenge = R"(Digest realm="Login to 4M0", qop="auth", nonce="1234", opaque="abcd")";
    for (int iter = 0; iter < 20000; ++iter) {
        auto text = text_of(iter % 10 == 0 ? m.random(256) : m.mutate(bytes_of(challenge)));
        (void)dahua::param(text, "realm");
        auto h = dahua::digest_header(text, "admin", "pw", "/cgi-bin/snapshot.cgi?channel=1", "0123456789ab");
        // A damaged challenge may give no header at all; one that is given must keep its frame.
        if (h) {
            ASSERT_TRUE(h->starts_with("Digest username=\"admin\""));
            ASSERT_TRUE(h->ends_with(", algorithm=MD5"));
        }
    }
}

}  // namespace
