#include "stream/frame_slot.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

namespace stream {

namespace detail {

// The change counter's shared state: the value, whether the slot is gone,
// the coroutines waiting for a raise and the registered callbacks. A waiting
// coroutine parks on a one-place channel of its own that a raise fills, so a
// raise that comes before the wait has started is not lost.
using Wake = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// Set while this thread runs counter callbacks, so a callback that drops
// its own registration does not wait for itself.
thread_local const struct CounterState* t_notifying = nullptr;

struct CounterState {
    struct Callback {
        std::uint64_t id;
        std::shared_ptr<std::function<void(bool)>> fn;
    };

    std::mutex lock;
    std::uint64_t value = 0;
    bool closed = false;
    std::vector<std::shared_ptr<Wake>> waiters;
    std::vector<Callback> callbacks;
    std::uint64_t next_id = 1;

    // Callbacks in progress, so unregistering can wait for them to end.
    std::condition_variable idle;
    int running = 0;

    // Raises the value (or closes) and wakes everyone.
    void notify(bool close) {
        std::vector<std::shared_ptr<Wake>> wake;
        std::vector<std::shared_ptr<std::function<void(bool)>>> call;
        {
            std::lock_guard g(lock);
            if (close) {
                closed = true;
            } else {
                ++value;
            }
            wake.swap(waiters);
            for (const auto& c : callbacks) call.push_back(c.fn);
            running += 1;
        }
        for (auto& w : wake) w->try_send(boost::system::error_code());
        const CounterState* outer = std::exchange(t_notifying, this);
        for (auto& fn : call) (*fn)(close);
        t_notifying = outer;
        {
            std::lock_guard g(lock);
            running -= 1;
        }
        idle.notify_all();
    }

    void remove(std::uint64_t id) {
        std::unique_lock g(lock);
        std::erase_if(callbacks, [id](const Callback& c) { return c.id == id; });
        // A callback may be running right now on another thread with a copy of
        // the function; wait for it, unless the callback itself unregisters.
        if (t_notifying != this) {
            idle.wait(g, [this] { return running == 0; });
        }
    }
};

}  // namespace detail

// --- CounterReceiver ---------------------------------------------------------

CounterReceiver::CounterReceiver(std::shared_ptr<detail::CounterState> state)
    : state_(std::move(state)) {
    std::lock_guard g(state_->lock);
    seen_ = state_->value;
}

CounterReceiver::~CounterReceiver() = default;

bool CounterReceiver::has_changed() const {
    std::lock_guard g(state_->lock);
    return state_->value != seen_;
}

bool CounterReceiver::closed() const {
    std::lock_guard g(state_->lock);
    return state_->closed;
}

std::uint64_t CounterReceiver::borrow_and_update() {
    std::lock_guard g(state_->lock);
    seen_ = state_->value;
    return seen_;
}

asio::awaitable<bool> CounterReceiver::changed() {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
        auto wake = std::make_shared<detail::Wake>(executor, 1);
        {
            std::lock_guard g(state_->lock);
            if (state_->value != seen_) {
                seen_ = state_->value;
                co_return true;
            }
            if (state_->closed) co_return false;
            state_->waiters.push_back(wake);
        }
        auto [ec] = co_await wake->async_receive(asio::as_tuple(asio::use_awaitable));
        if (ec) {
            {
                std::lock_guard g(state_->lock);
                std::erase(state_->waiters, wake);
            }
            throw boost::system::system_error(asio::error::operation_aborted);
        }
    }
}

// --- CounterCallback ---------------------------------------------------------

CounterCallback::CounterCallback(CounterCallback&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CounterCallback& CounterCallback::operator=(CounterCallback&& other) noexcept {
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CounterCallback::~CounterCallback() { reset(); }

void CounterCallback::reset() {
    if (state_) state_->remove(id_);
    state_.reset();
    id_ = 0;
}

// --- FrameSlot ---------------------------------------------------------------

FrameSlot::FrameSlot() : counter_(std::make_shared<detail::CounterState>()) {}

FrameSlot::~FrameSlot() { counter_->notify(true); }

void FrameSlot::set_status(Status status) {
    {
        std::lock_guard g(status_lock_);
        if (status_ == status) return;
        status_ = std::move(status);
    }
    raise();
}

std::optional<Frame> FrameSlot::latest() const {
    std::lock_guard g(frame_lock_);
    return frame_;
}

Status FrameSlot::status() const {
    std::lock_guard g(status_lock_);
    return status_;
}

void FrameSlot::store(Frame frame) {
    std::optional<Frame> previous;
    {
        std::lock_guard g(frame_lock_);
        previous = std::exchange(frame_, std::move(frame));
    }
    // The previous picture is released here, outside the lock.
    previous.reset();
    raise();
}

std::uint64_t FrameSlot::counter() const {
    std::lock_guard g(counter_->lock);
    return counter_->value;
}

CounterReceiver FrameSlot::subscribe() const { return CounterReceiver(counter_); }

CounterCallback FrameSlot::on_change(std::function<void(bool closed)> on_change) const {
    std::lock_guard g(counter_->lock);
    std::uint64_t id = counter_->next_id++;
    counter_->callbacks.push_back(
        {id, std::make_shared<std::function<void(bool)>>(std::move(on_change))});
    return CounterCallback(counter_, id);
}

void FrameSlot::raise() { counter_->notify(false); }

}  // namespace stream
