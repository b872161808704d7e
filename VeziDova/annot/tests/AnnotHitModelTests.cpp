// The whole-page hit index: building, updating, the topmost hit, and shapes
// that stay out of the grid.
// ctest-labels: annot

#include "VeziDova/annot/AnnotHitModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/annot/tests/AnnotStoreFixtures.h"
#include "testsupport/FakeFonts.h"

namespace {

using namespace annotfixtures;
using HitShape = AnnotHitModel::HitShape;

// Builds hit shapes by hand, indexes them in a grid of 80-unit cells and checks which id a point
// answers with. Later shapes lie above earlier ones, and the hit reach grows as the zoom shrinks.
// Shapes too large for the grid go to a separate list that the same queries consult, and update
// moves a shape between the two. A seeded random page compares the index with a plain test of
// every shape, and the last test takes its shapes from a store.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The hit tolerance is half of hitBase over the zoom: 14 gives 7 at zoom 1 and 28 at zoom 0.25.
HitShape box(std::string id, double x, double y, double w, double h, bool filled = true, double hitBase = 14) {
    HitShape s;
    s.id = std::move(id);
    s.kind = HitShape::Kind::rect;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    s.filled = filled;
    s.hitBase = hitBase;
    return s;
}

// An empty result means no hit, which lets the tests compare against nullopt directly.
std::optional<std::string> hitId(const AnnotHitModel& m, double x, double y, double zoom = 1) {
    const auto r = m.hitAt(x, y, zoom);
    if (!r) return std::nullopt;
    return r->id;
}

TEST(AnnotHitModelTest, EmptyModelAnswersNothing) {
    AnnotHitModel m;
    EXPECT_FALSE(m.hitAt(0, 0, 1));
    m.build({});
    EXPECT_FALSE(m.hitAt(0, 0, 1));
    EXPECT_EQ(m.count(), 0u);
    // 14 is the value held even with no shapes.
    EXPECT_EQ(m.maxHitBase(), 14);
}

TEST(AnnotHitModelTest, TopmostShapeWinsAndDuplicatesMapToTheLater) {
    std::vector<HitShape> shapes;
    for (int i = 0; i < 10; ++i) shapes.push_back(box("s" + std::to_string(i), 1000.0 * i, 0, 10, 10));
    // Indices 3, 7 and 8 are replaced. The new "s0" at index 8 repeats the id at index 0, and
    // "high" lies above "low" where they overlap.
    shapes[3] = box("low", 0, 0, 50, 50);
    shapes[7] = box("high", 20, 20, 50, 50);
    shapes[8] = box("s0", 500, 500, 10, 10);
    AnnotHitModel m;
    m.build(shapes);
    EXPECT_EQ(hitId(m, 30, 30), "high");
    // The first "s0" covers this point as well, but "low" has the higher index. "high" starts at
    // 20, out of reach even with the tolerance of 7.
    EXPECT_EQ(hitId(m, 5, 5), "low");
    const auto r = m.hitAt(30, 30, 1);
    EXPECT_EQ(r->bboxDesign, CGRect(20, 20, 50, 50));
    EXPECT_EQ(m.bboxForId("s0"), CGRect(500, 500, 10, 10)) << "a repeated id maps to its last index";
    EXPECT_EQ(hitId(m, 5, 5000), std::nullopt);
    EXPECT_EQ(hitId(m, 505, 505), "s0");
    EXPECT_FALSE(m.bboxForId("missing"));
}

TEST(AnnotHitModelTest, CellRadiusAndPlacement) {
    const HitShape s = box("a", 0, 0, 10, 10);
    const auto range = AnnotHitModel::gridCellRange(s, AnnotHitModel::shapeBounds(s));
    ASSERT_TRUE(range);
    // Grown by 11, the box spans -11 to 21, which touches cells -1 and 0 on each axis, so the
    // shape is entered in 2 × 2 = 4 cells.
    EXPECT_EQ(*range, (AnnotHitModel::CellRange{-1, 0, -1, 0})) << "the box grows by 11 on every side";
    AnnotHitModel m;
    m.build({s});
    EXPECT_EQ(m.gridCellCount(), 4u);
    EXPECT_EQ(hitId(m, 10 + 27, 5, 0.25), "a") << "the tolerance is 28 at zoom 0.25";
    EXPECT_EQ(hitId(m, 10 + 29, 5, 0.25), std::nullopt);
    // x = 709 lies in cell 8 and the shape reaches up to cell 0, so the query only just finds it.
    EXPECT_EQ(hitId(m, 10 + 699, 5, 0.01), "a") << "8 cells out, within the tolerance of 700";
}

TEST(AnnotHitModelTest, QueryRadiusInCells) {
    struct Case {
        double maxHitBase, zoom;
        int64_t cells;
    };
    // At zoom 0.01 the tolerance of 700 would need 9 cells, but the radius is capped at 8, as it
    // is for values that overflow. A zoom that is negative or not a number counts as 1, and an
    // infinite zoom leaves no tolerance and so no extra cells.
    const Case cases[] = {{14, 1, 1},   {14, 0.25, 1},   {14, 0.01, 8},  {14, kNaN, 1},
                          {14, -2, 1},  {14, kInf, 0},   {1e300, 1e-300, 8}, {kInf, 1, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(AnnotHitModel::cellRadius(c.maxHitBase, c.zoom), c.cells) << c.maxHitBase << " @" << c.zoom;
}

TEST(AnnotHitModelTest, RotatedShapesAreBoxedTurned) {
    HitShape s = box("r", 0, 0, 100, 20);
    s.rotationDeg = 90;
    s.rotationCenter = {50, 10};
    const CGRect b = AnnotHitModel::shapeBounds(s);
    // The quarter turn swaps the half extents 50 and 10 about (50, 10), giving x 40 to 60 and y
    // -40 to 60.
    EXPECT_NEAR(b.origin.x, 40, 1e-9);
    EXPECT_NEAR(b.origin.y, -40, 1e-9);
    EXPECT_NEAR(b.size.width, 20, 1e-9);
    EXPECT_NEAR(b.size.height, 100, 1e-9);
    HitShape empty;
    // A polygon without points gets an empty box at its x and y.
    empty.kind = HitShape::Kind::polygon;
    empty.x = 7;
    empty.y = 9;
    EXPECT_EQ(AnnotHitModel::shapeBounds(empty), CGRect(7, 9, 0, 0));
}

TEST(AnnotHitModelTest, UpdateMovesOneShapeOrRefuses) {
    AnnotHitModel m;
    m.build({box("a", 0, 0, 10, 10), box("b", 100, 100, 10, 10)});
    // An empty update has nothing to refuse and succeeds.
    EXPECT_TRUE(m.update({}, {}));
    EXPECT_FALSE(m.update({"zzz"}, {box("zzz", 0, 0, 1, 1)})) << "not held";
    // A refused update must leave the index as it was, so the old place still answers on the next
    // line.
    EXPECT_FALSE(m.update({"a"}, {box("b", 0, 0, 1, 1)})) << "no new shape for it";
    EXPECT_EQ(hitId(m, 5, 5), "a") << "nothing changed";
    EXPECT_TRUE(m.update({"a"}, {box("a", 5000, 5000, 10, 10, true, 40)}));
    EXPECT_EQ(hitId(m, 5, 5), std::nullopt);
    EXPECT_EQ(hitId(m, 5005, 5005), "a");
    EXPECT_EQ(m.maxHitBase(), 40);
    EXPECT_TRUE(m.update({"a"}, {box("a", 0, 0, 10, 10)}));
    // A value that is too large only makes queries look at more cells; one that is too small would
    // miss shapes.
    EXPECT_EQ(m.maxHitBase(), 40) << "never shrinks in place";
    // b grown by 11 spans 89 to 121, which lies wholly in cell 1 on both axes.
    EXPECT_EQ(m.gridCellCount(), 4u + 1) << "the far cells were emptied; b sits in one cell";
    m.reset();
    EXPECT_EQ(m.count(), 0u);
    EXPECT_FALSE(m.hitAt(5, 5, 1));
}

// Mend: a shape covering more than 1,024 cells, or cells beyond 64 bits, is
// kept in a list every query tests rather than in millions of map cells.
TEST(AnnotHitModelTest, HugeShapesStayOutOfTheGrid) {
    struct Case {
        const char* what;
        HitShape shape;
        double qx, qy;
        bool everywhere;
    };
    // Grown by 11, the first box spans -7 to 2465, or cells -1 to 30, which is 32 each way. The
    // next is 80 wider and takes 33 columns, 1,056 cells in all. The wide stroke has a tolerance
    // of 500,000, so a point 400,000 above its box still hits.
    const Case cases[] = {
        // 32 × 32 = 1,024 cells still go to the grid; one more column does not.
        {"1,024 cells", box("g", 4, 4, 31 * 80 - 30, 31 * 80 - 30), 100, 100, false},
        {"1,056 cells", box("g", 4, 4, 32 * 80 - 30, 31 * 80 - 30), 100, 100, true},
        {"a box of 10^6 units", box("g", 0, 0, 1e6, 1e6), 5e5, 5e5, true},
        {"a stroke of 10^6 units", box("g", 0, 0, 10, 10, false, 1e6), 5, -4e5, true},
        {"beyond the 64-bit cells", box("g", 1e300, 0, 10, 10), 1e300 + 5, 5, true},
    };
    for (const Case& c : cases) {
        AnnotHitModel m;
        m.build({box("near", 0, 0, 1, 1), c.shape});
        EXPECT_EQ(m.everywhere().size(), c.everywhere ? 1u : 0u) << c.what;
        // "near" takes 4 cells of its own, and the other shape may add 1,024 at most.
        EXPECT_LE(m.gridCellCount(), 4u + 1024) << c.what;
        EXPECT_EQ(hitId(m, c.qx, c.qy), "g") << c.what;
        // Moving it back to a small box puts it in the grid again.
        EXPECT_TRUE(m.update({"g"}, {box("g", 300, 300, 5, 5)})) << c.what;
        // The update must also take the shape off the list, or the old entry would go on being
        // tested.
        EXPECT_TRUE(m.everywhere().empty()) << c.what;
        EXPECT_EQ(hitId(m, 302, 302), "g") << c.what;
        EXPECT_EQ(hitId(m, c.qx, c.qy), std::nullopt) << c.what;
    }
}

TEST(AnnotHitModelTest, QueriesThatAreNotFiniteAnswerNothing) {
    AnnotHitModel m;
    // "huge" covers every finite point near the origin, so the misses below come from the bad
    // coordinate alone.
    m.build({box("huge", -1e6, -1e6, 2e6, 2e6), box("a", 0, 0, 10, 10)});
    for (double bad : {kNaN, kInf, -kInf}) {
        EXPECT_FALSE(m.hitAt(bad, 5, 1)) << bad;
        EXPECT_FALSE(m.hitAt(5, bad, 1)) << bad;
    }
    EXPECT_EQ(hitId(m, 5, 5, kNaN), "a") << "a zoom that is not a number counts as 1";
    EXPECT_EQ(hitId(m, 1e18, 1e18), std::nullopt) << "far outside every cell";
}

// The index must answer exactly what testing every shape from the top down
// answers, with strokes wide enough to reach several cells past the query's
// own and shapes moved in place. The zooms stay where the query radius is
// not held at 8 cells (at 0.01 the index deliberately looks no further).
TEST(AnnotHitModelTest, AnswersEqualTestingEveryShape) {
    // The fixed seed gives the same sequence of numbers on every run of the test.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-500, 1500), size(0, 120), unit(0, 1);
    std::vector<HitShape> shapes;
    for (int i = 0; i < 1500; ++i) {
        HitShape s = box("s" + std::to_string(i), pos(rng), pos(rng), size(rng), size(rng), unit(rng) < 0.3,
                         14 + 300 * unit(rng) * unit(rng) * unit(rng));
        const double kind = unit(rng);
        // About a fifth each become lines, ellipses and turned boxes; the rest stay plain boxes.
        if (kind < 0.2) {
            s.kind = HitShape::Kind::line;
            s.ax = s.x;
            s.ay = s.y;
            s.bx = s.x + s.w;
            s.by = s.y - s.h;
        } else if (kind < 0.4) {
            s.kind = HitShape::Kind::ellipse;
        } else if (kind < 0.6) {
            s.rotationDeg = 360 * unit(rng);
            s.rotationCenter = {s.x + s.w / 2, s.y + s.h / 2};
        }
        shapes.push_back(std::move(s));
    }
    AnnotHitModel m;
    m.build(shapes);
    // boxes runs parallel to shapes by index and has to be refreshed with every move.
    std::vector<CGRect> boxes;
    for (const HitShape& s : shapes) boxes.push_back(AnnotHitModel::shapeBounds(s));
    auto check = [&](const char* phase) {
        for (int q = 0; q < 400; ++q) {
            const double x = pos(rng), y = pos(rng);
            // The widest hitBase is below 314, so at zoom 0.3 the tolerance stays under 524, or 7
            // cells, short of the cap.
            for (double zoom : {0.3, 0.5, 0.9, 1.0, 3.0}) {
                std::optional<std::string> want;
                // Counting down meets the topmost shape first. The test comes before the
                // decrement, so the unsigned index stops cleanly at 0.
                for (size_t i = shapes.size(); i-- > 0;) {
                    if (AnnotHitModel::hitTest(shapes[i], boxes[i], x, y, zoom)) {
                        want = shapes[i].id;
                        break;
                    }
                }
                ASSERT_EQ(hitId(m, x, y, zoom), want) << phase << " at " << x << "," << y << " zoom " << zoom;
            }
        }
    };
    check("built");
    for (int k = 0; k < 200; ++k) {
        // The remainder keeps the index in range even if the product rounds up to the size.
        const size_t i = static_cast<size_t>(unit(rng) * static_cast<double>(shapes.size())) % shapes.size();
        shapes[i].x = pos(rng);
        shapes[i].y = pos(rng);
        shapes[i].ax = shapes[i].x;
        shapes[i].ay = shapes[i].y;
        // The centre has to move along, or a turned shape would swing round its old place.
        shapes[i].rotationCenter = {shapes[i].x + shapes[i].w / 2, shapes[i].y + shapes[i].h / 2};
        ASSERT_TRUE(m.update({shapes[i].id}, {shapes[i]}));
        boxes[i] = AnnotHitModel::shapeBounds(shapes[i]);
    }
    check("moved");
}

// Text shapes take their size from a layout, which needs the fake fonts.
class AnnotHitModelStoreTest : public testsupport::FakeFontTest {};

TEST_F(AnnotHitModelStoreTest, ShapesFromAStoreCarryTextSizes) {
    AnnotStore store;
    store.apply({textRecord("t", "hello", 10, 10), rectRecord("r", 100, 100, 20, 20)}, {});
    const auto shapes = AnnotHitModel::shapesFromStore({"t", "missing", "r"}, store);
    // The id that the store doesn't hold is skipped, and the others keep their order.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].kind, HitShape::Kind::quad);
    const auto size = store.textBoxSize("t");
    // Point 2 is the corner opposite the anchor at (10, 10), so it shows that the measured text
    // size went into the shape.
    EXPECT_NEAR(shapes[0].points[2].x, 10 + size->first, 1e-9);
    EXPECT_NEAR(shapes[0].points[2].y, 10 + size->second, 1e-9);
    EXPECT_FALSE(AnnotHitModel::shapeFromStore("missing", store));
    AnnotHitModel m;
    m.build(shapes);
    EXPECT_EQ(hitId(m, 12, 12), "t");
    EXPECT_EQ(hitId(m, 101, 110), "r");
}

}  // namespace
