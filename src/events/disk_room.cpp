#include "events/disk_room.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include "platform/log.h"

namespace events {

// What the writes on one file system share.
class FileSystemState {
public:
    std::uint64_t granted = 0;  // bytes of Rooms not yet dropped
    bool short_of_space = false;  // a write was refused and space has not come back
};

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// Shared by every writer of the process. A state lives as long as the
// process (std::map keeps its address), so a Room can point at it.
std::mutex g_lock;
std::map<dev_t, FileSystemState> g_file_systems;

}  // namespace

std::uint64_t reserve_for(std::uint64_t size) { return std::min(size / 100 * 15 + size % 100 * 15 / 100, kMaxReserve); }

std::optional<DiskSpace> disk_space(const struct statvfs& st) {
    const std::uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    if (st.f_blocks == 0 || unit == 0) return std::nullopt;
    return DiskSpace{times(st.f_blocks, unit), times(st.f_bavail, unit), unit};
}

Room::~Room() {
    if (bytes_ == 0) return;
    std::lock_guard g(g_lock);
    fs_->granted -= bytes_;
}

std::optional<Room> room_for(const std::filesystem::path& folder, std::uint64_t bytes) {
    // Read under the lock: a write that ends between the reading and the
    // lock would otherwise count neither as granted nor as used.
    std::lock_guard g(g_lock);
    struct stat where {};
    struct statvfs st {};
    if (::stat(folder.c_str(), &where) != 0 || ::statvfs(folder.c_str(), &st) != 0) return Room(nullptr, 0);
    const std::optional<DiskSpace> space = disk_space(st);
    if (!space) return Room(nullptr, 0);
    FileSystemState& fs = g_file_systems[where.st_dev];
    const std::uint64_t reserve = reserve_for(space->size);
    const std::uint64_t free = space->available > fs.granted ? space->available - fs.granted : 0;
    // Files take whole blocks.
    const std::uint64_t need = times(bytes / space->unit + (bytes % space->unit != 0), space->unit);

    if (fs.short_of_space) {
        if (free < reserve + kResumeMargin) return std::nullopt;
        fs.short_of_space = false;
        tarvo::log::events().info("espaço em disco livre de novo em {} ({} MiB): fotos, miniaturas e events.jsonl "
                                  "retomados",
                                  folder.string(), free / kMiB);
    }
    if (free < reserve || free - reserve < need) {
        fs.short_of_space = true;
        tarvo::log::events().warn(
            "pouco espaço em disco em {} ({} MiB livres, reserva de {} MiB): fotos de eventos, miniaturas e linhas "
            "de events.jsonl deixam de ser gravadas ali até haver {} MiB livres",
            folder.string(), free / kMiB, reserve / kMiB, (reserve + kResumeMargin + kMiB - 1) / kMiB);
        return std::nullopt;
    }
    fs.granted += need;
    return Room(&fs, need);
}

}  // namespace events
