#include "app/dashboard_cards.h"

#include <QUrl>

#include "app/placement/geometry.h"
#include "app/wall_tiles.h"

namespace app {

QVariant DashboardCard::value(int role) const {
    switch (role) {
    case DashIdRole: return QString::fromStdString(id);
    case NameRole: return QString::fromStdString(name);
    case FavoriteRole: return favorite;
    case TilesRole: return tiles;
    default: return {};
    }
}

QHash<int, QByteArray> DashboardCard::role_names() {
    return {{DashIdRole, "dashId"}, {NameRole, "name"}, {FavoriteRole, "favorite"}, {TilesRole, "tiles"}};
}

std::vector<DashboardCard> dashboard_cards(const store::Store& store,
                                           const std::map<std::string, std::filesystem::path>& thumbs,
                                           bool favourites_only) {
    std::vector<DashboardCard> cards;
    for (const store::Dashboard& d : store.dashboards) {
        if (favourites_only && !d.favorite) continue;
        QVariantList tiles;
        for (const store::Tile& t : d.tiles) {
            const store::Camera* cam = find_camera(store.cameras, t.camera_id);
            const store::Rect r = placement::clamped_for_display(t.rect);
            auto thumb = thumbs.find(t.camera_id);
            tiles.append(QVariantMap{
                {"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h},
                {"label", cam ? QString::fromStdString(cam->name) : QString()},
                {"thumb", thumb == thumbs.end()
                              ? QString()
                              : QUrl::fromLocalFile(QString::fromStdString(thumb->second.string())).toString()}});
        }
        cards.push_back({d.id, d.name, d.favorite, std::move(tiles)});
    }
    return cards;
}

}  // namespace app
