// Keeping a file's content under a second name that no file has yet,
// without moving or changing the file itself: a hard link where the file
// system has them, else a copy of the bytes. An existing file is never
// replaced: the copy takes the first free name of "<name>", "<name>.1",
// "<name>.2", ...
//
//   auto kept = store::keep_copy(dir / "config.json", dir / "config.json.bad");
//   if (!kept) log(kept.error().text());
//   else if (*kept) log("kept as {}", kept->value().string());   // none: no such file
#pragma once

#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace store {

// The first of "<name>", "<name>.1", "<name>.2", ... that no file (nor
// folder, nor link) has now; none when every one up to kMaxCopyNumber is
// taken.
inline constexpr int kMaxCopyNumber = 9999;
std::optional<std::filesystem::path> free_name(const std::filesystem::path& name);

// Keeps `file`'s content under free_name(name), chosen and taken in one
// step so that a file made meanwhile is not replaced either. The path it
// is kept under; none when `file` does not exist. An error when the copy
// could not be made (no room, say): nothing of it is left then, and `file`
// is as it was.
tarvo::Result<std::optional<std::filesystem::path>> keep_copy(const std::filesystem::path& file,
                                                              const std::filesystem::path& name);

}  // namespace store
