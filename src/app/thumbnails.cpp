#include "app/thumbnails.h"

#include <fstream>

#include "dahua/requests.h"
#include "platform/async/join.h"
#include "store/data_dir.h"
#include "store/id.h"

namespace app {

using boost::asio::awaitable;

namespace {

awaitable<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>> fetch_one(ThumbRequest request,
                                                                                      std::stop_token stop) {
    // The bounded join starts this only when a place is free: a refresh
    // replaced by then sends nothing more.
    if (stop.stop_requested()) co_return std::make_pair(std::move(request.camera_id), std::nullopt);
    auto picture = co_await dahua::snapshot(std::move(request.device), request.channel);
    if (!picture) co_return std::make_pair(std::move(request.camera_id), std::nullopt);
    co_return std::make_pair(std::move(request.camera_id), std::optional(std::move(*picture)));
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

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

awaitable<ThumbResults> fetch_thumbs(std::vector<ThumbRequest> requests, std::stop_token stop) {
    std::vector<awaitable<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>>> jobs;
    jobs.reserve(requests.size());
    for (auto& r : requests) jobs.push_back(fetch_one(std::move(r), stop));
    co_return co_await tarvo::async::join_bounded(std::move(jobs), kSnapshotsAtOnce);
}

void apply_thumbs(std::map<std::string, std::filesystem::path>& thumbs, const std::filesystem::path& folder,
                  ThumbResults results) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (auto& [camera_id, picture] : results) {
        if (!picture || !dahua::looks_like_jpeg(*picture)) continue;
        // An id read from the configuration must not lead the file out of the folder.
        if (!store::id_fits_file_name(camera_id)) continue;
        auto path = folder / (camera_id + "-" + store::new_id() + ".jpg");
        if (!write_file(path, *picture)) continue;
        auto [it, added] = thumbs.try_emplace(camera_id, path);
        if (!added) {
            std::filesystem::remove(it->second, ec);
            it->second = path;
        }
    }
}

}  // namespace app
