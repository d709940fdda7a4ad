/*
 * Drives VideoView without a window, feeding it frames and statuses through the slot of a fake
 * stream. What is stored in the slot reaches the view by way of the event loop, so the tests wait
 * for the visible result before checking the rest. Signal spies keep two kinds of news apart:
 * video_event reports input such as zooming, picture_changed reports a new picture. Every test
 * calls app() first, as the views and their wake-ups need the application.
 */
#include "video/video_view.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "video_support.h"

namespace video {
namespace {

using video_test::app;
using video_test::fake_stream;
using video_test::make_frame;
using video_test::Picture;
using video_test::wait_for;

TEST(VideoView, WithoutStreamShowsTheRemovedCamera) {
    app();
    VideoView view(std::optional<stream::StreamSpec>(), store::Quality::Main, 1, 0.5f, 0.5f);
    EXPECT_FALSE(view.has_stream());
    EXPECT_TRUE(view.overlay_shown());
    EXPECT_EQ(view.overlay_icon(), QStringLiteral("video-off"));
    EXPECT_EQ(view.overlay_text(), QStringLiteral("Câmera removida"));
    EXPECT_EQ(view.overlay_opacity(), 1.0);
    // Its input works all the same.
    QSignalSpy events(&view, &VideoView::video_event);
    view.zoom_by(2);
    EXPECT_EQ(view.zoom(), 2.0f);
    EXPECT_EQ(events.count(), 1);
}

TEST(VideoView, StartingValues) {
    app();
    // The constructor limits the zoom to 1..8 but not the centre: the last row keeps 0.3 and 0.7
    // at zoom 1, where a clamp would give 0.5.
    struct Case {
        float zoom, cx, cy;
        float want_zoom;
    } cases[] = {{0.5f, 0.5f, 0.5f, 1}, {20, 0.5f, 0.5f, 8}, {3, 0.9f, 0.1f, 3}, {1, 0.3f, 0.7f, 1}};
    for (const Case& c : cases) {
        VideoView view(fake_stream(), store::Quality::Sub, c.zoom, c.cx, c.cy);
        EXPECT_EQ(view.zoom(), c.want_zoom);
        // The centre stays as given until the first clamp.
        EXPECT_EQ(view.cx(), c.cx);
        EXPECT_EQ(view.cy(), c.cy);
        EXPECT_FLOAT_EQ(view.aspect(), 16.0f / 9);
    }
}

TEST(VideoView, ZoomButtonsAndReset) {
    app();
    VideoView view(fake_stream(), store::Quality::Main, 1, 0.5f, 0.5f);
    view.set_bounds({0, 0, 640, 360});
    QSignalSpy events(&view, &VideoView::video_event);
    for (int i = 0; i < 5; ++i) view.zoom_by(1.5f);
    // 1.5 to the fifth power is exact in single precision, so plain equality works. The next step
    // would be about 11.39 and stops at 8.
    EXPECT_EQ(view.zoom(), 7.59375f);
    view.zoom_by(1.5f);
    EXPECT_EQ(view.zoom(), 8.0f);
    // One event for each call, including the last one, which was cut short by the limit.
    EXPECT_EQ(events.count(), 6);
    EXPECT_EQ(view.badge(), QStringLiteral("8.0x  ✕"));
    view.pointer_move({0, 0}, true);  // no drag in progress
    EXPECT_EQ(events.count(), 6);
    view.reset();
    EXPECT_EQ(view.zoom(), 1.0f);
    EXPECT_EQ(view.cx(), 0.5f);
    EXPECT_EQ(events.count(), 7);
    // Stepping out at zoom 1 still reports a change.
    view.zoom_by(2.0 / 3.0);
    EXPECT_EQ(view.zoom(), 1.0f);
    EXPECT_EQ(events.count(), 8);
}

TEST(VideoView, FollowsTheSlot) {
    app();
    // The test keeps its own reference to the stream, so that it can go on feeding the slot.
    auto s = fake_stream();
    VideoView view(s, store::Quality::Sub, 1, 0.5f, 0.5f);
    QSignalSpy events(&view, &VideoView::video_event);
    QSignalSpy pictures(&view, &VideoView::picture_changed);
    EXPECT_EQ(view.overlay_text(), QStringLiteral("Conectando…"));
    EXPECT_EQ(view.overlay_icon(), QStringLiteral("loader-circle"));
    EXPECT_EQ(view.overlay_opacity(), 1.0);

    // A 704 x 480 sub stream is drawn at 16:9.
    s->slot()->store(make_frame({AV_PIX_FMT_NV12, 704, 480}));
    ASSERT_TRUE(wait_for([&] { return view.has_picture(); }));
    EXPECT_FLOAT_EQ(view.aspect(), 16.0f / 9);
    EXPECT_EQ(view.overlay_opacity(), 0.4);  // connecting, over the picture

    s->slot()->set_status(stream::Status::playing());
    ASSERT_TRUE(wait_for([&] { return !view.overlay_shown(); }));
    // Taken after the view has handled the playing status, so that the count below covers only the
    // failure.
    const int before = pictures.count();
    s->slot()->set_status(stream::Status::failed("RTSP DESCRIBE: 401 Unauthorized\ndetalhe"));
    ASSERT_TRUE(wait_for([&] { return view.overlay_shown(); }));
    EXPECT_EQ(view.overlay_text(), QStringLiteral("Usuário ou senha inválidos"));
    EXPECT_EQ(view.overlay_icon(), QStringLiteral("video-off"));
    // The last picture stays, dimmed; a status change is no new picture.
    EXPECT_TRUE(view.has_picture());
    EXPECT_EQ(view.overlay_opacity(), 0.4);
    EXPECT_EQ(pictures.count(), before);
    // Pictures and statuses from the stream are not input and raise no video_event.
    EXPECT_EQ(events.count(), 0);
}

TEST(VideoView, MainStreamKeepsItsAspectAndTheChangeClampsSilently) {
    app();
    auto s = fake_stream();
    // The centre 0.9 is out of range for zoom 2 and stays so until something clamps it, here the
    // first picture.
    VideoView view(s, store::Quality::Main, 2, 0.9f, 0.5f);
    view.set_bounds({0, 0, 640, 480});
    QSignalSpy events(&view, &VideoView::video_event);
    s->slot()->store(make_frame({AV_PIX_FMT_YUV420P, 704, 480}));
    ASSERT_TRUE(wait_for([&] { return view.has_picture(); }));
    // The view started at 16:9, about 1.78, and the picture has about 1.47; the difference is over
    // 0.01, so the new aspect is taken and the centre clamped.
    EXPECT_FLOAT_EQ(view.aspect(), 704.0f / 480);
    // Clamped for the new aspect: zw = 1280 > 640, so cx <= 0.75.
    EXPECT_FLOAT_EQ(view.cx(), 0.75f);
    EXPECT_EQ(events.count(), 0);

    // Less than 0.01 of difference: no clamp.
    view.zoom_by(1.0f);  // clamps once through the input path
    // Drops the event raised by the zoom call above.
    events.clear();
    const float cy = view.cy();
    // 706 / 480 differs from 704 / 480 by only about 0.004, so the view even keeps the old aspect
    // value.
    s->slot()->store(make_frame({AV_PIX_FMT_YUV420P, 706, 480}));
    // Waits for the width, because has_picture() is already true from the first frame.
    ASSERT_TRUE(wait_for([&] { return view.picture() && view.picture()->width() == 706; }));
    EXPECT_FLOAT_EQ(view.aspect(), 704.0f / 480);
    EXPECT_EQ(view.cy(), cy);
}

TEST(VideoView, NewPictureOnlyWhenTheSlotHasOne) {
    app();
    auto s = fake_stream();
    VideoView view(s, store::Quality::Main, 1, 0.5f, 0.5f);
    QSignalSpy pictures(&view, &VideoView::picture_changed);
    s->slot()->store(make_frame({}));
    ASSERT_TRUE(wait_for([&] { return pictures.count() == 1; }));
    const auto serial = view.picture_serial();
    // A status change wakes the view but brings no new picture.
    s->slot()->set_status(stream::Status::playing());
    // The hidden overlay proves that the wake-up was handled; checking the serial any earlier
    // could pass just because nothing had run yet.
    ASSERT_TRUE(wait_for([&] { return !view.overlay_shown(); }));
    EXPECT_EQ(view.picture_serial(), serial);
    // Called directly, without a wake-up, it must also find nothing new in the slot.
    view.refresh();
    EXPECT_EQ(view.picture_serial(), serial);
    EXPECT_EQ(pictures.count(), 1);
    s->slot()->store(make_frame({}));
    ASSERT_TRUE(wait_for([&] { return pictures.count() == 2; }));
    EXPECT_NE(view.picture_serial(), serial);
}

TEST(VideoView, DroppingTheViewReleasesTheStreamAndPendingWakeUps) {
    app();
    auto s = fake_stream();
    std::weak_ptr<stream::Stream> weak = s;
    // Fetched before the stream is moved away, so the slot can still be used when the stream is
    // gone.
    auto slot = s->slot();
    // Moving hands over the test's only strong reference; with a copy left here the weak pointer
    // could not expire.
    auto* view = new VideoView(std::move(s), store::Quality::Main, 1, 0.5f, 0.5f);
    // A wake-up is on its way to the UI thread when the view goes.
    slot->store(make_frame({}));
    // Deleted before any events run, so the wake-up from the store above is still pending.
    delete view;
    EXPECT_TRUE(weak.expired());
    // Runs whatever is still queued. There is no value to check: a wake-up reaching the deleted
    // view would show as a crash.
    QCoreApplication::processEvents();
    slot->store(make_frame({}));  // nobody listens any more
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace video
