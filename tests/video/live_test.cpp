// A video view on a real stream: GStreamer's RTSP server serves its colour
// bars, the view opens the stream through the hub and draws them.
#include <gtest/gtest.h>

#include "support/rtsp_fixture.h"
#include "video_support.h"

namespace video {
namespace {

using tarvo::testing::started;
using video_test::near;
using video_test::ViewWindow;
using video_test::wait_for;

TEST(VideoLive, ShowsTheServedPicture) {
    auto server = started({.codec = "h264", .width = 640, .height = 480, .auth = "digest", .user = "admin",
                           .password = "segredo"});
    ASSERT_TRUE(server);
    ViewWindow w;  // the view is 640 x 360 at (20, 20)
    auto* view = new VideoView(stream::StreamSpec{server->url(), "admin", "segredo"}, store::Quality::Main, 1,
                               0.5f, 0.5f);
    w.show(view);
    QQuickItem* text = w.item(QStringLiteral("video-overlay-text"));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Conectando…"));
    EXPECT_TRUE(text->isVisible());

    ASSERT_TRUE(wait_for([&] { return view->has_picture() && !view->overlay_shown(); }, 30000))
        << view->overlay_text().toStdString();
    EXPECT_FLOAT_EQ(view->aspect(), 4.0f / 3);

    // The 4:3 picture is 480 x 360 in the middle of the view; the test
    // pattern's seven full-intensity bars fill the top two thirds.
    const QColor bars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                           {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
    auto bar = [](int i) { return QPointF(20 + 80 + (i + 0.5) * 480 / 7, 20 + 0.3 * 360); };
    EXPECT_TRUE(w.wait_pixel(bar(0), bars[0], 30));
    QImage img = w.save(QStringLiteral("video-live"));
    for (int i = 0; i < 7; ++i) {
        const QColor got = img.pixelColor(bar(i).toPoint());
        EXPECT_TRUE(near(got, bars[i], 30)) << "bar " << i << ": " << got.name().toStdString();
    }
    // Left and right of the picture: the view's background.
    EXPECT_TRUE(near(img.pixelColor(20 + 40, 200), QColor(0x0D, 0x0D, 0x0E), 2));

    // Live pictures keep coming: the moving part of the pattern changes.
    const auto serial = view->picture_serial();
    EXPECT_TRUE(wait_for([&] { return view->picture_serial() > serial + 5; }, 10000));

    // Dropping the view closes the stream.
    EXPECT_EQ(server->connections(), 1);
    // (deleted while still shown, as when the root view drops it)
    delete view;
    EXPECT_TRUE(wait_for([&] { return w.grab().pixelColor(bar(3).toPoint()) == QColor(0x0D, 0x0D, 0x0E); }));
    EXPECT_TRUE(server->wait_connections(0, std::chrono::seconds(30)));
}

TEST(VideoLive, WrongPasswordShowsTheLoginMessage) {
    auto server = started({.codec = "h264", .width = 320, .height = 240, .auth = "basic", .user = "admin",
                           .password = "segredo"});
    ASSERT_TRUE(server);
    ViewWindow w;
    VideoView view(stream::StreamSpec{server->url(), "admin", "errada"}, store::Quality::Sub, 1, 0.5f, 0.5f);
    w.show(&view);
    QQuickItem* text = w.item(QStringLiteral("video-overlay-text"));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Conectando…"));
    ASSERT_TRUE(wait_for(
        [&] { return text->property("text").toString() == QStringLiteral("Usuário ou senha inválidos"); }, 30000))
        << text->property("text").toString().toStdString();
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(view.has_picture());
    EXPECT_TRUE(w.wait_pixel(QPointF(30, 30), QColor(0x0D, 0x0D, 0x0E), 2));
    w.save(QStringLiteral("video-wrong-password"));
}

}  // namespace
}  // namespace video
