// The cameras page and the camera page on real streams: GStreamer's RTSP
// server serves its colour bars, the window shows them; status overlays;
// sessions closed when a page is left and kept across a page change that
// shows the same stream. Screenshots go to <build>/screens/.
#include <gtest/gtest.h>

#include <chrono>

#include <QTest>

#include "app_fixture.h"
#include "support/rtsp_fixture.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using app::Page;
using tarvo::testing::started;
using namespace std::chrono_literals;

namespace {

// videotestsrc's default pattern (SMPTE 100 % colour bars): seven bars over
// the top two thirds of the picture.
const QColor bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};

bool near(QColor a, QColor b, int tolerance = 30) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class LivePages : public RootWindow {
protected:
    // The store as the program loads it, passwords in its vault (the
    // keychain behind it holds nothing and keeps nothing).
    void open_with(store::Store s, const std::map<std::string, std::string>& passwords = {}) {
        store::Store loaded = saved_and_loaded(std::move(s));
        for (const auto& [id, password] : passwords) loaded.vault[id] = password;
        ASSERT_NO_FATAL_FAILURE(open(std::move(loaded)));
    }

    QImage grab() {
        QImage img = window->grabWindow();
        if (img.devicePixelRatio() != 1.0) img = img.scaled(window->size());
        return img.convertToFormat(QImage::Format_RGB32);
    }

    // Centres of the seven bars of a picture drawn in `r` (window coordinates).
    static QPoint bar(const QRectF& r, int i) {
        return QPointF(r.x() + (i + 0.5) * r.width() / 7, r.y() + 0.3 * r.height()).toPoint();
    }
    QRectF scene_rect(QQuickItem* it) { return QRectF(it->mapToScene({0, 0}), QSizeF(it->width(), it->height())); }

    // Waits until every bar of the picture in `r` shows its colour.
    bool shows_bars(const QRectF& r, std::chrono::milliseconds within = 30s) {
        const bool ok = wait_for(
            [&] {
                const QImage img = grab();
                for (int i = 0; i < 7; ++i) {
                    if (!near(img.pixelColor(bar(r, i)), bars[i])) return false;
                }
                return true;
            },
            static_cast<int>(within.count()));
        if (!ok) {
            const QImage img = save_screen(window, QStringLiteral("failed-%1").arg(
                ::testing::UnitTest::GetInstance()->current_test_info()->name()));
            for (int i = 0; i < 7; ++i)
                ADD_FAILURE() << "bar " << i << " at " << bar(r, i).x() << "," << bar(r, i).y() << ": "
                              << img.pixelColor(bar(r, i)).name().toStdString();
        }
        return ok;
    }
    void expect_bars(const QImage& img, const QRectF& r, const char* what) {
        for (int i = 0; i < 7; ++i) {
            const QColor got = img.pixelColor(bar(r, i));
            EXPECT_TRUE(near(got, bars[i])) << what << " bar " << i << ": " << got.name().toStdString();
        }
    }

    QString overlay_text(const QString& holder) {
        QQuickItem* t = find(item(holder), QStringLiteral("video-overlay-text"));
        return t && t->isVisible() ? t->property("text").toString() : QString();
    }
};

TEST_F(LivePages, CardsAndTheCameraPageShowTheServedPicture) {
    auto server = started({.codec = "h264", .width = 640, .height = 480, .auth = "digest", .user = "admin",
                           .password = "segredo"});
    ASSERT_TRUE(server);
    store::Store s;
    s.cameras = {served(*server, "c1", "Portão", 1), served(*server, "c2", "Garagem", 2)};
    ASSERT_NO_FATAL_FAILURE(open_with(s, {{"c1", "segredo"}, {"c2", "segredo"}}));
    ASSERT_TRUE(wait_for([&] { return shown("card-c1") && shown("card-c2"); }));

    // The 4:3 sub streams fill the 16:9 cards.
    const QRectF card1 = scene_rect(item("thumb-c1")), card2 = scene_rect(item("thumb-c2"));
    ASSERT_TRUE(shows_bars(card1) && shows_bars(card2)) << overlay_text("card-c1").toStdString();
    const QImage cards = save_screen(window, "cameras-page-live");
    expect_bars(cards.convertToFormat(QImage::Format_RGB32), card1, "card c1");
    expect_bars(cards.convertToFormat(QImage::Format_RGB32), card2, "card c2");
    EXPECT_TRUE(overlay_text("card-c1").isEmpty());
    EXPECT_EQ(server->connections(), 2);

    // The camera page plays the main stream: the cards' sessions end.
    click("thumb-c1");
    ASSERT_TRUE(wait_for([&] { return shown("camera-picture"); }));
    QQuickItem* body = item("camera-picture");
    const double w = body->width(), h = body->height();
    const double fw = std::min(w, h * 4 / 3), fh = fw * 3 / 4;
    const QPointF origin = body->mapToScene({(w - fw) / 2, (h - fh) / 2});
    const QRectF picture(origin, QSizeF(fw, fh));
    ASSERT_TRUE(shows_bars(picture));
    EXPECT_TRUE(server->wait_connections(1, 30s));
    EXPECT_EQ(tarvo->kept_video("cam:c1:main")->aspect(), 4.0f / 3);

    // Zoomed in about the centre: the middle bar (green) fills the middle.
    click("zin");
    click("zin");
    const QPoint middle = picture.center().toPoint();
    EXPECT_TRUE(wait_for([&] { return shown("zoom-badge"); }));
    EXPECT_TRUE(wait_for([&] {
        const QImage img = grab();
        return near(img.pixelColor(middle), bars[3]) && near(img.pixelColor(middle - QPoint(90, 0)), bars[3]);
    }));
    save_screen(window, "camera-page-zoomed");

    // Leaving for a page without video closes the stream.
    tarvo->go(Page::events());
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys().empty(); }));
    EXPECT_TRUE(server->wait_connections(0, 30s));
}

TEST_F(LivePages, OverlayWhileConnectingAndForAWrongPassword) {
    auto silent = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(silent) << silent.error().text();
    auto server = started({.codec = "h264", .width = 320, .height = 240, .auth = "basic", .user = "admin",
                           .password = "segredo"});
    ASSERT_TRUE(server);
    store::Store s;
    store::Camera waiting = camera("c1", "Silencioso", "127.0.0.1");
    waiting.custom_url = (*silent)->url();
    s.cameras = {waiting, served(*server, "c2", "Garagem", 1)};
    ASSERT_NO_FATAL_FAILURE(open_with(s, {{"c2", "errada"}}));
    ASSERT_TRUE(wait_for([&] { return shown("card-c1"); }));

    EXPECT_EQ(overlay_text("card-c1"), QStringLiteral("Conectando…"));
    EXPECT_TRUE(wait_for(
        [&] { return overlay_text("card-c2") == QStringLiteral("Usuário ou senha inválidos"); }, 30000))
        << overlay_text("card-c2").toStdString();
    EXPECT_EQ(overlay_text("card-c1"), QStringLiteral("Conectando…"));
    save_screen(window, "cameras-page-overlays");
}

TEST_F(LivePages, MovingBetweenPagesOfTheSameStreamKeepsOneConnection) {
    auto server = started({.codec = "h264", .width = 640, .height = 360});
    ASSERT_TRUE(server);
    // No "subtype=0" in the address: main and sub stream are the same one.
    store::Camera c = served(*server, "c1", "Portão", 1);
    c.custom_url = "rtsp://127.0.0.1:" + std::to_string(server->port()) + "/cam/realmonitor?channel=1";
    store::Store s;
    s.cameras = {c};
    ASSERT_NO_FATAL_FAILURE(open_with(s));
    ASSERT_TRUE(wait_for([&] { return shown("card-c1"); }));
    ASSERT_TRUE(shows_bars(scene_rect(item("thumb-c1"))));
    EXPECT_EQ(server->connections_opened(), 1);

    click("thumb-c1");
    ASSERT_TRUE(wait_for([&] { return shown("camera-picture") && tarvo->kept_video("cam:c1:main"); }));
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys() == std::vector<std::string>{"cam:c1:main"}; }));
    // The page's picture comes from the session the card started.
    EXPECT_TRUE(wait_for([&] { return tarvo->kept_video("cam:c1:main")->has_picture(); }));
    QTest::qWait(500);
    EXPECT_EQ(server->connections(), 1);
    EXPECT_EQ(server->connections_opened(), 1);

    click("back");
    ASSERT_TRUE(wait_for([&] { return tarvo->video_keys() == std::vector<std::string>{"cam:c1:sub"}; }));
    QTest::qWait(500);
    EXPECT_EQ(server->connections(), 1);
    EXPECT_EQ(server->connections_opened(), 1);

    // A zoomed card takes the presses to pan; a click still opens the page.
    const QPoint middle = scene_rect(item("thumb-c1")).center().toPoint();
    wheel(window, middle);
    ASSERT_TRUE(wait_for([&] { return tarvo->kept_video("cam:c1:sub")->zoomed(); }));
    QTest::mouseClick(window, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(wait_for([&] { return tarvo->page == Page::camera("c1"); }));

    // Leaving for a page without video ends it.
    tarvo->go(Page::events());
    EXPECT_TRUE(wait_for([&] { return tarvo->video_keys().empty(); }));
    EXPECT_TRUE(server->wait_connections(0, 30s)) << server->connections();
}

}  // namespace
