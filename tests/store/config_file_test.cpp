#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "store/fake_keychain.h"
#include "store/records_json.h"
#include "store/store.h"
#include "store/temp_home.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

namespace {

class StoreFile : public ::testing::Test {
protected:
    testing_support::TempHome home;
    std::shared_ptr<testing_support::FakeKeychain> kc = std::make_shared<testing_support::FakeKeychain>();
    fs::path config() const { return home.data() / "config.json"; }

    store::Store sample() {
        store::Store s = store::Store::load(kc);
        s.cameras.push_back({"c1", "Portão", "10.0.0.5", 554, 80, "admin", 1, std::nullopt});
        s.dashboards.push_back({"d1", "Casa", true, {{"t1", "c1", {0, 0, 12, 12}, 2.0f, 0.3f, 0.6f, store::Quality::Sub}}});
        s.recents = {"d1"};
        return s;
    }
};

const char* kEmpty = "{\n  \"cameras\": [],\n  \"dashboards\": [],\n  \"recents\": [],\n  \"sidebar_hidden\": false\n}";

}  // namespace

TEST_F(StoreFile, MissingFileGivesEmptyStoreAndCreatesNothing) {
    store::Store s = store::Store::load(kc);
    EXPECT_EQ(s, store::Store{});
    EXPECT_FALSE(fs::exists(config()));
    s.save();
    EXPECT_EQ(read_file(config()), kEmpty);
    EXPECT_FALSE(fs::exists(home.data() / "config.json.tmp"));
    EXPECT_FALSE(fs::exists(home.data() / "config.json.bad"));
}

TEST_F(StoreFile, SaveThenLoadGivesEqualStore) {
    store::Store s = sample();
    s.save();
    store::Store back = store::Store::load(kc);
    EXPECT_EQ(back, s);
    EXPECT_EQ(read_file(config()), store::json::store_text(s));
    EXPECT_EQ(read_file(config()).back(), '}');
}

TEST_F(StoreFile, UnreadableFilesGiveEmptyStoreButVaultLoads) {
    kc->items[{"app.tarvo", "cameras"}] = R"({"c9":"pw"})";
    const char* bad[] = {
        "{\"cameras\":[],\"dashboards\":[]",  // cut short
        R"({"cameras":[{"id":"c","name":"n","host":"h","rtsp_port":70000,"http_port":1,"user":"u","channel":1}],"dashboards":[]})",
        R"({"cameras":[]})",
        "\xEF\xBB\xBF{\"cameras\":[],\"dashboards\":[]}",
    };
    for (const char* text : bad) {
        write_file(config(), text);
        store::Store s = store::Store::load(kc);
        EXPECT_TRUE(s.cameras.empty() && s.dashboards.empty()) << text;
        EXPECT_EQ(s.password("c9"), "pw") << text;
        EXPECT_EQ(read_file(config()), text) << "loading leaves the file alone";
    }
}

TEST_F(StoreFile, FileThatFailsToParseIsKeptAsideAtFirstSave) {
    const std::string broken = "{\"cameras\": [ {\"id\": \"c1\", oops";
    write_file(config(), broken);
    const fs::path bad = home.data() / "config.json.bad";
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(kc);
    EXPECT_TRUE(s.cameras.empty());
    // At once, one warning names the file, why it failed and where it will go.
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.lines()[0].starts_with("warning tarvo::store: " + config().string() + " ilegível (")) << log.text();
    EXPECT_NE(log.lines()[0].find("(syntax error)"), std::string::npos) << "why it failed: " << log.text();
    EXPECT_TRUE(log.lines()[0].ends_with("): será guardado como " + bad.string() + " no próximo salvamento"))
        << log.text();
    EXPECT_FALSE(fs::exists(bad)) << "nothing is kept before a save";

    s.cameras.push_back({"c2", "Nova", "h", 554, 80, "u", 1, std::nullopt});
    s.save();
    EXPECT_EQ(read_file(bad), broken);
    EXPECT_EQ(store::Store::load(kc).cameras, s.cameras);
    // The save's warning names the file and where its content went.
    ASSERT_EQ(log.lines().size(), 2u) << log.text();
    EXPECT_TRUE(log.lines()[1].starts_with("warning tarvo::store: " + config().string() + " ilegível (")) << log.text();
    EXPECT_TRUE(log.lines()[1].ends_with("): guardado como " + bad.string())) << log.text();

    // Later saves of the same run make no more copies.
    write_file(bad, "changed by hand");
    s.save();
    EXPECT_EQ(read_file(bad), "changed by hand");
    EXPECT_FALSE(fs::exists(home.data() / "config.json.bad.1"));
    EXPECT_EQ(log.lines().size(), 2u);

    // A run that started from a good file keeps nothing aside.
    fs::remove(bad);
    store::Store good = store::Store::load(kc);
    good.save();
    EXPECT_FALSE(fs::exists(bad));
}

// A file may hold dashboards with more tiles than the grid has cells: each
// keeps its first 144, with one warning naming it and the count dropped,
// and the rest of the file reads as before.
TEST_F(StoreFile, DashboardsKeepTheirFirstTilesUpToTheGrid) {
    auto tiles = [](std::size_t n, const std::string& prefix) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out += ",";
            out += R"({"id":")" + prefix + std::to_string(i) + R"(","camera_id":"c1","rect":[0,0,1,1]})";
        }
        return out;
    };
    // Tiles past the 144th are not read at all, a malformed one included.
    const std::string text = R"({"cameras":[{"id":"c1","name":"n","host":"h","rtsp_port":554,"http_port":80,)"
                             R"("user":"u","channel":1}],"dashboards":[)"
                             R"({"id":"d1","name":"Grande","tiles":[)" + tiles(10000, "a") + R"(,{}]},)"
                             R"({"id":"d2","name":"Cheio","tiles":[)" + tiles(144, "b") + R"(]},)"
                             R"({"id":"d3","name":"Pequeno","favorite":true,"tiles":[)" + tiles(3, "c") + R"(]}],)"
                             R"("recents":["d1"],"sidebar_hidden":true})";
    write_file(config(), text);
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(kc);

    ASSERT_EQ(s.dashboards.size(), 3u);
    EXPECT_EQ(s.dashboards[0].tiles.size(), 144u);
    EXPECT_EQ(s.dashboards[0].tiles.front().id, "a0");
    EXPECT_EQ(s.dashboards[0].tiles.back().id, "a143");
    EXPECT_EQ(s.dashboards[1].tiles.size(), 144u);
    EXPECT_EQ(s.dashboards[2].tiles.size(), 3u);
    EXPECT_TRUE(s.dashboards[2].favorite);
    EXPECT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.recents, std::vector<std::string>{"d1"});
    EXPECT_TRUE(s.sidebar_hidden);
    const std::string kept = (home.data() / "config.json.original").string();
    EXPECT_EQ(log.text(), "warning tarvo::store: " + config().string() +
                              " cortado na leitura (dashboard \"Grande\" passa do limite de 144 câmeras, 9857 "
                              "descartadas): será guardado como " + kept + " no próximo salvamento\n");
    EXPECT_EQ(read_file(config()), text) << "loading leaves the file alone";

    // The first save keeps the file as it was beside the new one.
    s.save();
    EXPECT_EQ(read_file(kept), text);
    store::Store back = store::Store::load(kc);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.dashboards[0].tiles.size(), 144u);
    ASSERT_EQ(log.lines().size(), 2u) << "the saved file is within the limit: " << log.text();
    EXPECT_TRUE(log.lines()[1].ends_with(": guardado como " + kept)) << log.text();
}

// Texts longer than 1,000 characters are cut there on reading, with one
// warning naming each; the file as it was is kept aside at the first save.
TEST_F(StoreFile, LongTextsAreCutAndTheFileIsKeptAside) {
    const std::string long_name = std::string(999, 'n') + "éé";   // 1,001 characters
    const std::string long_host(50000, 'h');
    const std::string text = R"({"cameras":[{"id":"c1","name":")" + long_name + R"(","host":")" + long_host +
                             R"(","rtsp_port":554,"http_port":80,"user":"u","channel":1}],)"
                             R"("dashboards":[{"id":"d1","name":")" + std::string(1000, 'd') +
                             R"(","tiles":[]}],"recents":["c1"]})";
    write_file(config(), text);
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(kc);
    ASSERT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.cameras[0].name, std::string(999, 'n') + "é");
    EXPECT_EQ(s.cameras[0].host, std::string(1000, 'h'));
    EXPECT_EQ(s.dashboards.at(0).name, std::string(1000, 'd')) << "1,000 characters are kept whole";
    const std::string kept = (home.data() / "config.json.original").string();
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_EQ(log.lines()[0], "warning tarvo::store: " + config().string() +
                                  " cortado na leitura (textos de mais de 1000 caracteres cortados: cameras[0].name, "
                                  "cameras[0].host): será guardado como " + kept + " no próximo salvamento");

    s.save();
    EXPECT_EQ(read_file(kept), text);
    EXPECT_EQ(store::Store::load(kc), s);
    EXPECT_EQ(log.lines().size(), 2u) << "what was saved reads whole: " << log.text();
}

// A file over the size bound is not read at all: it counts as unusable.
TEST_F(StoreFile, FileOverTheSizeBoundIsKeptAsideUnread) {
    write_file(config(), "{}");
    fs::resize_file(config(), store::kMaxConfigBytes + 1);  // sparse: no disk taken
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(kc);
    EXPECT_EQ(s, store::Store{});
    const std::string bad = (home.data() / "config.json.bad").string();
    EXPECT_EQ(log.text(), "warning tarvo::store: " + config().string() +
                              " ilegível (maior que 64 MiB): será guardado como " + bad + " no próximo salvamento\n");
    s.save();
    EXPECT_EQ(fs::file_size(bad), store::kMaxConfigBytes + 1);
    EXPECT_EQ(read_file(config()), kEmpty);
}

TEST_F(StoreFile, FailedSaveIsLoggedAndKeepsTheOldFile) {
    store::Store s = sample();
    s.save();
    const std::string before = read_file(config());
    fs::create_directories(home.data() / "config.json.tmp" / "blocker");
    testing_support::LogCapture log(tarvo::log::store());
    s.cameras.clear();
    s.save();
    EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
    EXPECT_EQ(read_file(config()), before);
}

TEST_F(StoreFile, SaveWithDataFolderBlockedIsLogged) {
    write_file(home.data(), "a file where the folder should be");
    testing_support::LogCapture log(tarvo::log::store());
    store::Store s = store::Store::load(kc);
    EXPECT_EQ(s, store::Store{});
    s.save();
    EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
}

TEST_F(StoreFile, NonFiniteTileValuesStillSaveReadably) {
    store::Store s = sample();
    s.dashboards[0].tiles[0].zoom = std::numeric_limits<float>::infinity();
    s.dashboards[0].tiles[0].cy = std::numeric_limits<float>::quiet_NaN();
    s.save();
    store::Store back = store::Store::load(kc);
    ASSERT_EQ(back.dashboards.size(), 1u);
    EXPECT_EQ(back.dashboards[0].tiles[0].zoom, 1.0f);
    EXPECT_EQ(back.dashboards[0].tiles[0].cx, 0.3f);
    EXPECT_EQ(back.dashboards[0].tiles[0].cy, 0.5f);
}

TEST_F(StoreFile, NewFileHonoursTheCreationMask) {
    mode_t old = ::umask(027);
    store::Store::load(kc).save();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(config().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(StoreFile, FolderInPlaceOfTheFileIsNotMovedAside) {
    fs::create_directories(config());
    store::Store s = store::Store::load(kc);
    EXPECT_EQ(s, store::Store{});
    testing_support::LogCapture log(tarvo::log::store());
    s.save();
    EXPECT_TRUE(fs::is_directory(config()));
    EXPECT_FALSE(fs::exists(home.data() / "config.json.bad"));
    EXPECT_FALSE(fs::exists(home.data() / "config.json.tmp"));
    EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
}

TEST_F(StoreFile, ASaveWhoseWriteFailsLeavesNoTemporaryFileAndTheOldFile) {
    store::Store s = sample();
    s.save();
    const std::string before = read_file(config());
    // Files may not grow past 16 bytes for a moment: the write fails.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    testing_support::LogCapture log(tarvo::log::store());
    s.sidebar_hidden = !s.sidebar_hidden;
    s.save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_signal);
    EXPECT_EQ(log.text(), "error tarvo::store: falha ao salvar " + config().string() + "\n");
    EXPECT_EQ(read_file(config()), before);
    EXPECT_FALSE(fs::exists(home.data() / "config.json.tmp"));
}
