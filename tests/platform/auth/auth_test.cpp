/*
 * Checks the client side of HTTP-style authentication, from parsing a server's challenge to
 * building the Authorization header. A parsed challenge and a pair of credentials make an
 * Authenticator, which also keeps the nonce count from one request to the next. Digest answers are
 * compared with fixed or locally computed hashes, Basic ones with the full header.
 */
#include "platform/auth/auth.h"
#include "platform/auth/md5.h"

#include <gtest/gtest.h>

namespace tarvo::auth {
namespace {

TEST(Md5, KnownDigests) {
    EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5_hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Digest, MatchesTheRfc2617Example) {
    auto c = parse_challenge(R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                             R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->qop_auth);
    Authenticator a(*c, {"Mufasa", "Circle Of Life"});
    // Fixes the client nonce, which enters the hash; without it the response could not be compared
    // with a constant.
    a.set_cnonce("0a4f113b");
    std::string h = a.authorization("GET", "/dir/index.html");
    EXPECT_NE(h.find(R"(response="6629fae49393a05397450978507c4ef1")"), std::string::npos) << h;
    EXPECT_NE(h.find("nc=00000001"), std::string::npos);
    EXPECT_NE(h.find(R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"), std::string::npos);
    EXPECT_NE(h.find(R"(uri="/dir/index.html")"), std::string::npos);
    // The password may only enter the header through the hash.
    EXPECT_EQ(h.find("Circle"), std::string::npos);
    // the nonce count goes up with each request
    EXPECT_NE(a.authorization("GET", "/dir/index.html").find("nc=00000002"), std::string::npos);
}

TEST(Digest, WithoutQopUsesTheRfc2069Form) {
    auto c = parse_challenge(R"(Digest realm="GStreamer RTSP Server", nonce="abc")");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->qop_auth);
    Authenticator a(*c, {"user", "pass"});
    std::string ha1 = md5_hex("user:GStreamer RTSP Server:pass");
    std::string ha2 = md5_hex("DESCRIBE:rtsp://h/x");
    std::string h = a.authorization("DESCRIBE", "rtsp://h/x");
    // Without qop the response is the hash of ha1, nonce and ha2 alone, so neither a nonce count
    // nor a qop field may appear.
    EXPECT_NE(h.find("response=\"" + md5_hex(ha1 + ":abc:" + ha2) + "\""), std::string::npos) << h;
    EXPECT_EQ(h.find("qop"), std::string::npos);
    EXPECT_EQ(h.find("nc="), std::string::npos);
}

TEST(Challenge, PicksDigestOverBasicAndSkipsUnknownSchemes) {
    auto c = pick_challenge({R"(Basic realm="x")", R"(Digest realm="y", nonce="n")", "Negotiate"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme, Challenge::Scheme::Digest);
    EXPECT_EQ(c->realm, "y");
    c = pick_challenge({"Negotiate abc", R"(Basic realm="cam")"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme, Challenge::Scheme::Basic);
    // A Digest challenge with an algorithm that is not supported is passed over like an unknown
    // scheme, leaving nothing to pick.
    EXPECT_FALSE(pick_challenge({"Negotiate", R"(Digest realm="y", nonce="n", algorithm=SHA-256)"}));
    Authenticator b(*c, {"admin", "se:cret"});
    // The password itself holds a colon, which must be encoded unchanged.
    EXPECT_EQ(b.authorization("DESCRIBE", "rtsp://h/"), "Basic YWRtaW46c2U6Y3JldA==");
}

}  // namespace
}  // namespace tarvo::auth
