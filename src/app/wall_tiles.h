// The tiles of the shown dashboard as a list model for the wall. Rows are
// matched by tile id from one update to the next, so a tile that stays on
// the wall keeps its delegate (and its live picture) while it is moved,
// resized, relabelled or given another quality; only added and removed
// tiles create or destroy delegates.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/list_model.h"
#include "store/records.h"

namespace app {

// One tile as the wall draws it.
struct WallTile {
    enum Role {
        TileIdRole = Qt::UserRole + 1,
        LabelRole,
        XRole,
        YRole,
        WRole,
        HRole,
        QualityRole,  // "auto", "Main" or "Sub"
    };

    std::string id;
    std::string label;       // camera name, "?" when the camera is gone
    store::Rect rect;        // drawn rectangle: stored one clamped into the grid
    std::optional<store::Quality> quality;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    static QHash<int, QByteArray> role_names();
    bool operator==(const WallTile&) const = default;
};

// The camera with the id, or null.
const store::Camera* find_camera(const std::vector<store::Camera>& cameras, std::string_view id);

// A tile's quality as QML shows it: "auto", "Main" or "Sub".
QString quality_text(const std::optional<store::Quality>& quality);

// The wall's view of a dashboard: labels from the cameras, rectangles as
// drawn.
std::vector<WallTile> wall_tiles(const store::Dashboard& dash, const std::vector<store::Camera>& cameras);

class WallTiles : public ListModel<WallTile> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using enum WallTile::Role;
    using ListModel::ListModel;
};

}  // namespace app
