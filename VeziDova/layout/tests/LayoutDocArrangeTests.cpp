// ctest-labels: layoutdoc
// Stacking, guides, move drags, alignment and distribution.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

Annotation zed(Annotation a, double z) {
    a.z = z;
    return a;
}

// The object must exist and have an x, since neither is checked here.
double xOf(LayoutDoc& doc, const std::string& id) { return *doc.annotation(id)->x; }

// Numbering starts below 0 even though the lowest z on the page is 3: two selected objects get -2
// and -1. They keep their order in the page's list, not the order of selection or of their old z,
// so a2 comes before a3. The whole move is one undo step.
TEST(LayoutDocStacking, SendToBackCountsFromZero) {
    LayoutDoc doc({page({zed(rect("a1"), 3), zed(rect("a2"), 5), zed(rect("a3"), 4)})}, 0);
    doc.setSelection({"a3", "a2"}, false);
    doc.sendSelectionToBack();
    EXPECT_EQ(annotIds(doc.activePage()), (Ids{"a2", "a3", "a1"}));
    EXPECT_EQ(doc.annotation("a2")->z, -2);
    EXPECT_EQ(doc.annotation("a3")->z, -1);
    EXPECT_EQ(doc.annotation("a1")->z, 3);
    EXPECT_EQ(doc.undoStack().size(), 1u);
}

// Items and annotations share one run of z values, so the selected item gets 3 and the annotation
// 4. The selected annotation also moves to the end of its list, while the unselected a2 keeps its
// z unset.
TEST(LayoutDocStacking, BringToFrontAboveTheHighestZ) {
    LayoutDoc doc({page({rect("a1"), rect("a2")}, {item("P1"), item("P2")})}, 0);
    doc.setSelection({"P2", "a1"}, false);
    doc.bringSelectionToFront();
    EXPECT_EQ(doc.plotItem("P2")->z, 3);  // above the unset annotation z of 2
    EXPECT_EQ(doc.annotation("a1")->z, 4);
    EXPECT_EQ(itemIds(doc.activePage()), (Ids{"P1", "P2"}));
    EXPECT_EQ(annotIds(doc.activePage()), (Ids{"a2", "a1"}));
    EXPECT_FALSE(doc.annotation("a2")->z);

    LayoutDoc itemsOnly({page({}, {item("P1"), item("P2")})}, 0);
    itemsOnly.setSelection({"P1"}, false);
    itemsOnly.bringSelectionToFront();
    // Without annotations on the page, their default z of 2 is not counted, or the result would be
    // 3.
    EXPECT_EQ(itemsOnly.plotItem("P1")->z, 2);

    LayoutDoc empty({page({rect("a1")})}, 0);
    empty.bringSelectionToFront();
    // An empty selection records no undo step.
    EXPECT_FALSE(empty.canUndo());
}

TEST(LayoutDocStacking, ExtremesAndQueries) {
    LayoutDoc doc({page({zed(rect("a1"), 3), zed(rect("a2"), 3)}, {item("P1")})}, 0);
    EXPECT_EQ(doc.maxZ(), 3.0);
    EXPECT_EQ(doc.minZ(), 0.0);
    EXPECT_EQ(doc.maxAnnotationZ(), 3.0);
    EXPECT_TRUE(doc.isAnnotationAbovePlotItem("a1", "P1"));
    // An item that is not found counts as being below the annotation, but an id that is not an
    // annotation is above nothing.
    EXPECT_TRUE(doc.isAnnotationAbovePlotItem("a1", "zz"));
    EXPECT_FALSE(doc.isAnnotationAbovePlotItem("P1", "P1"));
    LayoutDoc empty({}, 0);
    EXPECT_EQ(empty.maxObjectZ(), 0.0);
    // With no annotations the default of 2 is reported, while the maximum over all objects is 0.
    EXPECT_EQ(empty.maxAnnotationZ(), 2.0);
    const auto order = doc.drawingOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], (LayoutZOrder::Ref{LayoutZOrder::Kind::item, "P1"}));
}

// Guides first appear in the middle of the paper, 794 / 2 and 1123 / 2, and neither line is active
// yet. Changes to them mark the document dirty but add no undo step.
TEST(LayoutDocGuides, ShowMoveToggle) {
    LayoutDoc doc({}, 0);
    int dirty = 0;
    doc.onDirty = [&] { ++dirty; };
    doc.setGuides(true, 794, 1123);
    LayoutGuides g = *doc.currentGuides();
    EXPECT_EQ(g.x, 397);
    EXPECT_EQ(g.y, 561.5);
    EXPECT_EQ(g.vActive, false);
    EXPECT_EQ(g.on, true);
    // Hiding keeps the stored position, so the new paper size of 10 has no effect.
    doc.setGuides(false, 10, 10);
    EXPECT_EQ(doc.currentGuides()->x, 397);
    EXPECT_EQ(dirty, 2);
    // Positions stop at 0 even where no upper limit is given, and at the limit where there is one.
    doc.moveGuides(-20.0, 5000.0, std::nullopt, 1123.0);
    EXPECT_EQ(doc.currentGuides()->x, 0);
    EXPECT_EQ(doc.currentGuides()->y, 1123);
    EXPECT_FALSE(doc.canUndo());

    LayoutDoc fresh({}, 0);
    // Toggling a line creates the guides if there are none, but leaves the shown flag unset.
    fresh.toggleGuide("v");
    EXPECT_FALSE(fresh.currentGuides()->on);
    EXPECT_EQ(fresh.currentGuides()->vActive, true);
    EXPECT_FALSE(fresh.currentGuides()->hActive);
}

// Each offset counts from the snapshot and not from the last move: after 30 and then 10, a1 is at
// 5 + 10 = 15, not 45. An unset position reads as 0. Dragging alone adds no undo step.
TEST(LayoutDocDrag, EveryMoveStartsFromTheSnapshot) {
    PlotItem bare;
    bare.id = "P1";
    LayoutDoc doc({page({rect("a1", 5, 5)}, {bare})}, 0);
    doc.setSelection({"a1", "P1"}, false);
    doc.beginDragSnapshot();
    EXPECT_EQ(doc.dragSnapshotOrigin(), (LayoutDoc::Point{0, 0}));
    doc.dragSelection(30, 0);
    doc.dragSelection(10, 0);
    EXPECT_EQ(xOf(doc, "a1"), 15);
    doc.dragSelection(12, 5);
    EXPECT_EQ(doc.plotItem("P1")->x, 12);
    EXPECT_EQ(doc.plotItem("P1")->y, 5);
    // The journal names the dragged objects only.
    EXPECT_EQ(*doc.annotationJournal().back().changedIds, std::unordered_set<std::string>{"a1"});
    EXPECT_FALSE(doc.canUndo());
}

// The snapshot remembers each object's slot in the list. Erasing the first annotation shifts a2 to
// slot 0, so its entry no longer matches and the drag leaves it alone.
TEST(LayoutDocDrag, AnEntryWhoseSlotMovedIsSkipped) {
    LayoutDoc doc({page({rect("a1"), rect("a2")})}, 0);
    doc.setSelection({"a2"}, false);
    doc.beginDragSnapshot();
    doc.writeAnnotations(std::nullopt, [](SharedList<Annotation>& annots) { annots.erase(0); });
    doc.dragSelection(5, 0);
    EXPECT_EQ(xOf(doc, "a2"), 0);
}

// The unit selected first is the reference and the others move to it, so selection order decides
// the result.
TEST(LayoutDocAlign, LeftKeepsTheFirstUnit) {
    LayoutDoc doc({page({rect("a1", 50, 0), rect("a2", 10, 20), rect("a3", 90, 40)})}, 0);
    doc.setSelection({"a1", "a2", "a3"}, false);
    doc.alignSelection("left");
    EXPECT_EQ(xOf(doc, "a1"), 50);
    EXPECT_EQ(xOf(doc, "a2"), 50);
    EXPECT_EQ(xOf(doc, "a3"), 50);
    const size_t steps = doc.undoStack().size();
    doc.alignSelection("left");
    EXPECT_EQ(doc.undoStack().size(), steps);  // nothing moved, no step
    doc.setSelection({"a2", "a1"}, false);
    doc.writeAnnotations(std::nullopt, [](SharedList<Annotation>& annots) { annots.mutableAt(0).w = 30; });
    doc.alignSelection("right");  // a2 is the reference now
    // a2 ends at 50 + 10 = 60, so a1, now 30 wide, starts at 30. The direct write of the width
    // adds no step of its own.
    EXPECT_EQ(xOf(doc, "a1"), 30);
    EXPECT_EQ(doc.undoStack().size(), steps + 1);
    doc.alignSelection("sideways");  // no such mode: nothing moves
    EXPECT_EQ(doc.undoStack().size(), steps + 1);
}

// A single selected object has no other unit to align to and takes the active guide instead.
// Centring on 300 puts a 20 wide box at 290.
TEST(LayoutDocAlign, ToAnActiveGuide) {
    Layout p = page({rect("a1", 0, 0, 20, 10), rect("a2", 100, 50, 40, 10)});
    p.guides = LayoutGuides{true, 300.0, 200.0, true, std::nullopt};
    LayoutDoc doc({p}, 0);
    doc.setSelection({"a1"}, false);
    doc.alignSelection("hcenter");
    EXPECT_EQ(xOf(doc, "a1"), 290);
    doc.alignSelection("top");  // the horizontal line is not active
    EXPECT_EQ(doc.annotation("a1")->y, 0);
    EXPECT_EQ(doc.activeGuidePosition(true), 300);
    EXPECT_FALSE(doc.activeGuidePosition(false));
}

TEST(LayoutDocAlign, AGroupMovesAsOneBlock) {
    // G1 spans 40 … 90; a4 is a member that is not selected.
    LayoutDoc doc({page({rect("a1", 0, 0), withGroup(rect("a2", 40, 0), "G1"), withGroup(rect("a3", 60, 30), "G1"),
                         withGroup(rect("a4", 80, 60), "G1")})},
                  0);
    doc.setSelection({"a2", "a1", "a3"}, false);
    doc.alignSelection("left");
    EXPECT_EQ(xOf(doc, "a1"), 40);
    EXPECT_EQ(xOf(doc, "a2"), 40);
    // Now a1 is the reference with its right edge at 50. The group's right edge is 90, so all its
    // members move by -40, including a4, which sets that edge without being selected.
    doc.setSelection({"a1", "a3"}, false);
    doc.alignSelection("right");
    EXPECT_EQ(xOf(doc, "a1"), 40);
    EXPECT_EQ(xOf(doc, "a2"), 0);
    EXPECT_EQ(xOf(doc, "a3"), 20);
    EXPECT_EQ(xOf(doc, "a4"), 40);
}

// Units are ordered by position, not by selection. The outer centres are 0 and 100, so the middle
// one goes to 50, which puts a 10 wide box at 45.
TEST(LayoutDocDistribute, CentresBetweenTheOuterUnits) {
    LayoutDoc doc({page({rect("a1", -5, 0), rect("a2", 5, 0), rect("a3", 95, 0)})}, 0);
    doc.setSelection({"a3", "a1", "a2"}, false);
    doc.distributeSelection("h");
    EXPECT_EQ(xOf(doc, "a1"), -5);
    EXPECT_EQ(xOf(doc, "a2"), 45);
    EXPECT_EQ(xOf(doc, "a3"), 95);
    const size_t steps = doc.undoStack().size();
    doc.distributeSelection("h");  // already even: a step all the same
    EXPECT_EQ(doc.undoStack().size(), steps + 1);
    doc.setSelection({"a1", "a2"}, false);
    doc.distributeSelection("v");
    // Two units have nothing between them, so no step is recorded.
    EXPECT_EQ(doc.undoStack().size(), steps + 1);
}

TEST(LayoutDocAlign, SinglePrecisionBounds) {
    LayoutDoc doc({page({rect("a1", 10, 0), rect("a2", 0.1, 0)})}, 0);
    doc.setSelection({"a1", "a2"}, false);
    doc.alignSelection("left");
    // The shift comes from single-precision bounds, where 0.1 is not exact, so the result is
    // compared with a tolerance.
    EXPECT_NEAR(xOf(doc, "a2"), 10, 1e-6);
}

TEST(LayoutDocAlign, CoordinatesBeyondTheFloatRangeAreNeverMovedToNonFiniteValues) {
    // Finite in the file, infinite as single-precision bounds.
    LayoutDoc doc({page({rect("a1", 10, 0), rect("far", 1e300, 0), rect("a3", 50, 0), rect("a4", 0, 0),
                         rect("huge", 1e308, 0)})},
                  0);
    // Both selection orders are needed: the far object is once moved to a reference and once the
    // reference itself, and an infinite bound could spoil the shift either way.
    for (const std::string mode : {"left", "hcenter", "right"}) {
        doc.setSelection({"a1", "far", "a3"}, false);
        doc.alignSelection(mode);
        doc.setSelection({"far", "a1", "a3"}, false);
        doc.alignSelection(mode);
    }
    doc.setSelection({"a4", "far", "a1", "a3"}, false);
    doc.distributeSelection("h");
    for (const Annotation& a : doc.activePage().annotsList()) EXPECT_TRUE(std::isfinite(*a.x)) << *a.id;
    EXPECT_EQ(xOf(doc, "far"), 1e300);
    // A move that would overflow a double leaves the object where it is.
    doc.setSelection({"huge", "a1"}, false);
    doc.translateSelection(1e308, 0);
    EXPECT_EQ(xOf(doc, "huge"), 1e308);
    // The overflow check is made for each object, so a1 still moves while the huge one stays.
    EXPECT_EQ(xOf(doc, "a1"), 10 + 1e308);
}

TEST(LayoutDocArrange, PlotItemWrites) {
    PlotItem bare;
    bare.id = "P1";
    LayoutDoc doc({page({}, {bare, item("P2")})}, 0);
    // A repeated id and an unknown one do no harm to the move of P1.
    doc.movePlotItems({"P1", "P1", "zz"}, {{"P1", {5, 7}}});
    EXPECT_EQ(doc.plotItem("P1")->x, 5);
    EXPECT_EQ(doc.plotItem("P1")->y, 7);
    const int64_t items = doc.itemRevision();
    doc.movePlotItems({"zz"}, {{"zz", {1, 1}}});
    // A call that finds no item leaves the revision as it was, so nothing that depends on the
    // counter is recomputed.
    EXPECT_EQ(doc.itemRevision(), items);
    doc.setPlotItemPosition(1, "P2", 3, 4);
    EXPECT_EQ(doc.plotItem("P2")->x, 3);
    // The id must match the one in the slot, which protects P1 from a stale index.
    doc.setPlotItemPosition(0, "P2", 9, 9);  // the slot holds another id
    EXPECT_EQ(doc.plotItem("P1")->x, 5);
    EXPECT_EQ(doc.itemRevision(), items + 2);
    const auto b = doc.objectBounds("P2");
    EXPECT_EQ(b, (LayoutRender::Bounds{3, 4, 103, 84}));
    EXPECT_FALSE(doc.objectBounds("zz"));
}

}  // namespace
