/*
 * Drives tile drags on a 12 x 12 grid, first as bare arithmetic and then on whole dashboards.
 * cell_offset turns pointer travel into whole cells, dragged_rect applies such offsets to a
 * starting rectangle, and begin_drag followed by drag_to does both for a stored tile. A Drag holds
 * the state at the moment it began, so one Drag can be fed many pointer positions, each measured
 * from the start and not from the previous step. In these tests the stored rectangle changes only
 * when the step is Placed.
 */
#include "app/placement/drag.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tiles_fixture.h"

using namespace app::placement;
using namespace placement_test;

namespace {

constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// A 1200 x 600 grid: cells of 100 x 50 pixels, exact in single precision.
constexpr Size grid{1200, 600};

}  // namespace

// The offset is (mouse - start) / cell, rounded to the nearest whole number. Halves go away from
// zero, so dragging left mirrors dragging right: 250 / 100 is 2.5 and gives 3, and -50 / 100 is
// -0.5 and gives -1.
TEST(PlacementDrag, CellOffsetRoundsHalvesAwayFromZero) {
    struct Case {
        float start, mouse, cell;
        std::int32_t cells;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float outside the integer's range is undefined in C++, so the out-of-range rows
    // pin the result to the limits: 3e9 cells is more than 2147483647 and must give i32_max. inf -
    // inf is NaN, which counts as no movement.
    const Case cases[] = {
        {0, 50, 100, 1},      // exactly half a cell
        {0, 49, 100, 0},      // 0.49 cell
        {0, -50, 100, -1},    // half a cell to the left
        {0, -49, 100, 0},
        {200, 350, 100, 2},   // 1.5
        {200, 449, 100, 2},   // 2.49
        {200, 450, 100, 3},   // 2.5
        {10, 10, 100, 0},
        {0, 25, 50, 1},
        {0, 1e30f, 1, i32_max},   // saturates
        {0, -1e30f, 1, i32_min},
        {0, 3e9f, 1, i32_max},
        {0, -2147483648.0f, 1, i32_min},
        {0, inf, 100, i32_max},
        {0, -inf, 100, i32_min},
        {0, nan, 100, 0},
        {inf, inf, 100, 0},       // not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " -> " << c.mouse << " / " << c.cell);
        EXPECT_EQ(cell_offset(c.start, c.mouse, c.cell), c.cells);
    }
}

// A move keeps the size and limits the position to 12 minus the size: x 7 plus 3 is 10, cut to 8
// for a width of 4. A resize first limits the size to 1..12 and then pulls the position back if
// needed: width 4 plus 2 at x 8 gives width 6 at x 6.
TEST(PlacementDrag, MoveAndResizeStayInsideTheGrid) {
    struct Case {
        const char* what;
        store::Rect start;
        bool resize;
        std::int32_t dx, dy;
        store::Rect result;
    };
    // The offset is added to the value as given, and the limits come afterwards. A height of
    // u32_max with dy -1 therefore ends at 12, not at 11. The sum needs more than 32 bits: y
    // u32_max plus 1 would wrap to 0 and put the tile at the top instead of at 8.
    const Case cases[] = {
        {"move right", {0, 0, 4, 4}, false, 2, 0, {2, 0, 4, 4}},
        {"move stops at the right edge", {7, 0, 4, 4}, false, 3, 0, {8, 0, 4, 4}},
        {"move stops at the bottom edge", {0, 6, 4, 4}, false, 0, 5, {0, 8, 4, 4}},
        {"move stops at the left and top edges", {2, 1, 4, 4}, false, -5, -3, {0, 0, 4, 4}},
        {"move keeps the size", {1, 1, 3, 2}, false, 1, 1, {2, 2, 3, 2}},
        {"resize grows", {0, 0, 4, 4}, true, 2, 1, {0, 0, 6, 5}},
        {"resize past the right edge shifts left", {8, 0, 4, 4}, true, 2, 0, {6, 0, 6, 4}},
        {"resize past the bottom edge shifts up", {0, 9, 2, 3}, true, 0, 4, {0, 5, 2, 7}},
        {"resize below one cell keeps one", {3, 3, 4, 4}, true, -10, -4, {3, 3, 1, 1}},
        {"resize to the whole grid", {5, 5, 2, 2}, true, 100, 100, {0, 0, 12, 12}},
        {"no offset keeps the rectangle", {8, 4, 4, 8}, true, 0, 0, {8, 4, 4, 8}},
        {"most negative offset", {6, 6, 4, 4}, false, i32_min, i32_min, {0, 0, 4, 4}},
        {"largest offset", {0, 0, 4, 4}, false, i32_max, i32_max, {8, 8, 4, 4}},
        {"largest resize", {0, 0, 4, 4}, true, i32_max, i32_max, {0, 0, 12, 12}},
        {"most negative resize", {4, 4, 4, 4}, true, i32_min, i32_min, {4, 4, 1, 1}},
        // Stored values far outside the grid must not wrap around.
        {"huge position moved right", {u32_max, u32_max, 4, 4}, false, i32_max, 1, {8, 8, 4, 4}},
        {"huge size resized", {0, 0, u32_max, u32_max}, true, i32_max, -1, {0, 0, 12, 12}},
        {"huge everything moved left", {u32_max, 0, u32_max, 1}, false, i32_min, 0, {0, 0, 12, 1}},
        {"zero size moved", {3, 3, 0, 0}, false, 1, 0, {4, 3, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dragged_rect(c.start, c.resize, c.dx, c.dy), c.result);
    }
}

TEST(PlacementDrag, HalfACellMovesTheTileOneCell) {
    auto dash = dashboard({tile("a", 0, 0, 4, 4)});
    // The grab point is away from the tile's corner on purpose: only the distance travelled from
    // {300, 200} matters, not where the pointer is on the grid.
    const Drag drag = begin_drag(dash.tiles[0], {300, 200}, false);

    // A step that rounds to no cells still reports Placed, with the rectangle unchanged.
    EXPECT_EQ(drag_to(dash, drag, {349, 224}, grid), DragStep::Placed);  // 0.49 cell each way
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{0, 0, 4, 4}));
    EXPECT_EQ(drag_to(dash, drag, {350, 225}, grid), DragStep::Placed);  // 0.5 cell each way
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{1, 1, 4, 4}));
    // The offset of 3 columns and 2 rows applies to the starting {0, 0}. Added to the {1, 1} of
    // the previous step it would give {4, 3}.
    EXPECT_EQ(drag_to(dash, drag, {550, 300}, grid), DragStep::Placed);  // 2.5 and 2 cells
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{3, 2, 4, 4}));
}

TEST(PlacementDrag, ResizeFromTheCornerHandle) {
    auto dash = dashboard({tile("a", 8, 0, 4, 4)});
    const Drag drag = begin_drag(dash.tiles[0], {0, 0}, true);
    // 200 / 100 adds 2 columns and 50 / 50 adds 1 row. The width of 6 no longer fits at x 8, so x
    // becomes 6.
    EXPECT_EQ(drag_to(dash, drag, {200, 50}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{6, 0, 6, 5}));
    // Shrinking returns x to 8, because the resize starts again from the captured rectangle and
    // not from the shifted one.
    EXPECT_EQ(drag_to(dash, drag, {-1000, -1000}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{8, 0, 1, 1}));
}

TEST(PlacementDrag, OverlapsAreRefusedAndTouchingEdgesAllowed) {
    // a at the left, b in the middle of the top rows, c below b.
    auto dash = dashboard({tile("a", 0, 0, 4, 4), tile("b", 6, 0, 4, 4), tile("c", 6, 4, 4, 4)});
    const Drag move = begin_drag(dash.tiles[0], {0, 0}, false);

    struct Step {
        Point mouse;
        DragStep result;
        store::Rect rect;  // a's rectangle afterwards
    };
    // All steps share one Drag. After a refusal the tile stays at its last placed rectangle, while
    // the next step is still computed from {0, 0, 4, 4}. The last one asks for 12 columns and 12
    // rows and is limited to {8, 8}.
    const Step steps[] = {
        {{200, 0}, DragStep::Placed, {2, 0, 4, 4}},     // right edge touches b
        {{300, 0}, DragStep::Refused, {2, 0, 4, 4}},    // one more cell would overlap b
        {{600, 0}, DragStep::Refused, {2, 0, 4, 4}},    // onto b
        {{200, 200}, DragStep::Placed, {2, 4, 4, 4}},   // touches c on the left
        {{300, 300}, DragStep::Refused, {2, 4, 4, 4}},  // into c
        {{0, 400}, DragStep::Placed, {0, 8, 4, 4}},     // refused steps did not accumulate
        {{1200, 600}, DragStep::Placed, {8, 8, 4, 4}},  // bottom-right corner, touching c
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.mouse.x << ", " << s.mouse.y);
        EXPECT_EQ(drag_to(dash, move, s.mouse, grid), s.result);
        EXPECT_EQ(dash.tiles[0].rect, s.rect);
    }
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{6, 0, 4, 4}));
    EXPECT_EQ(dash.tiles[2].rect, (store::Rect{6, 4, 4, 4}));

    // Growing b into c is refused; growing it up to c's edge is not.
    const Drag grow = begin_drag(dash.tiles[1], {0, 0}, true);
    // One more row gives {6, 0, 4, 5}, which takes row 4 from c. Two more columns give {6, 0, 6,
    // 4}, whose bottom edge only touches c.
    EXPECT_EQ(drag_to(dash, grow, {0, 50}, grid), DragStep::Refused);
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{6, 0, 4, 4}));
    EXPECT_EQ(drag_to(dash, grow, {200, 0}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{6, 0, 6, 4}));
}

// The overlap check has to use the rectangle after the shift. Width 7 at the original x 8 would
// miss the left tile, but the shift to x 5 takes column 5, which that tile holds.
TEST(PlacementDrag, AResizeShiftedBackFromTheEdgeMustNotLandOnANeighbour) {
    auto dash = dashboard({tile("left", 0, 0, 6, 4), tile("right", 8, 0, 4, 4)});
    const Drag grow = begin_drag(dash.tiles[1], {0, 0}, true);
    EXPECT_EQ(drag_to(dash, grow, {300, 0}, grid), DragStep::Refused);  // would be {5, 0, 7, 4}
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{8, 0, 4, 4}));
    EXPECT_EQ(drag_to(dash, grow, {200, 0}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{6, 0, 6, 4}));
}

TEST(PlacementDrag, NothingHappensBeforeTheGridIsPainted) {
    auto dash = dashboard({tile("a", 0, 0, 4, 4)});
    const Drag drag = begin_drag(dash.tiles[0], {0, 0}, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Cell sizes come from dividing by these, so they must be positive. NaN is listed because each
    // ordered comparison with it is false: a test written as "size <= 0" would let it through.
    const Size unpainted[] = {{0, 0}, {1200, 0}, {0, 600}, {-1200, 600}, {nan, 600}, {1200, nan}};
    for (const Size& s : unpainted) {
        EXPECT_EQ(drag_to(dash, drag, {500, 500}, s), DragStep::NotPainted);
        EXPECT_EQ(dash.tiles[0].rect, (store::Rect{0, 0, 4, 4}));
    }
    // Any positive size counts, however small.
    EXPECT_EQ(drag_to(dash, drag, {0.5f, 0}, {1, 1}), DragStep::Placed);
    // A cell is 1/12 wide here, so a travel of 0.5 is 6 columns.
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{6, 0, 4, 4}));
}

TEST(PlacementDrag, ATileThatIsGoneChangesNothing) {
    auto dash = dashboard({tile("a", 0, 0, 4, 4)});
    const Drag drag = begin_drag(tile("gone", 8, 8, 4, 4), {0, 0}, false);
    // One cell up and left is {7, 7, 4, 4}, which is free, so the missing id decides the answer.
    // In the next step {0, 0, 4, 4} overlaps a, and the refusal takes precedence over the missing
    // tile.
    EXPECT_EQ(drag_to(dash, drag, {-100, -50}, grid), DragStep::TileGone);
    EXPECT_EQ(drag_to(dash, drag, {-800, -400}, grid), DragStep::Refused);  // would overlap a
    EXPECT_EQ(dash.tiles, std::vector<store::Tile>{tile("a", 0, 0, 4, 4)});
}

TEST(PlacementDrag, OnlyTheFirstTileWithTheIdMoves) {
    // Both tiles have the same id and rectangle, so only their order in the vector tells them
    // apart.
    auto dash = dashboard({tile("a", 0, 0, 2, 2), tile("a", 0, 0, 2, 2)});
    const Drag drag = begin_drag(dash.tiles[0], {0, 0}, false);
    EXPECT_EQ(drag_to(dash, drag, {300, 150}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{3, 3, 2, 2}));
    EXPECT_EQ(dash.tiles[1].rect, (store::Rect{0, 0, 2, 2}));
}

TEST(PlacementDrag, ATileStoredOutsideTheGridMovesFromWhereItIsDrawn) {
    store::Tile far = tile("far", u32_max, 2, 4, u32_max);  // drawn at {8, 0, 4, 12}
    auto dash = dashboard({far, tile("big", 0, 0, 2, 2)});

    // The Drag starts from the drawn rectangle: x is 12 - 4 = 8, and the height is cut to 12,
    // which forces y to 0.
    const Drag drag = begin_drag(dash.tiles[0], {0, 0}, false);
    EXPECT_EQ(drag.rect, (store::Rect{8, 0, 4, 12}));
    EXPECT_EQ(dash.tiles[0].rect, far.rect);  // starting a drag changes nothing stored

    // One column left of the drawn x 8 is 7. Counted from the stored u32_max, the tile would be
    // limited to 8 again and seem stuck.
    EXPECT_EQ(drag_to(dash, drag, {-100, 0}, grid), DragStep::Placed);
    EXPECT_EQ(dash.tiles[0].rect, (store::Rect{7, 0, 4, 12}));

    // A huge tile drawn over the whole grid blocks every move of another one.
    auto blocked = dashboard({tile("huge", u32_max, u32_max, u32_max, u32_max), tile("b", 0, 0, 1, 1)});
    const Drag b = begin_drag(blocked.tiles[1], {0, 0}, false);
    // b would go to {5, 6, 1, 1}, but the huge tile is drawn at {0, 0, 12, 12}.
    EXPECT_EQ(drag_to(blocked, b, {500, 300}, grid), DragStep::Refused);
    EXPECT_EQ(blocked.tiles[1].rect, (store::Rect{0, 0, 1, 1}));
}
