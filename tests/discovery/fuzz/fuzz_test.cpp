// Random, mutated and truncated datagrams for both reply readers and their
// text functions: no crash, no read outside the input, no endless loop.
// Deterministic seeds. Built with AddressSanitizer and UBSan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "discovery/dh_reply.h"
#include "discovery/text.h"
#include "discovery/ws_reply.h"

namespace discovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }
    Bytes random(size_t max) {
        Bytes b(below(max + 1));
        for (auto& x : b) x = byte();
        return b;
    }
    Bytes mutate(Bytes b, const std::string& interesting) {
        size_t n = 1 + below(8);
        for (size_t i = 0; i < n; ++i) {
            switch (below(7)) {
            case 0: if (!b.empty()) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8)); break;
            case 1: b.insert(b.begin() + static_cast<long>(below(b.size() + 1)),
                             static_cast<std::uint8_t>(interesting[below(interesting.size())])); break;
            case 2: if (!b.empty()) b.erase(b.begin() + static_cast<long>(below(b.size()))); break;
            case 3: b.resize(below(b.size() + 1)); break;
            case 4: if (!b.empty()) b[below(b.size())] = static_cast<std::uint8_t>(interesting[below(interesting.size())]); break;
            case 5: { auto r = random(16); b.insert(b.begin() + static_cast<long>(below(b.size() + 1)), r.begin(), r.end()); break; }
            case 6: if (!b.empty()) {  // repeat a slice: deep nesting, long runs
                size_t from = below(b.size()), len = 1 + below(std::min<size_t>(64, b.size() - from));
                Bytes slice(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + len));
                for (size_t k = below(32); k > 0; --k) b.insert(b.begin() + static_cast<long>(from), slice.begin(), slice.end());
            } break;
            }
        }
        return b;
    }

private:
    std::mt19937 rng_;
};

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What every Found read from any input holds.
void check(const std::optional<Found>& f) {
    if (!f) return;
    EXPECT_FALSE(f->ip.empty());
    EXPECT_FALSE(f->vendor.empty());
    EXPECT_TRUE(f->source == "Intelbras" || f->source == "ONVIF");
}

TEST(DiscoveryFuzz, DhReplyReader) {
    Mutator m(13);
    const std::string header("\x20\0\0\0DHIP\0\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0\x80\0\0\0\0\0\0\0", 32);
    const std::string samples[] = {
        header + R"({"mac":"","method":"client.notifyDevInfo","params":{"deviceInfo":{"IPv4Address":{"IPAddress":)"
                 R"("192.168.1.108","DefaultGateway":"192.168.1.1"},"Vendor":" General ","DeviceType":"VIP","HttpPort":80,)"
                 R"("DeviceClass":"NVR","MachineName":"m","Version":[1,2.5,-3e9,true,null]}}})" + std::string(1, '\0'),
        R"({"params":{"deviceInfo":{"HttpPort":65536,"Vendor":"\u00e9\ud83d\ude00"}}})",
        header + R"({"method":"DHDiscover.search","params":{"mac":"","uni":1}})",
    };
    for (int iter = 0; iter < 30000; ++iter) {
        Bytes in = iter % 10 == 0 ? m.random(600) : m.mutate(bytes_of(samples[iter % 3]), "{}[]\":,\\u0e.-9 \x80\xff");
        check(parse_dh(in, "10.0.0.1"));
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
    for (int iter = 0; iter < 30000; ++iter) {
        Bytes in = iter % 10 == 0 ? m.random(600) : m.mutate(bytes_of(samples[iter % 2]), "<>/:%+=& \t\"http[]\xc3\xff");
        check(parse_ws(in, "10.0.0.1"));
        std::string text(in.begin(), in.end());
        (void)tag(text, "XAddrs");
        (void)scope(text, "name");
        std::string decoded = pct_decode(text);
        EXPECT_EQ(utf8_lossy(decoded), decoded) << "decoded text is valid UTF-8";
        (void)trim(text);
        (void)split_white(text);
        ASSERT_FALSE(::testing::Test::HasFailure()) << iter;
    }
}

}  // namespace
}  // namespace discovery
