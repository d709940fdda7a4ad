/*
 * Tests the unbounded channel from plain threads and from coroutines on a pool: order and
 * completeness, closing from either side, blocking receives and an aborted wait. The tests steer
 * closing through object lifetime, since the channel closes for the receiver once the last sender
 * is destroyed.
 */
#include "platform/async/channel.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/task.h"
#include "platform/async/timeout.h"

using namespace std::chrono_literals;
using tarvo::async::awaitable;
using tarvo::async::Receiver;
using tarvo::async::Sender;
using tarvo::async::testing::Pool;

namespace {

using Item = std::pair<int, int>;  // producer, sequence number

// Owns the receiver and ends only when recv() gives no item, which takes a closed channel with an
// empty queue.
awaitable<std::vector<Item>> drain(Receiver<Item> rx) {
    std::vector<Item> got;
    while (auto item = co_await rx.recv()) got.push_back(*item);
    co_return got;
}

// Borrows the receiver, so it outlives an aborted task and can be used again; the caller must keep
// it alive meanwhile.
awaitable<std::optional<std::string>> recv_one(Receiver<std::string>& rx) { co_return co_await rx.recv(); }

}  // namespace

TEST(Channel, ManyThreadsSendAndNothingIsLostOrReordered) {
    Pool pool;
    constexpr int kProducers = 8, kItems = 20000;
    auto [tx, rx] = tarvo::async::unbounded_channel<Item>();
    // The receiver waits on the pool while the producers run.
    auto join = tarvo::async::spawn(pool.executor(), drain(std::move(rx)));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([p, tx = tx] {
            for (int i = 0; i < kItems; ++i) ASSERT_TRUE(tx.send({p, i}));
        });
    { auto drop = std::move(tx); }  // the producers hold the last senders
    // From here no sender is left, so drain() can finish once it has taken all 160000 items.
    for (auto& t : producers) t.join();

    auto j = join.wait_for(30s);
    ASSERT_TRUE(j.has_value()) << "the receiver did not see the channel close";
    ASSERT_TRUE(j->is_completed());
    auto& got = j->value();
    ASSERT_EQ(got.size(), size_t(kProducers) * kItems);
    // Holds the next number expected from each producer, so a gap, a duplicate or a swap fails.
    // Items of different producers may interleave freely.
    std::vector<int> next(kProducers, 0);
    for (auto [p, i] : got) {
        ASSERT_EQ(i, next[p]) << "producer " << p;
        ++next[p];
    }
}

TEST(Channel, ClosingWakesAWaitingReceiverAfterTheQueuedItems) {
    Pool pool;
    auto [tx, rx] = tarvo::async::unbounded_channel<Item>();
    auto join = tarvo::async::spawn(pool.executor(), drain(std::move(rx)));
    ASSERT_TRUE(tx.send({0, 0}));
    ASSERT_TRUE(tx.send({0, 1}));
    // Gives the receiver time to empty the queue, so that it is the close that has to wake it.
    std::this_thread::sleep_for(20ms);  // the receiver is now waiting
    { auto last = std::move(tx); }
    auto j = join.wait_for(10s);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(j->value(), (std::vector<Item>{{0, 0}, {0, 1}}));
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = tarvo::async::unbounded_channel<std::string>();
    Sender<std::string> copy = tx;
    EXPECT_TRUE(copy.send("a"));
    rx.close();
    EXPECT_FALSE(tx.send("b"));
    EXPECT_TRUE(tx.is_closed());
    // What was queued before the close is still there.
    EXPECT_EQ(rx.try_recv(), "a");
    EXPECT_EQ(rx.try_recv(), std::nullopt);

    // Destroying the receiver must make sends fail just as close() does.
    auto [tx2, rx2] = tarvo::async::unbounded_channel<int>();
    { auto gone = std::move(rx2); }
    EXPECT_FALSE(tx2.send(1));
}

TEST(Channel, BlockingReceiveFromAPlainThread) {
    auto [tx, rx] = tarvo::async::unbounded_channel<int>();
    // The sender is still alive, so this nullopt means a time-out; the last one below means a
    // closed channel.
    EXPECT_EQ(rx.recv_blocking_for(10ms), std::nullopt);
    std::thread t([tx = std::move(tx)] {
        std::this_thread::sleep_for(10ms);
        tx.send(9);
    });
    EXPECT_EQ(rx.recv_blocking_for(10s), 9);
    // The thread's lambda owns the only sender, so after the join it is surely gone and
    // is_closed() can be checked without a race.
    t.join();
    EXPECT_TRUE(rx.is_closed());
    EXPECT_EQ(rx.recv_blocking_for(10s), std::nullopt);
}

TEST(Channel, AnAbortedWaitLosesNoItem) {
    Pool pool;
    auto [tx, rx] = tarvo::async::unbounded_channel<std::string>();
    auto waiting = tarvo::async::spawn(pool.executor(), recv_one(rx));
    std::this_thread::sleep_for(20ms);
    waiting.abort();
    // Waits until the task has really ended before sending; otherwise it could still take the item
    // itself.
    ASSERT_TRUE(waiting.wait().is_aborted());
    ASSERT_TRUE(tx.send("kept"));
    auto j = tarvo::async::block_on(pool.executor(), recv_one(rx));
    EXPECT_EQ(j.value(), "kept");
}
