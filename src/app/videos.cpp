// The root view's live video views: keys, the views kept under them, the
// write-back of a tile's zoom and centre, reloading a tile, deleting a camera.
#include <string>

#include "app/tarvo.h"
#include "stream/stream.h"
#include "video/video_view.h"

namespace app {

namespace {

const store::Tile* find_tile(const std::vector<store::Dashboard>& dashboards, std::string_view id) {
    for (const store::Dashboard& d : dashboards) {
        for (const store::Tile& t : d.tiles) {
            if (t.id == id) return &t;
        }
    }
    return nullptr;
}

// The second ":"-separated field of a key: the camera or tile id.
std::string_view key_id(std::string_view key) {
    const auto first = key.find(':');
    if (first == std::string_view::npos) return {};
    const auto rest = key.substr(first + 1);
    return rest.substr(0, rest.find(':'));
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
    case MaxTile: {
        const store::Tile* t = find_tile(store.dashboards, id);
        const store::Quality automatic = place == GridTile ? store::Quality::Sub : store::Quality::Main;
        const store::Quality q = t && t->quality ? *t->quality : automatic;
        return (place == GridTile ? "tile:" : "max:") + sid + ":" + std::string(store::to_string(q));
    }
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
    const std::string key = video_key(where, sid);
    switch (where) {
    case CameraCard:
        return video(key, sid, store::Quality::Sub, 1.0f, 0.5f, 0.5f, holder);
    case CameraPage:
        return video(key, sid, store::Quality::Main, 1.0f, 0.5f, 0.5f, holder);
    case GridTile:
    case MaxTile:
        break;
    }
    const store::Tile* t = find_tile(store.dashboards, sid);
    const store::Quality automatic = where == GridTile ? store::Quality::Sub : store::Quality::Main;
    if (!t) return video(key, {}, automatic, 1.0f, 0.5f, 0.5f, holder);
    return video(key, t->camera_id, t->quality.value_or(automatic), t->zoom, t->cx, t->cy, holder);
}

video::VideoView* Tarvo::video(const std::string& key, std::string_view camera_id, store::Quality quality,
                               float zoom, float cx, float cy, QObject* holder) {
    return videos_.get(key, holder, [&] {
        auto view = std::make_unique<video::VideoView>(store.spec(camera_id, quality), quality, zoom, cx, cy);
        video::VideoView* v = view.get();
        connect(v, &video::VideoView::video_event, this, [this, key, v] { video_changed(key, *v); });
        return view;
    });
}

void Tarvo::video_changed(const std::string& key, const video::VideoView& view) {
    if (!key.starts_with("tile:")) return;
    const std::string_view tile_id = key_id(key);
    for (store::Dashboard& d : store.dashboards) {
        for (store::Tile& t : d.tiles) {
            if (t.id != tile_id) continue;
            t.zoom = view.zoom();
            t.cx = view.cx();
            t.cy = view.cy();
            break;
        }
    }
    schedule_save();
}

void Tarvo::refresh_tile(const QString& tile_id) {
    const std::string id = tile_id.toStdString();
    const store::Tile* t = find_tile(store.dashboards, id);
    if (!t) return;
    for (store::Quality q : {store::Quality::Main, store::Quality::Sub}) {
        if (auto spec = store.spec(t->camera_id, q)) stream::forget(*spec);
    }
    auto old = videos_.take_if([&](const std::string& key) { return key_id(key) == id; });
    ++video_frame_;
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
    redraw();
}

}  // namespace app
