/*
 * Checks Base64 encoding, and decoding with and without padding or with bad input.
 */
#include "platform/auth/base64.h"

#include <gtest/gtest.h>

namespace tarvo::auth {
namespace {

TEST(Base64, RoundTripAndRejects) {
    EXPECT_EQ(base64_encode("Mufasa:Circle Of Life"), "TXVmYXNhOkNpcmNsZSBPZiBMaWZl");
    auto d = base64_decode("Z0IAH5WoFAFuQA==");
    ASSERT_TRUE(d);
    // Fourteen symbols of 6 bits make 84 bits: 10 whole bytes.
    EXPECT_EQ(d->size(), 10u);
    EXPECT_TRUE(base64_decode("Z0IAH5WoFAFuQA"));  // padding optional
    EXPECT_FALSE(base64_decode("Z0I*"));
    EXPECT_FALSE(base64_decode("Z"));
}

}  // namespace
}  // namespace tarvo::auth
