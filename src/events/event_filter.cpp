/*
 * Narrows a device's event lines to those worth recording: the checks on action, code and channel
 * keep no state and run first, and the repeat memory is asked last.
 */
#include "events/event_filter.h"

#include <algorithm>
#include <array>

namespace events {
namespace {

constexpr std::array<std::string_view, 13> kIgnoredCodes = {
    "Heartbeat",   "TimeChange",   "NTPAdjustTime",   "RtspSessionDisconnect", "NewFile",
    "Upgrade",     "Reboot",       "LoginFailure",    "SystemState",           "StorageChange",
    "UpdateFile",  "IntelliFrame", "InterVideoAccess"};

}  // namespace

bool ignored_code(std::string_view code) {
    return std::find(kIgnoredCodes.begin(), kIgnoredCodes.end(), code) != kIgnoredCodes.end();
}

std::optional<EventFilter::Hit> EventFilter::accept(const dahua::EventLine& line, RecentEvents::Clock::time_point now) {
    if (line.action != "Start" && line.action != "Pulse") return std::nullopt;
    if (ignored_code(line.code)) return std::nullopt;
    if (line.index == UINT32_MAX) return std::nullopt;  // no channel number after it
    // The line's index counts from 0 and the watched channels from 1, so index 0 looks up channel
    // 1.
    std::uint32_t channel = line.index + 1;
    auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.first == channel; });
    if (it == channels_.end()) return std::nullopt;
    // Accepting also stores the time, so a line dropped by an earlier check neither starts a
    // repeat window nor takes an entry.
    if (!recent_.accept(it->second, line.code, now)) return std::nullopt;
    return Hit{channel, it->second};
}

}  // namespace events
