// A small io_context with two worker threads for the toolkit's tests.
#pragma once

#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace tarvo::async::testing {

class Pool {
public:
    // The work guard keeps run() from returning while nothing is queued, so the threads survive
    // the gaps between tasks.
    explicit Pool(int threads = 2) : work_(context_.get_executor()) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~Pool() {
        // stop() makes run() return even with hour-long timers pending; the threads must be joined
        // before the context they use is destroyed.
        work_.reset();
        context_.stop();
        for (auto& t : threads_) t.join();
    }
    boost::asio::io_context::executor_type executor() { return context_.get_executor(); }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

}  // namespace tarvo::async::testing
