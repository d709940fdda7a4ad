// The cards of the dashboards page as list models: one model for the
// "FAVORITOS" section (the favourite dashboards) and one for "TODOS" (every
// dashboard), both in store order. A card carries its miniature: every tile
// at its drawn place with the camera's name and thumbnail.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QHash>
#include <QVariant>
#include <QVariantList>

#include "app/list_model.h"
#include "store/store.h"

namespace app {

struct DashboardCard {
    enum Role { DashIdRole = Qt::UserRole + 1, NameRole, FavoriteRole, TilesRole };

    std::string id;
    std::string name;
    bool favorite = false;
    // [{x, y, w, h, label, thumb}]: cells as drawn, the camera's name ("" when
    // gone), the thumbnail as a file URL or "".
    QVariantList tiles;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // dashId, name, favorite, tiles
    static QHash<int, QByteArray> role_names();
    bool operator==(const DashboardCard&) const = default;
};

// The cards of the store's dashboards, or of its favourites only.
std::vector<DashboardCard> dashboard_cards(const store::Store& store,
                                           const std::map<std::string, std::filesystem::path>& thumbs,
                                           bool favourites_only);

class DashboardCards : public ListModel<DashboardCard> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

}  // namespace app
