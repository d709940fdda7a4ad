// The store's cameras as the cameras page lists them, in store order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QHash>
#include <QVariant>

#include "app/list_model.h"
#include "store/records.h"

namespace app {

struct CameraRow {
    enum Role { CameraIdRole = Qt::UserRole + 1, NameRole, HostRole, ChannelRole };

    std::string id;
    std::string name;
    std::string host;
    std::uint32_t channel = 0;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // cameraId, name, host, channel (a number)
    static QHash<int, QByteArray> role_names();
    bool operator==(const CameraRow&) const = default;
};

std::vector<CameraRow> camera_rows(const std::vector<store::Camera>& cameras);

class CameraList : public ListModel<CameraRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

}  // namespace app
