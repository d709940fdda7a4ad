// One connection to a device's event stream
// ("/cgi-bin/eventManager.cgi?action=attach&codes=[All]&heartbeat=5").
//
//   auto end = co_await dahua::watch_events(device, [](const dahua::EventLine& e) { ... });
//
// The handler gets every line that parse_event reads as an event, in stream
// order. The call returns when the connection ends: with an error (request
// failure, a response header not in within the read window, read failure,
// no data for the read window) or without one (the body ended).
#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "dahua/device.h"
#include "dahua/parsers.h"
#include "platform/result.h"

namespace dahua {

inline constexpr const char* kEventPath = "/cgi-bin/eventManager.cgi?action=attach&codes=[All]&heartbeat=5";
inline constexpr auto kReadWindow = std::chrono::seconds(30);
// The outermost text of the error after a read window without data.
inline constexpr const char* kNoHeartbeat = "sem heartbeat há 30s";

// `read_window` bounds each request's wait for its response header (the
// first and a retry with credentials alike) and each wait for the next
// piece of the body; tests shorten it, the program keeps kReadWindow.
boost::asio::awaitable<tarvo::Result<void>> watch_events(Device device,
                                                         std::function<void(const EventLine&)> handler,
                                                         std::chrono::steady_clock::duration read_window = kReadWindow);

}  // namespace dahua
