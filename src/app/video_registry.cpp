/*
 * Joins two maps: the views by key, and the key each holder last asked for. Holds change at once,
 * while a view that loses its last holder stays until a queued sweep compares both maps. Taking
 * views out leaves the holds alone, so a caller can still list the holders concerned and have them
 * ask again. Nothing here locks, so calls belong on the registry's own thread.
 */
#include "app/video_registry.h"

#include <algorithm>
#include <unordered_set>

#include "video/video_view.h"

namespace app {

VideoRegistry::VideoRegistry(QObject* parent) : QObject(parent) {}

VideoRegistry::~VideoRegistry() = default;

video::VideoView* VideoRegistry::get(const std::string& key, QObject* holder, const Make& make) {
    auto it = views_.find(key);
    if (it == views_.end()) {
        std::unique_ptr<video::VideoView> view = make();
        it = views_.emplace(key, std::move(view)).first;
    }
    // A view asked for without holder, or the key a holder left, is settled
    // at the end of the turn; a holder asking again for its key changes
    // nothing.
    bool settle = true;
    if (holder) {
        auto [hold, first] = holds_.try_emplace(holder, key);
        if (first) {
            // Connected once, with the holder's first key; a later change of key keeps this
            // connection.
            connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); });
        } else if (hold->second != key) {
            hold->second = key;
        } else {
            settle = false;
        }
    }
    if (settle) schedule_sweep();
    return it->second.get();
}

void VideoRegistry::release(QObject* holder) {
    // An unknown holder changes nothing, so a second release queues no sweep.
    if (holds_.erase(holder) == 0) return;
    disconnect(holder, &QObject::destroyed, this, nullptr);
    schedule_sweep();
}

std::vector<std::unique_ptr<video::VideoView>> VideoRegistry::take_if(
    const std::function<bool(const std::string&)>& match) {
    std::vector<std::unique_ptr<video::VideoView>> out;
    for (auto it = views_.begin(); it != views_.end();) {
        if (match(it->first)) {
            out.push_back(std::move(it->second));
            it = views_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::vector<QObject*> VideoRegistry::holders_if(const std::function<bool(const std::string&)>& match) const {
    std::vector<QObject*> out;
    for (const auto& [holder, key] : holds_) {
        if (match(key)) out.push_back(holder);
    }
    return out;
}

void VideoRegistry::schedule_sweep() {
    if (sweep_pending_) return;
    sweep_pending_ = true;
    // Queued, so it runs from the event loop and not inside the call that asked; Qt drops it if
    // the registry is destroyed first.
    QMetaObject::invokeMethod(this, [this] { sweep(); }, Qt::QueuedConnection);
}

void VideoRegistry::sweep() {
    // Cleared before any view is destroyed, so a release set off by a destructor can queue the
    // next sweep.
    sweep_pending_ = false;
    // Views into the strings of holds_, which stay valid because the loop below changes only
    // views_.
    std::unordered_set<std::string_view> held;
    for (const auto& [holder, key] : holds_) held.insert(key);
    std::vector<std::unique_ptr<video::VideoView>> gone;
    for (auto it = views_.begin(); it != views_.end();) {
        if (held.contains(it->first)) {
            ++it;
        } else {
            gone.push_back(std::move(it->second));
            it = views_.erase(it);
        }
    }
    // Destroyed here, after the map is consistent: a view's stream may be
    // the last holder of its session.
    gone.clear();
}

video::VideoView* VideoRegistry::find(std::string_view key) const {
    auto it = views_.find(std::string(key));
    return it == views_.end() ? nullptr : it->second.get();
}

std::vector<std::string> VideoRegistry::keys() const {
    std::vector<std::string> out;
    out.reserve(views_.size());
    for (const auto& [key, view] : views_) out.push_back(key);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace app
