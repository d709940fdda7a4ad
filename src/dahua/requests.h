// The device requests besides the event stream: one JPEG snapshot of a
// channel and the names a recorder gives its channels. Both run in a
// coroutine (callers use stream::RUNTIME) and log nothing.
//
//   auto jpeg = co_await dahua::snapshot(device, 1, dahua::picture_budget(), dahua::NoRoom::fail);
//   ... jpeg->bytes: body bytes, not checked; the budget's bytes go back with *jpeg
//   auto titles = co_await dahua::channel_titles(device);
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "dahua/device.h"
#include "dahua/http.h"
#include "dahua/parsers.h"
#include "platform/result.h"

namespace dahua {

inline constexpr auto kSnapshotTimeout = std::chrono::seconds(8);
inline constexpr auto kTitlesTimeout = std::chrono::seconds(6);
// Replies larger than these are errors, so a device cannot fill our memory.
inline constexpr std::size_t kMaxSnapshot = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxTitles = 1024 * 1024;

// "/cgi-bin/snapshot.cgi?channel=N" (channel counted from 1): the body
// bytes as received, whatever they are, held in `budget` (Response::body).
// `timeout` bounds the whole request, a wait for room included.
boost::asio::awaitable<tarvo::Result<Body>> snapshot(Device device, std::uint32_t channel, BodyBudget budget,
                                                     NoRoom no_room,
                                                     std::chrono::steady_clock::duration timeout = kSnapshotTimeout);

// The ChannelTitle configuration, decoded as UTF-8 (invalid sequences
// replaced) and read with parse_titles.
boost::asio::awaitable<tarvo::Result<std::vector<ChannelTitle>>> channel_titles(Device device);

// Whether bytes can be a JPEG picture: they start with FF D8.
bool looks_like_jpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace dahua
