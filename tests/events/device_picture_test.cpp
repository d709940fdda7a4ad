// Storing a device's picture leaves the whole file or nothing: no file cut
// short, no temporary file, when writing fails.
#include "events/device_picture.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/temp_home.h"
#include "support/jpeg_header.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& f : fs::directory_iterator(folder)) out.push_back(f.path().filename());
    return out;
}

TEST(DevicePicture, AWriteThatFailsLeavesNoFileAndAGoodOneTheWholePicture) {
    testing_support::TempHome home;
    const fs::path folder = home.path() / "pictures";
    fs::create_directories(folder);
    std::string picture = tarvo::testing::jpeg_header(640, 480);
    picture.insert(picture.size() - 2, std::string(100000, 'x'));  // scan data, as far as the header tells

    // Files may not grow past 64 kB for a moment: the write fails halfway.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool stored = events::store_picture(folder / "a.jpg", bytes_of(picture), "camA");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_signal);
    EXPECT_FALSE(stored);
    EXPECT_EQ(files_in(folder), std::vector<fs::path>{});

    // The same picture once it fits, over an older file of the same name.
    testing_support::write_file(folder / "a.jpg", "old");
    ASSERT_TRUE(events::store_picture(folder / "a.jpg", bytes_of(picture), "camA"));
    EXPECT_EQ(files_in(folder), std::vector<fs::path>{"a.jpg"});
    EXPECT_EQ(testing_support::read_file(folder / "a.jpg"), picture);

    // A folder that is not there: no file anywhere.
    EXPECT_FALSE(events::store_picture(folder / "missing" / "b.jpg", bytes_of(picture), "camA"));
    EXPECT_EQ(files_in(folder), std::vector<fs::path>{"a.jpg"});
}

}  // namespace
