/*
 * Turns the rows recent_rows() resolves from the store into list items, lights those whose target
 * equals the shown page, and answers role lookups on them.
 */
#include "app/recent_list.h"

#include "app/recents.h"

namespace app {

QVariant RecentItem::value(int role) const {
    switch (role) {
    case RecentIdRole: return QString::fromStdString(id);
    case IconRole: return QString::fromStdString(icon);
    case NameRole: return QString::fromStdString(name);
    // A plain int for QML, which reads it as a RootView.PageKind with the same values.
    case KindRole: return static_cast<int>(target.kind);
    case TargetIdRole: return QString::fromStdString(target.id);
    case HighlightedRole: return highlighted;
    default: return {};
    }
}

QHash<int, QByteArray> RecentItem::role_names() {
    return {{RecentIdRole, "recentId"}, {IconRole, "icon"},         {NameRole, "name"},
            {KindRole, "kind"},         {TargetIdRole, "targetId"}, {HighlightedRole, "highlighted"}};
}

std::vector<RecentItem> recent_items(const store::Store& store, const Page& shown) {
    std::vector<RecentItem> items;
    for (RecentRow& r : recent_rows(store)) {
        // Compared here because the push below moves r.target away.
        const bool lit = r.target == shown;
        items.push_back({std::move(r.id), std::move(r.icon), std::move(r.name), std::move(r.target), lit});
    }
    return items;
}

}  // namespace app
