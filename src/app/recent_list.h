// The sidebar's recent rows as a list model: the resolvable recent ids in
// stored order, the row of the page shown highlighted.
#pragma once

#include <string>
#include <vector>

#include <QHash>
#include <QVariant>

#include "app/list_model.h"
#include "app/page.h"
#include "store/store.h"

namespace app {

struct RecentItem {
    enum Role { RecentIdRole = Qt::UserRole + 1, IconRole, NameRole, KindRole, TargetIdRole, HighlightedRole };

    std::string id;  // the recent id
    std::string icon;
    std::string name;
    Page target;
    bool highlighted = false;

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // recentId, icon, name, kind (a RootView.PageKind), targetId, highlighted
    static QHash<int, QByteArray> role_names();
    bool operator==(const RecentItem& o) const {
        return id == o.id && icon == o.icon && name == o.name && target == o.target &&
               target.id == o.target.id && highlighted == o.highlighted;
    }
};

std::vector<RecentItem> recent_items(const store::Store& store, const Page& shown);

class RecentList : public ListModel<RecentItem> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

}  // namespace app
