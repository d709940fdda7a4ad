// Two devices' watchers sharing one budget of snapshot bytes: while one
// device's picture fills it, the other's events go on without a picture.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dahua/body_budget.h"
#include "dahua/requests.h"
#include "dahua/run.h"
#include "events/watcher.h"
#include "support/device_sim.h"
#include "support/eventually.h"
#include "watcher_fixture.h"

namespace {

using namespace std::chrono_literals;
using tarvo::testing::DeviceSim;
using tarvo::testing::eventually;

// Snapshots held by a peer stay in flight for as long as the test needs.
const events::WatchTiming kHeld{.read_window = 30s, .pause = 300ms, .repeat_window = 8s, .snapshot = 10min};

int snapshots_asked(const DeviceSim& sim) {
    int n = 0;
    for (const auto& r : sim.requests()) n += r.path.starts_with("/cgi-bin/snapshot.cgi");
    return n;
}

class SharedBudget : public WatcherFixture {
protected:
    void SetUp() override {
        for (auto* s : {&sim, &other}) {
            auto started = DeviceSim::start({.heartbeat = 0.3});
            ASSERT_TRUE(started) << started.error().text();
            *s = std::move(*started);
        }
        auto picture = dahua::testing::run(dahua::snapshot(device(*sim), 1, dahua::BodyBudget(dahua::kPictureBudget),
                                                           dahua::NoRoom::fail));
        ASSERT_TRUE(picture) << picture.error().text();
        size = picture->bytes.size();
    }
    void TearDown() override {
        handle.abort();
        other_handle.abort();
    }

    static dahua::Device device(const DeviceSim& s) { return {"127.0.0.1", "admin", "", s.port()}; }

    std::optional<events::Event> next() { return rx.recv_blocking_for(15s); }

    std::unique_ptr<DeviceSim> other;
    tarvo::async::AbortHandle other_handle;
    std::size_t size = 0;  // of either device's picture (the same test pattern)
};

TEST_F(SharedBudget, OneDevicesPictureInFlightLeavesTheOthersEventsWithoutAPicture) {
    struct Case {
        const char* name;
        std::size_t extra;  // room left beside the held picture
        int asked;          // snapshot requests the other device gets
    };
    const Case cases[] = {
        {"no room at all: not even asked", 0, 0},
        {"room, but less than its length: asked and dropped", 1, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        dahua::BodyBudget budget(size + c.extra);
        handle = events::spawn(device(*sim), {{1, "camA"}}, tx, kHeld, budget);
        other_handle = events::spawn(device(*other), {{1, "camB"}}, tx, kHeld, budget);
        ASSERT_TRUE(sim->wait_open_streams(1, 15s) && other->wait_open_streams(1, 15s));

        // The first device's picture takes its whole length as its header arrives.
        sim->snapshot_mode("half");
        sim->event("Code=Held" + tag + ";action=Start;index=0");
        ASSERT_TRUE(eventually([&] { return budget.held() == size; }, 15s));

        const int asked = snapshots_asked(*other);
        other->event("Code=Other" + tag + ";action=Start;index=0");
        auto without = next();
        ASSERT_TRUE(without);
        EXPECT_EQ(without->code, "Other" + tag);
        EXPECT_FALSE(without->thumb);
        EXPECT_EQ(snapshots_asked(*other) - asked, c.asked);

        // Once the first picture is stored, the budget is free again.
        sim->snapshot_mode("jpeg");
        auto held = next();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->code, "Held" + tag);
        EXPECT_TRUE(held->thumb);
        ASSERT_TRUE(eventually([&] { return budget.held() == 0; }, 15s));
        other->event("Code=After" + tag + ";action=Start;index=0");
        auto after = next();
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->thumb);

        handle.abort();
        other_handle.abort();
        ASSERT_TRUE(sim->wait_open_streams(0, 15s) && other->wait_open_streams(0, 15s));
    }
}

}  // namespace
