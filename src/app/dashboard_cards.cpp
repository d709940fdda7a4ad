#include "app/dashboard_cards.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "app/placement/geometry.h"

namespace app {

QVariant MiniTile::value(int role) const {
    switch (role) {
    case TileIdRole: return QString::fromStdString(id);
    case XRole: return rect.x;
    case YRole: return rect.y;
    case WRole: return rect.w;
    case HRole: return rect.h;
    case LabelRole: return label;
    case ThumbRole: return thumb;
    default: return {};
    }
}

QHash<int, QByteArray> MiniTile::role_names() {
    return {{TileIdRole, "tileId"}, {XRole, "cellX"}, {YRole, "cellY"}, {WRole, "cellW"},
            {HRole, "cellH"}, {LabelRole, "label"}, {ThumbRole, "thumb"}};
}

QVariant DashboardCard::value(int role) const {
    switch (role) {
    case DashIdRole: return QString::fromStdString(id);
    case NameRole: return QString::fromStdString(name);
    case FavoriteRole: return favorite;
    case TilesRole: return QVariant::fromValue(static_cast<QObject*>(tiles));
    default: return {};
    }
}

QHash<int, QByteArray> DashboardCard::role_names() {
    return {{DashIdRole, "dashId"}, {NameRole, "name"}, {FavoriteRole, "favorite"}, {TilesRole, "tiles"}};
}

DashboardCardDeck::DashboardCardDeck(QObject* owner)
    : owner_(owner), all_(new DashboardCards(owner)), favorites_(new DashboardCards(owner)) {}

void DashboardCardDeck::update(const store::Store& store, const std::map<std::string, std::filesystem::path>& thumbs,
                               const ThumbPictures& pictures) {
    // How each camera looks now, and those that look otherwise than last time.
    std::map<std::string, Look> looks;
    for (const store::Camera& c : store.cameras) looks.try_emplace(c.id, QString::fromStdString(c.name), QString());
    for (const auto& entry : thumbs) looks[entry.first].second = pictures.url(entry.first);
    std::set<std::string_view> changed;
    for (const auto& [id, look] : looks) {
        auto old = looks_.find(id);
        if (old == looks_.end() || old->second != look) changed.insert(id);
    }
    for (const auto& entry : looks_)
        if (!looks.contains(entry.first)) changed.insert(entry.first);
    const auto look_of = [&](const std::string& camera_id) {
        auto it = looks.find(camera_id);
        return it == looks.end() ? Look() : it->second;
    };

    std::vector<DashboardCard> all, favorites;
    all.reserve(store.dashboards.size());
    std::unordered_map<std::string_view, int> seen;
    std::unordered_set<std::string> kept;
    for (const store::Dashboard& d : store.dashboards) {
        const int n = seen[d.id]++;
        std::string key = n == 0 ? d.id : d.id + '\x1f' + std::to_string(n);
        auto [it, added] = miniatures_.try_emplace(key);
        Miniature& mini = it->second;
        if (added) mini.model = new MiniTiles(owner_);
        const bool redrawn = added || mini.tiles != d.tiles ||
                             (!changed.empty() && std::any_of(d.tiles.begin(), d.tiles.end(), [&](const store::Tile& t) {
                                  return changed.contains(t.camera_id);
                              }));
        if (redrawn) {
            std::vector<MiniTile> rows;
            rows.reserve(d.tiles.size());
            for (const store::Tile& t : d.tiles) {
                auto [label, thumb] = look_of(t.camera_id);
                rows.push_back({t.id, placement::clamped_for_display(t.rect), std::move(label), std::move(thumb)});
            }
            mini.model->update(std::move(rows));
            mini.tiles = d.tiles;
        }
        kept.insert(std::move(key));
        all.push_back({d.id, d.name, d.favorite, mini.model});
        if (d.favorite) favorites.push_back(all.back());
    }
    looks_ = std::move(looks);
    all_->update(std::move(all));
    favorites_->update(std::move(favorites));

    // Miniatures of dashboards that are gone; no card holds them any more.
    for (auto it = miniatures_.begin(); it != miniatures_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        it->second.model->deleteLater();
        it = miniatures_.erase(it);
    }
}

}  // namespace app
