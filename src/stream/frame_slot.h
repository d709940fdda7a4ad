// The meeting point of one live stream: the session task writes the status,
// the decoder writes the newest picture, and every view of the stream reads
// both and is woken through the change counter whenever either changes.
// Only the newest picture is kept; nothing is queued.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "stream/frame.h"

namespace stream {

// Where a stream stands: a session attempt is starting, frames are being
// decoded, or the last attempt failed with the given text.
class Status {
public:
    enum class Kind { Connecting, Playing, Failed };

    Status() = default;  // Connecting
    static Status connecting() { return Status(); }
    static Status playing() { return Status(Kind::Playing, {}); }
    static Status failed(std::string text) { return Status(Kind::Failed, std::move(text)); }

    Kind kind() const { return kind_; }
    bool is_connecting() const { return kind_ == Kind::Connecting; }
    bool is_playing() const { return kind_ == Kind::Playing; }
    bool is_failed() const { return kind_ == Kind::Failed; }
    // The failure text; empty unless Failed.
    const std::string& text() const { return text_; }

    bool operator==(const Status&) const = default;

private:
    Status(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_ = Kind::Connecting;
    std::string text_;
};

namespace detail {
struct CounterState;
}

// A subscription to a slot's change counter. It does not keep the slot
// alive; once the slot is gone the subscription reports it as closed.
class CounterReceiver {
public:
    CounterReceiver(CounterReceiver&&) noexcept = default;
    CounterReceiver& operator=(CounterReceiver&&) noexcept = default;
    ~CounterReceiver();

    // Completes with true once the counter was raised since the last value
    // this receiver saw (marking the new value seen), with false when the
    // slot is gone and no unseen raise is left. Runs on the awaiting
    // coroutine's executor; cancelling the coroutine (its cancellation slot)
    // ends the wait with boost::system::system_error(operation_aborted).
    boost::asio::awaitable<bool> changed();

    // Whether the counter was raised since the last value seen.
    bool has_changed() const;
    // Whether the slot is gone.
    bool closed() const;
    // The current value, marking it seen.
    std::uint64_t borrow_and_update();

private:
    friend class FrameSlot;
    explicit CounterReceiver(std::shared_ptr<detail::CounterState> state);
    std::shared_ptr<detail::CounterState> state_;
    std::uint64_t seen_ = 0;
};

// A callback registered on a slot's change counter; dropping it unregisters
// the callback (waiting for a call in progress on another thread to finish).
class CounterCallback {
public:
    CounterCallback() = default;
    CounterCallback(CounterCallback&& other) noexcept;
    CounterCallback& operator=(CounterCallback&& other) noexcept;
    ~CounterCallback();
    void reset();

private:
    friend class FrameSlot;
    CounterCallback(std::shared_ptr<detail::CounterState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::shared_ptr<detail::CounterState> state_;
    std::uint64_t id_ = 0;
};

class FrameSlot {
public:
    FrameSlot();
    ~FrameSlot();  // closes the counter: subscribers see the slot is gone
    FrameSlot(const FrameSlot&) = delete;
    FrameSlot& operator=(const FrameSlot&) = delete;

    static std::shared_ptr<FrameSlot> make() { return std::make_shared<FrameSlot>(); }

    // Stores a status; the counter is raised only when it differs from the
    // stored one.
    void set_status(Status status);
    // A new reference to the newest picture, none before the first one.
    std::optional<Frame> latest() const;
    // A copy of the current status.
    Status status() const;

    // Makes `frame` the newest picture (the previous one is released) and
    // raises the counter. Called by the decoder for each decoded picture.
    void store(Frame frame);

    // The counter's current value: 0 for a new slot, raised by 1 on every
    // stored picture and every status change.
    std::uint64_t counter() const;

    // A receiver that wakes only on raises after this call.
    CounterReceiver subscribe() const;

    // Calls `on_change` after every raise of the counter, on the thread that
    // raised it (a session or decoder thread), and once with closed = true
    // when the slot is gone. It must return quickly and must not call back
    // into this slot's subscription functions; the UI hands the wake-up to
    // its own thread (e.g. QMetaObject::invokeMethod with a queued call).
    CounterCallback on_change(std::function<void(bool closed)> on_change) const;

private:
    void raise();

    std::shared_ptr<detail::CounterState> counter_;
    mutable std::mutex frame_lock_;
    std::optional<Frame> frame_;
    mutable std::mutex status_lock_;
    Status status_;
};

}  // namespace stream
