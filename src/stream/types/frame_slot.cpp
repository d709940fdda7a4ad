/*
 * Holds the newest picture and the status under separate locks, so reading one does not wait for
 * the other. Writers change the value, unlock, then raise the counter: a woken subscriber finds
 * the new value, and a callback run by the raise can read the slot without deadlock.
 */
#include "stream/types/frame_slot.h"

#include <utility>

namespace stream {

FrameSlot::FrameSlot() = default;

// Dropping the counter's sending side closes it for every subscriber.
FrameSlot::~FrameSlot() = default;

void FrameSlot::set_status(Status status) {
    {
        std::lock_guard g(status_lock_);
        // Failed with a different text is not equal, so it still wakes subscribers.
        if (status_ == status) return;
        status_ = std::move(status);
    }
    counter_.raise();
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
    counter_.raise();
}

std::uint64_t FrameSlot::counter() const { return counter_.value(); }

CounterReceiver FrameSlot::subscribe() const { return counter_.subscribe(); }

CounterCallback FrameSlot::on_change(std::function<void(bool closed)> on_change) const {
    return counter_.subscribe().on_change(std::move(on_change));
}

}  // namespace stream
