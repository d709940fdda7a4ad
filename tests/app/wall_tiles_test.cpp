// The wall's tile model, and with it the list models' update: rows follow
// the dashboard by tile id, so tiles that stay keep their rows (and
// delegates) across moves, additions, removals and reordering. Qt's model
// tester watches every change for broken signals.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/wall_tiles.h"
#include "app_fixture.h"
#include "ui_support.h"

using namespace tarvo_test;
using app::WallTile;
using app::WallTiles;

namespace {

// Each character of the string becomes one tile whose id is that character, so "aab" makes two
// tiles with id "a". Label, size and the empty quality are the same for all of them, so two lists
// differ only in ids and order unless a test edits them.
std::vector<WallTile> tiles(const std::string& ids, std::uint32_t x = 0) {
    std::vector<WallTile> out;
    for (char c : ids) out.push_back(WallTile{std::string(1, c), "Portão", {x, 0, 1, 1}, {}});
    return out;
}

std::string ids(const WallTiles& m) {
    std::string s;
    for (int i = 0; i < m.rowCount(); ++i)
        s += m.data(m.index(i), WallTiles::TileIdRole).toString().toStdString();
    return s;
}

// The arguments of Qt's row signals are parent, first and last, with last inclusive, hence the +
// 1: a signal for rows 0 to 2 counts as 3. Counting rows instead of signals leaves the model free
// to group neighbouring rows or to send them one by one.
int rows_in(const QList<QList<QVariant>>& signals_) {
    int n = 0;
    for (const auto& args : signals_) n += args.at(2).toInt() - args.at(1).toInt() + 1;
    return n;
}

TEST(WallTilesModel, KeepsRowsThatStayAndReplacesOnlyTheDifference) {
    qt_app();
    struct Case { const char* from; const char* to; int removed; int inserted; int moved; };
    // "abcde" to "xbdyz" keeps b and d: a, c and e go, x, y and z come. "abc" to "cba" needs two
    // moves and no removal: c to the front gives "cab", then b before a gives "cba".
    const Case cases[] = {
        {"", "abc", 0, 3, 0},    {"abc", "abcd", 0, 1, 0}, {"abcd", "abd", 1, 0, 0}, {"abc", "bc", 1, 0, 0},
        {"abc", "ab", 1, 0, 0},  {"abc", "axc", 1, 1, 0},  {"abc", "", 3, 0, 0},     {"abc", "cba", 0, 0, 2},
        {"abc", "abc", 0, 0, 0}, {"abcd", "dabc", 0, 0, 1}, {"abcde", "xbdyz", 3, 3, 0},
        {"abc", "aab", 1, 1, 0},  // a repeated id is a row of its own
    };
    for (const Case& c : cases) {
        WallTiles m;
        // Attached before the first fill so that this is checked too; with Fatal a broken signal
        // ends the run at once.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        m.update(tiles(c.from));
        // The spies start after the first fill, so they count only what the second update does.
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
        m.update(tiles(c.to));
        EXPECT_EQ(ids(m), c.to) << c.from << " -> " << c.to;
        EXPECT_EQ(rows_in(removed), c.removed) << c.from << " -> " << c.to;
        EXPECT_EQ(rows_in(inserted), c.inserted) << c.from << " -> " << c.to;
        EXPECT_EQ(moved.count(), c.moved) << c.from << " -> " << c.to;
        // A reset would also end with the right ids, but views would then rebuild every delegate.
        EXPECT_EQ(reset.count(), 0);
    }
}

TEST(WallTilesModel, ChangedValuesOfKeptRowsAreSignalled) {
    qt_app();
    WallTiles m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.update(tiles("abc"));
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    std::vector<WallTile> next = tiles("abc");
    // The helper gave this row {0, 0, 1, 1}, so all four numbers differ and all four roles are
    // expected. Row 0 stays equal and must send nothing.
    next[1].rect = {5, 6, 2, 3};
    next[2].quality = store::Quality::Main;
    m.update(next);
    // An assert, since the lines below index both signals.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0].at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed[1].at(0).toModelIndex().row(), 2);
    // Only the roles whose values changed.
    EXPECT_EQ(changed[0].at(2).value<QList<int>>(),
              (QList<int>{WallTiles::XRole, WallTiles::YRole, WallTiles::WRole, WallTiles::HRole}));
    EXPECT_EQ(changed[1].at(2).value<QList<int>>(), QList<int>{WallTiles::QualityRole});
    EXPECT_EQ(m.data(m.index(1), WallTiles::XRole).toInt(), 5);
    EXPECT_EQ(m.data(m.index(1), WallTiles::HRole).toInt(), 3);
    EXPECT_EQ(m.data(m.index(2), WallTiles::QualityRole).toString(), "Main");
    EXPECT_EQ(m.data(m.index(0), WallTiles::QualityRole).toString(), "auto");
}

TEST(WallTilesModel, LabelsAndDrawnRectanglesComeFromTheDashboard) {
    store::Dashboard d = dashboard("d1", "Casa");
    // On a 12 by 12 grid a tile 3 wide can start at column 9 at the latest, so x 11 becomes 9.
    // Height 0 is raised to 1, which puts y 20 at row 11. The second tile fits and keeps its
    // rectangle, though its camera is not in the list.
    d.tiles = {tile("a", "c1", {11, 20, 3, 0}), tile("b", "gone", {1, 2, 3, 4})};
    const auto out = app::wall_tiles(d, {camera("c1", "Portão")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].label, "Portão");
    EXPECT_EQ(out[0].rect, (store::Rect{9, 11, 3, 1}));  // drawn inside the grid
    EXPECT_EQ(out[1].label, "?");
    EXPECT_EQ(out[1].rect, (store::Rect{1, 2, 3, 4}));
}

}  // namespace
