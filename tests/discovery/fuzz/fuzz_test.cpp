// Random, mutated and truncated datagrams for both reply readers and their
// text functions: no crash, no read outside the input, no endless loop.
// Deterministic seeds. Built with AddressSanitizer and UBSan.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "discovery/dh_reply.h"
#include "discovery/text.h"
#include "discovery/ws_reply.h"
#include "platform/utf8.h"
#include "support/mutator.h"

namespace discovery {
namespace {

using tarvo::testing::Budget;
using tarvo::testing::bytes_of;
using tarvo::testing::Mutator;

// What every Found read from any input holds.
void check(const std::optional<Found>& f) {
    // An empty result passes, as damaged input may rightly be no reply; the checks below apply
    // only to a Found.
    if (!f) return;
    EXPECT_FALSE(f->ip.empty());
    EXPECT_FALSE(f->vendor.empty());
    EXPECT_TRUE(f->source == "Intelbras" || f->source == "ONVIF");
}

TEST(DiscoveryFuzz, DhReplyReader) {
    Mutator m(13);
    // The explicit size 32 keeps the NUL bytes; without it the string would end after its first
    // byte. Both length fields say 128 whatever follows, so the 58-byte body of the third sample
    // contradicts its header.
    const std::string header("\x20\0\0\0DHIP\0\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0", 32);
    const std::string samples[] = {
        header + R"({"mac":"","method":"client.notifyDevInfo","params":{"deviceInfo":{"IPv4Address":{"IPAddress":)"
                 R"("192.168.1.108","DefaultGateway":"192.168.1.1"},"Vendor":" General ","DeviceType":"VIP","HttpPort":80,)"
                 R"("DeviceClass":"NVR","MachineName":"m","Version":[1,2.5,-3e9,true,null]}}})" + std::string(1, '\0'),
        R"({"params":{"deviceInfo":{"HttpPort":65536,"Vendor":"\u00e9\ud83d\ude00"}}})",
        header + R"({"method":"DHDiscover.search","params":{"mac":"","uni":1}})",
    };
    for (int iter = 0; iter < 30000; ++iter) {
        // Every tenth input is random, the others are mutated samples. As 10 and 3 share no
        // factor, each sample loses 1000 of its 10000 turns and keeps 9000.
        Mutator::Bytes in = iter % 10 == 0 ? m.random(600) : m.mutate(bytes_of(samples[iter % 3]), "{}[]\":,\\u0e.-9 \x80\xff", true);
        check(parse_dh(in, "10.0.0.1"));
        // check() only records failures, so this stops at the first bad input and prints its
        // iteration, which the fixed seed makes repeatable.
        ASSERT_FALSE(::testing::Test::HasFailure()) << iter;
    }
}

TEST(DiscoveryFuzz, WsReplyReader) {
    Mutator m(106);
    const std::string samples[] = {
        R"(<?xml version="1.0"?><s:Envelope><s:Body><d:ProbeMatches><d:ProbeMatch><d:Scopes>)"
        R"(onvif://www.onvif.org/name/IPC%20Cam+1 onvif://www.onvif.org/hardware/x=y&z</d:Scopes>)"
        R"(<d:XAddrs>urn:a http://192.168.1.20:8080/onvif/device_service http://[fe80::1]/</d:XAddrs>)"
        R"(</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>)",
        R"(<ProbeMatches><ProbeMatch><XAddrs>http://user@h:99999/p?q#f</XAddrs><Scopes>%%%</Scopes></ProbeMatch>)",
    };
    // Some seconds on an idle machine, minutes on a saturated one.
    const Budget budget(std::chrono::seconds(120));
    // A spent budget ends the loop without failing, so a slow machine tries fewer inputs.
    for (int iter = 0; iter < 30000 && budget.left(); ++iter) {
        // Multiples of ten are even, so random input takes turns from the first sample only: 12000
        // mutations against 15000 for the second.
        Mutator::Bytes in = iter % 10 == 0 ? m.random(600) : m.mutate(bytes_of(samples[iter % 2]), "<>/:%+=& \t\"http[]\xc3\xff", true);
        check(parse_ws(in, "10.0.0.1"));
        // The helpers also get the raw datagram directly, so they run even on input that parse_ws
        // turns down early.
        std::string text(in.begin(), in.end());
        (void)tag(text, "XAddrs");
        (void)scope(text, "name");
        std::string decoded = pct_decode(text);
        // utf8_lossy changes only invalid sequences, so equality proves validity.
        EXPECT_EQ(tarvo::utf8_lossy(decoded), decoded) << "decoded text is valid UTF-8";
        (void)trim(text);
        (void)split_white(text);
        ASSERT_FALSE(::testing::Test::HasFailure()) << iter;
    }
}

}  // namespace
}  // namespace discovery
