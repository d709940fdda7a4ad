// Room on a file system for what devices make the program write: event
// snapshots, event log lines and camera thumbnails. A device that floods
// events or sends huge pictures must not fill the disk under the
// configuration and everything else. Every such write asks first, naming
// the folder it writes to, and leaves free on that folder's file system
// the smaller of 15 % of its size and 4 GiB. Once a write there is refused
// nothing more is written there until the reserve and kResumeMargin are
// free again; the refusal is logged once as a warning, the return of space
// once as an info line ("tarvo::events"). Each file system keeps its own
// state. The configuration file never asks.
//
//   if (auto room = events::room_for(folder, bytes.size())) write(folder / name, bytes);
//   // the room is held until `room` goes, so concurrent writers share it
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace events {

// The reserve never asks for more than this (journald's default).
inline constexpr std::uint64_t kMaxReserve = std::uint64_t{4} << 30;
// Free beyond the reserve before writing resumes after a refusal: two of
// the largest snapshots a device may send, so that the first write after
// the return does not refuse the next one at once.
inline constexpr std::uint64_t kResumeMargin = std::uint64_t{32} << 20;

// The free space kept on a file system of `size` bytes.
std::uint64_t reserve_for(std::uint64_t size);

// A file system's size and the space free to the program, in bytes (at
// most UINT64_MAX), and its block size.
struct DiskSpace {
    std::uint64_t size = 0;
    std::uint64_t available = 0;
    std::uint64_t unit = 0;
    bool operator==(const DiskSpace&) const = default;
};

// What statvfs told, in bytes; none when it gives no size (0 blocks, as an
// unlimited tmpfs and some FUSE file systems report), which counts as not
// known.
std::optional<DiskSpace> disk_space(const struct statvfs& st);

class FileSystemState;

// Bytes granted to one write, counted as taken until it is dropped (after
// the write, when the file system counts them itself).
class Room {
public:
    Room(Room&& o) noexcept : fs_(o.fs_), bytes_(o.bytes_) { o.bytes_ = 0; }
    Room& operator=(Room&&) = delete;
    Room(const Room&) = delete;
    ~Room();

private:
    Room(FileSystemState* fs, std::uint64_t bytes) : fs_(fs), bytes_(bytes) {}
    friend std::optional<Room> room_for(const std::filesystem::path& folder, std::uint64_t bytes);

    FileSystemState* fs_;
    std::uint64_t bytes_;
};

// Room for writing `bytes` into `folder`, or none while its file system is
// short of space. When the free space cannot be read (the folder or
// statvfs fails, the size is not known) the write goes ahead and fails or
// not on its own.
std::optional<Room> room_for(const std::filesystem::path& folder, std::uint64_t bytes);

}  // namespace events
