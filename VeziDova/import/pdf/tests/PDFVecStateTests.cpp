// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFVecState.h"

#include "VeziDova/geometry/PolygonIntersect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

VecState page(int64_t rotation = 0) { return VecState(CGRect(0, 0, 612, 792), rotation); }

bool clipShows(const VecState& s, CGPoint p) {
    if (!s.gstate.clip) return true;
    for (const auto& ring : *s.gstate.clip)
        if (ring.points.size() >= 3 && PolygonIntersect::pointInPolygon(p, ring.points)) return true;
    return false;
}

TEST(PDFVecState, PathOperatorsWithoutACurrentPointStartASubpath) {
    auto s = page();
    s.lineTo(1, 2);
    ASSERT_EQ(s.path.size(), 1u);
    EXPECT_EQ(s.path[0].commands, std::vector<PathCommand>{PathCommand::move({1, 2})});
    s.path.clear();
    s.curveTo(1, 1, 2, 2, 3, 3);
    s.curveV(0, 0, 5, 5);
    ASSERT_EQ(s.path.size(), 1u);
    EXPECT_EQ(s.path[0].commands[0], PathCommand::move({3, 3}));
    EXPECT_EQ(s.path[0].commands[1], PathCommand::curve({3, 3}, {0, 0}, {5, 5}));
    s.closePath();
    s.lineTo(9, 9);
    EXPECT_EQ(s.path.size(), 1u);
    EXPECT_TRUE(s.path[0].closed);
    EXPECT_EQ(s.path[0].points.back(), CGPoint(9, 9));
}

// A path built after others were painted and cleared holds only what it was
// given: no point, command or closing of a subpath before it comes back,
// whether the earlier subpaths were small, large or closed.
TEST(PDFVecState, PathsAfterClearedOnesHoldOnlyTheirOwn) {
    auto s = page();
    for (const int points : {3, 200, 5}) {
        for (int sub = 0; sub < 3; ++sub) {
            s.moveTo(100 + sub, 100);
            for (int k = 1; k < points; ++k) s.lineTo(100 + sub, 100 + k);
            s.closePath();
        }
        s.clearPath();
    }
    std::vector<VecState::Subpath> used;
    used.push_back({{{7, 7}, {8, 8}}, {PathCommand::move({7, 7}), PathCommand::line({8, 8})}, true});
    s.recycleSubpaths(std::move(used));
    EXPECT_TRUE(used.empty());
    for (int sub = 0; sub < 5; ++sub) {
        s.moveTo(sub, 0);
        if (sub % 2) s.lineTo(sub, 1);
    }
    ASSERT_EQ(s.path.size(), 5u);
    for (int sub = 0; sub < 5; ++sub) {
        const VecState::Subpath& p = s.path[size_t(sub)];
        std::vector<PathCommand> commands{PathCommand::move({double(sub), 0})};
        if (sub % 2) commands.push_back(PathCommand::line({double(sub), 1}));
        EXPECT_EQ(p.commands, commands) << sub;
        EXPECT_EQ(p.points.size(), commands.size()) << sub;
        EXPECT_FALSE(p.closed) << sub;
    }
    EXPECT_EQ(s.pathPointCount(), 7u);
}

TEST(PDFVecState, RectangleAndTransform) {
    auto s = page();
    s.concatenate({1, 0, 0, 1, 50, 50});
    s.concatenate({2, 0, 0, 2, 0, 0});  // scaled, then moved
    s.rect(0, 0, 10, -5);
    ASSERT_EQ(s.path.size(), 1u);
    EXPECT_EQ(s.path[0].points, (std::vector<CGPoint>{{50, 50}, {70, 50}, {70, 40}, {50, 40}}));
    EXPECT_EQ(s.path[0].commands.size(), 4u);
    EXPECT_TRUE(s.path[0].closed);
}

TEST(PDFVecState, RotationAndLayoutPoints) {
    EXPECT_EQ(page(-90).pageRotation, 270);
    EXPECT_EQ(page(45).pageRotation, 45);
    EXPECT_EQ(page(90).pageToLayoutPoint({0, 792}), CGPoint(792, 0));
    EXPECT_EQ(page(0).pageToLayoutPoint({0, 792}), CGPoint(0, 0));
    EXPECT_EQ(page(45).pageToLayoutPoint({10, 20}), CGPoint(10, 772));
    EXPECT_EQ(page(180).pageToLayoutPoint({10, 20}), CGPoint(602, 20));
    EXPECT_EQ(page(270).pageToLayoutPoint({10, 20}), CGPoint(772, 602));
}

// A list converted into room kept from a longer one holds exactly the
// points one by one give, bit for bit, on any box and turn of the page.
TEST(PDFVecState, LayoutPointsIntoKeptRoom) {
    const std::vector<CGPoint> many = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}};
    const std::vector<CGPoint> points = {{0.1, 0.7}, {-3.25, 1e-9}, {612.000001, 791.3}, {1e12, -1e-12}};
    const CGRect boxes[] = {CGRect(0, 0, 612, 792), CGRect(-30.5, 12.25, 595.3, 841.9), CGRect(100, 900, 500.5, -700.1)};
    for (const CGRect& box : boxes) {
        for (const int64_t rotation : {0, 45, 90, 180, 270, -90}) {
            const VecState s(box, rotation);
            std::vector<CGPoint> room;
            s.pageToLayoutPoints(many, room);
            s.pageToLayoutPoints(points, room);
            ASSERT_EQ(room.size(), points.size());
            for (size_t k = 0; k < points.size(); ++k) {
                const CGPoint one = s.pageToLayoutPoint(points[k]);
                EXPECT_EQ(std::bit_cast<uint64_t>(room[k].x), std::bit_cast<uint64_t>(one.x)) << rotation << " " << k;
                EXPECT_EQ(std::bit_cast<uint64_t>(room[k].y), std::bit_cast<uint64_t>(one.y)) << rotation << " " << k;
            }
            EXPECT_EQ(room, s.pageToLayoutPoints(points));
        }
    }
}

TEST(PDFVecState, SaveRestoreAndTheDepthBound) {
    auto budget = std::make_shared<PDFContentBudget>();
    budget->limits.maxSaveDepth = 2;
    VecState s(CGRect(0, 0, 10, 10), 0, budget);
    s.restore();  // nothing saved: unchanged
    EXPECT_EQ(s.gstate.lineWidth, 1);
    s.gstate.lineWidth = 2;
    s.save();
    s.gstate.lineWidth = 3;
    s.save();
    s.gstate.lineWidth = 4;
    s.save();  // beyond the bound: does nothing, nor does its restore
    s.gstate.lineWidth = 5;
    s.restore();
    EXPECT_EQ(s.gstate.lineWidth, 5);
    s.restore();
    EXPECT_EQ(s.gstate.lineWidth, 3);
    s.restore();
    EXPECT_EQ(s.gstate.lineWidth, 2);
}

void frame(VecState& s, bool reverseInner) {
    s.rect(0, 0, 100, 100);
    if (reverseInner) {
        s.rect(25, 75, 50, -50);  // wound the other way
    } else {
        s.rect(25, 25, 50, 50);
    }
}

// A frame clip shows its hole under even-odd, and under nonzero when the
// inner ring runs the other way; only same-wound rings under nonzero fill it.
TEST(PDFVecState, FrameClipsKeepTheirHole) {
    const struct {
        bool evenOdd;
        bool reverseInner;
        bool centreShown;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        auto s = page();
        frame(s, c.reverseInner);
        s.clip(c.evenOdd);
        s.endPath();
        ASSERT_TRUE(s.gstate.clip);
        EXPECT_TRUE(clipShows(s, {10, 10})) << c.evenOdd << c.reverseInner;
        EXPECT_EQ(clipShows(s, {50, 50}), c.centreShown) << c.evenOdd << c.reverseInner;
        EXPECT_FALSE(s.clipPending);
    }
}

TEST(PDFVecState, ClipsIntersect) {
    auto s = page();
    s.rect(0, 0, 100, 100);
    s.clip(false);
    s.endPath();
    // A concave L-shape goes through polygon intersection.
    s.moveTo(50, 50);
    s.lineTo(150, 50);
    s.lineTo(150, 60);
    s.lineTo(60, 60);
    s.lineTo(60, 150);
    s.lineTo(50, 150);
    s.clip(false);
    s.endPath();
    EXPECT_TRUE(clipShows(s, {55, 90}));
    EXPECT_TRUE(clipShows(s, {90, 55}));
    EXPECT_FALSE(clipShows(s, {80, 80}));
    EXPECT_FALSE(clipShows(s, {120, 55}));
    for (const auto& r : *s.gstate.clip) EXPECT_TRUE(r.commands.empty());
}

// Once nothing is visible, a later clip cannot bring content back before Q.
// What painting asks of a clip (its rings' boxes and kinds) is worked out
// once when the clip is set and travels with it through save and restore; a
// clip put in place by hand is worked out on each call.
TEST(PDFVecState, ClipRingsAreClassifiedWhenTheClipIsSet) {
    auto s = page();
    EXPECT_FALSE(s.clipRings());
    s.rect(10, 20, 30, 40);
    s.clip(false);
    s.endPath();
    const PDFClipRings square = s.clipRings();
    ASSERT_TRUE(square);
    ASSERT_EQ(square->size(), 1u);
    EXPECT_TRUE((*square)[0].axisAlignedRect);
    EXPECT_TRUE((*square)[0].convex);
    EXPECT_EQ((*square)[0].box, CGRect(10, 20, 30, 40));
    EXPECT_EQ(s.clipRings().get(), square.get());
    s.save();
    s.moveTo(10, 20);
    s.lineTo(40, 20);
    s.lineTo(40, 30);
    s.lineTo(20, 30);
    s.lineTo(20, 60);
    s.lineTo(10, 60);
    s.clip(false);
    s.endPath();
    const PDFClipRings ell = s.clipRings();
    ASSERT_TRUE(ell && ell->size() == 1);
    EXPECT_FALSE((*ell)[0].axisAlignedRect);
    EXPECT_FALSE((*ell)[0].convex);
    s.restore();
    EXPECT_EQ(s.clipRings().get(), square.get());
    s.gstate.clip = std::make_shared<const std::vector<VecState::Subpath>>(
        std::vector<VecState::Subpath>{{{{0, 0}, {5, 0}, {0, 5}}, {}, true}, {{{0, 0}, {1, 1}}, {}, true}});
    const PDFClipRings byHand = s.clipRings();
    ASSERT_TRUE(byHand && byHand->size() == 1);  // the two-point ring bounds nothing
    EXPECT_TRUE((*byHand)[0].convex);
    EXPECT_FALSE((*byHand)[0].axisAlignedRect);
}

TEST(PDFVecState, AnEmptyClipStaysEmptyUntilRestore) {
    auto s = page();
    s.save();
    s.rect(0, 0, 10, 10);
    s.clip(false);
    s.endPath();
    s.rect(20, 20, 10, 10);
    s.clip(false);
    s.endPath();
    ASSERT_TRUE(s.gstate.clip);
    EXPECT_TRUE(s.gstate.clip->empty());
    s.rect(0, 0, 500, 500);
    s.clip(false);
    s.endPath();
    EXPECT_TRUE(s.gstate.clip->empty());
    s.restore();
    EXPECT_FALSE(s.gstate.clip);
}

TEST(PDFVecState, TwoPointClipIsKeptButTakesNoPartInIntersections) {
    auto s = page();
    s.moveTo(0, 0);
    s.lineTo(10, 10);
    s.clip(false);
    s.endPath();
    ASSERT_TRUE(s.gstate.clip);
    ASSERT_EQ(s.gstate.clip->size(), 1u);
    EXPECT_EQ((*s.gstate.clip)[0].points.size(), 2u);
}

TEST(PDFVecState, PointBoundKeepsTheOldClip) {
    auto budget = std::make_shared<PDFContentBudget>();
    budget->limits.maxPathPoints = 6;
    VecState s(CGRect(0, 0, 10, 10), 0, budget);
    s.rect(0, 0, 10, 10);
    s.clip(false);
    s.endPath();
    s.rect(0, 0, 5, 5);
    s.rect(0, 0, 2, 2);  // beyond the bound
    EXPECT_EQ(s.path.size(), 1u);
    s.clip(false);
    s.endPath();
    EXPECT_TRUE(clipShows(s, {8, 8}));
}

TEST(PDFVecState, OperandHelpers) {
    ContentScanner sc(PDFBytes{}, 3);
    for (int k = 0; k < 10; ++k) sc.push(PDFObj::makeNumber(k));
    sc.trim();
    EXPECT_EQ(sc.popNumbers(), (std::vector<double>{7, 8, 9}));
    sc.push(PDFObj::makeName("N"));
    sc.push(PDFObj::makeNumber(1));
    EXPECT_EQ(sc.popName(), std::nullopt);  // consumed anyway
    EXPECT_EQ(sc.popName(), "N");
    sc.push(PDFObj::makeNumber(1));
    EXPECT_EQ(sc.popArray(), std::nullopt);  // left in place
    EXPECT_EQ(sc.popNumber(), 1);
}

TEST(PDFVecState, FlattenAndConvexity) {
    const auto pts = flattenSubpath({{0, 0}, {3, 0}},
                                    {PathCommand::move({0, 0}), PathCommand::curve({1, 1}, {2, 1}, {3, 0})});
    EXPECT_EQ(pts.size(), 13u);
    EXPECT_EQ(pts.back(), CGPoint(3, 0));
    EXPECT_TRUE(isConvexRing({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(isConvexRing({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}}));
    EXPECT_FALSE(isConvexRing({{0, 0}, {1, 0}}));
}

}  // namespace

// Operands parsed ahead are taken where they start, once, in the stream's
// order; a place where none starts, or one passed by, gives none.
TEST(PDFVecState, ParsedOperandsAreTakenWhereTheyStart) {
    ContentScanner sc(PDFBytes{}, 8);
    for (size_t at : {4, 9, 20}) sc.parsedAhead.entries.push_back({at, at + 3, PDFObj::makeNumber(double(at))});
    EXPECT_FALSE(sc.takeParsed(2));
    const auto first = sc.takeParsed(4);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->end, 7u);
    EXPECT_EQ(first->value.asNumber(), 4);
    EXPECT_FALSE(sc.takeParsed(4));   // taken once
    EXPECT_FALSE(sc.takeParsed(12));  // 9 was passed by
    EXPECT_FALSE(sc.takeParsed(9));
    const auto last = sc.takeParsed(20);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->value.asNumber(), 20);
    EXPECT_FALSE(sc.takeParsed(30));
}

// The text state's font is looked up once and followed: another font, other
// tables under the same names (a form's), and the page's tables put back
// each give their own entries.
TEST(PDFVecState, TextFontFollowsTheFontAndTheTablesInForce) {
    const auto tables = [](const char* base, bool twoByte) {
        auto t = std::make_shared<PDFFontTables>();
        t->fontBaseFontName["F1"] = base;
        t->fontWidthMaps["F1"] = std::make_shared<PDFCodeWidthMap>();
        if (twoByte) t->fontTwoByte.insert("F1");
        t->fontType3["F2"] = nullptr;
        return std::shared_ptr<const PDFFontTables>(t);
    };
    const auto page = tables("Alpha", false);
    VecState s(CGRect(0, 0, 100, 100), 0);
    s.useFonts(page);
    s.gstate.textFontResource = "F1";
    ASSERT_TRUE(s.textFont().baseFontName);
    EXPECT_EQ(*s.textFont().baseFontName, "Alpha");
    EXPECT_FALSE(s.textFont().twoByte);
    EXPECT_TRUE(s.textFont().widths);
    EXPECT_FALSE(s.textFont().type3);
    s.gstate.textFontResource = "F2";
    EXPECT_FALSE(s.textFont().baseFontName);
    EXPECT_TRUE(s.textFont().type3);  // listed, though with no font
    s.gstate.textFontResource = "F1";
    s.fonts = tables("Beta", true);
    ASSERT_TRUE(s.textFont().baseFontName);
    EXPECT_EQ(*s.textFont().baseFontName, "Beta");
    EXPECT_TRUE(s.textFont().twoByte);
    s.fonts = page;
    EXPECT_EQ(*s.textFont().baseFontName, "Alpha");
    EXPECT_FALSE(s.textFont().twoByte);
    s.fonts = nullptr;
    EXPECT_FALSE(s.textFont().baseFontName);
}

// What is parsed ahead is kept within a bound of the stream's bytes it
// spans: an operand that would pass it is left for the run to parse, and a
// smaller one after it still fits.
TEST(PDFVecState, OperandsParsedAheadAreKeptWithinABound) {
    PDFParsedOperands parsed;
    const size_t most = PDFParsedOperands::kMostBytes;
    parsed.keep(0, most - 100, PDFObj::makeNumber(1));
    parsed.keep(most - 100, most + 100, PDFObj::makeNumber(2));
    parsed.keep(most + 100, most + 150, PDFObj::makeNumber(3));
    parsed.keep(most + 150, most + 210, PDFObj::makeNumber(4));  // 60 bytes, 50 left
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].value.asNumber(), 1);
    EXPECT_EQ(parsed.entries[1].value.asNumber(), 3);
    EXPECT_EQ(parsed.bytes, most - 50);
}
