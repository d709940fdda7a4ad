// The camera picker's rows as a list model: every camera in store order,
// marked when a tile of the shown dashboard already shows it.
#pragma once

#include <string>
#include <vector>

#include <QHash>
#include <QVariant>

#include "app/list_model.h"
#include "store/records.h"

namespace app {

struct PickerRow {
    enum Role { CameraIdRole = Qt::UserRole + 1, NameRole, OnDashboardRole };

    std::string id;
    std::string name;
    bool on_dashboard = false;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // cameraId, name, onDashboard
    static QHash<int, QByteArray> role_names();
    bool operator==(const PickerRow&) const = default;
};

// The rows for `shown`; none without a dashboard.
std::vector<PickerRow> picker_rows(const std::vector<store::Camera>& cameras, const store::Dashboard* shown);

class PickerRows : public ListModel<PickerRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

}  // namespace app
