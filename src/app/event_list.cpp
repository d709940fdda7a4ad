#include "app/event_list.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include <QUrl>

#include "app/event_time.h"
#include "store/data_dir.h"
#include "store/id.h"

namespace app {

QVariant EventRow::value(int role) const {
    switch (role) {
    case EventIdRole: return QString::fromStdString(id);
    case LabelRole: return QString::fromStdString(label);
    case CameraIdRole: return QString::fromStdString(camera_id);
    case CameraNameRole: return QString::fromStdString(camera_name);
    case TimeRole: return QString::fromStdString(time);
    case ThumbRole: return thumb;
    default: return {};
    }
}

QHash<int, QByteArray> EventRow::role_names() {
    return {{EventIdRole, "eventId"},       {LabelRole, "label"}, {CameraIdRole, "cameraId"},
            {CameraNameRole, "cameraName"}, {TimeRole, "time"},   {ThumbRole, "thumb"}};
}

std::vector<EventRow> event_rows(const std::vector<events::Event>& events, const std::vector<store::Camera>& cameras,
                                 std::size_t limit) {
    std::unordered_map<std::string_view, const store::Camera*> first_of;
    for (const store::Camera& c : cameras) first_of.try_emplace(c.id, &c);
    // The folder of Event::thumb_path as a URL, made once rather than for
    // every row (and the folder not created again).
    const QString folder =
        QUrl::fromLocalFile(QString::fromStdString((store::data_dir() / "events").string()) + '/').toString();
    read_time_zone();  // once for all rows

    const std::size_t n = std::min(limit, events.size());
    std::vector<EventRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const events::Event& e = events[i];
        const auto camera = first_of.find(e.camera_id);
        EventRow row{e.id, e.label(), e.camera_id,
                     camera == first_of.end() ? std::string("Câmera removida") : camera->second->name,
                     event_time_text(e.ts), {}};
        // The name Event::thumb_path gives the snapshot.
        const auto name = e.thumb ? store::id_file_name(e.id, ".jpg") : std::nullopt;
        if (name) row.thumb = folder + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*name)));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace app
