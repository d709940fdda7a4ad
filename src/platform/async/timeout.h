// Sleeping and time-outs for coroutines. A time-out races the operation
// against a steady timer; when the timer wins, the operation is cancelled
// and awaited to its end before the error is returned, so nothing of it
// outlives the call.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/async/event.h"
#include "platform/result.h"

namespace tarvo::async {

// The cause text of every time-out.
inline constexpr const char* kDeadlineElapsed = "deadline has elapsed";

// Error("deadline has elapsed") under the caller's text, e.g.
// "timeout no DESCRIBE: deadline has elapsed".
inline Error deadline_error(std::string text) {
    Error e(kDeadlineElapsed);
    if (!text.empty()) return std::move(e).context(std::move(text));
    return e;
}

inline boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_await throw_if_aborted();
}

namespace detail {

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

// The operation's result, wrapped so the race needs no default value of it.
template <class T>
boost::asio::awaitable<std::optional<T>> optional_of(boost::asio::awaitable<T> op) {
    co_return co_await std::move(op);
}

inline boost::asio::awaitable<bool> void_as_true(boost::asio::awaitable<void> op) {
    co_await std::move(op);
    co_return true;
}

}  // namespace detail

// Runs `op` for at most `d`. Its own result when it finishes in time, else
// deadline_error(text).
template <class T>
boost::asio::awaitable<Result<T>> with_timeout(std::chrono::steady_clock::duration d,
                                              boost::asio::awaitable<Result<T>> op, std::string text) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
    auto r = co_await (detail::optional_of(std::move(op)) || timer.async_wait(boost::asio::use_awaitable));
    if (r.index() == 0) co_return std::move(*std::get<0>(r));
    co_return deadline_error(std::move(text));
}

// The same for an operation that reports no errors of its own: its value
// (or nothing, for void) when it finishes in time.
template <class T>
    requires(!detail::is_result<T>::value)
boost::asio::awaitable<Result<T>> with_timeout(std::chrono::steady_clock::duration d, boost::asio::awaitable<T> op,
                                              std::string text) {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
    if constexpr (std::is_void_v<T>) {
        auto r = co_await (detail::void_as_true(std::move(op)) || timer.async_wait(boost::asio::use_awaitable));
        if (r.index() == 0) co_return Result<void>();
    } else {
        auto r = co_await (detail::optional_of(std::move(op)) || timer.async_wait(boost::asio::use_awaitable));
        if (r.index() == 0) co_return std::move(*std::get<0>(r));
    }
    co_return deadline_error(std::move(text));
}

}  // namespace tarvo::async
