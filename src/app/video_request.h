// A live picture's request for its video view, as a QML element: it asks the
// root view for the view of its place when its key (place, id, quality)
// changes or its view was replaced (a reloaded tile), never otherwise, and
// lets it go when it becomes inactive or is destroyed.
//
//   VideoRequest { id: request; tarvo: root.tarvo; place: RootView.GridTile;
//                  placeId: tileId; quality: quality; active: live }
//   VideoItem { view: request.view }
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "video/video_view.h"

namespace app {

class Tarvo;

class VideoRequest : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(app::Tarvo* tarvo READ tarvo WRITE set_tarvo NOTIFY tarvoChanged)
    // A RootView.VideoPlace.
    Q_PROPERTY(int place READ place WRITE set_place NOTIFY placeChanged)
    // The camera id (camera card and page) or the tile id (grid, maximised).
    Q_PROPERTY(QString placeId READ place_id WRITE set_place_id NOTIFY placeIdChanged)
    // A tile's quality as the wall shows it ("auto", "Main" or "Sub"): part
    // of the tile's key. Not used for the camera places.
    Q_PROPERTY(QString quality READ quality WRITE set_quality NOTIFY qualityChanged)
    // False: no view (a page being left, a hidden wall).
    Q_PROPERTY(bool active READ active WRITE set_active NOTIFY activeChanged)
    Q_PROPERTY(video::VideoView* view READ view NOTIFY viewChanged)

public:
    explicit VideoRequest(QObject* parent = nullptr);
    ~VideoRequest() override;

    Tarvo* tarvo() const { return tarvo_; }
    void set_tarvo(Tarvo* tarvo);
    int place() const { return place_; }
    void set_place(int place);
    QString place_id() const { return place_id_; }
    void set_place_id(const QString& id);
    QString quality() const { return quality_; }
    void set_quality(const QString& quality);
    bool active() const { return active_; }
    void set_active(bool active);
    video::VideoView* view() const { return view_; }

    // Asks the root view again: the view of the current key.
    void ask();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void tarvoChanged();
    void placeChanged();
    void placeIdChanged();
    void qualityChanged();
    void activeChanged();
    void viewChanged();

private:
    QPointer<Tarvo> tarvo_;
    int place_ = 0;
    QString place_id_;
    QString quality_;
    bool active_ = true;
    bool complete_ = false;  // all properties set: asking makes sense
    QPointer<video::VideoView> view_;
};

}  // namespace app
