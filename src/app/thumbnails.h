// Camera thumbnails for the dashboards page: one snapshot per camera,
// fetched all at once on the network runtime, each valid picture written as
// a new file of the thumbnail folder that replaces the camera's older one.
//
//   auto job = app::fetch_thumbs(app::thumb_requests(store));        // on stream::RUNTIME
//   ... on the UI thread with the job's result:
//   app::apply_thumbs(thumbs, app::thumbs_folder(), std::move(results));
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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

// "thumbs" in the data folder.
std::filesystem::path thumbs_folder();

// Every camera without a custom RTSP address, in stored order, with its
// password from the vault; a camera whose password the run does not know
// (store::Store::lacks_password) is left out.
std::vector<ThumbRequest> thumb_requests(const store::Store& store);

// All snapshots at once; failures become none.
boost::asio::awaitable<ThumbResults> fetch_thumbs(std::vector<ThumbRequest> requests);

// Writes each result that is a JPEG picture as "{camera id}-{new id}.jpg" in
// `folder` (created first), points `thumbs` at it and deletes the file it
// replaces. A camera without a new picture keeps its old one; so does one
// whose id could not be part of a file name.
void apply_thumbs(std::map<std::string, std::filesystem::path>& thumbs, const std::filesystem::path& folder,
                  ThumbResults results);

}  // namespace app
