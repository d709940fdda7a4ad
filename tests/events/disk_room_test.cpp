// Events on a small file system (a tmpfs mounted over the test's home in a
// mount namespace of the test's own): snapshots and log lines stop while
// the disk is short of space, the events go on, and writing resumes once
// space comes back.
#include "events/disk_room.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "events/watcher.h"
#include "platform/log.h"
#include "store/store.h"
#include "store/temp_home.h"
#include "support/device_sim.h"
#include "watcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using events::Event;
using tarvo::testing::DeviceSim;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kDiskSize = 64 * kMiB;

int threads_now() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Mounts a tmpfs of `bytes` over `at`, seen by this process alone. A mount
// namespace reaches only the threads started after it: it must come first.
// Empty on success, else why it could not be done.
std::string mount_small_disk(const fs::path& at, std::uint64_t bytes) {
    if (threads_now() != 1) return "the process already runs threads (run this test in a process of its own)";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tarvo-small-disk", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return std::string("mount tmpfs: ") + std::strerror(errno);
    return "";
}

std::uint64_t free_bytes(const fs::path& at) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return 0;
    return std::uint64_t{st.f_bavail} * st.f_frsize;
}

// Grows or shrinks `filler` so that about `wanted` bytes stay free.
void leave_free(const fs::path& filler, std::uint64_t wanted) {
    std::error_code ec;
    const std::uint64_t size = fs::exists(filler) ? fs::file_size(filler) : 0;
    const std::uint64_t target = size + free_bytes(filler.parent_path()) - wanted;
    int fd = ::open(filler.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    int rc = target > size ? ::posix_fallocate(fd, 0, static_cast<off_t>(target))
                           : ::ftruncate(fd, static_cast<off_t>(target));
    ::close(fd);
    ASSERT_EQ(rc, 0) << std::strerror(rc > 0 ? rc : errno);
}

class SmallDisk : public WatcherFixture {
protected:
    void SetUp() override {
        if (std::string why = mount_small_disk(home.path(), kDiskSize); !why.empty())
            GTEST_SKIP() << "no small file system: " << why;
        mounted = true;
        auto s = DeviceSim::start({.heartbeat = 0.3});
        ASSERT_TRUE(s) << s.error().text();
        sim = std::move(*s);
        handle = events::spawn({"127.0.0.1", "admin", "", sim->port()}, {{1, "camA"}}, tx,
                               {.read_window = 30s, .pause = 300ms, .repeat_window = 8s});
        ASSERT_TRUE(sim->wait_streams_opened(1, 15s));
    }
    void TearDown() override {
        handle.abort();
        sim.reset();
        if (mounted) ::umount2(home.path().c_str(), MNT_DETACH);
    }

    // The device reports `code`; the event as it reaches the root view.
    std::optional<Event> event(const std::string& code) {
        sim->event("Code=" + code + ";action=Start;index=0");
        auto e = rx.recv_blocking_for(15s);
        if (e) {
            EXPECT_EQ(e->code, code);
        }
        return e;
    }

    // Log lines of the events target holding `text`.
    long lines_with(const std::string& text) {
        auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
    }

    std::vector<std::string> logged_codes() {
        std::vector<std::string> out;
        for (const Event& e : events::load(100)) out.push_back(e.code);
        return out;
    }

    bool mounted = false;
    testing_support::LogCapture store_log{tarvo::log::store(), "%l %n: %v"};
};

const std::string kShort = "warning tarvo::events: eventos: pouco espaço livre em ";
const std::string kBack = "info tarvo::events: eventos: espaço livre de novo em ";

TEST_F(SmallDisk, EventsStopBeingStoredWhileTheDiskIsShortAndResumeWhenSpaceComesBack) {
    const std::uint64_t reserve = events::reserve_for(kDiskSize);
    const fs::path filler = home.path() / "filler";

    auto plenty = event("Plenty");
    ASSERT_TRUE(plenty);
    EXPECT_TRUE(plenty->thumb);
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Plenty"});

    // Less than the reserve free: the events still come, without a picture
    // and without a line; one warning says so.
    leave_free(filler, reserve - kMiB);
    for (const char* code : {"Short1", "Short2"}) {
        auto e = event(code);
        ASSERT_TRUE(e) << code;
        EXPECT_FALSE(e->thumb) << code;
        EXPECT_FALSE(fs::exists(*e->thumb_path())) << code;
    }
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Plenty"});
    EXPECT_EQ(lines_with(kShort), 1) << log.text();

    // The user's own changes are saved all the same.
    store::Store config;
    config.sidebar_hidden = true;
    config.save();
    EXPECT_NE(testing_support::read_file(home.data() / "config.json").find("\"sidebar_hidden\": true"),
              std::string::npos);
    EXPECT_EQ(store_log.text(), "");

    // Just above the reserve is not enough to start again: writing the next
    // picture would take it back below at once.
    leave_free(filler, reserve + events::kResumeMargin / 2);
    auto band = event("Band");
    ASSERT_TRUE(band);
    EXPECT_FALSE(band->thumb);
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Plenty"});
    EXPECT_EQ(lines_with(kBack), 0) << log.text();

    // Space comes back: pictures and lines again, said once.
    fs::remove(filler);
    for (const char* code : {"Back1", "Back2"}) {
        auto e = event(code);
        ASSERT_TRUE(e) << code;
        EXPECT_TRUE(e->thumb) << code;
    }
    EXPECT_EQ(logged_codes(), (std::vector<std::string>{"Back2", "Back1", "Plenty"}));
    EXPECT_EQ(lines_with(kShort), 1) << log.text();
    EXPECT_EQ(lines_with(kBack), 1) << log.text();
}

TEST(DiskRoom, TheReserveIsFifteenPercentUpToFourGiB) {
    struct Case {
        std::uint64_t size, reserve;
    };
    const Case cases[] = {
        {0, 0},
        {600 * kMiB, 90 * kMiB},
        {kDiskSize, 10066329},
        {std::uint64_t{20} << 30, std::uint64_t{3} << 30},
        {std::uint64_t{30} << 30, events::kMaxReserve},
        {std::uint64_t{1} << 40, events::kMaxReserve},
        {UINT64_MAX, events::kMaxReserve},
    };
    for (const auto& c : cases) EXPECT_EQ(events::reserve_for(c.size), c.reserve) << c.size;
}

}  // namespace
