// ctest-labels: layoutdoc
// Copy and paste, insert, add, delete, block moves and the payload's JSON form.

#include <gtest/gtest.h>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/ObjectMutations.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/model/JSONIO.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;

TEST(LayoutDocClipboard, CopyTakesSelectedObjectsInPageOrder) {
    Layout p = page({rect("a1"), rect("a2"), withGroup(rect("a3"), "G1")}, {item("P1")});
    p.id = "lay7";
    LayoutDoc doc({p}, 0);
    // "zz" is on no page. It yields no object in the copy but stays in the copied selSet, and the
    // last id given, a1, becomes sel.
    doc.setSelection({"a2", "P1", "zz", "a1"}, false);
    const ClipboardBlob blob = doc.copySelection();
    EXPECT_EQ(blob.kind, "selection");
    ASSERT_EQ(blob.annots.size(), 2u);
    EXPECT_EQ(blob.annots[0].id, "a1");
    EXPECT_EQ(blob.items.size(), 1u);
    EXPECT_EQ(blob.selSet, (Ids{"a2", "P1", "zz", "a1"}));
    EXPECT_EQ(blob.sel, "a1");
    EXPECT_EQ(blob.sourceLayoutId, "lay7");
}

TEST(LayoutDocClipboard, TwoPastesGiveDisjointIdsAndGroups) {
    // Has neither x nor y, so the paste must supply a position. It shares the group "g" with the
    // annotations to show that one renaming covers both kinds.
    PlotItem bare;
    bare.id = "P1";
    bare.groupId = "g";
    ClipboardBlob blob;
    // The id x occurs twice in the payload. Ids are drawn per object and not per distinct old id,
    // so the two copies become a2 and a3.
    blob.annots = {withGroup(rect("x", 1, 2), "g", Ids{"h"}), withGroup(rect("x"), "g"), withGroup(rect("y"), "g")};
    blob.items = {bare};
    LayoutDoc doc({page({rect("a1")})}, 0);
    const Ids first = doc.pasteClipboardBlob(blob, 10, 10);
    // Annotations come first and plot items after them, each kind from its own counter: a1 on the
    // page leads to a2, while the first plot item gets L1.
    EXPECT_EQ(first, (Ids{"a2", "a3", "a4", "L1"}));
    const auto& annots = doc.activePage().annotsList();
    // Stack entries are renamed before the group: h → G1, g → G2.
    EXPECT_EQ(annots[1].groupStack, (Ids{"G1"}));
    EXPECT_EQ(annots[1].groupId, "G2");
    // Old group ids map to the same new id for the whole paste, so objects grouped together in the
    // payload stay together.
    EXPECT_EQ(annots[2].groupId, "G2");
    EXPECT_EQ(doc.activePage().itemsList()[0].groupId, "G2");
    EXPECT_EQ(annots[1].x, 11);
    EXPECT_EQ(doc.activePage().itemsList()[0].x, 10);  // an item without x lands at dx
    EXPECT_EQ(doc.selectedIds(), first);
    EXPECT_EQ(doc.activePage().sel, "L1");

    // The payload is left as it was, and the second paste starts a new group mapping: h becomes G3
    // and g becomes G4. Slot 4 below is the first object of this paste, after a1 and the three
    // from the first.
    const Ids second = doc.pasteClipboardBlob(blob, 10, 10);
    EXPECT_EQ(second, (Ids{"a5", "a6", "a7", "L2"}));
    EXPECT_EQ(doc.activePage().annotsList()[4].groupId, "G4");
    EXPECT_EQ(doc.undoStack().size(), 2u);
}

TEST(LayoutDocClipboard, EmptyPayloadStillRecordsAStep) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    doc.setSelection({"a1"}, false);
    // There is nothing to paste, yet the command runs to its end: it clears the old selection and
    // records a step.
    EXPECT_TRUE(doc.pasteClipboardBlob(ClipboardBlob{}, 5, 5).empty());
    EXPECT_TRUE(doc.canUndo());
    EXPECT_TRUE(doc.selectedIds().empty());
    EXPECT_FALSE(doc.activePage().sel);
}

TEST(LayoutDocClipboard, InsertGivesFreshIds) {
    LayoutDoc doc({page({rect("a1")})}, 0);
    Layout p = doc.currentLayout();
    p.groupFocusId = "a1";
    doc.commitCurrentLayout(p);
    // Unlike an empty paste, an empty list returns at once, without an undo step.
    EXPECT_TRUE(doc.insertAnnotations({}, true, true, true).empty());
    EXPECT_FALSE(doc.canUndo());
    // The first flag asks for a group and the second for selection. With selection off the
    // returned list is empty, although the object was added as a2. A single object gets no group
    // even when one is asked for, so gid stays at 0.
    EXPECT_TRUE(doc.insertAnnotations({rect("a1")}, true, false, false).empty());
    EXPECT_FALSE(doc.activePage().annotsList()[1].groupId);
    EXPECT_EQ(doc.gid, 0);
    EXPECT_TRUE(doc.selectedIds().empty());
    EXPECT_FALSE(doc.activePage().groupFocusId);
    // The count goes on from the a2 given above. Two objects are enough for a group, and with
    // selection on their new ids are returned.
    EXPECT_EQ(doc.insertAnnotations({rect("q"), rect("q")}, true, true, true), (Ids{"a3", "a4"}));
    EXPECT_EQ(doc.activePage().annotsList()[3].groupId, "G1");
    EXPECT_EQ(doc.activePage().sel, "a4");
    EXPECT_TRUE(doc.canUndo());
}

// Objects the caller keeps land as inserted values do, and neither the
// caller's list nor the undo step sees the ids and group they were given.
TEST(LayoutDocClipboard, InsertedCopiesLandAsValuesAndLeaveTheSourceAlone) {
    // The middle object already has a group, so the grouped runs must replace an existing group id
    // and the others must treat it alike on both paths.
    const std::vector<Annotation> kept = {rect("q", 1, 2), withGroup(rect("r", 3, 4), "g"), rect("s", 5, 6)};
    for (const bool group : {false, true}) {
        for (const bool select : {false, true}) {
            LayoutDoc byValue({page({rect("a1")})}, 0), byCopy({page({rect("a1")})}, 0);
            const Ids fromValues = byValue.insertAnnotations(kept, group, select, true);
            const Ids fromCopies = byCopy.insertAnnotationCopies(kept, group, select, true);
            EXPECT_EQ(fromCopies, fromValues);
            const auto& a = byValue.activePage().annotsList();
            const auto& b = byCopy.activePage().annotsList();
            ASSERT_EQ(b.size(), 4u);
            ASSERT_EQ(a.size(), b.size());
            // Compares whole objects, so a field that one of the two insertion paths treats
            // differently shows up, not just ids and groups.
            for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].equals(b[i])) << i;
            EXPECT_EQ(b[1].id, "a2");
            EXPECT_EQ(b[3].groupId, group ? std::optional<std::string>("G1") : std::nullopt);
            EXPECT_EQ(byCopy.selectedIds(), byValue.selectedIds());
            EXPECT_EQ(kept[0].id, "q");
            EXPECT_EQ(kept[1].groupId, "g");
            // If the undo step shared the inserted objects with the page, their new ids could show
            // up here; the page must be back to a1 alone.
            ASSERT_TRUE(byCopy.undo());
            ASSERT_EQ(byCopy.activePage().annotsList().size(), 1u);
            EXPECT_EQ(byCopy.activePage().annotsList()[0].id, "a1");
        }
    }
}

TEST(LayoutDocClipboard, AddKeepsOnlyIdsThePageLacks) {
    LayoutDoc doc({page({rect("a1")}, {item("L1")})}, 0);
    EXPECT_EQ(doc.addAnnotation(rect("a1"), false), "a2");  // already on the page
    // Ids are unique across both kinds on a page, so an annotation cannot take a plot item's id.
    // It gets the next annotation number instead of an L number.
    EXPECT_EQ(doc.addAnnotation(rect("L1"), false), "a3");
    // A free id is kept and also raises the counter to 40, which is why the object without an id
    // below becomes a41.
    EXPECT_EQ(doc.addAnnotation(rect("a40"), true), "a40");
    EXPECT_EQ(doc.selectedIds(), (Ids{"a40"}));
    EXPECT_EQ(doc.addAnnotation(Annotation{}, false), "a41");
    EXPECT_EQ(doc.addAnnotation(rect("note"), false), "note");
    // The later additions pass false and leave the selection made with a40 in place.
    EXPECT_EQ(doc.activePage().sel, "a40");
    EXPECT_FALSE(doc.canUndo());
}

TEST(LayoutDocClipboard, DeleteReportsPlotItemsOnly) {
    LayoutDoc doc({page({rect("a1"), rect("a2"), rect("a3")}, {item("P1"), item("P2")})}, 0);
    // With nothing selected the command returns early and records no step.
    EXPECT_TRUE(doc.deleteSelection().empty());
    EXPECT_FALSE(doc.canUndo());
    doc.setSelection({"a1", "P2", "a3"}, false);
    // The polygon being edited is among the deleted objects, so its edit state has to end with it.
    doc.polyEditId = "a1";
    // The two deleted annotations are not reported; the caller learns of them from the page.
    EXPECT_EQ(doc.deleteSelection(), (Ids{"P2"}));
    EXPECT_EQ(annotIds(doc.activePage()), (Ids{"a2"}));
    EXPECT_EQ(itemIds(doc.activePage()), (Ids{"P1"}));
    EXPECT_TRUE(doc.selectedIds().empty());
    EXPECT_FALSE(doc.polyEditId);
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(annotIds(doc.activePage()), (Ids{"a1", "a2", "a3"}));
}

TEST(LayoutDocClipboard, TranslateSelectionWritesEachKindOnce) {
    PlotItem bare;
    bare.id = "P1";
    LayoutDoc doc({page({rect("a1"), rect("a2")}, {bare})}, 0);
    doc.setSelection({"a1", "P1", "zz"}, false);
    // Taken after the selection is set, so that the selection's own revision does not enter the
    // difference.
    const Counters c = counters(doc);
    doc.translateSelection(4, -2);
    EXPECT_EQ(doc.annotation("a1")->x, 4);
    EXPECT_EQ(doc.annotation("a2")->x, 0);
    // P1 has no y; a missing coordinate of a plot item counts as 0, giving 0 - 2 = -2.
    EXPECT_EQ(doc.plotItem("P1")->y, -2);
    // One write for annotations and one for plot items, each raising the shared revision once. The
    // unknown id "zz" causes no further write.
    EXPECT_EQ(counters(doc), (Counters{c.revision + 2, c.annotationRevision + 1, c.itemRevision + 1}));
    // The journal names a1 alone, so a2 is not reported as changed.
    EXPECT_EQ(*doc.annotationJournal().back().changedIds, std::unordered_set<std::string>{"a1"});
    // Moving records no undo step; a caller that wants one must push it itself.
    EXPECT_FALSE(doc.canUndo());
}

TEST(AnnotationTranslate, MovesEveryAbsoluteCoordinate) {
    Annotation line;
    line.type = "line";
    line.x = 1;
    line.y = 2;
    line.x2 = 3;
    line.y2 = 4;
    line.w = 10;
    line.baselineY = 0;
    ASSERT_TRUE(ObjectMutations::translate(line, 10, 20));
    EXPECT_EQ(line.x, 11);
    EXPECT_EQ(line.y2, 24);
    // A width is a length, not a position, and stays as it is. The baseline's set coordinate
    // moves, while the unset one stays unset instead of becoming the offset.
    EXPECT_EQ(line.w, 10);
    EXPECT_EQ(line.baselineY, 20);
    EXPECT_FALSE(line.baselineX);

    Annotation poly;
    // The first point has a value too many and the second lacks its y. After the move the first
    // keeps two values, while the second is left untouched.
    poly.points = std::vector<std::vector<double>>{{1, 2, 3}, {7}};
    // The fourth and fifth values are x1 and y1. With y1 missing, x1 still moves from 0 to 1: each
    // coordinate is handled alone, not as a pair.
    poly.commands = std::vector<BezierCmd2>{{std::string("C"), 1.0, 1.0, 0.0, std::nullopt, 2.0, 2.0}};
    poly.nodes = std::vector<BezierNode>{{1.0, std::nullopt, std::string("smooth"), std::vector<double>{0, 0, 9}, {}}};
    ASSERT_TRUE(ObjectMutations::translate(poly, 1, 1));
    EXPECT_EQ(*poly.points, (std::vector<std::vector<double>>{{2, 3}, {7}}));
    EXPECT_EQ((*poly.commands)[0].x1, 1);
    EXPECT_FALSE((*poly.commands)[0].y1);
    // Control points are cut to two values as well, so {0, 0, 9} becomes {1, 1}.
    EXPECT_EQ((*poly.nodes)[0].inCtrl, (std::vector<double>{1, 1}));
    EXPECT_FALSE((*poly.nodes)[0].y);
}

TEST(ClipboardBlobJSON, RoundTripAndRequiredKeys) {
    ClipboardBlob blob;
    blob.annots = {rect("a1")};
    blob.items = {item("P1")};
    blob.selSet = {"a1"};
    blob.sel = "a1";
    JSONValue v = blob.encode();
    const std::string text = writeJSON(v);
    EXPECT_EQ(text.find("sourceLayoutId"), std::string::npos);  // absent keys are left out
    JSONValue back = parseJSON(text);
    EXPECT_EQ(ClipboardBlob::decode(back), blob);
    for (const char* missing : {"kind", "items", "annots", "selSet"}) {
        // Parsed anew for each key, so exactly one key is missing at a time.
        JSONValue broken = parseJSON(text);
        broken.ifObject()->erase(missing);
        EXPECT_THROW(ClipboardBlob::decode(broken), coding::DecodingError) << missing;
    }
    // The key is present but holds an object where a list is needed, which must fail just as a
    // missing key does.
    JSONValue wrong = parseJSON(R"({"kind":"selection","items":[],"annots":{},"selSet":[]})");
    EXPECT_THROW(ClipboardBlob::decode(wrong), coding::DecodingError);
    // Empty lists satisfy the required keys, and sel may be absent.
    JSONValue minimal = parseJSON(R"({"kind":"selection","items":[],"annots":[],"selSet":[]})");
    EXPECT_FALSE(ClipboardBlob::decode(minimal).sel);
}

}  // namespace
