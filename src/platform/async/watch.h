// A watch on a change counter: one sending side raises it, every receiver
// is woken after each raise and learns when the sending side is gone.
// Receivers only see the newest value; raises that happen while a receiver
// is busy fold into one wake-up.
//
//   WatchSender counter;                      // value 0
//   WatchReceiver rx = counter.subscribe();   // the current value counts as seen
//   counter.raise();                          // any thread
//   bool more = co_await rx.changed();        // false: sender gone
//
// Code outside coroutines (the UI thread) can block with wait_changed_for()
// or register a callback with on_change(), which runs on the raising thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/async/event.h"

namespace tarvo::async {

namespace detail {

struct WatchCallbackEntry {
    std::recursive_mutex mutex;  // held while the callback runs
    bool active = true;
    std::function<void(bool)> fn;
};

struct WatchState {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t value = 0;
    uint64_t version = 0;  // moves on every change
    bool closed = false;
    std::shared_ptr<Event> wake;  // made by a waiting receiver, set at the next change
    std::vector<std::shared_ptr<WatchCallbackEntry>> callbacks;
};

}  // namespace detail

class WatchReceiver;

// Ends a callback subscription when dropped. After reset() or the
// destructor returns, the callback is not running and will not run again
// (unless it is the caller: a callback may drop its own subscription).
class WatchCallback {
public:
    WatchCallback() = default;
    WatchCallback(WatchCallback&& other) noexcept = default;
    WatchCallback& operator=(WatchCallback&& other) noexcept;
    WatchCallback(const WatchCallback&) = delete;
    WatchCallback& operator=(const WatchCallback&) = delete;
    ~WatchCallback() { reset(); }

    void reset();

private:
    friend class WatchReceiver;
    WatchCallback(std::weak_ptr<detail::WatchState> state, std::shared_ptr<detail::WatchCallbackEntry> entry)
        : state_(std::move(state)), entry_(std::move(entry)) {}

    std::weak_ptr<detail::WatchState> state_;
    std::shared_ptr<detail::WatchCallbackEntry> entry_;
};

enum class WatchWait { changed, closed, timed_out };

class WatchReceiver {
public:
    // The current value.
    uint64_t value() const;
    // Whether the value changed since this receiver last observed it.
    bool has_changed() const;
    bool is_closed() const;
    // Marks the current value as seen; returns it.
    uint64_t mark_seen();

    // Completes when the value changed since last observed (true, and the
    // new value counts as seen), or when the sending side is gone and no
    // change is left unseen (false). Cancelling the awaiting coroutine
    // throws operation_aborted.
    boost::asio::awaitable<bool> changed();

    // The same for a plain thread, waiting at most `timeout`.
    WatchWait wait_changed_for(std::chrono::milliseconds timeout);

    // Calls fn(false) after every raise and fn(true) once when the sending
    // side closes (at once if it already has), on the thread that raised or
    // closed. The callback must not block; hand the work to another thread.
    [[nodiscard]] WatchCallback on_change(std::function<void(bool closed)> fn) const;

private:
    friend class WatchSender;
    WatchReceiver(std::shared_ptr<detail::WatchState> state, uint64_t seen) : state_(std::move(state)), seen_(seen) {}

    std::shared_ptr<detail::WatchState> state_;
    uint64_t seen_;
};

class WatchSender {
public:
    WatchSender();
    WatchSender(WatchSender&& other) noexcept = default;
    WatchSender& operator=(WatchSender&& other) noexcept;
    WatchSender(const WatchSender&) = delete;
    WatchSender& operator=(const WatchSender&) = delete;
    // Closes the watch: every receiver is woken and sees the end.
    ~WatchSender() { close(); }

    // value + 1, then wakes every receiver.
    void raise();
    uint64_t value() const;
    // A receiver for which the current value is already seen.
    WatchReceiver subscribe() const;
    void close();
    bool is_closed() const;

private:
    // Raises the value or closes the watch, then wakes every receiver.
    void change(bool close);

    std::shared_ptr<detail::WatchState> state_;
};

}  // namespace tarvo::async
