// ctest-labels: layoutdoc
// Selection, the group-aware click, grouping and ungrouping, marquee.

#include <gtest/gtest.h>

#include <algorithm>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

using namespace layoutdoc_test;

namespace {

using Ids = std::vector<std::string>;
using Outcome = LayoutDoc::GroupClickOutcome;

TEST(LayoutDocSelection, SetSelModes) {
    struct Case {
        Ids before;
        std::string id;
        std::optional<std::string> mode;
        Ids after;
        std::optional<std::string> sel;
    };
    // Without a mode, an id outside the selection replaces it, while an id already inside keeps
    // the whole selection, so a drag can start on any member. Toggling the sole member empties the
    // selection and clears sel. Adding a member that is already there changes neither the order
    // nor sel.
    const std::vector<Case> cases = {
        {{"a1"}, "a2", std::nullopt, {"a2"}, "a2"},
        {{"a1", "a2", "a3"}, "a2", std::nullopt, {"a1", "a2", "a3"}, "a3"},
        {{"a1"}, "a1", "toggle", {}, std::nullopt},
        {{"a1", "a2"}, "a1", "add", {"a1", "a2"}, "a2"},
        {{"a1"}, "a2", "add", {"a1", "a2"}, "a2"},
        {{"a1", "a2"}, "a3", "toggle", {"a1", "a2", "a3"}, "a3"},
    };
    for (const Case& c : cases) {
        LayoutDoc doc({page({rect("a1"), rect("a2"), rect("a3")})}, 0);
        doc.setSelection(c.before, false);
        // Taken after the selection that sets up the case, so the two commits counted below both
        // come from setSel.
        const Counters before = counters(doc);
        doc.setSel(c.id, c.mode);
        EXPECT_EQ(doc.selectedIds(), c.after) << c.id << " " << c.mode.value_or("-");
        EXPECT_EQ(doc.activePage().sel, c.sel);
        // Two selection commits: revision only.
        EXPECT_EQ(counters(doc), (Counters{before.revision + 2, before.annotationRevision, before.itemRevision}));
    }
}

TEST(LayoutDocSelection, SetSelectionAndFocus) {
    Layout p = page({rect("a1"), rect("a2")});
    // A focus is set beforehand so that the calls below can show which of them clears it.
    p.groupFocusId = "a1";
    LayoutDoc doc({p}, 0);
    doc.setSelection({}, false);
    EXPECT_EQ(doc.activePage().groupFocusId, "a1");  // an empty result keeps the focus
    // Duplicates collapse onto their first place, so a2, a1, a2 becomes a2, a1. The last remaining
    // id, a1, becomes sel, and a selection that is not empty ends the group focus.
    doc.setSelection({"a2", "a1", "a2"}, false);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a2", "a1"}));
    EXPECT_EQ(doc.activePage().sel, "a1");
    EXPECT_FALSE(doc.activePage().groupFocusId);
    // Adding appends new ids and leaves those already selected in place. "zz" is not on the page
    // and is kept all the same, so the ids are not checked against the page's objects.
    doc.setSelection({"zz", "a2"}, true);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a2", "a1", "zz"}));
    EXPECT_TRUE(doc.isSelected("zz"));
}

TEST(LayoutDocSelection, SelectAllKeepsGroupMembersTogether) {
    LayoutDoc doc({page({rect("A1"), withGroup(rect("A2"), "G1")}, {[] {
                             PlotItem p = item("P1");
                             p.groupId = "G1";
                             return p;
                         }()})},
                  0);
    doc.selectAll();
    // P1 brings A2 along because both belong to G1, so A2 comes before A1 although A1 is first in
    // the annotation list. The last id in this order becomes sel.
    EXPECT_EQ(doc.selectedIds(), (Ids{"P1", "A2", "A1"}));
    EXPECT_EQ(doc.activePage().sel, "A1");
}

TEST(LayoutDocSelection, GroupAwareClicks) {
    LayoutDoc doc({page({withGroup(rect("a1"), "G1"), withGroup(rect("a2"), "G1"), rect("a3")})}, 0);
    EXPECT_EQ(doc.groupAwareClick("a3"), Outcome::normal);
    // A toggle click on a grouped object is not turned into a group selection, whereas the plain
    // click on the next line is.
    EXPECT_EQ(doc.groupAwareClick("a1", "toggle"), Outcome::normal);
    EXPECT_EQ(doc.groupAwareClick("a1"), Outcome::selectedWholeGroup);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1", "a2"}));
    // The clicked member becomes sel, not the last id of the selection as after setSelection.
    EXPECT_EQ(doc.activePage().sel, "a1");
    // The whole group is already selected, so a second click only reports that a focus is due. The
    // focus itself is set by the separate call to focusGroupMember.
    EXPECT_EQ(doc.groupAwareClick("a1"), Outcome::focusPending);
    doc.focusGroupMember("a1");
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1"}));
    // With the focus on a1, a click on it no longer widens the selection to the group, which lets
    // a single member be worked on.
    EXPECT_EQ(doc.groupAwareClick("a1"), Outcome::normal);
    EXPECT_EQ(doc.groupAwareClick("a2", "add"), Outcome::additiveFocusPending);

    // "add" clicks without a focus.
    LayoutDoc add({page({withGroup(rect("a1"), "G1"), withGroup(rect("a2"), "G1"), rect("a3")})}, 0);
    add.setSelection({"a1"}, false);
    // Only a1 of G1 is selected at this point, so the "add" click completes the group rather than
    // focusing a member.
    EXPECT_EQ(add.groupAwareClick("a1", "add"), Outcome::expandedSelection);
    EXPECT_EQ(add.selectedIds(), (Ids{"a1", "a2"}));
    EXPECT_EQ(add.groupAwareClick("a2", "add"), Outcome::focusPending);
    add.setSelection({"a3"}, true);
    // G1 is still fully selected, but a3 is selected as well, so the click no longer leads to a
    // focus.
    EXPECT_EQ(add.groupAwareClick("a2", "add"), Outcome::normal);
}

TEST(LayoutDocSelection, SelectGroupAndAddToSelection) {
    LayoutDoc doc({page({withGroup(rect("a1"), "G1"), withGroup(rect("a2"), "G1"), rect("a3")})}, 0);
    EXPECT_FALSE(doc.selectGroup("G9"));
    EXPECT_TRUE(doc.selectGroup("G1"));
    EXPECT_EQ(doc.activePage().sel, "a2");
    doc.addToSelection("a3");
    // a1 is already selected, so the order stays as it is, but sel moves to a1. This differs from
    // setSel with "add", which leaves sel on the last id.
    doc.addToSelection("a1");
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1", "a2", "a3"}));
    EXPECT_EQ(doc.activePage().sel, "a1");
}

TEST(LayoutDocGroups, GroupingNestsAndJournalsNothing) {
    LayoutDoc doc({page({rect("A1"), withGroup(rect("A2"), "G1")})}, 0);
    doc.setSelection({"A1", "A2"}, false);
    const Counters before = counters(doc);
    doc.groupSelection();
    const auto& annots = doc.activePage().annotsList();
    // G1 is taken on this page, so the new group gets G2. A2 keeps its former group in the stack
    // for a later ungroup, while A1 had none and gets no stack at all.
    EXPECT_EQ(annots[0].groupId, "G2");
    EXPECT_FALSE(annots[0].groupStack);
    EXPECT_EQ(annots[1].groupId, "G2");
    EXPECT_EQ(annots[1].groupStack, (Ids{"G1"}));
    // Grouping annotations alone moves neither the annotation nor the item revision, yet it can be
    // undone.
    EXPECT_EQ(doc.annotationRevision(), before.annotationRevision);
    EXPECT_EQ(doc.itemRevision(), before.itemRevision);
    EXPECT_TRUE(doc.canUndo());

    // With a plot item the items are recorded as changed.
    LayoutDoc withItem({page({rect("A1")}, {item("P1")})}, 0);
    withItem.setSelection({"A1", "P1"}, false);
    const int64_t items = withItem.itemRevision();
    withItem.groupSelection();
    EXPECT_EQ(withItem.activePage().itemsList()[0].groupId, "G1");
    EXPECT_EQ(withItem.itemRevision(), items + 1);
}

TEST(LayoutDocGroups, GroupingFewerThanTwoDoesNothing) {
    LayoutDoc doc({page({rect("A1")})}, 0);
    // The second selection names one object twice, so the number of distinct objects has to count,
    // not the length of the list.
    for (const Ids& sel : {Ids{"A1"}, Ids{"A1", "A1"}}) {
        Layout p = doc.currentLayout();
        p.selSet = sel;
        // The selection is written straight into the layout because setSelection would remove the
        // duplicate before groupSelection could see it.
        doc.commitCurrentLayout(p);
        doc.groupSelection();
        EXPECT_FALSE(doc.canUndo());
        EXPECT_FALSE(doc.activePage().annotsList()[0].groupId);
    }
}

TEST(LayoutDocGroups, StackRules) {
    SharedList<Annotation> annots{rect("a"), withGroup(rect("b"), "G3", Ids{"G1", "G2"}), rect("c")};
    // Indices 7 and -1 lie outside the list and are skipped without disturbing the valid index 0.
    LayoutDoc::pushGroup(annots, {0, 7, -1}, "G9");
    EXPECT_EQ(annots[0].groupId, "G9");
    EXPECT_FALSE(annots[0].groupStack);
    // Popping takes the last stack entry as the new group: b goes from G3 to G2 and keeps G1 on
    // its stack. The first annotation has no stack, so it ends up ungrouped. Index 5 is skipped.
    LayoutDoc::popGroup(annots, {0, 1, 5});
    EXPECT_FALSE(annots[0].groupId);
    EXPECT_EQ(annots[1].groupId, "G2");
    EXPECT_EQ(annots[1].groupStack, (Ids{"G1"}));
}

TEST(LayoutDocGroups, Queries) {
    PlotItem p1 = item("P1");
    p1.groupId = "G1";
    LayoutDoc doc({page({withGroup(rect("a1"), "G1"), withGroup(rect("a2"), "G1", Ids{}), rect("a3")}, {p1, item("P2")})},
                  0);
    // Plot items are listed before annotations, whatever the group.
    EXPECT_EQ(doc.memberIds("G1"), (Ids{"P1", "a1", "a2"}));
    EXPECT_EQ(doc.groupId("a1"), "G1");
    EXPECT_FALSE(doc.groupId("a3"));

    doc.setSelection({"P1", "a1", "a2"}, false);
    // A complete group counts as one unit, however many objects it holds.
    EXPECT_FALSE(doc.selectionSpansSeveralUnits());
    EXPECT_EQ(doc.selectionGroupId(), "G1");
    doc.setSelection({"a3"}, true);
    EXPECT_TRUE(doc.selectionSpansSeveralUnits());
    EXPECT_EQ(doc.selectionGroupId(), "G1");  // ungrouped objects add nothing

    doc.setSelection({"a1", "a2"}, false);
    // The focus lets a1 be selected by itself. Once a2 is added, the two count as separate units
    // although they share G1, so they could be grouped again inside it.
    doc.focusGroupMember("a1");
    doc.setSel("a2", "add");
    EXPECT_TRUE(doc.selectionSpansSeveralUnits());

    LayoutDoc::MemberMemo members;
    LayoutDoc::AnswerMemo answers;
    // The ids are passed in rather than read from the document's selection, and the extra "x" does
    // no harm. The memos belong to the caller and keep the answers between calls.
    EXPECT_TRUE(doc.isGroupFullySelected("G1", members, answers, {"P1", "a1", "a2", "x"}));
    // A group without members counts as not fully selected, even though no member is missing.
    EXPECT_FALSE(doc.isGroupFullySelected("G7", members, answers, {"P1"}));
    EXPECT_TRUE(answers.at("G1"));

    doc.setSelection({"a3"}, false);
    EXPECT_FALSE(doc.selectionCanUngroup());
    doc.setSelection({"P2"}, false);
    // P2 is in no group, yet a selected plot item makes the answer true, unlike the ungrouped
    // annotation a3.
    EXPECT_TRUE(doc.selectionCanUngroup());
    doc.setSelection({"a2"}, false);
    EXPECT_TRUE(doc.selectionCanUngroup());

    doc.setSelection({"P1"}, false);
    EXPECT_EQ(doc.plotSettingsTargetIds("P1"), (Ids{"P1"}));
    doc.setSelection({"P1", "a3", "P2"}, false);
    // When the clicked plot is part of the selection, the settings go to the selected plot items
    // only, so a3 drops out. An id outside the selection is targeted alone.
    EXPECT_EQ(doc.plotSettingsTargetIds("P2"), (Ids{"P1", "P2"}));
    EXPECT_EQ(doc.plotSettingsTargetIds("zz"), (Ids{"zz"}));
}

TEST(LayoutDocGroups, UngroupRemovesOneLevelFromTouchedGroups) {
    const Ids stack{"G1"};
    LayoutDoc doc({page({withGroup(rect("a1"), "G2", stack), withGroup(rect("a2"), "G2", stack), rect("a3")})}, 0);
    doc.setSelection({"a1"}, false);
    const int64_t annotRev = doc.annotationRevision();
    // Only a1 is selected, but its whole group is taken down one level. Otherwise a2 would stay
    // behind in G2.
    EXPECT_TRUE(doc.ungroupSelection());
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(doc.activePage().annotsList()[i].groupId, "G1");
        EXPECT_FALSE(doc.activePage().annotsList()[i].groupStack);
    }
    EXPECT_EQ(doc.annotationRevision(), annotRev);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1"}));
    // The first call turned G2 into G1 and used up the stack, so the second leaves both objects
    // ungrouped. The third finds nothing to remove, returns false and pushes no step.
    EXPECT_TRUE(doc.ungroupSelection());
    EXPECT_FALSE(doc.activePage().annotsList()[1].groupId);
    const size_t steps = doc.undoStack().size();
    EXPECT_FALSE(doc.ungroupSelection());
    EXPECT_EQ(doc.undoStack().size(), steps);
}

TEST(LayoutDocMarquee, EnclosedObjectsAndGroups) {
    // The plot item has no width or height, to check that an object without a stored size can
    // still be caught by the marquee.
    PlotItem bare;
    bare.id = "P1";
    bare.x = 50;
    bare.y = 50;
    LayoutDoc doc({page({withGroup(rect("a1", 0, 0, 10, 10), "G1"), withGroup(rect("a2", 200, 200, 10, 10), "G1"),
                         rect("a3", 20, 0, 10, 10)},
                        {bare})},
                  0);
    // The marquee spans -5 to 30 across, so touching the edge still counts as enclosed. a2 lies at
    // 200, far outside, and is selected because a1 of the same group is.
    doc.selectInRect(-5, -5, 35, 20, false);  // right edge exactly on a3's right edge at 30
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1", "a2", "a3"}));
    // The right edge is now at 15, which leaves out a3 at 20 to 30.
    doc.selectInRect(-5, -5, 20, 20, false);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1", "a2"}));
    // Emptied first so that ids from the marquee before cannot show up in the next result.
    doc.setSelection({}, false);
    // With the last argument true, only the enclosed a1 is taken and its group is not completed.
    doc.selectInRect(-5, -5, 20, 20, true);
    EXPECT_EQ(doc.selectedIds(), (Ids{"a1"}));
    doc.selectInRect(40, 40, 20, 20, false);
    EXPECT_EQ(doc.selectedIds(), (Ids{"P1"}));
    // A marquee that encloses nothing clears the selection and sel with it.
    doc.selectInRect(1000, 1000, 20, 20, false);
    EXPECT_TRUE(doc.selectedIds().empty());
    EXPECT_FALSE(doc.activePage().sel);
}

TEST(LayoutDocFinder, GroupsOfTheSelectionOrOfEveryAnnotationAndSelectingTicked) {
    Annotation red1 = rect("r1", 0, 0, 10, 10), red2 = rect("r2", 20, 0, 10, 10), blue = rect("b1", 40, 0, 10, 10);
    red1.color = red2.color = "#ff0000";
    blue.color = "#0000ff";
    PlotItem plot = item("P1", 100, 100);
    LayoutDoc doc({page({red1, red2, blue, label("t1", 0, 50)}, {plot})}, 0);

    // Nothing selected: every annotation is searched, plot items never.
    const std::vector<ObjectFinder::Group> all = doc.findSimilarObjects();
    size_t members = 0;
    for (const ObjectFinder::Group& g : all) members += g.ids.size();
    // The four are r1, r2, b1 and t1. P1 appears in no group.
    EXPECT_EQ(members, 4u);

    doc.setSelection({"r1", "b1", "P1"}, false);
    const std::vector<ObjectFinder::Group> some = doc.findSimilarObjects();
    // r1 and b1 differ in colour and so form two groups. The selected plot item adds none.
    ASSERT_EQ(some.size(), 2u);

    // r1 and r2 are the only two alike, so the group with two members must be the red one,
    // whatever its key looks like.
    const auto redGroup = std::find_if(all.begin(), all.end(), [](const auto& g) { return g.ids.size() == 2; });
    ASSERT_NE(redGroup, all.end());
    const size_t steps = doc.undoStack().size();
    // Keys that match no group return 0 and leave the selection alone instead of emptying it.
    EXPECT_EQ(doc.selectFinderGroups({"no such key"}, all), 0);
    EXPECT_EQ(doc.selectedIds(), (Ids{"r1", "b1", "P1"}));  // unchanged
    // The return value counts the selected objects, not the ticked groups. The new selection
    // replaces the old one, the last id becomes sel, and no undo step is taken.
    EXPECT_EQ(doc.selectFinderGroups({redGroup->key}, all), 2);
    EXPECT_EQ(doc.selectedIds(), (Ids{"r1", "r2"}));
    EXPECT_EQ(doc.activePage().sel, "r2");
    EXPECT_EQ(doc.undoStack().size(), steps);
}

}  // namespace
