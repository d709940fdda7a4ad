// Which event lines a watcher keeps, and its memory of recent events.
#include "events/event_filter.h"

#include <chrono>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using dahua::EventLine;
using events::EventFilter;
using events::RecentEvents;

const RecentEvents::Clock::time_point t0{};

TEST(EventFilter, KeepsStartsAndPulsesOfWatchedChannelsOnly) {
    EventFilter f({{1, "A"}, {3, "C"}, {1, "A2"}}, 15s);
    struct Case {
        EventLine line;
        std::optional<std::string> camera;
    };
    const Case cases[] = {
        {{"VideoMotion", "Start", 0}, "A"},                // channel 1: the first entry for it
        {{"CrossLineDetection", "Pulse", 2}, "C"},
        {{"SmartMotionHuman", "Stop", 0}, std::nullopt},   // an end is no event
        {{"SmartMotionHuman", "start", 0}, std::nullopt},  // actions compared exactly
        {{"Heartbeat", "Start", 0}, std::nullopt},
        {{"InterVideoAccess", "Pulse", 0}, std::nullopt},
        {{"VideoBlind", "Start", 1}, std::nullopt},        // channel 2 belongs to no camera
        {{"VideoBlind", "Start", 4294967295u}, std::nullopt},
        {{"heartbeat", "Start", 0}, "A"},                  // codes compared exactly too
    };
    for (const auto& c : cases) {
        auto hit = f.accept(c.line, t0);
        EXPECT_EQ(hit ? std::optional(hit->camera_id) : std::nullopt, c.camera) << c.line.code << " " << c.line.action;
        if (hit) {
            EXPECT_EQ(hit->channel, c.line.index + 1);
        }
    }
    for (const char* code : {"Heartbeat", "TimeChange", "NTPAdjustTime", "RtspSessionDisconnect", "NewFile", "Upgrade",
                             "Reboot", "LoginFailure", "SystemState", "StorageChange", "UpdateFile", "IntelliFrame",
                             "InterVideoAccess"})
        EXPECT_TRUE(events::ignored_code(code)) << code;
}

TEST(EventFilter, ARepeatIsSkippedForFifteenWholeSecondsPerCameraAndCode) {
    EventFilter f({{1, "A"}, {2, "B"}}, 15s);
    EventLine a{"VideoMotion", "Start", 0}, b{"VideoMotion", "Start", 1};
    EXPECT_TRUE(f.accept(a, t0));
    EXPECT_TRUE(f.accept(b, t0 + 100ms));                        // another camera, same code
    EXPECT_TRUE(f.accept({"SmartMotionHuman", "Start", 0}, t0));  // same camera, another code
    EXPECT_FALSE(f.accept(a, t0 + 5s));
    EXPECT_FALSE(f.accept({"VideoMotion", "Pulse", 0}, t0 + 14999ms));  // the window does not move
    EXPECT_TRUE(f.accept(a, t0 + 15s));
    EXPECT_FALSE(f.accept(a, t0 + 29999ms));
    EXPECT_TRUE(f.accept(a, t0 + 30s));
}

TEST(RecentEvents, ForgetsOldEntriesOnceItHoldsMany) {
    RecentEvents r(15s);
    // A device sending a new code every 10 ms for ten minutes.
    size_t most = 0;
    for (int i = 0; i < 60000; ++i) {
        ASSERT_TRUE(r.accept("A", "Code" + std::to_string(i), t0 + i * 10ms));
        most = std::max(most, r.size());
    }
    // 15 s of codes at that rate is 1,500 entries; the sweep keeps it near that.
    EXPECT_LE(most, RecentEvents::kSweepAbove + 1);
    // A fresh entry survives a sweep: its repeat is still skipped.
    for (int i = 0; i < 5000; ++i) (void)r.accept("B", "X" + std::to_string(i), t0 + 600s);
    EXPECT_FALSE(r.accept("B", "X1", t0 + 601s));
    EXPECT_FALSE(r.accept("A", "Code59999", t0 + 600s));
}

}  // namespace
