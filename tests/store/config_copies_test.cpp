// The copy of the file as read that a save keeps (a file that could not be
// used, one that reading cut): made without taking config.json away, never
// over an earlier copy, and kept pending by a save that fails; and the
// size bound that no save passes.
#include <gtest/gtest.h>

#include "store/fake_keychain.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/temp_home.h"
#include "support/small_disk.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

namespace {

class ConfigCopies : public ::testing::Test {
protected:
    testing_support::TempHome home;
    std::shared_ptr<testing_support::FakeKeychain> kc = std::make_shared<testing_support::FakeKeychain>();
    fs::path config() const { return home.data() / "config.json"; }
    fs::path data(const char* name) const { return home.data() / name; }
};

// Twenty cameras, the first with a name of 1,500 characters (reading keeps
// 1,000 of them).
std::string cut_on_reading() {
    store::Store s;
    for (int i = 0; i < 20; ++i)
        s.cameras.push_back({"c" + std::to_string(i), "Câmera " + std::to_string(i), "10.0.0." + std::to_string(i), 554,
                             80, "admin", 1, std::nullopt});
    s.cameras[0].name = std::string(1500, 'n');
    return store::json::store_text(s);
}

const std::string kBroken = "{\"cameras\": [ {\"id\": \"c1\", oops";

struct Kind {
    const char* what;
    std::string text;  // config.json as the run finds it
    const char* copy;  // the name its copy takes when nothing else is there
};

std::vector<Kind> kinds() { return {{"unreadable", kBroken, "config.json.bad"}, {"cut", cut_on_reading(), "config.json.original"}}; }

}  // namespace

// Earlier copies stay as they are: the new one takes the first free name of
// its own kind, and the warnings name that one.
TEST_F(ConfigCopies, ANewCopyTakesTheNextFreeNameAndLeavesEarlierOnes) {
    const std::map<std::string, std::string> earlier = {{"config.json.original", "older original"},
                                                        {"config.json.original.1", "older original 1"},
                                                        {"config.json.bad", "older bad"}};
    struct Case {
        Kind kind;
        const char* copy;
    };
    const Case cases[] = {{kinds()[0], "config.json.bad.1"}, {kinds()[1], "config.json.original.2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.what);
        for (const auto& [name, text] : earlier) write_file(home.data() / name, text);
        write_file(config(), c.kind.text);
        const fs::path copy = home.data() / c.copy;
        testing_support::LogCapture log(tarvo::log::store());
        store::Store s = store::Store::load(kc);
        s.sidebar_hidden = true;
        s.save();

        EXPECT_EQ(read_file(copy), c.kind.text);
        for (const auto& [name, text] : earlier) EXPECT_EQ(read_file(home.data() / name), text) << name;
        EXPECT_EQ(store::Store::load(kc), s);
        ASSERT_EQ(log.lines().size(), 2u) << log.text();
        EXPECT_TRUE(log.lines()[0].ends_with(": será guardado como " + copy.string() + " no próximo salvamento"))
            << log.text();
        EXPECT_TRUE(log.lines()[1].ends_with(": guardado como " + copy.string())) << log.text();
        fs::remove(copy);
    }
}

// A save that fails before the new file is in place leaves config.json as
// it was and makes no copy; the next save that succeeds makes it.
TEST_F(ConfigCopies, AFailedSaveKeepsTheFileAndLeavesTheCopyToTheNext) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.what);
        write_file(config(), kind.text);
        store::Store s = store::Store::load(kc);
        s.sidebar_hidden = true;
        fs::create_directories(data("config.json.tmp") / "blocker");
        testing_support::LogCapture log(tarvo::log::store());
        s.save();
        EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
        EXPECT_EQ(read_file(config()), kind.text);
        EXPECT_FALSE(fs::exists(data(kind.copy)));

        fs::remove_all(data("config.json.tmp"));
        s.save();
        EXPECT_EQ(read_file(data(kind.copy)), kind.text);
        EXPECT_EQ(store::Store::load(kc), s);
        fs::remove(data(kind.copy));
    }
}

// The disk is full at the first save after a cut read: config.json stays
// whole, a restart reads it again, and once there is room the save goes
// through with the copy made.
TEST_F(ConfigCopies, ASaveOnAFullDiskKeepsTheFileWhole) {
    tarvo::testing::SmallDisk disk;
    if (std::string why = disk.mount(home.path(), 4 << 20); !why.empty()) GTEST_SKIP() << "no small file system: " << why;
    const std::string text = cut_on_reading();
    write_file(config(), text);
    store::Store s = store::Store::load(kc);
    ASSERT_EQ(s.cameras.size(), 20u);
    s.cameras[1].name = "Garagem";
    ASSERT_TRUE(disk.leave_free(0));
    ASSERT_LT(disk.free_bytes(), text.size());

    testing_support::LogCapture log(tarvo::log::store());
    s.save();
    EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
    EXPECT_EQ(read_file(config()), text);
    EXPECT_FALSE(fs::exists(data("config.json.original")));
    EXPECT_FALSE(fs::exists(data("config.json.tmp")));
    EXPECT_EQ(store::Store::load(kc).cameras.size(), 20u) << "the next start finds every camera";

    disk.clear();
    s.save();
    EXPECT_EQ(read_file(data("config.json.original")), text);
    EXPECT_EQ(store::Store::load(kc), s);
}

// A save whose file would be over the size that reading takes is refused:
// the file as it was stays, and so does the copy still to be made of it.
TEST_F(ConfigCopies, NoSaveWritesAFileThatReadingWouldRefuse) {
    const std::string text = cut_on_reading();
    write_file(config(), text);
    store::Store s = store::Store::load(kc);
    const std::string wide(1000, '\x01');  // one character, written as six bytes
    std::size_t cameras = 0;
    for (std::size_t bytes = 0; bytes <= store::kMaxConfigBytes; bytes += 3 * 6 * wide.size(), ++cameras)
        s.cameras.push_back({"x" + std::to_string(cameras), wide, wide, 554, 80, wide, 1, std::nullopt});

    testing_support::LogCapture log(tarvo::log::store());
    s.save();
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    const std::string refused = log.lines()[0];
    const std::string head = "error tarvo::store: falha ao salvar " + config().string() + ": ";
    ASSERT_TRUE(refused.starts_with(head) && refused.ends_with(" bytes, acima do limite de 64 MiB")) << refused;
    EXPECT_GT(std::stoull(refused.substr(head.size())), store::kMaxConfigBytes) << refused;
    EXPECT_EQ(read_file(config()), text);
    EXPECT_FALSE(fs::exists(data("config.json.original")));
    EXPECT_FALSE(fs::exists(data("config.json.tmp")));

    s.cameras.resize(s.cameras.size() - cameras);
    s.save();
    EXPECT_EQ(read_file(data("config.json.original")), text);
    EXPECT_EQ(store::Store::load(kc), s);
}

// Where no hard link can be made (here config.json is a link to a file on
// another file system) the copy is made of the bytes. A copy that does not
// fit fails the save: nothing of it is left, config.json and the file it
// names stay as they were; once there is room the save makes it.
TEST_F(ConfigCopies, ACopyOfTheBytesThatDoesNotFitFailsTheSave) {
    tarvo::testing::SmallDisk disk;
    if (std::string why = disk.mount(home.path(), 4 << 20); !why.empty()) GTEST_SKIP() << "no small file system: " << why;
    // A folder on the machine's own file system, gone with the test.
    struct Folder {
        std::string path = (fs::temp_directory_path() / "tarvo-elsewhere-XXXXXX").string();
        Folder() { ::mkdtemp(path.data()); }
        ~Folder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } elsewhere;
    store::Store found;
    for (int i = 0; i < 20; ++i)
        found.cameras.push_back({"c" + std::to_string(i), "n", std::string(5000, 'h'), 554, 80, "u", 1, std::nullopt});
    const std::string text = store::json::store_text(found);
    const fs::path target = fs::path(elsewhere.path) / "config.json";
    write_file(target, text);
    fs::create_directories(home.data());
    fs::create_symlink(target, config());
    store::Store s = store::Store::load(kc);
    ASSERT_EQ(s.cameras.size(), 20u);
    const std::size_t saved = store::json::store_text(s).size();
    ASSERT_TRUE(disk.leave_free(saved + 16384));
    ASSERT_LT(disk.free_bytes(), text.size()) << "the new file fits, the copy does not";

    testing_support::LogCapture log(tarvo::log::store());
    s.save();
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.lines()[0].starts_with("error tarvo::store: falha ao salvar " + config().string() +
                                           ": cópia não guardada: " + data("config.json.original").string() + ": "))
        << log.text();
    EXPECT_TRUE(fs::is_symlink(config()));
    EXPECT_EQ(read_file(target), text);
    EXPECT_FALSE(fs::exists(data("config.json.original")));
    EXPECT_FALSE(fs::exists(data("config.json.tmp")));

    disk.clear();
    s.save();
    EXPECT_EQ(read_file(data("config.json.original")), text);
    EXPECT_FALSE(fs::is_symlink(config()));
    EXPECT_EQ(store::Store::load(kc), s);
    EXPECT_EQ(read_file(target), text) << "the file the link named is left alone";
}
