// ctest-labels: layoutops
// The toolbar's field controls and mirror buttons, the primary selection and
// rotation field, text commits and the plot label and number operations.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionFieldOps.h"
#include "VeziDova/layout/tests/GestureTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/plot/PlotFormat.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

using namespace gesture_test;
using namespace layoutdoc_test;

namespace {

using Rect = LayoutDoc::Rect;

// Field edits, flips and text commits run here against documents of a single small page held in
// memory, on fake fonts. A test selects objects by id, calls one operation and then reads the
// result back from the page slots, along with the returned value and the depth of the undo stack.
// The depth matters as much as the geometry: it tells which calls record a step themselves, which
// leave that to their caller, and that a refused edit leaves no empty step behind.
class FieldsTest : public testsupport::FakeFontTest {};

Annotation typed(Annotation a, std::string type) {
    a.type = std::move(type);
    return a;
}

// Plot items have slots of their own, counted apart from the annotations, so itemAt(doc, 0) and
// at(doc, 0) are two different objects on the same page.
const PlotItem& itemAt(const LayoutDoc& doc, size_t slot) { return doc.activePage().itemsList()[slot]; }
// Signed, so that it can be compared with plain integer literals.
int64_t undoDepth(const LayoutDoc& doc) { return int64_t(doc.undoStack().size()); }

// ----- Selection box -----

TEST_F(FieldsTest, SelectionBoxLeavesStrokesAndArrowHeadsOut) {
    // A stroke of 4 would widen the box by 2 on each side if it counted; the expected box is still
    // exactly the stored 100 × 50.
    Annotation r = rect("r", 10, 20, 100, 50);
    r.size = 4;
    Annotation arrow;
    arrow.id = "ar", arrow.type = "arrow", arrow.x = 0, arrow.y = 0, arrow.x2 = 40, arrow.y2 = 0, arrow.size = 6;
    arrow.arrowHead = "both";
    LayoutDoc doc({page({r, arrow, rect("flat", 500, 500, 0, 0)})}, 0);
    select(doc, {"r"});
    EXPECT_EQ(doc.selectionBounds(), (Rect{10, 20, 100, 50}));
    select(doc, {"ar"});
    // The arrow is horizontal, so its height is 0 − 0 and comes out as the least extent of 0.01.
    // Neither its stroke of 6 nor the heads at both ends add anything.
    EXPECT_EQ(doc.selectionBounds(), (Rect{0, 0, 40, 0.01}));
    select(doc, {"flat"});
    const auto b = doc.selectionBounds();
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->w, 0.01, 1e-6);
    EXPECT_NEAR(b->h, 0.01, 1e-6);
    // An id that fits nothing on the page gives no box at all, rather than an empty one at the
    // origin.
    select(doc, {"nobody"});
    EXPECT_EQ(doc.selectionBounds(), std::nullopt);
}

// ----- Move and resize from the fields -----

TEST_F(FieldsTest, MoveFromFields) {
    LayoutDoc doc({page({rect("r", 10, 20, 100, 50)}, {item("L", 0, 100, 20, 20)})}, 0);
    select(doc, {"r", "L"});
    // The fields hold the top left of the common box. With r at (10, 20) and L at (0, 100) that is
    // (0, 20), so typing these values changes nothing and must not leave an undo step.
    EXPECT_FALSE(doc.moveSelectionFromFields(0, 20));
    EXPECT_FALSE(doc.moveSelectionFromFields(std::nullopt, std::nullopt));
    EXPECT_EQ(undoDepth(doc), 0);
    // The typed 5 is a position, not a distance: the common left edge goes from 0 to 5, and that
    // difference of 5 is added to both objects, 10 to 15 and 0 to 5. The missing y leaves the
    // vertical positions alone.
    EXPECT_TRUE(doc.moveSelectionFromFields(5, std::nullopt));
    EXPECT_EQ(undoDepth(doc), 1);
    EXPECT_EQ(at(doc, 0).x, 15);
    EXPECT_EQ(at(doc, 0).y, 20);
    EXPECT_EQ(itemAt(doc, 0).x, 5);
}

TEST_F(FieldsTest, ResizeOnePlotItemWritesBothSides) {
    LayoutDoc doc({page({}, {item("L", 7, 8, 100, 80)})}, 0);
    select(doc, {"L"});
    EXPECT_FALSE(doc.resizeSelectionFromFields(100, 80));
    // A missing height stands for the one currently shown, so the item becomes 150 × 80 with its
    // top left corner unmoved.
    EXPECT_TRUE(doc.resizeSelectionFromFields(150, std::nullopt));
    EXPECT_EQ(itemAt(doc, 0).w, 150);
    EXPECT_EQ(itemAt(doc, 0).h, 80);
    EXPECT_EQ(itemAt(doc, 0).x, 7);
    EXPECT_EQ(undoDepth(doc), 1);
}

TEST_F(FieldsTest, ResizeOneTextChangesItsFontOnlyForANewHeight) {
    Annotation t = textAt("t", 10, 10, 10.5);
    LayoutDoc doc({page({t})}, 0);
    select(doc, {"t"});
    const Rect shown = *doc.selectionBounds();
    // Only W typed: the shown height comes along and the font stays.
    EXPECT_TRUE(doc.resizeSelectionFromFields(shown.w + 40, std::nullopt));
    // Width and font are independent: the typed width switches the automatic width off and is
    // stored as it is, while the size stays at exactly 10.5.
    EXPECT_EQ(at(doc, 0).size, 10.5);
    EXPECT_EQ(at(doc, 0).autoWidth, false);
    EXPECT_EQ(at(doc, 0).w, shown.w + 40);
    // A larger H scales the font by H over the laid-out height.
    const TextLayout::Result r = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(at(doc, 0)));
    const double textH = std::ceil(r.bh - r.topInset);
    // Measured again because the first edit gave the text a new fixed width; the factor 2 below
    // has to refer to the box as it is now.
    const Rect now = *doc.selectionBounds();
    EXPECT_TRUE(doc.resizeSelectionFromFields(std::nullopt, now.h * 2));
    EXPECT_NEAR(*at(doc, 0).size, now.h * 2 / textH * 10.5, 1e-9);
    // Without a size the text counts as 16 pt; the result never drops below 1.
    Annotation bare = textAt("b", 0, 0, std::nullopt);
    // Called directly with the shown size 50 × 20 and the typed size 50 × 0.01. Such a height
    // would scale the font to a small fraction of a point, which is where the lower limit of 1
    // takes over.
    resizeAnnotationFromFields(bare, 0, 0, 50, 20, 50, 0.01);
    EXPECT_EQ(bare.size, 1);
}

TEST_F(FieldsTest, ResizeOneTurnedRectangle) {
    Annotation r30 = rect("r", 0, 0, 40, 20);
    r30.rotation = 30;
    LayoutDoc doc({page({r30})}, 0);
    select(doc, {"r"});
    const Rect shown = *doc.selectionBounds();
    // The typed values describe the upright box around the turned rectangle. At 30° the 40 × 20
    // rectangle shows about 44.64 × 37.32; keeping that width with a height of 67.32 needs sides
    // of 10 and about 71.96.
    EXPECT_TRUE(doc.resizeSelectionFromFields(std::nullopt, shown.h + 30));
    const Annotation& a = at(doc, 0);
    EXPECT_EQ(a.rotation, 30);
    const double t = 30 * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    // These are the two equations the new sides have to satisfy: the extent of the turned sides
    // across and down. Checking them instead of the sides leaves the way of solving open.
    EXPECT_NEAR(c * *a.w + s * *a.h, shown.w, 1e-4);
    EXPECT_NEAR(s * *a.w + c * *a.h, shown.h + 30, 1e-4);
    // Near 45° the factors go to the sides.
    Annotation r45 = rect("q", 0, 0, 40, 20);
    r45.rotation = 45;
    // At 45° sine and cosine are equal, so both extents depend on w + h alone and the sides can't
    // be derived from them. The factors 84 / 42 = 2 and 21 / 42 = 0.5 are applied to the sides: 40
    // becomes 80 and 20 becomes 10.
    resizeAnnotationFromFields(r45, 0, 0, 42, 42, 84, 21);
    EXPECT_NEAR(*r45.w, 80, 1e-9);
    EXPECT_NEAR(*r45.h, 10, 1e-9);
}

TEST_F(FieldsTest, ResizeSeveralAnchorsTheTopLeftAndKeepsUnscaledValues) {
    Annotation r = rect("r", 10, 20, 100, 50);
    // The snapping used by the group resize gesture would turn 0.75 into 1, so an unchanged 0.75
    // shows that the stroke was left out.
    r.size = 0.75;
    Annotation t = textAt("t", 30, 30, 10.5);
    LayoutDoc doc({page({r, t, rect("s", 60, 40, 50, 30)})}, 0);
    select(doc, {"r", "s", "t"});
    const Rect shown = *doc.selectionBounds();
    // Only W typed: sy is 1, the factor nearer to 1, so the font keeps its
    // size; strokes are never scaled here.
    EXPECT_TRUE(doc.resizeSelectionFromFields(shown.w * 2, std::nullopt));
    EXPECT_EQ(at(doc, 0).x, 10);
    EXPECT_EQ(at(doc, 0).y, 20);
    EXPECT_EQ(at(doc, 0).w, 200);
    EXPECT_EQ(at(doc, 0).size, 0.75);
    EXPECT_EQ(at(doc, 1).size, 10.5);
    // s starts 50 to the right of the anchored left edge at 10, and that distance doubles with the
    // width: 10 + 100 = 110.
    EXPECT_EQ(at(doc, 2).x, 10 + 2 * 50);
    EXPECT_EQ(undoDepth(doc), 1);
}

// ----- Mirroring -----

TEST_F(FieldsTest, MirrorByKind) {
    Annotation r = rect("r", 10, 20, 100, 50);
    r.rotation = 30;
    Annotation img = typed(rect("img", 10, 20, 100, 50), "image");
    Annotation bez;
    bez.id = "b", bez.type = "bezier";
    bez.commands = std::vector<BezierCmd2>{{"M", 10, 20, {}, {}, {}, {}}, {"L", 110, 70, {}, {}, {}, {}}};
    // An incomplete node: it has no y, and its outgoing control point carries a third number. Both
    // oddities are checked after the flip below.
    bez.nodes = std::vector<BezierNode>{{10, std::nullopt, "corner", {}, std::vector<double>{20, 30, 9}}};
    LayoutDoc doc({page({r, img, bez}, {item("L", 10, 20, 100, 50)})}, 0);
    select(doc, {"r"});
    // A single object is mirrored about its own centre, so its position stays and the turn changes
    // sign.
    ASSERT_TRUE(doc.flipSelection(true));
    EXPECT_NEAR(*at(doc, 0).x, 10, 1e-4);  // the box is measured in single precision
    EXPECT_EQ(at(doc, 0).rotation, -30);

    select(doc, {"img"});
    doc.flipSelection(true);
    // An image keeps its geometry and toggles a flag. The second flip leaves an explicit false,
    // not an absent value, and the absent rotation isn't turned into a stored 0.
    EXPECT_EQ(at(doc, 1).flipH, true);
    doc.flipSelection(true);
    EXPECT_EQ(at(doc, 1).flipH, false);
    EXPECT_EQ(at(doc, 1).rotation, std::nullopt);

    select(doc, {"L", "b"});
    // Taken before the flip, since the axis is the centre of the common box of both objects and
    // not the centre of each.
    const Rect box = *doc.selectionBounds();
    ASSERT_TRUE(doc.flipSelection(true));
    const double cx = box.x + box.w / 2;
    // Mirroring swaps the edges: the old right edge, 10 + 100 = 110, lands at 2·cx − 110 and
    // becomes the new left edge.
    EXPECT_DOUBLE_EQ(*itemAt(doc, 0).x, 2 * cx - 110);
    EXPECT_EQ(itemAt(doc, 0).y, 20);
    EXPECT_DOUBLE_EQ(*(*at(doc, 2).commands)[1].x, 2 * cx - 110);
    EXPECT_EQ((*at(doc, 2).nodes)[0].x, 10);  // y unset: the node stays
    // The control point is mirrored even though its node stays, and it is written back as a plain
    // pair without the third number.
    EXPECT_EQ((*at(doc, 2).nodes)[0].outCtrl, (std::vector<double>{2 * cx - 20, 30}));
    // Asking for the changes since one revision earlier shows that the flip was a single write. It
    // names the path alone, as the plot item is no annotation.
    const auto changes = doc.annotationChanges(doc.annotationRevision() - 1);
    EXPECT_EQ(changes.changedIds, std::unordered_set<std::string>{"b"});
}

TEST_F(FieldsTest, NothingSelectedNothingRecorded) {
    LayoutDoc doc({page({rect("r")}, {item("L")})}, 0);
    EXPECT_FALSE(doc.flipSelection(false));
    EXPECT_FALSE(doc.resizeSelectionFromFields(5, 5));
    EXPECT_FALSE(doc.moveSelectionFromFields(5, 5));
    select(doc, {"L"});
    // Plot items don't turn, so a selection without annotations refuses the angle.
    EXPECT_FALSE(doc.setSelectionRotation(30));
    EXPECT_TRUE(doc.applyNumberToSelectedPlotItems(2).size() == 1);
    select(doc, {"r"});
    EXPECT_TRUE(doc.applyNumberToSelectedPlotItems(2).empty());
    EXPECT_TRUE(doc.applyTickFontToSelectedPlotItems(2).empty());
    // The one step comes from the number applied to L; the refused calls before and after it
    // recorded nothing.
    EXPECT_EQ(undoDepth(doc), 1);
}

// ----- Texts placed by their baseline -----

TEST_F(FieldsTest, MovedAndTurnedTextsKeepTheirBaselineInStep) {
    Annotation t = textAt("t", 0, 0, 12);
    t.baselineX = 40;
    t.baselineY = 45;
    const auto o = TextLayout::firstBaselineOrigin(t);
    ASSERT_TRUE(o);
    // The text has to start with x and y at the origin computed from its baseline, or the checks
    // below would fail before any edit went wrong.
    t.x = o->x, t.y = o->y;
    LayoutDoc doc({page({t, rect("r", 200, 0, 10, 10)})}, 0);
    // Works the origin out anew from the stored baseline and compares it with the stored x and y.
    // The two describe the same place, so an edit that moved one without the other shows up here.
    auto inStep = [&](const char* what) {
        const auto now = TextLayout::firstBaselineOrigin(at(doc, 0));
        ASSERT_TRUE(now) << what;
        EXPECT_NEAR(now->x, *at(doc, 0).x, 1e-9) << what;
        EXPECT_NEAR(now->y, *at(doc, 0).y, 1e-9) << what;
    };
    select(doc, {"t", "r"});
    doc.flipSelection(true);
    inStep("mirror");
    select(doc, {"t"}, "t");
    doc.setSelectionRotation(25);
    inStep("rotation field");
    select(doc, {"t", "r"});
    const Rect b = *doc.selectionBounds();
    doc.resizeSelectionFromFields(b.w * 1.5, b.h * 1.5);
    inStep("resize");
    // A later font switch places the text by its baseline: it stays put.
    const double x = *at(doc, 0).x;
    doc.setMono(true);
    EXPECT_NEAR(*doc.annotation("t")->x, x, 1e-6);
}

// ----- Primary selection and the rotation field -----

TEST_F(FieldsTest, PrimarySelection) {
    LayoutDoc doc({page({rect("a"), rect("b"), rect("c")}, {item("L1"), item("L2")})}, 0);
    select(doc, {"c", "b", "L2", "L1"}, "L2");
    // The primary object is a plot item, so the annotation falls back to the first selected one in
    // page order: b, although c was selected before it. The same rule gives L1 further down,
    // although L2 was selected first.
    EXPECT_EQ(doc.primarySelectedAnnot()->id, "b");
    EXPECT_EQ(doc.primarySelectedPlotItemId(), "L2");
    select(doc, {"c", "b", "L2", "L1"}, "c");
    EXPECT_EQ(doc.primarySelectedAnnot()->id, "c");
    EXPECT_EQ(doc.primarySelectedPlotItemId(), "L1");
    EXPECT_TRUE(doc.updatePrimarySelectedAnnot([](Annotation& a) { a.fillColor = "#123456"; }));
    EXPECT_EQ(at(doc, 2).fillColor, "#123456");
    EXPECT_EQ(undoDepth(doc), 1);
    select(doc, {"L1"});
    EXPECT_FALSE(doc.primarySelectedAnnot());
    // Without a selected annotation the callback has nothing to work on, and no undo step is
    // recorded.
    EXPECT_FALSE(doc.updatePrimarySelectedAnnot([](Annotation&) {}));
    EXPECT_EQ(undoDepth(doc), 1);
}

TEST_F(FieldsTest, RotationFieldKeepsTheAnglesBetweenObjects) {
    struct Case {
        std::optional<double> first, second;
        double typed;
        double wantFirst, wantSecond;
    };
    // The typed angle is for the primary object, and the others turn by the same difference. From
    // 10 to 30 is 20, so 50 becomes 70; an absent angle counts as 0, so 50 becomes 80. The sum
    // isn't wrapped: 370 stays 370.
    const std::vector<Case> cases = {{10, 50, 30, 30, 70}, {std::nullopt, 50, 30, 30, 80}, {0, 0, 370, 370, 370}};
    for (const Case& c : cases) {
        Annotation a = rect("a"), b = rect("b");
        a.rotation = c.first;
        b.rotation = c.second;
        LayoutDoc doc({page({a, b})}, 0);
        // b comes first in the selection, yet a is the primary object, so the difference must be
        // taken from a.
        select(doc, {"b", "a"}, "a");
        ASSERT_TRUE(doc.setSelectionRotation(c.typed));
        EXPECT_EQ(at(doc, 0).rotation, c.wantFirst);
        EXPECT_EQ(at(doc, 1).rotation, c.wantSecond);
        EXPECT_EQ(undoDepth(doc), 1);
    }
}

// ----- Text in shapes -----

TEST_F(FieldsTest, ShapeTextAlignmentAndCommits) {
    Annotation e = typed(rect("e"), "ellipse");
    e.text = "old";
    e.html = "<p>old</p>";
    LayoutDoc doc({page({textAt("t", 0, 0, 12), e})}, 0);
    select(doc, {"t"});
    EXPECT_FALSE(doc.selectionHasShapeTextTarget());
    doc.setShapeTextVAlign("top");
    EXPECT_EQ(undoDepth(doc), 0);
    select(doc, {"t", "e"});
    EXPECT_TRUE(doc.selectionHasShapeTextTarget());
    // With a mixed selection the alignment goes to the ellipse; the text box keeps its absent
    // value.
    doc.setShapeTextVAlign("bottom");
    EXPECT_EQ(undoDepth(doc), 1);
    EXPECT_EQ(at(doc, 1).vAlign, "bottom");
    EXPECT_EQ(at(doc, 0).vAlign, std::nullopt);

    auto Run = [](std::string text, std::string color) {
        TextLayout::FlatRun r;
        r.text = std::move(text);
        r.color = std::move(color);
        return r;
    };
    // Two runs of nothing but white space, a Unicode line separator included, count as no text.
    // Both the plain text and the html must go, or the old wording would survive in one of them.
    doc.commitShapeTextEdit("e", {Run(" \n", "#000000"), Run("\u2028 ", "#000000")});
    EXPECT_EQ(at(doc, 1).text, std::nullopt);
    EXPECT_EQ(at(doc, 1).html, std::nullopt);
    doc.commitShapeTextEdit("e", {Run(" new ", "#000000")});
    EXPECT_TRUE(at(doc, 1).text.has_value());
    doc.commitTextBoxEdit("t", {Run("hello", "#ff0000")});
    EXPECT_EQ(at(doc, 0).text, "hello");
    doc.commitTextBoxEdit("ghost", {Run("x", "#000000")});
    // The depth is still that of the alignment change: the text commits write without recording an
    // undo step, and a commit to an unknown id is ignored.
    EXPECT_EQ(undoDepth(doc), 1);
}

// ----- Plot labels and numbers -----

TEST_F(FieldsTest, PlotLabelFonts) {
    struct Case {
        const char* role;
        double size;
        std::optional<double> axis, fname, stat;
    };
    // Both axis labels share one font field, and setting either also writes 11 for the file name.
    // The file name's own size and a gate label's size touch just their own field.
    const std::vector<Case> cases = {{"xlab", 14, 14, 11, std::nullopt},
                                     {"ylab", 9, 9, 11, std::nullopt},
                                     {"fname", 8, std::nullopt, 8, std::nullopt},
                                     {"gate:g1", 7, std::nullopt, std::nullopt, 7}};
    for (const Case& c : cases) {
        LayoutDoc doc({page({}, {item("L")})}, 0);
        doc.setPlotLabelFontSize("L", c.role, c.size);
        EXPECT_EQ(itemAt(doc, 0).axisFont, c.axis) << c.role;
        EXPECT_EQ(itemAt(doc, 0).fnameFont, c.fname) << c.role;
        EXPECT_EQ(itemAt(doc, 0).statFont, c.stat) << c.role;
        EXPECT_EQ(undoDepth(doc), 1);
    }
    LayoutDoc doc({page({}, {item("L")})}, 0);
    // Zero, negative and NaN sizes are refused before anything is recorded, as is an unknown plot.
    for (double bad : {0.0, -1.0, double(NAN)}) doc.setPlotLabelFontSize("L", "xlab", bad);
    doc.setPlotLabelFontSize("ghost", "xlab", 10);
    EXPECT_EQ(undoDepth(doc), 0);
    EXPECT_EQ(itemAt(doc, 0).axisFont, std::nullopt);
}

TEST_F(FieldsTest, PlotLabelTextsPositionsAndFormats) {
    LayoutDoc doc({page({}, {item("L"), item("M")})}, 0);
    const int64_t rev = doc.itemRevision();
    // "fname" is a valid role for a font size but has no axis text to set, so not even the
    // revision moves.
    doc.setAxisLabelText("L", "fname", "nope");
    EXPECT_EQ(doc.itemRevision(), rev);
    doc.setAxisLabelText("L", "ylab", "CD4");
    EXPECT_EQ(itemAt(doc, 0).axisLabel_y, "CD4");
    doc.setAxisLabelText("L", "ylab", std::nullopt);
    EXPECT_EQ(itemAt(doc, 0).axisLabel_y, std::nullopt);
    doc.setPlotLabelPosition("L", "xlab", 3, 4);
    ASSERT_TRUE(itemAt(doc, 0).lp);
    EXPECT_EQ(itemAt(doc, 0).lp->at("xlab").x, 3);
    EXPECT_EQ(itemAt(doc, 0).lp->at("xlab").y, 4);

    PlotFormat f;
    f.tickFont = 13;
    EXPECT_FALSE(doc.applyPlotFormat(f, {}));
    const int64_t before = doc.itemRevision();
    EXPECT_FALSE(doc.applyPlotFormat(f, {"ghost"}));
    EXPECT_GT(doc.itemRevision(), before);  // recorded even without a match
    EXPECT_TRUE(doc.applyPlotFormat(f, {"M"}));
    EXPECT_EQ(itemAt(doc, 1).tickFont, 13);
    EXPECT_EQ(itemAt(doc, 0).tickFont, std::nullopt);
    // Label texts, label positions and formats applied by id have all been written by now without
    // an undo step. The two calls on the selection below record one each.
    EXPECT_EQ(undoDepth(doc), 0);

    select(doc, {"M", "L"});
    // The ids come back in the order of selection, M before L, while the page holds L first.
    EXPECT_EQ(doc.applyTickFontToSelectedPlotItems(9), (std::vector<std::string>{"M", "L"}));
    EXPECT_EQ(itemAt(doc, 0).tickFont, 9);
    EXPECT_EQ(doc.applyNumberToSelectedPlotItems(1.5), (std::vector<std::string>{"M", "L"}));
    EXPECT_EQ(itemAt(doc, 1).frameLineWidth, 1.5);
    EXPECT_EQ(undoDepth(doc), 2);
}

TEST(LegendSeriesKind, ByGraphType) {
    // A plot without a graph type is treated like the dot kinds; contour and density plots have no
    // series kind.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, "points"}, {"pseudo", "points"}, {"dot", "points"}, {"hist", "hist"}, {"contour", std::nullopt},
        {"density", std::nullopt}};
    for (const auto& [in, out] : cases) EXPECT_EQ(LayoutDoc::legendSeriesKind(in), out) << in.value_or("(none)");
}

}  // namespace
