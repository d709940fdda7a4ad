/*
 * Supplies the socket, the request packet and the reply parser of one discovery probe, and leaves
 * the sending and receiving loop to run_probe.
 */
#include "discovery/dahua.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/this_coro.hpp>

#include "discovery/dh_packet.h"
#include "discovery/dh_reply.h"
#include "discovery/probe.h"
#include "discovery/udp.h"

namespace discovery {

namespace asio = boost::asio;
using Udp = asio::ip::udp;

asio::awaitable<tarvo::Result<void>> dahua(tarvo::async::Sender<Found> found) {
    auto socket = udp(co_await asio::this_coro::executor, 0, std::nullopt);
    if (!socket) co_return socket.error();
    auto packet = dh_packet(kDhRequest);
    // The lambda owns the packet, so it can be sent again on each call.
    Transmit transmit = [packet = std::move(packet)](Udp::socket& s) {
        for (auto address : {kDhGroup, kDhBroadcast}) {
            boost::system::error_code ec;
            // The error code is ignored on purpose of continuing: a failed send to one address
            // neither throws nor skips the other.
            s.send_to(asio::buffer(packet), Udp::endpoint(asio::ip::make_address_v4(address), kDhPort), 0, ec);
        }
    };
    co_return co_await run_probe(*socket, std::move(transmit), kDhBuffer, parse_dh, std::move(found));
}

}  // namespace discovery
