// What the two discovery probes share: three transmissions after waits of
// 0, 800 and 2,000 ms (about 0, 0.8 and 2.8 s from the start), and beside
// them a loop that receives datagrams into a buffer of a fixed size (a
// longer one is cut), reads each with the probe's reader and sends every
// Found on the channel (dropped when the receiver is gone). Send failures
// are the transmit function's to ignore. The probe ends only when it is
// cancelled or a receive fails (that error is its result); after the third
// transmission the schedule stays idle.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "discovery/found.h"
#include "platform/async/channel.h"
#include "platform/result.h"

namespace discovery {

using Reader = std::optional<Found> (*)(std::span<const std::uint8_t> datagram, std::string_view source);

// Sends one transmission on the socket; errors are ignored.
using Transmit = std::function<void(boost::asio::ip::udp::socket&)>;

boost::asio::awaitable<tarvo::Result<void>> run_probe(boost::asio::ip::udp::socket& socket, Transmit transmit,
                                                      std::size_t buffer_size, Reader read,
                                                      tarvo::async::Sender<Found> found);

}  // namespace discovery
