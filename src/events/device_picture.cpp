/*
 * Lets a camera's picture reach the disk only after a chain of checks: JPEG look, readable
 * dimensions, accepted dimensions, room in the folder. The first check that fails ends the chain
 * with false, and the two on dimensions also log a warning through warn_once.
 */
#include "events/device_picture.h"

#include <mutex>
#include <set>
#include <string>

#include "dahua/requests.h"
#include "events/disk_room.h"
#include "platform/log.h"
#include "platform/picture_size.h"
#include "store/write_file.h"

namespace events {
namespace {

// Cameras whose refused picture has been told of in this run.
std::mutex g_lock;
std::set<std::string, std::less<>> g_warned;

// The key is the camera alone, so a later refusal for another reason stays unlogged.
void warn_once(std::string_view camera_id, const std::string& why) {
    {
        // Insertion and test happen under one lock, so of two threads with the same camera only
        // one logs; the lock is released before the log call.
        std::lock_guard g(g_lock);
        if (!g_warned.emplace(camera_id).second) return;
    }
    tarvo::log::events().warn("câmera {}: foto recusada: {}", camera_id, why);
}

}  // namespace

bool store_picture(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   std::string_view camera_id) {
    // Only a picture counts: an error page under status 200 is none.
    if (!dahua::looks_like_jpeg(bytes)) return false;
    auto size = tarvo::jpeg_size(bytes);
    if (!size) {
        warn_once(camera_id, size.error().text());
        return false;
    }
    if (auto fits = tarvo::check_picture(*size); !fits) {
        warn_once(camera_id, fits.error().text());
        return false;
    }
    auto room = room_for(path.parent_path(), bytes.size());
    if (!room) return false;
    return store::write_replacing(
        path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, store::Sync::no);
}

}  // namespace events
