// Identifiers of cameras, dashboards, tiles and events.
#pragma once

#include <string>
#include <string_view>

namespace store {

// 12 lower-case hex characters of 48 random bits, the same as the first 12
// of the simple form of a random version-4 UUID (whose fixed bits come
// later). Ends the program when the system's random source fails.
std::string new_id();

// Whether an id read from the configuration or the event log may be used as
// (part of) a file name: it must not be able to leave its folder, so it holds
// no "/", "\\", ".." or NUL.
bool id_fits_file_name(std::string_view id);

}  // namespace store
