// Storing a device's picture: only a JPEG within the picture bounds, read
// from its header, is stored, each camera's first refusal told once; the
// write leaves the whole file or nothing (no file cut short, no temporary
// file) when it fails.
#include "events/device_picture.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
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

TEST(DevicePicture, OnlyAPictureWithinTheBoundsIsStoredAndEachCamerasFirstRefusalIsTold) {
    testing_support::TempHome home;
    testing_support::LogCapture log{tarvo::log::events(), "%l %n: %v"};
    const fs::path folder = home.path() / "pictures";
    fs::create_directories(folder);
    const std::string vga = tarvo::testing::jpeg_header(320, 240);
    struct Case {
        const char* camera;
        std::string picture;
        const char* refusal;  // the warning's reason, nullptr when stored
    };
    const Case cases[] = {
        {"fits", tarvo::testing::jpeg_header(8192, 4352, 0xc2), nullptr},
        {"zeros", vga.substr(0, 20) + std::string(4, '\0') + vga.substr(20), nullptr},
        {"many-scans", tarvo::testing::jpeg_header(640, 480, 0xc2, 3, 256), nullptr},
        {"huge", tarvo::testing::jpeg_header(46000, 46000, 0xc2),
         "grande demais: 46000x46000 (máximo 16384 por lado e 35651584 amostras)"},
        {"cmyk", tarvo::testing::jpeg_header(5900, 5900, 0xc2, 4),
         "grande demais: 5900x5900 com 4 componentes (máximo 106954752 amostras)"},
        {"scans", tarvo::testing::jpeg_header(5904, 5904, 0xc2, 1, 2000), "varreduras demais: 2000 (máximo 256)"},
        {"no-frame", vga.substr(0, 20) + "\xff\xd9", "JPEG sem cabeçalho de quadro (SOF)"},
        {"page", "<html>erro</html>", nullptr},
    };
    std::vector<std::string> told;
    // Twice over: the second round tells nothing new.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const fs::path file = folder / (std::string(c.camera) + ".jpg");
            const bool stored = events::store_picture(file, bytes_of(c.picture), c.camera);
            const bool is_jpeg = c.picture.starts_with("\xff\xd8");
            EXPECT_EQ(stored, is_jpeg && c.refusal == nullptr) << c.camera;
            EXPECT_EQ(fs::exists(file), stored) << c.camera;
            if (stored) {
                EXPECT_EQ(testing_support::read_file(file), c.picture) << c.camera;
                fs::remove(file);
            }
            if (round == 0 && c.refusal)
                told.push_back(std::string("warning tarvo::events: câmera ") + c.camera + ": foto recusada: " + c.refusal);
        }
    }
    EXPECT_EQ(log.lines(), told);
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
