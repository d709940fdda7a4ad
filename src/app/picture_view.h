// A picture file of a device (an event's snapshot) drawn to cover the item:
// scaled with its aspect ratio kept, centred, the overflow cropped. The file
// is decoded by the picture worker (picture_worker.h), within `bound`
// device pixels a side, never on the UI or the render thread; the item
// draws nothing until its picture has arrived. DevicePicture.qml sets the
// bound from the largest box the picture is drawn in.
//
//   PictureView { source: "file:///.../e1.jpg"; bound: 640; anchors.fill: parent }
//
// `status` takes the values of Image.status (Null without a source, Loading,
// Ready, Error for a file that is no picture it can read); `pictureSize` is
// the decoded picture's size and `pictureRect` where the whole of it lies,
// in item coordinates (beyond the item where it is cropped).
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QSize>
#include <QUrl>

#include "app/picture_worker.h"

namespace app {

class PictureView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE set_source NOTIFY sourceChanged)
    Q_PROPERTY(int bound READ bound WRITE set_bound NOTIFY boundChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(QSize pictureSize READ picture_size NOTIFY statusChanged)
    Q_PROPERTY(QRectF pictureRect READ picture_rect NOTIFY pictureRectChanged)

public:
    // As Image.Status.
    enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };

    explicit PictureView(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void set_source(const QUrl& source);
    int bound() const { return bound_; }
    void set_bound(int bound);
    int status() const { return status_; }
    QSize picture_size() const { return picture_.size(); }
    QRectF picture_rect() const;

signals:
    void sourceChanged();
    void boundChanged();
    void statusChanged();
    void pictureRectChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& next, const QRectF& old) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // Asks for the source's picture anew.
    void load();
    void set_status(Status status);

    QUrl source_;
    int bound_ = 0;
    Status status_ = Null;
    QImage picture_;
    bool picture_new_ = false;  // not uploaded to a texture yet
    PictureTicket ticket_;
};

}  // namespace app
