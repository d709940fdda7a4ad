#include "events/disk_room.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>

#include "platform/log.h"
#include "store/data_dir.h"

namespace events {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Shared by every watcher and per-event task of the process.
std::mutex g_lock;
std::uint64_t g_granted = 0;  // bytes of Rooms not yet dropped
bool g_short = false;         // a write was refused and space has not come back

}  // namespace

std::uint64_t reserve_for(std::uint64_t size) { return std::min(size / 100 * 15 + size % 100 * 15 / 100, kMaxReserve); }

Room::~Room() {
    if (bytes_ == 0) return;
    std::lock_guard g(g_lock);
    g_granted -= bytes_;
}

std::optional<Room> room_for(std::uint64_t bytes) {
    const auto folder = store::data_dir();
    // Read under the lock: a write that ends between the reading and the
    // lock would otherwise count neither as granted nor as used.
    std::lock_guard g(g_lock);
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return Room(0);
    const std::uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    const std::uint64_t reserve = reserve_for(std::uint64_t{st.f_blocks} * unit);
    const std::uint64_t available = std::uint64_t{st.f_bavail} * unit;
    const std::uint64_t free = available > g_granted ? available - g_granted : 0;
    // Files take whole blocks.
    const std::uint64_t need = unit != 0 ? (bytes + unit - 1) / unit * unit : bytes;

    if (g_short) {
        if (free < reserve + kResumeMargin) return std::nullopt;
        g_short = false;
        tarvo::log::events().info("eventos: espaço livre de novo em {} ({} MiB): fotos e events.jsonl retomados",
                                  folder.string(), free / kMiB);
    }
    if (free < reserve + need) {
        g_short = true;
        tarvo::log::events().warn(
            "eventos: pouco espaço livre em {} ({} MiB, reserva de {} MiB): novos eventos ficam sem foto e fora de "
            "events.jsonl até haver {} MiB livres",
            folder.string(), free / kMiB, reserve / kMiB, (reserve + kResumeMargin + kMiB - 1) / kMiB);
        return std::nullopt;
    }
    g_granted += need;
    return Room(need);
}

}  // namespace events
