// The watcher's memory of accepted events, to skip a repeat of the same
// camera and code within a window. Entries older than the window are
// forgotten once it holds many, so endless distinct codes cannot grow it
// without bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace events {

class RecentEvents {
public:
    using Clock = std::chrono::steady_clock;
    // Entries kept before old ones are swept out.
    static constexpr std::size_t kSweepAbove = 4096;

    explicit RecentEvents(Clock::duration window) : window_(window) {}

    // True (and remembered at `now`) unless the same camera and code was
    // accepted less than the window before. A skipped repeat does not move
    // the window.
    bool accept(std::string_view camera_id, std::string_view code, Clock::time_point now);

    std::size_t size() const { return last_.size(); }

private:
    void sweep(Clock::time_point now);

    Clock::duration window_;
    std::map<std::pair<std::string, std::string>, Clock::time_point> last_;
    std::size_t sweep_at_ = kSweepAbove;
};

}  // namespace events
