// The cards of the dashboards page as list models: one model for the
// "FAVORITOS" section (the favourite dashboards) and one for "TODOS" (every
// dashboard), both in store order. A card's miniature is a list model of its
// own, one row per tile at its drawn place with the camera's name and
// thumbnail, shared by the dashboard's two cards.
//
// DashboardCardDeck keeps all of them in step with the state at the cost of
// what changed: a redraw rebuilds the miniature rows of a dashboard only
// when its tiles changed or a camera it shows was renamed or got a new
// thumbnail, and the models announce only the rows that differ.
//
//   DashboardCardDeck deck(owner);
//   deck.update(store, thumbs, pictures);   // on every redraw
//   deck.all(), deck.favorites()            // the sections' models
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QVariant>

#include "app/list_model.h"
#include "app/thumb_pictures.h"
#include "store/store.h"

namespace app {

// One tile of a miniature.
struct MiniTile {
    enum Role { TileIdRole = Qt::UserRole + 1, XRole, YRole, WRole, HRole, LabelRole, ThumbRole };

    std::string id;
    store::Rect rect;  // cells as drawn
    QString label;     // the camera's name, "" when it is gone
    QString thumb;     // the thumbnail's URL (thumb_pictures.h), "" without one

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // tileId, cellX, cellY, cellW, cellH, label, thumb
    static QHash<int, QByteArray> role_names();
    bool operator==(const MiniTile&) const = default;
};

class MiniTiles : public ListModel<MiniTile> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

struct DashboardCard {
    enum Role { DashIdRole = Qt::UserRole + 1, NameRole, FavoriteRole, TilesRole };

    std::string id;
    std::string name;
    bool favorite = false;
    // The dashboard's miniature, owned by the deck.
    MiniTiles* tiles = nullptr;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // dashId, name, favorite, tiles
    static QHash<int, QByteArray> role_names();
    bool operator==(const DashboardCard&) const = default;
};

class DashboardCards : public ListModel<DashboardCard> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

class DashboardCardDeck {
public:
    // The models are children of `owner`.
    explicit DashboardCardDeck(QObject* owner);

    // Brings both sections and every miniature to the store's dashboards,
    // the cameras' names and the thumbnails (`thumbs`, drawn through
    // `pictures`, which already shows them).
    void update(const store::Store& store, const std::map<std::string, std::filesystem::path>& thumbs,
                const ThumbPictures& pictures);

    DashboardCards* all() const { return all_; }
    DashboardCards* favorites() const { return favorites_; }

private:
    // What a tile of a camera shows of it: its name and its thumbnail's URL.
    using Look = std::pair<QString, QString>;
    struct Miniature {
        std::vector<store::Tile> tiles;  // as last drawn
        MiniTiles* model = nullptr;
    };

    QObject* owner_;
    DashboardCards* all_;
    DashboardCards* favorites_;
    // By the dashboard's id (with its occurrence, for an id given twice).
    std::unordered_map<std::string, Miniature> miniatures_;
    std::map<std::string, Look> looks_;  // camera id -> as last drawn
};

}  // namespace app
