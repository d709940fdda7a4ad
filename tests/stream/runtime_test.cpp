/*
 * Checks the shared runtime that the stream code runs its tasks on: its identity, its worker
 * threads, and its timers. The first test combines two views of the threads, the names the kernel
 * lists and what tasks report from inside. The second lets a short limit cut off a long sleep.
 */
#include "stream/runtime.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/async/timeout.h"

using namespace std::chrono_literals;
using tarvo::async::awaitable;

namespace {

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

struct Seen {
    std::string name;
    std::thread::id id;
    bool on_worker;
};

// Checks in, then holds its thread until `n` tasks have checked in: only
// finishes when n threads run tasks at once.
awaitable<Seen> hold_until(int n, std::shared_ptr<std::atomic<int>> arrived) {
    co_await tarvo::async::sleep_for(0ms);
    ++*arrived;
    // The loop spins without suspending, so it keeps its worker occupied. With a single worker the
    // first task would give up after 10 s and let the second run, so the test fails on equal
    // thread ids instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (arrived->load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    co_return Seen{thread_name(), std::this_thread::get_id(), stream::runtime().on_worker_thread()};
}

int threads_named(const std::string& wanted) {
    int n = 0;
    // Linux lists each thread of the process here. One that exits before its comm is read leaves
    // the name empty and is not counted.
    for (auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == wanted) ++n;
    }
    return n;
}

}  // namespace

TEST(Runtime, OneInstanceRunByTwoWorkersNamedTarvoNet) {
    stream::Runtime& rt = stream::runtime();
    EXPECT_EQ(&rt, &stream::runtime());
    EXPECT_EQ(&rt, &*stream::RUNTIME);
    EXPECT_EQ(&rt, stream::RUNTIME.operator->());
    std::atomic<stream::Runtime*> from_other{nullptr};
    // Asking from another thread rules out an instance per thread; join() makes the store visible
    // before the load.
    std::thread([&] { from_other = &stream::runtime(); }).join();
    EXPECT_EQ(from_other.load(), &rt);
    EXPECT_FALSE(rt.on_worker_thread());

    EXPECT_EQ(threads_named("tarvo-net"), 2);

    // Two tasks that each hold a thread until the other arrives finish only
    // because two workers run them at once.
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto a = stream::RUNTIME->spawn(hold_until(2, arrived));
    auto b = stream::RUNTIME->spawn(hold_until(2, arrived));
    auto ja = a.wait(), jb = b.wait();
    ASSERT_TRUE(ja.is_completed());
    ASSERT_TRUE(jb.is_completed());
    EXPECT_EQ(arrived->load(), 2);
    EXPECT_EQ(ja.value().name, "tarvo-net");
    EXPECT_EQ(jb.value().name, "tarvo-net");
    EXPECT_TRUE(ja.value().on_worker);
    EXPECT_NE(ja.value().id, jb.value().id);
    // Counted again, since running tasks must not have added threads.
    EXPECT_EQ(threads_named("tarvo-net"), 2);
}

TEST(Runtime, TimersAndTimeOutsWork) {
    auto slow = []() -> awaitable<tarvo::Result<int>> {
        co_await tarvo::async::sleep_for(1h);
        co_return 1;
    };
    auto probe = [](awaitable<tarvo::Result<int>> op) -> awaitable<tarvo::Result<int>> {
        co_return co_await tarvo::async::with_timeout(20ms, std::move(op), "timeout");
    };
    auto j = stream::RUNTIME->spawn(probe(slow())).wait();
    // The timeout is an error inside the task's result, so the task itself still completes.
    ASSERT_TRUE(j.is_completed());
    EXPECT_EQ(j.value().error().text(), "timeout: deadline has elapsed");
}
