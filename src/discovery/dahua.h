// The DHDiscover probe: sends the DHDiscover.search request (dh_packet) three
// times to 239.255.255.251 and 255.255.255.255 on port 37810 from a socket of
// its own (discovery::udp, port 0, no group), and sends a Found with source
// "Intelbras" for every reply it reads (parse_dh, 8,192-byte buffer).
// Runs until cancelled; ends early only when the socket cannot be made or a
// receive fails, with that error. Run it with a time limit, as
// discovery::scan does.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "discovery/found.h"
#include "platform/async/channel.h"
#include "platform/result.h"

namespace discovery {

inline constexpr std::size_t kDhBuffer = 8192;

boost::asio::awaitable<tarvo::Result<void>> dahua(tarvo::async::Sender<Found> found);

}  // namespace discovery
