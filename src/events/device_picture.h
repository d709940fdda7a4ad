// Storing a picture a device sent (an event's snapshot, a camera's
// thumbnail) as a file. Only a JPEG picture is stored, and only one whose
// size, components and scans, read from its header before anything else,
// are within the bounds the program keeps for any picture
// (platform/picture_size.h): a larger one or one of more scans, or one
// whose header gives no size, is refused with one warning per camera and
// run ("tarvo::events"). The write asks the disk guard
// (disk_room.h) about the folder it goes to and leaves either the whole
// file or none.
//
//   if (events::store_picture(folder / name, bytes, camera_id)) ... the file is there
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace events {

// Writes `bytes` as the file `path` when they are a JPEG picture within the
// bounds and the disk has room; true when the file was written. Anything
// that is no JPEG at all (an error page) is skipped without a word.
bool store_picture(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                   std::string_view camera_id);

}  // namespace events
