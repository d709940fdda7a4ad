// The program's window: measures, key bindings, sidebar, header and pages,
// driven through the real window as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QGuiApplication>
#include <QQmlProperty>
#include <QScreen>
#include <QTest>

#include "app_fixture.h"
#include "ui_support.h"

using namespace tarvo_test;
using app::Page;
namespace fs = std::filesystem;

namespace {

store::Store sample() {
    store::Store s;
    s.cameras = {camera("c1", "Portão", "192.168.0.10", 2), camera("c2", "Garagem", "192.168.0.11", 1)};
    s.dashboards = {dashboard("d1", "Casa")};
    s.recents = {"c1", "gone", "d1"};
    return s;
}

using Window = RootWindow;

TEST_F(Window, OpensCentredWithItsTitleAndLimits) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    EXPECT_EQ(window->title(), "Tarvo");
    EXPECT_EQ(window->size(), QSize(1440, 900));
    EXPECT_EQ(window->minimumSize(), QSize(900, 560));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->geometry().center().x() / 2, screen.center().x() / 2);
    EXPECT_EQ(window->geometry().center().y() / 2, screen.center().y() / 2);
    EXPECT_EQ(window->color(), QColor("#1C1C1E"));
    EXPECT_TRUE(item("root")->hasActiveFocus());
    save_screen(window, "dashboards-page");
}

TEST_F(Window, EscapeGoesBack) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return shown("page-camera"); }));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(tarvo->page, Page::cameras());
    EXPECT_TRUE(wait_for([&] { return shown("page-cameras"); }));
}

TEST_F(Window, BothKeyBindingsToggleTheSidebar) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    struct Keys { Qt::Key key; Qt::KeyboardModifiers mods; };
    for (Keys k : {Keys{Qt::Key_S, Qt::ControlModifier | Qt::MetaModifier},
                   Keys{Qt::Key_Backslash, Qt::ControlModifier}}) {
        const bool before = tarvo->store.sidebar_hidden;
        QTest::keyClick(window, k.key, k.mods);
        EXPECT_NE(tarvo->store.sidebar_hidden, before) << k.key;
        EXPECT_TRUE(tarvo->save_pending());
        QTest::keyClick(window, k.key, k.mods);
        EXPECT_EQ(tarvo->store.sidebar_hidden, before) << k.key;
    }
}

TEST_F(Window, KeysDoNothingWhileTheFocusIsOutsideTheRoot) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    tarvo->go(Page::camera("c1"));
    item("root")->setFocus(false);
    window->contentItem()->forceActiveFocus();
    ASSERT_FALSE(item("root")->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Backslash, Qt::ControlModifier);
    EXPECT_EQ(tarvo->page, Page::camera("c1"));
    EXPECT_FALSE(tarvo->store.sidebar_hidden);
    // Navigation gives the focus back to the root.
    tarvo->go(Page::cameras());
    EXPECT_TRUE(item("root")->hasActiveFocus());
}

TEST_F(Window, SidebarButtonsHideAndShowIt) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    EXPECT_TRUE(shown("sidebar"));
    EXPECT_EQ(item("sidebar")->width(), 220);
    EXPECT_FALSE(item("sidebar-show"));
    click("sidebar-hide");
    EXPECT_TRUE(tarvo->store.sidebar_hidden);
    ASSERT_TRUE(wait_for([&] { return item("sidebar") == nullptr; }));
    EXPECT_FALSE(item("sidebar-hide"));
    ASSERT_TRUE(shown("sidebar-show"));
    // The page fills the window and its header starts at its normal padding
    // (24 px: no gap for title-bar buttons the window does not have), with
    // the show button first.
    // (once the layout has caught up with the removal)
    EXPECT_TRUE(wait_for([&] { return item("main")->width() == window->width(); })) << item("main")->width();
    EXPECT_TRUE(wait_for([&] { return item("sidebar-show")->mapToScene(QPointF(0, 0)).x() == 24; }))
        << item("sidebar-show")->mapToScene(QPointF(0, 0)).x();
    save_screen(window, "sidebar-hidden");

    click("sidebar-show");
    EXPECT_FALSE(tarvo->store.sidebar_hidden);
    ASSERT_TRUE(wait_for([&] { return shown("sidebar"); }));
    EXPECT_FALSE(item("sidebar-show"));
    EXPECT_TRUE(wait_for([&] { return item("main")->width() == window->width() - 220; })) << item("main")->width();
}

TEST_F(Window, NavigationItemsOpenAndHighlightTheirPages) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    auto lit = [&](const char* id) { return QQmlProperty::read(item(id), "highlighted").toBool(); };
    struct Case { Page page; const char* lit; };
    for (const Case& c : {Case{Page::cameras(), "nav-cam"}, Case{Page::camera("c2"), "nav-cam"},
                          Case{Page::dashboards(), "nav-dash"}, Case{Page::dashboard("d1"), "nav-dash"},
                          Case{Page::events(), "nav-ev"}}) {
        tarvo->go(c.page);
        QTest::qWait(10);
        for (const char* id : {"nav-cam", "nav-dash", "nav-ev"})
            EXPECT_EQ(lit(id), std::string(id) == c.lit) << id << " on " << c.page.id;
    }
    click("nav-cam");
    EXPECT_EQ(tarvo->page, Page::cameras());
    click("nav-dash");
    EXPECT_EQ(tarvo->page, Page::dashboards());
    click("nav-ev");
    EXPECT_EQ(tarvo->page, Page::events());
    // The highlighted item is accent green with white text.
    QImage img = window->grabWindow();
    QQuickItem* ev = item("nav-ev");
    EXPECT_EQ(QColor(img.pixel(ev->mapToScene(QPointF(ev->width() - 4, 4)).toPoint())).name(), "#3fa776");
}

TEST_F(Window, RowsTakeTheHoverColours) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));  // on the dashboards page
    auto colour_at_edge = [&](const char* id) {
        QQuickItem* it = item(id);
        QImage img = window->grabWindow();
        return QColor(img.pixel(it->mapToScene(QPointF(it->width() - 3, it->height() / 2)).toPoint())).name();
    };
    EXPECT_EQ(colour_at_edge("nav-cam"), "#232325");
    hover(window, item("nav-cam"));
    EXPECT_TRUE(wait_for([&] { return colour_at_edge("nav-cam") == "#323236"; }));
    EXPECT_EQ(colour_at_edge("recent-c1"), "#232325");
    hover(window, item("recent-c1"));
    EXPECT_TRUE(wait_for([&] { return colour_at_edge("recent-c1") == "#323236"; }));
    EXPECT_EQ(colour_at_edge("nav-cam"), "#232325");
    tarvo->go(Page::camera("c1"));
    QTest::mouseMove(window, QPoint(700, 500));
    EXPECT_TRUE(wait_for([&] { return colour_at_edge("recent-c1") == "#2a2a2d"; }));  // selected row
}

TEST_F(Window, UnreadBadgeShowsTheWholeCount) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    auto badge = [&] { return item("nav-ev-badge"); };
    auto badge_text = [&] {
        for (QQuickItem* child : badge()->childItems())
            if (child->property("text").isValid()) return child->property("text").toString();
        return QString();
    };
    EXPECT_FALSE(badge()->isVisible());
    for (std::uint64_t n : {3ull, 1234ull, 5000000000ull}) {
        tarvo->unread = n;
        tarvo->redraw();
        ASSERT_TRUE(wait_for([&] { return badge()->isVisible(); }));
        EXPECT_EQ(badge_text(), QString::number(n));
    }
    save_screen(window, "sidebar-badge");
    click("nav-ev");
    EXPECT_EQ(tarvo->unread, 0u);
    EXPECT_TRUE(wait_for([&] { return !badge()->isVisible(); }));
}

TEST_F(Window, RecentsShowResolvableIdsAndOpenThem) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    EXPECT_TRUE(shown("recents-label"));
    EXPECT_TRUE(shown("recent-c1"));
    EXPECT_TRUE(shown("recent-d1"));
    EXPECT_FALSE(item("recent-gone"));
    // No gap where the unresolvable id was.
    const qreal gap = item("recent-d1")->y() - (item("recent-c1")->y() + item("recent-c1")->height());
    EXPECT_NEAR(gap, 2, 0.5);

    click("recent-c1");
    EXPECT_EQ(tarvo->page, Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return QQmlProperty::read(item("recent-c1"), "highlighted").toBool(); }));
    EXPECT_FALSE(QQmlProperty::read(item("recent-d1"), "highlighted").toBool());
    EXPECT_EQ(tarvo->store.recents.front(), "c1");

    click("recent-d1");
    EXPECT_EQ(tarvo->page, Page::dashboard("d1"));
    // The dashboard moved to the front of the list.
    ASSERT_TRUE(wait_for([&] { return item("recent-d1") && item("recent-c1") &&
                                      item("recent-d1")->y() < item("recent-c1")->y(); }));
    EXPECT_TRUE(QQmlProperty::read(item("recent-d1"), "highlighted").toBool());
}

TEST_F(Window, NoResolvableRecentHidesTheLabel) {
    store::Store s = sample();
    s.recents = {"gone", "also-gone"};
    ASSERT_NO_FATAL_FAILURE(open(s));
    EXPECT_FALSE(shown("recents-label"));
    EXPECT_FALSE(item("recent-gone"));
}

TEST_F(Window, LongRecentNameIsCutAndKeepsTheSidebarWidth) {
    store::Store s = sample();
    s.cameras[0].name = "Câmera do portão principal da entrada de serviço, lado norte";
    ASSERT_NO_FATAL_FAILURE(open(s));
    EXPECT_TRUE(QQmlProperty::read(item("recent-c1-name"), "truncated").toBool());
    EXPECT_EQ(item("sidebar")->width(), 220);
    EXPECT_LE(item("recent-c1")->width(), 220);
}

TEST_F(Window, CamerasPageWithoutCamerasShowsTheEmptyState) {
    ASSERT_NO_FATAL_FAILURE(open(store::Store{}));
    EXPECT_EQ(tarvo->page, Page::cameras());
    EXPECT_TRUE(shown("add-cam"));
    EXPECT_TRUE(shown("add-empty"));
    // Both open the add dialog, which scans the network: tests/dialog_window.
    save_screen(window, "cameras-empty");
}

TEST_F(Window, CameraPageShowsNameAndAddressOrNotFound) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return shown("camera-address"); }));
    EXPECT_EQ(item("camera-name")->property("text").toString(), "Portão");
    EXPECT_EQ(item("camera-address")->property("text").toString(), "192.168.0.10 · canal 2");
    EXPECT_TRUE(shown("cam-edit"));
    save_screen(window, "camera-page");
    click("back");
    EXPECT_EQ(tarvo->page, Page::cameras());

    tarvo->go(Page::camera("gone"));
    ASSERT_TRUE(wait_for([&] { return shown("camera-not-found"); }));
    EXPECT_EQ(item("camera-not-found")->property("text").toString(), "Câmera não encontrada");
    EXPECT_FALSE(shown("back"));
    EXPECT_FALSE(shown("cam-edit"));
}

TEST_F(Window, ClosingTheWindowWritesAPendingSave) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    const fs::path config = fs::path(home.data_dir()) / "config.json";
    fs::remove(config);
    QTest::keyClick(window, Qt::Key_Backslash, Qt::ControlModifier);
    ASSERT_TRUE(tarvo->save_pending());
    window->close();
    EXPECT_TRUE(fs::exists(config));
    EXPECT_FALSE(tarvo->save_pending());
    auto reloaded = store::Store::load(std::make_shared<NoKeychain>());
    EXPECT_TRUE(reloaded.sidebar_hidden);
}

TEST_F(Window, CtrlQQuitsThroughTheClosePath) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    const fs::path config = fs::path(home.data_dir()) / "config.json";
    fs::remove(config);
    QTest::keyClick(window, Qt::Key_Backslash, Qt::ControlModifier);
    ASSERT_TRUE(tarvo->save_pending());
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible()) << "the window closed";
    EXPECT_TRUE(fs::exists(config));
    EXPECT_FALSE(tarvo->save_pending());
    auto reloaded = store::Store::load(std::make_shared<NoKeychain>());
    EXPECT_TRUE(reloaded.sidebar_hidden);
}

// The keyboard alone, from the start: the sidebar's items open the pages,
// Return and Space alike, a camera card opens its camera and Tab reaches
// its edit button, and a dashboard card opens its dashboard.
TEST_F(Window, TheKeyboardAloneOpensEveryPage) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    ASSERT_EQ(tarvo->page, Page::dashboards());
    ASSERT_TRUE(tab_to("nav-cam")) << focused().toStdString();
    EXPECT_TRUE(ringed("nav-cam"));
    x_key(window, xk::space);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::cameras(); }));
    // The focus stays where the keyboard put it.
    EXPECT_TRUE(ringed("nav-cam")) << focused().toStdString();

    // Past the header's button, the first card; Tab goes on to its edit
    // button, Shift+Tab back; Return opens the card's camera.
    ASSERT_TRUE(tab_to("card-c1")) << focused().toStdString();
    EXPECT_TRUE(ringed("card-c1"));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(ringed("edit-c1")) << focused().toStdString();
    ASSERT_TRUE(tab(false));
    ASSERT_TRUE(ringed("card-c1")) << focused().toStdString();
    x_key(window, xk::ret);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::camera("c1"); }));
    x_key(window, xk::escape);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::cameras(); }));
    ASSERT_TRUE(tab_to("nav-cam")) << focused().toStdString();

    ASSERT_TRUE(key_to(xk::down, "nav-dash"));
    ASSERT_TRUE(key_to(xk::down, "nav-ev"));
    x_key(window, xk::ret);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::events(); }));
    ASSERT_TRUE(key_to(xk::up, "nav-dash"));
    x_key(window, xk::ret);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::dashboards(); }));

    ASSERT_TRUE(tab_to("dcard-d1")) << focused().toStdString();
    EXPECT_TRUE(ringed("dcard-d1"));
    x_key(window, xk::ret);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::dashboard("d1"); }));
    // The card went with its page; the keys still act on the window.
    ASSERT_TRUE(wait_for([&] { return !item("dcard-d1"); }));
    x_key(window, xk::escape);
    ASSERT_TRUE(wait_for([&] { return tarvo->page == Page::dashboards(); }));

    // A recent row, from the end of the sidebar.
    ASSERT_TRUE(tab_to("nav-cam"));
    ASSERT_TRUE(key_to(xk::end, "recent-c1"));
    x_key(window, xk::space);
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::camera("c1"); }));
}

// Tab goes through the sidebar's toggle and items, the header's buttons and
// the page's content in reading order, round; Shift+Tab the other way. The
// recent rows keep their order as they move.
TEST_F(Window, TabGoesInReadingOrder) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));  // the dashboards page
    const QStringList round = {"sidebar-hide", "nav-cam", "nav-dash",  "nav-ev",  "recent-c1",
                               "recent-d1",    "new-dash", "dcard-d1", "star-d1", "sidebar-hide"};
    EXPECT_EQ(tab_stops(round.size()), round) << tab_stops(0).join(",").toStdString();
    QStringList back = round;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "star-d1";
    EXPECT_EQ(tab_stops(back.size(), false), back);

    // Opening the dashboard puts it first among the recents: Tab follows.
    tarvo->go(Page::dashboard("d1"));
    ASSERT_TRUE(wait_for([&] { return shown("empty-add"); }));
    item("root")->forceActiveFocus();
    const QStringList wall = {"sidebar-hide", "nav-cam", "nav-dash", "nav-ev", "recent-d1",
                              "recent-c1",    "fav",     "edit",     "empty-add"};
    EXPECT_EQ(tab_stops(wall.size()), wall);

    // Without the sidebar its show button comes first.
    tarvo->toggle_sidebar();
    ASSERT_TRUE(wait_for([&] { return shown("sidebar-show"); }));
    item("root")->forceActiveFocus();
    const QStringList hidden = {"sidebar-show", "fav", "edit", "empty-add", "sidebar-show"};
    EXPECT_EQ(tab_stops(hidden.size()), hidden);
}

// Up, Down, Home and End walk the sidebar's items, pages and recents as one
// list, without going round; each shows the ring.
TEST_F(Window, ArrowsHomeAndEndWalkTheSidebar) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    ASSERT_TRUE(tab_to("nav-dash"));
    struct Step {
        unsigned key;
        const char* to;
    };
    const Step steps[] = {{xk::up, "nav-cam"},   {xk::up, "nav-cam"},       {xk::down, "nav-dash"},
                          {xk::down, "nav-ev"},  {xk::down, "recent-c1"},   {xk::down, "recent-d1"},
                          {xk::down, "recent-d1"}, {xk::home, "nav-cam"},   {xk::end, "recent-d1"},
                          {xk::up, "recent-c1"}};
    // X delivers keys in order: a key that must not move the focus shows
    // it did not by where the next one leads.
    for (const Step& s : steps) EXPECT_TRUE(key_to(s.key, s.to)) << s.to << ", on " << focused().toStdString();
    // The page does not change until Return or Space.
    EXPECT_EQ(tarvo->page, Page::dashboards());
}

// The focus ring shows where Tab put the focus, not where a click did; a
// mouse press anywhere, on the control or elsewhere, takes it away.
TEST_F(Window, TheRingShowsOnlyForTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(open(sample()));
    ASSERT_TRUE(tab_to("nav-ev"));
    EXPECT_TRUE(ringed("nav-ev"));
    // A press on the sidebar's empty part: the focus stays, the ring goes.
    QQuickItem* sidebar = item("sidebar");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      sidebar->mapToScene(QPointF(20, sidebar->height() - 20)).toPoint());
    EXPECT_EQ(focused(), "nav-ev");
    EXPECT_FALSE(ringed("nav-ev"));
    // Back with Tab, then a click on the control itself.
    ASSERT_TRUE(tab());
    ASSERT_TRUE(tab(false));
    ASSERT_TRUE(ringed("nav-ev"));
    click("nav-ev");
    EXPECT_EQ(tarvo->page, Page::events());
    EXPECT_EQ(focused(), "nav-ev");
    EXPECT_FALSE(ringed("nav-ev"));
    // Arrows from there show it again.
    EXPECT_TRUE(key_to(xk::up, "nav-dash"));
}

}  // namespace
