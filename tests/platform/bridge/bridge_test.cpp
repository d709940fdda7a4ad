// The bridge to the UI thread: jobs' ends, channel items, delays and
// wake-ups arrive on the UI thread in their context, and nowhere once the
// handle or the context is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "platform/async/async.h"
#include "platform/async/pool.h"
#include "platform/bridge/bridge.h"

namespace async = tarvo::async;
namespace bridge = tarvo::bridge;

namespace {

// Qt allows one application object per process, so the tests share this one, built on the first
// call. QCoreApplication keeps references to argc and argv, which is why they are static too and
// built before it.
QCoreApplication& qt_app() {
    static int argc = 1;
    static char name[] = "test_bridge";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the UI thread's events for a while, for checks that something did
// not happen.
void settle() { QTest::qWait(50); }

async::awaitable<int> answer(int v) { co_return v; }

// The co_return after the throw is what makes this a coroutine. Without it the exception would
// leave the plain call to fail() instead of ending the job.
async::awaitable<int> fail() {
    throw std::runtime_error("boom");
    co_return 0;
}

// Ends when `gate` is set; marks `ran` then.
async::awaitable<int> gated(std::shared_ptr<async::Event> gate, std::shared_ptr<std::atomic<bool>> ran, int v) {
    // The parameters are taken by value and live in the coroutine's frame, so the event and the
    // flag stay valid after the test drops its own pointers.
    co_await gate->wait();
    ran->store(true);
    co_return v;
}

// GoogleTest builds a new fixture, and with it a new pool, for each test. The pool outlives the
// test body's locals, such as contexts and task handles.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override { qt_app(); }
    async::testing::Pool pool;
    // Taken on the thread that runs the test body, which is also the one that handles Qt events
    // inside qWaitFor and qWait.
    const std::thread::id ui = std::this_thread::get_id();
};

TEST_F(Bridge, AJobsResultArrivesOnTheUiThread) {
    QObject context;
    std::optional<int> got;
    std::thread::id where;
    bridge::UiTask task = bridge::spawn(&context, pool.executor(), answer(42), [&](async::Joined<int> end) {
        where = std::this_thread::get_id();
        // A failed ASSERT_TRUE leaves only this handler. `got` then stays empty and the wait below
        // fails the test.
        ASSERT_TRUE(end.is_completed());
        got = end.value();
    });
    // This thread has handled no events since the spawn, so the handle must still be pending even
    // if the pool has already finished the job.
    EXPECT_TRUE(task.pending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, 42);
    EXPECT_EQ(where, ui);
    EXPECT_FALSE(task.pending());

    // A job started elsewhere, awaited through its join handle.
    got.reset();
    auto job = async::spawn(pool.executor(), answer(7));
    task = bridge::when_done(&context, pool.executor(), std::move(job),
                             [&](async::Joined<int> end) { got = std::move(end).value(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }));
    EXPECT_EQ(*got, 7);
}

TEST_F(Bridge, AJobThatEndsWithoutAResultIsReportedNotFatal) {
    QObject context;
    // Keeps the whole outcome, so that it can be examined after the handler has returned.
    std::optional<async::Joined<int>> got;
    bridge::UiTask task =
        bridge::spawn(&context, pool.executor(), fail(), [&](async::Joined<int> end) { got = std::move(end); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }));
    EXPECT_TRUE(got->is_panicked());
    EXPECT_EQ(bridge::task_failure(*got), "tarefa de rede: task panicked: boom");

    // One stopped through its abort handle.
    auto gate = std::make_shared<async::Event>();
    auto job = async::spawn(pool.executor(), gated(gate, std::make_shared<std::atomic<bool>>(false), 1));
    // The gate is never set, so the abort is the only way for this job to end.
    job.abort();
    got.reset();
    task = bridge::when_done(&context, pool.executor(), std::move(job),
                             [&](async::Joined<int> end) { got = std::move(end); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }));
    EXPECT_TRUE(got->is_aborted());
    EXPECT_EQ(bridge::task_failure(*got), "tarefa de rede: task aborted");
}

TEST_F(Bridge, ADroppedHandleOrAGoneContextDropsTheResultButTheJobRunsOn) {
    struct Case { const char* name; bool replace; };
    for (const Case c : {Case{"handle replaced", true}, Case{"context gone", false}}) {
        // Both jobs of the "handle replaced" case wait on this gate, so neither can finish before
        // the handle or the context has been dropped.
        auto gate = std::make_shared<async::Event>();
        auto ran = std::make_shared<std::atomic<bool>>(false);
        auto context = std::make_unique<QObject>();
        QObject other;
        int calls = 0;
        std::optional<int> later;
        bridge::UiTask task = bridge::spawn(context.get(), pool.executor(), gated(gate, ran, 1),
                                            [&](async::Joined<int>) { ++calls; });
        if (c.replace) {
            // Assigning the new task drops the first handle. The second job gets a flag of its
            // own, so `ran` speaks for the first job alone.
            task = bridge::spawn(&other, pool.executor(), gated(gate, std::make_shared<std::atomic<bool>>(false), 2),
                                 [&](async::Joined<int> end) { later = end.value(); });
        } else {
            context.reset();
        }
        gate->set();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran->load(); })) << c.name;
        if (c.replace) {
            // The second result does arrive, which shows that delivery works and that only the
            // dropped handle stayed silent.
            ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); })) << c.name;
        }
        // `ran` is set just before the job returns, so a result could still be on its way. This
        // gives it time to show up.
        settle();
        EXPECT_EQ(calls, 0) << c.name;
    }
}

TEST_F(Bridge, APumpDeliversEveryItemInOrderUntilTheChannelCloses) {
    QObject context;
    auto [tx, rx] = async::unbounded_channel<int>();
    std::vector<int> got;
    bool off_thread = false;
    bridge::UiTask task = bridge::pump(&context, pool.executor(), std::move(rx), [&](int v) {
        // Once true the flag stays true, so a single item on the wrong thread is enough to fail
        // the check below.
        off_thread = off_thread || std::this_thread::get_id() != ui;
        got.push_back(v);
    });
    // The thread gets a copy of the sender. After it has ended, `tx` is the one sender left and
    // keeps the channel open.
    std::thread producer([tx = tx] {
        for (int i = 0; i < 1000; ++i) tx.send(i);
    });
    // No Qt events run here until the join returns, so all 1000 items are sent before the first
    // handler call.
    producer.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 1000; }));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(off_thread);
    EXPECT_TRUE(task.pending());

    // Every sender gone: the pump ends.
    { auto gone = std::move(tx); }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !task.pending(); }));
}

TEST_F(Bridge, APumpReportsItsEndAfterTheLastItemUnlessDropped) {
    QObject context;
    auto [tx, rx] = async::unbounded_channel<int>();
    std::vector<int> got;  // items, then -1 for the end
    bridge::UiTask task = bridge::pump(
        &context, pool.executor(), std::move(rx), [&](int v) { got.push_back(v); }, [&] { got.push_back(-1); });
    for (int i = 0; i < 100; ++i) tx.send(i);
    { auto gone = std::move(tx); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !task.pending(); }));
    // 100 items and the -1 of the end handler. With -1 last and 99 just before it, the end came
    // after the items.
    ASSERT_EQ(got.size(), 101u);
    EXPECT_EQ(got.back(), -1);
    EXPECT_EQ(got[99], 99);

    auto [tx2, rx2] = async::unbounded_channel<int>();
    bool ended = false;
    task = bridge::pump(&context, pool.executor(), std::move(rx2), [](int) {}, [&] { ended = true; });
    // The cancel comes before the last sender goes, so the channel closes with nobody left to
    // tell.
    task.cancel();
    { auto gone = std::move(tx2); }
    settle();
    EXPECT_FALSE(ended);
}

TEST_F(Bridge, DroppingAPumpClosesItsChannel) {
    QObject context;
    auto [tx, rx] = async::unbounded_channel<int>();
    int calls = 0;
    bridge::UiTask task = bridge::pump(&context, pool.executor(), std::move(rx), [&](int) { ++calls; });
    tx.send(1);
    // Makes sure that the pump is running and delivering before it is cancelled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }));
    task.cancel();
    // The test waits for the channel to close instead of expecting it as soon as cancel() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tx.is_closed(); }));
    EXPECT_FALSE(tx.send(2));
    settle();
    EXPECT_EQ(calls, 1);
}

TEST_F(Bridge, AHandlerMayDropItsOwnPump) {
    QObject context;
    auto [tx, rx] = async::unbounded_channel<int>();
    for (int i = 0; i < 5; ++i) tx.send(i);
    std::vector<int> got;
    // Declared empty first, so that the handler can capture it by reference and replace it later.
    bridge::UiTask task;
    task = bridge::pump(&context, pool.executor(), std::move(rx), [&](int v) {
        got.push_back(v);
        // Drops the pump while its own handler is still running. Items 2 to 4 were sent before the
        // pump started, and they must not arrive any more.
        if (v == 1) task = bridge::UiTask();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return tx.is_closed(); }));
    settle();
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
}

TEST_F(Bridge, ADelayRunsOnceNeverEarlyAndOnlyForTheLatestHandle) {
    using namespace std::chrono_literals;
    QObject context;
    std::vector<int> runs;
    QElapsedTimer clock;
    // Started before either delay, so the time measured can't be shorter than the delay itself. A
    // run before 150 ms on this clock is therefore really early.
    clock.start();
    bridge::UiTask task = bridge::after(&context, 100ms, [&] { runs.push_back(1); });
    task = bridge::after(&context, 150ms, [&] { runs.push_back(2); });  // the first never runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.empty(); }));
    EXPECT_GE(clock.elapsed(), 150);
    settle();
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_FALSE(task.pending());

    // The context goes first: nothing runs.
    auto gone = std::make_unique<QObject>();
    task = bridge::after(gone.get(), 10ms, [&] { runs.push_back(3); });
    gone.reset();
    // Ten times the delay, so a timer that had survived its context would have fired by now.
    QTest::qWait(100);
    EXPECT_EQ(runs, std::vector<int>{2});
}

TEST_F(Bridge, WakeUpsFromAnotherThreadAreMergedAndTheLastIsSeen) {
    QObject context;
    std::atomic<int> value{0};
    // Plain ints are enough, because the handler runs on this thread; only `value` is shared with
    // the worker.
    int seen = -1, runs = 0;
    auto wake = bridge::waker(&context, [&] {
        ++runs;
        seen = value.load();
    });
    std::thread worker([&] {
        for (int i = 1; i <= 1000; ++i) {
            // The store has to come before the wake-up. The other way round, the handler could
            // answer the last wake-up while still reading 999, and nothing would wake it again.
            value.store(i);
            wake();
        }
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen == 1000; }));
    EXPECT_GE(runs, 1);
    // Merging depends on timing, so the test accepts from one run up to one run for each wake-up.
    EXPECT_LE(runs, 1000);

    // After the context is gone a wake-up lands nowhere.
    auto gone = std::make_unique<QObject>();
    int late = 0;
    auto wake_gone = bridge::waker(gone.get(), [&] { ++late; });
    // Sent while the context still exists but before its event can be handled, so destroying the
    // context must also discard a wake-up already under way.
    wake_gone();
    gone.reset();
    settle();
    EXPECT_EQ(late, 0);
}

}  // namespace
