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

#include "platform/async/watch.h"
#include "stream/types/frame.h"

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

// A subscription to a slot's change counter. It does not keep the slot
// alive; once the slot is gone it reports the counter as closed.
using CounterReceiver = tarvo::async::WatchReceiver;
// A callback registered on the counter; dropping it unregisters it.
using CounterCallback = tarvo::async::WatchCallback;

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

    // A receiver that wakes only on raises after this call:
    // `co_await rx.changed()` gives true after a raise, false once the slot
    // is gone.
    CounterReceiver subscribe() const;

    // Calls `on_change(false)` after every raise of the counter, on the
    // thread that raised it (a session or decoder thread), and
    // `on_change(true)` once when the slot is gone. It must return quickly;
    // the UI hands the wake-up to its own thread (e.g.
    // QMetaObject::invokeMethod with a queued call).
    [[nodiscard]] CounterCallback on_change(std::function<void(bool closed)> on_change) const;

private:
    tarvo::async::WatchSender counter_;
    mutable std::mutex frame_lock_;
    std::optional<Frame> frame_;
    mutable std::mutex status_lock_;
    Status status_;
};

}  // namespace stream
