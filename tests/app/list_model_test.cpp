// A list model brought from one list of rows to another tells its views
// exactly which rows came, went, moved or changed, and ends holding the new
// rows (Qt's model tester watching every step).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>

#include "app/list_model.h"
#include "ui_support.h"

namespace {

// "key" or "key=value".
struct TextRow {
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole };
    std::string id, text;
    const std::string& key() const { return id; }
    QVariant value(int role) const {
        // An invalid QVariant is Qt's sign that a row has no data for a role.
        if (role != KeyRole && role != ValueRole) return {};
        return QString::fromStdString(role == KeyRole ? id : text);
    }
    static QHash<int, QByteArray> role_names() { return {{KeyRole, "key"}, {ValueRole, "value"}}; }
    // Compares key and text, so "a" and "a=new" differ although they share a key.
    bool operator==(const TextRow&) const = default;
};

std::vector<TextRow> rows(const std::vector<std::string>& texts) {
    std::vector<TextRow> out;
    for (const std::string& t : texts) {
        // Without "=", `eq` is npos: substr(0, eq) then takes the whole string as the key and the
        // text stays empty.
        const auto eq = t.find('=');
        out.push_back({t.substr(0, eq), eq == std::string::npos ? "" : t.substr(eq + 1)});
    }
    return out;
}

std::vector<std::string> texts(const std::vector<TextRow>& rows) {
    std::vector<std::string> out;
    // Undoes rows(), except that "a=" would come back as "a"; a case must not end a text in "=".
    for (const TextRow& r : rows) out.push_back(r.text.empty() ? r.id : r.id + "=" + r.text);
    return out;
}

}  // namespace

TEST(ListModel, EachUpdateSignalsOnlyWhatChanged) {
    struct Case {
        std::vector<std::string> before, after;
        std::string emitted;  // in order: +first-last, -first-last, >from:to, ~row
    };
    // Row numbers are those at the moment of each signal. From a b c to x a=new b, "-2-2" drops c,
    // "+0-0" puts x in front, and "~1" is a, by then in row 1. From a b c to c a, dropping b
    // leaves c in row 1, hence ">1:0".
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {"a", "b", "c"}, ""},
        {{"a", "b", "c"}, {"x", "a", "b"}, "-2-2 +0-0"},                 // newest first, oldest gone
        {{"a", "b", "c"}, {"x", "y", "a", "b", "c"}, "+0-1"},
        {{"a", "b", "c"}, {"x", "a=new", "b"}, "-2-2 +0-0 ~1"},
        {{"a", "b"}, {"b", "a"}, ">1:0"},                               // a row already there moves
        {{"a", "b", "c"}, {"c", "a"}, "-1-1 >1:0"},
        {{"a", "b"}, {"x", "x", "a"}, "-1-1 +0-1"},
        {{"a"}, {"a", "a"}, "+1-1"},                                    // a key twice: its second row
        {{"a", "a", "b"}, {"x", "a", "a"}, "-2-2 +0-0"},
        {{"a", "b"}, {"a", "b", "c"}, "+2-2"},
        {{"a", "b", "c"}, {}, "-0-2"},
        {{}, {"a", "b"}, "+0-1"},
        {{"a", "b", "c"}, {"a", "c"}, "-1-1"},
    };
    tarvo_test::qt_app();
    for (const Case& c : cases) {
        app::ListModel<TextRow> model;
        // Filled before the tester and the handlers are attached, so these insertions stay out of
        // `seen`.
        model.update(rows(c.before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        std::string seen;
        auto note = [&](const std::string& s) { seen += (seen.empty() ? "" : " ") + s; };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) {
            note("+" + std::to_string(a) + "-" + std::to_string(b));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int a, int b) {
            note("-" + std::to_string(a) + "-" + std::to_string(b));
        });
        // `to` is Qt's destination row, counted before the move: the row goes in ahead of the one
        // that was there.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [&](const QModelIndex&, int a, int, const QModelIndex&, int to) {
                             note(">" + std::to_string(a) + ":" + std::to_string(to));
                         });
        // Notes just the first row of the range, so a change over several rows would read as one.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex&) { note("~" + std::to_string(a.row())); });
        // The handlers run directly inside this call, so `seen` is complete when it returns.
        model.update(rows(c.after));
        const std::string what = testing::PrintToString(c.before) + " to " + testing::PrintToString(c.after);
        EXPECT_EQ(seen, c.emitted) << what;
        // The signals could be right and the rows wrong, or the reverse, so both are compared.
        EXPECT_EQ(texts(model.rows()), c.after) << what;
    }
}
