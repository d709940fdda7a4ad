// The WS-Discovery probe: sends the NetworkVideoTransmitter Probe (ws_probe)
// three times to 239.255.255.250:3702, each with a fresh random UUID as its
// message id, from a socket of its own (discovery::udp, port 0, no group),
// and sends a Found with source "ONVIF" for every reply it reads (parse_ws,
// 65,536-byte buffer). Runs until cancelled; ends early only when the socket
// cannot be made or a receive fails, with that error. Run it with a time
// limit, as discovery::scan does.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "discovery/found.h"
#include "platform/async/channel.h"
#include "platform/result.h"

namespace discovery {

inline constexpr std::size_t kWsBuffer = 65536;

boost::asio::awaitable<tarvo::Result<void>> onvif(tarvo::async::Sender<Found> found);

}  // namespace discovery
