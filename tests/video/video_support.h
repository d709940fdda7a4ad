// Helpers of the video tests: the process's application, pictures with known
// colours, a window showing a video view, waiting and screenshots.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "stream/types/frame.h"
#include "stream/types/frame_slot.h"
#include "stream/stream.h"
#include "video/video_view.h"

namespace video_test {

QGuiApplication& app();

// Processes events until `cond` holds or `ms` have passed.
bool wait_for(const std::function<bool()>& cond, int ms = 10000);

// A picture whose four quadrants have the given colours (top-left,
// top-right, bottom-left, bottom-right), in `format` (NV12, YUV420P or
// YUVJ420P), tagged with the colour space and range it was made with.
struct Picture {
    AVPixelFormat format = AV_PIX_FMT_NV12;
    int width = 320, height = 180;
    std::array<QColor, 4> quadrants{Qt::red, Qt::green, Qt::blue, Qt::white};
    bool full_range = false;
    bool bt709 = false;
};
stream::Frame make_frame(const Picture& p);

// A stream with no session behind it, fed by the test through its slot.
std::shared_ptr<stream::Stream> fake_stream();

// A window showing one VideoItem at `margin` from its edges.
class ViewWindow {
public:
    explicit ViewWindow(int width = 680, int height = 400, int margin = 20);
    ~ViewWindow();

    void show(video::VideoView* view);
    QQuickWindow* window() const { return window_; }
    QQuickItem* item(const QString& object_name) const;
    // Top-left of the VideoItem in the window, and its size.
    QRectF video_rect() const;
    QImage grab() const;
    // Waits until the pixel at `p` (window coordinates) is near `want`.
    bool wait_pixel(QPointF p, QColor want, int tolerance = 12, int ms = 10000);
    // Saves the window as <build>/screens/<name>.png.
    QImage save(const QString& name) const;

private:
    std::unique_ptr<QQmlApplicationEngine> engine_;
    QQuickWindow* window_ = nullptr;
};

bool near(QColor a, QColor b, int tolerance);

}  // namespace video_test
