// Runs coroutines to their end on an io_context that outlives them, so
// sockets made in one run stay usable in the next.
#pragma once

#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace tarvo::rtsp::testing {

class Loop {
public:
    template <class F>
    auto run(F&& f) {
        using T = typename decltype(f(io_.get_executor()))::value_type;
        std::optional<T> out;
        boost::asio::co_spawn(
            io_, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await f(io_.get_executor())); },
            boost::asio::detached);
        io_.restart();
        io_.run();
        return std::move(*out);
    }
    boost::asio::any_io_executor executor() { return io_.get_executor(); }

private:
    boost::asio::io_context io_;
};

}  // namespace tarvo::rtsp::testing
