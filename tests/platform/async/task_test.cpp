/*
 * Checks the life of a spawned task: how it completes, is aborted or ends by an exception, and how
 * each end is reported through its join handle. Small coroutines serve as tasks and set shared
 * atomic flags at chosen points, which the test thread polls or reads. The flags matter for the
 * order of steps, because an abort acts differently on a task that has not started, is asleep or
 * is busy. Tests that need one of these states wait for the matching flag before they call abort.
 */
#include "platform/async/task.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/timeout.h"
#include "support/eventually.h"

using namespace std::chrono_literals;
using tarvo::async::AbortOnDrop;
using tarvo::async::awaitable;
using tarvo::async::Joined;
using tarvo::async::Outcome;
using tarvo::async::testing::Pool;
using tarvo::testing::eventually;

namespace {

// Sets a flag when destroyed: shows that a task's frame was unwound.
struct Unwound {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Unwound() { flag->store(true); }
};

awaitable<int> answer_later(std::chrono::milliseconds d, int v) {
    co_await tarvo::async::sleep_for(d);
    co_return v;
}

awaitable<void> sleep_then_mark(std::chrono::milliseconds d, std::shared_ptr<std::atomic<bool>> after,
                                std::shared_ptr<std::atomic<bool>> unwound,
                                std::shared_ptr<std::atomic<bool>> asleep = nullptr) {
    // The guard exists before `asleep` is set, so a test that has seen `asleep` can count on
    // `unwound` being set when the frame goes.
    Unwound guard{unwound};
    if (asleep) asleep->store(true);
    co_await tarvo::async::sleep_for(d);
    // Reached only when the sleep runs its full time; a cancelled sleep leaves the frame before
    // this line.
    after->store(true);
}

// A unique_ptr result compiles and arrives only if the value is moved all the way from the
// coroutine to the joiner.
awaitable<std::unique_ptr<std::string>> make_text(std::string s) {
    co_await tarvo::async::sleep_for(1ms);
    co_return std::make_unique<std::string>(std::move(s));
}

awaitable<int> fail_with(std::string what) {
    co_await tarvo::async::sleep_for(1ms);
    throw std::runtime_error(what);
}

// Takes the handle by value, so the frame owns it for as long as it waits. A task that was aborted
// or threw gives -1, which no doubled test value equals.
awaitable<int> join_other(tarvo::async::JoinHandle<int> other) {
    Joined<int> j = co_await other.join();
    co_return j.is_completed() ? j.value() * 2 : -1;
}

// Busy (not awaiting) until `go`, then awaits once more and marks `after`.
awaitable<void> busy_then_await(std::shared_ptr<std::atomic<bool>> started, std::shared_ptr<std::atomic<bool>> go,
                                std::shared_ptr<std::atomic<bool>> after) {
    co_await tarvo::async::sleep_for(0ms);
    started->store(true);
    while (!go->load()) std::this_thread::yield();
    // The await at which an abort requested during the busy loop takes effect; `after` tells
    // whether the body got past it.
    co_await tarvo::async::sleep_for(0ms);
    after->store(true);
}

std::shared_ptr<std::atomic<bool>> flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace

TEST(Task, JoinGivesTheValueOfACompletedTask) {
    Pool pool;
    auto join = tarvo::async::spawn(pool.executor(), answer_later(5ms, 42));
    // Blocks the calling thread, which is not one of the pool's workers, so the task can still
    // make progress.
    Joined<int> j = join.wait();
    ASSERT_EQ(j.outcome(), Outcome::completed);
    EXPECT_EQ(j.value(), 42);
    EXPECT_TRUE(join.is_finished());

    // Move-only values, and joining from another task.
    auto text = tarvo::async::block_on(pool.executor(), make_text("frame"));
    ASSERT_TRUE(text.is_completed());
    EXPECT_EQ(*text.value(), "frame");
    // The delay makes it likely that the outer task is already waiting when this one ends; 21
    // doubled gives the 42 expected below.
    auto inner = tarvo::async::spawn(pool.executor(), answer_later(20ms, 21));
    auto outer = tarvo::async::block_on(pool.executor(), join_other(std::move(inner)));
    ASSERT_TRUE(outer.is_completed());
    EXPECT_EQ(outer.value(), 42);
}

TEST(Task, AbortEndsASleepingTaskAndJoinReportsIt) {
    Pool pool;
    auto after = flag(), unwound = flag(), asleep = flag();
    auto join = tarvo::async::spawn(pool.executor(), sleep_then_mark(1h, after, unwound, asleep));
    // Without this wait the abort could come before the first step, and then there would be no
    // guard to set `unwound`.
    ASSERT_TRUE(eventually([&] { return asleep->load(); }, 30s));
    auto abort = join.abort_handle();
    // The helper thread is joined at once, so abort() has returned before the wait begins.
    std::thread([abort] { abort.abort(); }).join();  // from any thread
    auto j = join.wait_for(10s);
    ASSERT_TRUE(j.has_value()) << "the aborted task did not end";
    EXPECT_EQ(j->outcome(), Outcome::aborted);
    // result() is called on an rvalue and may use up the outcome, so it comes after the check of
    // outcome().
    EXPECT_EQ(std::move(*j).result().error().text(), "task aborted");
    EXPECT_FALSE(after->load());
    EXPECT_TRUE(unwound->load());
    EXPECT_TRUE(abort.is_finished());
    abort.abort();  // after the end: harmless
}

TEST(Task, AbortBeforeTheFirstStepOrWhileBusy) {
    Pool pool;
    {
        // Aborted before its executor ran it at all.
        boost::asio::io_context idle;
        // Nothing runs on `idle` until run() is called, so the abort is certain to precede the
        // task's first step. The wait below needs run() to have come first, as no other thread
        // serves this context.
        auto after = flag(), unwound = flag();
        auto join = tarvo::async::spawn(idle.get_executor(), sleep_then_mark(0ms, after, unwound));
        join.abort();
        idle.run();
        EXPECT_EQ(join.wait().outcome(), Outcome::aborted);
        EXPECT_FALSE(after->load());
    }
    {
        // Aborted while computing: it ends at its next await.
        auto started = flag(), go = flag(), after = flag();
        auto join = tarvo::async::spawn(pool.executor(), busy_then_await(started, go, after));
        ASSERT_TRUE(eventually([&] { return started->load(); }, 30s));
        join.abort();
        std::this_thread::sleep_for(20ms);  // the abort is queued behind the busy task
        // Released only after the abort was requested; the other way round, the task could finish
        // before it.
        go->store(true);
        EXPECT_EQ(join.wait().outcome(), Outcome::aborted);
        EXPECT_FALSE(after->load());
    }
}

TEST(Task, DroppingHandlesDoesNotAbort) {
    Pool pool;
    auto after = flag(), unwound = flag();
    {
        auto join = tarvo::async::spawn(pool.executor(), sleep_then_mark(30ms, after, unwound));
        // Both handles are gone at the end of this block while the task still has most of its 30
        // ms to sleep.
        auto abort = join.abort_handle();
    }
    EXPECT_TRUE(eventually([&] { return after->load(); }, 30s));

    // A completed task ignores a later abort.
    auto join = tarvo::async::spawn(pool.executor(), answer_later(0ms, 7));
    while (!join.is_finished()) std::this_thread::sleep_for(1ms);
    // The loop above has seen the task finished, so this abort must leave the stored value 7 as it
    // is.
    join.abort();
    auto j = join.wait();
    ASSERT_TRUE(j.is_completed());
    EXPECT_EQ(j.value(), 7);
}

TEST(Task, AbortOnDropGuardAbortsWhenDroppedOrReplaced) {
    Pool pool;
    auto after1 = flag(), unwound1 = flag(), after2 = flag(), unwound2 = flag();
    auto j1 = tarvo::async::spawn(pool.executor(), sleep_then_mark(1h, after1, unwound1));
    auto j2 = tarvo::async::spawn(pool.executor(), sleep_then_mark(1h, after2, unwound2));
    {
        AbortOnDrop guard(j1.abort_handle());
        AbortOnDrop moved = std::move(guard);  // the moved-from guard aborts nothing
        // Gives a wrongly fired abort time to show before the check that the first task still
        // runs.
        std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(j1.is_finished());
        // Assignment drops the guard's former target, j1, and takes over j2, which must keep
        // running until `moved` leaves the block.
        moved = AbortOnDrop(j2.abort_handle());  // replacing aborts the first
        EXPECT_EQ(j1.wait().outcome(), Outcome::aborted);
        EXPECT_FALSE(j2.is_finished());
    }
    EXPECT_EQ(j2.wait().outcome(), Outcome::aborted);

    auto after3 = flag(), unwound3 = flag();
    auto j3 = tarvo::async::spawn(pool.executor(), sleep_then_mark(20ms, after3, unwound3));
    {
        AbortOnDrop guard(j3.abort_handle());
        // Disarms the guard, so leaving the block does not touch the task and it sleeps its 20 ms
        // to the end.
        guard.release();
    }
    EXPECT_TRUE(j3.wait().is_completed());
}

TEST(Task, AnEscapingExceptionIsReportedAsPanic) {
    Pool pool;
    // The exception does not escape from block_on; it comes back as an outcome. The bare message
    // is in panic_message(), while the error text adds a prefix.
    auto j = tarvo::async::block_on(pool.executor(), fail_with("boom"));
    ASSERT_EQ(j.outcome(), Outcome::panicked);
    EXPECT_EQ(j.panic_message(), "boom");
    EXPECT_EQ(std::move(j).result().error().text(), "task panicked: boom");
}
