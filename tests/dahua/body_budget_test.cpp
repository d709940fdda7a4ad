// The budget of device bodies: what holds count, who gets room first, and
// that a wait gives everything back however it ends.
#include "dahua/body_budget.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/task.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;
using dahua::BodyBudget;
using dahua::BodyHold;
using tarvo::testing::eventually;

constexpr auto kLimit = 30s;  // for conditions that hold at once on an idle machine

// A take run as a task of its own; it ends holding nothing, telling how the wait went.
boost::asio::awaitable<std::string> take_and_drop(BodyBudget budget, std::size_t bytes,
                                                  std::optional<std::chrono::steady_clock::time_point> until) {
    auto hold = co_await budget.take(bytes, until);
    if (!hold) co_return hold.error().text();
    co_return "took " + std::to_string(hold->bytes());
}

boost::asio::awaitable<tarvo::Result<BodyHold>> take(BodyBudget budget, std::size_t bytes) {
    co_return co_await budget.take(bytes, std::nullopt);
}

TEST(BodyBudget, HoldsCountTheirBytesUntilDroppedAndNeverPassTheCapacity) {
    BodyBudget budget(100);
    BodyBudget same = budget;  // copies share the count
    auto a = budget.try_take(60);
    ASSERT_TRUE(a);
    EXPECT_EQ(same.held(), 60u);
    EXPECT_FALSE(same.try_take(41));
    EXPECT_TRUE(budget.has_room());

    BodyHold growing = budget.empty_hold();
    EXPECT_TRUE(growing.grow(30));
    EXPECT_FALSE(growing.grow(11));  // nothing taken when it does not fit
    EXPECT_EQ(growing.bytes(), 30u);
    EXPECT_TRUE(growing.grow(10));
    EXPECT_EQ(budget.held(), 100u);
    EXPECT_FALSE(budget.has_room());

    BodyHold moved = std::move(growing);
    EXPECT_EQ(budget.held(), 100u);
    moved = std::move(*a);  // the 40 it held go back
    EXPECT_EQ(budget.held(), 60u);
    { BodyHold gone = std::move(moved); }
    EXPECT_EQ(budget.held(), 0u);

    BodyHold none;  // of no budget
    EXPECT_FALSE(none.grow(1));
}

TEST(BodyBudget, WaitersGetRoomInTheOrderTheyAskedAndAheadOfEveryoneElse) {
    tarvo::async::testing::Pool pool;
    BodyBudget budget(100);
    auto some = budget.try_take(69);
    auto rest = budget.try_take(30);
    auto big = tarvo::async::spawn(pool.executor(), take(budget, 80));
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }, kLimit));
    auto small = tarvo::async::spawn(pool.executor(), take(budget, 10));
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }, kLimit));

    // 70 free: the small one would fit, but waits behind the big one, and
    // nobody who does not wait gets any of it.
    some.reset();
    EXPECT_EQ(budget.waiting(), 2u);
    EXPECT_FALSE(budget.has_room());
    EXPECT_FALSE(budget.try_take(1));
    EXPECT_FALSE(budget.empty_hold().grow(1));

    rest.reset();  // 100 free: both fit, in order
    auto first = big.wait().value();
    auto second = small.wait().value();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(budget.held(), 90u);
    EXPECT_EQ(budget.waiting(), 0u);
}

TEST(BodyBudget, AWaitGivesUpAtItsDeadlineOrOnAbortAndLeavesNothingBehind) {
    tarvo::async::testing::Pool pool;
    BodyBudget budget(100);

    // More than the budget can ever hold fails without waiting.
    EXPECT_EQ(tarvo::async::block_on(pool.executor(), take_and_drop(budget, 101, std::nullopt)).value(),
              dahua::kNoRoom);

    auto full = budget.try_take(100);
    auto late = tarvo::async::spawn(pool.executor(),
                                    take_and_drop(budget, 50, std::chrono::steady_clock::now() + 200ms));
    EXPECT_EQ(late.wait().value(), "timeout: deadline has elapsed");

    EXPECT_EQ(budget.waiting(), 0u);

    auto aborted = tarvo::async::spawn(pool.executor(), take_and_drop(budget, 50, std::nullopt));
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }, kLimit));
    auto behind = tarvo::async::spawn(pool.executor(), take_and_drop(budget, 50, std::nullopt));
    ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }, kLimit));
    aborted.abort();
    EXPECT_TRUE(aborted.wait().is_aborted());
    full.reset();
    // Neither the expired nor the aborted wait keeps a place or bytes.
    EXPECT_EQ(behind.wait().value(), "took 50");
    EXPECT_EQ(budget.held(), 0u);
    EXPECT_TRUE(budget.has_room());
}

}  // namespace
