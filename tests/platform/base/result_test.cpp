/*
 * Checks that context() puts its text in front of the error's earlier text, that it leaves a
 * successful value unchanged, and that a default Result<void> is a success.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

using tarvo::Error;
using tarvo::Result;

TEST(Result, ErrorTextJoinsCausesOutermostFirst) {
    Error e = Error("deadline has elapsed").context("timeout no DESCRIBE");
    EXPECT_EQ(e.text(), "timeout no DESCRIBE: deadline has elapsed");
    // The text grows from "refused" to "connect: refused" and then to "probe: connect: refused".
    Result<int> r = Result<int>(Error("refused")).context("connect").context("probe");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "probe: connect: refused");
}

TEST(Result, ValueAndVoidForms) {
    Result<std::string> s = std::string("x");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, "x");
    EXPECT_EQ(std::move(s).context("ignored").value(), "x");
    Result<void> ok;
    EXPECT_TRUE(ok.ok());
    Result<void> bad = Error("no");
    EXPECT_EQ(std::move(bad).context("save").error().text(), "save: no");
}
