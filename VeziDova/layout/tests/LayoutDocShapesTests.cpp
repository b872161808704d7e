// ctest-labels: shapes
// Parametric shapes in the document: creation in a frame, the parameter
// setters, re-fitting to a new frame, release, the drawing gesture and the
// adjust-handle drags.

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

using namespace layoutdoc_test;

namespace {

using Points = std::vector<std::vector<double>>;

// The slot is dereferenced without a check, so the id must name an annotation on the active page;
// an unknown id or a plot item's id has no slot to read. The reference belongs to the document's
// current list, so tests that compare across an edit copy the points, commands or parameters
// first.
const Annotation& get(LayoutDoc& doc, const std::string& id) {
    return doc.activePage().annotsList()[static_cast<size_t>(*doc.annotationSlot(id))];
}

// A size mismatch ends only this helper, because ASSERT_EQ returns from the function it stands in;
// the calling test carries on. The size check has to come first, since the loop indexes both lists
// by the length of got. A tolerance of 0 demands exact equality.
void expectPointsNear(const Points& got, const Points& want, double tol = 1e-9) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i][0], want[i][0], tol) << i;
        EXPECT_NEAR(got[i][1], want[i][1], tol) << i;
    }
}

// Replaces the whole selection by committing an edited copy of the layout. Ids of annotations and
// of plot items go into the same list. The commit adds no undo step, which ReleaseSequence relies
// on when it counts exactly two steps after a selection and two releases.
void select(LayoutDoc& doc, std::vector<std::string> ids) {
    Layout p = doc.currentLayout();
    p.selSet = std::move(ids);
    doc.commitCurrentLayout(std::move(p));
}

TEST(LayoutDocShapes, ElbowArrowOutlinesOfTheCreationCases) {
    LayoutDoc doc({page({})}, 0);
    const std::string small = doc.addElbowArrow(0, 0, 1, 1, "#000000", 1, "#ff0000");
    // The outline spans 4 × 4 although the frame is 1 × 1: the shaft keeps a thickness of 2 and
    // the head a length of 2, so minimum sizes win over the frame. Points that fall together are
    // kept, which leaves nine points as in the large case.
    expectPointsNear(*get(doc, small).points, {{0, 4}, {0, 0}, {2, 0}, {2, 0}, {4, 1}, {2, 2}, {2, 2}, {2, 2}, {2, 4}});
    const std::string big = doc.addElbowArrow(0, 0, 100, 100, "#000000", 1, "#ff0000");
    // Here the frame has room for the proportions: the shaft is 28 thick (y from 16 to 44, and x
    // from 0 to 28), the head is 32 long (x from 68 to 100) and 60 wide, with its tip halfway at y
    // = 30.
    expectPointsNear(*get(doc, big).points,
                     {{0, 100}, {0, 16}, {68, 16}, {68, 0}, {100, 30}, {68, 60}, {68, 44}, {28, 44}, {28, 100}});
    const Annotation& a = get(doc, big);
    EXPECT_EQ(a.type, "polygon");
    EXPECT_EQ(a.shapeKind, "elbowarrow");
    // A lone block arrow in BeginDrawingCases gets the same z, so the value does not count the
    // shapes already on the page.
    EXPECT_EQ(a.z, 2);
    EXPECT_EQ(a.closed, true);
    EXPECT_EQ(a.fillColor, "#ff0000");
    // Creation records no undo step and leaves the selection alone.
    EXPECT_TRUE(doc.undoStack().empty());
    EXPECT_TRUE(doc.activePage().selSetList().empty());
}

TEST(LayoutDocShapes, BentArrowOfAHundredSquare) {
    LayoutDoc doc({page({})}, 0);
    const std::string id = doc.addBentArrow(0, 0, 100, 100, "#000000", 1, "#00ff00");
    const std::vector<BezierCmd2>& c = *get(doc, id).commands;
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].cmd, "M");
    EXPECT_EQ(c[1].y, 52.5);
    EXPECT_EQ(c[2].x, 40);
    EXPECT_EQ(c[2].y, 12.5);
    // The outer bend is a quarter circle of radius 40 from (0, 52.5) to (40, 12.5). Its control
    // points lie 0.5522847 × 40 = 22.0914 from the ends, the usual cubic approximation of a
    // quarter circle: 52.5 − 22.0914 = 30.4086 and 40 − 22.0914 = 17.9086.
    EXPECT_DOUBLE_EQ(*c[2].y1, 30.408610006768257);
    EXPECT_DOUBLE_EQ(*c[2].x2, 17.908610006768257);
    EXPECT_EQ(c[5].x, 100);
    EXPECT_EQ(c[5].y, 25);
    // The inner bend shares the outer one's centre, and its radius is smaller by the shaft
    // thickness: 40 − 25 = 15. The control offset is 0.5522847 × 15 = 8.2843, giving 40 − 8.2843 =
    // 31.7157 and 52.5 − 8.2843 = 44.2157.
    EXPECT_DOUBLE_EQ(*c[9].x1, 31.715728752538098);
    EXPECT_DOUBLE_EQ(*c[9].y2, 44.2157287525381);
    EXPECT_EQ(c[10].x, 25);
    EXPECT_EQ(c[10].y, 100);
    // There is one node for each path command, so a rebuild of the outline has to keep both lists
    // in step.
    EXPECT_EQ(get(doc, id).nodes->size(), 11u);
}

TEST(LayoutDocShapes, ConsecutiveIdsAndOpenBracketShapes) {
    LayoutDoc doc({page({})}, 0);
    // aid holds the last number used, so 6 makes the next id a7. Both kinds draw from the same
    // counter.
    doc.aid = 6;
    EXPECT_EQ(doc.addBracket(0, 0, 10, 100, "#000000", 1), "a7");
    EXPECT_EQ(doc.addBrace(0, 0, 10, 100, "#000000", 1), "a8");
    const Annotation& bracket = get(doc, "a7");
    EXPECT_EQ(bracket.closed, false);
    EXPECT_FALSE(bracket.fillColor);
    // The radius is not an argument of addBracket; it is read back from the finished annotation.
    EXPECT_EQ(BracketGeometry::bracketParams(bracket)->radius, 4);
    // A rounded rectangle whose radius comes out at 0.01 or less is the plain rectangle.
    const std::string rr = doc.addRoundRect(0, 0, 10, 0.005, "#000000", 1, std::nullopt);
    // Four commands, the second a straight line, leave no room for the four corner curves.
    EXPECT_EQ(get(doc, rr).commands->size(), 4u);
    EXPECT_EQ(get(doc, rr).commands->at(1).cmd, "L");
}

// A shape begun in a tiny frame must not carry that frame's sizes into the next one. The
// comparison is exact, for nodes as well as commands, so even a small remainder of the 1 × 1
// proportions would show.
TEST(LayoutDocShapes, RefitFromTheCreationFrameEqualsCreationInTheNewFrame) {
    LayoutDoc doc({page({})}, 0);
    const std::string drawn = doc.addBentArrow(5, 5, 1, 1, "#000000", 1, "#ffffff");
    doc.refitBentArrow(drawn, 0, 0, 100, 100);
    const std::string made = doc.addBentArrow(0, 0, 100, 100, "#000000", 1, "#ffffff");
    EXPECT_EQ(*get(doc, drawn).commands, *get(doc, made).commands);
    EXPECT_EQ(*get(doc, drawn).nodes, *get(doc, made).nodes);
}

// Drawing every kind out to a frame gives what creation in that frame gives.
TEST(LayoutDocShapes, DrawingEqualsCreationForAllEightKinds) {
    // A kind added to allKinds also needs its own creation line below; without one, made is never
    // assigned and get has no annotation to look up.
    for (const std::string& kind : ParametricShape::allKinds()) {
        SCOPED_TRACE(kind);
        LayoutDoc doc({page({})}, 0);
        // The gesture starts at (3, 4) while the final frame starts at (10, 20), so the starting
        // point must leave no trace in the result.
        const auto id = ParametricShape::beginDrawing(doc, kind, 3, 4, "#112233", 2, std::string("#ffeedd"));
        ASSERT_TRUE(id);
        for (double s : {5.0, 12.0})  // small moves first, as a real drag
            ASSERT_TRUE(ParametricShape::updateDrawing(doc, *id, kind, 10, 20, s, s));
        ASSERT_TRUE(ParametricShape::updateDrawing(doc, *id, kind, 10, 20, 160, 120));
        // A second document's creation in the final frame.
        LayoutDoc ref({page({})}, 0);
        std::string made;
        // Block and double arrows take their fractions from the caller, so the numbers passed here
        // have to match the defaults that the drawing gesture uses: 0.5 and 0.4 for the block
        // arrow, 0.5 and 0.25 for the double arrow.
        if (kind == "blockarrow") made = ref.addBlockArrow(10, 20, 160, 120, 0.5, 0.4, "#112233", 2, "#ffeedd");
        if (kind == "doublearrow") made = ref.addDoubleArrow(10, 20, 160, 120, 0.5, 0.25, "#112233", 2, "#ffeedd");
        if (kind == "elbowarrow") made = ref.addElbowArrow(10, 20, 160, 120, "#112233", 2, "#ffeedd");
        if (kind == "bentarrow") made = ref.addBentArrow(10, 20, 160, 120, "#112233", 2, "#ffeedd");
        if (kind == "uturnarrow") made = ref.addUTurnArrow(10, 20, 160, 120, "#112233", 2, "#ffeedd");
        if (kind == "roundrect") made = ref.addRoundRect(10, 20, 160, 120, "#112233", 2, "#ffeedd");
        // Bracket and brace creation takes no fill, yet the gesture above was handed one. The
        // fillColor comparison below therefore also checks that drawing drops it for these open
        // shapes.
        if (kind == "bracket") made = ref.addBracket(10, 20, 160, 120, "#112233", 2);
        if (kind == "brace") made = ref.addBrace(10, 20, 160, 120, "#112233", 2);
        const Annotation& a = get(doc, *id);
        const Annotation& b = get(ref, made);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.shapeKind, b.shapeKind);
        EXPECT_EQ(a.closed, b.closed);
        EXPECT_EQ(a.fillColor, b.fillColor);
        // Polygon kinds store points and curved kinds store commands, so only one of the two can
        // be dereferenced. Points are allowed rounding error, while commands must match exactly.
        if (b.points) {
            expectPointsNear(*a.points, *b.points, 1e-9);
        } else {
            EXPECT_EQ(*a.commands, *b.commands);
        }
    }
}

TEST(LayoutDocShapes, BeginDrawingCases) {
    LayoutDoc doc({page({})}, 0);
    const auto block = ParametricShape::beginDrawing(doc, "blockarrow", 100, 50, "#000000", 1, std::nullopt);
    EXPECT_EQ(block, "a1");
    // Drawing starts from a 1 × 1 frame at the pressed point. A head of 0.4 starts at 101 − 0.4 =
    // 100.6, and a shaft of 0.5 centred on y = 50.5 runs from 50.25 to 50.75. Unlike the elbow
    // arrow, no minimum size enlarges it.
    expectPointsNear(*get(doc, *block).points, {{100, 50.25},
                                                {100.6, 50.25},
                                                {100.6, 50},
                                                {101, 50.5},
                                                {100.6, 51},
                                                {100.6, 50.75},
                                                {100, 50.75}});
    EXPECT_EQ(get(doc, *block).z, 2);
    const auto brace = ParametricShape::beginDrawing(doc, "brace", 0, 0, "#000000", 1, std::string("#ff0000"));
    EXPECT_EQ(brace, "a2");
    EXPECT_EQ(get(doc, *brace).closed, false);
    EXPECT_FALSE(get(doc, *brace).fillColor);
    EXPECT_FALSE(ParametricShape::beginDrawing(doc, "star", 0, 0, "#000000", 1, std::nullopt));
    // The kind is checked on its own: a valid id does not help when the kind is unknown.
    EXPECT_FALSE(ParametricShape::updateDrawing(doc, *block, "star", 0, 0, 10, 10));
    // Known kinds answer true even for an id that names nothing.
    EXPECT_TRUE(ParametricShape::updateDrawing(doc, "nope", "brace", 0, 0, 10, 10));
}

TEST(LayoutDocShapes, NarrowUTurnUsesTheDefaultRatios) {
    LayoutDoc doc({page({})}, 0);
    const auto id = ParametricShape::beginDrawing(doc, "uturnarrow", 0, 0, "#000000", 1, std::nullopt);
    ParametricShape::updateDrawing(doc, *id, "uturnarrow", 0, 0, 20, 200);
    // The repeat starts from an outline already squeezed into a width of 20. It must still arrive
    // at the default ratios, not at sizes read back from that clamped outline.
    ParametricShape::updateDrawing(doc, *id, "uturnarrow", 0, 0, 20, 200);  // still narrower than 24
    // Thickness 0.18 × 200 = 36 before the outline clamps it.
    const auto want = UTurnArrowGeometry::outline(0, 0, 20, 200, 36, 0.3 * UTurnArrowGeometry::bodyWidth(20, 36, 3.2),
                                                  3.2, 36, 170);
    EXPECT_EQ(*get(doc, *id).commands, want.commands);
}

TEST(LayoutDocShapes, BaseKindOfSelection) {
    LayoutDoc doc({page({rect("r1")}, {item("L1")})}, 0);
    const std::string bent = doc.addBentArrow(0, 0, 50, 50, "#000000", 1, std::nullopt);
    const std::string block = doc.addBlockArrow(0, 0, 50, 50, 0.5, 0.5, "#000000", 1, std::nullopt);
    const std::string round = doc.addRoundRect(0, 0, 50, 50, "#000000", 1, std::nullopt);
    // The bent arrow comes first both in the selection and in creation order, yet the answer is
    // polygon. In a mixed selection the polygon family wins, whatever the order.
    select(doc, {bent, block});
    EXPECT_EQ(ParametricShape::baseKindOfSelection(doc), "polygon");
    select(doc, {round});
    EXPECT_EQ(ParametricShape::baseKindOfSelection(doc), "bezier");
    select(doc, {"L1"});
    EXPECT_FALSE(ParametricShape::baseKindOfSelection(doc));
    select(doc, {"r1"});
    EXPECT_FALSE(ParametricShape::baseKindOfSelection(doc));
}

TEST(LayoutDocShapes, BlockAndDoubleArrowSetters) {
    LayoutDoc doc({page({})}, 0);
    const std::string block = doc.addBlockArrow(0, 0, 200, 100, 0.4, 0.3, "#000000", 1, std::nullopt);
    const int64_t rev = doc.annotationRevision();
    // With neither value given there is nothing to change, so the setter answers false and the
    // revision stays put.
    EXPECT_FALSE(doc.setBlockArrowParams(block, std::nullopt, std::nullopt));
    EXPECT_EQ(doc.annotationRevision(), rev);
    EXPECT_TRUE(doc.setBlockArrowParams(block, 1.0, std::nullopt));
    EXPECT_FALSE(doc.setBlockArrowParams(block, 5.0, std::nullopt));  // clamped to the shaft it already has
    // Three setter calls were made since rev, but only the one that altered the outline counts,
    // and the journal names just this shape.
    EXPECT_EQ(doc.annotationChanges(rev).changedIds, std::unordered_set<std::string>{block});

    const std::string dbl = doc.addDoubleArrow(0, 0, 200, 100, 0.4, 0.3, "#000000", 1, std::nullopt);
    EXPECT_TRUE(doc.setDoubleArrowParams(dbl, std::nullopt, 0.9));
    // The requested 0.9 comes back as 0.5, the upper limit for a double arrow's head.
    EXPECT_NEAR(DoubleArrowGeometry::params(get(doc, dbl))->headLengthFraction, 0.5, 1e-12);
    // Other kinds, plot items and unknown ids: false.
    LayoutDoc other({page({rect("r1")}, {item("L1")})}, 0);
    EXPECT_FALSE(other.setBlockArrowParams("r1", 0.3, 0.3));
    EXPECT_FALSE(other.setBracketShapeParams("L1", 3, std::nullopt));
    EXPECT_FALSE(other.setBentArrowParams("zz", 3, std::nullopt, std::nullopt, std::nullopt));
}

TEST(LayoutDocShapes, LengthSetters) {
    LayoutDoc doc({page({})}, 0);
    const std::string elbow = doc.addElbowArrow(0, 0, 100, 100, "#000000", 1, std::nullopt);
    EXPECT_TRUE(doc.setElbowArrowParams(elbow, 1.0, std::nullopt, std::nullopt));
    // A thickness of 1 is raised to 2, the same minimum that shapes the 1 × 1 elbow arrow. The
    // call still answers true because the outline changed.
    EXPECT_NEAR(ElbowArrowGeometry::params(get(doc, elbow))->thickness, 2, 1e-9);

    const std::string bracket = doc.addBracket(0, 0, 10, 100, "#000000", 1);
    EXPECT_TRUE(doc.setBracketShapeParams(bracket, 80, std::nullopt));
    // The radius of 80 is cut to 10, the full width of the bracket's frame.
    EXPECT_NEAR(BracketGeometry::bracketParams(get(doc, bracket))->radius, 10, 1e-9);
    const std::string round = doc.addRoundRect(0, 0, 100, 60, "#000000", 1, std::nullopt);
    // 12.5 fits within half the height of 60, so it is kept as given. The 0.2 is the middle that a
    // brace uses; passing it along does not keep the round rectangle from taking its radius.
    EXPECT_TRUE(doc.setBracketShapeParams(round, 12.5, 0.2));
    EXPECT_NEAR(BracketGeometry::roundRectParams(get(doc, round))->radius, 12.5, 1e-9);

    // A bent arrow edited by hand no longer reads back.
    const std::string bent = doc.addBentArrow(0, 0, 100, 100, "#000000", 1, std::nullopt);
    // The edit moves one path command and leaves shapeKind alone. The setter still refuses,
    // because the parameters are recovered from the commands: the kind's name by itself does not
    // make a shape adjustable.
    doc.updateAnnotation(*doc.annotationSlot(bent), bent, std::vector<std::string>{bent},
                         [](Annotation& a) { a.commands->at(4).x = 3; });
    EXPECT_FALSE(doc.setBentArrowParams(bent, 10, std::nullopt, std::nullopt, std::nullopt));
}

// The frame follows the head: 10 more head width gives 10 more frame width while the left edge
// stays where it is, so the growth is all on the right.
TEST(LayoutDocShapes, UTurnHeadWidthChangesOnlyTheOverhang) {
    LayoutDoc doc({page({})}, 0);
    const std::string id = doc.addUTurnArrow(10, 0, 200, 160, "#000000", 1, std::nullopt);
    const auto before = *UTurnArrowGeometry::params(get(doc, id));
    ASSERT_TRUE(doc.setUTurnArrowParams(id, std::nullopt, std::nullopt, before.headWidth + 10, std::nullopt,
                                        std::nullopt));
    const auto after = *UTurnArrowGeometry::params(get(doc, id));
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.w - before.w, 10, 1e-9);
    EXPECT_NEAR(after.headWidth, before.headWidth + 10, 1e-9);
    // The same values again rebuild the same outline: nothing written.
    EXPECT_FALSE(doc.setUTurnArrowParams(id, after.thickness, after.radius, after.headWidth, after.headLength,
                                         after.headPosition));
}

TEST(LayoutDocShapes, RefitCases) {
    LayoutDoc doc({page({})}, 0);
    const std::string bent = doc.addBentArrow(0, 0, 200, 100, "#000000", 1, std::nullopt);
    ASSERT_TRUE(doc.setBentArrowParams(bent, 20, std::nullopt, std::nullopt, std::nullopt));
    doc.refitBentArrow(bent, 0, 0, 400, 50);
    // The thickness follows the halved height, not the doubled width: 20 × 50 / 100 = 10.
    EXPECT_NEAR(BentArrowGeometry::params(get(doc, bent))->thickness, 10, 1e-9);

    Annotation narrow;
    narrow.id = "e1";
    narrow.type = "polygon";
    narrow.shapeKind = "elbowarrow";
    // The sizes 9, 40 and 5 are set by hand in a frame only 20 wide. The refit to 200 × 100 drops
    // them and gives what a fresh arrow gets, so sizes from so narrow a frame are not scaled up.
    narrow.points = ElbowArrowGeometry::outline(0, 0, 20, 100, 9, 40, 5);
    LayoutDoc elbowDoc({page({narrow})}, 0);
    elbowDoc.refitElbowArrow("e1", 0, 0, 200, 100);
    LayoutDoc fresh({page({})}, 0);
    const std::string made = fresh.addElbowArrow(0, 0, 200, 100, std::nullopt, std::nullopt, std::nullopt);
    expectPointsNear(*get(elbowDoc, "e1").points, *get(fresh, made).points);

    const std::string brace = doc.addBrace(0, 0, 100, 100, "#000000", 1);
    ASSERT_TRUE(doc.setBracketShapeParams(brace, std::nullopt, 0.3));
    doc.refitBracketShape(brace, "brace", 0, 0, 50, 200);
    // The middle is relative to the frame, so 0.3 survives the change from 100 × 100 to 50 × 200.
    EXPECT_NEAR(BracketGeometry::braceParams(get(doc, brace))->middle, 0.3, 1e-9);
    const auto braceBefore = *get(doc, brace).commands;
    // The kind passed in decides: with one that is not a bracket shape the call leaves the
    // annotation untouched, even though the id names a brace.
    doc.refitBracketShape(brace, "bentarrow", 0, 0, 300, 300);
    EXPECT_EQ(*get(doc, brace).commands, braceBefore);

    // The block-arrow refit does not look at the kind.
    LayoutDoc plain({page({rect("r1")})}, 0);
    plain.refitBlockArrow("r1", 0, 0, 100, 50);
    // A plain rectangle offers no arrow parameters to read, so the refit falls back to 0.5 and
    // 0.4, the fractions the drawing gesture uses.
    expectPointsNear(*get(plain, "r1").points, BlockArrowGeometry::outline(0, 0, 100, 50, 0.5, 0.4));
    // Two refits with the same frame: two journal entries.
    const int64_t rev = plain.annotationRevision();
    // The parameter setters skip a write that would change nothing; this refit does not, so the
    // revision is no sign that the outline moved.
    plain.refitBlockArrow("r1", 0, 0, 100, 50);
    plain.refitBlockArrow("r1", 0, 0, 100, 50);
    EXPECT_EQ(plain.annotationRevision(), rev + 2);
}

TEST(LayoutDocShapes, ReleaseSequence) {
    LayoutDoc doc({page({rect("r1")})}, 0);
    const std::string block = doc.addBlockArrow(0, 0, 100, 50, 0.5, 0.4, "#000000", 1, std::nullopt);
    const std::string bent = doc.addBentArrow(0, 0, 100, 50, "#000000", 1, std::nullopt);
    select(doc, {block, bent, "r1"});
    // Three objects are selected, but only the block arrow belongs to the polygon family. Release
    // clears shapeKind and keeps the seven points, so the shape looks the same and merely stops
    // being parametric.
    EXPECT_EQ(doc.releaseSelectedPolygonArrows(), 1);
    EXPECT_FALSE(get(doc, block).shapeKind);
    EXPECT_EQ(get(doc, block).points->size(), 7u);
    EXPECT_EQ(get(doc, bent).shapeKind, "bentarrow");
    EXPECT_EQ(doc.releaseSelectedCurvedShapes(), 1);
    EXPECT_EQ(doc.undoStack().size(), 2u);
    EXPECT_EQ(doc.releaseSelectedPolygonArrows(), 0);
    EXPECT_EQ(doc.releaseSelectedCurvedShapes(), 0);
    // A release that finds nothing of its family records no undo step, so the count stays at one
    // step for each release that did something.
    EXPECT_EQ(doc.undoStack().size(), 2u);
    select(doc, {block});
    EXPECT_FALSE(doc.selectedBlockArrowId());

    const std::string b1 = doc.addBentArrow(0, 0, 100, 50, "#000000", 1, std::nullopt);
    const std::string b2 = doc.addBentArrow(0, 0, 100, 50, "#000000", 1, std::nullopt);
    select(doc, {b1, b2});
    // The single-shape lookup answers only when one bent arrow is selected; with two it gives
    // nothing instead of picking one.
    EXPECT_FALSE(doc.selectedBentArrowId());
    select(doc, {b1});
    EXPECT_EQ(doc.selectedBentArrowId(), b1);
    EXPECT_TRUE(doc.releaseBentArrow(b1));
    // The first release removed the kind, so the same id no longer counts as a bent arrow.
    EXPECT_FALSE(doc.releaseBentArrow(b1));
    EXPECT_FALSE(doc.releaseBlockArrow("r1"));
}

// The object menu's conversions take every selected shape of their family at
// once, keep each outline and the selection, and are one undo step that
// brings the shapes back.
TEST(LayoutDocShapes, ParametricConversionsOfTheSelection) {
    LayoutDoc doc({page({rect("r1")})}, 0);
    const std::string block = doc.addBlockArrow(0, 0, 100, 50, 0.5, 0.4, "#000000", 1, std::nullopt);
    const std::string elbow = doc.addElbowArrow(0, 60, 80, 80, "#000000", 1, std::nullopt);
    const std::string brace = doc.addBrace(120, 0, 30, 90, "#000000", 1);
    const std::string uturn = doc.addUTurnArrow(200, 0, 80, 80, "#000000", 1, std::nullopt);
    const std::string unselected = doc.addDoubleArrow(0, 200, 90, 40, 0.5, 0.3, "#000000", 1, std::nullopt);
    const Points blockOutline = *get(doc, block).points;
    const auto braceCommands = get(doc, brace).commands;
    select(doc, {block, elbow, brace, uturn, "r1"});
    const size_t undoDepth = doc.undoStack().size();

    // The block and elbow arrows are converted. The brace and U-turn belong to the other
    // conversion, and the double arrow stays parametric because it is not selected.
    EXPECT_EQ(doc.convertParametricToPolygons(), 2);
    EXPECT_EQ(doc.undoStack().size(), undoDepth + 1);
    EXPECT_FALSE(get(doc, block).shapeKind);
    EXPECT_FALSE(get(doc, elbow).shapeKind);
    EXPECT_EQ(get(doc, block).type, "polygon");
    expectPointsNear(*get(doc, block).points, blockOutline, 0);
    EXPECT_EQ(get(doc, brace).shapeKind, "brace");
    EXPECT_EQ(get(doc, unselected).shapeKind, "doublearrow");
    EXPECT_EQ(doc.selectedIds().size(), 5u);
    // The selection still holds all five objects, but the former arrows no longer count as
    // parametric, so the remaining curved shapes now decide the answer.
    EXPECT_EQ(ParametricShape::baseKindOfSelection(doc), "bezier");

    EXPECT_EQ(doc.convertParametricToBeziers(), 2);
    EXPECT_FALSE(get(doc, brace).shapeKind);
    EXPECT_FALSE(get(doc, uturn).shapeKind);
    EXPECT_EQ(get(doc, brace).commands, braceCommands);
    EXPECT_FALSE(ParametricShape::baseKindOfSelection(doc));

    // Nothing left to convert: no undo step.
    EXPECT_EQ(doc.convertParametricToPolygons(), 0);
    EXPECT_EQ(doc.convertParametricToBeziers(), 0);
    EXPECT_EQ(doc.undoStack().size(), undoDepth + 2);

    // Undo runs backwards: the first step restores only the curved shapes, so the block arrow is
    // still a plain polygon until the second step.
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(get(doc, brace).shapeKind, "brace");
    EXPECT_FALSE(get(doc, block).shapeKind);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(get(doc, block).shapeKind, "blockarrow");
    EXPECT_EQ(get(doc, elbow).shapeKind, "elbowarrow");
}

TEST(LayoutDocShapes, DirectSetters) {
    LayoutDoc doc({page({rect("r1")}, {item("L1")})}, 0);
    doc.setAnnotationBox("r1", 1, 2, 3, 4);
    EXPECT_EQ(get(doc, "r1").w, 3);
    doc.setRotation("r1", 30);
    EXPECT_EQ(get(doc, "r1").rotation, 30);
    doc.setPlotItemFrame("L1", 5, 6, 70, 80, true);
    EXPECT_EQ(doc.activePage().itemsList()[0].w, 70);
    EXPECT_EQ(doc.activePage().itemsList()[0].freeAspect, true);
    doc.setPlotItemPosition("L1", 9, 9);
    EXPECT_EQ(doc.activePage().itemsList()[0].x, 9);
    Annotation replacement = rect("L1", 50, 50);
    // L1 names a plot item, not an annotation. The call must neither touch that item nor append
    // the replacement, so the item keeps x = 9 and r1 remains the only annotation.
    doc.replaceAnnotations({"L1"}, {{"L1", replacement}});
    EXPECT_EQ(doc.activePage().itemsList()[0].x, 9);
    EXPECT_EQ(doc.activePage().annotsList().size(), 1u);
}

TEST(LayoutDocShapes, HandleDrags) {
    LayoutDoc doc({page({})}, 0);
    const std::string block = doc.addBlockArrow(0, 0, 200, 100, 0.4, 0.3, "#000000", 1, std::nullopt);
    // The shaft handle marks the upper edge of a shaft centred at y = 50. Dragging it to y = 40
    // gives a half thickness of 10, so 20 of the height of 100, or 0.2.
    EXPECT_TRUE(ParametricShapeEdit::dragHandle(doc, block, "shaft", 0, 40));
    EXPECT_NEAR(BlockArrowGeometry::params(get(doc, block))->thicknessFraction, 0.2, 1e-9);
    // The middle handle belongs to a brace; a block arrow has none by that name, so the drag is
    // refused.
    EXPECT_FALSE(ParametricShapeEdit::dragHandle(doc, block, "middle", 0, 40));
    EXPECT_FALSE(ParametricShapeEdit::dragHandle(doc, "zz", "shaft", 0, 40));

    const std::string brace = doc.addBrace(0, 0, 40, 100, "#000000", 1);
    EXPECT_TRUE(ParametricShapeEdit::dragHandle(doc, brace, "middle", 20, 0));
    // Dragging to the very top would give 0, but the middle is held at 0.05.
    EXPECT_NEAR(BracketGeometry::braceParams(get(doc, brace))->middle, 0.05, 1e-9);

    const std::string uturn = doc.addUTurnArrow(0, 0, 200, 160, "#000000", 1, std::nullopt);
    const auto specs = ParametricShapeEdit::handleSpecs(get(doc, uturn));
    ASSERT_EQ(specs.size(), 5u);
    const int64_t rev = doc.annotationRevision();
    // Dropping each handle where it already sits must write nothing. This ties handleSpecs to
    // dragHandle: the position one reports has to lead the other back to the same parameters, and
    // the unchanged revision proves it.
    for (const auto& h : specs) EXPECT_FALSE(ParametricShapeEdit::dragHandle(doc, uturn, h.id, h.x, h.y)) << h.id;
    EXPECT_EQ(doc.annotationRevision(), rev);
    // The fifth spec is taken as the place of the headPosition handle, so the test depends on the
    // order of handleSpecs. The specs are still current because none of the drags above changed
    // the shape.
    EXPECT_TRUE(ParametricShapeEdit::dragHandle(doc, uturn, "headPosition", specs[4].x, specs[4].y + 10));
}

}  // namespace
