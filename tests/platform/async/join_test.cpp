/*
 * Checks how several coroutines are joined into one: results come back in input order, a bound
 * caps how many run together, and an abort or an exception reaches the siblings. The coroutines in
 * the anonymous namespace are the workloads, and the tests start them on a two-thread Pool with
 * spawn or block_on and then inspect the joined outcome. Atomics held by shared_ptr carry what
 * happened inside the frames back to the test thread. Workloads that could wait for ever are put
 * under a time limit or aborted, so a broken join shows up as a failed check and not as a hang.
 */
#include "platform/async/join.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/timeout.h"
#include "platform/async/watch.h"
#include "support/eventually.h"

using namespace std::chrono_literals;
using tarvo::Result;
using tarvo::async::awaitable;
using tarvo::async::testing::Pool;

namespace {

// Counts frames that were unwound: a local of this type adds one when its coroutine ends, be it by
// return, exception or cancellation. A copy would add one more, so it is built in place and never
// passed on.
struct Unwound {
    std::shared_ptr<std::atomic<int>> count;
    ~Unwound() { ++*count; }
};

// Checks in, then waits until all `n` operations have checked in: finishes
// only if they all run at the same time.
awaitable<int> meet(int id, int n, std::shared_ptr<std::atomic<int>> arrived) {
    // Counted before the wait, so the last arrival satisfies its own loop. Sleeping in that loop
    // gives the thread back, which is how six operations can meet on two workers.
    ++*arrived;
    while (arrived->load() < n) co_await tarvo::async::sleep_for(1ms);
    // The factor ties a result to its position: id 3 must show up as 30 at index 3.
    co_return id * 10;
}

// Run one after another, the first operation would wait for ever for the rest; the 30 s limit
// turns that into an error result. With n = 0 the join gets an empty vector.
awaitable<Result<std::vector<int>>> meet_all(int n) {
    auto arrived = std::make_shared<std::atomic<int>>(0);
    std::vector<awaitable<int>> ops;
    for (int i = 0; i < n; ++i) ops.push_back(meet(i, n, arrived));
    co_return co_await tarvo::async::with_timeout(30s, tarvo::async::join_all(std::move(ops)), "join_all");
}

awaitable<void> sleep_long(std::shared_ptr<std::atomic<int>> unwound,
                           std::shared_ptr<std::atomic<int>> started = nullptr) {
    // Built before the check-in, so whoever sees `started` counted knows that this frame holds a
    // guard.
    Unwound u{unwound};
    if (started) ++*started;
    co_await tarvo::async::sleep_for(1h);
}

awaitable<void> throw_after(std::chrono::milliseconds d) {
    co_await tarvo::async::sleep_for(d);
    throw std::runtime_error("bad state");
}

// The failing operation sits between two sleepers, so both an earlier and a later sibling have to
// be cancelled. They sleep for an hour, so only the exception can end the join in time.
awaitable<void> sleeps_and_a_failure(std::shared_ptr<std::atomic<int>> unwound) {
    std::vector<awaitable<void>> ops;
    ops.push_back(sleep_long(unwound));
    ops.push_back(throw_after(5ms));
    ops.push_back(sleep_long(unwound));
    co_await tarvo::async::join_all(std::move(ops));
}

awaitable<void> only_sleeps(std::shared_ptr<std::atomic<int>> unwound, std::shared_ptr<std::atomic<int>> started) {
    std::vector<awaitable<void>> ops;
    for (int i = 0; i < 3; ++i) ops.push_back(sleep_long(unwound, started));
    co_await tarvo::async::join_all(std::move(ops));
}

awaitable<int> value_after(std::chrono::milliseconds d, int v) {
    co_await tarvo::async::sleep_for(d);
    co_return v;
}

awaitable<std::string> text_after(std::chrono::milliseconds d, std::string s) {
    co_await tarvo::async::sleep_for(d);
    co_return s;
}

// `started` only grows and `running` goes up and down, while `most` keeps the highest value that
// `running` was seen to reach.
struct Crowd {
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
};

// Runs until `full` operations have started, so that a bound that lets
// fewer run at once never ends; notes how many ran at the same time.
awaitable<int> crowd_member(int id, int full, std::shared_ptr<Crowd> crowd) {
    ++crowd->started;
    const int now = ++crowd->running;
    // Raises the maximum without a lock. A failed exchange reloads `most`, so the loop ends once
    // `now` is stored or another thread has stored at least as much: with now = 5, a rival's 6
    // ends it.
    for (int most = crowd->most.load(); now > most && !crowd->most.compare_exchange_weak(most, now);) {
    }
    while (crowd->started.load() < full) co_await tarvo::async::sleep_for(1ms);
    co_await tarvo::async::sleep_for(1ms);  // let any operation beyond the bound start meanwhile
    --crowd->running;
    co_return id * 10;
}

awaitable<Result<std::vector<int>>> crowd_of(int n, std::size_t limit, std::shared_ptr<Crowd> crowd) {
    std::vector<awaitable<int>> ops;
    // A member may only wait for as many starts as can happen together: 20 operations by 8 wait
    // for 8, but 3 by 8 wait for 3, since an eighth would never come.
    for (int i = 0; i < n; ++i) ops.push_back(crowd_member(i, std::min<int>(n, static_cast<int>(limit)), crowd));
    co_return co_await tarvo::async::with_timeout(30s, tarvo::async::join_bounded(std::move(ops), limit),
                                                  "join_bounded");
}

awaitable<std::tuple<int, std::string, std::variant<int, std::string>>> with_operators() {
    using namespace tarvo::async::operators;
    auto both = co_await (value_after(5ms, 1) && text_after(1ms, "b"));
    // The left side would sleep for an hour, so this line ends soon only if the quick side's
    // result ends the wait for the other. The variant's index tells which side won.
    auto first = co_await (value_after(1h, 2) || text_after(1ms, "fast"));
    co_return std::tuple{std::get<0>(both), std::get<1>(both), first};
}

}  // namespace

TEST(JoinAll, RunsEveryOperationAtOnceAndKeepsTheOrder) {
    Pool pool;
    auto j = tarvo::async::block_on(pool.executor(), meet_all(6));
    ASSERT_TRUE(j.is_completed());
    ASSERT_TRUE(j.value().ok()) << j.value().error().text();
    EXPECT_EQ(*j.value(), (std::vector<int>{0, 10, 20, 30, 40, 50}));

    // No operations at all must complete with an empty vector and not wait for a first result.
    auto empty = tarvo::async::block_on(pool.executor(), meet_all(0));
    EXPECT_TRUE(empty.value()->empty());
}

TEST(JoinBounded, RunsAtMostTheLimitAtOnceAndKeepsTheOrder) {
    Pool pool;
    struct Case {
        int n;
        std::size_t limit;
        int most;
    };
    // In turn: more operations than the bound, fewer than the bound, strictly one at a time, and
    // none. The expected maximum is the smaller of n and limit.
    for (const Case c : {Case{20, 8, 8}, Case{3, 8, 3}, Case{5, 1, 1}, Case{0, 8, 0}}) {
        auto crowd = std::make_shared<Crowd>();
        auto j = tarvo::async::block_on(pool.executor(), crowd_of(c.n, c.limit, crowd));
        ASSERT_TRUE(j.is_completed()) << c.n;
        ASSERT_TRUE(j.value().ok()) << c.n << " by " << c.limit << ": " << j.value().error().text();
        std::vector<int> want;
        for (int i = 0; i < c.n; ++i) want.push_back(i * 10);
        EXPECT_EQ(*j.value(), want);
        EXPECT_EQ(crowd->most.load(), c.most) << c.n << " by " << c.limit;
    }
}

TEST(JoinAll, AbortingTheCallerAbortsTheOperations) {
    Pool pool;
    auto unwound = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<std::atomic<int>>(0);
    auto join = tarvo::async::spawn(pool.executor(), only_sleeps(unwound, started));
    // Aborted while every operation runs (one never started would not unwind).
    ASSERT_TRUE(tarvo::testing::eventually([&] { return started->load() == 3; }, 30s));
    // Aborts only the joining task; the three sleepers have no handles of their own and can only
    // be reached through it.
    join.abort();
    auto j = join.wait_for(10s);
    ASSERT_TRUE(j.has_value());
    EXPECT_TRUE(j->is_aborted());
    EXPECT_TRUE(tarvo::testing::eventually([&] { return unwound->load() == 3; }, 30s)) << unwound->load();
}

TEST(JoinAll, AFailingOperationFailsTheWholeAndStopsTheRest) {
    Pool pool;
    auto unwound = std::make_shared<std::atomic<int>>(0);
    auto j = tarvo::async::spawn(pool.executor(), sleeps_and_a_failure(unwound)).wait_for(10s);
    ASSERT_TRUE(j.has_value());
    ASSERT_TRUE(j->is_panicked());
    EXPECT_EQ(j->panic_message(), "bad state");
    // Two, because the throwing operation carries no guard. Polled, so the check does not require
    // the frames to be gone at the moment the join reports.
    EXPECT_TRUE(tarvo::testing::eventually([&] { return unwound->load() == 2; }, 30s)) << unwound->load();
}

TEST(JoinAll, AwaitableOperators) {
    Pool pool;
    auto j = tarvo::async::block_on(pool.executor(), with_operators());
    ASSERT_TRUE(j.is_completed()) << j.panic_message();
    auto& [a, b, first] = j.value();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, "b");
    // Has to stop the test on a mismatch, as std::get<1> throws when the variant holds the other
    // alternative.
    ASSERT_EQ(first.index(), 1u);
    EXPECT_EQ(std::get<1>(first), "fast");
}
