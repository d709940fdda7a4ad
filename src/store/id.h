// Identifiers of cameras, dashboards, tiles and events.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// 12 lower-case hex characters of 48 random bits, the same as the first 12
// of the simple form of a random version-4 UUID (whose fixed bits come
// later). Ends the program when the system's random source fails.
std::string new_id();

// The longest file name, in bytes, the file systems take.
inline constexpr std::size_t kMaxFileName = 255;

// The file name made of an id read from the configuration or the event log
// followed by `suffix` (the caller's own, e.g. ".jpg"). Letters and digits
// (ASCII), "-", "_" and "." stand for themselves, but for a "." at the
// start; every other byte is written as "%" and two upper-case hex digits,
// so the name holds no "/", NUL, control or format character, never starts
// with "." (so it is neither "." nor ".." nor hidden), and distinct ids give
// distinct names. None for an empty id and for a name that would pass
// kMaxFileName bytes: such an id names no file.
//
//   store::id_file_name("0123456789ab", ".jpg")   // "0123456789ab.jpg"
//   store::id_file_name("../x\n", ".jpg")         // "%2E.%2Fx%0A.jpg"
std::optional<std::string> id_file_name(std::string_view id, std::string_view suffix);

}  // namespace store
