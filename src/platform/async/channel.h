// An unbounded multi-producer channel. Sending never blocks and works from
// any thread; receiving is awaitable from a coroutine on any executor, or
// blocking from a plain thread.
//
//   auto [tx, rx] = tarvo::async::unbounded_channel<Event>();
//   tx.send(e);                           // any thread; false once rx is gone
//   std::optional<Event> e = co_await rx.recv();   // none: closed and drained
//
// The channel closes when the last Sender is dropped or when the Receiver
// calls close() or is dropped. Items sent before the close are still
// delivered; a waiting receiver wakes on the close.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "platform/async/event.h"

namespace tarvo::async {

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<T> items;
    size_t senders = 0;
    bool receiver_closed = false;
    // Set (and dropped) at the next send or close; made by a waiting receiver.
    std::shared_ptr<Event> wake;

    bool closed() const { return receiver_closed || senders == 0; }

    // Call with the lock held; wakes outside it through the returned event.
    std::shared_ptr<Event> take_wake() { return std::exchange(wake, nullptr); }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender(const Sender& other) : state_(other.state_) { add(); }
    Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues `item`; false (the item dropped) when the channel is closed.
    bool send(T item) const {
        std::shared_ptr<Event> wake;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->closed()) return false;
            state_->items.push_back(std::move(item));
            wake = state_->take_wake();
        }
        state_->cv.notify_one();
        if (wake) wake->set();
        return true;
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { add(); }

    void add() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_) return;
        std::shared_ptr<Event> wake;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) wake = state_->take_wake();
        }
        state_->cv.notify_all();
        if (wake) wake->set();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next item; none once the channel is closed and empty. A cancelled
    // wait (the awaiting task aborted) throws operation_aborted and loses
    // no item.
    boost::asio::awaitable<std::optional<T>> recv() {
        auto state = state_;
        for (;;) {
            std::shared_ptr<Event> wake;
            {
                std::lock_guard lock(state->mutex);
                if (!state->items.empty()) {
                    T item = std::move(state->items.front());
                    state->items.pop_front();
                    co_return std::optional<T>(std::move(item));
                }
                if (state->closed()) co_return std::nullopt;
                if (!state->wake) state->wake = std::make_shared<Event>();
                wake = state->wake;
            }
            co_await wake->wait();
        }
    }

    // The next item if one is queued.
    std::optional<T> try_recv() {
        std::lock_guard lock(state_->mutex);
        if (state_->items.empty()) return std::nullopt;
        T item = std::move(state_->items.front());
        state_->items.pop_front();
        return item;
    }

    // Blocks the calling thread for the next item, at most `timeout`; none
    // on time-out or when the channel is closed and empty.
    template <class Rep, class Period>
    std::optional<T> recv_blocking_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(state_->mutex);
        state_->cv.wait_for(lock, timeout, [&] { return !state_->items.empty() || state_->closed(); });
        if (state_->items.empty()) return std::nullopt;
        T item = std::move(state_->items.front());
        state_->items.pop_front();
        return item;
    }

    // Stops further sends; queued items can still be received.
    void close() {
        if (!state_) return;
        std::shared_ptr<Event> wake;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_closed = true;
            wake = state_->take_wake();
        }
        state_->cv.notify_all();
        if (wake) wake->set();
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvo::async
