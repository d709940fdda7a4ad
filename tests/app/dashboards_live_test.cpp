// The wall on real streams: four live tiles in view and edit mode (with
// screenshots), the tile menu moving a tile to the main stream, and
// maximising and restoring a zoomed and panned tile.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include "app_fixture.h"
#include "support/rtsp_fixture.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using app::Page;
using tarvo::testing::RtspServer;
using tarvo::testing::started;
using namespace std::chrono_literals;

namespace {

class LiveWall : public RootWindow {
protected:
    // A dashboard "d1" with the given tiles over the server's cameras c1..c4
    // (channels 1..4), shown.
    void open_wall(const RtspServer& server, std::vector<store::Tile> tiles) {
        store::Store s;
        s.cameras = {served(server, "c1", "Portão", 1), served(server, "c2", "Garagem", 2),
                     served(server, "c3", "Quintal", 3), served(server, "c4", "Entrada", 4)};
        store::Dashboard d = dashboard("d1", "Casa");
        d.tiles = std::move(tiles);
        s.dashboards = {d};
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
        tarvo->go(Page::dashboard("d1"));
    }
    video::VideoView* view(const std::string& key) { return tarvo->kept_video(key); }
    bool playing(const std::string& key, int ms = 60000) {
        return wait_for([&] { return view(key) && view(key)->has_picture(); }, ms);
    }
    QPoint centre(const QString& name) {
        QQuickItem* it = item(name);
        EXPECT_NE(it, nullptr) << name.toStdString();
        return it ? tarvo_test::centre(it).toPoint() : QPoint();
    }
    void wheel(QPoint p, int notches) {
        tarvo_test::wheel(window, p, notches);
        QTest::qWait(10);
    }
    const store::Tile& stored(std::size_t i) { return tarvo->store.dashboards.at(0).tiles.at(i); }
};

TEST_F(LiveWall, FourLiveTilesInViewAndEditMode) {
    auto server = started({.codec = "h264", .width = 320, .height = 240});
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(open_wall(*server, {tile("t1", "c1", {0, 0, 6, 6}), tile("t2", "c2", {6, 0, 6, 6}),
                                                tile("t3", "c3", {0, 6, 6, 6}), tile("t4", "c4", {6, 6, 6, 6})}));
    for (const char* key : {"tile:t1:Sub", "tile:t2:Sub", "tile:t3:Sub", "tile:t4:Sub"})
        ASSERT_TRUE(playing(key)) << key;
    EXPECT_TRUE(wait_for([&] { return server->connections() == 4; }, 15000));
    // A bar of the test picture fills the middle of each tile once it is drawn.
    const auto bars_drawn = [&] {
        const QImage live = window->grabWindow();
        for (const char* t : {"tile-t1", "tile-t2", "tile-t3", "tile-t4"}) {
            const QColor c = live.pixelColor(centre(t) - QPoint(0, 40));
            if (std::max({c.red(), c.green(), c.blue()}) <= 120) return false;
        }
        return true;
    };
    EXPECT_TRUE(wait_for(bars_drawn, 15000));
    save_screen(window, "wall-live");

    // Edit mode keeps every view and its stream. (The server's count of
    // connections would not tell: on a busy machine a session may reconnect
    // on its own.)
    const std::vector<std::string> keys = {"tile:t1:Sub", "tile:t2:Sub", "tile:t3:Sub", "tile:t4:Sub"};
    // Weak: the test must not keep a stream open that the wall lets go of.
    std::map<std::string, std::pair<video::VideoView*, std::weak_ptr<stream::Stream>>> before;
    for (const auto& key : keys) before[key] = {view(key), view(key)->stream()};
    const auto kept = [&](const char* when) {
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(when) + " " + key);
            ASSERT_EQ(view(key), before[key].first);
            EXPECT_EQ(view(key)->stream(), before[key].second.lock());
        }
    };
    click("edit");
    ASSERT_TRUE(wait_for([&] { return shown("mover-t4"); }));
    QTest::qWait(300);
    save_screen(window, "wall-live-edit");
    kept("in edit mode");

    // Dragging keeps them too.
    const QPoint start = centre("resize-t1");
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, start - QPoint(item("grid")->width() / 12, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(item("grid")->width() / 12, 0));
    EXPECT_EQ(stored(0).rect, (store::Rect{0, 0, 5, 6}));
    kept("after a drag");

    // Leaving the page ends all four sessions.
    tarvo->go(Page::cameras());
    tarvo->go(Page::events());
    EXPECT_TRUE(wait_for([&] { return server->connections() == 0; }, 15000));
}

TEST_F(LiveWall, TileMenuMovesATileToTheMainStream) {
    auto server = started({.codec = "h264", .width = 320, .height = 240});
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(open_wall(*server, {tile("t1", "c1", {0, 0, 12, 12})}));
    ASSERT_TRUE(playing("tile:t1:Sub"));
    ASSERT_TRUE(wait_for([&] { return server->connections() == 1; }, 15000));

    QTest::mouseClick(window, Qt::RightButton, {}, centre("tile-t1"));
    ASSERT_TRUE(wait_for([&] { return shown("m-main"); }));
    click("m-main");
    EXPECT_EQ(stored(0).quality, store::Quality::Main);
    // A new session for the main stream; the sub stream's one closes.
    ASSERT_TRUE(playing("tile:t1:Main"));
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys() == std::vector<std::string>{"tile:t1:Main"}; }));
    EXPECT_TRUE(wait_for([&] { return server->connections_opened() == 2 && server->connections() == 1; }, 15000))
        << server->connections_opened() << " opened, " << server->connections() << " open";

    // Back to automatic: the sub stream again.
    QTest::mouseClick(window, Qt::RightButton, {}, centre("tile-t1"));
    ASSERT_TRUE(wait_for([&] { return shown("m-auto"); }));
    click("m-auto");
    EXPECT_FALSE(stored(0).quality.has_value());
    EXPECT_TRUE(playing("tile:t1:Sub"));

    // Reload: a new connection for the same tile.
    const int opened = server->connections_opened();
    QTest::mouseClick(window, Qt::RightButton, {}, centre("tile-t1"));
    ASSERT_TRUE(wait_for([&] { return shown("m-refresh"); }));
    click("m-refresh");
    EXPECT_FALSE(tarvo->tile_menu);
    EXPECT_TRUE(wait_for([&] { return server->connections_opened() == opened + 1; }, 15000));
    EXPECT_TRUE(playing("tile:t1:Sub"));
}

TEST_F(LiveWall, MaximiseAndRestoreKeepTheTilesZoomAndPan) {
    auto server = started({.codec = "h264", .width = 320, .height = 240});
    ASSERT_TRUE(server);
    ASSERT_NO_FATAL_FAILURE(open_wall(*server, {tile("t1", "c1", {0, 0, 6, 6}), tile("t2", "c2", {6, 0, 6, 6})}));
    ASSERT_TRUE(playing("tile:t1:Sub"));

    // Zoom with the wheel and pan by dragging the picture.
    const QPoint c = centre("tile-t1");
    wheel(c, 4);
    ASSERT_GT(view("tile:t1:Sub")->zoom(), 1.5f);
    QTest::mousePress(window, Qt::LeftButton, {}, c);
    QTest::mouseMove(window, c + QPoint(40, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, c + QPoint(40, 30));
    const float zoom = stored(0).zoom, cx = stored(0).cx, cy = stored(0).cy;
    EXPECT_GT(zoom, 1.5f);
    EXPECT_NE(cx, 0.5f);
    EXPECT_NE(cy, 0.5f);
    EXPECT_EQ(zoom, view("tile:t1:Sub")->zoom());
    EXPECT_FALSE(tarvo->maximized);  // the drag's press and release were no double click

    // Maximised: the main stream (automatic), starting from the tile's zoom
    // and centre; panning there does not touch the stored tile.
    hover(window, item("tile-t1"));
    click("max-t1");
    ASSERT_TRUE(playing("max:t1:Main"));
    EXPECT_FLOAT_EQ(view("max:t1:Main")->zoom(), zoom);
    save_screen(window, "wall-maximized");
    const QPoint m = centre("max");
    QTest::mousePress(window, Qt::LeftButton, {}, m);
    QTest::mouseMove(window, m - QPoint(60, 60));
    QTest::mouseRelease(window, Qt::LeftButton, {}, m - QPoint(60, 60));
    wheel(m, -1);
    EXPECT_EQ(stored(0).zoom, zoom);
    EXPECT_EQ(stored(0).cx, cx);
    EXPECT_EQ(stored(0).cy, cy);

    // Restored with Back: a new grid view from the stored values.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(tarvo->maximized);
    ASSERT_TRUE(wait_for([&] { return view("tile:t1:Sub") && !view("max:t1:Main"); }));
    ASSERT_TRUE(playing("tile:t1:Sub"));
    EXPECT_FLOAT_EQ(view("tile:t1:Sub")->zoom(), zoom);
    EXPECT_NEAR(view("tile:t1:Sub")->cx(), cx, 1e-4);
    EXPECT_NEAR(view("tile:t1:Sub")->cy(), cy, 1e-4);
    EXPECT_EQ(tarvo->page, Page::dashboard("d1"));

    // A zoomed picture takes the presses to pan, yet double clicks still
    // maximise and restore.
    QTest::mouseDClick(window, Qt::LeftButton, {}, c);
    ASSERT_TRUE(wait_for([&] { return tarvo->maximized == std::optional<std::string>("t1"); }));
    ASSERT_TRUE(wait_for([&] { return view("max:t1:Main") && view("max:t1:Main")->zoomed(); }));
    QTest::mouseDClick(window, Qt::LeftButton, {}, centre("max"));
    EXPECT_TRUE(wait_for([&] { return !tarvo->maximized; }));
}

}  // namespace
