// The UDP socket both discovery probes send from and read replies on.
//
//   auto socket = discovery::udp(co_await boost::asio::this_coro::executor, 0, std::nullopt);
//   if (!socket) co_return socket.error();
//
// The socket has SO_REUSEADDR, SO_REUSEPORT and SO_BROADCAST on (set in that
// order), is non-blocking, bound to 0.0.0.0 and `port` (0: a free port the
// system picks), and has joined `group` on the default interface when one
// is given. A failing step gives its error; the socket is closed then.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/udp.hpp>

#include "platform/result.h"

namespace discovery {

tarvo::Result<boost::asio::ip::udp::socket> udp(const boost::asio::any_io_executor& executor, std::uint16_t port,
                                                std::optional<boost::asio::ip::address_v4> group);

}  // namespace discovery
