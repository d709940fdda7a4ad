#include "app/picker_rows.h"

#include <algorithm>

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
    for (const store::Camera& c : cameras) {
        const bool on = std::any_of(shown->tiles.begin(), shown->tiles.end(),
                                    [&](const store::Tile& t) { return t.camera_id == c.id; });
        rows.push_back({c.id, c.name, on});
    }
    return rows;
}

}  // namespace app
