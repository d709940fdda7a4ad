/*
 * Checks how a comma-separated list of directives sets the log level of each target, first through
 * the pure lookup level_for and then through init on live loggers.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

using spdlog::level::level_enum;
namespace lv = spdlog::level;

TEST(LogDirectives, LevelPerTarget) {
    struct Case {
        const char* directives;
        const char* target;
        level_enum want;
    };
    // The most specific matching target wins, whatever the order. A bare level applies to all
    // targets, a bare target means trace, and a target that nothing matches is off.
    const Case cases[] = {
        {"tarvo=info", "tarvo::stream", lv::info},
        {"tarvo=info,tarvo::stream=debug", "tarvo::stream", lv::debug},
        {"tarvo=info,tarvo::stream=debug", "tarvo::store", lv::info},
        {"tarvo::stream=debug,tarvo=warn", "tarvo::stream", lv::debug},
        {"tarvo::stream=debug", "tarvo::store", lv::off},
        {"warn", "tarvo::events", lv::warn},
        {"error,tarvo::events=debug", "tarvo::events", lv::debug},
        {"tarvo", "tarvo::store", lv::trace},
        {"tarvox=debug", "tarvo::store", lv::off},
        {"", "tarvo::store", lv::off},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvo::log::level_for(c.directives, c.target), c.want) << c.directives << " / " << c.target;
}

TEST(LogDirectives, MalformedDirectivesAreIgnored) {
    const char* bad[] = {"=", "tarvo=", "tarvo=loud", ",,,", "tar vo=info", "=debug", "tarvo=info=debug",
                         "\xff\xfe=info"};
    for (const char* d : bad) {
        EXPECT_EQ(tarvo::log::level_for(d, "tarvo::store"), lv::off) << d;
        // Only has to return normally: init must cope with the same malformed text.
        tarvo::log::init(d, "never");
    }
    // A bad directive is dropped alone; its valid neighbour still counts.
    EXPECT_EQ(tarvo::log::level_for("tarvo=loud,tarvo::store=error", "tarvo::store"), lv::err);
}

TEST(LogDirectives, InitAppliesToExistingLoggers) {
    tarvo::log::init("tarvo=info", "never");
    EXPECT_EQ(tarvo::log::store().level(), lv::info);
    tarvo::log::init("tarvo::store=debug", "always");
    EXPECT_EQ(tarvo::log::store().level(), lv::debug);
    // The second init replaces the first, so the earlier info level is gone.
    EXPECT_EQ(tarvo::log::stream().level(), lv::off);
    // Loggers are shared by the whole process, so later tests get info back.
    tarvo::log::init("tarvo=info", "");
}
