// Events on a small file system (a tmpfs mounted over the test's home in a
// mount namespace of the test's own): snapshots and log lines stop while
// the disk is short of space, the events go on, and writing resumes once
// space comes back.
#include "events/disk_room.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "events/watcher.h"
#include "platform/log.h"
#include "store/store.h"
#include "store/temp_home.h"
#include "support/device_sim.h"
#include "support/small_disk.h"
#include "watcher_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using events::Event;
using tarvo::testing::DeviceSim;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kDiskSize = 64 * kMiB;

class SmallDisk : public WatcherFixture {
protected:
    void SetUp() override { start(kDiskSize); }
    // The home folder on a tmpfs of `bytes` (0: without a size), and the watcher.
    void start(std::uint64_t bytes) {
        if (std::string why = disk.mount(home.path(), bytes); !why.empty())
            GTEST_SKIP() << "no small file system: " << why;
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

    tarvo::testing::SmallDisk disk;
    testing_support::LogCapture store_log{tarvo::log::store(), "%l %n: %v"};
};

const std::string kShort = "warning tarvo::events: pouco espaço em disco em ";
const std::string kBack = "info tarvo::events: espaço em disco livre de novo em ";

TEST_F(SmallDisk, EventsStopBeingStoredWhileTheDiskIsShortAndResumeWhenSpaceComesBack) {
    const std::uint64_t reserve = events::reserve_for(kDiskSize);

    auto plenty = event("Plenty");
    ASSERT_TRUE(plenty);
    EXPECT_TRUE(plenty->thumb);
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Plenty"});

    // Less than the reserve free: the events still come, without a picture
    // and without a line; one warning says so.
    ASSERT_TRUE(disk.leave_free(reserve - kMiB));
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
    ASSERT_TRUE(disk.leave_free(reserve + events::kResumeMargin / 2));
    auto band = event("Band");
    ASSERT_TRUE(band);
    EXPECT_FALSE(band->thumb);
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Plenty"});
    EXPECT_EQ(lines_with(kBack), 0) << log.text();

    // Space comes back: pictures and lines again, said once.
    disk.clear();
    for (const char* code : {"Back1", "Back2"}) {
        auto e = event(code);
        ASSERT_TRUE(e) << code;
        EXPECT_TRUE(e->thumb) << code;
    }
    EXPECT_EQ(logged_codes(), (std::vector<std::string>{"Back2", "Back1", "Plenty"}));
    EXPECT_EQ(lines_with(kShort), 1) << log.text();
    EXPECT_EQ(lines_with(kBack), 1) << log.text();
}

// An unlimited tmpfs reports no size at all: the events are stored as
// where the free space cannot be read.
class UnlimitedDisk : public SmallDisk {
protected:
    void SetUp() override { start(0); }
};

TEST_F(UnlimitedDisk, EventsAreStoredOnAFileSystemThatGivesNoSize) {
    struct statvfs st {};
    ASSERT_EQ(::statvfs(home.path().c_str(), &st), 0);
    ASSERT_EQ(st.f_blocks, 0u);
    auto e = event("Unlimited");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->thumb);
    EXPECT_TRUE(fs::exists(*e->thumb_path()));
    EXPECT_EQ(logged_codes(), std::vector<std::string>{"Unlimited"});
    EXPECT_EQ(lines_with(kShort), 0) << log.text();
}

// Each file system keeps its own state: one short of space does not stop
// the writes to another, and says so once.
TEST(DiskRoom, EachFileSystemIsAskedAboutAndRefusedOnItsOwn) {
    testing_support::TempHome home;
    testing_support::LogCapture log{tarvo::log::events(), "%l %n: %v"};
    const fs::path full = home.path() / "full", roomy = home.path() / "roomy";
    tarvo::testing::SmallDisk full_disk, roomy_disk;
    if (std::string why = full_disk.mount(full, kDiskSize); !why.empty()) GTEST_SKIP() << why;
    if (std::string why = roomy_disk.mount(roomy, kDiskSize); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(full_disk.leave_free(events::reserve_for(kDiskSize) - kMiB));

    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(events::room_for(full, kMiB));
        EXPECT_TRUE(events::room_for(roomy, kMiB));
    }
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_NE(log.text().find(kShort + full.string() + " "), std::string::npos) << log.text();

    // Room granted and not yet used counts as taken: two writers cannot
    // both take the last of the space.
    const std::uint64_t left = roomy_disk.free_bytes() - events::reserve_for(kDiskSize);
    auto first = events::room_for(roomy, left - kMiB);
    ASSERT_TRUE(first);
    EXPECT_FALSE(events::room_for(roomy, 2 * kMiB));
}

TEST(DiskRoom, TheSizeComesFromBlocksWithoutOverflowAndZeroBlocksIsNoSize) {
    struct Case {
        const char* what;
        std::uint64_t blocks, available, frsize, bsize;
        std::optional<events::DiskSpace> space;
    };
    const std::uint64_t max = UINT64_MAX;
    const Case cases[] = {
        {"plain", 1000, 400, 4096, 4096, events::DiskSpace{4096000, 1638400, 4096}},
        {"fragment size 0: the block size", 10, 5, 0, 512, events::DiskSpace{5120, 2560, 512}},
        {"no blocks: an unlimited tmpfs", 0, 0, 4096, 4096, std::nullopt},
        {"no block size at all", 10, 5, 0, 0, std::nullopt},
        {"blocks times size past 64 bits", max / 2, max / 4, 4096, 4096, events::DiskSpace{max, max, 4096}},
        {"every block free", max, max, max, max, events::DiskSpace{max, max, max}},
    };
    for (const Case& c : cases) {
        struct statvfs st {};
        st.f_blocks = c.blocks;
        st.f_bavail = c.available;
        st.f_frsize = c.frsize;
        st.f_bsize = c.bsize;
        EXPECT_EQ(events::disk_space(st), c.space) << c.what;
    }
    // The reserve of a saturated size is the largest one.
    EXPECT_EQ(events::reserve_for(max), events::kMaxReserve);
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
