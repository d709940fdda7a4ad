/*
 * Turns epoch seconds into local time text with the zone tzset last loaded, since localtime_r
 * itself need not read it again.
 */
#include "app/event_time.h"

#include <ctime>
#include <limits>

namespace app {

void read_time_zone() { ::tzset(); }

std::string event_time_text(std::uint64_t ts) {
    // A larger value would not survive the cast to time_t.
    if (ts > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) return {};
    std::time_t t = static_cast<std::time_t>(ts);
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%d/%m %H:%M:%S", &local);
    return std::string(text, n);
}

}  // namespace app
