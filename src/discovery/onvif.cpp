/*
 * Ties a UDP socket of its own, a transmit function and parse_ws together into one run of
 * run_probe. The socket lives in this coroutine's frame, so it outlasts the loops that use it by
 * reference.
 */
#include "discovery/onvif.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/this_coro.hpp>

#include "discovery/probe.h"
#include "discovery/udp.h"
#include "discovery/ws_probe.h"
#include "discovery/ws_reply.h"
#include "platform/random.h"

namespace discovery {

namespace asio = boost::asio;
using Udp = asio::ip::udp;

asio::awaitable<tarvo::Result<void>> onvif(tarvo::async::Sender<Found> found) {
    auto socket = udp(co_await asio::this_coro::executor, 0, std::nullopt);
    if (!socket) co_return socket.error();
    Transmit transmit = [](Udp::socket& s) {
        std::string probe = ws_probe(tarvo::uuid_v4());
        boost::system::error_code ec;
        // Taking ec keeps a failed send from throwing, so the schedule goes on to its next
        // transmission.
        s.send_to(asio::buffer(probe), Udp::endpoint(asio::ip::make_address_v4(kWsGroup), kWsPort), 0, ec);
    };
    co_return co_await run_probe(*socket, std::move(transmit), kWsBuffer, parse_ws, std::move(found));
}

}  // namespace discovery
