// The one bridge between the UI thread and the network runtime. Every piece
// of work that crosses from the runtime (or any other thread) to the UI
// comes back through one of these, always on the UI thread and in the
// context of a QObject living there: when that object is gone, nothing runs
// and nothing is reported.
//
//   // Work on the runtime; its end back on the UI thread:
//   job_task = tarvo::bridge::spawn(this, stream::RUNTIME->executor(), probe(spec),
//       [this](tarvo::async::Joined<tarvo::Result<Info>> end) {
//           if (!end.is_completed()) {     // it panicked: no result at all
//               log(tarvo::bridge::task_failure(end)); show_failure(); return;
//           }
//           show(std::move(end).value());
//       });
//   // A channel's items on the UI thread, in the order sent (and, if asked,
//   // its end after the last one):
//   events_task = tarvo::bridge::pump(this, stream::RUNTIME->executor(), std::move(rx),
//       [this](events::Event e) { take(std::move(e)); });
//   scan_task = tarvo::bridge::pump(this, ex, std::move(rx), [this](Found f) { merge(f); },
//       [this] { scanning = false; });
//   // A continuation after a delay (the debounced save):
//   save_task = tarvo::bridge::after(this, std::chrono::milliseconds(400), [this] { store.save(); });
//   // Wake-ups from any thread, merged while one is pending:
//   std::function<void()> wake = tarvo::bridge::waker(this, [this] { refresh(); });
//
// spawn, pump and after return a UiTask (platform/bridge/ui_task.h): keep it
// in a field; dropping or replacing it cancels the UI side. Call them on the
// UI thread; `context` must live on it (the application's thread).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "platform/async/channel.h"
#include "platform/async/task.h"
#include "platform/bridge/ui_task.h"

namespace tarvo::bridge {

// The text that names a job which ended without a result, for logs.
inline constexpr const char* kNetworkTask = "tarefa de rede";

// "tarefa de rede: <how it ended>" for a job that did not complete.
template <class T>
std::string task_failure(const tarvo::async::Joined<T>& end) {
    if (end.is_aborted()) return std::string(kNetworkTask) + ": task aborted";
    return std::string(kNetworkTask) + ": task panicked: " + end.panic_message();
}

namespace detail {

// Runs `fn` on the application's (UI) thread after what is already queued
// there. Callable from any thread; dropped once the application is gone.
template <class F>
void post_to_ui(F&& fn) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(fn), Qt::QueuedConnection);
}

template <class T>
tarvo::async::awaitable<void> await_end(tarvo::async::JoinHandle<T> job,
                                        std::function<void(tarvo::async::Joined<T>)> land) {
    land(co_await job.join());
}

template <class T>
tarvo::async::awaitable<void> drain(tarvo::async::Receiver<T> rx, std::function<void(std::vector<T>)> land,
                                    std::function<void()> closed) {
    for (;;) {
        std::optional<T> first = co_await rx.recv();
        if (!first) break;
        // What has queued up meanwhile goes to the UI thread in one hop.
        std::vector<T> batch;
        batch.push_back(std::move(*first));
        while (std::optional<T> more = rx.try_recv()) batch.push_back(std::move(*more));
        land(std::move(batch));
    }
    closed();
}

}  // namespace detail

// Waits on `ex` for the end of `job` (a task already started, for example
// with stream::RUNTIME->spawn) and calls `done(Joined<T>)` with it on the UI
// thread, unless the handle was dropped or `context` is gone by then. A job
// that did not complete arrives as an aborted or panicked Joined: the
// caller decides what that means (task_failure gives its log text).
template <class T, class Executor, class Done>
[[nodiscard]] UiTask when_done(QObject* context, const Executor& ex, tarvo::async::JoinHandle<T> job, Done done) {
    auto state = std::make_shared<detail::UiTaskState>();
    QPointer<QObject> guard(context);
    auto land = [state, guard, done = std::make_shared<Done>(std::move(done))](tarvo::async::Joined<T> end) {
        auto value = std::make_shared<tarvo::async::Joined<T>>(std::move(end));
        detail::post_to_ui([state, guard, done, value] {
            if (!state->live() || !guard) return;
            state->finished = true;
            (*done)(std::move(*value));
        });
    };
    state->feeder = tarvo::async::spawn(ex, detail::await_end<T>(std::move(job), std::move(land))).abort_handle();
    return UiTask(std::move(state));
}

// Starts `work` on `ex` (its own task, which dropping the handle does not
// stop) and hands its end to `done` on the UI thread, as when_done does.
template <class T, class Executor, class Done>
[[nodiscard]] UiTask spawn(QObject* context, const Executor& ex, tarvo::async::awaitable<T> work, Done done) {
    return when_done(context, ex, tarvo::async::spawn(ex, std::move(work)), std::move(done));
}

// Drains `rx` on `ex` and calls `on_item(T)` on the UI thread for every item,
// in the order sent, until the channel is closed and empty (the task is then
// no longer pending) or the handle is dropped (the receiver is dropped with
// it, so the senders see a closed channel). `on_end()` follows the last
// item on the UI thread once the channel is closed and empty, unless the
// handle was dropped or `context` is gone by then.
template <class T, class Executor, class OnItem, class OnEnd>
[[nodiscard]] UiTask pump(QObject* context, const Executor& ex, tarvo::async::Receiver<T> rx, OnItem on_item,
                          OnEnd on_end) {
    auto state = std::make_shared<detail::UiTaskState>();
    QPointer<QObject> guard(context);
    auto land = [state, guard, on_item = std::make_shared<OnItem>(std::move(on_item))](std::vector<T> batch) {
        auto items = std::make_shared<std::vector<T>>(std::move(batch));
        detail::post_to_ui([state, guard, on_item, items] {
            for (T& item : *items) {
                // The handler may drop the task or its context.
                if (!state->live() || !guard) return;
                (*on_item)(std::move(item));
            }
        });
    };
    auto closed = [state, guard, on_end = std::make_shared<OnEnd>(std::move(on_end))] {
        detail::post_to_ui([state, guard, on_end] {
            if (!state->live()) return;
            state->finished = true;
            if (guard) (*on_end)();
        });
    };
    state->feeder = tarvo::async::spawn(ex, detail::drain<T>(std::move(rx), std::move(land), std::move(closed)))
                        .abort_handle();
    return UiTask(std::move(state));
}

template <class T, class Executor, class OnItem>
[[nodiscard]] UiTask pump(QObject* context, const Executor& ex, tarvo::async::Receiver<T> rx, OnItem on_item) {
    return pump(context, ex, std::move(rx), std::move(on_item), [] {});
}

// Calls `fn()` on the UI thread `delay` from now (never earlier), unless the
// handle was dropped or `context` is gone by then.
template <class Fn>
[[nodiscard]] UiTask after(QObject* context, std::chrono::milliseconds delay, Fn fn) {
    auto state = std::make_shared<detail::UiTaskState>();
    auto* timer = new QTimer(context);  // goes with the context
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    state->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [state, timer, fn = std::make_shared<Fn>(std::move(fn))] {
                         timer->deleteLater();
                         if (!state->live()) return;
                         state->finished = true;
                         (*fn)();
                     });
    timer->start(delay);
    return UiTask(std::move(state));
}

// A callable for any thread: each call asks for `fn()` to run on the UI
// thread; calls made while one is still on its way are merged into it.
// Nothing runs once `context` is gone. For callbacks that signal "something
// changed" (a frame slot's counter), where only the latest state counts.
template <class Fn>
std::function<void()> waker(QObject* context, Fn fn) {
    QPointer<QObject> guard(context);
    auto pending = std::make_shared<std::atomic<bool>>(false);
    auto run = std::make_shared<Fn>(std::move(fn));
    return [guard, pending, run] {
        if (pending->exchange(true)) return;
        detail::post_to_ui([guard, pending, run] {
            pending->store(false);
            if (guard) (*run)();
        });
    };
}

}  // namespace tarvo::bridge
