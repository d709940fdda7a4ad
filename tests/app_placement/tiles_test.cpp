/*
 * Checks how tiles join and leave a dashboard and how a dashboard is looked up by id. A new camera
 * gets the first free 4 x 4 place; when there is none, all tiles are laid out again with the new
 * one last, and at 144 tiles nothing more is accepted. The tests read both the returned outcome
 * and the tiles, since a refused addition must leave the dashboard as it was.
 */
#include "app/placement/tiles.h"

#include <set>

#include <gtest/gtest.h>

#include "app/placement/arrange.h"
#include "app/placement/geometry.h"
#include "tiles_fixture.h"

using namespace app::placement;
using namespace placement_test;

TEST(PlacementTiles, FreeSlotIsTheFirstFreeFourByFourRowsFirst) {
    struct Case {
        const char* what;
        std::vector<store::Tile> tiles;
        std::optional<store::Rect> slot;
    };
    // Places are tried by y, then by x, and touching edges count as free. With {1, 1, 2, 2} taken,
    // x 0 to 2 overlap it in the top row and x 3 only touches it. Single cells in columns 3, 7 and
    // 11 are enough to block a row band, because any four neighbouring columns of the twelve
    // include one of them.
    const Case cases[] = {
        {"empty", {}, store::Rect{0, 0, 4, 4}},
        {"touching on the right is free", {tile("a", 0, 0, 4, 4)}, store::Rect{4, 0, 4, 4}},
        {"scans columns within a row", {tile("a", 1, 1, 2, 2)}, store::Rect{3, 0, 4, 4}},
        {"top row band taken", {tile("a", 0, 0, 12, 1)}, store::Rect{0, 1, 4, 4}},
        {"a single cell in each band",
         {tile("a", 3, 3, 1, 1), tile("b", 7, 3, 1, 1), tile("c", 11, 3, 1, 1)},
         store::Rect{0, 4, 4, 4}},
        {"only the last place", {tile("a", 0, 0, 12, 8), tile("b", 0, 8, 8, 4)}, store::Rect{8, 8, 4, 4}},
        {"whole grid taken", {tile("a", 0, 0, 12, 12)}, std::nullopt},
        {"three one-cell columns block every place",
         {tile("a", 3, 0, 1, 12), tile("b", 7, 0, 1, 12), tile("c", 11, 0, 1, 12)}, std::nullopt},
        {"a tile stored outside the grid counts where it is drawn",
         {tile("a", 0, 0, 4, 4), tile("b", u32_max, 0, 8, 4)}, store::Rect{0, 4, 4, 4}},
        {"drawn over the whole grid", {tile("a", 0, 0, u32_max, u32_max)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(free_slot(c.tiles), c.slot);
    }
}

TEST(PlacementTiles, AddingCamerasFillsTheGridLeftToRightThenDown) {
    auto dash = dashboard({});
    // Three tiles of width 4 fill the 12 columns, so the fourth starts at row 4.
    const store::Rect expected[] = {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 4, 4}, {0, 4, 4, 4}};
    for (const auto& r : expected) {
        SCOPED_TRACE(::testing::PrintToString(r));
        ASSERT_EQ(add_camera(dash, "cam-a"), AddOutcome::Placed);
        EXPECT_EQ(dash.tiles.back().rect, r);
    }
    // A set drops duplicates, so a size of 4 at the end proves that the ids differ even for the
    // same camera.
    std::set<std::string> ids;
    for (const auto& t : dash.tiles) {
        ids.insert(t.id);
        EXPECT_EQ(t.id.size(), 12u);
        EXPECT_EQ(t.camera_id, "cam-a");  // the same camera any number of times
        EXPECT_EQ(t.zoom, 1.0f);
        EXPECT_EQ(t.cx, 0.5f);
        EXPECT_EQ(t.cy, 0.5f);
        EXPECT_FALSE(t.quality.has_value());
    }
    EXPECT_EQ(ids.size(), 4u);
}

TEST(PlacementTiles, NoFreePlaceRearrangesWithTheNewTileLast) {
    // Nine 4 x 4 tiles cover the grid completely, which leaves no free place for the tenth.
    std::vector<store::Tile> tiles;
    for (std::uint32_t y = 0; y < 12; y += 4)
        for (std::uint32_t x = 0; x < 12; x += 4) tiles.push_back(tile("t" + std::to_string(tiles.size()), x, y, 4, 4));
    auto dash = dashboard(tiles);

    ASSERT_EQ(add_camera(dash, "new-cam"), AddOutcome::Rearranged);
    ASSERT_EQ(dash.tiles.size(), 10u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(dash.tiles[i].id, tiles[i].id);  // order kept
    // Ten tiles are laid out in 4 columns and 3 rows, each 3 x 4 cells. Index 4 begins the second
    // row at {0, 4}, and index 9 is row 2, column 1, at {3, 8}.
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{0, 0, 3, 4}));
    EXPECT_EQ(dash.tiles[4].rect, (store::Rect{0, 4, 3, 4}));
    EXPECT_EQ(dash.tiles[9].camera_id, "new-cam");
    EXPECT_EQ(dash.tiles[9].rect, (store::Rect{3, 8, 3, 4}));
}

TEST(PlacementTiles, TheLimitIs144Tiles) {
    auto dash = dashboard(many(143));
    // many() stacks its tiles on one cell, which would leave plenty of 4 x 4 places. Arranging
    // them first spreads them one to a cell, with a single cell left over.
    arrange_tiles(dash.tiles);
    EXPECT_TRUE(can_add_tile(dash));
    // 143 one-cell tiles leave no 4 x 4 place, so the 144th rearranges.
    ASSERT_EQ(add_camera(dash, "cam"), AddOutcome::Rearranged);
    ASSERT_EQ(dash.tiles.size(), 144u);
    // The layout goes row by row: tile 13 is at {1, 1} and tile 143 at {11, 11}.
    for (std::size_t i = 0; i < dash.tiles.size(); ++i)
        EXPECT_EQ(dash.tiles[i].rect, (store::Rect{std::uint32_t(i % 12), std::uint32_t(i / 12), 1, 1}));

    EXPECT_FALSE(can_add_tile(dash));
    const auto before = dash.tiles;
    EXPECT_EQ(add_camera(dash, "cam"), AddOutcome::Full);
    EXPECT_EQ(dash.tiles, before);

    // A file may hold more: all are kept, none can be added.
    auto over = dashboard(many(200));
    EXPECT_FALSE(can_add_tile(over));
    EXPECT_EQ(add_camera(over, "cam"), AddOutcome::Full);
    EXPECT_EQ(over.tiles.size(), 200u);
}

TEST(PlacementTiles, RemovingATileKeepsTheOrderOfTheRest) {
    auto dash = dashboard({tile("a", 0, 0, 1, 1), tile("b", 1, 0, 1, 1), tile("a", 2, 0, 1, 1),
                           tile("c", 3, 0, 1, 1)});
    // The result is the number of tiles removed, so an unknown id gives 0.
    EXPECT_EQ(remove_tile(dash, "x"), 0u);
    EXPECT_EQ(dash.tiles.size(), 4u);
    EXPECT_EQ(remove_tile(dash, "a"), 2u);  // every tile with the id
    ASSERT_EQ(dash.tiles.size(), 2u);
    EXPECT_EQ(dash.tiles[0].id, "b");
    EXPECT_EQ(dash.tiles[1].id, "c");
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{3, 0, 1, 1}));  // nothing else moves
}

TEST(PlacementTiles, FindDashboardTakesTheFirstMatch) {
    // The first dashboard keeps the id "d1", so a lookup that just returned the front element
    // would fail.
    std::vector<store::Dashboard> dashes = {dashboard({}), dashboard({}), dashboard({})};
    dashes[1].id = "x";
    dashes[1].name = "first";
    dashes[2].id = "x";
    dashes[2].name = "second";
    ASSERT_NE(find_dashboard(dashes, "x"), nullptr);
    EXPECT_EQ(find_dashboard(dashes, "x")->name, "first");
    EXPECT_EQ(find_dashboard(dashes, "nope"), nullptr);
    const auto& cdashes = dashes;
    // The pointer refers to the element in the vector, not to a copy, so it is valid only while
    // that element stays in place.
    EXPECT_EQ(find_dashboard(cdashes, "x"), &dashes[1]);
}
