// Which lines of a device's event stream become events: a start or pulse
// (not an end), of a code that is not device housekeeping, on a channel of
// a watched camera, and not a repeat of the same camera and code within the
// repeat window.
//
//   events::EventFilter filter(channels, std::chrono::seconds(15));
//   if (auto hit = filter.accept(line, RecentEvents::Clock::now())) ... hit->camera_id
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dahua/parsers.h"
#include "events/recent_events.h"

namespace events {

// (channel counted from 1, camera id) of the device's watched cameras.
using Channels = std::vector<std::pair<std::uint32_t, std::string>>;

// Codes that are never events of a camera (device housekeeping).
bool ignored_code(std::string_view code);

class EventFilter {
public:
    struct Hit {
        std::uint32_t channel;
        std::string camera_id;
    };

    EventFilter(Channels channels, RecentEvents::Clock::duration repeat_window)
        : channels_(std::move(channels)), recent_(repeat_window) {}

    // The camera the line is an event of, remembered for the repeat window;
    // none for a line to skip.
    std::optional<Hit> accept(const dahua::EventLine& line, RecentEvents::Clock::time_point now);

    const RecentEvents& recent() const { return recent_; }

private:
    Channels channels_;
    RecentEvents recent_;
};

}  // namespace events
