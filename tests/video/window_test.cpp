// A VideoItem in a real window: the picture's colours as drawn, the status
// overlay, and zoom and pan through synthesized input.
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "video/video_surface.h"
#include "video_support.h"

namespace video {
namespace {

using video_test::fake_stream;
using video_test::make_frame;
using video_test::near;
using video_test::Picture;
using video_test::ViewWindow;
using video_test::wait_for;

// The window is 680 x 400 with the view 20 px in from every edge: the view
// is 640 x 360, and a 16:9 picture fills it.
constexpr QPointF origin{20, 20};
QPointF at(double x, double y) { return origin + QPointF(x, y); }

const QPointF top_left = at(160, 90), top_right = at(480, 90), bottom_left = at(160, 270),
              bottom_right = at(480, 270), centre = at(320, 180);

void wheel(QQuickWindow* w, QPointF pos, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = {}) {
    QWheelEvent e(pos, w->mapToGlobal(pos), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

QColor dimmed(QColor c) {
    const QColor bg(0x0D, 0x0D, 0x0E);
    return QColor::fromRgbF(0.6f * c.redF() + 0.4f * bg.redF(), 0.6f * c.greenF() + 0.4f * bg.greenF(),
                            0.6f * c.blueF() + 0.4f * bg.blueF());
}

struct ColourCase {
    const char* name;
    Picture picture;
};

// The colours of pictures of every format, range and colour space, drawn
// the way the scene graph in use draws them.
void check_colours(video::VideoSurface::Path path) {
    ViewWindow w;
    auto s = fake_stream();
    VideoView view(s, store::Quality::Main, 1, 0.5f, 0.5f);
    w.show(&view);
    s->slot()->set_status(stream::Status::playing());

    const std::array<QColor, 4> colours{QColor(230, 30, 40), QColor(20, 200, 60), QColor(30, 40, 220),
                                        QColor(240, 240, 240)};
    ColourCase cases[] = {
        {"nv12 limited bt601", {AV_PIX_FMT_NV12, 320, 180, colours, false, false}},
        {"yuv420p limited bt709", {AV_PIX_FMT_YUV420P, 320, 180, colours, false, true}},
        {"yuv420p full bt601", {AV_PIX_FMT_YUV420P, 320, 180, colours, true, false}},
        {"yuvj420p full bt709", {AV_PIX_FMT_YUVJ420P, 320, 180, colours, true, true}},
        {"nv12 full bt709, odd size", {AV_PIX_FMT_NV12, 321, 181, colours, true, true}},
        // The stride is wider than the picture for this width.
        {"yuv420p 1280x720", {AV_PIX_FMT_YUV420P, 1278, 720, colours, false, true}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from another picture, so every case waits for its own.
        s->slot()->store(make_frame({AV_PIX_FMT_NV12, 320, 180, {Qt::black, Qt::black, Qt::black, Qt::black}}));
        ASSERT_TRUE(w.wait_pixel(top_left, Qt::black, 12));
        s->slot()->store(make_frame(c.picture));
        EXPECT_TRUE(w.wait_pixel(top_left, colours[0]));
        QImage img = w.grab();
        EXPECT_TRUE(near(img.pixelColor(top_right.toPoint()), colours[1], 12)) << img.pixelColor(top_right.toPoint()).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(bottom_left.toPoint()), colours[2], 12)) << img.pixelColor(bottom_left.toPoint()).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(bottom_right.toPoint()), colours[3], 12)) << img.pixelColor(bottom_right.toPoint()).name().toStdString();
        // Nothing is drawn outside the view.
        EXPECT_EQ(img.pixelColor(5, 5), QColor(0x20, 0x20, 0x20));
        EXPECT_FALSE(w.item(QStringLiteral("video-overlay"))->isVisible());
        auto* surface = qobject_cast<VideoSurface*>(w.item(QStringLiteral("video-surface")));
        EXPECT_EQ(surface->drawn_with(), path);
    }
    w.save(path == VideoSurface::Path::shader ? QStringLiteral("video-quadrants")
                                              : QStringLiteral("video-quadrants-software"));
}

TEST(VideoWindow, DrawsThePictureColours) { check_colours(VideoSurface::Path::shader); }

// The software scene graph is chosen before the first window, so this runs
// in a child process of its own.
TEST(VideoWindow, SoftwareSceneGraphDrawsTheSameColours) {
    if (qEnvironmentVariableIsSet("TARVO_VIDEO_SOFTWARE_CHILD")) {
        check_colours(VideoSurface::Path::cpu);
        return;
    }
    video_test::app();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVO_VIDEO_SOFTWARE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VideoWindow.SoftwareSceneGraphDrawsTheSameColours")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(VideoWindow, OverlayWhileNotPlaying) {
    ViewWindow w;
    auto s = fake_stream();
    VideoView view(s, store::Quality::Main, 1, 0.5f, 0.5f);
    w.show(&view);
    QQuickItem* overlay = w.item(QStringLiteral("video-overlay"));
    QQuickItem* text = w.item(QStringLiteral("video-overlay-text"));
    ASSERT_TRUE(overlay && text);

    // Connecting, no picture yet: opaque.
    ASSERT_TRUE(wait_for([&] { return overlay->isVisible(); }));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Conectando…"));
    EXPECT_TRUE(w.wait_pixel(at(10, 10), QColor(0x0D, 0x0D, 0x0E), 2));
    w.save(QStringLiteral("video-connecting"));

    // Playing: the picture without overlay.
    s->slot()->store(make_frame({AV_PIX_FMT_NV12, 320, 180, {Qt::red, Qt::red, Qt::red, Qt::red}}));
    s->slot()->set_status(stream::Status::playing());
    ASSERT_TRUE(w.wait_pixel(top_left, Qt::red));
    EXPECT_FALSE(overlay->isVisible());

    // Failed after playing: the last picture stays, dimmed under the message.
    s->slot()->set_status(stream::Status::failed("RTSP DESCRIBE: 401 Unauthorized"));
    ASSERT_TRUE(wait_for([&] { return overlay->isVisible(); }));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Usuário ou senha inválidos"));
    EXPECT_TRUE(w.wait_pixel(top_left, dimmed(Qt::red), 6));
    w.save(QStringLiteral("video-failed"));

    s->slot()->set_status(stream::Status::failed("conexão recusada\nmais"));
    ASSERT_TRUE(wait_for([&] { return text->property("text").toString() == QStringLiteral("conexão recusada"); }));
}

TEST(VideoWindow, WithoutStream) {
    ViewWindow w;
    VideoView view(std::optional<stream::StreamSpec>(), store::Quality::Main, 1, 0.5f, 0.5f);
    w.show(&view);
    QQuickItem* text = w.item(QStringLiteral("video-overlay-text"));
    ASSERT_TRUE(wait_for([&] { return text->isVisible(); }));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Câmera removida"));
    EXPECT_TRUE(w.wait_pixel(at(10, 10), QColor(0x0D, 0x0D, 0x0E), 2));
}

TEST(VideoWindow, WheelDragBadgeAndPinch) {
    ViewWindow w;
    auto s = fake_stream();
    VideoView view(s, store::Quality::Main, 1, 0.5f, 0.5f);
    w.show(&view);
    s->slot()->set_status(stream::Status::playing());
    const std::array<QColor, 4> colours{Qt::red, Qt::green, Qt::blue, Qt::white};
    s->slot()->store(make_frame({AV_PIX_FMT_NV12, 320, 180, colours}));
    ASSERT_TRUE(w.wait_pixel(top_left, Qt::red));
    QSignalSpy events(&view, &VideoView::video_event);
    auto* surface = qobject_cast<VideoSurface*>(w.item(QStringLiteral("video-surface")));
    const auto uploads = surface->uploads();
    QQuickItem* badge = w.item(QStringLiteral("zoom-badge"));
    ASSERT_TRUE(badge);
    EXPECT_FALSE(badge->isVisible());

    // Five wheel steps at the view's top-left corner: zoom 1.15^5, and the
    // top-left quadrant fills the view.
    for (int i = 0; i < 5; ++i) wheel(w.window(), at(0, 0), QPoint(0, 120));
    EXPECT_NEAR(view.zoom(), 2.0113572f, 1e-4);
    EXPECT_EQ(events.count(), 5);
    EXPECT_TRUE(w.wait_pixel(centre, Qt::red));
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->childItems().at(0)->property("text").toString(), QStringLiteral("2.0x  ✕"));
    EXPECT_EQ(w.item(QStringLiteral("video-surface"))->cursor().shape(), Qt::OpenHandCursor);
    w.save(QStringLiteral("video-zoomed"));
    // Zooming redraws the same picture without uploading it again.
    EXPECT_EQ(surface->uploads(), uploads);

    // Dragging left by 400 px moves the picture with the pointer: the
    // top-right quadrant comes to the centre.
    const float cx = view.cx();
    QTest::mousePress(w.window(), Qt::LeftButton, {}, centre.toPoint());
    for (int dx = 50; dx <= 400; dx += 50) QTest::mouseMove(w.window(), (centre - QPointF(dx, 0)).toPoint());
    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, (centre - QPointF(400, 0)).toPoint());
    QQuickItem* below = w.item(QStringLiteral("below"));
    EXPECT_EQ(below->property("clicks").toInt(), 0);  // the press belonged to the drag
    EXPECT_NEAR(view.cx(), cx + 400 / (2.0113572f * 640), 1e-4);
    EXPECT_FALSE(view.pan().drag);
    EXPECT_TRUE(w.wait_pixel(centre, Qt::green));
    const int after_drag = events.count();
    EXPECT_EQ(after_drag, 5 + 8);

    // Trackpad: pixel deltas pan, with Ctrl they zoom.
    wheel(w.window(), centre, {}, QPoint(0, 64));
    EXPECT_EQ(events.count(), after_drag + 1);
    EXPECT_GT(view.cy(), 0.25f);
    wheel(w.window(), centre, {}, QPoint(0, 50), Qt::ControlModifier);
    EXPECT_NEAR(view.zoom(), 2.0113572f * 1.5f, 1e-4);

    // The badge resets.
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, badge->mapToScene(QPointF(badge->width() / 2, badge->height() / 2)).toPoint());
    EXPECT_EQ(view.zoom(), 1.0f);
    EXPECT_EQ(view.cx(), 0.5f);
    EXPECT_TRUE(wait_for([&] { return !badge->isVisible(); }));
    EXPECT_TRUE(w.wait_pixel(top_left, Qt::red));
    EXPECT_TRUE(w.wait_pixel(top_right, Qt::green));

    // At zoom 1 a press does not start a drag and panning input does nothing.
    const int before = events.count();
    QTest::mousePress(w.window(), Qt::LeftButton, {}, centre.toPoint());
    QTest::mouseMove(w.window(), (centre - QPointF(100, 0)).toPoint());
    QTest::mouseRelease(w.window(), Qt::LeftButton, {}, (centre - QPointF(100, 0)).toPoint());
    wheel(w.window(), centre, {}, QPoint(30, 30));
    EXPECT_EQ(events.count(), before);
    // That click went on to the item below the picture (a card, a tile).
    EXPECT_EQ(below->property("clicks").toInt(), 1);
    EXPECT_EQ(view.cx(), 0.5f);

    // Only a new picture is uploaded again.
    EXPECT_EQ(surface->uploads(), uploads);
    s->slot()->store(make_frame({AV_PIX_FMT_NV12, 320, 180, {Qt::white, Qt::green, Qt::blue, Qt::white}}));
    EXPECT_TRUE(w.wait_pixel(top_left, Qt::white));
    EXPECT_EQ(surface->uploads(), uploads + 1);

    // A touchpad pinch zooms about its position.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at(0, 0), at(0, 0),
                              w.window()->mapToGlobal(at(0, 0)), 1.0, QPointF(), 1);
    QCoreApplication::sendEvent(w.window(), &pinch);
    EXPECT_FLOAT_EQ(view.zoom(), 2.0f);
    EXPECT_FLOAT_EQ(view.cx(), 0.25f);
    EXPECT_EQ(events.count(), before + 1);
}

}  // namespace
}  // namespace video
