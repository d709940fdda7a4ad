/*
 * Builds a UDP socket step by step and turns the first step that fails into an error naming it.
 * The order matters: the options for sharing an address and port must be set before bind to have
 * effect on it, and the group is joined last, on the bound socket.
 */
#include "discovery/udp.h"

#include <sys/socket.h>

#include <boost/asio/detail/socket_option.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/socket_base.hpp>

namespace discovery {

namespace asio = boost::asio;
using Udp = asio::ip::udp;
using tarvo::Error;

namespace {

using reuse_port = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

Error failed(const char* step, const boost::system::error_code& ec) {
    return Error(ec.message()).context(step).context("udp socket");
}

}  // namespace

tarvo::Result<Udp::socket> udp(const asio::any_io_executor& executor, std::uint16_t port,
                               std::optional<asio::ip::address_v4> group) {
    Udp::socket socket(executor);
    // The calls that take ec report a failure through it instead of throwing, so each if below
    // both runs its step and tests it.
    boost::system::error_code ec;
    // Every early return below closes the socket with it.
    if (socket.open(Udp::v4(), ec)) return failed("socket", ec);
    if (socket.set_option(asio::socket_base::reuse_address(true), ec)) return failed("SO_REUSEADDR", ec);
    if (socket.set_option(reuse_port(true), ec)) return failed("SO_REUSEPORT", ec);
    if (socket.set_option(asio::socket_base::broadcast(true), ec)) return failed("SO_BROADCAST", ec);
    if (socket.non_blocking(true, ec)) return failed("non-blocking", ec);
    if (socket.bind(Udp::endpoint(asio::ip::address_v4::any(), port), ec)) return failed("bind", ec);
    // Replies sent straight to the socket's own port arrive without this; membership is needed
    // only for datagrams addressed to the group.
    if (group) {
        if (socket.set_option(asio::ip::multicast::join_group(*group, asio::ip::address_v4::any()), ec))
            return failed("multicast join", ec);
    }
    return socket;
}

}  // namespace discovery
