/*
 * Presents ScanRows to QML and keeps a vector of ticked and known marks parallel to its rows.
 * merge announces an insertion before the rows change, then adds the row and its marks at the same
 * index; a reply for a known IP only signals the roles it can alter. mark recomputes the marks
 * after the lists change and signals just the rows that differ. The selected and known lists stay
 * with the caller and are passed in each time.
 */
#include "dialog/rows_model.h"

#include <algorithm>

#include "platform/log.h"

namespace dialog {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

int RowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows().size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto i = static_cast<std::size_t>(index.row());
    const Row& r = rows()[i];
    switch (role) {
    case IpRole: return QString::fromStdString(r.found.ip);
    case TitleRole: return QString::fromStdString(r.found.vendor + " " + r.found.model);
    case DetailRole: return QString::fromStdString(detail_line(r));
    case AddressRole: return QString::fromStdString(address_text(r));
    case TickedRole: return marks_[i].ticked;
    case KnownRole: return marks_[i].known;
    default: return {};
    }
}

QHash<int, QByteArray> RowsModel::roleNames() const {
    return {{IpRole, "ip"},           {TitleRole, "title"},     {DetailRole, "detail"},
            {AddressRole, "address"}, {TickedRole, "ticked"}, {KnownRole, "known"}};
}

RowsModel::Marks RowsModel::marks_of(const Row& row, const std::vector<std::string>& selected,
                                     const std::vector<std::string>& known) {
    return {contains(selected, row.found.ip), contains(known, row.found.ip)};
}

void RowsModel::merge(const discovery::Found& reply, const std::vector<std::string>& selected,
                      const std::vector<std::string>& known) {
    // New and known IPs are told apart first, because Qt requires beginInsertRows before the data
    // changes and merge alone would report the insertion too late.
    if (!rows_.find(reply.ip)) {
        // A new row: the views hear of it before any row moves.
        const std::optional<std::size_t> at = rows_.new_row_at(reply.ip);
        if (!at) {
            // exchange sets the flag and returns its old value, so a flood of replies logs one
            // line.
            if (!std::exchange(dropped_, true))
                tarvo::log::logger("tarvo::dialog")
                    ->info("busca: mais de {} dispositivos responderam; os demais não entram na lista",
                           ScanRows::kMaxRows);
            return;
        }
        beginInsertRows({}, static_cast<int>(*at), static_cast<int>(*at));
        (void)rows_.merge(reply);
        // Must happen before endInsertRows: views may then call data(), which reads marks_ at the
        // new row's index. rows() already holds the row at that index.
        marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(*at), marks_of(rows()[*at], selected, known));
        endInsertRows();
        return;
    }
    const std::optional<Merge> m = rows_.merge(reply);
    // A repeated reply that adds nothing emits nothing, sparing the views a redraw.
    if (m && m->changed) {
        const QModelIndex at = index(static_cast<int>(m->index));
        // A merge into an existing row touches only sources, class and HTTP port, which these two
        // roles show.
        emit dataChanged(at, at, {DetailRole, AddressRole});
    }
}

void RowsModel::mark(const std::vector<std::string>& selected, const std::vector<std::string>& known) {
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Marks now = marks_of(rows()[i], selected, known);
        // Unchanged rows are skipped, so one tick in a long list usually refreshes a single row.
        if (now == marks_[i]) continue;
        marks_[i] = now;
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at, {TickedRole, KnownRole});
    }
}

}  // namespace dialog
