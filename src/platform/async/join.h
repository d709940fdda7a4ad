// Waiting on many operations at once.
//
// join_all runs every awaitable concurrently (each as its own task on the
// caller's executor) and returns their results in the order given. If the
// caller is cancelled, the operations still running are aborted. If one of
// them throws, the others are aborted and the exception's text is rethrown
// as std::runtime_error: a failure that is an ordinary outcome belongs in
// the operation's Result.
//
// join_bounded does the same with at most `limit` operations running at a
// time: each starts, in the order given, as soon as an earlier one ends.
// Use it where every operation costs a connection to a peer.
//
// For two or three operations of different types, the awaitable operators
// are available after `using namespace tarvo::async::operators;`:
// `co_await (a && b)` waits for both, `co_await (a || b)` for the first and
// cancels the other.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/async/event.h"
#include "platform/async/task.h"

namespace tarvo::async {

namespace operators = boost::asio::experimental::awaitable_operators;

namespace detail {

template <class T>
struct JoinAllState {
    using Slot = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    std::mutex mutex;
    std::vector<Slot> results;
    size_t remaining = 0;
    std::optional<std::string> failure;  // the first escaped exception's text
    Event done;                          // all finished, or one failed
};

template <class T>
awaitable<void> join_all_child(std::shared_ptr<JoinAllState<T>> state, size_t index, awaitable<T> op) {
    std::optional<std::string> failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(op);
            std::lock_guard lock(state->mutex);
            state->results[index] = true;
        } else {
            auto value = co_await std::move(op);
            std::lock_guard lock(state->mutex);
            state->results[index].emplace(std::move(value));
        }
    } catch (...) {
        failure = describe_exception(std::current_exception());
    }
    bool wake = false;
    {
        std::lock_guard lock(state->mutex);
        if (failure && !state->failure) state->failure = std::move(failure), wake = true;
        if (--state->remaining == 0) wake = true;
    }
    if (wake) state->done.set();
}

template <class T>
struct BoundedState {
    std::mutex mutex;
    std::vector<awaitable<T>> ops;
    std::vector<std::optional<T>> results;
    size_t next = 0;
};

// Takes the next operation not yet started until none is left.
template <class T>
awaitable<void> bounded_worker(std::shared_ptr<BoundedState<T>> state) {
    for (;;) {
        size_t index;
        awaitable<T> op;
        {
            std::lock_guard lock(state->mutex);
            if (state->next == state->ops.size()) co_return;
            index = state->next++;
            op = std::move(state->ops[index]);
        }
        auto value = co_await std::move(op);
        std::lock_guard lock(state->mutex);
        state->results[index].emplace(std::move(value));
    }
}

}  // namespace detail

template <class T>
boost::asio::awaitable<std::conditional_t<std::is_void_v<T>, void, std::vector<T>>> join_all(
    std::vector<boost::asio::awaitable<T>> ops) {
    auto ex = co_await boost::asio::this_coro::executor;
    auto state = std::make_shared<detail::JoinAllState<T>>();
    state->results.resize(ops.size());
    state->remaining = ops.size();
    std::vector<AbortOnDrop> running;  // aborts whatever still runs when we leave
    running.reserve(ops.size());
    for (size_t i = 0; i < ops.size(); ++i)
        running.emplace_back(async::spawn(ex, detail::join_all_child<T>(state, i, std::move(ops[i]))).abort_handle());
    if (!ops.empty()) co_await state->done.wait();

    std::lock_guard lock(state->mutex);
    if (state->failure) throw std::runtime_error(*state->failure);
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        std::vector<T> values;
        values.reserve(state->results.size());
        for (auto& r : state->results) values.push_back(std::move(*r));
        co_return values;
    }
}

// `limit` is at least 1; a smaller one counts as 1.
template <class T>
boost::asio::awaitable<std::vector<T>> join_bounded(std::vector<boost::asio::awaitable<T>> ops, size_t limit) {
    static_assert(!std::is_void_v<T>, "join_bounded gives results");
    auto state = std::make_shared<detail::BoundedState<T>>();
    state->results.resize(ops.size());
    state->ops = std::move(ops);
    std::vector<awaitable<void>> workers;
    for (size_t i = 0; i < std::min(std::max<size_t>(limit, 1), state->ops.size()); ++i)
        workers.push_back(detail::bounded_worker<T>(state));
    co_await join_all(std::move(workers));

    std::vector<T> values;
    values.reserve(state->results.size());
    for (auto& r : state->results) values.push_back(std::move(*r));
    co_return values;
}

}  // namespace tarvo::async
