#include "video/video_view.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QMetaObject>
#include <QPointer>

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
    if (stream_ && stream_->slot()) {
        // The slot calls back on the thread that changed it; the wake-up is
        // handed to the UI thread, at most one at a time per view, and lands
        // nowhere once the view is gone.
        QPointer<VideoView> self(this);
        auto pending = std::make_shared<std::atomic<bool>>(false);
        wake_ = stream_->slot()->on_change([self, pending](bool) {
            if (pending->exchange(true)) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, pending] {
                    pending->store(false);
                    if (self) self->refresh();
                },
                Qt::QueuedConnection);
        });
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
    emit changed();
}

Effect VideoView::apply(Effect e) {
    if (e == Effect::changed) {
        emit video_event();
        emit changed();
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
    Overlay next = overlay(status, picture_.has_value());
    if (next.shown != overlay_.shown || next.icon != overlay_.icon || next.message != overlay_.message ||
        next.opacity != overlay_.opacity) {
        overlay_ = std::move(next);
        emit overlay_changed();
    }
}

}  // namespace video
