// One live picture on screen: holds the shared stream, the zoom (1..8) and
// the centre of the visible part, follows the stream's frame slot and
// announces every change of zoom or centre made through its input or
// zoom_at with video_event(). C++ owns this state; the QML item VideoItem
// (module Tarvo.Video) draws it.
//
//   auto* view = new video::VideoView(store.spec(camera_id, quality), quality,
//                                     tile.zoom, tile.cx, tile.cy, parent);
//   QObject::connect(view, &video::VideoView::video_event, ...);
//   // QML: VideoItem { view: <the VideoView> }
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "store/records.h"
#include "stream/types/frame_slot.h"
#include "stream/stream.h"
#include "stream/types/stream_spec.h"
#include "video/geometry.h"
#include "video/overlay.h"

namespace video {

class VideoView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Video views are made by the root view")

    // Both follow the zoom only.
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomChanged)
    Q_PROPERTY(QString badgeText READ badge NOTIFY zoomChanged)
    Q_PROPERTY(bool overlayShown READ overlay_shown NOTIFY overlayShownChanged)
    Q_PROPERTY(QString overlayIcon READ overlay_icon NOTIFY overlayIconChanged)
    Q_PROPERTY(QString overlayText READ overlay_text NOTIFY overlayTextChanged)
    Q_PROPERTY(double overlayOpacity READ overlay_opacity NOTIFY overlayOpacityChanged)

public:
    // Opens the shared stream for the StreamSpec (stream::open); without one the
    // view has no stream and shows "Câmera removida". The zoom is limited to
    // 1..8; cx and cy are kept as given until the first clamp.
    VideoView(std::optional<stream::StreamSpec> spec, store::Quality quality, float zoom, float cx,
              float cy, QObject* parent = nullptr);
    // The same on a stream already opened (null: no stream).
    VideoView(std::shared_ptr<stream::Stream> stream, store::Quality quality, float zoom, float cx,
              float cy, QObject* parent = nullptr);
    ~VideoView() override;

    // Zooms by `factor` about `anchor` (window coordinates; the view's centre
    // when absent), clamps, emits video_event() and redraws.
    void zoom_at(std::optional<QPointF> anchor, float factor);
    // zoom_at without anchor, for buttons ("zin" 1.5, "zout" 2/3).
    Q_INVOKABLE void zoom_by(double factor) { zoom_at(std::nullopt, static_cast<float>(factor)); }
    // Zoom 1, centred; emits video_event() and redraws (the zoom badge, and
    // the camera page's reset button).
    Q_INVOKABLE void reset();

    // Input, positions in window coordinates. Each returns what happened;
    // a change has been announced with video_event() and a redraw.
    Effect scroll(const Scroll& s) { return apply(pan_.scroll(s)); }
    Effect pinch(QPointF position, float delta) { return apply(pan_.pinch(point(position), delta)); }
    Effect left_down(QPointF position) { return apply(pan_.left_down(point(position))); }
    Effect left_up() { return apply(pan_.left_up()); }
    Effect pointer_move(QPointF position, bool left_held) {
        return apply(pan_.pointer_move(point(position), left_held));
    }

    // The bounds the view was laid out at, in window coordinates; written by
    // the drawing item after layout.
    void set_bounds(const Bounds& bounds) { pan_.bounds = bounds; }

    // Takes the newest picture and status from the frame slot: a new picture
    // (and its aspect) and a changed overlay are signalled. Runs on every
    // change of the slot's counter, queued to the UI thread.
    void refresh();

    const PanState& pan() const { return pan_; }
    float zoom() const { return pan_.zoom; }
    float cx() const { return pan_.cx; }
    float cy() const { return pan_.cy; }
    float aspect() const { return pan_.aspect; }
    store::Quality quality() const { return quality_; }
    const std::shared_ptr<stream::Stream>& stream() const { return stream_; }
    bool has_stream() const { return stream_ != nullptr; }
    bool has_picture() const { return picture_.has_value(); }
    // The picture being shown and a number that changes with every new one.
    const std::optional<stream::Frame>& picture() const { return picture_; }
    std::uint64_t picture_serial() const { return picture_serial_; }

    bool zoomed() const { return pan_.zoomed(); }
    QString badge() const { return badge_text(pan_.zoom); }
    bool overlay_shown() const { return overlay_.shown; }
    QString overlay_icon() const { return overlay_.icon; }
    QString overlay_text() const { return overlay_.message; }
    double overlay_opacity() const { return overlay_.opacity; }

signals:
    // Zoom or centre changed through input, zoom_at or reset.
    void video_event();
    // Zoom, centre or aspect changed: redraw.
    void changed();
    // A new picture to draw.
    void picture_changed();
    void zoomChanged();
    void overlayShownChanged();
    void overlayIconChanged();
    void overlayTextChanged();
    void overlayOpacityChanged();

private:
    static Point point(QPointF p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }
    Effect apply(Effect e);
    // Brings zoom and centre into range for the current bounds and aspect.
    // Emits nothing.
    void clamp();
    // changed(), and zoomChanged() when the zoom is not the one announced last.
    void announce();

    std::shared_ptr<stream::Stream> stream_;
    store::Quality quality_;
    PanState pan_;
    float announced_zoom_ = 0;
    std::optional<stream::Frame> picture_;
    std::uint64_t picture_serial_ = 0;
    Overlay overlay_;
    // Declared last so it goes first: no wake-up runs once it is gone.
    stream::CounterCallback wake_;
};

}  // namespace video
