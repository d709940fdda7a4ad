// The list models QML reads: rows of a plain C++ struct, brought in step with
// the root view's state by update(next). Rows are matched by key, so the
// views hear only what changed (rows removed, inserted, moved, or changed in
// the roles whose values differ) and never a reset: a row that stays keeps
// its delegate, and whatever that delegate holds (a live picture).
//
// A model is a row struct and one line:
//
//   struct CameraRow {
//       enum Role { IdRole = Qt::UserRole + 1, NameRole };
//       std::string id, name;
//       const std::string& key() const { return id; }       // unique in a list
//       QVariant value(int role) const;                        // by Role
//       static QHash<int, QByteArray> role_names();            // {IdRole, "cameraId"}, ...
//       bool operator==(const CameraRow&) const = default;
//   };
//   class CameraList : public ListModel<CameraRow> { Q_OBJECT QML_ANONYMOUS };
//
//   cameras_->update(rows_built_from_the_state);   // on every redraw
//
// QML: `Repeater { model: tarvo.cameras; CameraCard { required property string cameraId } }`;
// `count` has its own change signal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace app {

// What every list model offers QML besides the rows.
class ListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
};

template <class Row>
class ListModel : public ListModelBase {
public:
    using ListModelBase::ListModelBase;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        return rows_[static_cast<std::size_t>(index.row())].value(role);
    }
    QHash<int, QByteArray> roleNames() const override { return Row::role_names(); }

    const std::vector<Row>& rows() const { return rows_; }

    // Brings the rows to `next`: rows whose key is gone are removed, new ones
    // inserted, kept ones moved to their new place and, where values
    // differ, updated with the roles that changed. A key given twice names
    // two rows (its first and second occurrence).
    void update(std::vector<Row> next) {
        const int before = count();
        if (!update_feed(next)) update_any(std::move(next));
        if (count() != before) emit countChanged();
    }

    // Puts `fresh` (at most `cap` of them) before the rows and keeps at most
    // `cap` rows: the views hear of one removal at the tail, when rows must
    // go, and one insertion at the head, whatever the number of rows. For a
    // feed whose new rows are known, without building the old ones again.
    void prepend(std::vector<Row> fresh, std::size_t cap) {
        if (fresh.size() > cap) fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(cap), fresh.end());
        if (fresh.empty()) return;
        const int before = count();
        const std::size_t keep = std::min(rows_.size(), cap - fresh.size());
        if (keep < rows_.size()) {
            beginRemoveRows({}, static_cast<int>(keep), static_cast<int>(rows_.size() - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(keep), rows_.end());
            endRemoveRows();
        }
        beginInsertRows({}, 0, static_cast<int>(fresh.size() - 1));
        rows_.insert(rows_.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        endInsertRows();
        if (count() != before) emit countChanged();
    }

private:
    // New rows at the head beyond which nothing is taken for a feed's change.
    static constexpr std::size_t kMaxNewAtHead = 32;

    // The usual change of a feed, such as the newest events: rows new to the
    // list at the head, then the old rows in their order with the oldest
    // perhaps gone from the tail (or the same rows again). Does what
    // update_any would do, signal for signal, without its indexes of keys;
    // false, with nothing done, for any other change.
    bool update_feed(std::vector<Row>& next) {
        const std::size_t n = rows_.size();
        if (n == 0) return false;
        std::size_t head = 0;  // rows before the old first one
        const std::size_t limit = std::min(next.size(), kMaxNewAtHead + 1);
        while (head < limit && next[head].key() != rows_[0].key()) ++head;
        if (head == limit) return false;
        const std::size_t kept = next.size() - head;
        if (kept > n) return false;
        for (std::size_t i = 0; i < kept; ++i)
            if (next[head + i].key() != rows_[i].key()) return false;
        // A key at the head that is already in the list (or twice at the
        // head) would be matched with that row: not a feed's change.
        for (std::size_t i = 0; i < head; ++i) {
            for (std::size_t j = 0; j < i; ++j)
                if (next[j].key() == next[i].key()) return false;
            for (const Row& r : rows_)
                if (r.key() == next[i].key()) return false;
        }
        if (kept < n) {
            beginRemoveRows({}, static_cast<int>(kept), static_cast<int>(n - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(kept), rows_.end());
            endRemoveRows();
        }
        if (head > 0) {
            beginInsertRows({}, 0, static_cast<int>(head - 1));
            rows_.insert(rows_.begin(), std::make_move_iterator(next.begin()),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(head)));
            endInsertRows();
        }
        for (std::size_t i = head; i < next.size(); ++i) change(i, std::move(next[i]));
        return true;
    }

    // Any change: rows matched by key (and occurrence of a key given twice).
    void update_any(std::vector<Row> next) {
        std::vector<std::string> next_keys = occurrence_keys(next);
        std::vector<std::string> keys = occurrence_keys(rows_);

        // Rows that go, last first, a run at a time.
        const std::unordered_set<std::string_view> wanted(next_keys.begin(), next_keys.end());
        for (std::size_t end = rows_.size(); end > 0;) {
            if (wanted.contains(keys[end - 1])) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !wanted.contains(keys[first - 1])) --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                        rows_.begin() + static_cast<std::ptrdiff_t>(end));
            keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(first),
                       keys.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = first;
        }

        // Then each place in turn: the row already there, a kept row moved
        // up to it, or a run of new rows.
        const std::vector<std::string> kept_keys = keys;  // `keys` changes below; the set looks in here
        const std::unordered_set<std::string_view> kept(kept_keys.begin(), kept_keys.end());
        for (std::size_t i = 0; i < next.size(); ++i) {
            if (i < keys.size() && keys[i] == next_keys[i]) {
                change(i, std::move(next[i]));
                continue;
            }
            if (kept.contains(next_keys[i])) {
                const auto j = static_cast<std::size_t>(
                    std::find(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.end(), next_keys[i]) -
                    keys.begin());
                beginMoveRows({}, static_cast<int>(j), static_cast<int>(j), {}, static_cast<int>(i));
                std::rotate(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                            rows_.begin() + static_cast<std::ptrdiff_t>(j),
                            rows_.begin() + static_cast<std::ptrdiff_t>(j + 1));
                std::rotate(keys.begin() + static_cast<std::ptrdiff_t>(i),
                            keys.begin() + static_cast<std::ptrdiff_t>(j),
                            keys.begin() + static_cast<std::ptrdiff_t>(j + 1));
                endMoveRows();
                change(i, std::move(next[i]));
                continue;
            }
            std::size_t end = i + 1;
            while (end < next.size() && !kept.contains(next_keys[end])) ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                         std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(end)));
            keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(i), next_keys.begin() + static_cast<std::ptrdiff_t>(i),
                        next_keys.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            i = end - 1;
        }
    }

    // Keys made unique: a repeated key gets its occurrence number appended.
    template <class R>
    static std::vector<std::string> occurrence_keys(const std::vector<R>& rows) {
        std::vector<std::string> out;
        out.reserve(rows.size());
        std::unordered_map<std::string_view, int> seen;
        for (const R& r : rows) {
            const std::string_view k = r.key();
            const int n = seen[k]++;
            out.push_back(n == 0 ? std::string(k) : std::string(k) + '\x1f' + std::to_string(n));
        }
        return out;
    }

    // Row `i` takes `next`'s values; the views hear of the roles that differ.
    void change(std::size_t i, Row next) {
        Row& row = rows_[i];
        if (row == next) return;
        QList<int> roles;
        for (int role : Row::role_names().keys()) {
            if (row.value(role) != next.value(role)) roles.append(role);
        }
        std::sort(roles.begin(), roles.end());
        row = std::move(next);
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at, roles);
    }

    std::vector<Row> rows_;
};

}  // namespace app
