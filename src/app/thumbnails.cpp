#include "app/thumbnails.h"

#include "dahua/requests.h"
#include "events/device_picture.h"
#include "platform/async/join.h"
#include "store/data_dir.h"
#include "store/id.h"

namespace app {

using boost::asio::awaitable;

namespace {

// Whether a picture was sent.
awaitable<bool> fetch_one(ThumbRequest request, std::filesystem::path folder, tarvo::async::Sender<NewThumb> tx,
                          std::stop_token stop, dahua::BodyBudget budget) {
    // The bounded join starts this only when a place is free: a refresh
    // replaced by then sends nothing more.
    if (stop.stop_requested()) co_return false;
    // An id read from the configuration is encoded into the name, so the
    // file stays in the folder; one that names no file gets no thumbnail.
    auto name = store::id_file_name(request.camera_id, "-" + store::new_id() + ".jpg");
    if (!name) co_return false;
    // Its bytes stay in the budget until this ends, right after the send.
    auto picture = co_await dahua::snapshot(std::move(request.device), request.channel, std::move(budget),
                                            dahua::NoRoom::wait);
    if (!picture || stop.stop_requested()) co_return false;
    auto path = folder / *name;
    if (!events::store_picture(path, picture->bytes, request.camera_id)) co_return false;
    // Dropped with its file when the refresh has been replaced meanwhile.
    co_return tx.send(NewThumb{std::move(request.camera_id), ThumbFile(std::move(path))});
}

}  // namespace

ThumbFile::~ThumbFile() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

std::filesystem::path ThumbFile::take() { return std::exchange(path_, {}); }

std::filesystem::path thumbs_folder() { return store::cache_dir() / "thumbs"; }

std::vector<ThumbRequest> thumb_requests(const store::Store& store) {
    std::vector<ThumbRequest> out;
    for (const auto& c : store.cameras) {
        if (c.custom_url && !c.custom_url->empty()) continue;
        if (store.lacks_password(c)) continue;
        out.push_back({c.id, {c.host, c.user, store.password(c.id), c.http_port}, c.channel});
    }
    return out;
}

awaitable<void> fetch_thumbs(std::vector<ThumbRequest> requests, std::filesystem::path folder,
                             tarvo::async::Sender<NewThumb> tx, std::stop_token stop, dahua::BodyBudget budget) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<awaitable<bool>> jobs;
    jobs.reserve(requests.size());
    for (auto& r : requests) jobs.push_back(fetch_one(std::move(r), folder, tx, stop, budget));
    co_await tarvo::async::join_bounded(std::move(jobs), kSnapshotsAtOnce);
}

void apply_thumb(std::map<std::string, std::filesystem::path>& thumbs, NewThumb thumb) {
    auto path = thumb.file.take();
    auto [it, added] = thumbs.try_emplace(std::move(thumb.camera_id), path);
    if (!added) {
        std::error_code ec;
        std::filesystem::remove(it->second, ec);
        it->second = std::move(path);
    }
}

}  // namespace app
