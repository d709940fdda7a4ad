#include "discovery/scan.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discovery/dahua.h"
#include "discovery/onvif.h"

namespace discovery {

namespace asio = boost::asio;

namespace {

// Runs the probe until it ends or the deadline passes (then it is cancelled
// where it waits and its socket closed). Its outcome is of no interest.
asio::awaitable<void> until(std::chrono::steady_clock::time_point deadline,
                            asio::awaitable<tarvo::Result<void>> probe) {
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_at(deadline);
    co_await (std::move(probe) || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
}

}  // namespace

asio::awaitable<void> run_probes(std::chrono::steady_clock::duration duration, tarvo::async::Sender<Found> found,
                                 Probe first, Probe second) {
    using namespace asio::experimental::awaitable_operators;
    auto deadline = std::chrono::steady_clock::now() + duration;
    tarvo::async::Sender<Found> for_first = found;
    co_await (until(deadline, first(std::move(for_first))) && until(deadline, second(std::move(found))));
}

asio::awaitable<void> scan(std::chrono::steady_clock::duration duration, tarvo::async::Sender<Found> found) {
    co_return co_await run_probes(duration, std::move(found), dahua, onvif);
}

}  // namespace discovery
