// The reply readers and their text helpers, case by case.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/dh_packet.h"
#include "discovery/dh_reply.h"
#include "discovery/text.h"
#include "discovery/ws_probe.h"
#include "discovery/ws_reply.h"
#include "peers/discovery_sim.h"
#include "platform/utf8.h"

namespace discovery {
namespace {

// The span only borrows the string's bytes, so the string must outlive it. Taking size() rather
// than a terminator keeps the NUL bytes of a header inside the datagram.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<Found> dh(const std::string& datagram) { return parse_dh(bytes(datagram), "10.0.0.9"); }
std::optional<Found> ws(const std::string& datagram) { return parse_ws(bytes(datagram), "10.0.0.9"); }

// A device's reply around the given deviceInfo members.
std::string dh_reply(const std::string& members) {
    // The members are pasted in unchecked between the braces of deviceInfo, so callers separate
    // them with commas themselves and leave none at either end.
    return tarvo::testing::dhip_frame(R"({"id":3,"method":"client.notifyDevInfo","params":{"deviceInfo":{)" + members +
                                      "}}}");
}

// The source is "Intelbras" for every reply of this protocol, whatever the vendor says: the
// recorder case expects vendor "Dahua" with this source. The values are filled in by position and
// five of them are strings, so a swapped pair would still compile.
Found intelbras(std::string ip, std::string vendor, std::string model, std::string cls, std::uint16_t port) {
    return {std::move(ip), std::move(vendor), std::move(model), std::move(cls), "Intelbras", port};
}

// An ONVIF result has no device class, so that field is expected to be empty in each case built
// here.
Found onvif_found(std::string ip, std::string vendor, std::string model, std::uint16_t port) {
    return {std::move(ip), std::move(vendor), std::move(model), "", "ONVIF", port};
}

// One row of the tables that compare a whole Found, so a field the datagram leaves out must hold
// its default too, such as port 80 or an empty model.
struct Case {
    const char* name;
    std::string datagram;
    std::optional<Found> expected;
};

// The vendor becomes "Intelbras" when it is missing, blank, not text, or "general" or "private" in
// some mix of capitals. The model is the first non-blank of DeviceType, DetailType and
// MachineName. A port that is no whole number up to 65535 becomes 80 and does not drop the device.
TEST(DhReply, ReadsEachField) {
    // This fragment comes first among the members, which is why the ones added after it begin with
    // a comma.
    const std::string ip = R"("IPv4Address":{"IPAddress":"192.168.1.108","SubnetMask":"255.255.255.0"})";
    // Some rows guard against easy mistakes. Cut to 16 bits, both -1 and 18446744073709551615
    // would turn into 65535, yet 80 is expected. The bytes after a complete reply hold another
    // brace, so reading must end with the first JSON object. A deviceInfo of null still counts as
    // a device with default values, whereas a reply without that member is ignored, as a later
    // test shows.
    const std::vector<Case> cases = {
        {"full reply", dh_reply(ip + R"(,"Vendor":"Intelbras","DeviceType":"VIP 1230 B","DetailType":"x",)"
                                     R"("HttpPort":80,"DeviceClass":"IPC","MachineName":"m")"),
         intelbras("192.168.1.108", "Intelbras", "VIP 1230 B", "IPC", 80)},
        {"recorder", dh_reply(ip + R"(,"Vendor":"Dahua","DeviceType":"NVR5216","DeviceClass":"NVR","HttpPort":8080)"),
         intelbras("192.168.1.108", "Dahua", "NVR5216", "NVR", 8080)},
        {"vendor general in capitals", dh_reply(ip + R"(,"Vendor":"GENERAL")"),
         intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"vendor private", dh_reply(ip + R"(,"Vendor":"Private")"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"vendor blank", dh_reply(ip + R"(,"Vendor":"  \t ")"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"vendor not text", dh_reply(ip + R"(,"Vendor":7)"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"vendor trimmed", dh_reply(ip + R"(,"Vendor":"  Acme Co \u00a0")"),
         intelbras("192.168.1.108", "Acme Co", "", "", 80)},
        {"no IPv4Address", dh_reply(R"("Vendor":"Acme")"), intelbras("10.0.0.9", "Acme", "", "", 80)},
        {"empty DeviceType, DetailType", dh_reply(ip + R"(,"DeviceType":"","DetailType":" IPC-HDW ")"),
         intelbras("192.168.1.108", "Intelbras", "IPC-HDW", "", 80)},
        {"MachineName last", dh_reply(ip + R"(,"DeviceType":" ","MachineName":"cam-7")"),
         intelbras("192.168.1.108", "Intelbras", "cam-7", "", 80)},
        {"HttpPort as text", dh_reply(ip + R"(,"HttpPort":"8080")"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"HttpPort negative", dh_reply(ip + R"(,"HttpPort":-1)"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"HttpPort fractional", dh_reply(ip + R"(,"HttpPort":80.5)"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"HttpPort largest", dh_reply(ip + R"(,"HttpPort":65535)"),
         intelbras("192.168.1.108", "Intelbras", "", "", 65535)},
        {"HttpPort too large", dh_reply(ip + R"(,"HttpPort":65616)"), intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"HttpPort huge", dh_reply(ip + R"(,"HttpPort":18446744073709551615)"),
         intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"DeviceClass trimmed", dh_reply(ip + R"(,"DeviceClass":" DVR ")"),
         intelbras("192.168.1.108", "Intelbras", "", "DVR", 80)},
        {"deviceInfo not an object", tarvo::testing::dhip_frame(R"({"params":{"deviceInfo":null}})"),
         intelbras("10.0.0.9", "Intelbras", "", "", 80)},
        {"followed by more bytes", dh_reply(ip) + "\x01{garbage", intelbras("192.168.1.108", "Intelbras", "", "", 80)},
        {"no header", R"({"params":{"deviceInfo":{"Vendor":"Acme"}}})", intelbras("10.0.0.9", "Acme", "", "", 80)},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(dh(c.datagram), c.expected) << c.name;
}

// A reported address that is refused never costs the device: the result then carries the sender's
// address.
TEST(DhReply, ReportedAddressOnlyWhenDottedIpv4) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("192.168.1.108")", "192.168.1.108"}, {R"("0.1.2.255")", "0.1.2.255"},
        {R"("")", "10.0.0.9"},                   {R"("cam.local")", "10.0.0.9"},
        {R"("192.168.1.108 ")", "10.0.0.9"},     {R"("192.168.1.1 x")", "10.0.0.9"},
        {R"("192.168.1.256")", "10.0.0.9"},      {R"("192.168.1")", "10.0.0.9"},
        {R"("192.168.1.1.1")", "10.0.0.9"},      {R"("192.168.01.1")", "10.0.0.9"},
        {R"("0.0.0.0")", "10.0.0.9"},            {R"("::1")", "10.0.0.9"},
        {R"(3232235884)", "10.0.0.9"},           {R"("1234.1.1.1")", "10.0.0.9"},
    };
    for (const auto& [reported, ip] : cases) {
        // The reported value goes in as raw JSON, so the text rows bring their own quotes and the
        // number row has none.
        auto f = dh(dh_reply(R"("IPv4Address":{"IPAddress":)" + reported + "}"));
        // Stops before the dereference below if no device was read.
        ASSERT_TRUE(f) << reported;
        EXPECT_EQ(f->ip, ip) << reported;
    }
}

// A JSON body of 123 (0x7B) or 379 (0x17B) bytes puts the byte "{" into
// the header's length fields, before the JSON itself.
TEST(DhReply, ALengthFieldHoldingABraceIsNoStartOfTheJson) {
    // 123 is stored as the byte 7B, and 379 as 7B 01, low byte first. A reader that took the first
    // brace in the datagram for the start of the JSON would begin inside the header.
    for (std::size_t length : {123u, 379u}) {
        std::string json = R"({"params":{"deviceInfo":{"Vendor":"Acme","DeviceType":"VIP","MachineName":")";
        const std::string tail = R"("}}})";
        // The text so far has 75 bytes and the tail 4, so 44 or 300 letters fill the gap. The
        // subtraction is unsigned: a length under 79 would wrap round to a huge count.
        json += std::string(length - json.size() - tail.size(), 'm') + tail;
        ASSERT_EQ(json.size(), length);
        const std::string datagram = tarvo::testing::dhip_frame(json);
        // Makes sure the header really holds a brace; otherwise the test would pass without trying
        // anything.
        ASSERT_NE(datagram.substr(0, 32).find('{'), std::string::npos) << length;
        // The padding does not show in the result, because DeviceType comes before MachineName as
        // the model.
        EXPECT_EQ(dh(datagram), intelbras("10.0.0.9", "Acme", "VIP", "", 80)) << length;
    }
}

TEST(DhReply, IgnoresWhatIsNoDeviceReply) {
    const auto request = dh_packet(kDhRequest);
    // The looped-back request is sound JSON with params but no deviceInfo, and that member is what
    // marks a device. Invalid UTF-8 drops the whole reply here, while the ONVIF reader puts
    // replacement characters in its place. The explicit size 8 keeps the NUL bytes of the cut
    // header.
    const std::vector<std::string> cases = {
        "",
        std::string("\x20\0\0\0DHIP", 8),
        std::string(request.begin(), request.end()),  // the probe's own request, looped back
        tarvo::testing::dhip_frame(R"({"params":{"deviceInfo":{"Vendor":"x")"),  // truncated
        tarvo::testing::dhip_frame(R"({"params":{"deviceInfo":{"Vendor":"x"}},)"),
        tarvo::testing::dhip_frame(R"({"params":{"device":{}}})"),
        tarvo::testing::dhip_frame(R"({"params":[{"deviceInfo":{}}]})"),
        tarvo::testing::dhip_frame("{\"params\":{\"deviceInfo\":{\"Vendor\":\"\xff\"}}}"),  // invalid UTF-8
        "{" + std::string(100, '[') + std::string(100, ']') + "}",
    };
    for (const auto& c : cases) EXPECT_EQ(dh(c), std::nullopt) << c;
}

// By default the reply has prefixed tags and no scopes, so a row states only what it is about.
std::string match(const std::string& xaddrs, const std::string& scopes = "", bool prefixed = true) {
    return tarvo::testing::probe_matches(xaddrs, scopes, prefixed);
}

TEST(WsReply, ReadsAddressPortAndScopes) {
    const std::string name = "onvif://www.onvif.org/name/";
    const std::string hw = "onvif://www.onvif.org/hardware/";
    // In the invalid UTF-8 row the raw byte E9 and the decoded %FF each become one replacement
    // character, while %C3%A9 between them decodes to a valid letter and stays. In the x=y row the
    // equals sign vanishes because scope values are decoded like form data.
    const std::vector<Case> cases = {
        {"no port", match("http://192.168.1.20/onvif/device_service"), onvif_found("192.168.1.20", "ONVIF", "", 80)},
        {"port 8080", match("http://192.168.1.20:8080/onvif/device_service"),
         onvif_found("192.168.1.20", "ONVIF", "", 8080)},
        {"port 80 written out", match("http://192.168.1.20:80/onvif/device_service"),
         onvif_found("192.168.1.20", "ONVIF", "", 80)},
        {"empty port", match("http://192.168.1.20:/onvif"), onvif_found("192.168.1.20", "ONVIF", "", 80)},
        {"http address second", match("https://192.168.1.30/onvif urn:x http://192.168.1.31:81/onvif"),
         onvif_found("192.168.1.31", "ONVIF", "", 81)},
        {"address by name", match("http://cam-3.local/onvif"), onvif_found("cam-3.local", "ONVIF", "", 80)},
        {"no host", match("http:///onvif"), onvif_found("10.0.0.9", "ONVIF", "", 80)},
        {"name and hardware", match("http://10.1.1.1/", name + "IPC%20Camera " + hw + "VIP-1230"),
         onvif_found("10.1.1.1", "IPC Camera", "VIP-1230", 80)},
        {"plus as blank", match("http://10.1.1.1/", name + "Acme+Vision"),
         onvif_found("10.1.1.1", "Acme Vision", "", 80)},
        {"x=y", match("http://10.1.1.1/", name + "x=y"), onvif_found("10.1.1.1", "xy", "", 80)},
        {"other scopes only", match("http://10.1.1.1/", "onvif://www.onvif.org/type/video_encoder"),
         onvif_found("10.1.1.1", "ONVIF", "", 80)},
        {"empty name", match("http://10.1.1.1/", name), onvif_found("10.1.1.1", "ONVIF", "", 80)},
        {"no namespace prefixes", match("http://10.1.1.2:8899/onvif", name + "Plain " + hw + "P1", false),
         onvif_found("10.1.1.2", "Plain", "P1", 8899)},
        {"invalid UTF-8", match("http://10.1.1.1/", name + "Caf\xe9%C3%A9%FF"),
         onvif_found("10.1.1.1", "Caf\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd", "", 80)},
        // Only the scheme and the authority are read: whatever the path and
        // query hold, the device is found.
        {"bar in the query", match("http://10.0.0.5/onvif/device_service?a=b|c"), onvif_found("10.0.0.5", "ONVIF", "", 80)},
        {"brace in the path", match("http://10.0.0.5:8000/onvif/{x}"), onvif_found("10.0.0.5", "ONVIF", "", 8000)},
        {"caret in the query", match("http://10.0.0.5/onvif?x=^"), onvif_found("10.0.0.5", "ONVIF", "", 80)},
        {"bad escape in the path", match("http://10.0.0.5/onvif%zz/device_service"),
         onvif_found("10.0.0.5", "ONVIF", "", 80)},
        {"fragment only", match("http://10.0.0.5:81#a|b"), onvif_found("10.0.0.5", "ONVIF", "", 81)},
        {"no path", match("http://10.0.0.5:82"), onvif_found("10.0.0.5", "ONVIF", "", 82)},
        // A space ends the address: the rest is another piece of XAddrs.
        {"space in the path", match("http://10.0.0.5/onvif/device service"), onvif_found("10.0.0.5", "ONVIF", "", 80)},
        // A device that does not know its own address yet.
        {"host 0.0.0.0", match("http://0.0.0.0/onvif/device_service"), onvif_found("10.0.0.9", "ONVIF", "", 80)},
        {"host 0.0.0.0 with port", match("http://0.0.0.0:8080/onvif"), onvif_found("10.0.0.9", "ONVIF", "", 8080)},
    };
    for (const auto& c : cases) EXPECT_EQ(ws(c.datagram), c.expected) << c.name;
}

TEST(WsReply, IgnoresWhatIsNoProbeMatch) {
    // Only the first http address is tried: if it does not parse, a good one after it is not used.
    // A bad port drops the reply here, while the other protocol falls back to 80. A bad escape or
    // a bar matters in the host, though both are accepted after it. The scheme and the tag names
    // are matched with their case.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"own probe looped back", ws_probe("0f8fad5b-d9cb-469f-a165-70867728950e")},
        {"empty", ""},
        {"no XAddrs", "<d:ProbeMatches><d:ProbeMatch></d:ProbeMatch></d:ProbeMatches>"},
        {"no http address", match("https://10.1.1.1/ urn:uuid:1")},
        {"upper-case scheme", match("HTTP://10.1.1.1/")},
        {"first http address does not parse", match("http://[10.1.1.1/onvif http://10.1.1.2/onvif")},
        {"port out of range", match("http://10.1.1.1:65536/onvif")},
        {"port not a number", match("http://10.1.1.1:8o/onvif")},
        {"bar in the host", match("http://10.1.1|1/onvif")},
        {"bad escape in the host", match("http://10.1.1.%zz/onvif")},
        {"cut inside XAddrs", [] {
             // "XAddrs>" has 7 characters, so adding 12 keeps five characters of the address and
             // cuts off the closing tag.
             std::string full = match("http://10.1.1.1/onvif");
             return full.substr(0, full.find("XAddrs>") + 12);
         }()},
        {"XAddrs without end", "<d:ProbeMatch><d:XAddrs>http://10.1.1.1/"},
        {"probe match in other case", "<d:probematch><d:XAddrs>http://10.1.1.1/</d:XAddrs>"},
    };
    for (const auto& [name, datagram] : cases) EXPECT_EQ(ws(datagram), std::nullopt) << name;
}

// A prefixed tag is preferred even when a plain one stands before it. The name must be followed
// directly by ">", so a tag with attributes is not matched.
TEST(WsTag, TakesTheTextAfterAnOpeningTag) {
    // The text ends at the next "</", whichever element that closes: "a<b>c</b>" gives "a<b>c".
    // Blanks and entities come back as they stand. An empty element gives an empty text, while a
    // missing or unclosed one gives no value, and the two must stay distinct.
    const std::vector<std::tuple<std::string, std::optional<std::string>>> cases = {
        {"<d:XAddrs>a b</d:XAddrs>", "a b"},
        {"<XAddrs>plain</XAddrs>", "plain"},
        {"<XAddrs>plain</XAddrs><wsdd:XAddrs>prefixed</wsdd:XAddrs>", "prefixed"},
        // A closing tag is never the start, whatever comes first.
        {"</d:XAddrs><d:XAddrs>b</d:XAddrs>", "b"},
        {R"(<d:XAddrs a="1">x</d:XAddrs><d:Next>y</d:Next>)", std::nullopt},
        {R"(<XAddrs a="1">x</XAddrs><d:Next>y</d:Next>)", std::nullopt},
        {"<d:XAddrs></d:XAddrs>", ""},
        {"<d:XAddrs> a &amp; b </d:XAddrs>", " a &amp; b "},
        {"<d:XAddrs>a<b>c</b></d:XAddrs>", "a<b>c"},
        {"<d:XAddrs>no end", std::nullopt},
        {"<d:FooXAddrs>x</d:FooXAddrs>", std::nullopt},
        {"x:XAddrs>y</z>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [xml, expected] : cases) {
        auto got = tag(xml, "XAddrs");
        // The result is copied into a string so that both sides have the same optional type.
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, expected) << xml;
    }
}

TEST(WsScope, FirstScopeWithTheKeyDecoded) {
    // The key must match in full and in case, so "Name" and "namex" are passed over. Blank, tab
    // and newline each separate scopes. Of the two "name" scopes the first wins, and its %20
    // becomes a blank.
    const std::string scopes =
        "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Name/wrong "
        "onvif://www.onvif.org/namex/wrong\tonvif://www.onvif.org/name/First%20One\n"
        "onvif://www.onvif.org/name/Second onvif://www.onvif.org/hardware/HW-1";
    EXPECT_EQ(scope(scopes, "name"), "First One");
    EXPECT_EQ(scope(scopes, "hardware"), "HW-1");
    // A missing key and empty input both give an empty string, so a caller cannot tell them from a
    // scope with an empty value.
    EXPECT_EQ(scope(scopes, "location"), "");
    EXPECT_EQ(scope("", "name"), "");
}

// The text is split at "&", empty pieces are dropped and the others are joined with "&" again.
// Each piece loses its first "=" only: "a=b=c" becomes "ab=c", and "a&b=c" becomes "a&bc". Plus
// signs turn into blanks before the escapes are decoded, so "%2b" stays a plus. Incomplete or
// malformed escapes are kept as written.
TEST(PctDecode, FormDecodingPieceByPiece) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IPC%20Camera", "IPC Camera"}, {"a+b", "a b"},       {"x=y", "xy"},         {"a=b=c", "ab=c"},
        {"=x", "x"},                    {"a&&b", "a&b"},      {"&", ""},             {"", ""},
        {"a&b=c", "a&bc"},              {"a%26b", "a&b"},     {"%zz%4", "%zz%4"},    {"%C3%A9", "\xc3\xa9"},
        {"%FF", "\xef\xbf\xbd"},        {"%2b", "+"},         {"%", "%"},            {"a%2", "a%2"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pct_decode(in), out) << in;
}

TEST(Text, Utf8LossyReplacesEachMaximalInvalidSequence) {
    const std::string fffd = "\xef\xbf\xbd";
    // A sequence cut short counts once: E2 82 lacks its third byte and gives one replacement.
    // Bytes that cannot start or continue a sequence count singly: A0 may not follow ED, so that
    // surrogate gives three, and F4 90 would pass the last code point, giving four. A NUL is valid
    // and stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "abc"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xff", fffd},
        {"a\xe2\x82", "a" + fffd},
        {"\xe2\x82x", fffd + "x"},
        {"\xed\xa0\x80", fffd + fffd + fffd},
        {"\xc0\x80", fffd + fffd},
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tarvo::utf8_lossy(in), out) << in;
}

TEST(Text, TrimAndSplitAtUnicodeWhiteSpace) {
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    // C2 A0 is the no-break space and E3 80 80 the ideographic space; a trim limited to ASCII
    // would leave both.
    EXPECT_EQ(trim("\xc2\xa0x\xe3\x80\x80"), "x");
    EXPECT_EQ(trim(" \t"), "");
    // An invalid byte is not white space and is kept unchanged.
    EXPECT_EQ(trim("\xff "), "\xff");
    // The literal is broken before "d" because d is a hex digit and would otherwise join the
    // escape. E2 80 83 is the em space. Runs of separators and blanks at the ends yield no empty
    // pieces.
    EXPECT_EQ(split_white(" a  b\tc\n\xe2\x80\x83" "d "), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_TRUE(split_white(" \n ").empty());
}

}  // namespace
}  // namespace discovery
