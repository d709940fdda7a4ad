/*
 * Turns the store's dashboards into cards and miniature tiles, and keeps the models of earlier
 * updates alive so that only differences are applied. Each update first works out which camera
 * names changed, then rebuilds the miniatures affected, hands the new cards to both sections and
 * at last drops the miniatures no dashboard used. The names and tiles remembered from one update
 * are what the next one compares against.
 */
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
    case CameraIdRole: return QString::fromStdString(camera_id);
    default: return {};
    }
}

QHash<int, QByteArray> MiniTile::role_names() {
    return {{TileIdRole, "tileId"}, {XRole, "cellX"}, {YRole, "cellY"}, {WRole, "cellW"},
            {HRole, "cellH"}, {LabelRole, "label"}, {CameraIdRole, "cameraId"}};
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

DashboardCardDeck::DashboardCardDeck(QObject* owner, std::shared_ptr<ThumbPictures> pictures)
    : owner_(owner),
      pictures_(std::move(pictures)),
      all_(new DashboardCards(owner)),
      favorites_(new DashboardCards(owner)) {}

void DashboardCardDeck::update(const store::Store& store) {
    // Each camera's name now, and the cameras named otherwise than last time.
    std::map<std::string, QString> names;
    // For an id given twice the first camera's name counts, as try_emplace leaves an existing
    // entry alone.
    for (const store::Camera& c : store.cameras) names.try_emplace(c.id, QString::fromStdString(c.name));
    // These views point at keys of names and names_, so the set must not be read once names_ is
    // replaced below.
    std::set<std::string_view> changed;
    for (const auto& [id, name] : names) {
        auto old = names_.find(id);
        if (old == names_.end() || old->second != name) changed.insert(id);
    }
    // A removed camera counts as changed too: its tiles must lose their label.
    for (const auto& entry : names_)
        if (!names.contains(entry.first)) changed.insert(entry.first);
    const auto name_of = [&](const std::string& camera_id) {
        auto it = names.find(camera_id);
        return it == names.end() ? QString() : it->second;
    };

    std::vector<DashboardCard> all, favorites;
    all.reserve(store.dashboards.size());
    std::unordered_map<std::string_view, int> seen;
    std::unordered_set<std::string> kept;
    for (const store::Dashboard& d : store.dashboards) {
        const int n = seen[d.id]++;
        // A repeated id gets its occurrence appended, so each dashboard has a miniature of its
        // own: "d1" twice gives the keys "d1" and "d1", the separator, "1".
        std::string key = n == 0 ? d.id : d.id + '\x1f' + std::to_string(n);
        auto [it, added] = miniatures_.try_emplace(key);
        Miniature& mini = it->second;
        if (added) mini.model = new MiniTiles(pictures_, owner_);
        const bool redrawn = added || mini.tiles != d.tiles ||
                             (!changed.empty() && std::any_of(d.tiles.begin(), d.tiles.end(), [&](const store::Tile& t) {
                                  return changed.contains(t.camera_id);
                              }));
        if (redrawn) {
            std::vector<MiniTile> rows;
            rows.reserve(d.tiles.size());
            for (const store::Tile& t : d.tiles)
                rows.push_back({t.id, placement::clamped_for_display(t.rect), name_of(t.camera_id), t.camera_id});
            mini.model->update(std::move(rows));
            mini.tiles = d.tiles;
        }
        kept.insert(std::move(key));
        all.push_back({d.id, d.name, d.favorite, mini.model});
        if (d.favorite) favorites.push_back(all.back());
    }
    // Moved only after the loop, since name_of reads names and changed has views into the old
    // names_.
    names_ = std::move(names);
    all_->update(std::move(all));
    favorites_->update(std::move(favorites));

    // Miniatures of dashboards that are gone; no card holds them any more.
    for (auto it = miniatures_.begin(); it != miniatures_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // Both sections have their new cards by now, so none points at this model. deleteLater
        // leaves the deletion to the event loop rather than destroying the object in the middle of
        // the update.
        it->second.model->deleteLater();
        it = miniatures_.erase(it);
    }
}

}  // namespace app
