// Camera thumbnails for the dashboards page: one snapshot per camera,
// fetched a few at a time on the network runtime, each valid picture written
// as a new file of the thumbnail folder that replaces the camera's older one.
//
//   std::stop_source stop;                                            // stop.request_stop() when replaced
//   auto job = app::fetch_thumbs(app::thumb_requests(store), stop.get_token());  // on stream::RUNTIME
//   ... on the UI thread with the job's result:
//   app::apply_thumbs(thumbs, app::thumbs_folder(), std::move(results));
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "dahua/device.h"
#include "store/store.h"

namespace app {

struct ThumbRequest {
    std::string camera_id;
    dahua::Device device;
    std::uint32_t channel = 0;
};

// (camera id, snapshot bytes or none when the request failed), in request order.
using ThumbResults = std::vector<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>>;

// "thumbs" in the cache folder (store::cache_dir).
std::filesystem::path thumbs_folder();

// Every camera without a custom RTSP address, in stored order, with its
// password from the vault; a camera whose password the run does not know
// (store::Store::lacks_password) is left out.
std::vector<ThumbRequest> thumb_requests(const store::Store& store);

// Snapshot requests of one refresh running at once, at most: a recorder's
// channels all ask the same device, and each request holds a connection.
inline constexpr std::size_t kSnapshotsAtOnce = 8;

// Every request's snapshot, kSnapshotsAtOnce at a time, each started in
// request order as an earlier one ends; failures become none. Once `stop`
// is requested, the requests not started yet are never sent and give none;
// those already sent run to their end.
boost::asio::awaitable<ThumbResults> fetch_thumbs(std::vector<ThumbRequest> requests, std::stop_token stop = {});

// Writes each result that is a JPEG picture as "{camera id}-{new id}.jpg" in
// `folder` (created first), points `thumbs` at it and deletes the file it
// replaces. A camera without a new picture keeps its old one; so does one
// whose id could not be part of a file name.
void apply_thumbs(std::map<std::string, std::filesystem::path>& thumbs, const std::filesystem::path& folder,
                  ThumbResults results);

}  // namespace app
