// The cameras page and the camera page in the real window: cards with their
// hover-only buttons, opening a camera, deleting one, the zoom buttons.
// The cameras' streams go to a refused port: every view shows a failure,
// which these tests do not look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include "app_fixture.h"
#include "peers/hostile_rtsp_server.h"
#include "platform/log.h"
#include "support/rtsp_server.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using app::Page;
namespace fs = std::filesystem;

namespace {

store::Store two_cameras() {
    store::Store s;
    s.cameras = {camera("c1", "Portão", "192.168.0.10", 2), camera("c2", "Garagem", "10.0.0.7", 1)};
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "c1", {0, 0, 4, 4})};
    s.dashboards = {d};
    s.recents = {"d1", "c1"};
    return s;
}

class CamerasPage : public RootWindow {
protected:
    // The cameras page, once the list has made the cards in sight, each
    // with its picture asked for.
    void open_cameras(store::Store s) {
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
        tarvo->go(Page::cameras());
        ASSERT_TRUE(wait_for([&] { return shown("page-cameras"); }));
        ASSERT_TRUE(wait_for([&] { return sight_made(); }));
    }
    // Every card in the list's sight is made and has its view.
    bool sight_made() {
        QQuickItem* list = item("cams");
        if (!list || !list->isVisible()) return true;
        const int first = list->property("firstShown").toInt(), last = list->property("lastShown").toInt();
        for (int i = first; i <= last; ++i) {
            const std::string& id = tarvo->store.cameras.at(static_cast<std::size_t>(i)).id;
            if (!shown(QString::fromStdString("card-" + id)) || !tarvo->kept_video("cam:" + id + ":sub")) return false;
        }
        return true;
    }
    std::string config_text() const {
        std::ifstream f(fs::path(home.data_dir()) / "config.json");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    QString text_of(const QString& name) { return item(name) ? item(name)->property("text").toString() : QString(); }

    QQuickItem* list() { return item("cams"); }
    // The ids of the cameras whose cards exist, in store order.
    std::vector<std::string> made() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::set<std::string> ids;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
            const QString name = it->objectName();
            if (name.startsWith("card-") && name.indexOf('-', 5) < 0 && it->isVisible())
                ids.insert(name.mid(5).toStdString());
            for (QQuickItem* c : it->childItems()) walk(c);
        };
        walk(list());
        std::vector<std::string> out;
        for (const store::Camera& c : tarvo->store.cameras)
            if (ids.contains(c.id)) out.push_back(c.id);
        return out;
    }
    // The made cards that are in the list's sight, whole or in part.
    std::vector<std::string> in_sight() {
        std::vector<std::string> out;
        for (const std::string& id : made()) {
            QQuickItem* it = item(QString::fromStdString("card-" + id));
            const QRectF r = it->mapRectToItem(list(), QRectF(0, 0, it->width(), it->height()));
            if (r.bottom() > 0 && r.top() < list()->height()) out.push_back(id);
        }
        return out;
    }
    // The keys of the views the cards in sight show, sorted.
    std::vector<std::string> sight_keys() {
        std::vector<std::string> keys;
        for (const std::string& id : in_sight()) keys.push_back("cam:" + id + ":sub");
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The item lies wholly within the list's sight.
    bool wholly_in_sight(const QString& name) {
        QQuickItem* it = item(name);
        if (!it) return false;
        const QRectF r = it->mapRectToItem(list(), QRectF(0, 0, it->width(), it->height()));
        return r.top() >= 0 && r.bottom() <= list()->height();
    }
    // Drags the list up with the mouse, in its left margin beside the
    // cards, until it rests at its end.
    bool scroll_to_end() {
        const QPointF top = list()->mapToScene(QPointF(8, 20));
        const qreal height = list()->height() - 40;
        for (int n = 0; n < 60; ++n) {
            if (!wait_for([&] { return !list()->property("moving").toBool(); })) return false;
            if (list()->property("atYEnd").toBool()) return true;
            QPoint at = (top + QPointF(0, height)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
            for (int step = 1; step <= 8; ++step) {
                at = (top + QPointF(0, height * (8 - step) / 8)).toPoint();
                QTest::mouseMove(window, at);
            }
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
        }
        return false;
    }
};

// Cameras c1..cN, channels 1..N of the device at 127.0.0.1 whose RTSP
// port is `port`.
store::Store numbered_cameras(int n, std::uint16_t port = 554) {
    store::Store s;
    for (int i = 1; i <= n; ++i) {
        store::Camera c = camera("c" + std::to_string(i), "Câmera " + std::to_string(i), "127.0.0.1",
                                 static_cast<std::uint32_t>(i));
        c.rtsp_port = port;
        s.cameras.push_back(c);
    }
    return s;
}

TEST_F(CamerasPage, OneLiveCardPerCameraInStoreOrder) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    ASSERT_TRUE(shown("cams"));
    ASSERT_TRUE(shown("card-c1") && shown("card-c2"));
    EXPECT_TRUE(wait_for([&] {
        return item("card-c1")->mapToScene({0, 0}).x() + 320 < item("card-c2")->mapToScene({0, 0}).x();
    }));
    EXPECT_EQ(item("card-c1")->width(), 320);
    EXPECT_EQ(item("thumb-c1")->height(), 180);
    EXPECT_EQ(text_of("card-name-c1"), "Portão");
    EXPECT_EQ(text_of("card-address-c1"), "192.168.0.10 · ch 2");
    EXPECT_FALSE(shown("add-empty"));
    // Each card plays its camera's sub stream.
    EXPECT_EQ(tarvo->video_keys(), (std::vector<std::string>{"cam:c1:sub", "cam:c2:sub"}));
    EXPECT_EQ(tarvo->kept_video("cam:c1:sub")->quality(), store::Quality::Sub);
}

// Only the cards in sight are made, each asking for its camera's stream;
// scrolling makes the next ones and lets the old ones' views (and so their
// streams) go. The cards keep the layout of rows that wrap.
TEST_F(CamerasPage, OnlyTheCardsInSightAreMadeAndPlay) {
    using tarvo::testing::HostileRtspServer;
    HostileRtspServer::Script script;
    script.describe = HostileRtspServer::Answer::never;  // each stream stays connecting
    auto server = HostileRtspServer::start(script);
    ASSERT_TRUE(server) << server.error().text();
    ASSERT_NO_FATAL_FAILURE(open_cameras(numbered_cameras(60, (*server)->port())));
    // The cameras whose streams were asked for, by their channel.
    const auto described = [&] {
        std::set<std::string> ids;
        for (const HostileRtspServer::Request& r : (*server)->requests()) {
            const auto at = r.uri.find("channel=");
            if (r.method == "DESCRIBE" && at != std::string::npos)
                ids.insert("c" + r.uri.substr(at + 8, r.uri.find('&', at) - at - 8));
        }
        return ids;
    };
    const auto sight_set = [&] {
        const std::vector<std::string> m = in_sight();
        return std::set<std::string>(m.begin(), m.end());
    };
    // Made: the cards in sight, and at most a row beyond it either way
    // (which plays nothing until it comes into sight).
    const auto check_made = [&] {
        const std::vector<std::string> now = made();
        EXPECT_GT(now.size(), 1u);
        EXPECT_LT(now.size(), 30u);
        const double row = list()->property("cellHeight").toReal();
        for (const std::string& id : now) {
            QQuickItem* it = item(QString::fromStdString("card-" + id));
            const QRectF r = it->mapRectToItem(list(), QRectF(0, 0, it->width(), it->height()));
            EXPECT_GT(r.bottom(), -row) << id;
            EXPECT_LT(r.top(), list()->height() + row) << id;
        }
        EXPECT_TRUE(wait_for([&] { return tarvo->video_keys() == sight_keys(); }));
        return now;
    };

    std::vector<std::string> now = check_made();
    EXPECT_EQ(now.front(), "c1");
    // Each card in sight asked for its stream, and no other.
    EXPECT_TRUE(wait_for([&] { return described() == sight_set(); }));

    // Rows 1.25 rem apart both ways, 1.5 rem from the list's left side.
    const int columns = list()->property("columns").toInt();
    ASSERT_GT(columns, 1);
    const QRectF c1 = item("card-c1")->mapRectToItem(list(), QRectF(0, 0, 320, item("card-c1")->height()));
    const QRectF c2 = item("card-c2")->mapRectToItem(list(), QRectF(0, 0, 320, 1));
    const QString below = QString("card-c%1").arg(columns + 1);
    ASSERT_TRUE(item(below));
    EXPECT_EQ(c1.left(), 24);
    EXPECT_EQ(c2.left() - c1.right(), 20);
    EXPECT_EQ(item(below)->mapRectToItem(list(), QRectF(0, 0, 1, 1)).top() - c1.bottom(), 20);
    EXPECT_EQ(columns, static_cast<int>((list()->width() - 48 + 20) / 340));

    QPointer<video::VideoView> first = tarvo->kept_video("cam:c1:sub");
    ASSERT_TRUE(first);
    ASSERT_TRUE(scroll_to_end());
    ASSERT_TRUE(wait_for([&] { return shown("card-c60") && !item("card-c1"); }));
    now = check_made();
    EXPECT_EQ(now.back(), "c60");
    EXPECT_TRUE(wait_for([&] { return !first; })) << "the view of a card out of sight is let go";
    EXPECT_TRUE(wait_for([&] { return described().contains("c60"); }));
    // A card made by scrolling opens its camera.
    click("thumb-c60");
    EXPECT_EQ(tarvo->page, Page::camera("c60"));
}

// Tab reaches the first card after the header's buttons; arrows, Home,
// End, Page Up and Page Down move among the cards, scrolling the one that
// takes the focus into sight; a card's buttons show for the keyboard and
// Tab reaches them; Return and Space open the camera.
TEST_F(CamerasPage, TheKeyboardMovesAmongTheCardsAndOpensOne) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(numbered_cameras(60)));
    // The pointer away from every card.
    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    const int columns = list()->property("columns").toInt();
    ASSERT_GT(columns, 1);
    const auto card = [](int n) { return QString("card-c%1").arg(n); };
    const auto on = [&](int n) { return wait_for([&] { return ringed(card(n)) && wholly_in_sight(card(n)); }); };

    ASSERT_TRUE(tab_to("add-cam"));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(on(1)) << focused().toStdString();

    struct Move {
        unsigned key;
        int to;
    };
    const Move moves[] = {{xk::right, 2}, {xk::down, 2 + columns}, {xk::left, 1 + columns},
                          {xk::up, 1},     {xk::left, 1}, {xk::up, 1},              {xk::end, 60},
                          {xk::right, 60}, {xk::home, 1}};
    for (const Move& m : moves) {
        x_key(window, m.key);
        EXPECT_TRUE(on(m.to)) << m.key << " to " << m.to << ": " << focused().toStdString();
    }
    EXPECT_EQ(list()->property("contentY").toReal(), list()->property("originY").toReal());

    // A page of rows down and up again, the list scrolled with it.
    const int page_rows = static_cast<int>(list()->height() / list()->property("cellHeight").toReal());
    ASSERT_GE(page_rows, 1);
    x_key(window, xk::page_down);
    EXPECT_TRUE(on(1 + page_rows * columns)) << focused().toStdString();
    EXPECT_GT(list()->property("contentY").toReal(), 0);
    x_key(window, xk::page_up);
    EXPECT_TRUE(on(1)) << focused().toStdString();

    // The card's buttons, hidden under no pointer, show with the focus;
    // Tab goes through them and Shift+Tab back to the card.
    EXPECT_TRUE(shown("edit-c1") && shown("del-c1"));
    EXPECT_FALSE(shown("edit-c2"));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(ringed("edit-c1")) << focused().toStdString();
    ASSERT_TRUE(tab());
    EXPECT_TRUE(ringed("del-c1")) << focused().toStdString();
    EXPECT_TRUE(shown("edit-c1"));
    ASSERT_TRUE(tab(false));
    ASSERT_TRUE(tab(false));
    EXPECT_TRUE(on(1)) << focused().toStdString();

    // The focused card scrolled out of sight is gone; the keys go on from
    // it and bring the next card into sight.
    ASSERT_TRUE(scroll_to_end());
    ASSERT_TRUE(wait_for([&] { return !item(card(1)); }));
    x_key(window, xk::down);
    EXPECT_TRUE(on(1 + columns)) << focused().toStdString();

    x_key(window, xk::ret);
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::camera("c" + std::to_string(1 + columns)); }));
    x_key(window, xk::escape);
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::cameras(); }));
    ASSERT_TRUE(wait_for([&] { return sight_made(); }));
    ASSERT_TRUE(tab_to(card(1)));
    x_key(window, xk::space);
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::camera("c1"); }));
}

TEST_F(CamerasPage, CardButtonsShowOnlyWhileThePointerIsOverTheCard) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    QTest::mouseMove(window, QPoint(5, window->height() - 5));
    QTest::qWait(20);
    for (const char* name : {"edit-c1", "del-c1", "edit-c2", "del-c2"}) EXPECT_FALSE(shown(name)) << name;

    hover(window, item("card-name-c1"));  // over the card, away from the picture
    EXPECT_TRUE(wait_for([&] { return shown("edit-c1") && shown("del-c1"); }));
    EXPECT_FALSE(shown("edit-c2") || shown("del-c2"));

    hover(window, item("thumb-c2"));
    EXPECT_TRUE(wait_for([&] { return shown("edit-c2") && shown("del-c2"); }));
    EXPECT_FALSE(shown("edit-c1") || shown("del-c1"));
}

TEST_F(CamerasPage, ThePictureOpensTheCameraButItsButtonsDoNot) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    click("edit-c2");  // the camera's dialog opens over the page
    EXPECT_EQ(tarvo->page, Page::cameras());
    ASSERT_NE(tarvo->dialog_view(), nullptr);
    ASSERT_TRUE(tarvo->dialog_view()->editing());
    EXPECT_EQ(tarvo->dialog_view()->editing()->id, "c2");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return !shown("overlay"); }));

    click("thumb-c2");
    EXPECT_EQ(tarvo->page, Page::camera("c2"));
    EXPECT_EQ(tarvo->store.recents.front(), "c2");
    ASSERT_TRUE(wait_for([&] { return shown("page-camera"); }));
    EXPECT_EQ(text_of("camera-address"), "10.0.0.7 · canal 1");
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys() == std::vector<std::string>{"cam:c2:main"}; }));

    click("back");
    EXPECT_EQ(tarvo->page, Page::cameras());
}

TEST_F(CamerasPage, DeletingACameraWritesAtOnceAndDropsItsCardAndView) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    QPointer<video::VideoView> c1_view = tarvo->kept_video("cam:c1:sub");
    video::VideoView* c2_view = tarvo->kept_video("cam:c2:sub");
    ASSERT_TRUE(c1_view);

    click("del-c1");
    EXPECT_EQ(tarvo->page, Page::cameras());  // the click stays on the button
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    EXPECT_EQ(tarvo->store.cameras[0].id, "c2");
    EXPECT_TRUE(tarvo->store.dashboards[0].tiles.empty());
    EXPECT_EQ(tarvo->store.recents, std::vector<std::string>{"d1"});
    // Written at once, not 400 ms later.
    const std::string written = config_text();
    EXPECT_EQ(written.find("\"c1\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"c2\""), std::string::npos);

    EXPECT_TRUE(wait_for([&] { return !item("card-c1") && !c1_view; }));
    EXPECT_TRUE(shown("card-c2"));
    // The other card keeps its view (and stream).
    EXPECT_EQ(tarvo->kept_video("cam:c2:sub"), c2_view);

    // A later click, past the double-click interval.
    ASSERT_TRUE(wait_for([&] { return !tarvo->removals_held(); }));
    hover(window, item("card-name-c2"));
    click("del-c2");
    EXPECT_TRUE(wait_for([&] { return shown("add-empty"); }));
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys().empty(); }));
}

// After "Remover" the next card slides under the pointer: the second click
// of a double click lands on its button and is ignored, so one double click
// deletes one camera and the neighbour keeps its tiles. Once the platform's
// double-click interval has passed, the buttons act again.
TEST_F(CamerasPage, ADoubleClickOnRemoveDeletesOneCamera) {
    // As slow a double click as the machine running the test needs: its
    // second click comes once the next card's button is under the pointer.
    SlowDoubleClicks slow;
    store::Store s = two_cameras();
    s.dashboards[0].tiles.push_back(tile("t2", "c2", {4, 0, 4, 4}));
    ASSERT_NO_FATAL_FAILURE(open_cameras(std::move(s)));
    hover(window, item("card-name-c1"));
    ASSERT_TRUE(wait_for([&] { return shown("del-c1"); }));
    const QPoint at = centre(item("del-c1")).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    // Hover follows a pointer that rests while the list moves under it only
    // as far as the frame it moves in shows: a hand is never quite still.
    int twitch = 0;
    ASSERT_TRUE(wait_for([&] {
        QQuickItem* next = item("del-c2");
        if (next && shown("del-c2") && next->contains(next->mapFromScene(at))) return true;
        QTest::mouseMove(window, at + QPoint(++twitch % 2, 0));
        return false;
    })) << "the next card's button is under the pointer";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    slow.end();

    ASSERT_EQ(tarvo->store.cameras.size(), 1u);
    EXPECT_EQ(tarvo->store.cameras[0].id, "c2");
    ASSERT_EQ(tarvo->store.dashboards[0].tiles.size(), 1u);
    EXPECT_EQ(tarvo->store.dashboards[0].tiles[0].id, "t2");
    EXPECT_NE(config_text().find("\"c2\""), std::string::npos);

    ASSERT_TRUE(wait_for([&] { return !tarvo->removals_held(); }));
    click("del-c2");
    EXPECT_TRUE(tarvo->store.cameras.empty()) << "a click past the interval deletes again";
}

TEST_F(CamerasPage, TheWheelOverAPictureScrollsTheListUnlessItZooms) {
    store::Store s;
    for (int i = 1; i <= 24; ++i) s.cameras.push_back(camera("c" + std::to_string(i), "Câmera " + std::to_string(i)));
    ASSERT_NO_FATAL_FAILURE(open_cameras(std::move(s)));
    QQuickItem* list = item("cams");
    ASSERT_TRUE(wait_for([&] { return tarvo->kept_video("cam:c1:sub"); }));
    auto at_rest = [&] { return !list->property("moving").toBool(); };

    // At zoom 1, wheel down over a picture cannot zoom out: the list scrolls.
    wheel(window, centre(item("thumb-c1")).toPoint(), -1);
    ASSERT_TRUE(wait_for([&] { return list->property("contentY").toReal() > 0 && at_rest(); }));
    EXPECT_EQ(tarvo->kept_video("cam:c1:sub")->zoom(), 1.0f);

    // Wheel up over a picture zooms it and the list stays where it is.
    const qreal y = list->property("contentY").toReal();
    QQuickItem* card = nullptr;
    for (int i = 1; i <= 24 && !card; ++i) {
        QQuickItem* thumb = item(QStringLiteral("thumb-c%1").arg(i));
        const QPointF c = centre(thumb);
        if (c.y() > 100 && c.y() < window->height() - 100) card = thumb;
    }
    ASSERT_TRUE(card);
    wheel(window, centre(card).toPoint(), 1);
    const QString id = card->objectName().mid(6);
    EXPECT_TRUE(wait_for([&] { return tarvo->kept_video("cam:" + id.toStdString() + ":sub")->zoomed(); }));
    EXPECT_TRUE(at_rest());
    EXPECT_EQ(list->property("contentY").toReal(), y);
}

// Away from the pictures (in the list's left margin) each notch scrolls one
// desktop wheel step, and quick notches add up without momentum.
TEST_F(CamerasPage, TheWheelScrollsTheListByStepsWithoutMomentum) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(numbered_cameras(60)));
    QQuickItem* grid = list();
    const qreal step = QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
    const QPoint margin = grid->mapToScene(QPointF(4, grid->height() / 2)).toPoint();
    EXPECT_EQ(wheel_distance(window, grid, margin, 1), step);
    EXPECT_EQ(wheel_distance(window, grid, margin, 5), 5 * step);
}

TEST_F(CamerasPage, ZoomButtonsOfTheCameraPage) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return shown("zin") && tarvo->kept_video("cam:c1:main"); }));
    video::VideoView* view = tarvo->kept_video("cam:c1:main");
    for (int i = 0; i < 5; ++i) click("zin");
    EXPECT_EQ(view->zoom(), 7.59375f);
    EXPECT_TRUE(wait_for([&] { return shown("zoom-badge"); }));
    EXPECT_EQ(item("zoom-badge")->childItems().value(0)->property("text").toString(), QStringLiteral("7.6x  ✕"));
    click("zin");
    EXPECT_EQ(view->zoom(), 8.0f);
    click("zout");
    EXPECT_FLOAT_EQ(view->zoom(), 8.0f * 2 / 3);
    // Zoomed in, the picture can be moved off centre.
    view->scroll({.position = {700, 500}, .pixels = true, .dx = 40, .dy = 30});
    EXPECT_NE(view->cx(), 0.5f);
    click("zreset");
    EXPECT_EQ(view->zoom(), 1.0f);
    EXPECT_EQ(view->cx(), 0.5f);
    EXPECT_EQ(view->cy(), 0.5f);
    EXPECT_TRUE(wait_for([&] { return !shown("zoom-badge"); }));
    click("zout");
    EXPECT_EQ(view->zoom(), 1.0f);
    // The camera page's zoom is never stored.
    EXPECT_EQ(tarvo->store.dashboards[0].tiles[0].zoom, 1.0f);
}

TEST_F(CamerasPage, TheCameraPageStartsAgainAtZoomOneAfterLeaving) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return shown("zin") && tarvo->kept_video("cam:c1:main"); }));
    click("zin");
    EXPECT_EQ(tarvo->kept_video("cam:c1:main")->zoom(), 1.5f);
    tarvo->go(Page::events());
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys().empty(); }));
    tarvo->go(Page::camera("c1"));
    ASSERT_TRUE(wait_for([&] { return tarvo->kept_video("cam:c1:main") != nullptr; }));
    EXPECT_EQ(tarvo->kept_video("cam:c1:main")->zoom(), 1.0f);

    // From one camera's page to another's: the first camera's view goes.
    tarvo->go(Page::camera("c2"));
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys() == std::vector<std::string>{"cam:c2:main"}; }));
}

TEST_F(CamerasPage, AnUnknownCameraShowsOnlyItsText) {
    ASSERT_NO_FATAL_FAILURE(open_cameras(two_cameras()));
    tarvo->go(Page::camera("gone"));
    ASSERT_TRUE(wait_for([&] { return shown("camera-not-found"); }));
    EXPECT_FALSE(shown("zin") || shown("back") || shown("cam-edit"));
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys().empty(); }));
}

// A picture's failed stream is logged under its camera's name: cameras
// whose addresses the log must hide (an "@" after the host may end a
// password) still tell apart.
TEST_F(CamerasPage, EachCardsFailingStreamIsLoggedUnderItsCamerasName) {
    tarvo::log::init("tarvo=info", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%v");
    store::Store s = two_cameras();
    const std::string refused = "rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port());
    s.cameras[0].custom_url = refused + "/cam@1/stream";
    s.cameras[1].custom_url = refused + "/cam@2/stream";
    ASSERT_NO_FATAL_FAILURE(open_cameras(std::move(s)));
    auto logged = [&](const std::string& name) {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.starts_with("câmera \"" + name + "\" em <URL ilegível>: ");
        });
    };
    EXPECT_TRUE(wait_for([&] { return logged("Portão") && logged("Garagem"); }, 60000)) << log.text();
}

}  // namespace
