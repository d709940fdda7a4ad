/*
 * Checks putting a time limit on a coroutine: an operation that ends in time keeps its own value
 * or error, and one that does not is cancelled and replaced by an error carrying the caller's
 * text. Each race function wraps one kind of operation, returning a Result with a value, a Result
 * without one, a plain value or nothing. The tests run them with limit and duration far apart,
 * such as 30 ms against an hour, so that scheduling delays do not decide the winner. An atomic
 * flag set by a guard in the operation's frame shows when that frame is gone.
 */
#include "platform/async/timeout.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/async/pool.h"
#include "platform/async/task.h"
#include "support/eventually.h"

using namespace std::chrono_literals;
using tarvo::Error;
using tarvo::Result;
using tarvo::async::awaitable;
using tarvo::async::testing::Pool;

namespace {

struct Unwound {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Unwound() { flag->store(true); }
};

// Answers after `d` with `answer`; marks `unwound` when its frame goes and
// `asleep`, when given, once it waits.
awaitable<Result<int>> op(std::chrono::milliseconds d, Result<int> answer, std::shared_ptr<std::atomic<bool>> unwound,
                          std::shared_ptr<std::atomic<bool>> asleep = nullptr) {
    // Comes before `asleep` is set, so once the flag is seen there is a guard to unwind.
    Unwound guard{unwound};
    if (asleep) asleep->store(true);
    co_await tarvo::async::sleep_for(d);
    co_return answer;
}

awaitable<Result<void>> void_op(std::chrono::milliseconds d, Result<void> answer) {
    co_await tarvo::async::sleep_for(d);
    co_return answer;
}

awaitable<std::string> plain_op(std::chrono::milliseconds d) {
    co_await tarvo::async::sleep_for(d);
    co_return "done";
}

struct Ended {
    Result<int> result;
    // Holds for an operation that finished as well as for a cancelled one; false would mean that
    // with_timeout returned while the frame still existed.
    bool op_unwound_before_return;
};

awaitable<Ended> race(std::chrono::milliseconds limit, std::chrono::milliseconds d, Result<int> answer,
                      std::string text) {
    auto unwound = std::make_shared<std::atomic<bool>>(false);
    auto r = co_await tarvo::async::with_timeout(limit, op(d, std::move(answer), unwound), std::move(text));
    // The flag is read with no await after with_timeout returns, so a frame unwound only later
    // would be seen as false.
    co_return Ended{std::move(r), unwound->load()};
}

awaitable<Result<void>> race_void(std::chrono::milliseconds limit, std::chrono::milliseconds d, Result<void> answer) {
    co_return co_await tarvo::async::with_timeout(limit, void_op(d, std::move(answer)), "timeout no PLAY");
}

// The operation cannot fail by itself, so the Result is added by with_timeout to make room for the
// deadline error.
awaitable<Result<std::string>> race_plain(std::chrono::milliseconds limit, std::chrono::milliseconds d) {
    co_return co_await tarvo::async::with_timeout(limit, plain_op(d), "timeout");
}

// Here the awaited operation has no result at all; success is an empty Result.
awaitable<Result<void>> race_sleep(std::chrono::milliseconds limit, std::chrono::milliseconds d) {
    co_return co_await tarvo::async::with_timeout(limit, tarvo::async::sleep_for(d), "timeout no sleep");
}

}  // namespace

TEST(WithTimeout, ElapsedDeadlineCancelsTheOperationAndNamesTheCaller) {
    Pool pool;
    auto j = tarvo::async::block_on(pool.executor(), race(30ms, 1h, 1, "timeout no DESCRIBE"));
    ASSERT_TRUE(j.is_completed());
    auto& e = j.value();
    ASSERT_FALSE(e.result.ok());
    EXPECT_EQ(e.result.error().text(), "timeout no DESCRIBE: deadline has elapsed");
    EXPECT_TRUE(e.op_unwound_before_return) << "the operation outlived its time-out";
    EXPECT_EQ(tarvo::async::deadline_error("").text(), "deadline has elapsed");
}

TEST(WithTimeout, AnOperationInTimeKeepsItsOwnResult) {
    Pool pool;
    struct Case {
        const char* name;
        Result<int> answer;
        const char* expected_error;  // nullptr: the value 5
    };
    // context() puts its word in front: "refused" becomes "connect: refused". The second case thus
    // shows that an error of the operation is passed on without the time-out's text.
    Case cases[] = {
        {"value", Result<int>(5), nullptr},
        {"own error", Result<int>(Error("refused").context("connect")), "connect: refused"},
    };
    for (auto& c : cases) {
        // Passes a copy of the answer; ten seconds against 1 ms leaves the operation ample room to
        // win.
        auto j = tarvo::async::block_on(pool.executor(), race(10s, 1ms, c.answer, "timeout no DESCRIBE"));
        ASSERT_TRUE(j.is_completed()) << c.name;
        auto& r = j.value().result;
        if (c.expected_error) {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().text(), c.expected_error) << c.name;
        } else {
            ASSERT_TRUE(r.ok()) << c.name;
            EXPECT_EQ(*r, 5);
        }
    }
}

TEST(WithTimeout, VoidAndPlainOperations) {
    Pool pool;
    auto ok = tarvo::async::block_on(pool.executor(), race_void(10s, 1ms, {}));
    EXPECT_TRUE(ok.value().ok());
    // Expects the bare "eof": the caller's text belongs to the deadline error only.
    auto own = tarvo::async::block_on(pool.executor(), race_void(10s, 1ms, Error("eof")));
    EXPECT_EQ(own.value().error().text(), "eof");
    auto late = tarvo::async::block_on(pool.executor(), race_void(20ms, 1h, {}));
    EXPECT_EQ(late.value().error().text(), "timeout no PLAY: deadline has elapsed");

    auto plain = tarvo::async::block_on(pool.executor(), race_plain(10s, 1ms));
    // Two layers are opened here: value() gives the task's result, which is itself a Result and
    // must be ok before it is dereferenced.
    ASSERT_TRUE(plain.value().ok());
    EXPECT_EQ(*plain.value(), "done");
    auto plain_late = tarvo::async::block_on(pool.executor(), race_plain(20ms, 1h));
    EXPECT_EQ(plain_late.value().error().text(), "timeout: deadline has elapsed");

    EXPECT_TRUE(tarvo::async::block_on(pool.executor(), race_sleep(10s, 1ms)).value().ok());
    EXPECT_EQ(tarvo::async::block_on(pool.executor(), race_sleep(20ms, 1h)).value().error().text(),
              "timeout no sleep: deadline has elapsed");
}

TEST(WithTimeout, AbortingTheCallerEndsBothSides) {
    Pool pool;
    auto unwound = std::make_shared<std::atomic<bool>>(false);
    auto asleep = std::make_shared<std::atomic<bool>>(false);
    // Has no captures and takes the flags as parameters: parameters are copied into the
    // coroutine's frame, whereas captures would stay in the lambda object.
    auto body = [](std::shared_ptr<std::atomic<bool>> u,
                   std::shared_ptr<std::atomic<bool>> a) -> awaitable<Result<int>> {
        // Limit and operation both last an hour, so nothing but the abort can end the task within
        // the test's 10 s.
        co_return co_await tarvo::async::with_timeout(1h, op(1h, 1, u, a), "never");
    };
    auto join = tarvo::async::spawn(pool.executor(), body(unwound, asleep));
    // An operation aborted before its first step would have nothing to unwind.
    ASSERT_TRUE(tarvo::testing::eventually([&] { return asleep->load(); }, 30s));
    join.abort();
    auto j = join.wait_for(10s);
    ASSERT_TRUE(j.has_value());
    EXPECT_TRUE(j->is_aborted());
    // Read once, without polling: the inner frame must already be gone when the outer task reports
    // its end.
    EXPECT_TRUE(unwound->load());
}
