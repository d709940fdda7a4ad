/*
 * Builds the wall's rows from a dashboard and the cameras, and serves their fields to QML by role.
 * Rows own copies of their texts, so they outlive the records they came from.
 */
#include "app/wall_tiles.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "app/placement/geometry.h"

namespace app {

// Points into `cameras`, so the result holds only until that vector changes. With duplicate ids
// the first one wins.
const store::Camera* find_camera(const std::vector<store::Camera>& cameras, std::string_view id) {
    auto it = std::find_if(cameras.begin(), cameras.end(), [&](const store::Camera& c) { return c.id == id; });
    return it == cameras.end() ? nullptr : &*it;
}

QString quality_text(const std::optional<store::Quality>& quality) {
    return quality ? QString::fromUtf8(store::to_string(*quality)) : QStringLiteral("auto");
}

std::vector<WallTile> wall_tiles(const store::Dashboard& dash, const std::vector<store::Camera>& cameras) {
    // The names of the tiles' cameras (the first camera with an id), in one
    // pass over the cameras rather than one per tile.
    std::unordered_map<std::string_view, const std::string*> names;
    // Tiles that share a camera share one entry. The keys view the tiles' own strings, which
    // outlive the map.
    for (const store::Tile& t : dash.tiles) names.try_emplace(t.camera_id, nullptr);
    for (const store::Camera& c : cameras) {
        const auto it = names.find(c.id);
        // A name already set is kept: of two cameras with the same id, the later one is ignored.
        if (it != names.end() && !it->second) it->second = &c.name;
    }
    std::vector<WallTile> out;
    out.reserve(dash.tiles.size());
    for (const store::Tile& t : dash.tiles) {
        // Cannot throw, as the first loop entered the camera id of every tile; null means no
        // camera had it.
        const std::string* name = names.at(t.camera_id);
        out.push_back(WallTile{t.id, name ? *name : std::string("?"), placement::clamped_for_display(t.rect),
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
    // These names are what a QML delegate binds to; a role added here needs its case in value().
    return {{TileIdRole, "tileId"}, {LabelRole, "label"}, {XRole, "cellX"},      {YRole, "cellY"},
            {WRole, "cellW"},       {HRole, "cellH"},     {QualityRole, "quality"}};
}

}  // namespace app
