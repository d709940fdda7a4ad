#include "app/placement/geometry.h"

#include <gtest/gtest.h>

#include "tiles_fixture.h"

using namespace app::placement;
using namespace placement_test;

TEST(PlacementGeometry, OverlapIsStrictAndExactOnHugeValues) {
    struct Case {
        store::Rect a, b;
        bool overlap;
    };
    const Case cases[] = {
        {{0, 0, 4, 4}, {2, 2, 4, 4}, true},
        {{0, 0, 4, 4}, {4, 0, 4, 4}, false},   // touching on the right
        {{0, 0, 4, 4}, {0, 4, 4, 4}, false},   // touching below
        {{0, 0, 4, 4}, {4, 4, 4, 4}, false},   // touching corners
        {{0, 0, 4, 4}, {3, 3, 1, 1}, true},    // inside
        {{0, 0, 12, 12}, {11, 11, 1, 1}, true},
        {{2, 2, 0, 0}, {0, 0, 12, 12}, true},   // no area, but strictly inside
        {{0, 0, 0, 0}, {0, 0, 12, 12}, false},  // no area, on the edge
        // 32-bit sums would wrap here: x + w of the first is 2^32 + 4.
        {{u32_max - 5, 0, 10, 1}, {u32_max, 0, 1, 1}, true},
        {{u32_max - 5, 0, 10, 1}, {0, 0, 5, 1}, false},
        {{0, u32_max, 1, u32_max}, {0, 0, 1, 1}, false},
        {{0, 0, u32_max, u32_max}, {u32_max - 1, u32_max - 1, u32_max, u32_max}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(overlaps(c.a, c.b), c.overlap);
        EXPECT_EQ(overlaps(c.b, c.a), c.overlap);
    }
}

TEST(PlacementGeometry, StoredRectanglesOutsideTheGridAreDrawnClamped) {
    struct Case {
        store::Rect stored, drawn;
    };
    const Case cases[] = {
        {{0, 0, 12, 12}, {0, 0, 12, 12}},
        {{8, 4, 4, 8}, {8, 4, 4, 8}},
        {{10, 0, 4, 4}, {8, 0, 4, 4}},         // sticks out on the right
        {{0, 11, 4, 4}, {0, 8, 4, 4}},         // sticks out below
        {{3, 3, 0, 0}, {3, 3, 1, 1}},          // no size: one cell
        {{11, 11, 0, 0}, {11, 11, 1, 1}},
        {{0, 0, 20, 13}, {0, 0, 12, 12}},      // wider than the grid
        {{u32_max, u32_max, 4, 4}, {8, 8, 4, 4}},
        {{u32_max, 7, u32_max, 2}, {0, 7, 12, 2}},
        {{5, u32_max, 1, u32_max}, {5, 0, 1, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        EXPECT_EQ(clamped_for_display(c.stored), c.drawn);
    }
}

TEST(PlacementGeometry, OverlapWithTilesUsesTheirDrawnPlace) {
    // Stored at x = 100, drawn at x = 8: it takes the right third of the top rows.
    const std::vector<store::Tile> tiles = {tile("a", 100, 0, 4, 4), tile("b", 0, 8, 0, 0)};
    EXPECT_TRUE(overlaps_any(tiles, {8, 0, 1, 1}));
    EXPECT_FALSE(overlaps_any(tiles, {4, 0, 4, 4}));
    EXPECT_TRUE(overlaps_any(tiles, {0, 8, 1, 1}));  // a zero-size tile still holds its cell
    EXPECT_FALSE(overlaps_others(tiles, {8, 0, 1, 1}, "a"));
    EXPECT_TRUE(overlaps_others(tiles, {8, 0, 1, 1}, "b"));
    EXPECT_FALSE(overlaps_any({}, {0, 0, 12, 12}));
}

TEST(PlacementGeometry, AnEmptyIdIsLeftOutOnlyWhenItIsTheDraggedOne) {
    const std::vector<store::Tile> tiles = {tile("", 0, 0, 4, 4), tile("x", 4, 0, 4, 4)};
    EXPECT_FALSE(overlaps_others(tiles, {0, 0, 4, 4}, ""));
    EXPECT_TRUE(overlaps_others(tiles, {0, 0, 4, 4}, "x"));
}
