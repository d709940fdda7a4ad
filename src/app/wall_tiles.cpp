#include "app/wall_tiles.h"

#include <algorithm>

#include "app/placement/geometry.h"

namespace app {

const store::Camera* find_camera(const std::vector<store::Camera>& cameras, std::string_view id) {
    auto it = std::find_if(cameras.begin(), cameras.end(), [&](const store::Camera& c) { return c.id == id; });
    return it == cameras.end() ? nullptr : &*it;
}

QString quality_text(const std::optional<store::Quality>& quality) {
    return quality ? QString::fromUtf8(store::to_string(*quality)) : QStringLiteral("auto");
}

std::vector<WallTile> wall_tiles(const store::Dashboard& dash, const std::vector<store::Camera>& cameras) {
    std::vector<WallTile> out;
    out.reserve(dash.tiles.size());
    for (const store::Tile& t : dash.tiles) {
        const store::Camera* cam = find_camera(cameras, t.camera_id);
        out.push_back(WallTile{t.id, cam ? cam->name : std::string("?"), placement::clamped_for_display(t.rect),
                               t.quality});
    }
    return out;
}

int WallTiles::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tiles_.size());
}

QVariant WallTiles::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const WallTile& t = tiles_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case TileIdRole: return QString::fromStdString(t.id);
    case LabelRole: return QString::fromStdString(t.label);
    case XRole: return t.rect.x;
    case YRole: return t.rect.y;
    case WRole: return t.rect.w;
    case HRole: return t.rect.h;
    case QualityRole: return quality_text(t.quality);
    default: return {};
    }
}

QHash<int, QByteArray> WallTiles::roleNames() const {
    return {{TileIdRole, "tileId"}, {LabelRole, "label"}, {XRole, "cellX"},      {YRole, "cellY"},
            {WRole, "cellW"},       {HRole, "cellH"},     {QualityRole, "quality"}};
}

void WallTiles::update(std::vector<WallTile> next) {
    const std::size_t old_n = tiles_.size();
    const std::size_t new_n = next.size();
    std::size_t head = 0;
    while (head < old_n && head < new_n && tiles_[head].id == next[head].id) ++head;
    std::size_t tail = 0;
    while (tail < old_n - head && tail < new_n - head &&
           tiles_[old_n - 1 - tail].id == next[new_n - 1 - tail].id)
        ++tail;

    // The rows that differ in the middle go, the new ones come in.
    const std::size_t old_mid = old_n - head - tail;
    const std::size_t new_mid = new_n - head - tail;
    if (old_mid > 0) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(head + old_mid - 1));
        tiles_.erase(tiles_.begin() + static_cast<std::ptrdiff_t>(head),
                     tiles_.begin() + static_cast<std::ptrdiff_t>(head + old_mid));
        endRemoveRows();
    }
    if (new_mid > 0) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(head + new_mid - 1));
        tiles_.insert(tiles_.begin() + static_cast<std::ptrdiff_t>(head),
                      next.begin() + static_cast<std::ptrdiff_t>(head),
                      next.begin() + static_cast<std::ptrdiff_t>(head + new_mid));
        endInsertRows();
    }
    // Kept rows: update those whose values changed.
    for (std::size_t i = 0; i < new_n; ++i) {
        if (tiles_[i] == next[i]) continue;
        tiles_[i] = std::move(next[i]);
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
}

}  // namespace app
