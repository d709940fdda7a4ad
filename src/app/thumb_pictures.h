// The camera thumbnails as the dashboards page draws them: every file
// decoded once, by the picture worker (picture_worker.h), at the one size
// the miniatures ask for, for all the tiles that show it, and kept decoded
// while it is the camera's thumbnail. Lives on the UI thread.
//
//   auto pictures = std::make_shared<app::ThumbPictures>();
//   pictures->show(tarvo.thumbs);                  // after each refresh
//   connect(pictures.get(), &app::ThumbPictures::changed, view, redraw);
//   QImage image = pictures->picture("c1", {640, 640});
//   // null until decoded; `changed` follows when it is
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <QImage>
#include <QObject>
#include <QSize>

#include "app/picture_worker.h"

namespace app {

class ThumbPictures : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The files that may be drawn are exactly these (camera id -> path): a
    // camera whose path is new here gets it decoded anew when asked for; one
    // no longer named is forgotten with its decoded picture.
    void show(const std::map<std::string, std::filesystem::path>& thumbs);
    // The camera's thumbnail is now the file `path`, the others' stay as
    // they are: what show() does for one camera, at the cost of one. For
    // pictures that arrive one by one during a refresh.
    void show_one(const std::string& camera_id, const std::filesystem::path& path);
    // The camera's thumbnail within `bound` (aspect ratio kept, never
    // enlarged). While a new file of the camera is being decoded, the
    // picture of its previous file, if any; null for a camera without a
    // thumbnail or whose file cannot be read. Asks the worker for what it
    // lacks; `changed` follows once that arrives.
    QImage picture(const std::string& camera_id, QSize bound);

signals:
    // What picture() gives may be different now.
    void changed();

protected:
    // Once nothing listens to `changed` (no miniature is shown), the
    // decodes not done yet are given up, so the pictures of the page shown
    // instead come first; they are asked for again when wanted.
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    struct Thumb {
        std::filesystem::path path;
        QSize bound;           // of `image`, or asked for by `ticket`
        QImage image;          // of `path` within `bound`
        QImage previous;       // of the camera's file before `path`, until `image` comes
        bool unreadable = false;
        PictureTicket ticket;  // while `path` is being decoded
    };
    // Makes `path` the thumb's file; false when it is already.
    static bool take_file(Thumb& thumb, const std::filesystem::path& path);
    std::map<std::string, Thumb> cameras_;
};

}  // namespace app
