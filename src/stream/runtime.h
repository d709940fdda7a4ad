// The one network runtime of the process: an io_context run by 2 worker
// threads named "tarvo-net", built on first use and kept until the process
// ends. All network work (sessions, probes, event watchers, snapshots,
// discovery, dialog jobs) runs on it.
//
//   auto join = stream::RUNTIME->spawn(probe(stream_spec));
//   boost::asio::steady_timer t(stream::RUNTIME->executor());
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/async/task.h"

namespace stream {

class Runtime {
public:
    static constexpr int kWorkers = 2;
    static constexpr const char* kThreadName = "tarvo-net";

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::io_context::executor_type executor() { return context_.get_executor(); }

    // Starts `task` on the runtime (on its own strand).
    template <class T>
    tarvo::async::JoinHandle<T> spawn(boost::asio::awaitable<T> task) {
        return tarvo::async::spawn(executor(), std::move(task));
    }

    // Whether the calling thread is one of the runtime's workers.
    bool on_worker_thread() { return context_.get_executor().running_in_this_thread(); }

private:
    friend Runtime& runtime();
    Runtime();
    ~Runtime() = default;  // never runs: the runtime lives until the process ends

    boost::asio::io_context context_;
    // Keeps the workers running while there is no work; never reset.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
};

// The runtime, built (threads started) on the first call from any thread.
// If it cannot be built, the program stops with a fatal message.
Runtime& runtime();

// `stream::RUNTIME->spawn(...)`: the runtime under its own name, built on
// first use like runtime().
struct RuntimeAccess {
    Runtime* operator->() const { return &runtime(); }
    Runtime& operator*() const { return runtime(); }
};
inline constexpr RuntimeAccess RUNTIME{};

}  // namespace stream
