// The two requests as they go on the wire.
#include <gtest/gtest.h>

#include <set>

#include "discovery/dh_packet.h"
#include "discovery/ws_probe.h"
#include "platform/random.h"

namespace discovery {
namespace {

TEST(DhPacket, RequestIsHeaderThenJsonByteForByte) {
    // The header below spells out 58 twice, so a request of another length must stop the test
    // here.
    ASSERT_EQ(kDhRequest.size(), 58u);
    // The JSON length stands at offsets 16 and 24; 32 header bytes and 58 of JSON make 90.
    std::vector<std::uint8_t> expected = {32, 0, 0, 0, 'D', 'H', 'I', 'P', 0, 0, 0, 0, 0, 0, 0, 0,
                                          58, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), kDhRequest.begin(), kDhRequest.end());
    auto packet = dh_packet(kDhRequest);
    EXPECT_EQ(packet.size(), 90u);
    EXPECT_EQ(packet, expected);
    // The comparison above takes kDhRequest on both sides; only this literal pins its text.
    EXPECT_EQ(std::string(packet.begin() + 32, packet.end()),
              R"({"method":"DHDiscover.search","params":{"mac":"","uni":1}})");
}

// A length of 58 fills just one byte. 0x1234 needs two, so 0x34 must come first and 0x12 second.
TEST(DhPacket, LengthFieldsAreLittleEndian) {
    std::string json(0x1234, 'x');
    auto packet = dh_packet(json);
    ASSERT_EQ(packet.size(), 32u + 0x1234);
    for (size_t at : {16u, 24u}) {
        EXPECT_EQ(packet[at], 0x34);
        EXPECT_EQ(packet[at + 1], 0x12);
        EXPECT_EQ(packet[at + 2], 0);
        EXPECT_EQ(packet[at + 3], 0);
    }
}

TEST(WsProbe, IsTheOneLineProbeWithTheMessageId) {
    // A fixed id lets the whole probe be compared as text.
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string expected =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope")"
        R"( xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing")"
        R"( xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery")"
        R"( xmlns:dn="http://www.onvif.org/ver10/network/wsdl">)"
        R"(<e:Header><w:MessageID>uuid:0f8fad5b-d9cb-469f-a165-70867728950e</w:MessageID>)"
        R"(<w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To>)"
        R"(<w:Action e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action>)"
        R"(</e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body>)"
        R"(</e:Envelope>)";
    std::string probe = ws_probe(id);
    EXPECT_EQ(probe, expected);
    EXPECT_EQ(probe.size(), 630u);
    // The count 3 makes NUL part of the searched set; without it the set would end after the
    // newline.
    EXPECT_EQ(probe.find_first_of("\r\n\0", 0, 3), std::string::npos);
}

TEST(Uuid, FreshVersion4InHyphenatedLowerCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string u = tarvo::uuid_v4();
        ASSERT_EQ(u.size(), 36u) << u;
        for (size_t k = 0; k < u.size(); ++k) {
            // Hyphens at 8, 13, 18 and 23 split the 36 characters into groups of 8, 4, 4, 4 and
            // 12.
            if (k == 8 || k == 13 || k == 18 || k == 23) ASSERT_EQ(u[k], '-') << u;
            else ASSERT_TRUE((u[k] >= '0' && u[k] <= '9') || (u[k] >= 'a' && u[k] <= 'f')) << u;
        }
        // Index 14 opens the third group and holds the version.
        EXPECT_EQ(u[14], '4') << u;
        // Index 19 opens the fourth group; its top two bits are 10, which leaves 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
        seen.insert(u);
    }
    // The set drops duplicates, so a single repeat would give fewer than 200.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace discovery
