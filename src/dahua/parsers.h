// Readers of the two text formats devices send: the ChannelTitle
// configuration reply and the lines of the event stream. Pure; what they
// cannot read is skipped or gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dahua {

struct ChannelTitle {
    std::uint32_t channel = 0;  // counted from 1
    std::string name;
    bool operator==(const ChannelTitle&) const = default;
};

// Bytes of an event line's code and action kept at most: what lies beyond
// is cut off at a character boundary.
inline constexpr std::size_t kMaxEventText = 256;

// One parsed event line; the device counts channels from 0 in `index`.
struct EventLine {
    std::string code;
    std::string action;
    std::uint32_t index = 0;
    bool operator==(const EventLine&) const = default;
};

// Every "table.ChannelTitle[N].Name=..." line, in reply order, as channel
// N + 1 and the trimmed name.
std::vector<ChannelTitle> parse_titles(std::string_view text);

// "...Code=X;action=Y;index=N;data={...}": the code, action and index read
// from "Code=" on, up to a "data" part, the code and action cut to
// kMaxEventText bytes. None without a code. `line` is UTF-8.
std::optional<EventLine> parse_event(std::string_view line);

}  // namespace dahua
