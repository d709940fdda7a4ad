// The cameras page and the camera page in the real window: cards with their
// hover-only buttons, opening a camera, deleting one, the zoom buttons.
// The cameras' streams go to a refused port: every view shows a failure,
// which these tests do not look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QTest>

#include "app_fixture.h"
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
    void open_cameras(store::Store s) {
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(std::move(s))));
        tarvo->go(Page::cameras());
        ASSERT_TRUE(wait_for([&] { return shown("page-cameras"); }));
    }
    std::string config_text() const {
        std::ifstream f(fs::path(home.data_dir()) / "config.json");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    QString text_of(const QString& name) { return item(name) ? item(name)->property("text").toString() : QString(); }
};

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
    ASSERT_TRUE(wait_for([&] {
        QQuickItem* next = item("del-c2");
        return next && shown("del-c2") && next->contains(next->mapFromScene(at));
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
