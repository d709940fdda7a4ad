// The Digest answer and its challenge reader, against the cases devices
// and RFC 2617 give.
#include "dahua/digest.h"

#include <gtest/gtest.h>

#include "platform/auth/md5.h"

namespace {

using dahua::digest_header;
using dahua::param;
using tarvo::auth::md5_hex;

// param searches for the name followed by "=" and takes the first hit. A quoted value runs to the
// next quotation mark, even one after a backslash, and a plain one to the comma or the end. An
// empty value and a missing one are different results, which digest_header relies on when it
// requires a realm and a nonce.
TEST(DigestParam, ReadsQuotedAndPlainValues) {
    struct Case {
        const char* header;
        const char* name;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {R"(Digest realm="a, b", nonce="n")", "realm", "a, b"},        // a quoted comma is kept
        {R"(Digest realm=  plain  , nonce=n)", "realm", "plain"},      // unquoted: to the comma, trimmed
        {R"(Digest nonce=n)", "nonce", "n"},                           // to the end
        {R"(Digest realm=, nonce=n)", "realm", ""},                    // may be empty
        {R"(Digest realm="unterminated)", "realm", std::nullopt},      // no closing mark: missing
        {R"(Digest nonce="n")", "realm", std::nullopt},
        {R"(Digest xrealm="tail", realm="r")", "realm", "tail"},       // a plain search matches a longer name
        {R"(Digest Realm="r")", "realm", std::nullopt},                // case-sensitive
        {R"(Digest realm="a\"b")", "realm", "a\\"},                     // no escapes
    };
    for (const auto& c : cases) EXPECT_EQ(param(c.header, c.name), c.want) << c.header << " / " << c.name;
}

TEST(DigestHeader, MatchesTheRfcExampleWithQopAndOpaque) {
    // The client nonce is the last argument, so the expected response is a fixed value.
    auto h = digest_header(R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                           R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
                           "Mufasa", "Circle Of Life", "/dir/index.html", "0a4f113b");
    // Comparing the whole string also pins the order and the quoting: qop, nc and algorithm stand
    // without quotation marks, and opaque is returned unchanged.
    EXPECT_EQ(h, R"(Digest username="Mufasa", realm="testrealm@host.com", )"
                 R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", qop=auth, nc=00000001, )"
                 R"(cnonce="0a4f113b", response="6629fae49393a05397450978507c4ef1", )"
                 R"(opaque="5ccc069c403ebaf9f0171e9517f40e41", algorithm=MD5)");
}

TEST(DigestHeader, WithoutQopTheResponseCoversNonceAndHa2Only) {
    auto h = digest_header(R"(Digest realm="cam", nonce="abc")", "admin", "pw", "/cgi-bin/x?a=1&b=[All]", "cn");
    // HA1 hashes user, realm and password; HA2 hashes the method and the URI with its query.
    // Without qop the response is the hash of HA1, nonce and HA2, so the client nonce "cn" appears
    // nowhere in the header.
    std::string ha1 = md5_hex("admin:cam:pw"), ha2 = md5_hex("GET:/cgi-bin/x?a=1&b=[All]");
    EXPECT_EQ(h, R"(Digest username="admin", realm="cam", nonce="abc", uri="/cgi-bin/x?a=1&b=[All]", response=")" +
                     md5_hex(ha1 + ":abc:" + ha2) + R"(", algorithm=MD5)");
}

// The reply names auth even when only auth-int is offered, so the request body never enters the
// hash.
TEST(DigestHeader, AnyOfferedQopIsAnsweredWithAuth) {
    for (const char* qop : {R"(qop="auth-int")", R"(qop="auth,auth-int")", R"(qop="auth-int, auth")", "qop=auth"}) {
        std::string challenge = std::string(R"(Digest realm="r", nonce="n", )") + qop;
        auto h = digest_header(challenge, "u", "p", "/", "c0ffee");
        ASSERT_TRUE(h) << qop;
        // With qop the hash also covers the count, the client nonce and the word auth, in this
        // order. The count is the fixed 00000001.
        std::string want = md5_hex(md5_hex("u:r:p") + ":n:00000001:c0ffee:auth:" + md5_hex("GET:/"));
        EXPECT_NE(h->find(R"(, qop=auth, nc=00000001, cnonce="c0ffee", response=")" + want + "\""),
                  std::string::npos)
            << *h;
        // The challenge has no opaque, so none is sent and algorithm follows the response
        // directly.
        EXPECT_TRUE(h->ends_with(", algorithm=MD5")) << *h;
    }
}

TEST(DigestHeader, NeedsARealmAndANonce) {
    // The third challenge has a nonce without its closing quotation mark, which param reports as
    // missing.
    for (const char* challenge : {R"(Digest realm="r")", R"(Digest nonce="n")", R"(Digest realm="r", nonce="n)",
                                  "Digest"})
        EXPECT_FALSE(digest_header(challenge, "u", "p", "/", "c")) << challenge;
    // Values are copied as given: an empty realm is a realm.
    EXPECT_TRUE(digest_header(R"(Digest realm="", nonce="n")", "u", "p", "/", "c"));
}

TEST(DigestHeader, EmptyCredentialsAndUtf8AreHashedAsBytes) {
    auto h = digest_header(R"(Digest realm="r", nonce="n")", "", "", "/", "c");
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->starts_with(R"(Digest username="", realm="r")")) << *h;
    // The separators stay when user and password are empty: HA1 is the hash of ":r:".
    EXPECT_NE(h->find("response=\"" + md5_hex(md5_hex(":r:") + ":n:" + md5_hex("GET:/")) + "\""), std::string::npos);
    auto u = digest_header(R"(Digest realm="r", nonce="n")", "usuário", "senha©", "/", "c");
    ASSERT_TRUE(u);
    // The UTF-8 bytes go into the hash and the username field without conversion; a Latin-1 "á"
    // would be one byte instead of two and give another response.
    EXPECT_NE(u->find("response=\"" + md5_hex(md5_hex("usuário:r:senha©") + ":n:" + md5_hex("GET:/")) + "\""),
              std::string::npos);
    EXPECT_TRUE(u->starts_with("Digest username=\"usuário\""));
}

}  // namespace
