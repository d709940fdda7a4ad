// The handle of a UI task: a continuation that runs on the UI thread later
// (work on the network runtime has ended, a channel delivered items, a delay
// passed). The handle keeps the continuation alive; dropping it, replacing
// it or calling cancel() means the continuation never runs again. Work on
// the runtime that the task waits for is not stopped by that: it runs to its
// own end and its result is discarded.
//
//   tarvo::bridge::UiTask save_task;                   // a field of a view
//   save_task = tarvo::bridge::after(this, 400ms, ...);  // the old one is cancelled
//
// Use a handle on the UI thread only. The functions that make handles are in
// platform/bridge/bridge.h.
#pragma once

#include <memory>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "platform/async/task.h"

namespace tarvo::bridge {

namespace detail {

// Shared by a handle and the continuation it stands for. UI thread only.
struct UiTaskState {
    bool cancelled = false;
    bool finished = false;
    // The coroutine on the runtime that feeds the task (a channel's pump,
    // the wait for a job's end), stopped on cancel; the job itself is not.
    tarvo::async::AbortHandle feeder;
    // A delay's timer, stopped on cancel.
    QPointer<QTimer> timer;

    bool live() const { return !cancelled && !finished; }
    void cancel();
};

}  // namespace detail

class UiTask {
public:
    UiTask() = default;
    explicit UiTask(std::shared_ptr<detail::UiTaskState> state) : state_(std::move(state)) {}
    UiTask(UiTask&& other) noexcept = default;
    UiTask& operator=(UiTask&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    UiTask(const UiTask&) = delete;
    UiTask& operator=(const UiTask&) = delete;
    ~UiTask() { cancel(); }

    // The continuation will not run (again).
    void cancel() {
        if (state_) state_->cancel();
    }

    // Whether the continuation may still run: not cancelled, not yet run
    // (for a pump: its channel still open).
    bool pending() const { return state_ && state_->live(); }

private:
    std::shared_ptr<detail::UiTaskState> state_;
};

}  // namespace tarvo::bridge
