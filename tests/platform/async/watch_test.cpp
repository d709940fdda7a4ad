/*
 * Checks a counter whose sender raises it and whose receivers learn of the change, by awaiting, by
 * blocking or through a callback. Each receiver remembers what it has seen, so several raises
 * between two looks count as one change, and a close is reported only after a change still unseen.
 * The tests go through these three ways of listening, and through the sender's end by close(), by
 * destruction and by being moved into a short-lived object.
 */
#include "platform/async/watch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/task.h"
#include "support/eventually.h"

using namespace std::chrono_literals;
using tarvo::async::awaitable;
using tarvo::async::WatchReceiver;
using tarvo::async::WatchSender;
using tarvo::async::WatchWait;
using tarvo::async::testing::Pool;
using tarvo::testing::eventually;

namespace {

// Counts the wake-ups of one subscriber until the watch closes; reports
// each value seen through `seen`.
awaitable<int> follow(WatchReceiver rx, std::shared_ptr<std::atomic<uint64_t>> seen) {
    int wakes = 0;
    // changed() gives false once the watch is closed and nothing is left unseen, which ends the
    // loop and delivers the count.
    while (co_await rx.changed()) {
        ++wakes;
        seen->store(rx.value());
    }
    co_return wakes;
}

}  // namespace

TEST(Watch, EveryRaiseWakesEverySubscriberAndTheEndIsSeen) {
    Pool pool;
    WatchSender counter;
    EXPECT_EQ(counter.value(), 0u);
    constexpr int kSubscribers = 5;
    std::vector<std::shared_ptr<std::atomic<uint64_t>>> seen;
    std::vector<tarvo::async::JoinHandle<int>> subs;
    for (int i = 0; i < kSubscribers; ++i) {
        seen.push_back(std::make_shared<std::atomic<uint64_t>>(0));
        // subscribe() runs here on the test thread, before any raise, so a task that starts late
        // still finds the first raise unseen.
        subs.push_back(tarvo::async::spawn(pool.executor(), follow(counter.subscribe(), seen.back())));
    }
    for (uint64_t v = 1; v <= 3; ++v) {
        counter.raise();
        // Waiting for all subscribers before the next raise keeps raises from being folded
        // together; only thus is the wake count exactly 3.
        for (auto& s : seen) ASSERT_TRUE(eventually([&] { return s->load() == v; }, 30s)) << "raise " << v;
    }
    { auto gone = std::move(counter); }  // dropping the sender closes the watch
    for (auto& s : subs) {
        auto j = s.wait_for(10s);
        ASSERT_TRUE(j.has_value()) << "a subscriber missed the closure";
        EXPECT_EQ(j->value(), 3);
    }
}

TEST(Watch, SubscriptionStartsWithTheCurrentValueSeenAndFoldsRaises) {
    WatchSender counter;
    counter.raise();
    WatchReceiver rx = counter.subscribe();
    EXPECT_FALSE(rx.has_changed());
    EXPECT_EQ(rx.value(), 1u);
    // The raise before subscribing counts as seen, so there is nothing to report and the wait runs
    // out.
    EXPECT_EQ(rx.wait_changed_for(10ms), WatchWait::timed_out);
    counter.raise();
    counter.raise();
    EXPECT_TRUE(rx.has_changed());
    EXPECT_EQ(rx.wait_changed_for(10s), WatchWait::changed);
    // Two raises gave a single change, but the value holds both: 1 + 2 = 3.
    EXPECT_EQ(rx.value(), 3u);
    EXPECT_EQ(rx.wait_changed_for(10ms), WatchWait::timed_out);

    // A change left unseen is delivered before the end.
    counter.raise();
    counter.close();
    EXPECT_EQ(rx.wait_changed_for(10s), WatchWait::changed);
    EXPECT_EQ(rx.wait_changed_for(10s), WatchWait::closed);
    EXPECT_TRUE(rx.is_closed());
    counter.raise();  // no effect after the close
    EXPECT_EQ(rx.value(), 4u);
}

TEST(Watch, BlockingWaitWakesFromAnotherThread) {
    WatchSender counter;
    WatchReceiver rx = counter.subscribe();
    // The receiver exists before the thread starts, so the raise is noticed even if it comes
    // before the wait.
    std::thread t([&] {
        std::this_thread::sleep_for(10ms);
        counter.raise();
    });
    EXPECT_EQ(rx.wait_changed_for(10s), WatchWait::changed);
    t.join();
}

TEST(Watch, CallbacksRunAfterEachRaiseAndOnceAtTheEnd) {
    auto counter = std::make_unique<WatchSender>();
    WatchReceiver rx = counter->subscribe();
    std::mutex m;
    std::vector<bool> calls_a, calls_b;
    auto a = rx.on_change([&](bool closed) {
        std::lock_guard lock(m);
        calls_a.push_back(closed);
    });
    auto b = rx.on_change([&](bool closed) {
        std::lock_guard lock(m);
        calls_b.push_back(closed);
    });
    counter->raise();
    std::thread([&] { counter->raise(); }).join();
    // Dropped after two raises, so `calls_b` stays at two entries while `calls_a` gets a third and
    // then the closing true.
    b.reset();  // no more calls for b
    counter->raise();
    counter.reset();
    // Compared at once, without polling: callbacks must have run by the time raise() or the
    // sender's destruction returns.
    EXPECT_EQ(calls_a, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(calls_b, (std::vector<bool>{false, false}));

    // Subscribing after the end reports it at once.
    std::vector<bool> late;
    auto c = rx.on_change([&](bool closed) { late.push_back(closed); });
    EXPECT_EQ(late, (std::vector<bool>{true}));
}

TEST(Watch, ACallbackMayDropItsOwnSubscription) {
    WatchSender counter;
    WatchReceiver rx = counter.subscribe();
    int calls = 0;
    // Declared before the callback is made, because the lambda refers to it and resets it from
    // inside its own call.
    tarvo::async::WatchCallback sub;
    sub = rx.on_change([&](bool) {
        ++calls;
        sub.reset();
    });
    counter.raise();
    counter.raise();
    EXPECT_EQ(calls, 1);
}
