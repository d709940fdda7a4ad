#include "app/thumb_pictures.h"

#include <QImageReader>

namespace app {

namespace {

// The file within `bound`: the reader scales while it decodes (a JPEG at a
// fraction of its size costs a fraction of the work and memory).
QImage decode(const std::filesystem::path& path, QSize bound) {
    QImageReader reader(QString::fromStdString(path.string()));
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) return {};
    if (bound.isValid() && !bound.isEmpty() && (full.width() > bound.width() || full.height() > bound.height())) {
        QSize scaled = full.scaled(bound, Qt::KeepAspectRatio);
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    return reader.read();
}

}  // namespace

void ThumbPictures::show(const std::map<std::string, std::filesystem::path>& thumbs) {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::pair<std::filesystem::path, int>> cameras;
    std::map<int, File> files;
    for (const auto& [camera_id, path] : thumbs) {
        auto old = cameras_.find(camera_id);
        if (old != cameras_.end() && old->second.first == path) {
            cameras.emplace(camera_id, old->second);
            files.emplace(old->second.second, std::move(files_.at(old->second.second)));
            continue;
        }
        const int number = next_++;
        cameras.emplace(camera_id, std::make_pair(path, number));
        files.emplace(number, File{path, {}, {}});
    }
    cameras_ = std::move(cameras);
    files_ = std::move(files);
}

QString ThumbPictures::url(const std::string& camera_id) const {
    std::lock_guard lock(mutex_);
    auto it = cameras_.find(camera_id);
    return it == cameras_.end() ? QString() : QStringLiteral("image://thumbs/%1").arg(it->second.second);
}

QImage ThumbPictures::picture(const QString& number, QSize bound) {
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok) return {};
    std::filesystem::path path;
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(n);
        if (it == files_.end()) return {};
        if (!it->second.image.isNull() && it->second.bound == bound) return it->second.image;
        path = it->second.path;
    }
    QImage image = decode(path, bound);  // without the lock: the UI thread may go on
    std::lock_guard lock(mutex_);
    auto it = files_.find(n);
    if (it != files_.end() && it->second.path == path) {
        it->second.bound = bound;
        it->second.image = image;
    }
    return image;
}

ThumbProvider::ThumbProvider(std::shared_ptr<ThumbPictures> pictures)
    : QQuickImageProvider(QQuickImageProvider::Image), pictures_(std::move(pictures)) {}

QImage ThumbProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
    QImage image = pictures_->picture(id, requested);
    if (size) *size = image.size();
    return image;
}

}  // namespace app
