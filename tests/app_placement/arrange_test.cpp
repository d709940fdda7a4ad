/*
 * Checks how a list of tiles is laid out on a grid of 12 by 12 cells. The first test pins the
 * columns, rows and tile size computed from the number of tiles alone; the others run the layout
 * on whole lists and look at the rectangles it writes into them. Up to 144 tiles each must have
 * cells of their own, and past that number places repeat.
 */
#include "app/placement/arrange.h"

#include <gtest/gtest.h>

#include "app/placement/geometry.h"
#include "tiles_fixture.h"

using namespace app::placement;
using namespace placement_test;

TEST(PlacementArrange, SizesForOneToTwentyTiles) {
    struct Case {
        std::size_t n;
        Arrangement a;  // cols, rows, w, h
    };
    // For 5 tiles, 3 columns and 2 rows are the near-square fit, giving 12 / 3 = 4 wide and 12 / 2
    // = 6 high. Division rounds down, so 5 columns give width 2. No tiles still counts as one
    // column and one row.
    const Case cases[] = {
        {0, {1, 1, 12, 12}},  {1, {1, 1, 12, 12}}, {2, {2, 1, 6, 12}},  {3, {2, 2, 6, 6}},
        {4, {2, 2, 6, 6}},    {5, {3, 2, 4, 6}},   {6, {3, 2, 4, 6}},   {7, {3, 3, 4, 4}},
        {8, {3, 3, 4, 4}},    {9, {3, 3, 4, 4}},   {10, {4, 3, 3, 4}},  {11, {4, 3, 3, 4}},
        {12, {4, 3, 3, 4}},   {13, {4, 4, 3, 3}},  {14, {4, 4, 3, 3}},  {15, {4, 4, 3, 3}},
        {16, {4, 4, 3, 3}},   {17, {5, 4, 2, 3}},  {18, {5, 4, 2, 3}},  {19, {5, 4, 2, 3}},
        {20, {5, 4, 2, 3}},
        // Where single-precision square roots and the 144 cap matter.
        {25, {5, 5, 2, 2}},   {26, {6, 5, 2, 2}},  {36, {6, 6, 2, 2}},  {37, {7, 6, 1, 2}},
        {121, {11, 11, 1, 1}}, {143, {12, 12, 1, 1}}, {144, {12, 12, 1, 1}},
        {145, {12, 12, 1, 1}}, {100000, {12, 12, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const Arrangement a = arrangement(c.n);
        EXPECT_EQ(a.cols, c.a.cols);
        EXPECT_EQ(a.rows, c.a.rows);
        EXPECT_EQ(a.w, c.a.w);
        EXPECT_EQ(a.h, c.a.h);
    }
}

TEST(PlacementArrange, TilesGoRowByRowInListOrder) {
    auto tiles = many(3);
    arrange_tiles(tiles);
    EXPECT_EQ(tiles[0].rect, (store::Rect{0, 0, 6, 6}));
    EXPECT_EQ(tiles[1].rect, (store::Rect{6, 0, 6, 6}));
    EXPECT_EQ(tiles[2].rect, (store::Rect{0, 6, 6, 6}));  // bottom-right quarter stays empty

    tiles = many(17);
    arrange_tiles(tiles);
    EXPECT_EQ(tiles[4].rect, (store::Rect{8, 0, 2, 3}));   // last of five columns
    EXPECT_EQ(tiles[5].rect, (store::Rect{0, 3, 2, 3}));
    // With five columns, index 16 is 3 * 5 + 1: row 3, column 1, so x = 1 * 2 and y = 3 * 3.
    EXPECT_EQ(tiles[16].rect, (store::Rect{2, 9, 2, 3}));
    for (const auto& t : tiles) EXPECT_LE(t.rect.x + t.rect.w, 10u);  // two columns stay empty

    tiles = many(1);
    // The old rectangle must not influence the result, even with values where adding a width would
    // wrap around.
    tiles[0].rect = {u32_max, u32_max, 0, 0};
    arrange_tiles(tiles);
    EXPECT_EQ(tiles[0].rect, (store::Rect{0, 0, 12, 12}));

    std::vector<store::Tile> none;
    arrange_tiles(none);
    EXPECT_TRUE(none.empty());
}

TEST(PlacementArrange, UpTo144TilesEachGetsItsOwnPlaceInsideTheGrid) {
    for (std::size_t n = 1; n <= max_tiles; ++n) {
        SCOPED_TRACE(n);
        auto tiles = many(n);
        arrange_tiles(tiles);
        for (std::size_t i = 0; i < n; ++i) {
            const store::Rect& r = tiles[i].rect;
            // Checked first, because a tile of zero size could pass the edge checks below.
            ASSERT_GE(r.w, 1u);
            ASSERT_GE(r.h, 1u);
            ASSERT_LE(r.x + r.w, 12u);
            ASSERT_LE(r.y + r.h, 12u);
            // Comparing with the earlier tiles only still covers each pair once.
            for (std::size_t j = 0; j < i; ++j) ASSERT_FALSE(overlaps(r, tiles[j].rect)) << i << " " << j;
        }
    }
}

TEST(PlacementArrange, BeyondTheLimitCellsAreReusedNeverShrunkToNothing) {
    auto tiles = many(300);
    arrange_tiles(tiles);
    for (const auto& t : tiles) {
        ASSERT_EQ(t.rect.w, 1u);
        ASSERT_EQ(t.rect.h, 1u);
        ASSERT_LT(t.rect.x, 12u);
        ASSERT_LT(t.rect.y, 12u);
    }
    // Index 143 is 11 * 12 + 11, the last cell. Index 144 starts over at the first, 157 is 144 +
    // 13 and so lands on row 1, column 1, and 299 is 2 * 144 + 11.
    EXPECT_EQ(tiles[143].rect, (store::Rect{11, 11, 1, 1}));
    EXPECT_EQ(tiles[144].rect, (store::Rect{0, 0, 1, 1}));
    EXPECT_EQ(tiles[157].rect, (store::Rect{1, 1, 1, 1}));
    EXPECT_EQ(tiles[299].rect, tiles[11].rect);
}
