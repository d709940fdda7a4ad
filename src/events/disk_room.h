// Room on the data folder's file system for the event log and the event
// snapshots, which are never deleted: a device that floods events must not
// fill the disk under the configuration and everything else. Every write
// asks first and leaves free the smaller of 15 % of the file system's size
// and 4 GiB. Once a write is refused nothing more is written until the
// reserve and kResumeMargin are free again; the refusal is logged once as a
// warning, the return of space once as an info line ("tarvo::events").
//
//   if (auto room = events::room_for(bytes.size())) write(bytes);
//   // the room is held until `room` goes, so concurrent writers share it
#pragma once

#include <cstdint>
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

// Bytes granted to one write, counted as taken until it is dropped (after
// the write, when the file system counts them itself).
class Room {
public:
    Room(Room&& o) noexcept : bytes_(o.bytes_) { o.bytes_ = 0; }
    Room& operator=(Room&&) = delete;
    Room(const Room&) = delete;
    ~Room();

private:
    explicit Room(std::uint64_t bytes) : bytes_(bytes) {}
    friend std::optional<Room> room_for(std::uint64_t bytes);

    std::uint64_t bytes_;
};

// Room for writing `bytes` into the data folder, or none while the file
// system is short of space. One statvfs call. When the free space cannot be
// read the write goes ahead and fails or not on its own.
std::optional<Room> room_for(std::uint64_t bytes);

}  // namespace events
