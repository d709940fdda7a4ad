/*
 * Builds the picker's rows in two passes: it gathers the camera ids the dashboard's tiles use,
 * then marks each camera by a set lookup.
 */
#include "app/picker_rows.h"

#include <string_view>
#include <unordered_set>

namespace app {

QVariant PickerRow::value(int role) const {
    switch (role) {
    case CameraIdRole: return QString::fromStdString(id);
    case NameRole: return QString::fromStdString(name);
    case OnDashboardRole: return on_dashboard;
    default: return {};
    }
}

QHash<int, QByteArray> PickerRow::role_names() {
    return {{CameraIdRole, "cameraId"}, {NameRole, "name"}, {OnDashboardRole, "onDashboard"}};
}

std::vector<PickerRow> picker_rows(const std::vector<store::Camera>& cameras, const store::Dashboard* shown) {
    std::vector<PickerRow> rows;
    if (!shown) return rows;
    std::unordered_set<std::string_view> on;
    // The views point into the tiles' own strings, so the tiles must not change while the set
    // lives.
    for (const store::Tile& t : shown->tiles) on.insert(t.camera_id);
    rows.reserve(cameras.size());
    for (const store::Camera& c : cameras) rows.push_back({c.id, c.name, on.contains(c.id)});
    return rows;
}

}  // namespace app
