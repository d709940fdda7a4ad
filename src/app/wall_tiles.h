// The tiles of the shown dashboard as a list model for the wall. Rows are
// matched by tile id from one update to the next, so a tile that stays on
// the wall keeps its delegate (and its live picture) while it is moved,
// resized or relabelled; only added and removed tiles create or destroy
// delegates.
#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "store/records.h"

namespace app {

// One tile as the wall draws it.
struct WallTile {
    std::string id;
    std::string camera_id;
    std::string label;       // camera name, "?" when the camera is gone
    store::Rect rect;        // drawn rectangle: stored one clamped into the grid
    std::optional<store::Quality> quality;
    float zoom = 1.0f, cx = 0.5f, cy = 0.5f;

    bool operator==(const WallTile&) const = default;
};

// The wall's view of a dashboard: labels from the cameras, rectangles as
// drawn.
std::vector<WallTile> wall_tiles(const store::Dashboard& dash, const std::vector<store::Camera>& cameras);

class WallTiles : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    enum Role {
        TileIdRole = Qt::UserRole + 1,
        CameraIdRole,
        LabelRole,
        XRole,
        YRole,
        WRole,
        HRole,
        QualityRole,  // "auto", "Main" or "Sub"
    };

    explicit WallTiles(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(tiles_.size()); }
    const std::vector<WallTile>& tiles() const { return tiles_; }

    // Brings the rows to `next`: rows kept at the start and the end (same
    // ids) are updated in place, the differing middle is replaced.
    void update(std::vector<WallTile> next);

signals:
    void count_changed();

private:
    std::vector<WallTile> tiles_;
};

}  // namespace app
