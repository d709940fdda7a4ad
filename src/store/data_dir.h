// The folders in which Tarvo keeps its files, placed as the freedesktop
// base-directory rules say.
//
//   store::move_old_data_dir();          // once, at start, before the rest
//   auto config = store::data_dir() / "config.json";
//   auto thumbs = store::cache_dir() / "thumbs";
#pragma once

#include <filesystem>

namespace store {

// The data folder: "Tarvo" inside $XDG_DATA_HOME, or inside
// "<home>/.local/share" when that variable is unset, empty or not an
// absolute path; "Tarvo" inside the current folder when no home folder is
// known. While that folder does not exist and the one earlier versions
// used ("<home>/Library/Application Support/Tarvo") does, the old one: a
// start that could not move it keeps working there. Created with its
// missing parents on every call; a failure to create it is ignored.
std::filesystem::path data_dir();

// The folder for files that may be thrown away: "Tarvo" inside
// $XDG_CACHE_HOME, or inside "<home>/.cache" (the same rules as above);
// "Tarvo" inside the current folder when no home folder is known. Not
// created here.
std::filesystem::path cache_dir();

// Called at start before anything uses the data folder. When the data
// folder does not exist and the folder of earlier versions does, moves
// that folder to the new place with one rename (the new place's parents
// created first) and logs it on the store's logger. When the rename fails
// (another file system, say), logs that the old folder stays in use, which
// data_dir then gives. When both folders exist, logs that the old one is
// left untouched. Nothing else under the old place is touched.
void move_old_data_dir();

}  // namespace store
