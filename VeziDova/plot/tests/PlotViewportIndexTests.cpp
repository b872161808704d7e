/*
 * Checks the grid index that finds which plot items meet a rectangle without testing every item.
 * Items are filed under the square cells their frames cover; a query gathers candidates from the
 * cells it visits, keeps those that really intersect, and sorts them by document index, then id.
 * The tests also pin how the index cleans up after changes and how it limits work on enormous or
 * non-finite frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/plot/PlotViewportIndex.h"

namespace {

// Leaving out w and h tests the default frame size, which CoveredCells shows to be 200 by 200.
PlotItem item(std::string id, std::optional<double> x, std::optional<double> y, std::optional<double> w = {},
              std::optional<double> h = {}) {
    PlotItem p;
    p.id = id;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    return p;
}

using Cells = std::vector<PlotViewportIndex::Cell>;

TEST(PlotViewportIndex, CellSizeAtLeastOne) {
    EXPECT_EQ(PlotViewportIndex(0.25).cellSize(), 1);
    EXPECT_EQ(PlotViewportIndex(NAN).cellSize(), 1);
    EXPECT_EQ(PlotViewportIndex(INFINITY).cellSize(), 1);
    EXPECT_EQ(PlotViewportIndex(512).cellSize(), 512);
}

TEST(PlotViewportIndex, CoveredCells) {
    PlotViewportIndex index(512);
    index.insert(item("a", 600, 100), 0);
    // Its far edge is 400 + 112 = 512, exactly where cell 1 starts, and that cell counts as
    // covered.
    index.insert(item("b", 400, 400, 112, 112), 1);
    // A negative width extends to the left: from 300 by -100 becomes 200 to 300.
    index.insert(item("c", 300, 0, -100, 50), 2);
    EXPECT_EQ(index.entries().at("a").rect, CGRect(600, 100, 200, 200));
    EXPECT_EQ(index.entries().at("a").cells, (Cells{{1, 0}}));
    EXPECT_EQ(index.entries().at("b").cells, (Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(index.entries().at("c").rect, CGRect(200, 0, 100, 50));
    PlotViewportIndex small(1);
    EXPECT_EQ(small.cells(CGRect(-1.5, 0, 1, 0.5))->size(), 2u);  // x −2…−1, y 0
}

TEST(PlotViewportIndex, QueryOrderAndCounts) {
    PlotViewportIndex index(512);
    // rebuild() numbers items by their place in the list, so q has index 3 and follows x, although
    // it was placed to the left of p.
    index.rebuild({item("x", 0, 0, 10, 10), item("p", 100, 0, 10, 10), item("y", 5000, 5000, 10, 10),
                   item("q", 50, 0, 10, 10)});
    auto r = index.query(CGRect(0, 0, 80, 80));
    EXPECT_EQ(r.ids, (std::vector<std::string>{"x", "q"}));
    EXPECT_EQ(r.candidateCount, 3);  // p sits in the visited cell but outside the rectangle
    EXPECT_EQ(r.visitedCellCount, 1);
    EXPECT_EQ(index.query(CGRect(0, 0, 0, 80)), PlotViewportIndex::QueryResult{});

    // Equal document indices sort by id.
    PlotViewportIndex ties(512);
    ties.insert(item("b", 0, 0), 3);
    ties.insert(item("a", 0, 0), 3);
    ties.insert(item("c", 0, 0), 1);
    EXPECT_EQ(ties.query(CGRect(0, 0, 600, 600)).ids, (std::vector<std::string>{"c", "a", "b"}));
    // An item spanning four visited cells counts once.
    EXPECT_EQ(ties.query(CGRect(0, 0, 1024, 1024)).candidateCount, 3);
}

TEST(PlotViewportIndex, ReinsertDropsEmptiedCells) {
    PlotViewportIndex index(512);
    // 1500 / 512 is about 2.9, so the frame covers columns 0, 1 and 2. Shrinking it to 100 must
    // take it out of columns 1 and 2, or stale cells would pile up.
    index.insert(item("a", 0, 0, 1500, 100), 0);
    EXPECT_EQ(index.gridCellCount(), 3u);
    index.insert(item("a", 0, 0, 100, 100), 0);
    EXPECT_EQ(index.gridCellCount(), 1u);
    EXPECT_TRUE(index.query(CGRect(1100, 0, 10, 10)).ids.empty());
    index.remove("a");
    EXPECT_EQ(index.count(), 0);
    EXPECT_EQ(index.gridCellCount(), 0u);
    // Later items with the same id win.
    index.rebuild({item("a", 0, 0), item("a", 1100, 0)});
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(index.entries().at("a").documentIndex, 1);
    EXPECT_EQ(index.gridCellCount(), 1u);
}

TEST(PlotViewportIndex, HugeFramesAndQueriesStayBounded) {
    PlotViewportIndex index(512);
    // 1e15 / 512 is about 2e12 cells along one side, far too many to list, so the entry is marked
    // oversized and holds no cells.
    index.insert(item("huge", 0, 0, 1e15, 1e15), 0);
    index.insert(item("nan", NAN, 0, 10, 10), 1);
    index.insert(item("small", 10, 10, 10, 10), 2);
    EXPECT_TRUE(index.entries().at("huge").oversized);
    EXPECT_TRUE(index.entries().at("huge").cells.empty());
    EXPECT_LE(index.gridCellCount(), 2u);
    // The oversized frame is still found wherever it lies.
    EXPECT_EQ(index.query(CGRect(1e12, 1e12, 10, 10)).ids, (std::vector<std::string>{"huge"}));
    auto all = index.query(CGRect(-1e18, -1e18, 4e18, 4e18));
    EXPECT_EQ(all.ids, (std::vector<std::string>{"huge", "small"}));
    EXPECT_GT(all.visitedCellCount, PlotViewportIndex::kMaxCellsPerRect);
    // A NaN frame is never found; an infinite query considers every entry.
    auto inf = index.query(CGRect(0, 0, INFINITY, 10));
    // "small" starts at y 10, just where the query ends; frames that only touch do not intersect.
    EXPECT_EQ(inf.ids, (std::vector<std::string>{"huge"}));
    EXPECT_EQ(inf.candidateCount, 3);
    // Coordinates beyond 64-bit cell numbers neither wrap nor loop.
    index.insert(item("far", 1e300, -1e300, 1e300, 1e300), 3);
    EXPECT_EQ(index.count(), 4);
}

}  // namespace
