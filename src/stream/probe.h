// Connection probe: one DESCRIBE (at most 6 s) and a short description of
// the first H.264/H.265 video stream, e.g. "H264 1920x1080", or "H265" alone
// when the description carries no parameter sets. Never sets up or plays.
// Runs on the executor of the coroutine that awaits it.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/result.h"
#include "stream/types/stream_spec.h"

namespace stream {

boost::asio::awaitable<tarvo::Result<std::string>> probe(StreamSpec spec);

}  // namespace stream
