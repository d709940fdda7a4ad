// Camera thumbnails for the dashboards page: one snapshot per camera,
// fetched a few at a time on the network runtime. Each picture is stored as
// it arrives (events::store_picture: a JPEG within the picture bounds, on a
// disk with room) as a new file of the thumbnail folder, and only its path
// travels on to the UI thread, which points the camera at it and deletes
// the file it replaces. A refresh holds no more pictures than it has
// requests running, and their bytes come from the program's budget for
// device pictures in flight (dahua::picture_budget(), shared with the
// event snapshots). A thumbnail whose picture finds the budget full waits
// for room, within its request's time-out (dahua::kSnapshotTimeout, from
// the request's start), ahead of event snapshots asking later: a camera
// gets its thumbnail even while events keep the budget busy. Past the
// time-out it keeps its old one this refresh. A picture whose length the
// device does not give takes room piece by piece and never waits: when the
// budget runs out midway, that camera goes without a new thumbnail.
//
//   std::stop_source stop;                                     // stop.request_stop() when replaced
//   auto [tx, rx] = tarvo::async::unbounded_channel<app::NewThumb>();
//   stream::RUNTIME->spawn(app::fetch_thumbs(app::thumb_requests(store), app::thumbs_folder(), std::move(tx),
//                                            stop.get_token()));
//   ... on the UI thread, for each NewThumb received (bridge::pump):
//   app::apply_thumb(thumbs, std::move(t));
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "dahua/body_budget.h"
#include "dahua/device.h"
#include "platform/async/channel.h"
#include "store/store.h"

namespace app {

struct ThumbRequest {
    std::string camera_id;
    dahua::Device device;
    std::uint32_t channel = 0;
};

// A thumbnail file a refresh wrote: deleted when dropped, unless taken.
// A picture that never reaches the map (its refresh was replaced, the
// root view is gone) leaves no file behind.
class ThumbFile {
public:
    explicit ThumbFile(std::filesystem::path path) : path_(std::move(path)) {}
    ThumbFile(ThumbFile&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    ThumbFile& operator=(ThumbFile&&) = delete;
    ThumbFile(const ThumbFile&) = delete;
    ~ThumbFile();

    // The path; the file is the caller's from now on.
    std::filesystem::path take();

private:
    std::filesystem::path path_;
};

struct NewThumb {
    std::string camera_id;
    ThumbFile file;
};

// "thumbs" in the cache folder (store::cache_dir).
std::filesystem::path thumbs_folder();

// Every camera without a custom RTSP address, in stored order, with its
// password from the vault; a camera whose password the run does not know
// (store::Store::lacks_password) is left out.
std::vector<ThumbRequest> thumb_requests(const store::Store& store);

// Snapshot requests of one refresh running at once, at most: a recorder's
// channels all ask the same device, and each request holds a connection.
inline constexpr std::size_t kSnapshotsAtOnce = 8;

// Creates `folder`, then asks every request's snapshot, kSnapshotsAtOnce at
// a time, each started in request order as an earlier one ends. Each
// picture is stored as it arrives as "{camera id}-{new id}.jpg" in `folder`
// (the camera id written as store::id_file_name writes it) and sent on
// `tx`; a failed request, a body that is no storable picture and a camera
// whose id names no file (empty or too long) send nothing.
// Once `stop` is requested, nothing more is stored or sent and the
// requests not started yet are never sent; those already sent run to their
// end. `tx` is dropped at the end, which closes the channel. The pictures'
// bytes are held in `budget` (as the contract at the top says) until each
// is stored.
boost::asio::awaitable<void> fetch_thumbs(std::vector<ThumbRequest> requests, std::filesystem::path folder,
                                          tarvo::async::Sender<NewThumb> tx, std::stop_token stop = {},
                                          dahua::BodyBudget budget = dahua::picture_budget());

// Points `thumbs` at the new file and deletes the file it replaces.
void apply_thumb(std::map<std::string, std::filesystem::path>& thumbs, NewThumb thumb);

}  // namespace app
