// ctest-labels: layoutdoc
// Restyling the selection, the run toggles, line kinds, end points, the
// toolbar queries and the object mutations they use.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

Annotation text(std::string id, std::string body) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.text = std::move(body);
    return a;
}

// Runs from (0, 0) to (10, 10). The type can be changed to "arrow", which uses the same end
// points.
Annotation line(std::string id, std::string type = "line") {
    Annotation a;
    a.id = std::move(id);
    a.type = std::move(type);
    a.x = 0;
    a.y = 0;
    a.x2 = 10;
    a.y2 = 10;
    return a;
}

Annotation polygon(std::string id, std::vector<std::vector<double>> points, bool closed) {
    Annotation a;
    a.id = std::move(id);
    a.type = "polygon";
    a.points = std::move(points);
    a.closed = closed;
    return a;
}

// Reads styles from the runs instead of the object's own fields, so a test sees the style that
// applies to the text wherever it is stored. The id must be on the current page, because the
// pointer is dereferenced unchecked.
std::vector<TextLayout::FlatRun> runsOf(LayoutDoc& doc, const std::string& id) {
    return ObjectMutations::styledRuns(*doc.annotation(id));
}

TEST(LayoutDocStyle, LineWidthPicksStrokedKindsOnly) {
    LayoutDoc doc({page({text("t1", "x"), line("l1")})}, 0);
    doc.setSelection({"t1"}, false);
    // With only a text selected there is nothing to stroke: the call returns false and must not
    // leave an empty undo step behind.
    EXPECT_FALSE(doc.setLineWidth(3));
    EXPECT_FALSE(doc.canUndo());
    // In a mixed selection the line alone is changed. The text keeps its unset size, which matters
    // because size is the font size on a text and the stroke width on a line.
    doc.setSelection({"t1", "l1"}, false);
    const int64_t annotRev = doc.annotationRevision();
    EXPECT_TRUE(doc.setLineWidth(3));
    EXPECT_EQ(doc.annotation("l1")->size, 3);
    EXPECT_FALSE(doc.annotation("t1")->size);
    EXPECT_EQ(doc.undoStack().size(), 1u);
    // One write for the whole selection, so the revision rises by one, and the journal names only
    // the object that really changed.
    EXPECT_EQ(doc.annotationRevision(), annotRev + 1);
    EXPECT_EQ(*doc.annotationJournal().back().changedIds, std::unordered_set<std::string>{"l1"});
    // NaN is refused even though a stroked object is selected.
    EXPECT_FALSE(doc.setLineWidth(std::nan("")));
}

TEST(LayoutDocStyle, DashesAndArrowStylesKeepToTheirKinds) {
    LayoutDoc doc({page({line("l1"), line("r1", "arrow")})}, 0);
    // Both objects are selected for both calls, so each setter has to pick out its own kind: the
    // dash goes to the line, the head style to the arrow.
    doc.setSelection({"l1", "r1"}, false);
    doc.setLineDash(std::string("dash"));
    doc.setArrowStyle("slim", "large");
    EXPECT_EQ(doc.annotation("l1")->lineDash, "dash");
    EXPECT_FALSE(doc.annotation("r1")->lineDash);
    EXPECT_EQ(doc.annotation("r1")->arrowStyle, "slim");
    EXPECT_FALSE(doc.annotation("l1")->arrowStyle);
}

TEST(LayoutDocStyle, LineKinds) {
    LayoutDoc doc({page({line("l1"), line("r1", "arrow")})}, 0);
    doc.setSelection({"l1"}, false);
    // The kind carries two facts: "arrow-start" becomes type "arrow" with the head at "start", and
    // plain "arrow" below puts the head at "end".
    EXPECT_TRUE(doc.setLineKind("arrow-start", "classic", "small"));
    EXPECT_EQ(doc.annotation("l1")->type, "arrow");
    EXPECT_EQ(doc.annotation("l1")->arrowHead, "start");
    EXPECT_TRUE(doc.setLineKind("arrow", "slim", "large"));
    EXPECT_EQ(doc.annotation("l1")->arrowHead, "end");
    // Turning back into a line clears the head position but ignores the style and size passed
    // here. The earlier "slim" and "large" stay on the object, as the last two checks show.
    EXPECT_TRUE(doc.setLineKind("line", "x", "y"));
    EXPECT_EQ(doc.annotation("l1")->type, "line");
    EXPECT_FALSE(doc.annotation("l1")->arrowHead);
    EXPECT_EQ(doc.annotation("l1")->arrowStyle, "slim");
    EXPECT_EQ(doc.annotation("l1")->arrowSize, "large");
}

TEST(LayoutDocStyle, ColoursReplaceGradients) {
    Annotation r = rect("r1");
    // The rectangle starts with both gradients so that each colour setter can be seen to clear its
    // own one. A gradient left in place would compete with the new plain colour.
    r.fillGradient = GradientDefault::newGradient();
    r.strokeGradient = GradientDefault::newGradient();
    LayoutDoc doc({page({r, line("l1")})}, 0);
    doc.setSelection({"r1", "l1"}, false);
    EXPECT_TRUE(doc.selectionHasFillTarget());
    EXPECT_TRUE(doc.selectionHasStrokeTarget());
    doc.setFillColor("#ff0000");
    doc.setStrokeColor("#00ff00");
    EXPECT_EQ(doc.annotation("r1")->fillColor, "#ff0000");
    EXPECT_FALSE(doc.annotation("r1")->fillGradient);
    EXPECT_FALSE(doc.annotation("r1")->strokeGradient);
    // A line has no area to fill, so the fill colour passes it by although it is selected.
    EXPECT_FALSE(doc.annotation("l1")->fillColor);
    EXPECT_EQ(doc.annotation("l1")->color, "#00ff00");
}

TEST(LayoutDocText, ToggleDecidesPerObject) {
    Annotation bold = text("t1", "bold");
    // One text is bold and one is not. Each is toggled against its own state, so they swap,
    // instead of both taking one common value. It still counts as a single undo step.
    bold.bold = true;
    LayoutDoc doc({page({bold, text("t2", "plain")})}, 0);
    doc.setSelection({"t1", "t2"}, false);
    doc.toggleBold();
    EXPECT_FALSE(runsOf(doc, "t1")[0].bold);
    EXPECT_TRUE(runsOf(doc, "t2")[0].bold);
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

TEST(LayoutDocText, ScriptToggleAcrossLines) {
    Annotation sup = text("t1", "two\nlines");
    // The script is set on the object, not on a run, so the toggle has to see the inherited value
    // in every run.
    sup.script = "sup";
    LayoutDoc doc({page({sup, text("t2", "plain")})}, 0);
    doc.setSelection({"t1"}, false);
    // Every run holding text is superscript: the toggle removes it, also on
    // a text with a line break.
    doc.toggleScript("sup");
    for (const auto& r : runsOf(doc, "t1")) EXPECT_FALSE(r.script) << r.text;
    doc.setSelection({"t2"}, false);
    doc.toggleScript("sup");
    for (const auto& r : runsOf(doc, "t2")) EXPECT_EQ(r.script, "sup");
    EXPECT_TRUE(doc.textToolbarState().allSuperscript);
}

TEST(LayoutDocText, BlankShapeTextIsDropped) {
    Annotation r = rect("r1");
    // Whitespace and a line break only. Restyling such a text on a shape removes text and html
    // together, instead of storing markup around nothing visible.
    r.text = " \n ";
    LayoutDoc doc({page({r})}, 0);
    doc.setSelection({"r1"}, false);
    doc.toggleBold();
    EXPECT_FALSE(doc.annotation("r1")->text);
    EXPECT_FALSE(doc.annotation("r1")->html);
}

TEST(LayoutDocText, UnderlineStyles) {
    Annotation doubled = text("t1", "a");
    doubled.underline = "double";
    Annotation single = text("t2", "b");
    single.underline = "single";
    Annotation shouting = text("t3", "c");
    // Upper case and a trailing space are accepted: this reads as "single".
    shouting.underline = "SINGLE ";
    Annotation odd = text("t4", "d");
    // An unknown style counts as "single", so this text and the one before it have a style in
    // common.
    odd.underline = "wavy";
    LayoutDoc doc({page({doubled, single, shouting, odd})}, 0);
    doc.setSelection({"t1", "t2"}, false);
    // "double" and "single" differ, so there is no common style to report.
    EXPECT_FALSE(doc.commonUnderlineStyle());
    doc.setSelection({"t3", "t4"}, false);
    EXPECT_EQ(doc.commonUnderlineStyle(), "single");
    doc.setSelection({"t1"}, false);
    // The argument is trimmed and compared without regard to case. It matches the current
    // "double", so the toggle removes the underline. On the plain text that results, "dotted" is
    // then set.
    doc.toggleUnderline(" DOUBLE ");
    EXPECT_FALSE(runsOf(doc, "t1")[0].underline);
    doc.toggleUnderline("dotted");
    EXPECT_EQ(runsOf(doc, "t1")[0].underline, "dotted");
    doc.setUnderline("none");
    EXPECT_FALSE(runsOf(doc, "t1")[0].underline);
}

TEST(LayoutDocText, FontSizeAndAlignment) {
    Annotation centred = text("t1", "a");
    // An unset alignment counts as "left". That is why this centred text and t2 have no common
    // alignment, while t2 and t3 report "left" without either of them storing it.
    centred.textAlign = "center";
    LayoutDoc doc({page({centred, text("t2", "b"), text("t3", "c")})}, 0);
    doc.setSelection({"t1", "t2"}, false);
    EXPECT_FALSE(doc.textToolbarState().commonAlign);
    doc.setSelection({"t2", "t3"}, false);
    EXPECT_EQ(doc.textToolbarState().commonAlign, "left");
    // Zero and NaN are both refused before an undo step is recorded, which the canUndo check
    // proves.
    doc.setFontSize(0);
    doc.setFontSize(std::nan(""));
    EXPECT_FALSE(doc.canUndo());
    doc.setFontSize(20);
    EXPECT_EQ(runsOf(doc, "t2")[0].sizePt, 20);
    doc.setTextAlign("right");
    EXPECT_EQ(doc.annotation("t3")->textAlign, "right");
    // One step for the size and one for the alignment; the two refused sizes added none.
    EXPECT_EQ(doc.undoStack().size(), 2u);
}

TEST(LayoutDocText, MonoAndEmbeddedFonts) {
    // A shape can carry an embedded font id as well, so dropping the fonts must reach it, whereas
    // the mono setting applies to the text objects alone.
    Annotation shaped = rect("r1");
    shaped.embeddedFontId = "F1";
    Annotation embedded = text("t1", "x");
    embedded.embeddedFontId = "F1";
    // The position is set so that the checks after dropping the font can tell whether the box
    // moved.
    embedded.x = 40;
    embedded.y = 50;
    LayoutDoc doc({page({shaped, embedded, text("t2", "y")})}, 0);
    doc.setSelection({"r1", "t1", "t2"}, false);
    EXPECT_TRUE(doc.selectionUsesEmbeddedFont());
    EXPECT_FALSE(doc.selectedTextAllMono());
    doc.setMono(true);
    EXPECT_TRUE(doc.selectedTextAllMono());
    EXPECT_FALSE(doc.annotation("r1")->mono);
    doc.dropEmbeddedFonts();
    EXPECT_FALSE(doc.annotation("r1")->embeddedFontId);
    EXPECT_FALSE(doc.annotation("t1")->embeddedFontId);
    // No recorded baseline: the box stays where it was.
    EXPECT_EQ(doc.annotation("t1")->x, 40);
    EXPECT_EQ(doc.annotation("t1")->y, 50);
    EXPECT_FALSE(doc.selectionUsesEmbeddedFont());
}

// Text imported with a face per piece loses every piece's face, not only
// the object's, when its embedded fonts are dropped.
TEST(LayoutDocText, DroppingEmbeddedFontsDropsTheFaceOfEveryPiece) {
    Annotation mixed = text("t1", "Dpkg Query");
    mixed.embeddedFontId = "B";
    // The first piece names no face and inherits "B" from the object; the span brings its own "R".
    // Clearing the object's id alone would leave "R" in the markup.
    mixed.html = "<b>Dpkg</b><span data-face=\"R\" data-face-name=\"Serif\"> Query</span>";
    LayoutDoc doc({page({mixed})}, 0);
    doc.setSelection({"t1"}, false);
    // Lays the text out anew from the current object on each call, so the same lambda can be used
    // before and after the change.
    const auto faces = [&] {
        std::vector<std::optional<std::string>> out;
        for (const auto& run : TextLayout::layoutCore(TextLayout::makeTextLayoutModel(*doc.annotation("t1"))).runsLocal)
            out.push_back(run.embeddedFontId);
        return out;
    };
    ASSERT_EQ(faces(), (std::vector<std::optional<std::string>>{"B", "R"}));
    doc.dropEmbeddedFonts();
    EXPECT_EQ(faces(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(doc.annotation("t1")->text, "Dpkg Query");
}

TEST(LayoutDocStyle, ClosedShapes) {
    // The polygon has three points but is open, so it does not count as closed. The bezier counts
    // because of its flag, although it has no nodes here.
    LayoutDoc doc({page({rect("r1"), polygon("p1", {{0, 0}, {1, 0}, {1, 1}}, false), [] {
                             Annotation b;
                             b.id = "b1";
                             b.type = "bezier";
                             b.closed = true;
                             return b;
                         }()})},
                  0);
    doc.setSelection({"r1", "p1"}, false);
    EXPECT_FALSE(doc.selectionHasTwoClosedShapes());
    doc.setSelection({"r1", "b1"}, false);
    EXPECT_TRUE(doc.selectionHasTwoClosedShapes());
}

TEST(LayoutDocStyle, EndPointEdits) {
    LayoutDoc doc({page({line("l1")})}, 0);
    // "p1" moves the start point (x, y) and "end" moves (x2, y2), each leaving the other end where
    // it was.
    doc.setAnnotationGeometry("l1", "p1", 3, 4);
    doc.setAnnotationGeometry("l1", "end", 30, 40);
    // An unknown id changes nothing.
    doc.setAnnotationGeometry("zz", "p1", 1, 1);
    const Annotation l = *doc.annotation("l1");
    EXPECT_EQ(l.x, 3);
    EXPECT_EQ(l.y, 4);
    EXPECT_EQ(l.x2, 30);
    EXPECT_EQ(l.y2, 40);
    // These edits record no undo step of their own.
    EXPECT_FALSE(doc.canUndo());
}

TEST(LayoutDocStyle, SelectionSubsetsInPageOrder) {
    LayoutDoc doc({page({text("t1", "a"), rect("r1"), line("l1"), rect("r2"), rect("r3"), rect("r4"), rect("r5"),
                         rect("r6")},
                        {item("P1")})},
                  0);
    // Small selection (resolved id by id) and large selection (scanned) agree.
    doc.setSelection({"l1", "t1"}, false);
    ASSERT_EQ(doc.selectedAnnotationsInOrder().size(), 2u);
    EXPECT_EQ(doc.selectedAnnotationsInOrder()[0].id, "t1");
    // The ids are given out of page order, with a plot and an unknown id among them. The drawable
    // list drops those two and follows the page: t1, l1, r2.
    doc.setSelection({"r2", "P1", "l1", "t1", "zz"}, false);
    const auto drawable = doc.selectedDrawableAnnotations();
    ASSERT_EQ(drawable.size(), 3u);
    EXPECT_EQ(drawable[0].id, "t1");
    EXPECT_EQ(drawable[2].id, "r2");
    EXPECT_EQ(doc.selectedTextAnnotationIds(), (Ids{"t1"}));
    // The line is left out here, and the ids come as r2, t1, which is not the page order of the
    // list above.
    EXPECT_EQ(doc.selectedShapeAndTextIds(), (Ids{"r2", "t1"}));
}

TEST(ObjectMutationsTable, SmallMutations) {
    Annotation a = rect("a");
    // Full opacity is stored as no value at all, so an untouched object and one set back to 1.0
    // look the same.
    ObjectMutations::setOpacity(a, 1.0);
    EXPECT_FALSE(a.opacity);
    ObjectMutations::setOpacity(a, 0.4);
    EXPECT_EQ(a.opacity, 0.4);

    // The second point has no y and is read as (3, 0). After the conversion the end points live in
    // x, y, x2 and y2, so the points and the closed flag must go.
    Annotation two = polygon("p", {{1, 2}, {3}}, true);
    ASSERT_TRUE(ObjectMutations::twoPointPolygonToLine(two));
    EXPECT_EQ(two.type, "line");
    EXPECT_EQ(two.x2, 3);
    EXPECT_EQ(two.y2, 0);
    EXPECT_FALSE(two.points);
    EXPECT_FALSE(two.closed);
    // Three points cannot become one line: the call returns false.
    Annotation three = polygon("p", {{1, 2}, {3, 4}, {5, 6}}, true);
    EXPECT_FALSE(ObjectMutations::twoPointPolygonToLine(three));

    PlotItem p;
    p.groupId = "G1";
    // Joining moves the current group "G1" onto the stack and makes "G2" the current one. Popping
    // reverses this and removes the emptied stack instead of keeping an empty list.
    ObjectMutations::joinGroup(p, "G2");
    EXPECT_EQ(p.groupStack, (Ids{"G1"}));
    ObjectMutations::popGroupLevel(p);
    EXPECT_EQ(p.groupId, "G1");
    EXPECT_FALSE(p.groupStack);

    Annotation g = rect("g");
    // Only "stroke" is shown to select the stroke gradient; the unrelated name below lands on the
    // fill.
    ObjectMutations::setGradientByTarget(g, "stroke", GradientDefault::newGradient());
    EXPECT_TRUE(g.strokeGradient);
    ObjectMutations::setGradientByTarget(g, "anything", GradientDefault::newGradient("radial"));
    EXPECT_EQ(g.fillGradient->type, "radial");
}

TEST(ObjectMutationsTable, FramePolygonBecomesARectangle) {
    // A filled frame 100 × 60 with a wall 4 thick, traced outer then inner.
    Annotation frame = polygon("f", {{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}, {4, 4}, {4, 56}, {96, 56}, {96, 4},
                                     {4, 4}},
                               true);
    // The wall of the frame becomes the stroke, so this fill colour turns up as the line colour.
    frame.fillColor = "#336699";
    ASSERT_TRUE(ObjectMutations::polygonToRectangle(frame));
    EXPECT_EQ(frame.type, "rect");
    EXPECT_FALSE(frame.points);
    // The rectangle follows the middle of the wall: half of 4 in from the edge gives x = 2, and
    // the width is 100 - 4 = 96.
    EXPECT_EQ(frame.x, 2);
    EXPECT_EQ(frame.w, 96);
    EXPECT_EQ(frame.size, 4);
    EXPECT_EQ(frame.color, "#336699");
    Annotation open = polygon("o", {{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_FALSE(ObjectMutations::polygonToRectangle(open));
}

TEST(LayoutDocRestore, OpacityAndGlossComeBack) {
    Annotation a = rect("a1");
    a.opacity = 0.5;
    a.gloss = Gloss{std::string("#fff"), 3.0, 50.0};
    LayoutDoc doc({page({a, rect("a2")})}, 0);
    // Holds the earlier opacity of a2 only. An object without an entry, such as a1, goes back to
    // having no opacity. The empty gloss table works the same way and clears a1's gloss.
    doc.opacityOrig = {{"a2", 0.25}};
    doc.glossAnnotOrig = {};
    // Each target is a pair of slot and id. The callback works on the list itself, so both
    // restores happen within one write.
    doc.updateAnnotationSlots({"a1", "a2"}, [&](SharedList<Annotation>& annots, const auto& targets) {
        std::vector<std::pair<int64_t, std::string>> all = targets;
        // Slot 0 holds a1, so this pair must not write a2's value there. If it did, a1 would end
        // at 0.25 and the first check would fail.
        all.emplace_back(0, "a2");  // a slot that holds another object is left alone
        doc.restoreOpacities(annots, all);
        doc.restoreAnnotationGloss(annots, targets);
    });
    EXPECT_FALSE(doc.annotation("a1")->opacity);
    EXPECT_EQ(doc.annotation("a2")->opacity, 0.25);
    EXPECT_FALSE(doc.annotation("a1")->gloss);
}

}  // namespace
