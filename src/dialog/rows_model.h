// The scan list as a list model: the dialog's rows with, per row, whether
// it is ticked and whether its host is already a camera. Changed row by row:
// a merged reply inserts or updates one row, a tick updates the rows whose
// marks changed. At most ScanRows::kMaxRows rows; replies of further
// devices are dropped, and the first drop is logged.
#pragma once

#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "dialog/row.h"

namespace dialog {

class RowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        IpRole = Qt::UserRole + 1,
        TitleRole,    // "{vendor} {model}"
        DetailRole,   // sources and class: detail_line
        AddressRole,  // ip, with ":{port}" unless the HTTP port is 80
        TickedRole,   // the ip is selected
        KnownRole,    // the ip is a stored camera's host: "adicionada"
    };

    explicit RowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_.rows(); }
    // The row whose IP is `ip`, or null.
    const Row* find(const std::string& ip) const { return rows_.find(ip); }

    // Merges one discovery reply (ScanRows::merge) and marks its row.
    void merge(const discovery::Found& reply, const std::vector<std::string>& selected,
               const std::vector<std::string>& known);
    // Brings every row's ticked and known marks up to the lists.
    void mark(const std::vector<std::string>& selected, const std::vector<std::string>& known);

private:
    struct Marks {
        bool ticked = false;
        bool known = false;
        bool operator==(const Marks&) const = default;
    };
    static Marks marks_of(const Row& row, const std::vector<std::string>& selected,
                          const std::vector<std::string>& known);

    ScanRows rows_;
    std::vector<Marks> marks_;  // one per row
    bool dropped_ = false;      // a reply was dropped: the list is full
};

}  // namespace dialog
