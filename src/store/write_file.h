// Writing a whole file so that it is either there complete or not at all:
// the bytes go to a temporary file beside it ("<name>.tmp"), which is then
// renamed over it; on any failure the temporary file is removed and the
// old file, if any, stays as it was. A step may run between the two, once
// the new bytes are in place and before the old file goes.
//
//   if (!store::write_replacing(dir / "config.json", text, store::Sync::yes)) log("falha ao salvar ...");
//   store::write_replacing(path, text, store::Sync::yes, [&] { return keep_old_bytes(path); });
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace store {

// Whether the bytes reach the disk before the rename (configuration) or
// may follow later (pictures, which are only worth their own file).
enum class Sync { no, yes };

// Writes all of `bytes` to the open file `fd`, going on after a signal.
// False when a write failed (errno tells why).
bool write_all(int fd, std::string_view bytes);

// Writes `bytes` as the file `path` (created with the permission bits 0666
// reduced by the file-creation mask) through "<path>.tmp". False when
// writing or renaming failed; nothing is left of the temporary file then.
// `before_rename`, when given, runs once the temporary file is whole (and
// synced when asked); when it gives false nothing is renamed (false, the
// temporary file removed).
bool write_replacing(const std::filesystem::path& path, std::string_view bytes, Sync sync,
                     const std::function<bool()>& before_rename = {});

}  // namespace store
