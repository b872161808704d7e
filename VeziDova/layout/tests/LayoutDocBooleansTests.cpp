// ctest-labels: booleans
// The union, decomposition and PDF repair commands of the document: which
// shapes take part, where the results go, their ids, the selection and the
// undo steps.

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Result = LayoutDoc::VectorBooleanResult;
using Repair = LayoutDoc::PdfRepairOutcome;

// Replaces selSet on a copy of the active page and commits that copy. The ids are stored as given,
// of either kind; sel is not set here, and no undo step is recorded, so later checks on the undo
// stack count the commands' own steps.
void select(LayoutDoc& doc, std::vector<std::string> ids) {
    Layout p = doc.currentLayout();
    p.selSet = std::move(ids);
    doc.commitCurrentLayout(std::move(p));
}

Annotation styled(Annotation a, std::optional<std::string> stroke, std::optional<std::string> fill) {
    a.color = std::move(stroke);
    a.fillColor = std::move(fill);
    return a;
}

// Gives a path whose command list is present but empty, so it has no outline whatever the closed
// flag says. With closed false the union counts it out as ineligible; with closed true it gets as
// far as the geometry and fails there.
Annotation openPath(std::string id, bool closed) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    a.closed = closed;
    a.commands = std::vector<BezierCmd2>{};
    return a;
}

// Shoelace area of a straight-edged path's vertices.
double area(const Annotation& a) {
    // The last vertex pairs with the first through the modulo, so the path needs no closing
    // command. Every command must have both x and y, as they are read without a check; control
    // points are ignored. The sum's sign depends on the winding, hence the absolute value on
    // return.
    double twice = 0;
    const auto& c = *a.commands;
    for (size_t i = 0; i < c.size(); ++i) {
        const BezierCmd2& p = c[i];
        const BezierCmd2& q = c[(i + 1) % c.size()];
        twice += *p.x * *q.y - *q.x * *p.y;
    }
    return std::abs(twice) / 2;
}

TEST(LayoutDocBooleans, Eligibility) {
    LayoutDoc doc({page({rect("r1", 0, 0, 10, 10), openPath("b1", false),
                         polygon("p2", {{0, 0}, {5, 0}}), polygon("p3", {{2, 2}, {20, 2}, {2, 20}})},
                        {item("L1")})},
                  0);
    // Of the four, r1 alone can take part: b1 is open, p2 has two points and L1 is a plot item.
    // One shape is too few for a union, so the command stops before it records an undo step.
    select(doc, {"r1", "b1", "p2", "L1"});
    EXPECT_EQ(doc.applyVectorBoolean("union").kind, Result::Kind::ineligible);
    EXPECT_TRUE(doc.undoStack().empty());
    select(doc, {"r1", "p3"});
    EXPECT_EQ(doc.selectedBooleanShapes({"rect", "ellipse", "polygon", "bezier"}).size(), 2u);
    EXPECT_EQ(doc.applyVectorBoolean("union").kind, Result::Kind::committed);
}

TEST(LayoutDocBooleans, UnionGoesOnTopSelectedWithFreshIds) {
    LayoutDoc doc({page({rect("r1", 0, 0, 100, 100), rect("r2", 50, 50, 100, 100), rect("top", 500, 500)})}, 0);
    // None of the page's ids has the form a<number>, so the counter is set by hand; the union's
    // outline must then be a11.
    doc.aid = 10;
    select(doc, {"r1", "r2"});
    const Result r = doc.applyVectorBoolean("union");
    ASSERT_EQ(r, (Result{Result::Kind::committed, 1}));
    // The outline goes to the end of the list, above "top", although both sources lay below it.
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"top", "a11"}));
    EXPECT_EQ(doc.aid, 11);
    EXPECT_EQ(doc.activePage().selSetList(), std::vector<std::string>{"a11"});
    EXPECT_EQ(doc.activePage().sel, "a11");
    EXPECT_EQ(doc.undoStack().size(), 1u);
    // A single step brings back both sources in their old places and takes the outline away.
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"r1", "r2", "top"}));
}

TEST(LayoutDocBooleans, DecomposeGivesEveryPiece) {
    // The two 100 × 60 ellipses lie 50 apart and overlap between x = 50 and x = 100. That makes
    // three pieces: the left remainder, the shared lens and the right remainder.
    Annotation e1 = rect("e1", 0, 0, 100, 60);
    e1.type = "ellipse";
    Annotation e2 = rect("e2", 50, 0, 100, 60);
    e2.type = "ellipse";
    LayoutDoc doc({page({e1, e2})}, 0);
    select(doc, {"e1", "e2"});
    EXPECT_EQ(doc.applyVectorBoolean("decompose"), (Result{Result::Kind::committed, 3}));
    EXPECT_EQ(doc.activePage().selSetList().size(), 3u);
}

TEST(LayoutDocBooleans, FailuresWriteNothing) {
    // b1 is closed, so it passes the eligibility check, but its empty command list gives no
    // geometry to combine. The outcome is therefore bezierPairFailed and not ineligible.
    LayoutDoc doc({page({rect("r1", 0, 0, 5, 5), openPath("b1", true)})}, 0);
    select(doc, {"r1", "b1"});
    // Read after the selection is committed, so the comparison below covers the union command
    // alone.
    const int64_t epoch = doc.undoEpoch;
    EXPECT_EQ(doc.applyVectorBoolean("union").kind, Result::Kind::bezierPairFailed);
    EXPECT_EQ(doc.undoEpoch, epoch);
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"r1", "b1"}));

    // Here both shapes are valid, but their union measures just 1.2 × 1 units, too little for a
    // contour to be found.
    LayoutDoc tiny({page({rect("r1", 0, 0, 1, 1), rect("r2", 0.2, 0, 1, 1)})}, 0);
    select(tiny, {"r1", "r2"});
    EXPECT_EQ(tiny.applyVectorBoolean("union").kind, Result::Kind::noContourFound);
    EXPECT_TRUE(tiny.undoStack().empty());
}

// Shapes past the 32nd take part in the union like the others: none of them
// vanishes with the sources.
TEST(LayoutDocBooleans, FortyChainedRectanglesBecomeOneOutline) {
    std::vector<Annotation> rects;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        // Each rectangle starts 30 after the one before and is 40 wide, so neighbours share 10.
        // The one after next starts 60 further on and touches nothing, so no area is shared by
        // three and subtracting the 39 pair overlaps is exact.
        rects.push_back(rect("r" + std::to_string(i), 30.0 * i, (i % 2) * 10.0, 40, 40));
        ids.push_back(*rects.back().id);
    }
    LayoutDoc doc({page(rects)}, 0);
    select(doc, ids);
    const Result r = doc.applyVectorBoolean("union");
    ASSERT_EQ(r, (Result{Result::Kind::committed, 1}));
    const Annotation& u = doc.activePage().annotsList()[0];
    // 40 squares of 1600 overlapping their neighbours by 10 × 30.
    const double expected = 40 * 1600.0 - 39 * 300.0;
    // The expected area is 64000 - 11700 = 52300, with a tolerance of 1046. Leaving out the eight
    // rectangles past the 32nd would lose 8 × 1300 = 10400 and fail clearly.
    EXPECT_NEAR(area(u), expected, expected * 0.02);
}

TEST(LayoutDocBooleans, RepairOutcomes) {
    LayoutDoc doc({page({}, {item("L1")})}, 0);
    EXPECT_EQ(doc.repairPdfShapes().kind, Repair::Kind::noSelection);
    // A selected plot item counts as a selection, so the outcome moves on from noSelection, but it
    // holds no polygon to repair.
    select(doc, {"L1"});
    EXPECT_EQ(doc.repairPdfShapes().kind, Repair::Kind::noRepairablePolygons);
    EXPECT_TRUE(doc.undoStack().empty());

    // A filled diamond is no rectangle: nothing to repair.
    LayoutDoc diamond({page({styled(polygon("d", {{200, 0}, {240, 40}, {200, 80}, {160, 40}}), std::nullopt, "#ff0000")})},
                      0);
    // Puts one step on the stack beforehand, so the size check below shows that a repair without
    // effect neither adds a step nor loses an earlier one.
    diamond.pushUndo();
    select(diamond, {"d"});
    const int64_t epoch = diamond.undoEpoch;
    EXPECT_EQ(diamond.repairPdfShapes().kind, Repair::Kind::nothingChanged);
    EXPECT_EQ(diamond.undoStack().size(), 1u);
    // The epoch still rises by two although the stack ends at its old size, so an unchanged epoch
    // cannot be used to detect this outcome.
    EXPECT_EQ(diamond.undoEpoch, epoch + 2);
    EXPECT_TRUE(diamond.activePage().selSetList().empty());
}

TEST(LayoutDocBooleans, RepairMergesAStrokeCopy) {
    Annotation fill = rect("frame", 100, 100, 50, 50);
    fill.fillColor = "#00ff00";
    // The outline runs one unit outside the 50 × 50 frame on each side, from 99 to 151, and has a
    // stroke but no fill. It is taken as the stroke of the filled rectangle it surrounds.
    Annotation stroke = styled(polygon("stroke", {{99, 99}, {151, 99}, {151, 151}, {99, 151}}), "#123456", {});
    stroke.size = 1;
    Annotation other = styled(polygon("other", {{0, 0}, {40, 0}, {40, 20}, {0, 20}}), "#0000ff", "#ff0000");
    LayoutDoc doc({page({fill, stroke, other})}, 0);
    select(doc, {"stroke", "frame", "other"});
    // Two of the three selected shapes remain as repaired: the frame, which absorbs the stroke
    // copy, and "other", which has its own stroke and fill.
    EXPECT_EQ(doc.repairPdfShapes(), (Repair{Repair::Kind::repaired, 2}));
    EXPECT_EQ(annotIds(doc.activePage()), (std::vector<std::string>{"frame", "other"}));
    // The new selection follows page order, not the order in which the ids were selected, and its
    // last id becomes sel.
    EXPECT_EQ(doc.activePage().selSetList(), (std::vector<std::string>{"frame", "other"}));
    EXPECT_EQ(doc.activePage().sel, "other");
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

}  // namespace
