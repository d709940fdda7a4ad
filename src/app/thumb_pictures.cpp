/*
 * Keeps a decoded picture per camera, and the one before it while a new file is being decoded.
 * take_file resets an entry when its path changes; picture() starts the decode on demand, and the
 * callback fills the entry and emits changed, so that views ask again.
 */
#include "app/thumb_pictures.h"

#include <QMetaMethod>

namespace app {

void ThumbPictures::show(const std::map<std::string, std::filesystem::path>& thumbs) {
    bool differs = false;
    for (auto it = cameras_.begin(); it != cameras_.end();) {
        if (thumbs.contains(it->first)) {
            ++it;
            continue;
        }
        it = cameras_.erase(it);
        differs = true;
    }
    // With || in place of |=, take_file would be skipped for the cameras after the first change.
    for (const auto& [camera_id, path] : thumbs) differs |= take_file(cameras_[camera_id], path);
    if (differs) emit changed();
}

void ThumbPictures::show_one(const std::string& camera_id, const std::filesystem::path& path) {
    if (take_file(cameras_[camera_id], path)) emit changed();
}

bool ThumbPictures::take_file(Thumb& thumb, const std::filesystem::path& path) {
    if (thumb.path == path) return false;
    // Only a decoded image moves on: if file B is replaced by C before it was decoded, A's picture
    // stays in previous until C's arrives.
    if (!thumb.image.isNull()) thumb.previous = std::move(thumb.image);
    thumb.path = path;
    thumb.image = {};
    thumb.bound = {};
    thumb.unreadable = false;
    thumb.ticket = {};
    return true;
}

QImage ThumbPictures::picture(const std::string& camera_id, QSize bound) {
    auto it = cameras_.find(camera_id);
    if (it == cameras_.end()) return {};
    Thumb& thumb = it->second;
    if (thumb.bound == bound && (!thumb.image.isNull() || thumb.unreadable)) return thumb.image;
    if (thumb.bound != bound || !thumb.ticket.pending()) {
        thumb.bound = bound;
        thumb.ticket = decode_picture(this, thumb.path, bound, [this, camera_id, path = thumb.path](QImage image) {
            // Looked up again, since show() may have erased the entry or a newer path taken its
            // place.
            auto it = cameras_.find(camera_id);
            if (it == cameras_.end() || it->second.path != path) return;
            it->second.image = std::move(image);
            it->second.unreadable = it->second.image.isNull();
            it->second.previous = {};
            emit changed();
        });
    }
    return thumb.image.isNull() ? thumb.previous : thumb.image;
}

void ThumbPictures::disconnectNotify(const QMetaMethod& signal) {
    if (signal != QMetaMethod::fromSignal(&ThumbPictures::changed)) return;
    // Looked at once the disconnection is over: Qt holds a lock meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, signal] {
            if (isSignalConnected(signal)) return;
            for (auto& [camera_id, thumb] : cameras_) {
                if (!thumb.ticket.pending()) continue;
                thumb.ticket = {};
                // With the bound left in place, an image of an older bound would pass for the one
                // given up: 320 decoded, 640 dropped, and picture() at 640 would keep returning
                // the 320 image.
                thumb.bound = {};
            }
        },
        Qt::QueuedConnection);
}

}  // namespace app
