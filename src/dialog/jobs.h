// The dialog's work on the network runtime: connection probes, the checks
// of a batch addition and the reading of a recorder's channels. Every probe
// and request of one job runs at the same time as the others; results come
// in the order given. Run them with tarvo::bridge::spawn on stream::RUNTIME.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/result.h"
#include "store/records.h"
#include "stream/types/stream_spec.h"

namespace dialog {

// The probe of each (host, stream) pair, paired with its host.
boost::asio::awaitable<std::vector<std::pair<std::string, tarvo::Result<std::string>>>> probe_all(
    std::vector<std::pair<std::string, stream::StreamSpec>> targets);

// Per camera of a batch, its main stream probed and its channel titles read
// at once: the camera, named after its first channel title when it has one,
// or the probe's error.
boost::asio::awaitable<std::vector<tarvo::Result<store::Camera>>> check_batch(std::vector<store::Camera> cameras,
                                                                               std::string password);

// The recorder's channel titles (channels 1 to 16 "Canal {n}" when it gives
// none), then the sub stream of every channel's camera probed at once: the
// camera of each channel, or its probe's error, in channel order.
boost::asio::awaitable<std::vector<tarvo::Result<store::Camera>>> probe_channels(store::Camera form,
                                                                                  std::string password);

}  // namespace dialog
