// RTSP session options for a stream: its credentials (only when a user is
// given) and the user agent "Tarvo".
#pragma once

#include "platform/rtsp/types.h"
#include "stream/types/stream_spec.h"

namespace stream {

tarvo::rtsp::SessionOptions session_options(const StreamSpec& spec);

}  // namespace stream
