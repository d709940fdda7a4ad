// Runs a device request to its end from a test's thread, on two worker
// threads of its own.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "platform/async/pool.h"
#include "platform/async/task.h"

namespace dahua::testing {

template <class T>
T run(boost::asio::awaitable<T> op) {
    static tarvo::async::testing::Pool pool;
    return tarvo::async::block_on(pool.executor(), std::move(op)).value();
}

}  // namespace dahua::testing
