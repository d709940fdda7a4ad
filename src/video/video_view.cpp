#include "video/video_view.h"

#include <utility>

#include <QJSEngine>

#include "platform/bridge/bridge.h"

namespace video {

VideoView::VideoView(std::optional<stream::StreamSpec> spec, store::Quality quality, float zoom, float cx,
                     float cy, QObject* parent)
    : VideoView(spec ? stream::open(std::move(*spec)) : nullptr, quality, zoom, cx, cy, parent) {}

VideoView::VideoView(std::shared_ptr<stream::Stream> stream, store::Quality quality, float zoom, float cx,
                     float cy, QObject* parent)
    : QObject(parent), stream_(std::move(stream)), quality_(quality) {
    // QML must never collect a view it was handed: the root view owns it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    pan_.zoom = limit_zoom(zoom);
    pan_.cx = cx;
    pan_.cy = cy;
    announced_zoom_ = pan_.zoom;
    if (stream_ && stream_->slot()) {
        // The slot calls back on the thread that changed it: the wake-ups go
        // to the UI thread, merged while one is on its way, and land nowhere
        // once the view is gone.
        wake_ = stream_->slot()->on_change(
            [wake = tarvo::bridge::waker(this, [this] { refresh(); })](bool) { wake(); });
    }
    refresh();
}

VideoView::~VideoView() = default;

void VideoView::zoom_at(std::optional<QPointF> anchor, float factor) {
    pan_.zoom_at(anchor ? std::optional<Point>(point(*anchor)) : std::nullopt, factor);
    apply(Effect::changed);
}

void VideoView::reset() {
    pan_.reset();
    apply(Effect::changed);
}

void VideoView::clamp() {
    pan_.clamp();
    announce();
}

void VideoView::announce() {
    emit changed();
    if (pan_.zoom != announced_zoom_) {
        announced_zoom_ = pan_.zoom;
        emit zoomChanged();
    }
}

Effect VideoView::apply(Effect e) {
    if (e == Effect::changed) {
        emit video_event();
        announce();
    }
    return e;
}

void VideoView::refresh() {
    std::optional<stream::Status> status;
    if (stream_ && stream_->slot()) {
        const auto& slot = stream_->slot();
        std::optional<stream::Frame> frame = slot->latest();
        if (frame) {
            if (auto a = picture_aspect(frame->width(), frame->height(), quality_);
                a && aspect_changed(pan_.aspect, *a)) {
                pan_.aspect = *a;
                clamp();
            }
            // Holding the shown picture keeps its buffer alive, so a new
            // picture never shares its buffer.
            const bool same = picture_ && picture_->av()->buf[0]->buffer == frame->av()->buf[0]->buffer;
            if (!same) {
                picture_ = std::move(frame);
                ++picture_serial_;
                emit picture_changed();
            }
        }
        status = slot->status();
    }
    const Overlay old = std::exchange(overlay_, overlay(status, picture_.has_value()));
    if (old.shown != overlay_.shown) emit overlayShownChanged();
    if (old.icon != overlay_.icon) emit overlayIconChanged();
    if (old.message != overlay_.message) emit overlayTextChanged();
    if (old.opacity != overlay_.opacity) emit overlayOpacityChanged();
}

}  // namespace video
