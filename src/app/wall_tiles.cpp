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

QVariant WallTile::value(int role) const {
    switch (role) {
    case TileIdRole: return QString::fromStdString(id);
    case LabelRole: return QString::fromStdString(label);
    case XRole: return rect.x;
    case YRole: return rect.y;
    case WRole: return rect.w;
    case HRole: return rect.h;
    case QualityRole: return quality_text(quality);
    default: return {};
    }
}

QHash<int, QByteArray> WallTile::role_names() {
    return {{TileIdRole, "tileId"}, {LabelRole, "label"}, {XRole, "cellX"},      {YRole, "cellY"},
            {WRole, "cellW"},       {HRole, "cellH"},     {QualityRole, "quality"}};
}

}  // namespace app
