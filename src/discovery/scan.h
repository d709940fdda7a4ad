// The network scan: both discovery probes (dahua and onvif) at once, each
// under a time limit of `duration` counted from the start of the scan. Every
// Found goes to `found` the moment its reply has been read. When both probes
// have ended, scan returns and every copy of the sender it held is gone, so
// the receiving side sees the channel end right after the last Found: that
// is how the caller learns the scan is over. A probe that fails (its socket
// cannot be made, a receive fails) ends alone and silently; the other runs
// its full time. Never fails; nothing is logged.
//
//   auto [tx, rx] = tarvo::async::unbounded_channel<discovery::Found>();
//   stream::RUNTIME->spawn(discovery::scan(std::chrono::seconds(4), std::move(tx)));
//   while (auto found = co_await rx.recv()) { ... }   // none: the scan is over
//
// Its sockets belong to the executor it runs on.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

#include "discovery/found.h"
#include "platform/async/channel.h"
#include "platform/result.h"

namespace discovery {

boost::asio::awaitable<void> scan(std::chrono::steady_clock::duration duration, tarvo::async::Sender<Found> found);

// What scan does, for any two probes: each gets its own copy of the sender
// and runs until it ends or the duration from the start has passed.
using Probe = boost::asio::awaitable<tarvo::Result<void>> (*)(tarvo::async::Sender<Found>);
boost::asio::awaitable<void> run_probes(std::chrono::steady_clock::duration duration,
                                        tarvo::async::Sender<Found> found, Probe first, Probe second);

}  // namespace discovery
