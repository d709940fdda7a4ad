// The root view's state: start page, navigation, Back, the sidebar toggle,
// recents and debounced saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QElapsedTimer>
#include <QTest>

#include "app/recents.h"
#include "app/tarvo.h"
#include "app_fixture.h"
#include "ui_support.h"

using namespace tarvo_test;
using app::Page;
using app::Tarvo;
namespace fs = std::filesystem;

namespace {

// Builds stores in memory or on disk, hands each to a Tarvo without a window, calls its navigation
// and saving methods and reads its public fields afterwards. SetUp calls qt_app() before a test
// body makes a Tarvo, and the timed tests run the event loop through QTest::qWait and wait_for so
// that a delayed save can happen. Home is a fixture member, so each test has its own, and the
// saving tests take the presence of config.json as the sign of a write. The tests of recents and
// page equality need no fixture.
class RootView : public ::testing::Test {
protected:
    void SetUp() override { qt_app(); }
    fs::path config() const { return fs::path(home.data_dir()) / "config.json"; }
    // Gives an empty string when the file can't be opened, so a missing config fails a text search
    // instead of stopping the test.
    std::string config_text() const {
        std::ifstream f(config());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    TempHome home;
};

store::Store two_cameras_one_dashboard() {
    store::Store s;
    s.cameras = {camera("c1", "Portão"), camera("c2", "Garagem")};
    s.dashboards = {dashboard("d1", "Casa")};
    // A maximised tile or an open tile menu must name a tile of the shown
    // dashboard, or the root view forgets it on the next redraw.
    s.dashboards[0].tiles.push_back(tile("t1", "c1", {0, 0, 4, 4}));
    return s;
}

TEST_F(RootView, StartPageFollowsTheDashboards) {
    // With no dashboard the start page is the cameras page, whether or not there are cameras; one
    // dashboard is enough to change it.
    EXPECT_EQ(Tarvo(saved_and_loaded({})).page, Page::cameras());

    store::Store s;
    s.cameras = {camera("c1", "Portão")};
    EXPECT_EQ(Tarvo(saved_and_loaded(s)).page, Page::cameras());

    s.dashboards = {dashboard("d1", "Casa")};
    Tarvo t(saved_and_loaded(s));
    EXPECT_EQ(t.page, Page::dashboards());
    EXPECT_EQ(t.unread, 0u);
    EXPECT_FALSE(t.edit_mode || t.picker_open || t.maximized || t.tile_menu);
}

// Thumbnails live in the cache folder; the ones earlier versions kept in
// the data folder go too.
TEST_F(RootView, PreviousRunsThumbnailsAreDeleted) {
    for (const fs::path& thumbs : {fs::path(home.thumbs_dir()), fs::path(home.data_dir()) / "thumbs"}) {
        // The subfolder makes each thumbs folder hold more than plain files, so the removal has to
        // be recursive.
        fs::create_directories(thumbs / "inner");
        std::ofstream(thumbs / "c1-abc.jpg") << "jpeg";
    }
    // This file sits next to the old thumbs folder and must survive, which shows that the data
    // folder itself isn't cleared.
    std::ofstream(fs::path(home.data_dir()) / "events.jsonl") << "";
    // Constructing the view is enough to trigger the removal; nothing else is called on it.
    Tarvo t(store::Store{});
    EXPECT_FALSE(fs::exists(home.thumbs_dir()));
    EXPECT_FALSE(fs::exists(fs::path(home.data_dir()) / "thumbs"));
    EXPECT_TRUE(fs::exists(fs::path(home.data_dir()) / "events.jsonl"));
}

TEST_F(RootView, EventsAreLoadedNewestFirst) {
    fs::create_directories(home.data_dir());
    std::ofstream log(fs::path(home.data_dir()) / "events.jsonl");
    log << R"({"id":"e1","ts":100,"camera_id":"c1","code":"VideoMotion","thumb":false})" << "\n"
        << R"({"id":"e2","ts":200,"camera_id":"c1","code":"VideoMotion","thumb":false})" << "\n";
    // Closing flushes the two lines to disk before the Tarvo below reads them.
    log.close();
    Tarvo t(store::Store{});
    ASSERT_EQ(t.events.size(), 2u);
    EXPECT_EQ(t.events[0].id, "e2");
}

TEST_F(RootView, GoHasTheSideEffectOfItsTarget) {
    Tarvo t(two_cameras_one_dashboard());
    // "x" matches nothing in the store, yet it must stay: a visit puts its id in front and drops
    // no unknown ones.
    t.store.recents = {"x"};
    t.go(Page::camera("c1"));
    EXPECT_EQ(t.store.recents, (std::vector<std::string>{"c1", "x"}));
    t.go(Page::dashboard("d1"));
    EXPECT_EQ(t.store.recents, (std::vector<std::string>{"d1", "c1", "x"}));
    // The two list pages have no id to record, so recents stays as it was.
    t.go(Page::cameras());
    t.go(Page::dashboards());
    EXPECT_EQ(t.store.recents, (std::vector<std::string>{"d1", "c1", "x"}));

    t.unread = 7;
    t.go(Page::events());
    EXPECT_EQ(t.unread, 0u);
    t.unread = 2;
    t.go(Page::events());  // already there: reset again
    EXPECT_EQ(t.unread, 0u);
    EXPECT_EQ(t.page, Page::events());
    EXPECT_TRUE(t.save_pending());
}

TEST_F(RootView, GoClearsThePageStateOnlyWhenThePageChanges) {
    Tarvo t(two_cameras_one_dashboard());
    auto open_everything = [&] {
        t.edit_mode = true;
        t.picker_open = true;
        t.maximized = "t1";
        t.tile_menu = std::make_pair(std::string("t1"), QPointF(10, 20));
    };
    t.go(Page::dashboard("d1"));
    open_everything();
    t.go(Page::dashboard("d1"));  // the same page
    EXPECT_TRUE(t.edit_mode && t.picker_open && t.maximized && t.tile_menu);
    EXPECT_EQ(t.store.recents.front(), "d1");

    // No dashboard has this id; the page changes all the same, and leaving edit mode this way
    // keeps the name "Casa".
    t.go(Page::dashboard("d2"));  // same kind, another id: another page
    EXPECT_FALSE(t.edit_mode || t.picker_open || t.maximized || t.tile_menu);
    EXPECT_EQ(t.page, Page::dashboard("d2"));
    EXPECT_EQ(t.store.dashboards[0].name, "Casa");
}

TEST_F(RootView, BackClosesTheInnermostThingFirst) {
    Tarvo t(two_cameras_one_dashboard());
    t.go(Page::dashboard("d1"));
    t.edit_mode = true;
    t.picker_open = true;
    t.maximized = "t1";
    t.tile_menu = std::make_pair(std::string("t1"), QPointF(1, 2));

    // Each call undoes one layer: tile menu, picker, maximised tile, edit mode. Only the fifth
    // call leaves the dashboard, and the sixth finds nothing left to do.
    t.back();
    EXPECT_FALSE(t.tile_menu);
    EXPECT_TRUE(t.picker_open && t.maximized && t.edit_mode);
    t.back();
    EXPECT_FALSE(t.picker_open);
    EXPECT_TRUE(t.maximized && t.edit_mode);
    t.back();
    EXPECT_FALSE(t.maximized);
    EXPECT_TRUE(t.edit_mode);
    t.back();
    EXPECT_FALSE(t.edit_mode);
    EXPECT_EQ(t.page, Page::dashboard("d1"));
    t.back();
    EXPECT_EQ(t.page, Page::dashboards());
    t.back();
    EXPECT_EQ(t.page, Page::dashboards());
}

TEST_F(RootView, BackLeavesOnlyTheSinglePages) {
    struct Case { Page from; Page to; };
    for (const Case& c : {Case{Page::camera("c1"), Page::cameras()},
                          Case{Page::camera("gone"), Page::cameras()},
                          Case{Page::dashboard("d1"), Page::dashboards()},
                          Case{Page::cameras(), Page::cameras()},
                          Case{Page::dashboards(), Page::dashboards()},
                          Case{Page::events(), Page::events()}}) {
        Tarvo t(two_cameras_one_dashboard());
        // Set directly instead of through go(), so that back() is tested without the side effects
        // of a visit.
        t.page = c.from;
        int redraws = 0;
        // Connected after the page is set and just before back(), so that earlier signals aren't
        // counted.
        QObject::connect(&t, &Tarvo::changed, [&] { ++redraws; });
        t.back();
        EXPECT_EQ(t.page, c.to) << c.from.id;
        EXPECT_GE(redraws, 1);  // a redraw also when nothing applied
    }
}

TEST_F(RootView, FinishEditGivesABlankNameADefault) {
    store::Store s = two_cameras_one_dashboard();
    s.dashboards.push_back(dashboard("d2", "  Sala  "));
    Tarvo t(std::move(s));
    t.go(Page::dashboard("d1"));
    t.store.dashboards[0].name = " \t ";
    t.edit_mode = true;
    t.picker_open = true;
    t.finish_edit();
    EXPECT_FALSE(t.edit_mode || t.picker_open);
    EXPECT_EQ(t.store.dashboards[0].name, "Dashboard");

    // Going to d2 makes it the dashboard that finish_edit() looks at. Spaces matter only when
    // deciding whether a name is blank; they aren't trimmed from the stored one.
    t.go(Page::dashboard("d2"));
    t.finish_edit();
    EXPECT_EQ(t.store.dashboards[1].name, "  Sala  ");  // kept exactly as typed
}

TEST_F(RootView, ToggleTwiceQuicklyWritesOnceWithTheOldValue) {
    Tarvo t(store::Store{});
    QElapsedTimer clock;
    clock.start();
    t.toggle_sidebar();
    EXPECT_TRUE(t.store.sidebar_hidden);
    QTest::qWait(100);
    const qint64 second = clock.elapsed();
    const bool first_went_through = fs::exists(config());  // only when the wait took 400 ms or more
    t.toggle_sidebar();
    EXPECT_FALSE(t.store.sidebar_hidden);
    QTest::qWait(250);
    // Nothing is written until 400 ms after the second change.
    if (!first_went_through && clock.elapsed() - second < Tarvo::save_delay_ms) {
        EXPECT_FALSE(fs::exists(config()));
    }
    ASSERT_TRUE(wait_for([&] { return !t.save_pending(); }, 10000));
    EXPECT_NE(config_text().find("\"sidebar_hidden\": false"), std::string::npos) << config_text();
}

TEST_F(RootView, SaveWaitsForTheEndOfABurst) {
    Tarvo t(store::Store{});
    QElapsedTimer clock;
    clock.start();
    qint64 last_call = 0;
    // A save is never written sooner than 400 ms after the call before it;
    // only a machine too loaded to keep the calls 100 ms apart lets one
    // through during the burst.
    auto check_early_write = [&](int call) {
        if (!fs::exists(config())) return;
        EXPECT_GE(clock.elapsed() - last_call, Tarvo::save_delay_ms) << "written during the burst, call " << call;
        // Removed so that the next check, or the final wait, sees only a later write.
        fs::remove(config());
    };
    for (int i = 0; i < 5; ++i) {
        if (i > 0) check_early_write(i);
        // Read before the call, so the measured gap is never shorter than the real one.
        last_call = clock.elapsed();
        t.schedule_save();
        // The calls come at about 0, 100, 200, 300 and 400 ms, so the save is due near 800; a
        // delay counted from the first call would end near 400.
        QTest::qWait(100);
    }
    ASSERT_TRUE(wait_for([&] { return fs::exists(config()); }, 10000));
    EXPECT_GE(clock.elapsed() - last_call, Tarvo::save_delay_ms);
    EXPECT_FALSE(t.save_pending());
}

TEST_F(RootView, FlushWritesOnlyAPendingSave) {
    Tarvo t(store::Store{});
    t.flush_save();
    EXPECT_FALSE(fs::exists(config()));
    // Changing the field alone schedules nothing; schedule_save() is what makes the save pending.
    t.store.sidebar_hidden = true;
    t.schedule_save();
    // The event loop doesn't run between the two calls, so the file must come from the flush and
    // not from the timer.
    t.flush_save();
    EXPECT_TRUE(fs::exists(config()));
    EXPECT_FALSE(t.save_pending());
}

TEST_F(RootView, ViewGoneBeforeTheTimerWritesNothing) {
    {
        Tarvo t(store::Store{});
        t.schedule_save();
    }
    // Longer than the 400 ms delay, with the event loop running, so a timer that outlived the view
    // would have its chance to write.
    QTest::qWait(600);
    EXPECT_FALSE(fs::exists(config()));
}

TEST(Recents, ResolveInStoredOrderDashboardsFirst) {
    store::Store s;
    // The id "both" belongs to a camera and a dashboard, to show which one wins.
    s.cameras = {camera("c1", "Portão"), camera("both", "Câmera homônima")};
    s.dashboards = {dashboard("d1", "Casa"), dashboard("both", "Painel")};
    s.recents = {"gone", "c1", "both", "d1"};
    auto rows = app::recent_rows(s);
    // Four stored ids give three rows: "gone" is skipped, and "both" gives one row, the
    // dashboard's.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "c1");
    EXPECT_EQ(rows[0].icon, "cctv");
    EXPECT_EQ(rows[0].target, Page::camera("c1"));
    EXPECT_EQ(rows[1].name, "Painel");
    EXPECT_EQ(rows[1].icon, "layout-dashboard");
    EXPECT_EQ(rows[1].target, Page::dashboard("both"));
    EXPECT_EQ(rows[2].target, Page::dashboard("d1"));
    // Resolving only reads the list; the id without a match stays stored.
    EXPECT_EQ(s.recents.size(), 4u);

    s.recents = {"gone"};
    EXPECT_TRUE(app::recent_rows(s).empty());
}

TEST(PageValue, SamePageComparesKindAndId) {
    EXPECT_EQ(Page::camera("a"), Page::camera("a"));
    EXPECT_FALSE(Page::camera("a") == Page::camera("b"));
    EXPECT_FALSE(Page::camera("a") == Page::dashboard("a"));
    // The id counts for single cameras and dashboards, but not for the cameras list.
    EXPECT_EQ(Page::cameras(), (Page{Page::Kind::Cameras, "ignored"}));
}

}  // namespace
