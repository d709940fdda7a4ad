/*
 * Copies the store's cameras into rows and answers a list model's questions about them, by role
 * number for the values and by role name for QML.
 */
#include "app/camera_list.h"

namespace app {

QVariant CameraRow::value(int role) const {
    switch (role) {
    case CameraIdRole: return QString::fromStdString(id);
    case NameRole: return QString::fromStdString(name);
    case HostRole: return QString::fromStdString(host);
    // Widened to a type QVariant holds directly, so QML gets a number.
    case ChannelRole: return static_cast<qulonglong>(channel);
    default: return {};
    }
}

QHash<int, QByteArray> CameraRow::role_names() {
    return {{CameraIdRole, "cameraId"}, {NameRole, "name"}, {HostRole, "host"}, {ChannelRole, "channel"}};
}

std::vector<CameraRow> camera_rows(const std::vector<store::Camera>& cameras) {
    std::vector<CameraRow> rows;
    rows.reserve(cameras.size());
    for (const store::Camera& c : cameras) rows.push_back({c.id, c.name, c.host, c.channel});
    return rows;
}

}  // namespace app
