// The root view's device work that needs no window: which watchers the
// configuration asks for, the events page's time text and the thumbnail
// files a refresh leaves.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "app/event_time.h"
#include "app/thumbnails.h"
#include "app/watch_plan.h"

namespace {

namespace fs = std::filesystem;

store::Camera cam(std::string id, std::string host, std::uint16_t http_port, std::uint32_t channel,
                  std::optional<std::string> custom_url = std::nullopt) {
    return {id, "name " + id, std::move(host), 554, http_port, "user-" + id, channel, std::move(custom_url)};
}

TEST(WatchPlan, OneWatcherPerDeviceInOrderWithTheFirstCamerasCredentials) {
    store::Store s;
    s.cameras = {cam("a", "10.0.0.2", 80, 2),       cam("b", "10.0.0.10", 80, 1), cam("c", "10.0.0.2", 80, 1),
                 cam("d", "10.0.0.2", 8080, 1),     cam("e", "10.0.0.1", 80, 1, "rtsp://x/y"),
                 cam("f", "10.0.0.1", 80, 3, ""),   cam("g", "10.0.0.2", 80, 5, "rtsp://x/z"),
                 cam("h", "10.0.0", 80, 1)};
    s.vault = {{"a", "pass-a"}, {"c", "pass-c"}, {"f", "pass-f"}};
    auto plan = app::watch_plan(s);
    ASSERT_EQ(plan.size(), 5u);
    // Host byte by byte (a prefix first, "10.0.0.10" before "10.0.0.2"), then port numerically.
    EXPECT_EQ(plan[0].device, (dahua::Device{"10.0.0", "user-h", "", 80}));
    EXPECT_EQ(plan[1].device, (dahua::Device{"10.0.0.1", "user-f", "pass-f", 80}));  // e has a custom URL
    EXPECT_EQ(plan[1].channels, (events::Channels{{3, "f"}}));
    EXPECT_EQ(plan[2].device, (dahua::Device{"10.0.0.10", "user-b", "", 80}));
    EXPECT_EQ(plan[3].device, (dahua::Device{"10.0.0.2", "user-a", "pass-a", 80}));  // the first stored camera's
    EXPECT_EQ(plan[3].channels, (events::Channels{{2, "a"}, {1, "c"}}));
    EXPECT_EQ(plan[4].device, (dahua::Device{"10.0.0.2", "user-d", "", 8080}));
    EXPECT_TRUE(app::watch_plan(store::Store{}).empty());
}

TEST(EventTime, LocalTimeWithoutYearAndNothingBeyondTheCalendar) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    ::setenv("TZ", "UTC", 1);
    app::read_time_zone();
    EXPECT_EQ(app::event_time_text(0), "01/01 00:00:00");
    EXPECT_EQ(app::event_time_text(1700000000), "14/11 22:13:20");
    ::setenv("TZ", "America/Sao_Paulo", 1);
    app::read_time_zone();
    EXPECT_EQ(app::event_time_text(0), "31/12 21:00:00");
    EXPECT_EQ(app::event_time_text(1700000000), "14/11 19:13:20");
    EXPECT_EQ(app::event_time_text(UINT64_MAX), "");
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
}

TEST(Thumbnails, ANewFileReplacesTheCamerasOldOneAndAFileNeverTakenIsDeleted) {
    fs::path folder = fs::temp_directory_path() / ("tarvo-thumbs-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto file = [&](const std::string& name) {
        std::ofstream(folder / name) << name;
        return folder / name;
    };
    std::map<std::string, fs::path> thumbs;
    app::apply_thumb(thumbs, {"a", app::ThumbFile(file("a-1.jpg"))});
    app::apply_thumb(thumbs, {"b", app::ThumbFile(file("b-1.jpg"))});
    app::apply_thumb(thumbs, {"a", app::ThumbFile(file("a-2.jpg"))});
    EXPECT_EQ(thumbs, (std::map<std::string, fs::path>{{"a", folder / "a-2.jpg"}, {"b", folder / "b-1.jpg"}}));
    {
        app::NewThumb dropped{"a", app::ThumbFile(file("a-3.jpg"))};
        app::NewThumb moved = std::move(dropped);
    }
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(folder)) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{folder / "a-2.jpg", folder / "b-1.jpg"}));
    fs::remove_all(folder);
}

}  // namespace

// ---- The root view's side: event rows, the receiver, watchers and thumbnails.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/event_list.h"
#include "app/tarvo.h"
#include "app_fixture.h"
#include "events/disk_room.h"
#include "platform/log.h"
#include "store/temp_home.h"
#include "support/device_sim.h"
#include "support/jpeg_header.h"
#include "support/small_disk.h"
#include "ui_support.h"

namespace {

using namespace std::chrono_literals;
using app::Page;
using tarvo::testing::DeviceSim;

events::Event event(std::string id, std::string camera_id, std::string code = "VideoMotion", bool thumb = false,
                    std::uint64_t ts = 0) {
    return {std::move(id), ts, std::move(camera_id), std::move(code), thumb};
}

QString role(const QAbstractItemModel* m, int row, const char* name) {
    return m->data(m->index(row, 0), m->roleNames().key(name, -1)).toString();
}

TEST(EventRows, NameLabelTimeAndSnapshotOfEachRow) {
    tarvo_test::TempHome home;
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    ::setenv("TZ", "America/Sao_Paulo", 1);
    const std::string long_id(events::kMaxEventText, 'e');
    std::vector<store::Camera> cameras = {tarvo_test::camera("c1", "Portão"), tarvo_test::camera("c2", "Garagem"),
                                          tarvo_test::camera("c1", "Segunda com o mesmo id")};
    auto rows = app::event_rows({event("e3", "c1", "SmartMotionHuman", true), event("e2", "gone", "Custom"),
                                 event("../x", "c2", "VideoMotion", true), event("e1", "c2", "VideoMotion", false, 1700000000),
                                 event(long_id, "c1", "VideoMotion", true)},
                                cameras);
    if (old) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ASSERT_EQ(rows.size(), 5u);
    struct Want {
        const char *id, *label, *camera_id, *name, *time;
        bool thumb;
    };
    const Want want[] = {{"e3", "Pessoa", "c1", "Portão", "31/12 21:00:00", true},
                         {"e2", "Custom", "gone", "Câmera removida", "31/12 21:00:00", false},
                         {"../x", "Movimento", "c2", "Garagem", "31/12 21:00:00", true},
                         {"e1", "Movimento", "c2", "Garagem", "14/11 19:13:20", false},
                         // An id too long for a file name has no snapshot to show.
                         {long_id.c_str(), "Movimento", "c1", "Portão", "31/12 21:00:00", false}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(rows[i].id, want[i].id);
        EXPECT_EQ(rows[i].label, want[i].label);
        EXPECT_EQ(rows[i].camera_id, want[i].camera_id);
        EXPECT_EQ(rows[i].camera_name, want[i].name);
        EXPECT_EQ(rows[i].time, want[i].time);
        EXPECT_EQ(!rows[i].thumb.isEmpty(), want[i].thumb);
    }
    // The file the snapshot was stored as, an unusual id's too.
    for (std::size_t i : {0u, 2u}) {
        const auto e = events::Event{want[i].id, 0, "c1", "x", true};
        EXPECT_EQ(rows[i].thumb, QUrl::fromLocalFile(QString::fromStdString(e.thumb_path()->string())).toString())
            << want[i].id;
    }

    std::vector<events::Event> many;
    for (int i = 0; i < 500; ++i) many.push_back(event("e" + std::to_string(499 - i), "c1"));
    rows = app::event_rows(many, cameras);
    ASSERT_EQ(rows.size(), app::max_event_rows);
    EXPECT_EQ(rows.front().id, "e499");
    EXPECT_EQ(rows.back().id, "e200");
}

class RootEvents : public ::testing::Test {
protected:
    void open(store::Store s) {
        tarvo_test::qt_app();
        tarvo = std::make_unique<app::Tarvo>(std::move(s));
        tester = std::make_unique<QAbstractItemModelTester>(tarvo->event_list_model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        tester.reset();
        tarvo.reset();
    }
    void send(int first, int n) {
        auto tx = tarvo->event_sender();
        for (int i = first; i < first + n; ++i) ASSERT_TRUE(tx.send(event("e" + std::to_string(i), "c1")));
    }
    bool has_newest(const std::string& id, std::size_t size) {
        return tarvo_test::wait_for([&] {
            return tarvo->events.size() == size && tarvo->events.front().id == id;
        });
    }

    tarvo_test::TempHome home;
    std::unique_ptr<app::Tarvo> tarvo;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(RootEvents, TheReceiverKeepsTheNewest500AndCountsWhatArrivesOffTheEventsPage) {
    // Events of the log come first; received ones go before them.
    for (int i = 0; i < 3; ++i) events::append(event("old" + std::to_string(i), "c1"));
    open(store::Store{});
    ASSERT_EQ(tarvo->events.size(), 3u);
    QSignalSpy unread(tarvo.get(), &app::Tarvo::unreadChanged);

    send(0, 501);
    ASSERT_TRUE(has_newest("e500", 500));
    EXPECT_EQ(tarvo->events.back().id, "e1");
    EXPECT_EQ(tarvo->unread, 501u);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->unread_text() == "501"; }));
    EXPECT_EQ(tarvo->event_list_model()->rowCount(), 0);  // built only while the page shows

    tarvo->go(Page::events());
    EXPECT_EQ(tarvo->unread, 0u);
    EXPECT_EQ(tarvo->unread_text(), "0");
    auto* m = tarvo->event_list_model();
    ASSERT_EQ(m->rowCount(), 300);
    EXPECT_EQ(role(m, 0, "eventId"), "e500");
    EXPECT_EQ(role(m, 299, "eventId"), "e201");
    EXPECT_EQ(role(m, 0, "cameraName"), "Câmera removida");

    // On the events page: a row comes in at the top, the oldest shown one
    // goes, nothing is reset and nothing counts as unread.
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
        reset(m, &QAbstractItemModel::modelReset);
    unread.clear();
    send(501, 1);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return role(m, 0, "eventId") == "e501"; }));
    EXPECT_EQ(m->rowCount(), 300);
    EXPECT_EQ(role(m, 299, "eventId"), "e202");
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(tarvo->unread, 0u);
    EXPECT_EQ(unread.count(), 0);

    // Leaving the page empties the list; going back there resets the count again.
    tarvo->go(Page::cameras());
    EXPECT_EQ(m->rowCount(), 0);
    send(502, 2);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->unread_text() == "2"; }));
    tarvo->go(Page::events());
    EXPECT_EQ(tarvo->unread_text(), "0");
}

// Events that arrive between two frames reach the events page's list as one
// change: one insertion at the head and, past the rows the page shows, one
// removal at the tail; the rest of the view is not redrawn for them. Off the
// page, the unread count is told once for the whole burst.
TEST_F(RootEvents, ABurstReachesTheListAsOneChange) {
    for (int i = 0; i < 290; ++i) events::append(event("old" + std::to_string(i), "c1"));
    open(store::Store{});
    tarvo->go(Page::events());
    auto* m = tarvo->event_list_model();
    ASSERT_EQ(m->rowCount(), 290);
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
        changed(m, &QAbstractItemModel::dataChanged), moved(m, &QAbstractItemModel::rowsMoved),
        reset(m, &QAbstractItemModel::modelReset), redraws(tarvo.get(), &app::Tarvo::changed),
        unread(tarvo.get(), &app::Tarvo::unreadChanged);

    // The receiver takes the whole burst before the list is told: posted
    // calls are run, timers (the next frame's) are not.
    auto take_all = [&](std::size_t kept, const std::string& newest) {
        return tarvo_test::wait_for_without_timers(
            [&] { return tarvo->events.size() == kept && tarvo->events.front().id == newest; });
    };
    send(0, 50);
    ASSERT_TRUE(take_all(340, "e49"));
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return role(m, 0, "eventId") == "e49"; }));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 49);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 250);  // the 40 oldest of 340 go
    EXPECT_EQ(removed[0][2].toInt(), 289);
    EXPECT_EQ(changed.count() + moved.count() + reset.count() + redraws.count() + unread.count(), 0);
    EXPECT_EQ(m->rowCount(), 300);
    EXPECT_EQ(role(m, 50, "eventId"), "old289");
    EXPECT_EQ(role(m, 299, "eventId"), "old40");
    EXPECT_EQ(tarvo->unread, 0u);

    // A burst larger than the list replaces every row, still in two steps.
    inserted.clear(), removed.clear();
    send(50, 400);
    ASSERT_TRUE(take_all(500, "e449"));
    ASSERT_TRUE(tarvo_test::wait_for([&] { return role(m, 0, "eventId") == "e449"; }));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m->rowCount(), 300);
    EXPECT_EQ(role(m, 299, "eventId"), "e150");
    EXPECT_EQ(tarvo->events.back().id, "old240");

    // Off the page: no rows, and the count grows by the burst at once.
    tarvo->go(Page::cameras());
    unread.clear(), redraws.clear();
    send(450, 600);
    ASSERT_TRUE(take_all(500, "e1049"));
    EXPECT_EQ(tarvo->unread, 600u);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->unread_text() == "600"; }));
    EXPECT_EQ(unread.count(), 1);
    EXPECT_EQ(redraws.count(), 0);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(tarvo->events.back().id, "e550");
}

// Rows the events page holds at the tail of a full list stay: the events
// that would push them out wait, a redraw brings them no more than the
// receiver does, and they come in once the page holds fewer rows.
TEST_F(RootEvents, RowsTheEventsPageHoldsAreNotPushedOutOfAFullList) {
    for (int i = 0; i < 300; ++i) events::append(event("old" + std::to_string(i), "c1"));
    open(store::Store{});
    tarvo->go(Page::events());
    app::EventList* m = tarvo->event_list_model();
    ASSERT_EQ(m->rowCount(), 300);
    m->hold()->set_rows(300);  // the view shows the last row

    send(0, 2);
    ASSERT_TRUE(has_newest("e1", 302));
    ASSERT_TRUE(tarvo_test::wait_for([&] { return m->waiting(); }));
    tarvo->go(Page::events());  // a redraw
    EXPECT_EQ(role(m, 0, "eventId"), "old299");
    EXPECT_EQ(role(m, 299, "eventId"), "old0");

    m->hold()->set_rows(298);
    ASSERT_TRUE(tarvo_test::wait_for([&] { return role(m, 0, "eventId") == "e1"; }));
    EXPECT_EQ(role(m, 1, "eventId"), "e0");
    EXPECT_EQ(role(m, 299, "eventId"), "old2");
    EXPECT_EQ(m->rowCount(), 300);
    EXPECT_FALSE(m->waiting());
}

// A camera of the device peer, whose HTTP port it is.
store::Camera device_camera(const DeviceSim& sim, std::string id, std::string user, std::uint32_t channel) {
    store::Camera c = tarvo_test::camera(std::move(id), "Câmera " + std::to_string(channel), "127.0.0.1", channel);
    c.http_port = sim.port();
    c.user = std::move(user);
    return c;
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(folder, ec)) out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
}

class RootDevices : public RootEvents {
protected:
    void SetUp() override {
        auto s = DeviceSim::start({.auth = "digest", .password = "s3cret", .heartbeat = 0.5});
        ASSERT_TRUE(s) << s.error().text();
        sim = std::move(*s);
    }
    // Two cameras of the peer (the first one's credentials are right, the
    // second's are not), one with a custom address.
    store::Store two_of_the_peer() {
        store::Store s;
        s.cameras = {device_camera(*sim, "a", "admin", 2), device_camera(*sim, "b", "other", 1),
                     tarvo_test::camera("x", "Outra")};
        s = tarvo_test::saved_and_loaded(std::move(s));
        s.set_password("a", "s3cret");
        s.set_password("b", "wrong");
        return s;
    }
    std::unique_ptr<DeviceSim> sim;
};

TEST_F(RootDevices, OneWatcherPerDeviceDeliversItsCamerasEventsUntilTheCamerasAreDeleted) {
    ASSERT_NO_FATAL_FAILURE(open(two_of_the_peer()));
    EXPECT_EQ(tarvo->watcher_count(), 1u);
    ASSERT_TRUE(sim->wait_open_streams(1, 15s));
    for (const auto& r : sim->requests()) EXPECT_NE(r.auth, "wrong") << r.path;  // the first camera's password

    sim->event("Code=VideoMotion;action=Start;index=0");  // channel 1: camera b
    ASSERT_TRUE(tarvo_test::wait_for([&] { return !tarvo->events.empty(); }, 15000));
    EXPECT_EQ(tarvo->events.front().camera_id, "b");
    EXPECT_TRUE(tarvo->events.front().thumb);
    EXPECT_EQ(tarvo->unread, 1u);

    // Deleting one camera restarts the watcher for the other; deleting the
    // last leaves none, and the device's stream is closed.
    const int opened = sim->streams_opened();
    tarvo->remove_camera("b");
    EXPECT_EQ(tarvo->watcher_count(), 1u);
    ASSERT_TRUE(sim->wait_streams_opened(opened + 1, 15s));
    tarvo->remove_camera("a");
    EXPECT_EQ(tarvo->watcher_count(), 0u);
    ASSERT_TRUE(sim->wait_open_streams(0, 15s));
}

TEST_F(RootDevices, ThumbnailsAreFetchedOnEveryVisitOfTheDashboardsAndReplaceTheirFiles) {
    const std::filesystem::path folder = home.thumbs_dir();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a-lastrun00000.jpg") << "old";

    store::Store s = two_of_the_peer();
    store::Dashboard d = tarvo_test::dashboard("d1", "Casa");
    d.tiles = {tarvo_test::tile("t1", "a", {0, 0, 6, 6}), tarvo_test::tile("t2", "x", {6, 0, 6, 6})};
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(open(std::move(s)));
    EXPECT_EQ(tarvo->page, Page::dashboards());
    // The last run's thumbnails are gone; the start page's refresh brings
    // camera a's (b's password is refused, x has its own address).
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->thumbs.size() == 1; }, 15000));
    const auto first = tarvo->thumbs.at("a");
    EXPECT_EQ(files_in(folder), std::vector{first});
    const app::MiniTiles* tiles = tarvo->dashboards_model()->rows().at(0).tiles;
    EXPECT_EQ(tiles->rows().at(0).camera_id, "a");

    auto snapshots = [&] {
        int n = 0;
        for (const auto& r : sim->requests()) n += r.path == "/cgi-bin/snapshot.cgi?channel=2" && r.auth == "digest";
        return n;
    };
    EXPECT_EQ(snapshots(), 1);
    // Two more visits: each asks again; one file is left for the camera.
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->thumbs.at("a") != first; }, 15000));
    const auto second = tarvo->thumbs.at("a");
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->thumbs.at("a") != second; }, 15000));
    EXPECT_EQ(snapshots(), 3);
    EXPECT_EQ(files_in(folder), std::vector{tarvo->thumbs.at("a")});

    // A page that is no picture keeps the camera's thumbnail.
    const auto third = tarvo->thumbs.at("a");
    sim->snapshot_mode("html");
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return snapshots() == 4; }, 15000));
    ASSERT_TRUE(tarvo_test::wait_for([&] { return !tarvo->thumbs_pending(); }, 15000));
    EXPECT_EQ(tarvo->thumbs.at("a"), third);
    EXPECT_EQ(files_in(folder), std::vector{third});
}

// A camera id from the configuration is data: whatever it holds, its
// thumbnail is a file of the thumbnail folder, under the id encoded, and
// nothing is written beside that folder. An id too long for a file name
// gets no thumbnail and asks for none.
TEST_F(RootDevices, AnUnusualCameraIdsThumbnailStaysInTheThumbnailFolder) {
    const std::filesystem::path folder = home.thumbs_dir();
    const std::string control = "a\x1b[2J\u202e\n";
    store::Store s;
    s.cameras = {device_camera(*sim, "../escape", "admin", 2), device_camera(*sim, control, "admin", 2),
                 device_camera(*sim, std::string(300, 'l'), "admin", 2)};
    s = tarvo_test::saved_and_loaded(std::move(s));
    ASSERT_EQ(s.cameras.size(), 3u);
    for (const store::Camera& c : s.cameras) s.set_password(c.id, "s3cret");
    ASSERT_NO_FATAL_FAILURE(open(std::move(s)));
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->thumbs.size() == 2 && !tarvo->thumbs_pending(); }, 15000))
        << tarvo->thumbs.size();
    EXPECT_FALSE(tarvo->thumbs.contains(std::string(300, 'l')));
    int asked = 0;
    for (const auto& r : sim->requests()) asked += r.path.starts_with("/cgi-bin/snapshot.cgi") && r.auth == "digest";
    EXPECT_EQ(asked, 2);

    const auto escape = tarvo->thumbs.at("../escape");
    const auto other = tarvo->thumbs.at(control);
    EXPECT_EQ(escape.parent_path(), folder);
    EXPECT_EQ(other.parent_path(), folder);
    EXPECT_TRUE(escape.filename().string().starts_with("%2E.%2Fescape-")) << escape;
    EXPECT_TRUE(other.filename().string().starts_with("a%1B%5B2J%E2%80%AE%0A-")) << other;
    std::vector<std::filesystem::path> both{escape, other};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(files_in(folder), both);
    // Beside the thumbnail folder, and above it, nothing new.
    EXPECT_EQ(files_in(folder.parent_path()), std::vector{folder});
    EXPECT_EQ(files_in(folder.parent_path().parent_path()), std::vector{folder.parent_path()});
}

// Forty cameras on the channels of one device peer without authentication
// (one request per snapshot), as after a recorder's import.
class RootRefreshes : public RootEvents {
protected:
    static constexpr std::uint32_t kCameras = 40;
    void SetUp() override {
        auto s = DeviceSim::start({.heartbeat = 0.5});
        ASSERT_TRUE(s) << s.error().text();
        sim = std::move(*s);
    }
    store::Store recorder() {
        store::Store s;
        for (std::uint32_t ch = 1; ch <= kCameras; ++ch)
            s.cameras.push_back(device_camera(*sim, "c" + std::to_string(ch), "admin", ch));
        s = tarvo_test::saved_and_loaded(std::move(s));
        for (const store::Camera& c : s.cameras) s.set_password(c.id, "x");
        return s;
    }
    // Snapshot requests the peer has seen, per channel, and in order.
    std::map<std::uint32_t, int> asked(std::vector<std::uint32_t>* order = nullptr) {
        std::map<std::uint32_t, int> n;
        const std::string prefix = "/cgi-bin/snapshot.cgi?channel=";
        for (const auto& r : sim->requests()) {
            if (!r.path.starts_with(prefix)) continue;
            const auto ch = static_cast<std::uint32_t>(std::stoul(r.path.substr(prefix.size())));
            ++n[ch];
            if (order) order->push_back(ch);
        }
        return n;
    }
    int asked_total() {
        int sum = 0;
        for (const auto& [ch, n] : asked()) sum += n;
        return sum;
    }
    bool all_thumbnails() {
        return tarvo_test::wait_for([&] { return tarvo->thumbs.size() == kCameras && !tarvo->thumbs_pending(); },
                                    30000);
    }
    // The files the map points at, in order.
    std::vector<std::filesystem::path> thumb_files() {
        std::vector<std::filesystem::path> out;
        for (const auto& [id, path] : tarvo->thumbs) out.push_back(path);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::unique_ptr<DeviceSim> sim;
};

TEST_F(RootRefreshes, AtMostEightSnapshotRequestsAtOnceStartedInStoredOrder) {
    ASSERT_NO_FATAL_FAILURE(open(recorder()));
    ASSERT_EQ(tarvo->page, Page::cameras());  // no refresh at the start
    sim->snapshot_mode("hang");
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return asked_total() >= 8; }));
    std::vector<std::uint32_t> order;
    asked(&order);
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    sim->snapshot_mode("jpeg");
    ASSERT_TRUE(all_thumbnails()) << tarvo->thumbs.size();
    EXPECT_EQ(sim->snapshot_peak(), 8);
    for (const auto& [ch, n] : asked()) EXPECT_EQ(n, 1) << "channel " << ch;
    EXPECT_EQ(asked().size(), kCameras);
}

TEST_F(RootRefreshes, ARefreshThatIsReplacedSendsNoneOfTheRequestsItHadNotStarted) {
    ASSERT_NO_FATAL_FAILURE(open(recorder()));
    sim->snapshot_mode("hang");
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return asked_total() >= 8; }));
    // A second visit while the first refresh's 8 requests are held.
    tarvo->go(Page::dashboards());
    const auto before = asked();
    sim->snapshot_mode("jpeg");
    ASSERT_TRUE(all_thumbnails()) << tarvo->thumbs.size();
    // The first refresh's held requests were answered; of the rest only
    // the second refresh asks, once each.
    const auto after = asked();
    for (std::uint32_t ch = 9; ch <= kCameras; ++ch) {
        const int earlier = before.contains(ch) ? before.at(ch) : 0;
        EXPECT_EQ(after.at(ch) - earlier, 1) << "channel " << ch;
    }
    for (std::uint32_t ch = 1; ch <= 8; ++ch) EXPECT_EQ(after.at(ch), 2) << "channel " << ch;
    // The first refresh's answers came after it was replaced: none of them
    // is left as a file.
    EXPECT_EQ(files_in(app::thumbs_folder()), thumb_files());
}

TEST_F(RootRefreshes, EachPictureReachesTheMapAsItArrivesWhileOthersAreStillAsked) {
    ASSERT_NO_FATAL_FAILURE(open(recorder()));
    sim->snapshot_mode("hang", kCameras);
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return tarvo->thumbs.size() == kCameras - 1; }, 30000))
        << tarvo->thumbs.size();
    EXPECT_TRUE(tarvo->thumbs_pending());
    EXPECT_FALSE(tarvo->thumbs.contains("c" + std::to_string(kCameras)));
    EXPECT_EQ(files_in(app::thumbs_folder()), thumb_files());
    // The miniatures' pictures have them already.
    EXPECT_TRUE(tarvo_test::wait_for([&] { return !tarvo->thumb_pictures()->picture("c1", QSize(64, 64)).isNull(); }));
    EXPECT_TRUE(tarvo->thumbs_pending());
    sim->snapshot_mode("jpeg", kCameras);
    ASSERT_TRUE(all_thumbnails()) << tarvo->thumbs.size();
    EXPECT_EQ(files_in(app::thumbs_folder()), thumb_files());
}

TEST_F(RootRefreshes, APictureBeyondTheBoundsGetsNoThumbnailAndOneWarningPerCamera) {
    testing_support::LogCapture log{tarvo::log::events(), "%l %n: %v"};
    ASSERT_NO_FATAL_FAILURE(open(recorder()));
    sim->snapshot_bytes(tarvo::testing::jpeg_header(46000, 46000, 0xc2), 1);
    sim->snapshot_bytes(tarvo::testing::jpeg_header(16385, 1000), 2);
    sim->snapshot_bytes(tarvo::testing::jpeg_header(5900, 5900, 0xc2, 4), 3);
    sim->snapshot_bytes(tarvo::testing::jpeg_header(5904, 5904, 0xc2, 1, 2000), 4);
    // Zero bytes between segments, which a decoder skips, refuse nothing.
    const std::string vga = tarvo::testing::jpeg_header(320, 240);
    const std::string gaps = vga.substr(0, 20) + std::string(4, '\0') + vga.substr(20);
    sim->snapshot_bytes(gaps, 5);
    for (int visit = 0; visit < 2; ++visit) {
        const int asked_before = asked_total();
        tarvo->go(Page::dashboards());
        ASSERT_TRUE(tarvo_test::wait_for(
            [&] { return asked_total() == asked_before + static_cast<int>(kCameras) && !tarvo->thumbs_pending(); },
            30000));
    }
    EXPECT_EQ(tarvo->thumbs.size(), kCameras - 4);
    for (const char* id : {"c1", "c2", "c3", "c4"}) EXPECT_FALSE(tarvo->thumbs.contains(id)) << id;
    ASSERT_TRUE(tarvo->thumbs.contains("c5"));
    EXPECT_EQ(testing_support::read_file(tarvo->thumbs.at("c5")), gaps);
    EXPECT_EQ(files_in(app::thumbs_folder()), thumb_files());
    auto lines = log.lines();
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u) << log.text();
    EXPECT_TRUE(lines[0].starts_with("warning tarvo::events: câmera c1: foto recusada: grande demais: 46000x46000 "))
        << log.text();
    EXPECT_TRUE(lines[1].starts_with("warning tarvo::events: câmera c2: foto recusada: grande demais: 16385x1000 "))
        << log.text();
    EXPECT_EQ(lines[2], "warning tarvo::events: câmera c3: foto recusada: grande demais: 5900x5900 com 4 componentes "
                        "(máximo 106954752 amostras)");
    EXPECT_EQ(lines[3], "warning tarvo::events: câmera c4: foto recusada: varreduras demais: 2000 (máximo 256)");
}

// The thumbnail folder on a small file system: while it is short of space
// no thumbnail is written, and the user's settings are saved all the same.
class ThumbsOnASmallDisk : public RootRefreshes {
protected:
    static constexpr std::uint64_t kDiskSize = 64 << 20;
    void SetUp() override {
        // Before the peer and Qt start their threads.
        if (std::string why = disk.mount(app::thumbs_folder().parent_path(), kDiskSize); !why.empty())
            GTEST_SKIP() << "no small file system: " << why;
        RootRefreshes::SetUp();
    }
    tarvo::testing::SmallDisk disk;
};

TEST_F(ThumbsOnASmallDisk, NoThumbnailIsWrittenWhileTheDiskIsShortAndTheyComeBackWithSpace) {
    testing_support::LogCapture log{tarvo::log::events(), "%l %n: %v"};
    ASSERT_NO_FATAL_FAILURE(open(recorder()));
    ASSERT_TRUE(disk.leave_free(events::reserve_for(kDiskSize) - (1 << 20)));
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(tarvo_test::wait_for([&] { return asked_total() == static_cast<int>(kCameras) && !tarvo->thumbs_pending(); }, 30000));
    EXPECT_TRUE(tarvo->thumbs.empty());
    EXPECT_EQ(files_in(app::thumbs_folder()), std::vector<std::filesystem::path>{});
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.text().starts_with("warning tarvo::events: pouco espaço em disco em " +
                                       app::thumbs_folder().string() + " "))
        << log.text();

    tarvo->store.sidebar_hidden = true;
    tarvo->store.save();
    EXPECT_TRUE(store::Store::load(std::make_shared<tarvo_test::NoKeychain>()).sidebar_hidden);

    disk.clear();
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(all_thumbnails()) << tarvo->thumbs.size();
    EXPECT_EQ(files_in(app::thumbs_folder()), thumb_files());
}

}  // namespace
