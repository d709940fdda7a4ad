#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "events/event.h"
#include "store/temp_home.h"

namespace fs = std::filesystem;
using events::Event;
using testing_support::read_file;
using testing_support::write_file;

namespace {

class EventsLog : public ::testing::Test {
protected:
    testing_support::TempHome home;
    fs::path log() const { return home.data() / "events.jsonl"; }
};

std::string line(const char* id, int ts) {
    return std::string(R"({"id":")") + id + R"(","ts":)" + std::to_string(ts) +
           R"(,"camera_id":"c1","code":"VideoMotion","thumb":false})";
}

std::vector<std::string> ids(const std::vector<Event>& evs) {
    std::vector<std::string> out;
    for (const auto& e : evs) out.push_back(e.id);
    return out;
}

}  // namespace

TEST(EventsJson, CompactForm) {
    Event e{"0123456789ab", 1700000000, "cam\"1", "Câmera\n", true};
    EXPECT_EQ(events::to_json(e),
              R"({"id":"0123456789ab","ts":1700000000,"camera_id":"cam\"1","code":"Câmera\n","thumb":true})");
    auto back = events::from_json(events::to_json(e));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, e);
    Event big{"x", UINT64_MAX, "c", "k", false};
    EXPECT_EQ(events::to_json(big), R"({"id":"x","ts":18446744073709551615,"camera_id":"c","code":"k","thumb":false})");
}

TEST(EventsJson, ReadingRules) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {R"({"id":"a","ts":1,"camera_id":"c","code":"k","thumb":true})", true},
        {R"({"code":"k","camera_id":"c","ts":1,"id":"a"})", true},
        {R"(  {"id":"a","ts":1,"camera_id":"c","code":"k","extra":[1,{}]}  )", true},
        {R"(["a",1,"c","k"])", true},
        {R"(["a",1,"c","k",true])", true},
        {R"(["a",1,"c","k",true,0])", false},
        {R"(["a",1,"c"])", false},
        {R"({"id":"a","ts":1,"camera_id":"c"})", false},
        {R"({"id":"a","id":"b","ts":1,"camera_id":"c","code":"k"})", false},
        {R"({"id":"a","ts":-1,"camera_id":"c","code":"k"})", false},
        {R"({"id":"a","ts":1.5,"camera_id":"c","code":"k"})", false},
        {R"({"id":"a","ts":18446744073709551615,"camera_id":"c","code":"k"})", true},
        {R"({"id":"a","ts":18446744073709551616,"camera_id":"c","code":"k"})", false},
        {R"({"id":"a","ts":1,"camera_id":"c","code":"k","thumb":null})", false},
        {R"({"id":null,"ts":1,"camera_id":"c","code":"k"})", false},
        {"{}", false},
        {"", false},
        {R"({"id":"a","ts":1,"camera_id":"c","code":"k"} x)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(events::from_json(c.text).ok(), c.ok) << c.text;
    auto e = events::from_json(R"(["a",7,"c","k"])");
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(*e, (Event{"a", 7, "c", "k", false}));
}

// Every text of a line is kept up to 256 bytes, cut before a character
// that would cross that bound; shorter texts read as written.
TEST(EventsJson, TextsAreCutAt256BytesOnACharacterBoundary) {
    const std::string a256(256, 'a'), a255(255, 'a');
    struct Case {
        std::string text;  // as written in the log
        std::string kept;
    };
    const Case cases[] = {
        {a256, a256},
        {a256 + "z", a256},
        {std::string(60000, 'k'), std::string(256, 'k')},
        {a255 + "é", a255},
        {std::string(254, 'a') + "é🚗", std::string(254, 'a') + "é"},
        {"Câmera", "Câmera"},
    };
    for (const auto& c : cases) {
        for (int field = 0; field < 3; ++field) {
            Event written{"id", 7, "cam", "VideoMotion", true};
            std::string& text = field == 0 ? written.id : field == 1 ? written.camera_id : written.code;
            text = c.text;
            auto back = events::from_json(events::to_json(written));
            ASSERT_TRUE(back.ok()) << c.text.size();
            Event want = written;
            (field == 0 ? want.id : field == 1 ? want.camera_id : want.code) = c.kept;
            EXPECT_EQ(*back, want) << "field " << field << ", " << c.text.size() << " bytes";
            // A cut text holds no more memory than it keeps: the log's
            // newest events stay in memory for the whole run.
            const std::string& kept = field == 0 ? back->id : field == 1 ? back->camera_id : back->code;
            EXPECT_LT(kept.capacity(), 2 * events::kMaxEventText) << "field " << field << ", " << c.text.size() << " bytes";
        }
    }
}

TEST(EventsJson, Labels) {
    struct Case {
        const char* code;
        const char* label;
    };
    const Case cases[] = {
        {"VideoMotion", "Movimento"},         {"SmartMotion", "Movimento"},
        {"SmartMotionHuman", "Pessoa"},       {"HumanDetection", "Pessoa"},
        {"SmartMotionVehicle", "Veículo"},    {"VehicleDetection", "Veículo"},
        {"CrossLineDetection", "Linha cruzada"}, {"CrossRegionDetection", "Intrusão"},
        {"VideoLoss", "Perda de vídeo"},      {"VideoBlind", "Câmera obstruída"},
        {"AlarmLocal", "Alarme"},             {"FaceDetection", "Rosto"},
        {"AudioMutation", "Som"},             {"videomotion", "videomotion"},
        {"VideoMotion ", "VideoMotion "},     {"NewCode", "NewCode"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ((Event{"i", 0, "c", c.code, false}).label(), c.label) << c.code;
}

TEST_F(EventsLog, NewestFirstWithLimit) {
    write_file(log(), line("a", 1) + "\n" + line("b", 2) + "\n" + line("c", 3) + "\n");
    EXPECT_EQ(ids(events::load(2)), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(ids(events::load(500)), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(events::load(0).empty());
}

TEST_F(EventsLog, LineEndings) {
    write_file(log(), line("a", 1) + "\r\n" + line("b", 2) + "\r\n" + line("c", 3));
    EXPECT_EQ(ids(events::load(10)), (std::vector<std::string>{"c", "b", "a"}));
    write_file(log(), "\n\n" + line("a", 1) + "\n\n");
    EXPECT_EQ(ids(events::load(10)), (std::vector<std::string>{"a"}));
}

TEST_F(EventsLog, DamagedLinesAreSkippedOneByOne) {
    std::string cut = line("x", 9).substr(0, 20);
    write_file(log(), line("a", 1) + "\n\n{}\n" + cut + "\n" + line("b", 2) + "\n" +
                          "{\"id\":\"\xff\xfe\",\"ts\":1,\"camera_id\":\"c\",\"code\":\"k\"}\n" +
                          "{\"id\":\"d\",\"ts\":1,\"camera_id\":\"c\",\"code\":\"Movimento \xe9\"}\n" +
                          R"({"id":"e","ts":5,"camera_id":"c","code":"k","more":1})" + "\n" +
                          R"({"id":"f","ts":5,"camera_id":"c","code":"k","thumb":true})" + "\n" + line("g", 7));
    auto evs = events::load(100);
    EXPECT_EQ(ids(evs), (std::vector<std::string>{"g", "f", "e", "b", "a"}));
    EXPECT_TRUE(evs[1].thumb);
    EXPECT_FALSE(evs[2].thumb);
}

// The log is read from its end in blocks: lines that cross a block's edge,
// line ends split across one, long lines and damaged lines must all read as
// they would from the whole text.
TEST_F(EventsLog, ReadingFromTheEndGivesWhatTheWholeTextGives) {
    std::string text;
    std::vector<std::string> want;  // ids, oldest first
    for (int i = 0; i < 6000; ++i) {
        std::string id = "e" + std::to_string(i);
        std::string code(static_cast<std::size_t>(i * 7919 % 97), 'k');
        std::string l = R"({"id":")" + id + R"(","ts":)" + std::to_string(i) + R"(,"camera_id":"c","code":"x)" + code + "\"}";
        switch (i % 13) {
        case 3: text += l.substr(0, l.size() / 2) + "\n"; continue;  // cut short
        case 5: text += "\n"; continue;
        case 7: text += l + "\r\n"; break;
        case 11:  // now and then a line across blocks
            text += std::string(i % 130 == 11 ? static_cast<std::size_t>(i % 7) * 10000 : 0, ' ') + l + "\n";
            break;
        default: text += l + "\n";
        }
        want.push_back(id);
    }
    // A damaged line of several blocks, and valid events on both sides.
    text += "{" + std::string(300000, 'z') + "\n" + line("late", 1);
    want.push_back("late");
    write_file(log(), text);
    std::reverse(want.begin(), want.end());
    for (std::size_t max : {std::size_t(1), std::size_t(500), std::size_t(4000), std::size_t(100000)}) {
        std::vector<std::string> expected(want.begin(), want.begin() + static_cast<long>(std::min(max, want.size())));
        EXPECT_EQ(ids(events::load(max)), expected) << max;
    }
}

// The program writes lines of about a kilobyte: a line over 64 KiB is
// skipped like a damaged one, without its text being kept. Runs of such
// lines, each up to several of the reader's blocks, at the end of the log,
// between events and at its start, are passed over to the events around
// them.
TEST_F(EventsLog, LinesOver64KiBAreSkipped) {
    constexpr std::size_t kBound = 64 * 1024;
    auto event_line = [](const std::string& id, std::size_t length) {
        std::string l = R"({"id":")" + id + R"(","ts":1,"camera_id":"c","code":")";
        const std::size_t tail = 2;  // "}
        l += std::string(length - l.size() - tail, 'k') + "\"}";
        return l;
    };
    std::string text = event_line("huge-first", (3 << 20) + 5) + "\n" + line("a", 1) + "\n" +
                       event_line("fits", kBound) + "\n" + event_line("over", kBound + 1) + "\n" + line("b", 2) + "\n";
    for (std::size_t i = 0; i < 12; ++i)  // about 14 MiB, as an earlier version could write
        text += event_line("huge" + std::to_string(i), (1 << 20) - 7 + i * 70001) + (i % 3 ? "\n" : "\r\n");
    text += event_line("last", 2 << 20);  // and no line feed
    write_file(log(), text);
    auto evs = events::load(10);
    ASSERT_EQ(ids(evs), (std::vector<std::string>{"b", "fits", "a"}));
    EXPECT_EQ(evs[1].code, std::string(events::kMaxEventText, 'k'));
}

// Start-up reads only the end of a long log: the bytes read stay near what
// the newest events take, whatever the log's length.
TEST_F(EventsLog, OnlyTheEndOfALongLogIsRead) {
    std::string old_part;
    while (old_part.size() < 16u * 1024 * 1024) old_part += line("old", 1) + "\n";
    std::string new_part;
    for (int i = 0; i < 600; ++i) new_part += line(("n" + std::to_string(i)).c_str(), i) + "\n";
    write_file(log(), old_part + new_part);

    auto bytes_read = []() -> std::optional<long long> {
        std::ifstream io("/proc/self/io");
        for (std::string key; io >> key;) {
            long long v = 0;
            io >> v;
            if (key == "rchar:") return v;
        }
        return std::nullopt;
    };
    auto before = bytes_read();
    if (!before) GTEST_SKIP() << "no /proc/self/io";
    auto evs = events::load(500);
    long long read = *bytes_read() - *before;
    ASSERT_EQ(evs.size(), 500u);
    EXPECT_EQ(evs.front().id, "n599");
    EXPECT_EQ(evs.back().id, "n100");
    EXPECT_LT(read, static_cast<long long>(new_part.size()) + 1024 * 1024) << "bytes read for 500 events";
}

TEST_F(EventsLog, MissingOrUnreadableLogGivesNothing) {
    EXPECT_TRUE(events::load(10).empty());
    fs::create_directories(log());
    EXPECT_TRUE(events::load(10).empty());
}

TEST_F(EventsLog, AppendCreatesTheLogWithOneLine) {
    Event e{"0123456789ab", 1700000000, "c1", "VideoMotion", true};
    events::append(e);
    EXPECT_EQ(read_file(log()), events::to_json(e) + "\n");
    events::append(Event{"n2", 5, "c1", "VideoLoss", false});
    auto evs = events::load(10);
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[0].id, "n2");
    EXPECT_EQ(evs[1], e);
}

TEST_F(EventsLog, AppendFailureIsSilent) {
    fs::create_directories(log());
    events::append(Event{"a", 1, "c", "k", false});
    EXPECT_TRUE(fs::is_directory(log()));
}

TEST_F(EventsLog, ConcurrentAppendsNeverMixWithinALine) {
    constexpr int kThreads = 8;
    constexpr int kEach = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Long lines make a torn or interleaved write likely to show.
            std::string code(6000, static_cast<char>('a' + t));
            for (int i = 0; i < kEach; ++i)
                events::append(Event{std::to_string(t) + "-" + std::to_string(i), static_cast<uint64_t>(i), "c", code, false});
        });
    for (auto& th : threads) th.join();
    std::string text = read_file(log());
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        ASSERT_NE(nl, std::string::npos);
        const std::string_view line = std::string_view(text).substr(pos, nl - pos);
        auto e = events::from_json(line);
        ASSERT_TRUE(e.ok()) << "line " << lines;
        // The whole line as written: reading keeps only the code's start.
        EXPECT_EQ(line, events::to_json(Event{e->id, e->ts, "c", std::string(6000, e->id[0] - '0' + 'a'), false}));
        ++lines;
        pos = nl + 1;
    }
    EXPECT_EQ(lines, size_t(kThreads * kEach));
    EXPECT_EQ(events::load(100000).size(), size_t(kThreads * kEach));
}

TEST_F(EventsLog, ThumbPath) {
    Event e{"0123456789ab", 1, "c", "k", false};
    auto p = e.thumb_path();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, home.data() / "events" / "0123456789ab.jpg");
    EXPECT_TRUE(fs::is_directory(home.data() / "events"));
    EXPECT_FALSE(fs::exists(*p));
}

// An id from the log is data: an unusual one is encoded into the name, so
// the snapshot stays in the folder; one that names no file has none.
TEST_F(EventsLog, AnUnusualIdsSnapshotStaysInTheFolderUnderItsEncodedName) {
    const fs::path folder = home.data() / "events";
    struct Case {
        std::string id;
        std::optional<fs::path> path;
    };
    const Case cases[] = {
        {"../../config", folder / "%2E.%2F..%2Fconfig.jpg"},
        {"a/b", folder / "a%2Fb.jpg"},
        {"a\\b", folder / "a%5Cb.jpg"},
        {"..", folder / "%2E..jpg"},
        {std::string("ab\0c\x1b\u202e", 8), folder / "ab%00c%1B%E2%80%AE.jpg"},
        {"", std::nullopt},
        {std::string(events::kMaxEventText, 'e'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ((Event{c.id, 1, "c", "k", true}).thumb_path(), c.path) << c.id;
    // Such records still load from the log.
    write_file(log(), R"({"id":"../../x","ts":1,"camera_id":"c","code":"k","thumb":true})" "\n" + line("ok", 2));
    auto evs = events::load(10);
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[1].id, "../../x");
    EXPECT_EQ(evs[1].thumb_path(), folder / "%2E.%2F..%2Fx.jpg");
}
