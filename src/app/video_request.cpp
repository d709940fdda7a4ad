/*
 * Turns property changes into requests to the root view, with this object as the holder. Each
 * setter ignores an equal value, else stores it, signals it and asks. Asking does nothing until
 * componentComplete, so properties set while QML builds the element lead to one request, made with
 * all of them in place.
 */
#include "app/video_request.h"

#include "app/tarvo.h"

namespace app {

VideoRequest::VideoRequest(QObject* parent) : QObject(parent) {}

VideoRequest::~VideoRequest() = default;

void VideoRequest::set_tarvo(Tarvo* tarvo) {
    if (tarvo_ == tarvo) return;
    if (tarvo_) tarvo_->video_for(this, 0, {});  // the old root view lets the view go
    tarvo_ = tarvo;
    emit tarvoChanged();
    ask();
}

void VideoRequest::set_place(int place) {
    if (place_ == place) return;
    place_ = place;
    emit placeChanged();
    ask();
}

void VideoRequest::set_place_id(const QString& id) {
    if (place_id_ == id) return;
    place_id_ = id;
    emit placeIdChanged();
    ask();
}

void VideoRequest::set_quality(const QString& quality) {
    if (quality_ == quality) return;
    quality_ = quality;
    emit qualityChanged();
    ask();
}

void VideoRequest::set_active(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    ask();
}

void VideoRequest::componentComplete() {
    complete_ = true;
    ask();
}

void VideoRequest::ask() {
    if (!complete_) return;
    video::VideoView* next = nullptr;
    // An inactive request passes an empty id, on which video_for releases this holder and returns
    // null.
    if (tarvo_) next = qobject_cast<video::VideoView*>(tarvo_->video_for(this, place_, active_ ? place_id_ : QString()));
    if (next == view_) return;
    view_ = next;
    emit viewChanged();
}

}  // namespace app
