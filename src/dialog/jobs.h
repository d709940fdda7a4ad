// The dialog's work on the network runtime: connection probes, the checks
// of a batch addition and the reading of a recorder's channels. The probes
// and requests of one job run at the same time as the others (an import's
// a few at a time); results come in the order given. Run them with
// tarvo::bridge::spawn on stream::RUNTIME.
#pragma once

#include <cstddef>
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
// none; the first kMaxImportChannels of a longer list, logged), then the sub
// stream of every channel's camera probed, kImportProbesAtOnce at a time:
// the camera of each channel, or its probe's error, in channel order.
inline constexpr std::size_t kImportProbesAtOnce = 8;
boost::asio::awaitable<std::vector<tarvo::Result<store::Camera>>> probe_channels(store::Camera form,
                                                                                  std::string password);

}  // namespace dialog
