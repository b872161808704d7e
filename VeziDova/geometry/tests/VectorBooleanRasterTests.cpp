// ctest-labels: booleans
// The raster union and decomposition: grid sizing and its cap, labels for any
// number of shapes, tracing, outlines, the filled-shapes image; the span
// filler and the one-pass tracer held against the plain per-row and
// per-label loops; the same result on any thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBooleanRaster.h"
#include "VeziDova/geometry/tests/ShapeFixtures.h"
#include "base/Dispatch.h"

using namespace ShapeFixtures;
using VectorBoolean::Contour;

namespace {

// The annotation must have a node list and every node both coordinates, since they are
// dereferenced unchecked. Curve handles are left out, so the points give the exact outline just
// where the nodes are plain corners.
std::vector<CGPoint> nodePoints(const Annotation& a) {
    std::vector<CGPoint> out;
    for (const BezierNode& n : *a.nodes) out.emplace_back(*n.x, *n.y);
    return out;
}

// The sign is kept, so an expected positive area also checks direction: an outline running
// clockwise on the page comes out positive.
double nodeArea(const Annotation& a) { return PolygonMath::signedArea(nodePoints(a)); }

TEST(VectorBooleanRaster, TwoRectangleUnion) {
    const std::vector<Annotation> shapes = {rect(0, 0, 100, 100), rect(50, 50, 100, 100)};
    const auto grid = VectorBoolean::rasterGrid(shapes);
    ASSERT_TRUE(grid.has_value());
    // The bounds span 0…150, so 150 × 4 = 600 cells plus 8 of margin. The origin of -1 puts one
    // unit, or 4 of those cells, before the shapes.
    EXPECT_EQ(grid->width, 608);
    EXPECT_EQ(grid->height, 608);
    EXPECT_EQ(grid->originX, -1);
    EXPECT_EQ(grid->originY, -1);
    EXPECT_EQ(grid->scale, 4);

    const auto u = VectorBoolean::combineByRaster("union", shapes);
    ASSERT_EQ(u.size(), 1u);
    // Clockwise on the page from (0, 0), all corners.
    EXPECT_EQ(nodePoints(u[0]), (std::vector<CGPoint>{{0, 0}, {100, 0}, {100, 50}, {150, 50}, {150, 150}, {50, 150},
                                                      {50, 100}, {0, 100}}));
    for (const BezierNode& n : *u[0].nodes) EXPECT_EQ(n.mode, "corner");
    EXPECT_EQ(u[0].type, "bezier");
    EXPECT_EQ(u[0].closed, true);
    EXPECT_EQ(u[0].fillColor, "transparent");
    EXPECT_EQ(u[0].color, "#000000");
    EXPECT_EQ(u[0].size, 2);

    // First only, second only, both: the labels 1, 2, 3.
    const auto d = VectorBoolean::combineByRaster("decompose", shapes);
    ASSERT_EQ(d.size(), 3u);
    // The first square less the overlap: 10000 - 50 × 50 = 7500.
    EXPECT_DOUBLE_EQ(nodeArea(d[0]), 7500);
    // What the second square has alone is an L. Its top row, y = 50, belongs to the overlap up to
    // x = 100, so the outline starts there, at the left end of the topmost row.
    EXPECT_EQ(nodePoints(d[1]).front(), CGPoint(100, 50));
    EXPECT_DOUBLE_EQ(nodeArea(d[2]), 2500);
}

TEST(VectorBooleanRaster, RegionsAndHoles) {
    // Apart: one outline each.
    EXPECT_EQ(VectorBoolean::combineByRaster("union", {rect(0, 0, 10, 10), rect(50, 0, 10, 10)}).size(), 2u);
    // A frame of four bars: the outer outline and the hole, both positive.
    const auto frame = VectorBoolean::combineByRaster(
        "union", {rect(0, 0, 100, 10), rect(90, 0, 10, 100), rect(0, 90, 100, 10), rect(0, 0, 10, 100)});
    ASSERT_EQ(frame.size(), 2u);
    // The bars enclose 10…90 both ways, so the hole is 80 × 80 = 6400 inside the outer 100 × 100.
    EXPECT_DOUBLE_EQ(nodeArea(frame[0]), 10000);
    EXPECT_DOUBLE_EQ(nodeArea(frame[1]), 6400);
    // Under 4 square design pixels nothing is left.
    EXPECT_TRUE(VectorBoolean::combineByRaster("union", {rect(0, 0, 1.5, 1.5), rect(0.5, 0, 1, 1)}).empty());
    // Bounds without height, and shapes without bounds.
    EXPECT_TRUE(VectorBoolean::combineByRaster("union", {polygon({{0, 5}, {10, 5}, {20, 5}}), polygon({{3, 5}, {4, 5}, {9, 5}})}).empty());
    // Lines and texts give the raster nothing to cover, so even two of them leave no grid and no
    // result.
    EXPECT_TRUE(VectorBoolean::combineByRaster("union", {box("line", 0, 0, 10, 10), box("text", 0, 0, 5, 5)}).empty());
}

TEST(VectorBooleanRaster, GridScale) {
    const struct {
        double side;
        double scale;
    } cases[] = {{100, 4}, {550, 4}, {1000, 2.2}, {2200, 1}, {3000, 1}};
    // The expected scales are 2200 cells over the longer side, held between 1 and 4: 2200 / 550 =
    // 4, 2200 / 1000 = 2.2, and 2200 / 3000 would fall below 1 and stays at 1.
    for (const auto& c : cases) {
        const auto g = VectorBoolean::rasterGrid({rect(0, 0, c.side, 10)});
        ASSERT_TRUE(g.has_value());
        EXPECT_DOUBLE_EQ(g->scale, c.scale) << c.side;
    }
    // 3000 across keeps one cell per design pixel: 3008 × 3008 cells.
    const auto big = VectorBoolean::rasterGrid({rect(0, 0, 3000, 3000)});
    EXPECT_EQ(big->width * big->height, 3008 * 3008);
}

TEST(VectorBooleanRaster, LargeSelectionStaysWithinTheCellCap) {
    const std::vector<Annotation> shapes = {rect(0, 0, 30000, 50000), rect(20000, 10000, 30000, 40000)};
    const auto g = VectorBoolean::rasterGrid(shapes);
    ASSERT_TRUE(g.has_value());
    EXPECT_LE(g->width * g->height, VectorBoolean::kMaxGridCells);
    // The floor of one cell per unit gives way here: the bounds are 50000 × 50000, and the cap on
    // cells wins over the scale. The next check makes sure the cap is nearly used up, so that no
    // resolution is given away.
    EXPECT_LT(g->scale, 1);
    EXPECT_GT(g->width * g->height, VectorBoolean::kMaxGridCells * 99 / 100);
    const auto u = VectorBoolean::combineByRaster("union", shapes);
    ASSERT_EQ(u.size(), 1u);
    // Both areas less the overlap, x 20000…30000 by y 10000…50000. Cells are larger than a unit at
    // this scale and corners snap to them, hence a tolerance instead of an exact area.
    EXPECT_NEAR(nodeArea(u[0]), 30000.0 * 50000 + 30000.0 * 40000 - 10000.0 * 40000, 30000.0 * 50000 * 1e-3);

    // A long thin selection is bounded along its length too.
    const auto thin = VectorBoolean::rasterGrid({rect(0, 0, 10, 1e9), rect(0, 0, 5, 5)});
    ASSERT_TRUE(thin.has_value());
    // The cell cap alone would not bound this one, since its width is almost nothing. With the
    // height at its limit, the 10 units across shrink to a fraction of a cell, rounded up to 1,
    // and the 8 margin cells make 9.
    EXPECT_EQ(thin->height, VectorBoolean::kMaxGridSide);
    EXPECT_EQ(thin->width, 9);
}

TEST(VectorBooleanRaster, EveryShapeCountsBeyondThirtyTwo) {
    // Forty rectangles, each overlapping the next.
    std::vector<Annotation> chain;
    // Shape i covers x from 10i to 10i + 15, so neighbours share 5 units and shapes two apart do
    // not meet. The last ends at 405, which gives the union 405 × 10 = 4050.
    for (int i = 0; i < 40; ++i) chain.push_back(rect(i * 10, 0, 15, 10));
    const auto u = VectorBoolean::combineByRaster("union", chain);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_DOUBLE_EQ(nodeArea(u[0]), 4050);

    // Each shape alone and each overlap of neighbours, in the order of the
    // labels read as numbers: {0}, {1}, {0, 1}, {2}, {1, 2}, {3}, …
    const auto d = VectorBoolean::combineByRaster("decompose", chain);
    // 40 regions of one shape and 39 of two neighbours. A set reads as a number with bit i for
    // shape i, so {0, 1} = 3 comes after {1} = 2. Shapes past the 32nd need their own bits, or
    // regions would merge.
    ASSERT_EQ(d.size(), 79u);
    EXPECT_EQ(nodePoints(d[0]).front(), CGPoint(0, 0));
    EXPECT_EQ(nodePoints(d[1]).front(), CGPoint(15, 0));
    EXPECT_EQ(nodePoints(d[2]).front(), CGPoint(10, 0));
    EXPECT_EQ(nodePoints(d[77]).front(), CGPoint(395, 0));  // the fortieth alone
    // The last shape has no neighbour on its right, so it keeps 395…405, twice the width of the
    // inner ones.
    EXPECT_DOUBLE_EQ(nodeArea(d[77]), 100);
    EXPECT_EQ(nodePoints(d[78]).front(), CGPoint(390, 0));  // the last overlap
    EXPECT_DOUBLE_EQ(nodeArea(d[78]), 50);
}

TEST(VectorBooleanRaster, LabelOrderAsNumbers) {
    VectorBoolean::LabelMap m;
    m.width = 5;
    m.height = 1;
    // A label is an index into the sets, and label 0 is the empty set of uncovered cells. The sets
    // stand out of numeric order on purpose, so that returning the labels as stored would fail.
    m.sets = {{}, {0, 40}, {41}, {1}, {0, 1}, {2, 40}};
    // One row of five runs, each with its first cell, its last cell and its label; the last cell
    // is included, so {0, 0, 1} is one cell wide.
    m.rows = {{{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}}};
    // 2, 3, 1 + 2^40, 4 + 2^40, 2^41.
    const std::vector<uint32_t> want = {3, 4, 1, 5, 2};
    // Two sets compare by their highest member first: {0, 40} and {2, 40} tie on 40 and are
    // settled by 0 < 2, while {41} beats both with a single member.
    EXPECT_EQ(VectorBoolean::labelsInOrder(m), want);
}

TEST(VectorBooleanRaster, ShapeRings) {
    // A path of curves without "M" starts at the grid origin.
    const auto rings = VectorBoolean::shapeRings(bezier({cubic(0, 40, 40, 40, 40, 0)}), -10, -10, 2);
    ASSERT_EQ(rings.size(), 1u);
    // A curve gives 16 points, at t = 1/16 up to t = 1. Its starting point comes from a preceding
    // "M", so it is missing here.
    ASSERT_EQ(rings[0].size(), 16u);
    const double t = 1.0 / 16, s = 1 - t;
    // Control points are mapped to the grid first, (v + 10) × 2, so x = 0 becomes 20 and x = 40
    // becomes 100. The start adds no term because it is 0 in grid coordinates, not in page
    // coordinates.
    EXPECT_DOUBLE_EQ(rings[0][0].x, 3 * t * s * s * 20 + 3 * t * t * s * 100 + t * t * t * 100);
    EXPECT_EQ(rings[0].back(), CGPoint(100, 20));
    // Ellipses have 96 points; polygons of fewer than three points none.
    EXPECT_EQ(VectorBoolean::shapeRings(ellipse(0, 0, 10, 10), 0, 0, 1)[0].size(), 96u);
    // The third entry has a single coordinate and does not count as a point, which leaves two.
    EXPECT_TRUE(VectorBoolean::shapeRings(polygon({{0, 0}, {1, 1}, {2}}), 0, 0, 1).empty());
    // A turned polygon turns about its points' centre.
    Annotation p = polygon({{0, 0}, {10, 0}, {10, 20}, {0, 20}});
    p.rotation = 90;
    const auto turned = VectorBoolean::shapeRings(p, 0, 0, 1);
    // The centre is (5, 10). The corner (0, 0) lies at (-5, -10) from it, a quarter turn makes
    // that (10, -5), and the sum is (15, 5).
    EXPECT_NEAR(turned[0][0].x, 15, 1e-12);
    EXPECT_NEAR(turned[0][0].y, 5, 1e-12);
}

TEST(VectorBooleanRaster, FilledShapesImage) {
    Annotation filled = rect(0, 0, 5, 5), none = rect(5, 0, 5, 5), clear = rect(0, 5, 5, 5), absent = rect(5, 5, 5, 5);
    filled.fillColor = "#336699";
    none.fillColor = "none";
    clear.fillColor = "transparent";
    // Each shape fills one quarter of the 10 × 10 image. A filled shape is painted black whatever
    // its colour, and "none" counts as filled here; "transparent" and a missing fill leave the
    // white ground.
    const auto image = VectorBoolean::filledShapesImage({filled, none, clear, absent}, 0, 0, 10, 10, 1);
    ASSERT_EQ(image.width, 10);
    ASSERT_EQ(image.height, 10);
    // Reads the red byte of a pixel, which is enough to tell black from white.
    auto px = [&](int x, int y) { return image.rgba[static_cast<size_t>((y * 10 + x) * 4)]; };
    EXPECT_EQ(px(2, 2), 0);
    EXPECT_EQ(px(7, 2), 0);
    EXPECT_EQ(px(2, 7), 255);
    EXPECT_EQ(px(7, 7), 255);
    EXPECT_EQ(image.rgba[3], 255);
    // With nothing to draw the image still has its full size, 3 × 4 by 2 × 4 pixels, white and
    // opaque.
    const auto blank = VectorBoolean::filledShapesImage({clear}, 0, 0, 3, 2, 4);
    EXPECT_EQ(blank.width, 12);
    EXPECT_EQ(blank.height, 8);
    EXPECT_TRUE(std::all_of(blank.rgba.begin(), blank.rgba.end(), [](uint8_t b) { return b == 255; }));
}

TEST(VectorBooleanRaster, LargePageImageStaysWithinItsCap) {
    // An A0-sized page at 4 pixels per unit would be 160 megapixels.
    Annotation filled = rect(100, 100, 200, 200);
    filled.fillColor = "#000000";
    const auto image = VectorBoolean::filledShapesImage({filled}, 0, 0, 3370, 2384, 4);
    EXPECT_LE(image.width * image.height, VectorBoolean::kMaxImagePixels);
    // The image reports the scale it really used, which may be smaller than the one asked for.
    // Positions must be mapped with it, as the last check does.
    EXPECT_LT(image.scale, 4);
    EXPECT_EQ(static_cast<int64_t>(image.rgba.size()), image.width * image.height * 4);
    // The shape lands at the same fraction of the image.
    const int64_t x = static_cast<int64_t>(200 * image.scale), y = static_cast<int64_t>(200 * image.scale);
    // (200, 200) is the centre of the square, so rounding in the reduced scale cannot push the
    // sample off it.
    EXPECT_EQ(image.rgba[static_cast<size_t>((y * image.width + x) * 4)], 0);
}

// ------------------------------------------------------------ plain loops

// Per row, every edge of every ring tested and the crossings filled by the
// nonzero rule: the scan filler as first written, without an edge table.
std::vector<uint8_t> plainMask(const std::vector<std::vector<CGPoint>>& rings, int64_t W, int64_t H) {
    std::vector<uint8_t> mask(static_cast<size_t>(W * H), 0);
    for (int64_t r = 0; r < H; ++r) {
        // Rows are sampled at the centres of their cells, as columns are below.
        const double y = r + 0.5;
        std::vector<std::pair<double, int>> xs;
        for (const auto& ring : rings) {
            const size_t n = ring.size();
            if (n < 2) continue;
            for (size_t k = 1; k <= n; ++k) {
                // The index wraps at k = n, so a ring is closed by an edge from its last point to
                // its first.
                const CGPoint a = ring[k - 1], b = ring[k % n];
                // An edge owns its upper end but not its lower one. A vertex exactly on the sample
                // line is therefore counted once where the ring passes through, and a horizontal
                // edge fails both tests, which keeps the division below from dividing by zero.
                if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y)) {
                    xs.push_back({a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), b.y > a.y ? 1 : -1});
                }
            }
        }
        if (xs.size() < 2) continue;
        std::sort(xs.begin(), xs.end(), [](auto& p, auto& q) { return p.first < q.first; });
        int wsum = 0;
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            wsum += xs[j].second;
            // The winding number after crossing j holds up to crossing j + 1. Any nonzero sum is
            // inside, so two loops of the same direction fill their overlap as well.
            if (wsum == 0) continue;
            // The first cell whose centre is at or right of the crossing: 2.3 gives ceil(1.8) = 2
            // with centre 2.5, while 2.6 gives 3. The end uses the same rounding less one, so
            // spans that meet at a crossing neither overlap nor leave a gap.
            const int64_t c0 = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(xs[j].first - 0.5)));
            const int64_t c1 = std::min<int64_t>(W - 1, static_cast<int64_t>(std::ceil(xs[j + 1].first - 0.5)) - 1);
            for (int64_t c = c0; c <= c1; ++c) mask[static_cast<size_t>(r * W + c)] = 1;
        }
    }
    return mask;
}

// The tracer as first written: per label, a map from vertex to the vertices
// reached from it in insertion order, each contour starting at the source of
// the earliest edge still unused.
std::vector<Contour> plainTrace(const VectorBoolean::LabelMap& m, uint32_t value) {
    using V = std::pair<int32_t, int32_t>;
    std::map<V, std::vector<V>> out;
    std::vector<std::pair<V, V>> order;
    const int64_t W = m.width, H = m.height;
    auto lab = [&](int64_t c, int64_t r) { return m.at(c, r); };
    auto add = [&](V a, V b) {
        out[a].push_back(b);
        order.push_back({a, b});
    };
    for (int32_t r = 0; r < H; ++r) {
        for (int32_t c = 0; c < W; ++c) {
            if (lab(c, r) != value) continue;
            // A side is kept where the neighbour has another label or the grid ends. The four run
            // right, down, left and up, so the region stays on the right hand: outer outlines go
            // clockwise on the page and holes the other way.
            if (r == 0 || lab(c, r - 1) != value) add({c, r}, {c + 1, r});
            if (c == W - 1 || lab(c + 1, r) != value) add({c + 1, r}, {c + 1, r + 1});
            if (r == H - 1 || lab(c, r + 1) != value) add({c + 1, r + 1}, {c, r + 1});
            if (c == 0 || lab(c - 1, r) != value) add({c, r + 1}, {c, r});
        }
    }
    // Edges used up by an earlier contour are counted down here, so the outer loop skips them and
    // starts from the next unused one.
    std::map<std::pair<V, V>, int> remaining;
    for (const auto& e : order) ++remaining[e];
    std::vector<Contour> contours;
    for (const auto& e : order) {
        if (remaining[e] == 0) continue;
        const V S = e.first;
        Contour contour{S};
        V cur = S;
        // A cell adds at most 4 edges, so the limit of 8 per cell lies beyond any real contour and
        // just guarantees an end.
        for (int64_t i = 0; i < W * H * 8; ++i) {
            auto it = out.find(cur);
            if (it == out.end() || it->second.empty()) break;
            // Where two cells of the label touch at a corner, two edges leave that vertex. The one
            // added first is taken, and the fast tracer has to choose alike to give equal
            // contours.
            const V N = it->second.front();
            it->second.erase(it->second.begin());
            --remaining[{cur, N}];
            // The contour closes as soon as its start comes up again, and the start is not
            // repeated at the end.
            if (N == S) break;
            contour.push_back(N);
            cur = N;
        }
        if (contour.size() >= 4) contours.push_back(contour);
    }
    return contours;
}

std::vector<Annotation> randomShapes(std::mt19937_64& rng, int count, double extent) {
    // The draws follow in a fixed order, so a seed repeats its shapes. The standard leaves the
    // distribution's algorithm open, so another library may give other shapes for it.
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Annotation> shapes;
    for (int i = 0; i < count; ++i) {
        const double x = u(rng) * extent, y = u(rng) * extent, w = 5 + u(rng) * extent / 3, h = 5 + u(rng) * extent / 3;
        switch (i % 4) {
            case 0: shapes.push_back(rect(x, y, w, h, u(rng) * 90)); break;
            case 1: shapes.push_back(ellipse(x, y, w, h, u(rng) * 90)); break;
            case 2: {
                std::vector<std::vector<double>> pts;
                for (int k = 0; k < 7; ++k) pts.push_back({x + u(rng) * w, y + u(rng) * h});
                shapes.push_back(polygon(pts));  // may cross itself
                break;
            }
            default:
                shapes.push_back(bezier({move(x, y), cubic(x + w, y - h / 2, x + w, y + h, x + w / 2, y + h),
                                         quad(x - w / 2, y + h / 2, x, y)}));
        }
    }
    return shapes;
}

TEST(VectorBooleanRaster, SpanFillerMatchesThePlainRowLoop) {
    std::mt19937_64 rng(113);
    for (int round = 0; round < 40; ++round) {
        for (const Annotation& a : randomShapes(rng, 8, 60)) {
            // The plain loop gets its rings from shapeRings, so this test is about filling, not
            // flattening. The uneven origin and scale put edges at odd places in the cells, and a
            // shape reaching y = 85 lands near row (85 + 2.1) × 1.7 ≈ 148, past H, which tries the
            // clipping too.
            const auto rings = VectorBoolean::shapeRings(a, -3.3, -2.1, 1.7);
            const int64_t W = 150, H = 140;
            EXPECT_EQ(VectorBoolean::rasterizeShape(a, W, H, -3.3, -2.1, 1.7), plainMask(rings, W, H)) << round;
        }
    }
}

TEST(VectorBooleanRaster, OnePassTracingMatchesPerLabelTracing) {
    std::mt19937_64 rng(1131);
    for (int round = 0; round < 12; ++round) {
        const std::vector<Annotation> shapes = randomShapes(rng, 6, 40);
        const auto grid = VectorBoolean::rasterGrid(shapes);
        ASSERT_TRUE(grid.has_value());
        std::vector<std::vector<uint8_t>> masks;
        for (const Annotation& a : shapes) {
            masks.push_back(VectorBoolean::rasterizeShape(a, grid->width, grid->height, grid->originX, grid->originY, grid->scale));
        }
        const auto labels = VectorBoolean::coverageLabels(grid->width, grid->height, masks, "decompose");
        // Every cell carries the set of the shapes covering it.
        for (int64_t r = 0; r < grid->height; r += 3) {
            for (int64_t c = 0; c < grid->width; c += 3) {
                std::vector<uint32_t> covering;
                for (uint32_t j = 0; j < masks.size(); ++j) {
                    // Shapes are visited in rising order, so the sets in the label map have to be
                    // sorted the same way to compare equal.
                    if (masks[j][static_cast<size_t>(r * grid->width + c)]) covering.push_back(j);
                }
                ASSERT_EQ(labels.sets[labels.at(c, r)], covering) << c << "," << r;
            }
        }
        const std::vector<uint32_t> values = VectorBoolean::labelsInOrder(labels);
        // Guards against a round whose shapes hardly overlap, which would test little.
        ASSERT_GT(values.size(), 3u);
        const auto all = VectorBoolean::traceLabelsContours(labels, values);
        for (size_t k = 0; k < values.size(); ++k) {
            // Compares whole contours, so their order, starting points and direction must agree,
            // not just the areas.
            EXPECT_EQ(all[k], plainTrace(labels, values[k])) << "round " << round << " label " << values[k];
        }
    }
}

TEST(VectorBooleanRaster, SameResultOnAnyThreadCount) {
    std::mt19937_64 rng(7);
    const std::vector<Annotation> shapes = randomShapes(rng, 30, 300);
    base::setWorkerCountForTesting(1);
    const auto one = VectorBoolean::combineByRaster("decompose", shapes);
    base::setWorkerCountForTesting(8);
    const auto eight = VectorBoolean::combineByRaster("decompose", shapes);
    // The worker count is shared by the whole process. It is put back before the ASSERT, which
    // leaves the test on failure and would skip anything after it.
    base::setWorkerCountForTesting(0);
    // Two empty results would be equal and prove nothing.
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, eight);
}

}  // namespace
