// The time of an event as the events page shows it.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// `ts` (seconds since 1970-01-01 UTC) in the computer's local time zone as
// "%d/%m %H:%M:%S"; empty when no date can hold it.
std::string event_time_text(std::uint64_t ts);

}  // namespace app
