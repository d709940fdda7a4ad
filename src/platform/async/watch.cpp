/*
 * Broadcasts a counter from a sender to its receivers through one mutex-guarded state. Raising or
 * closing updates that state, then wakes coroutines through an Event, blocked threads through the
 * condition variable, and registered callbacks by direct call. A receiver compares the shared
 * version with the last one it saw, so several raises between two looks merge into one change.
 */
#include "platform/async/watch.h"

#include <algorithm>
#include <utility>

namespace tarvo::async {

// ------------------------------------------------------------ WatchCallback

WatchCallback& WatchCallback::operator=(WatchCallback&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void WatchCallback::reset() {
    if (!entry_) return;
    {
        // Waits for a running call on another thread to return.
        std::lock_guard lock(entry_->mutex);
        // A change() that copied the callback list before the erase below still holds this entry;
        // the flag makes it skip the call.
        entry_->active = false;
    }
    // If the shared state is already gone, there is no list left to leave.
    if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        auto& cbs = state->callbacks;
        cbs.erase(std::remove(cbs.begin(), cbs.end(), entry_), cbs.end());
    }
    entry_.reset();
    state_.reset();
}

// ------------------------------------------------------------ WatchReceiver

uint64_t WatchReceiver::value() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
}

bool WatchReceiver::has_changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_;
}

bool WatchReceiver::is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

uint64_t WatchReceiver::mark_seen() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
}

boost::asio::awaitable<bool> WatchReceiver::changed() {
    auto state = state_;
    for (;;) {
        std::shared_ptr<Event> wake;
        {
            std::lock_guard lock(state->mutex);
            // Checked before closed, so a raise followed by a close is still reported. With seen_
            // at 3 and version at 5, this returns true once and seen_ becomes 5.
            if (state->version != seen_) {
                seen_ = state->version;
                co_return true;
            }
            if (state->closed) co_return false;
            if (!state->wake) state->wake = std::make_shared<Event>();
            // Taken under the lock: a change arriving before the wait below sets this same Event,
            // so the wake-up is not lost.
            wake = state->wake;
        }
        co_await wake->wait();
    }
}

WatchWait WatchReceiver::wait_changed_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait_for(lock, timeout, [&] { return state_->version != seen_ || state_->closed; });
    if (state_->version != seen_) {
        seen_ = state_->version;
        return WatchWait::changed;
    }
    return state_->closed ? WatchWait::closed : WatchWait::timed_out;
}

WatchCallback WatchReceiver::on_change(std::function<void(bool)> fn) const {
    auto entry = std::make_shared<detail::WatchCallbackEntry>();
    entry->fn = std::move(fn);
    bool closed;
    {
        std::lock_guard lock(state_->mutex);
        closed = state_->closed;
        if (!closed) state_->callbacks.push_back(entry);
    }
    // The closing pass over the callbacks no longer reaches a late entry, so it gets its one
    // fn(true) here, on the calling thread.
    if (closed) {
        std::lock_guard lock(entry->mutex);
        entry->fn(true);
        entry->active = false;
    }
    return WatchCallback(state_, entry);
}

// -------------------------------------------------------------- WatchSender

WatchSender::WatchSender() : state_(std::make_shared<detail::WatchState>()) {}

WatchSender& WatchSender::operator=(WatchSender&& other) noexcept {
    if (this != &other) {
        // Receivers of the old state learn that it closed instead of waiting for raises that this
        // sender will no longer make.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

void WatchSender::raise() { change(false); }

uint64_t WatchSender::value() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
}

WatchReceiver WatchSender::subscribe() const {
    std::lock_guard lock(state_->mutex);
    // Starting at the current version means only later raises count as changes.
    return WatchReceiver(state_, state_->version);
}

void WatchSender::close() {
    // A moved-from sender has no state, so closing it does nothing.
    if (state_) change(true);
}

bool WatchSender::is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->closed;
}

void WatchSender::change(bool close) {
    std::shared_ptr<Event> wake;
    std::vector<std::shared_ptr<detail::WatchCallbackEntry>> callbacks;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        if (close) {
            state_->closed = true;
            callbacks = std::move(state_->callbacks);
            state_->callbacks.clear();
        } else {
            ++state_->value;
            ++state_->version;
            callbacks = state_->callbacks;
        }
        // An Event stays set for good, so each change retires the current one and the next waiter
        // creates another.
        wake = std::exchange(state_->wake, nullptr);
    }
    state_->cv.notify_all();
    if (wake) wake->set();
    // Runs without the state lock, so a callback may read the value or subscribe. The entry's own
    // mutex keeps calls to one callback from overlapping.
    for (auto& entry : callbacks) {
        std::lock_guard lock(entry->mutex);
        if (entry->active) entry->fn(close);
        if (close) entry->active = false;
    }
}

}  // namespace tarvo::async
