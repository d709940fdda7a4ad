// The root view's live video views: keys, the views kept under them, the
// write-back of a tile's zoom and centre, reloading a tile, deleting a camera.
#include <string>

#include "app/tarvo.h"
#include "app/video_request.h"
#include "stream/stream.h"
#include "video/video_view.h"

namespace app {

namespace {

// The first tile with the id on any dashboard, or null.
const store::Tile* find_tile(const std::vector<store::Dashboard>& dashboards, std::string_view id) {
    for (const store::Dashboard& d : dashboards) {
        if (const store::Tile* t = placement::find_tile(d, id)) return t;
    }
    return nullptr;
}

// The tile a grid or maximised place shows, or null, and the quality of
// its picture: the tile's own, else Sub on the grid and Main maximised.
struct TileVideo {
    const store::Tile* tile;
    store::Quality quality;
};

TileVideo tile_video(const std::vector<store::Dashboard>& dashboards, Tarvo::VideoPlace place,
                     std::string_view tile_id) {
    const store::Tile* t = find_tile(dashboards, tile_id);
    const store::Quality automatic = place == Tarvo::GridTile ? store::Quality::Sub : store::Quality::Main;
    return {t, t && t->quality ? *t->quality : automatic};
}

std::string tile_key(Tarvo::VideoPlace place, std::string_view tile_id, store::Quality quality) {
    return (place == Tarvo::GridTile ? "tile:" : "max:") + std::string(tile_id) + ":" +
           std::string(store::to_string(quality));
}

// The second ":"-separated field of a key: the camera or tile id.
std::string_view key_id(std::string_view key) {
    const auto first = key.find(':');
    if (first == std::string_view::npos) return {};
    const auto rest = key.substr(first + 1);
    return rest.substr(0, rest.find(':'));
}

// A stream no session feeds: "connecting" while the vault is being read,
// else failed with kNoPasswordText.
std::shared_ptr<stream::Stream> idle_stream(bool connecting) {
    auto slot = stream::FrameSlot::make();
    if (!connecting) slot->set_status(stream::Status::failed(std::string(Tarvo::kNoPasswordText)));
    return std::make_shared<stream::Stream>(std::move(slot), tarvo::async::AbortHandle());
}

// The shared stream of a camera's picture, opened under the camera's name,
// which its log lines carry: an address they must hide still tells which
// camera failed. Null without a camera.
std::shared_ptr<stream::Stream> live_stream(const store::Store& store, const store::Camera* camera,
                                            store::Quality quality) {
    if (!camera) return nullptr;
    auto spec = store.spec(camera->id, quality);
    return spec ? stream::open(std::move(*spec), camera->name) : nullptr;
}

}  // namespace

std::string Tarvo::video_key(VideoPlace place, std::string_view id) const {
    const std::string sid(id);
    switch (place) {
    case CameraCard:
        return "cam:" + sid + ":sub";
    case CameraPage:
        return "cam:" + sid + ":main";
    case GridTile:
    case MaxTile:
        return tile_key(place, id, tile_video(store.dashboards, place, id).quality);
    }
    return {};
}

QObject* Tarvo::video_for(QObject* holder, int place, const QString& id) {
    if (!holder) return nullptr;
    if (id.isEmpty() || place < CameraCard || place > MaxTile) {
        videos_.release(holder);
        return nullptr;
    }
    const auto where = static_cast<VideoPlace>(place);
    const std::string sid = id.toStdString();
    switch (where) {
    case CameraCard:
        return video(video_key(where, sid), sid, store::Quality::Sub, 1.0f, 0.5f, 0.5f, holder);
    case CameraPage:
        return video(video_key(where, sid), sid, store::Quality::Main, 1.0f, 0.5f, 0.5f, holder);
    case GridTile:
    case MaxTile:
        break;
    }
    const auto [t, quality] = tile_video(store.dashboards, where, sid);
    const std::string key = tile_key(where, sid, quality);
    if (!t) return video(key, {}, quality, 1.0f, 0.5f, 0.5f, holder);
    return video(key, t->camera_id, quality, t->zoom, t->cx, t->cy, holder);
}

video::VideoView* Tarvo::video(const std::string& key, std::string_view camera_id, store::Quality quality,
                               float zoom, float cx, float cy, QObject* holder) {
    return videos_.get(key, holder, [&] {
        // A picture waiting for its password shows "connecting" on a slot
        // no session feeds; it starts over once the vault is settled. One
        // whose password the run cannot have says so on such a slot.
        const store::Camera* camera = find_camera(store.cameras, camera_id);
        const bool waits = waits_for_vault(camera_id);
        auto view = std::make_unique<video::VideoView>(
            waits || (camera && store.lacks_password(*camera)) ? idle_stream(waits)
                                                               : live_stream(store, camera, quality),
            quality, zoom, cx, cy);
        video::VideoView* v = view.get();
        connect(v, &video::VideoView::video_event, this, [this, key, v] { video_changed(key, *v); });
        return view;
    });
}

void Tarvo::video_changed(const std::string& key, const video::VideoView& view) {
    if (!key.starts_with("tile:")) return;
    const std::string_view tile_id = key_id(key);
    for (store::Dashboard& d : store.dashboards) {
        if (store::Tile* t = placement::find_tile(d, tile_id)) {
            t->zoom = view.zoom();
            t->cx = view.cx();
            t->cy = view.cy();
        }
    }
    schedule_save();
}

bool Tarvo::refresh_tile(const QString& tile_id) {
    const std::string id = tile_id.toStdString();
    const store::Tile* t = find_tile(store.dashboards, id);
    if (!t) return false;
    for (store::Quality q : {store::Quality::Main, store::Quality::Sub}) {
        if (auto spec = store.spec(t->camera_id, q)) stream::forget(*spec);
    }
    renew_videos([&](const std::string& key) { return key_id(key) == id; });
    return true;
}

void Tarvo::restart_videos(const std::function<bool(std::string_view camera_id)>& of) {
    renew_videos([&](const std::string& key) {
        std::string_view id = key_id(key);
        if (key.starts_with("cam:")) return of(id);
        const store::Tile* t = find_tile(store.dashboards, id);
        return t && of(t->camera_id);
    });
}

void Tarvo::renew_videos(const std::function<bool(const std::string& key)>& match) {
    auto old = videos_.take_if(match);
    for (QObject* holder : videos_.holders_if(match)) {
        if (auto* request = qobject_cast<VideoRequest*>(holder)) request->ask();
    }
    redraw();
    // The holders have their new views now; the old ones go once this turn
    // is over.
    for (auto& view : old) view.release()->deleteLater();
}

video::VideoView* Tarvo::kept_video(std::string_view key) const { return videos_.find(key); }

std::vector<std::string> Tarvo::video_keys() const { return videos_.keys(); }

void Tarvo::remove_camera(const QString& camera_id) {
    store.remove_camera(camera_id.toStdString());
    store.save();
    restart_watchers();
    redraw();
}

}  // namespace app
