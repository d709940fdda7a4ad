/*
 * Each change of source or bound ends in load(), which clears the shown picture and asks the
 * worker for another; the worker's callback stores it, sets the status and calls update(). Qt then
 * calls updatePaintNode() on the render thread while the UI thread is blocked, so the fields both
 * use need no lock. `picture_new_` links the two: a resize only changes rectangles, and the
 * texture is uploaded once per picture and node.
 */
#include "app/picture_view.h"

#include "app/cover_rect.h"

#include <algorithm>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace app {

PictureView::PictureView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void PictureView::set_source(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    load();
}

void PictureView::set_bound(int bound) {
    if (bound == bound_) return;
    bound_ = bound;
    emit boundChanged();
    load();
}

void PictureView::componentComplete() {
    QQuickItem::componentComplete();
    load();
}

void PictureView::load() {
    // QML sets the properties one by one while it builds the item; waiting for componentComplete()
    // gives one request with the final values.
    if (!isComponentComplete()) return;
    // Dropped first, so that a late picture of the previous source cannot arrive in place of the
    // new one.
    ticket_ = {};
    const bool had = !picture_.isNull();
    picture_ = {};
    picture_new_ = true;
    if (had) emit pictureRectChanged();
    update();
    if (source_.isEmpty()) {
        set_status(Null);
        return;
    }
    // Only files of this machine: the URL names where a snapshot was kept.
    if (!source_.isLocalFile()) {
        set_status(Error);
        return;
    }
    set_status(Loading);
    ticket_ = decode_picture(this, source_.toLocalFile().toStdString(), QSize(bound_, bound_), [this](QImage image) {
        picture_ = std::move(image);
        picture_new_ = true;
        set_status(picture_.isNull() ? Error : Ready);
        emit pictureRectChanged();
        update();
    });
}

void PictureView::set_status(Status status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void PictureView::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickItem::geometryChange(next, old);
    if (next.size() != old.size()) {
        emit pictureRectChanged();
        update();
    }
}

QRectF PictureView::picture_rect() const {
    if (picture_.isNull()) return {};
    return cover_rect(picture_.size(), QRectF(0, 0, width(), height()));
}

QSGNode* PictureView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (picture_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture, even if this picture was already uploaded to a node deleted
        // while the item had no size.
        picture_new_ = true;
    }
    if (picture_new_) {
        // An upload of the picture as decoded, within its bound.
        node->setTexture(window()->createTextureFromImage(picture_));
        picture_new_ = false;
    }
    // The part of the picture that covers the item, centred.
    const qreal cover = std::max(width() / picture_.width(), height() / picture_.height());
    QRectF part(0, 0, width() / cover, height() / cover);
    part.moveCenter(QPointF(picture_.width() / 2.0, picture_.height() / 2.0));
    node->setSourceRect(part);
    node->setRect(boundingRect());
    return node;
}

}  // namespace app
