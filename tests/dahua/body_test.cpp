// Whole bodies against the device peer: one buffer sized from the
// response's length, the bytes held in a budget while the body lives, and
// given back on every way a request can fail.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dahua/body_budget.h"
#include "dahua/http.h"
#include "dahua/requests.h"
#include "dahua/run.h"
#include "platform/async/pool.h"
#include "platform/async/task.h"
#include "support/device_sim.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;
using dahua::BodyBudget;
using dahua::Device;
using dahua::NoRoom;
using dahua::testing::run;
using tarvo::testing::DeviceSim;
using tarvo::testing::eventually;

constexpr auto kLimit = 30s;  // for conditions that hold at once on an idle machine

std::unique_ptr<DeviceSim> start_sim() {
    auto sim = DeviceSim::start({.auth = "digest", .password = "s3cret"});
    EXPECT_TRUE(sim) << sim.error().text();
    return sim ? std::move(*sim) : nullptr;
}

Device device_of(const DeviceSim& sim) { return {"127.0.0.1", "admin", "s3cret", sim.port()}; }

// The size of channel 1's picture.
std::size_t picture_size(const DeviceSim& sim) {
    auto r = run(dahua::snapshot(device_of(sim), 1, BodyBudget(dahua::kPictureBudget), NoRoom::fail));
    EXPECT_TRUE(r) << r.error().text();
    return r ? r->bytes.size() : 0;
}

TEST(DahuaBody, AKnownLengthIsReadIntoOneBufferOfThatLengthAndHeldWhole) {
    auto sim = start_sim();
    ASSERT_TRUE(sim);
    BodyBudget budget(dahua::kPictureBudget);
    auto picture = run(dahua::snapshot(device_of(*sim), 1, budget, NoRoom::fail));
    ASSERT_TRUE(picture) << picture.error().text();
    ASSERT_GT(picture->bytes.size(), 100u);
    EXPECT_TRUE(dahua::looks_like_jpeg(picture->bytes));
    EXPECT_EQ(picture->bytes.capacity(), picture->bytes.size());
    EXPECT_EQ(picture->hold.bytes(), picture->bytes.size());
    EXPECT_EQ(budget.held(), picture->bytes.size());
    picture = tarvo::Error("dropped");
    EXPECT_EQ(budget.held(), 0u);

    // A text body too, budget or not: 100,000 bytes in a buffer of 100,000.
    const std::string titles(100'000, 'x');
    sim->titles(titles);
    auto text = run([](Device d) -> boost::asio::awaitable<tarvo::Result<std::string>> {
        auto response = co_await dahua::get(d, "/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle", 30s);
        if (!response) co_return response.error();
        co_return co_await response->body(dahua::kMaxTitles);
    }(device_of(*sim)));
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, titles);
    EXPECT_EQ(text->capacity(), titles.size());
}

TEST(DahuaBody, EveryFailureGivesTheBudgetBackAndABodyWithoutLengthTakesItPieceByPiece) {
    auto sim = start_sim();
    ASSERT_TRUE(sim);
    const std::size_t size = picture_size(*sim);
    ASSERT_GT(size, 0u);
    struct Case {
        const char* mode;
        std::size_t capacity;
        std::size_t held_before;  // by someone else, all along
        NoRoom no_room;
        std::chrono::seconds timeout;
        std::string error;
    };
    const std::string no_room = std::string("resposta HTTP: ") + dahua::kNoRoom;
    const std::string timeout = "resposta HTTP: timeout: deadline has elapsed";
    const Case cases[] = {
        // Refused on its length alone: nothing is taken.
        {"big", dahua::kPictureBudget, 0, NoRoom::wait, 120s, "resposta HTTP: corpo maior que 16777216 bytes"},
        {"jpeg", size - 1, 0, NoRoom::wait, 120s, no_room},
        {"jpeg", dahua::kPictureBudget, dahua::kPictureBudget - size + 1, NoRoom::fail, 120s, no_room},
        // No length: the budget runs out midway (at 2 MiB of 16).
        {"big-chunked", 2 << 20, 0, NoRoom::fail, 120s, no_room},
        {"big-chunked", 2 << 20, 0, NoRoom::wait, 120s, no_room},
        // The connection closes halfway; the rest never comes.
        {"cut", dahua::kPictureBudget, 0, NoRoom::fail, 120s, "resposta HTTP: partial message"},
        {"half", dahua::kPictureBudget, 0, NoRoom::fail, 1s, timeout},
        // Waiting for room ends with the request's time-out.
        {"jpeg", dahua::kPictureBudget, dahua::kPictureBudget - size + 1, NoRoom::wait, 1s, timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " in " + std::to_string(c.capacity) + " holding " +
                     std::to_string(c.held_before) + (c.no_room == NoRoom::wait ? ", waiting" : ""));
        sim->snapshot_mode(c.mode);
        BodyBudget budget(c.capacity);
        auto other = budget.try_take(c.held_before);
        ASSERT_TRUE(other);
        auto r = run(dahua::snapshot(device_of(*sim), 1, budget, c.no_room, c.timeout));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_EQ(budget.held(), c.held_before);
        EXPECT_EQ(budget.waiting(), 0u);
        sim->snapshot_mode("jpeg");  // lets a held answer go
    }
}

TEST(DahuaBody, AnAbortedRequestGivesBackTheLengthItTookBeforeReading) {
    auto sim = start_sim();
    ASSERT_TRUE(sim);
    const std::size_t size = picture_size(*sim);
    ASSERT_GT(size, 0u);
    tarvo::async::testing::Pool pool;
    BodyBudget budget(dahua::kPictureBudget);
    sim->snapshot_mode("half");
    auto task = tarvo::async::spawn(pool.executor(), dahua::snapshot(device_of(*sim), 1, budget, NoRoom::fail));
    // The whole length is taken as soon as the header gives it.
    ASSERT_TRUE(eventually([&] { return budget.held() == size; }, kLimit));
    task.abort();
    // Ended by the abort, however it reports it: no picture.
    auto end = task.wait();
    EXPECT_FALSE(end.is_completed() && end.value());
    EXPECT_EQ(budget.held(), 0u);
    sim->snapshot_mode("jpeg");
}

}  // namespace
