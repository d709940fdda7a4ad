// The time of an event as the events page shows it.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Reads the computer's local time zone (TZ, else the system's) as it is now.
// Reading it looks at the zone's file: do it once before many times.
void read_time_zone();

// `ts` (seconds since 1970-01-01 UTC) in the local time zone last read, as
// "%d/%m %H:%M:%S"; empty when no date can hold it.
std::string event_time_text(std::uint64_t ts);

}  // namespace app
