// A refresh's thumbnails share the budget of device pictures with the
// event snapshots: a thumbnail that finds it full waits for room, ahead of
// events that come later, within its request's time-out.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/thumbnails.h"
#include "dahua/body_budget.h"
#include "dahua/requests.h"
#include "events/watcher.h"
#include "store/temp_home.h"
#include "stream/runtime.h"
#include "support/device_sim.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;
using tarvo::testing::DeviceSim;
using tarvo::testing::eventually;

// Ten minutes for a snapshot, against test waits of 15 s at most, so the picture held back in the
// first test does not time out while the thumbnail queues behind it.
const events::WatchTiming kHeld{.read_window = 30s, .pause = 300ms, .repeat_window = 8s, .snapshot = 10min};

// Two simulated devices compete for one budget: `cameras` feeds the event watcher, `recorder` the
// refresh. What each delivers is read from the receiving half of its channel.
class ThumbnailBudget : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* s : {&cameras, &recorder}) {
            auto started = DeviceSim::start({.heartbeat = 0.3});
            ASSERT_TRUE(started) << started.error().text();
            *s = std::move(*started);
        }
        // Measured against a budget of its own, so the budgets the tests build start out empty.
        // The tests size those from this picture.
        auto picture = tarvo::async::block_on(
            stream::RUNTIME->executor(),
            dahua::snapshot(device(*cameras), 1, dahua::BodyBudget(dahua::kPictureBudget), dahua::NoRoom::fail));
        ASSERT_TRUE(picture.is_completed() && picture.value()) << "no picture";
        size = picture.value()->bytes.size();
    }
    // Runs before the fixture's members are destroyed, so the watcher is told to stop while its
    // device and channel still exist.
    void TearDown() override { watcher.abort(); }

    static dahua::Device device(const DeviceSim& s) { return {"127.0.0.1", "admin", "", s.port()}; }

    // The recorder's thumbnail of channel 1, fetched as a refresh does.
    tarvo::async::JoinHandle<void> refresh(dahua::BodyBudget budget) {
        // The sender is moved out of the fixture, so a test can call this only once.
        return stream::RUNTIME->spawn(app::fetch_thumbs({{"camB", device(*recorder), 1}}, home.cache() / "thumbs",
                                                        std::move(thumbs.first), {}, std::move(budget)));
    }

    testing_support::TempHome home;
    std::unique_ptr<DeviceSim> cameras, recorder;
    std::size_t size = 0;  // of either device's picture (the same test pattern)
    std::pair<tarvo::async::Sender<events::Event>, tarvo::async::Receiver<events::Event>> events =
        tarvo::async::unbounded_channel<events::Event>();
    std::pair<tarvo::async::Sender<app::NewThumb>, tarvo::async::Receiver<app::NewThumb>> thumbs =
        tarvo::async::unbounded_channel<app::NewThumb>();
    tarvo::async::AbortHandle watcher;
};

TEST_F(ThumbnailBudget, AThumbnailWaitsForTheRoomAnEventSnapshotHoldsAheadOfLaterEvents) {
    // Room for one picture and a byte: if a picture has 5000 bytes, the budget is 5001, and while
    // the snapshot holds 5000 a second picture cannot fit. Copies of the budget share one account,
    // which is why the test can read here what the watcher and the refresh take.
    dahua::BodyBudget budget(size + 1);
    watcher = events::spawn(device(*cameras), {{1, "camA"}}, events.first, kHeld, budget);
    ASSERT_TRUE(cameras->wait_open_streams(1, 15s));
    cameras->snapshot_mode("half");
    cameras->event("Code=Held;action=Start;index=0");
    // The snapshot must hold its room before the refresh starts; otherwise the thumbnail could
    // take it first and never wait.
    ASSERT_TRUE(eventually([&] { return budget.held() == size; }, 15s));

    auto job = refresh(budget);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }, 15s));
    // A later event finds the room promised to the thumbnail.
    cameras->event("Code=Later;action=Start;index=0");
    // Arrives before "Held", which started earlier but is still waiting for its picture.
    auto later = events.second.recv_blocking_for(15s);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->code, "Later");
    EXPECT_FALSE(later->thumb);

    // Lets the held snapshot finish; the room it gives back then goes to the waiting thumbnail.
    cameras->snapshot_mode("jpeg");
    auto held = events.second.recv_blocking_for(15s);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->thumb);
    auto thumb = thumbs.second.recv_blocking_for(15s);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->camera_id, "camB");
    EXPECT_TRUE(std::filesystem::exists(thumb->file.take()));
    EXPECT_TRUE(job.wait().is_completed());
    EXPECT_EQ(budget.held(), 0u);
}

TEST_F(ThumbnailBudget, AThumbnailThatFindsNoRoomWithinItsTimeOutGoesWithoutThisRefresh) {
    dahua::BodyBudget budget(size);
    // Kept to the end of the test, so no room ever comes free for the thumbnail.
    auto full = budget.try_take(size);
    auto job = refresh(budget);
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }, 15s));
    // The refresh ends at its request's time-out, without the picture.
    ASSERT_TRUE(job.wait_for(dahua::kSnapshotTimeout * 4));
    // The job has already ended, so a picture would be in the channel by now and 1 ms is enough.
    EXPECT_FALSE(thumbs.second.recv_blocking_for(1ms));
    EXPECT_EQ(budget.waiting(), 0u);
    // What is still held is `full` alone: the thumbnail that gave up took nothing.
    EXPECT_EQ(budget.held(), size);
}

}  // namespace
