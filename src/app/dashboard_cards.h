// The cards of the dashboards page as list models: one model for the
// "FAVORITOS" section (the favourite dashboards) and one for "TODOS" (every
// dashboard), both in store order. A card's miniature is a list model of its
// own, one row per tile at its drawn place with the camera it shows and its
// name, shared by the dashboard's two cards; it also hands out the
// thumbnails' registry its tiles' pictures come from (thumb_pictures.h).
//
// DashboardCardDeck keeps all of them in step with the state at the cost of
// what changed: a redraw rebuilds the miniature rows of a dashboard only
// when its tiles changed or a camera it shows was renamed, and the models
// announce only the rows that differ. A new thumbnail changes no row: the
// registry says so itself.
//
//   DashboardCardDeck deck(owner, pictures);
//   deck.update(store);                     // on every redraw
//   deck.all(), deck.favorites()            // the sections' models
#pragma once

#include <map>
#include <memory>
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
    enum Role { TileIdRole = Qt::UserRole + 1, XRole, YRole, WRole, HRole, LabelRole, CameraIdRole };

    std::string id;
    store::Rect rect;       // cells as drawn
    QString label;          // the camera's name, "" when it is gone
    std::string camera_id;  // whose thumbnail it shows

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // tileId, cellX, cellY, cellW, cellH, label, cameraId
    static QHash<int, QByteArray> role_names();
    bool operator==(const MiniTile&) const = default;
};

class MiniTiles : public ListModel<MiniTile> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    MiniTiles(std::shared_ptr<ThumbPictures> pictures, QObject* parent)
        : ListModel(parent), pictures_(std::move(pictures)) {}
    // The registry of the tiles' thumbnails.
    const std::shared_ptr<ThumbPictures>& pictures() const { return pictures_; }

private:
    std::shared_ptr<ThumbPictures> pictures_;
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
    // The models are children of `owner`; the miniatures draw the
    // thumbnails of `pictures`.
    DashboardCardDeck(QObject* owner, std::shared_ptr<ThumbPictures> pictures);

    // Brings both sections and every miniature to the store's dashboards
    // and the cameras' names.
    void update(const store::Store& store);

    DashboardCards* all() const { return all_; }
    DashboardCards* favorites() const { return favorites_; }

private:
    struct Miniature {
        std::vector<store::Tile> tiles;  // as last drawn
        MiniTiles* model = nullptr;
    };

    QObject* owner_;
    std::shared_ptr<ThumbPictures> pictures_;
    DashboardCards* all_;
    DashboardCards* favorites_;
    // By the dashboard's id (with its occurrence, for an id given twice).
    std::unordered_map<std::string, Miniature> miniatures_;
    std::map<std::string, QString> names_;  // camera id -> as last drawn
};

}  // namespace app
