/*
 * Provides the application, pictures, streams and window that the video tests run on. A test
 * usually makes a frame from four colours, stores it in the slot of a fake stream, shows the view
 * in a ViewWindow and polls pixels while events run. The application has to exist before views and
 * windows; ViewWindow creates it itself, while a test without a window calls app() first. Setup
 * failures throw, whereas waiting reports a timeout as false for the test to judge.
 */
#include "video_support.h"

#include <QDir>
#include <QFont>
#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavutil/frame.h>
}

#include "app/theme/icons.h"
#include "support/qt_warnings.h"
#include "support/x_server.h"

namespace video_test {

QGuiApplication& app() {
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "test_video";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        // The display has to be settled before the application is constructed, since it connects
        // to it in its constructor.
        tarvo::testing::use_private_x_server();
        tarvo::testing::fail_on_qt_warnings();
        auto* a = new QGuiApplication(argc, argv);
        QFont font(QStringLiteral("Inter"));  // the program's font
        font.setPixelSize(16);
        a->setFont(font);
        return a;
    }();
    return *instance;
}

// A condition that already holds returns at once without processing events. The time limit is
// looked at only between rounds, so a slow condition such as a window grab can overrun it.
bool wait_for(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives other threads time to deliver their work instead of spinning; events are still
        // processed during the wait.
        QTest::qWait(10);
    }
    return true;
}

namespace {

struct Yuv {
    int y, u, v;
};

// Limited-range BT.601 red, for example: y = 0.299, pb = -0.169 and pr = 0.5 give 81, 90 and 240.
Yuv to_yuv(QColor c, bool full, bool bt709) {
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    const double y = kr * r + kg * g + kb * b;
    // The divisors bring both differences into -0.5..0.5. A grey has r = g = b = y, so its chroma
    // is 128 in either range.
    const double pb = (b - y) / (2 * (1 - kb)), pr = (r - y) / (2 * (1 - kr));
    // Clamping is needed in full range, where pure red gives 128 + 127.5 = 255.5, which would
    // round to 256 and wrap to 0 in a byte.
    auto clip = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    if (full) return {clip(255 * y), clip(128 + 255 * pb), clip(128 + 255 * pr)};
    return {clip(16 + 219 * y), clip(128 + 224 * pb), clip(128 + 224 * pr)};
}

}  // namespace

stream::Frame make_frame(const Picture& p) {
    AVFrame* f = av_frame_alloc();
    f->format = p.format;
    f->width = p.width;
    f->height = p.height;
    // Needs format, width and height set beforehand. Rows may be padded for the alignment, so the
    // loops below step by linesize and not by width.
    if (av_frame_get_buffer(f, 64) < 0) throw std::runtime_error("av_frame_get_buffer");
    f->color_range = p.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    f->colorspace = p.bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    std::array<Yuv, 4> q;
    for (int i = 0; i < 4; ++i) q[i] = to_yuv(p.quadrants[i], p.full_range, p.bt709);
    // The index follows the order of Picture::quadrants: in 320 x 180, the point (200, 20) is
    // right and above the middle, so 0 + 1 = 1, top-right.
    auto quadrant = [&](int x, int y, int w, int h) { return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0); };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(q[quadrant(x, y, p.width, p.height)].y);
    // Chroma has half the resolution, rounded up so that an odd last column or row still has a
    // sample: a width of 5 needs 3.
    const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const Yuv& c = q[quadrant(x, y, cw, ch)];
            // NV12 keeps U and V alternating in one plane, hence the step of 2; the other formats
            // have a plane for each.
            if (p.format == AV_PIX_FMT_NV12) {
                f->data[1][y * f->linesize[1] + 2 * x] = static_cast<uint8_t>(c.u);
                f->data[1][y * f->linesize[1] + 2 * x + 1] = static_cast<uint8_t>(c.v);
            } else {
                f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(c.u);
                f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(c.v);
            }
        }
    auto frame = stream::Frame::adopt(f);
    if (!frame) throw std::runtime_error("Frame::adopt");
    return std::move(*frame);
}

std::shared_ptr<stream::Stream> fake_stream() {
    return std::make_shared<stream::Stream>(stream::FrameSlot::make(), tarvo::async::AbortHandle());
}

ViewWindow::ViewWindow(int width, int height, int margin) {
    app();
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    app::theme::add_icon_provider(*engine_);
    // The MouseArea is declared first and so lies under the VideoItem; its counter shows which
    // clicks the item lets through.
    const QString qml = QStringLiteral(
                            "import QtQuick\nimport QtQuick.Window\nimport Tarvo.Video\n"
                            "Window { width: %1; height: %2; color: \"#202020\"; visible: true\n"
                            "  MouseArea { objectName: \"below\"; anchors.fill: parent; property int clicks: 0\n"
                            "    onClicked: clicks++ }\n"
                            "  VideoItem { anchors.fill: parent; anchors.margins: %3 } }\n")
                            .arg(width)
                            .arg(height)
                            .arg(margin);
    engine_->loadData(qml.toUtf8());
    if (engine_->rootObjects().isEmpty()) throw std::runtime_error("window did not load");
    window_ = qobject_cast<QQuickWindow*>(engine_->rootObjects().constFirst());
    if (!window_) throw std::runtime_error("not a window");
    // Until the window is exposed there may be nothing rendered to grab.
    if (!QTest::qWaitForWindowExposed(window_)) throw std::runtime_error("window not exposed");
}

// The window belongs to the engine and goes with it, so window_ must not be used afterwards.
ViewWindow::~ViewWindow() { engine_.reset(); }

void ViewWindow::show(video::VideoView* view) {
    if (!item(QStringLiteral("video"))) throw std::runtime_error("no video item");
    // Set by name, so a renamed property would not be caught by the compiler.
    item(QStringLiteral("video"))->setProperty("view", QVariant::fromValue(view));
}

QQuickItem* ViewWindow::item(const QString& object_name) const {
    return window_->findChild<QQuickItem*>(object_name);
}

QRectF ViewWindow::video_rect() const {
    QQuickItem* i = item(QStringLiteral("video"));
    return QRectF(i->mapToScene(QPointF(0, 0)), QSizeF(i->width(), i->height()));
}

QImage ViewWindow::grab() const {
    QImage img = window_->grabWindow();
    // In device pixels; tests use logical ones.
    if (img.devicePixelRatio() != 1.0) img = img.scaled(window_->size());
    // Without an alpha channel every pixel reads as opaque, so it can be compared with an opaque
    // QColor by ==.
    return img.convertToFormat(QImage::Format_RGB32);
}

bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool ViewWindow::wait_pixel(QPointF p, QColor want, int tolerance, int ms) {
    return wait_for([&] { return near(grab().pixelColor(p.toPoint()), want, tolerance); }, ms);
}

QImage ViewWindow::save(const QString& name) const {
    // The image written is also the one returned, so a test checks the very pixels it saved.
    QImage img = grab();
    QDir().mkpath(QStringLiteral(TARVO_SCREENS_DIR));
    img.save(QStringLiteral(TARVO_SCREENS_DIR "/%1.png").arg(name));
    return img;
}

}  // namespace video_test
