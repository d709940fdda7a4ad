// Tasks: a coroutine spawned on an executor, with a join handle to learn how
// it ended and an abort handle to stop it.
//
//   auto join = tarvo::async::spawn(ex, fetch(url));   // awaitable<T> fetch(std::string)
//   auto abort = join.abort_handle();
//   ...
//   Joined<T> j = co_await join.join();                // from a coroutine
//   Joined<T> j = join.wait();                         // from a plain thread
//
// A task runs on its own strand of the executor, so the task and its
// abort never race. Aborting ends the task at its next await point: the
// pending operation completes with operation_aborted and the coroutine
// unwinds. The abort is delivered on the task's strand; a wait whose
// result was already on its way at that moment may still complete, and
// the task then ends at the await after it (the toolkit's own waits check
// for the abort as they resume, so they end the task at once). Dropping the join or the abort handle does not stop the task;
// `abort()` does, and so does dropping an AbortOnDrop guard.
//
// Write task coroutines as functions taking their inputs by value; a
// capturing lambda coroutine would read its captures after the lambda is
// gone.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/async/event.h"
#include "platform/result.h"

namespace tarvo::async {

template <class T>
using awaitable = boost::asio::awaitable<T>;

// How a task ended.
enum class Outcome {
    completed,  // returned normally
    aborted,    // stopped through its abort handle
    panicked,   // an exception escaped from it
};

namespace detail {

// Shared between a task, its abort handles and its join handle.
class TaskControl : public std::enable_shared_from_this<TaskControl> {
public:
    explicit TaskControl(boost::asio::any_io_executor strand) : strand_(std::move(strand)) {}

    void abort();
    bool abort_requested() const { return abort_requested_.load(); }
    bool finished() const { return finished_.load(); }
    // Called on the task's strand when the task has ended.
    void mark_finished() { finished_.store(true); }
    boost::asio::cancellation_slot slot() { return signal_.slot(); }

private:
    boost::asio::any_io_executor strand_;
    boost::asio::cancellation_signal signal_;  // touched only on the strand
    std::atomic<bool> abort_requested_{false};
    std::atomic<bool> finished_{false};
};

std::string describe_exception(const std::exception_ptr& e);

}  // namespace detail

// The end of a task: its value when it completed, or how it failed.
template <class T>
class Joined {
public:
    static Joined completed(T value) { return Joined(Outcome::completed, std::move(value), {}); }
    static Joined aborted() { return Joined(Outcome::aborted, std::nullopt, {}); }
    static Joined panicked(std::string what) { return Joined(Outcome::panicked, std::nullopt, std::move(what)); }

    Outcome outcome() const { return outcome_; }
    bool is_completed() const { return outcome_ == Outcome::completed; }
    bool is_aborted() const { return outcome_ == Outcome::aborted; }
    bool is_panicked() const { return outcome_ == Outcome::panicked; }

    // Only when completed.
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }

    // The escaped exception's text, when panicked.
    const std::string& panic_message() const { return panic_; }

    // The value, or an error: "task aborted", or "task panicked: <what>".
    Result<T> result() && {
        if (is_completed()) return std::move(*value_);
        if (is_aborted()) return Error("task aborted");
        return Error(panic_).context("task panicked");
    }

private:
    Joined(Outcome o, std::optional<T> v, std::string p) : outcome_(o), value_(std::move(v)), panic_(std::move(p)) {}
    Outcome outcome_;
    std::optional<T> value_;
    std::string panic_;
};

template <>
class Joined<void> {
public:
    static Joined completed() { return Joined(Outcome::completed, {}); }
    static Joined aborted() { return Joined(Outcome::aborted, {}); }
    static Joined panicked(std::string what) { return Joined(Outcome::panicked, std::move(what)); }

    Outcome outcome() const { return outcome_; }
    bool is_completed() const { return outcome_ == Outcome::completed; }
    bool is_aborted() const { return outcome_ == Outcome::aborted; }
    bool is_panicked() const { return outcome_ == Outcome::panicked; }
    const std::string& panic_message() const { return panic_; }

    Result<void> result() && {
        if (is_completed()) return {};
        if (is_aborted()) return Error("task aborted");
        return Error(panic_).context("task panicked");
    }

private:
    Joined(Outcome o, std::string p) : outcome_(o), panic_(std::move(p)) {}
    Outcome outcome_;
    std::string panic_;
};

// Stops a task. Copyable; any copy may abort, from any thread, any number of
// times. Dropping it does nothing to the task.
class AbortHandle {
public:
    AbortHandle() = default;
    explicit AbortHandle(std::shared_ptr<detail::TaskControl> control) : control_(std::move(control)) {}

    // Requests the task's end at its next await point. A task that has
    // already ended is not affected.
    void abort() const {
        if (control_) control_->abort();
    }
    bool is_finished() const { return !control_ || control_->finished(); }

private:
    std::shared_ptr<detail::TaskControl> control_;
};

// Owns a task: aborts it when dropped or replaced. Move-only.
class AbortOnDrop {
public:
    AbortOnDrop() = default;
    explicit AbortOnDrop(AbortHandle handle) : handle_(std::move(handle)) {}
    AbortOnDrop(AbortOnDrop&& other) noexcept : handle_(std::exchange(other.handle_, AbortHandle())) {}
    AbortOnDrop& operator=(AbortOnDrop&& other) noexcept {
        if (this != &other) {
            handle_.abort();
            handle_ = std::exchange(other.handle_, AbortHandle());
        }
        return *this;
    }
    AbortOnDrop(const AbortOnDrop&) = delete;
    AbortOnDrop& operator=(const AbortOnDrop&) = delete;
    ~AbortOnDrop() { handle_.abort(); }

    const AbortHandle& handle() const { return handle_; }
    void abort() const { handle_.abort(); }
    // Gives up ownership: the task is no longer aborted by this guard.
    AbortHandle release() { return std::exchange(handle_, AbortHandle()); }

private:
    AbortHandle handle_;
};

namespace detail {

template <class T>
struct JoinState {
    explicit JoinState(std::shared_ptr<TaskControl> c) : control(std::move(c)) {}

    void finish(Joined<T> j) {
        {
            std::lock_guard lock(mutex);
            result.emplace(std::move(j));
        }
        done.set();
    }

    Joined<T> take() {
        std::lock_guard lock(mutex);
        if (!result) return Joined<T>::panicked("task already joined");
        Joined<T> j = std::move(*result);
        result.reset();
        return j;
    }

    std::shared_ptr<TaskControl> control;
    std::mutex mutex;
    std::optional<Joined<T>> result;
    Event done;
};

template <class T>
awaitable<void> run_task(std::shared_ptr<JoinState<T>> state, awaitable<T> body) {
    std::exception_ptr failure;
    try {
        // An abort that came before the first step ends the task here.
        if (state->control->abort_requested())
            throw boost::system::system_error(make_error_code(boost::asio::error::operation_aborted));
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            state->control->mark_finished();
            state->finish(Joined<T>::completed());
        } else {
            T value = co_await std::move(body);
            state->control->mark_finished();
            state->finish(Joined<T>::completed(std::move(value)));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    state->control->mark_finished();
    if (state->control->abort_requested())
        state->finish(Joined<T>::aborted());
    else
        state->finish(Joined<T>::panicked(describe_exception(failure)));
}

}  // namespace detail

// Awaits or blocks on a task's end. Move-only; join it once. Dropping it
// leaves the task running.
template <class T>
class JoinHandle {
public:
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

    // Awaitable from a coroutine on any executor. If the awaiting coroutine
    // is itself cancelled, this throws operation_aborted and the task keeps
    // running.
    awaitable<Joined<T>> join() {
        auto state = state_;
        co_await state->done.wait();
        co_return state->take();
    }

    // Blocks the calling thread until the task ends. Never call it on a
    // thread the task itself needs to make progress.
    Joined<T> wait() {
        state_->done.wait_blocking();
        return state_->take();
    }

    // As wait(), giving up after `timeout` (none then).
    template <class Rep, class Period>
    std::optional<Joined<T>> wait_for(std::chrono::duration<Rep, Period> timeout) {
        if (!state_->done.wait_blocking_for(timeout)) return std::nullopt;
        return state_->take();
    }

    bool is_finished() const { return state_->done.is_set(); }
    AbortHandle abort_handle() const { return AbortHandle(state_->control); }
    void abort() const { state_->control->abort(); }

private:
    std::shared_ptr<detail::JoinState<T>> state_;
};

// Starts `task` on its own strand of `ex` and returns its join handle.
template <class Executor, class T>
JoinHandle<T> spawn(const Executor& ex, awaitable<T> task) {
    boost::asio::any_io_executor strand = boost::asio::make_strand(ex);
    auto control = std::make_shared<detail::TaskControl>(strand);
    auto state = std::make_shared<detail::JoinState<T>>(control);
    boost::asio::co_spawn(strand, detail::run_task<T>(state, std::move(task)),
                          boost::asio::bind_cancellation_slot(control->slot(), [control](std::exception_ptr) {
                              // run_task catches everything; nothing is left to report.
                          }));
    return JoinHandle<T>(std::move(state));
}

// Runs `task` on `ex` and blocks the calling thread until it ends. For
// threads outside the executor (tests, start-up code).
template <class Executor, class T>
Joined<T> block_on(const Executor& ex, awaitable<T> task) {
    return async::spawn(ex, std::move(task)).wait();
}

}  // namespace tarvo::async
