// A one-shot broadcast: once set, every waiter, present or future, wakes.
// Setting and waiting work from any thread; a coroutine may wait on any
// executor, and a plain thread may block on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace tarvo::async {

// Throws operation_aborted if the calling coroutine's task has been
// aborted. The toolkit's own waits call it after they resume, so a task
// aborted while it ran ends at its next wait even when that wait had
// already finished by the time the abort arrived.
inline boost::asio::awaitable<void> throw_if_aborted() {
    auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none)
        throw boost::system::system_error(make_error_code(boost::asio::error::operation_aborted));
}

class Event {
public:
    Event() : channel_(boost::asio::system_executor()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Wakes every waiter; later waits complete at once. Idempotent.
    void set() {
        {
            std::lock_guard lock(mutex_);
            if (set_) return;
            set_ = true;
        }
        cv_.notify_all();
        // A closed channel completes every pending and future receive.
        channel_.close();
    }

    bool is_set() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Completes once the event is set. Cancelling the awaiting coroutine
    // (for example by aborting its task) ends the wait with
    // boost::system::system_error(operation_aborted).
    boost::asio::awaitable<void> wait() {
        if (is_set()) co_return;
        auto [ec] = co_await channel_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
        if (ec == boost::asio::experimental::error::channel_closed) {
            co_await throw_if_aborted();
            co_return;
        }
        throw boost::system::system_error(ec ? ec : make_error_code(boost::asio::error::operation_aborted));
    }

    // Blocks the calling thread until the event is set.
    void wait_blocking() const {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return set_; });
    }

    // Blocks at most `timeout`; true when the event is set.
    template <class Rep, class Period>
    bool wait_blocking_for(std::chrono::duration<Rep, Period> timeout) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> channel_;
};

}  // namespace tarvo::async
