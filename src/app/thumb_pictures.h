// The camera thumbnails as the dashboards page draws them: every file decoded
// once, at the one size the miniatures ask for, for all the tiles that show
// it, and kept decoded while it is the camera's thumbnail. Pictures reach
// QML through the image provider "thumbs" with URLs that only name a number
// this registry gave out, never a path.
//
//   auto pictures = std::make_shared<app::ThumbPictures>();
//   engine.addImageProvider("thumbs", new app::ThumbProvider(pictures));
//   pictures->show(tarvo.thumbs);          // on the UI thread, after each refresh
//   QString url = pictures->url("c1");     // "image://thumbs/7", or "" without a thumbnail
//   // QML: Image { source: url; sourceSize: ...; asynchronous: true }
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

namespace app {

class ThumbPictures {
public:
    // The files that may be drawn are exactly these (camera id -> path): a
    // path new here gets a URL of its own; one no longer named is forgotten
    // with its decoded picture.
    void show(const std::map<std::string, std::filesystem::path>& thumbs);
    // The URL of the camera's thumbnail, or "" when it has none.
    QString url(const std::string& camera_id) const;
    // The picture a URL's number names, within `bound` (aspect ratio kept,
    // never enlarged; an invalid bound is the picture's own size): decoded
    // at the first call, from memory at the next ones with the same bound.
    // Null for a number not shown (any more) or a file that cannot be read.
    // Safe from any thread.
    QImage picture(const QString& number, QSize bound);

private:
    struct File {
        std::filesystem::path path;
        QSize bound;  // of `image`
        QImage image;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<std::filesystem::path, int>> cameras_;  // camera id -> path, number
    std::map<int, File> files_;                                             // number -> file
    int next_ = 1;
};

// Serves ThumbPictures::picture for "image://thumbs/{number}"; the size asked
// for (Image.sourceSize) is the bound.
class ThumbProvider : public QQuickImageProvider {
public:
    explicit ThumbProvider(std::shared_ptr<ThumbPictures> pictures);
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
    // The registry it serves, for items that draw the pictures themselves.
    const std::shared_ptr<ThumbPictures>& pictures() const { return pictures_; }

private:
    std::shared_ptr<ThumbPictures> pictures_;
};

}  // namespace app
