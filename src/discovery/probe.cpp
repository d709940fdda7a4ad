/*
 * Runs a timed sender and an endless receiver side by side on one socket, as a single awaitable.
 * The two are joined with ||, so the first to finish cancels the other; the sender idles after its
 * last transmission, which leaves the receiver's error to end the run. Both hold the socket by
 * reference, so the caller must keep it alive until run_probe has finished.
 */
#include "discovery/probe.h"

#include <chrono>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace discovery {

namespace asio = boost::asio;
using Udp = asio::ip::udp;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kWaits[] = {0ms, 800ms, 2000ms};

// Never ends by itself: the caller's cancellation stops it at a wait.
asio::awaitable<void> send_schedule(Udp::socket& socket, Transmit transmit) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (auto wait : kWaits) {
        timer.expires_after(wait);
        auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
        if (ec) co_return;
        transmit(socket);
    }
    // Returning here would win the || in run_probe and cancel the receive loop right after the
    // last send; waiting on a time that is never reached keeps it open for late replies.
    timer.expires_at(asio::steady_timer::time_point::max());
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

asio::awaitable<tarvo::Result<void>> receive_loop(Udp::socket& socket, std::size_t buffer_size, Reader read,
                                                  tarvo::async::Sender<Found> found) {
    // One buffer serves each datagram in turn, so whatever the reader returns must own its text,
    // as Found's strings do.
    std::vector<std::uint8_t> buffer(buffer_size);
    for (;;) {
        Udp::endpoint from;
        auto [ec, n] =
            co_await socket.async_receive_from(asio::buffer(buffer), from, asio::as_tuple(asio::use_awaitable));
        if (ec) co_return tarvo::Error(ec.message()).context("receive");
        std::string source = from.address().to_string();
        if (auto f = read(std::span<const std::uint8_t>(buffer.data(), n), source)) found.send(std::move(*f));
    }
}

}  // namespace

asio::awaitable<tarvo::Result<void>> run_probe(Udp::socket& socket, Transmit transmit, std::size_t buffer_size,
                                               Reader read, tarvo::async::Sender<Found> found) {
    using namespace asio::experimental::awaitable_operators;
    auto ended = co_await (send_schedule(socket, std::move(transmit)) ||
                           receive_loop(socket, buffer_size, read, std::move(found)));
    // Index 1 is the receive loop, whose result is the error; index 0 is the schedule, which has
    // no value to pass on.
    if (ended.index() == 1) co_return std::get<1>(std::move(ended));
    co_return tarvo::Result<void>();
}

}  // namespace discovery
