#include "events/recent_events.h"

#include <algorithm>

namespace events {

bool RecentEvents::accept(std::string_view camera_id, std::string_view code, Clock::time_point now) {
    auto key = std::make_pair(std::string(camera_id), std::string(code));
    auto it = last_.find(key);
    if (it != last_.end()) {
        if (now - it->second < window_) return false;
        it->second = now;
        return true;
    }
    if (last_.size() >= sweep_at_) sweep(now);
    last_.emplace(std::move(key), now);
    return true;
}

void RecentEvents::sweep(Clock::time_point now) {
    std::erase_if(last_, [&](const auto& entry) { return now - entry.second >= window_; });
    // Sweeping again only after the map has doubled keeps the cost per event
    // constant when most entries are still fresh.
    sweep_at_ = std::max(kSweepAbove, last_.size() * 2);
}

}  // namespace events
