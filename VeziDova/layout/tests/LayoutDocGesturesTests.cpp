// ctest-labels: layoutops
// Selection frame classification and group bounds, group resize, group and
// multi-object rotation.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/GestureTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/text/TextLayout.h"
#include "testsupport/FakeFonts.h"

using namespace gesture_test;
using namespace layoutdoc_test;

namespace {

using Classification = LayoutDoc::SelectionHandleClassification;
using Box = LayoutDoc::Box;

// Selections are classified and framed here, and groups are resized and turned as a pointer drag
// would do it. A gesture runs as begin, update and end: begin takes snapshots of the members,
// every update computes from those snapshots and not from the previous update, and end closes the
// session. The undo step belongs to the caller, since updates record none. Expected numbers are
// worked out from the start geometry, or taken from a second document opened on the same pages.
Annotation line(std::string id, double x, double y, double x2, double y2, std::string type = "line") {
    Annotation a;
    a.id = std::move(id);
    a.type = std::move(type);
    a.x = x, a.y = y, a.x2 = x2, a.y2 = y2;
    return a;
}


// A set has no order, so wherever results come back in a fixed order, that order stems from the
// page and not from the ids handed in.
std::unordered_set<std::string> idSet(std::initializer_list<const char*> ids) { return {ids.begin(), ids.end()}; }

// ----- Classification -----

struct ClassifyCase {
    const char* name;
    // Order and repeats matter: the ids that get handles of their own come back just as they were
    // selected.
    std::vector<std::string> sel;
    std::optional<std::string> focus;
    Classification expected;
};

TEST(SelectionHandleClassification, SmallSelectionsTable) {
    // g2 has two members, g3 three.
    const std::vector<Annotation> annots = {rect("u1"),
                                            withGroup(rect("a"), "g2"),
                                            withGroup(rect("b"), "g2"),
                                            withGroup(rect("c"), "g3"),
                                            withGroup(rect("d"), "g3"),
                                            withGroup(rect("e"), "g3")};
    // A group counts as whole when all its members are selected: a and b give g2, while c is one
    // of three and keeps handles of its own. In the last case e, u1 and the repeated u1 are left
    // over beside the whole g2, in selection order.
    const std::vector<ClassifyCase> cases = {
        {"nothing", {}, std::nullopt, {}},
        {"one ungrouped", {"u1"}, std::nullopt, {{}, false, false, std::nullopt, {"u1"}}},
        {"whole two-member group", {"a", "b"}, std::nullopt, {{"g2"}, false, false, std::nullopt, {}}},
        {"group member and loose object", {"c", "u1"}, std::nullopt, {{}, true, false, "g3", {"c", "u1"}}},
        {"whole group with a focused member", {"a", "b"}, "a", {{"g2"}, true, false, std::nullopt, {}}},
        {"two groups, one whole; repeated id kept",
         {"e", "a", "b", "u1", "u1"},
         std::nullopt,
         {{"g2"}, false, false, std::nullopt, {"e", "u1", "u1"}}},
    };
    for (const ClassifyCase& c : cases) {
        LayoutDoc doc({page(annots)}, 0);
        select(doc, c.sel, std::nullopt, c.focus);
        EXPECT_EQ(doc.selectionHandleClassification(), c.expected) << c.name;
    }
}

TEST(SelectionHandleClassification, LargeSelectionsShowOneFrameUnlessTheyAreOneWholeGroup) {
    // Returns the objects together with their ids in page order, so that a test can select exactly
    // what it built.
    auto build = [](size_t n, bool grouped) {
        std::vector<Annotation> annots;
        std::vector<std::string> ids;
        for (size_t i = 0; i < n; ++i) {
            Annotation a = rect("r" + std::to_string(i), double(i), 0, 1, 1);
            if (grouped) a.groupId = "G";
            annots.push_back(std::move(a));
            ids.push_back("r" + std::to_string(i));
        }
        return std::make_pair(annots, ids);
    };
    const Classification bulk{{}, false, true, std::nullopt, {}};
    {
        // 201 loose objects are one more than get handles of their own; the block below shows that
        // 200 still do.
        auto [annots, ids] = build(201, false);
        LayoutDoc doc({page(annots)}, 0);
        select(doc, ids);
        EXPECT_EQ(doc.selectionHandleClassification(), bulk);
    }
    {
        auto [annots, ids] = build(200, false);
        LayoutDoc doc({page(annots)}, 0);
        select(doc, ids);
        const Classification c = doc.selectionHandleClassification();
        EXPECT_FALSE(c.bulkFrameOnly);
        EXPECT_EQ(c.individualHandleIds.size(), 200u);
        EXPECT_TRUE(c.multiFocusedSelection);
    }
    {
        auto [annots, ids] = build(201, true);
        LayoutDoc doc({page(annots)}, 0);
        select(doc, ids);
        // The size limit doesn't apply to a selection that is exactly one whole group, since a
        // group needs just its single frame.
        EXPECT_EQ(doc.selectionHandleClassification(), (Classification{{"G"}, false, false, std::nullopt, {}}));
        // The same group with a focused member is too large again.
        select(doc, ids, std::nullopt, "r3");
        EXPECT_EQ(doc.selectionHandleClassification(), bulk);
        // 201 of a group of 202 is not the whole group.
        Annotation extra = withGroup(rect("r201"), "G");
        // The selection stays the same 201 ids, but the group now has 202 members, so the
        // exception for whole groups no longer holds.
        doc.addAnnotation(extra, false);
        select(doc, ids);
        EXPECT_EQ(doc.selectionHandleClassification(), bulk);
    }
}

// ----- Bounds -----

TEST(GroupBounds, UnitesPlotFramesAndObjectBoxesOfTheGroupOnly) {
    PlotItem p = item("L1", 0, 0, 220, 230);
    p.groupId = "G";
    Annotation arrow = withGroup(line("l", 300, 40, 250, 100, "arrow"), "G");
    arrow.size = 8;  // neither the stroke nor the heads widen its box
    LayoutDoc doc({page({arrow, rect("loose", -500, -500)}, {p})}, 0);
    // The right edge, 300, comes from the arrow, which runs from right to left; the other three
    // edges are those of the plot's frame, which lies inside its stored 220 × 230. The loose
    // object at −500 would show at once if it were counted.
    EXPECT_EQ(doc.groupBounds("G"), (Box{31, 18, 300, 213}));
    EXPECT_EQ(doc.groupBounds("nobody"), std::nullopt);

    // The plot frame alone: a square area of 150 inside the default pads.
    LayoutDoc plotOnly({page({}, {p})}, 0);
    EXPECT_EQ(plotOnly.groupBounds("G"), (Box{31, 18, 210, 213}));
}

TEST(GroupBounds, TurnedMembersCountWithTheirRotation) {
    Annotation img = rect("i", 0, 0, 100, 50);
    img.type = "image";
    img.rotation = 90;
    img.groupId = "G";
    LayoutDoc doc({page({img})}, 0);
    const auto b = doc.groupBounds("G");
    ASSERT_TRUE(b);
    // A quarter turn about the centre (50, 25) swaps the sides: 50 wide gives 25 to 75, and 100
    // high gives −25 to 75.
    EXPECT_NEAR(b->minX, 25, 1e-9);
    EXPECT_NEAR(b->minY, -25, 1e-9);
    EXPECT_NEAR(b->maxX, 75, 1e-9);
    EXPECT_NEAR(b->maxY, 75, 1e-9);
}

// A group's frame and members after edits of every kind, asked of the edited
// document (which keeps its group index up to date between queries) and of
// one opened afresh on the same pages.
struct GroupEditCase {
    const char* name;
    // Works on a document whose group index has already been filled, so the edit has to be taken
    // into that index.
    std::function<void(LayoutDoc&)> edit;
};

// The member list lives in the resize session and is emptied when the session ends, so the ids are
// copied out in between. Ending it also keeps one call from leaking into the next.
std::vector<std::string> resizeMemberIds(LayoutDoc& doc, const std::string& group) {
    doc.beginGroupResize(group);
    std::vector<std::string> ids;
    for (const auto& m : doc.groupResizeMembers) ids.push_back(m.id);
    doc.endGroupResize();
    return ids;
}

TEST(GroupBounds, FollowEditsAsAFreshlyOpenedPageSeesThem) {
    std::vector<Annotation> annots;
    for (int i = 0; i < 40; ++i) {
        // The objects step to the right by 20, so G spans 0 to 190 and r9 alone makes its right
        // edge. Without r9 the box must shrink to 170, the right edge of r8.
        Annotation a = rect("r" + std::to_string(i), 20.0 * i, 7.0 * (i % 5), 10, 10);
        // G is one run of slots, so that a shift of them still lands on
        // members; H is spread over the rest.
        if (i < 10) a.groupId = "G";
        if (i >= 10 && i % 4 == 3) a.groupId = "H";
        annots.push_back(std::move(a));
    }
    PlotItem p = item("L1", -300, -300, 100, 100);
    p.groupId = "H";
    auto setGroup = [](std::string id, std::optional<std::string> group) {
        // Captured by value, because the returned function outlives this call. The slot is looked
        // up when the edit runs, as earlier edits may have shifted it.
        return [id, group](LayoutDoc& doc) {
            const int64_t slot = *doc.annotationSlot(id);
            doc.updateAnnotation(slot, id, std::vector<std::string>{id}, [&](Annotation& a) { a.groupId = group; });
        };
    };
    auto moveBy = [](std::string id, double dx) {
        return [id, dx](LayoutDoc& doc) {
            const int64_t slot = *doc.annotationSlot(id);
            doc.updateAnnotation(slot, id, std::vector<std::string>{id}, [&](Annotation& a) { *a.x += dx; });
        };
    };
    const std::vector<GroupEditCase> cases = {
        {"nothing", [](LayoutDoc&) {}},
        {"a loose object joins", setGroup("r38", "G")},
        {"the outermost member leaves", setGroup("r9", std::nullopt)},
        {"a member goes over to the other group", setGroup("r1", "H")},
        {"a member moves far out", moveBy("r5", 2000)},
        {"a whole resize gesture",
         [](LayoutDoc& doc) {
             // The updates record no undo step, so a whole drag is preceded by one.
             doc.pushUndo();
             doc.beginGroupResize("G");
             for (int k = 1; k <= 5; ++k) doc.updateGroupResize(1, 1, 900 + 40 * k, 90 + 9 * k, 790, 50, false);
             doc.endGroupResize();
         }},
        {"a regrouping undone",
         [&](LayoutDoc& doc) {
             doc.pushUndo();
             setGroup("r20", "G")(doc);
             setGroup("r3", std::nullopt)(doc);
             // One step back covers both regroupings: r20 must leave G again and r3 must return to
             // it.
             doc.undo();
         }},
        {"a member put in front of all others",
         [](LayoutDoc& doc) {
             doc.writeAnnotations(std::vector<std::string>{"n1"}, [](SharedList<Annotation>& list) {
                 // Inserting at the front moves every other object up by one slot, though the
                 // write names nothing but n1. Slots remembered from before the edit would then
                 // point at neighbours.
                 list.insert(0, SharedList<Annotation>::Handle::make(withGroup(rect("n1", -90, -90), "G")));
             });
         }},
        {"a member removed",
         [](LayoutDoc& doc) {
             const size_t slot = static_cast<size_t>(*doc.annotationSlot("r9"));
             // The opposite shift: everything behind slot 9 moves down by one, and G loses the
             // member that made its right edge.
             doc.writeAnnotations(std::vector<std::string>{"r9"},
                                  [&](SharedList<Annotation>& list) { list.erase(slot); });
         }},
        {"another page visited",
         [&](LayoutDoc& doc) {
             doc.addLayout(std::nullopt);
             doc.selectLayout(0);
             setGroup("r15", "G")(doc);
         }},
        {"a write that names less than it changes",
         [](LayoutDoc& doc) {
             const size_t slot = static_cast<size_t>(*doc.annotationSlot("r4"));
             // r4 leaves the group while the write reports r30, so the reported ids alone don't
             // tell which memberships have changed.
             doc.writeAnnotations(std::vector<std::string>{"r30"},
                                  [&](SharedList<Annotation>& list) { list.mutableAt(slot).groupId.reset(); });
         }},
        {"more writes than the journal keeps",
         [&](LayoutDoc& doc) {
             setGroup("r12", "G")(doc);
             // 600 single writes push the joining of r12 out of the journal, so the index can't be
             // brought up to date write by write. The changes on both sides of the run must still
             // be seen.
             for (int i = 0; i < 600; ++i) moveBy("r6", 1)(doc);
             setGroup("r2", std::nullopt)(doc);
         }},
        {"plot item regrouped",
         [](LayoutDoc& doc) {
             // Members can be plot items too: this edit takes L1 from H to G without touching an
             // annotation.
             doc.updatePlotItem(0, "L1", [](PlotItem& item) { item.groupId = "G"; });
         }},
    };
    for (const GroupEditCase& c : cases) {
        LayoutDoc doc({page(annots, {p})}, 0);
        ASSERT_TRUE(doc.groupBounds("G")) << c.name;  // the index is filled before the edit
        c.edit(doc);
        // Knows the resulting pages but none of the edits, so its index is built from scratch and
        // serves as the reference.
        LayoutDoc fresh(doc.layouts().toVector(), doc.activeLayout());
        for (const char* g : {"G", "H"}) {
            EXPECT_EQ(doc.groupBounds(g), fresh.groupBounds(g)) << c.name << ", group " << g;
            // Equal boxes don't prove equal members. r4, for one, lies inside the box spanned by
            // r0 and r9, so its leaving shows in the list of ids and not in the bounds.
            EXPECT_EQ(resizeMemberIds(doc, g), resizeMemberIds(fresh, g)) << c.name << ", group " << g;
        }
    }
}

TEST(GroupBounds, RepeatedIdsStillCountEveryMember) {
    LayoutDoc doc({page({rect("a", 0, 0)})}, 0);
    Layout l = doc.currentLayout();
    // A whole page handed in as it is keeps both objects called "d".
    l.annots = SharedList<Annotation>(
        {rect("a", 0, 0), withGroup(rect("d", 10, 10), "G"), withGroup(rect("d", 50, 60), "H")});
    doc.commitCurrentLayout(std::move(l));
    EXPECT_EQ(doc.groupBounds("G"), (Box{10, 10, 20, 20}));
    // The id "d" fits slots 1 and 2, and the change is in slot 2. Looking the id up and stopping
    // at the first match would miss it; with both counted, G grows to (60, 70) and H is left
    // without a member.
    doc.writeAnnotations(std::vector<std::string>{"d"},
                         [](SharedList<Annotation>& list) { list.mutableAt(2).groupId = "G"; });
    EXPECT_EQ(doc.groupBounds("G"), (Box{10, 10, 60, 70}));
    EXPECT_EQ(doc.groupBounds("H"), std::nullopt);
}

TEST(SelectionFrameBounds, PlotItemsByStoredFrameUnknownIdsSkipped) {
    PlotItem p = item("L1", 5, 6, 10, 20);
    p.w.reset();  // an absent width reads as 0
    LayoutDoc doc({page({rect("r", 100, 100, 10, 10)}, {p})}, 0);
    select(doc, {"ghost"});
    EXPECT_EQ(doc.selectionFrameBounds(), std::nullopt);
    select(doc, {"ghost", "L1", "r"});
    // The corner (5, 6) is the stored one: unlike the bounds of a group, this frame takes a plot
    // item's full rectangle and not the plot area within it. The far corner comes from r, at 100 +
    // 10.
    EXPECT_EQ(doc.selectionFrameBounds(), (Box{5, 6, 110, 110}));
}

// ----- Group resize -----

struct ResizeFixture : ::testing::Test {
    // Content box 100 × 50 at (10, 20): frame (4, 14, 112, 62).
    LayoutDoc doc{{page({withGroup(rect("r", 10, 20, 100, 50), "G"), withGroup(rect("s", 30, 30, 20, 20), "G")})}, 0};
};

TEST_F(ResizeFixture, FrameIsTheContentBoxWithAMargin) {
    doc.beginGroupResize("G");
    ASSERT_TRUE(doc.groupResizeBox);
    // The margin is 6 on each side: 10 − 6 = 4 and 20 − 6 = 14, with 12 added to the width and to
    // the height.
    EXPECT_EQ(*doc.groupResizeBox, (LayoutDoc::GroupResizeDragBox{4, 14, 112, 62}));
    EXPECT_EQ(doc.groupResizeGid, "G");
    EXPECT_EQ(doc.groupResizeMembers.size(), 2u);
    doc.beginGroupResize("none");  // no member: the session stays as it was
    EXPECT_EQ(doc.groupResizeGid, "G");
}

TEST_F(ResizeFixture, RightEdgeKeepsTheLeftContentEdge) {
    doc.beginGroupResize("G");
    const int64_t undo = doc.undoStack().size(), epoch = doc.undoEpoch;
    // The first two numbers name the handle as fractions of the frame: 1 is the right edge, and
    // 0.5 is halfway down, which leaves the height alone. The pointer marks the content edge, so
    // the frame reaches 200 + 6 = 206 and is 206 − 4 = 202 wide.
    doc.updateGroupResize(1, 0.5, 200, 40, 116, 40, false);
    const double sx = 202.0 / 112.0;
    EXPECT_DOUBLE_EQ(*at(doc, 0).x, 10);
    EXPECT_DOUBLE_EQ(*at(doc, 0).w, 100 * sx);
    EXPECT_DOUBLE_EQ(*at(doc, 0).h, 50);
    // s lies 20 to the right of the content's left edge, and that distance is scaled along with
    // the widths.
    EXPECT_DOUBLE_EQ(*at(doc, 1).x, 10 + sx * 20);
    EXPECT_EQ(int64_t(doc.undoStack().size()), undo);
    // The caller records the undo step before the drag; an update must change neither the stack
    // nor its epoch, or each pointer move would become a step.
    EXPECT_EQ(doc.undoEpoch, epoch);
    // Both members are changed in one write, so going back a single revision names the two of
    // them.
    const auto changes = doc.annotationChanges(doc.annotationRevision() - 1);
    EXPECT_EQ(changes.changedIds, idSet({"r", "s"}));
}

TEST_F(ResizeFixture, LeftEdgePastTheRightEdgeLeavesTheMinimumFrame) {
    doc.beginGroupResize("G");
    // The left edge is dragged to 500, far past the fixed right edge at 116. The frame would get a
    // negative width; it stops at its least width instead of turning over.
    doc.updateGroupResize(0, 0.5, 500, 40, 4, 40, false);
    // The frame is 8 wide with its right edge at 116: content maps from 10 to 114 − 6 + 6.
    const double sx = 8.0 / 112.0;
    EXPECT_DOUBLE_EQ(*at(doc, 0).x, 108 + 6 + sx * 0);
    EXPECT_DOUBLE_EQ(*at(doc, 0).w, 100 * sx);
}

TEST_F(ResizeFixture, CornerWithAspectFollowsTheDominantAxis) {
    doc.beginGroupResize("G");
    // Mostly vertical: the height follows the pointer, the width keeps the ratio.
    doc.updateGroupResize(1, 1, 117, 107, 116, 76, true);
    // H is 93 and W is 168, both 1.5 times the start frame, so r ends up 150 × 75.
    const double H = 62 + 31, W = 112.0 / 62.0 * H;
    EXPECT_NEAR(*at(doc, 0).h, 50 * H / 62, 1e-9);
    EXPECT_NEAR(*at(doc, 0).w, 100 * W / 112, 1e-9);
    EXPECT_NEAR(*at(doc, 0).x, 10, 1e-9);  // the top-left corner stays
    EXPECT_NEAR(*at(doc, 0).y, 20, 1e-9);
}

class GestureFontTest : public testsupport::FakeFontTest {};

TEST_F(GestureFontTest, BackToTheStartFrameRestoresEverything) {
    // Widths and font sizes that the scaling rules would snap or round.
    Annotation r = withGroup(rect("r", 10, 20, 100, 50), "G");
    // Snapping would turn 0.75 into 1. Getting exactly 0.75 back requires that a factor of 1
    // leaves the start value untouched.
    r.size = 0.75;
    Annotation t = withGroup(textAt("t", 40, 30, 10.5), "G");
    Annotation turnedRect = withGroup(rect("q", 60, 40, 30, 10), "G");
    turnedRect.rotation = 30;
    turnedRect.size = 0.75;
    Annotation l = withGroup(line("l", 12, 22, 80, 60), "G");
    l.size = 0.75;
    LayoutDoc doc({page({r, t, turnedRect, l})}, 0);
    const Layout before = doc.currentLayout();
    doc.beginGroupResize("G");
    // Copied, because the expected pointer position below has to come from the start frame.
    const auto box = *doc.groupResizeBox;
    // The frame has to change first: without a real resize before it, the way back would prove
    // nothing.
    doc.updateGroupResize(1, 1, 300, 300, 0, 0, false);
    EXPECT_NE(*at(doc, 0).w, 100);
    // The pointer where the dragged corner's edges give the start frame.
    doc.updateGroupResize(1, 1, box.bx + box.bw - 6, box.by + box.bh - 6, 0, 0, false);
    for (size_t i = 0; i < 4; ++i) {
        const Annotation& now = at(doc, i);
        const Annotation& was = before.annotsList()[i];
        // Sizes and angles must match exactly, while positions pass through the mapping of the
        // frame and may differ in the last digits.
        EXPECT_EQ(now.size, was.size) << i;
        EXPECT_EQ(now.w, was.w) << i;
        EXPECT_EQ(now.h, was.h) << i;
        EXPECT_NEAR(now.x.value_or(0), was.x.value_or(0), 1e-9) << i;
        EXPECT_NEAR(now.y.value_or(0), was.y.value_or(0), 1e-9) << i;
        EXPECT_NEAR(now.x2.value_or(0), was.x2.value_or(0), 1e-9) << i;
        EXPECT_EQ(now.rotation, was.rotation) << i;
    }
    EXPECT_TRUE(doc.endGroupResize().empty());
    EXPECT_FALSE(doc.groupResizeGid);
    EXPECT_TRUE(doc.groupResizeMembers.empty());
}

TEST_F(GestureFontTest, ScalingRulesByKind) {
    Annotation text12 = textAt("t12", 0, 0, 12);
    Annotation text1 = textAt("t1", 0, 0, 1);
    // One point with a third number and one without a y, to see what scaling does with points that
    // aren't plain pairs.
    Annotation poly = polygon("p", {{0, 0, 7}, {10, 0}, {5}});
    Annotation gone = rect("gone");
    LayoutDoc doc({page({text12, text1, poly})}, 0);
    const auto members = doc.groupResizeMemberSnapshots(idSet({"t12", "t1", "p"}));
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].points, std::nullopt);  // points only for polygons
    // Its id fits neither slot 0, with which it is paired below, nor anything else on the page.
    LayoutDoc::GroupResizeMemberSnapshot ghost = members[0];
    ghost.id = "gone";
    // The pairs hold pointers into the snapshot list, so that list must stay alive and unchanged
    // while they are in use.
    std::vector<LayoutDoc::MemberPair> pairs = {{&members[0], 0}, {&ghost, 0}, {&members[1], 1}, {&members[2], 2}};
    SharedList<Annotation> annots = doc.activePage().annotsList();
    // The factors are 2 across and 1.1 down, and 1.55 is their mean. The font follows the 1.1 and
    // not the mean: 12 × 1.1 = 13.2, rounded to 13.
    LayoutDoc::applyGroupResizeToAnnotations(annots, 0, 0, 2, 0, 0, 1.1, pairs, 1.1, true, 1.55);
    EXPECT_EQ(annots[0].size, 13);  // round(12 × 1.1)
    EXPECT_EQ(annots[0].w, std::nullopt);
    // Rounding 1 × 0.2 would give a size of 0, so the font stops at 1.
    LayoutDoc::applyGroupResizeToAnnotations(annots, 0, 0, 0.2, 0, 0, 0.2, {{&members[1], 1}}, 0.2, true, 0.2);
    EXPECT_EQ(annots[1].size, 1);
    // The third number of the first point is dropped, x doubles from 10 to 20, and the point
    // without a y is kept as it was.
    const std::vector<std::vector<double>> expected = {{0, 0}, {20, 0}, {5}};
    EXPECT_EQ(annots[2].points, expected);
}

TEST(GroupResize, MemberSnapshotsInPageOrderOnBothLookupPaths) {
    // Few ids of a large page are found through the slot caches, many by a
    // walk of the page: both give plot items first, then annotations, each
    // in page order.
    std::vector<Annotation> annots;
    for (int i = 0; i < 10; ++i) annots.push_back(rect("r" + std::to_string(i), i, 0));
    LayoutDoc doc({page(annots, {item("L1"), item("L0")})}, 0);
    auto ids = [](const std::vector<LayoutDoc::GroupResizeMemberSnapshot>& members) {
        std::vector<std::string> out;
        // Both id and slot are written out, since plot items and annotations number their slots
        // separately: L0 and r1 are both in slot 1.
        for (const auto& m : members) out.push_back(m.id + "@" + std::to_string(m.slot));
        return out;
    };
    EXPECT_EQ(ids(doc.groupResizeMemberSnapshots(idSet({"r7", "L0", "r2"}))),
              (std::vector<std::string>{"L0@1", "r2@2", "r7@7"}));
    // The order asked for plays no part, L1 comes before L0 because the page holds them so, and
    // the unknown id is left out.
    EXPECT_EQ(ids(doc.groupResizeMemberSnapshots(idSet({"r9", "r1", "L0", "L1", "r5", "ghost"}))),
              (std::vector<std::string>{"L1@0", "L0@1", "r1@1", "r5@5", "r9@9"}));
}

TEST(GroupResize, TurnedBoxesScaleTheirExtent) {
    // Gives the width and height of the upright box around a w × h box turned by deg. The absolute
    // values keep it valid for angles in every quadrant.
    auto extent = [](double w, double h, double deg) {
        const double t = deg * std::numbers::pi / 180, c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
        return std::make_pair(c * w + s * h, s * w + c * h);
    };
    Annotation r30 = rect("r30", 0, 0, 40, 20);
    r30.rotation = 30;
    Annotation r45 = rect("r45", 0, 0, 40, 20);
    r45.rotation = 45;
    LayoutDoc doc({page({r30, r45})}, 0);
    const auto members = doc.groupResizeMemberSnapshots(idSet({"r30", "r45"}));
    SharedList<Annotation> annots = doc.activePage().annotsList();
    LayoutDoc::applyGroupResizeToAnnotations(annots, 0, 0, 1.5, 0, 0, 1.2, {{&members[0], 0}, {&members[1], 1}}, 1.2,
                                             false, 1.35);
    // The turned box of 40 × 20 covers about 44.64 × 37.32. Those extents are what has to grow by
    // 1.5 and 1.2, so the sides themselves don't scale by these factors.
    const auto [ex0, ey0] = extent(40, 20, 30);
    const auto [ex1, ey1] = extent(*annots[0].w, *annots[0].h, 30);
    EXPECT_NEAR(ex1, ex0 * 1.5, 1e-9);
    EXPECT_NEAR(ey1, ey0 * 1.2, 1e-9);
    EXPECT_EQ(annots[0].rotation, 30);
    // Centre moved with the mapping.
    EXPECT_NEAR(*annots[0].x + *annots[0].w / 2, 20 * 1.5, 1e-9);
    // At 45° both extents are the same function of w + h, so no sides give two different factors.
    // Both sides take the geometric mean, √1.8 ≈ 1.34, which gives about 53.7 × 26.8 and keeps the
    // proportions; resizing from the fields applies the two factors to the sides instead.
    const double q = std::sqrt(1.5 * 1.2);
    EXPECT_NEAR(*annots[1].w, 40 * q, 1e-9);
    EXPECT_NEAR(*annots[1].h, 20 * q, 1e-9);
}

TEST(GroupResize, SnappedStrokeWidths) {
    // A width goes to the nearest step, and a tie to the wider one: 0.75 lies halfway between 0.5
    // and 1 and gives 1, and 2.5 gives 3. Zero, negative and NaN widths end at the thinnest step,
    // 0.1.
    const std::vector<std::pair<double, double>> cases = {
        {2, 2}, {1.8, 2}, {1.7, 1.5}, {0.3, 0.2}, {0.75, 1.0}, {-3, 0.1}, {NAN, 0.1}, {2.5, 3}, {0.6, 0.5}, {0, 0.1}};
    for (const auto& [in, out] : cases) EXPECT_EQ(LayoutDoc::snappedStrokeWidth(in), out) << in;
}

TEST(GroupResize, DeletedMemberSkippedImagesReportedAtTheEnd) {
    Annotation img = withGroup(rect("img", 10, 10, 20, 20), "G");
    img.type = "image";
    LayoutDoc doc({page({withGroup(rect("a", 0, 0, 10, 10), "G"), img, withGroup(rect("b", 40, 0, 10, 10), "G")})}, 0);
    doc.beginGroupResize("G");
    select(doc, {"a"});
    // Deleting a in the middle of the gesture moves the other two down a slot, so the slots noted
    // at the start no longer fit and the members have to be recognised by id.
    doc.deleteSelection();
    // The content runs from 0 to 50, so the frame starts at −6 and is 62 wide. With the pointer at
    // 112 it reaches 118, which makes 124.
    doc.updateGroupResize(1, 0.5, 112, 0, 0, 0, false);  // twice as wide
    EXPECT_EQ(doc.annotation("a"), std::nullopt);
    EXPECT_DOUBLE_EQ(*doc.annotation("b")->w, 20);
    EXPECT_EQ(doc.endGroupResize(), std::vector<std::string>{"img"});
}

// ----- Rotation -----

TEST(GroupRotate, QuarterTurnsByKind) {
    Annotation poly = polygon("p", {{0, 0}, {10, 0}, {10, 10}});
    // The first point has no y, so this polygon can't be moved point by point: its points stay as
    // they are and the turn goes into the rotation alone.
    Annotation single = polygon("one", {{3}, {10, 0}});
    Annotation bez;
    bez.id = "b";
    bez.type = "bezier";
    bez.commands = std::vector<BezierCmd2>{{"M", 0, 0, {}, {}, {}, {}}, {"C", 10, 0, 0, 5, 10, 5}};
    bez.nodes = std::vector<BezierNode>{{0, 0, "corner", std::nullopt, std::vector<double>{0, 5}}};
    LayoutDoc doc({page({rect("r", 0, 0, 10, 10), line("l", 0, 0, 10, 0), poly, single, bez})}, 0);
    doc.beginGroupRotate(idSet({"r", "l", "p", "one", "b"}), 0, 0);
    doc.updateGroupRotate(90);
    // A quarter turn takes (x, y) to (−y, x). The centre (5, 5) goes to (−5, 5), so the corner is
    // at (−10, 0); the sides stay and the angle is stored.
    EXPECT_NEAR(*at(doc, 0).x, -10, 1e-12);
    EXPECT_NEAR(*at(doc, 0).y, 0, 1e-12);
    EXPECT_EQ(at(doc, 0).w, 10);
    EXPECT_EQ(at(doc, 0).rotation, 90);
    // The line's centre (5, 0) goes to (0, 5), and both ends are shifted by that same (−5, 5).
    // They aren't turned themselves, so the line still runs level in its stored coordinates.
    EXPECT_NEAR(*at(doc, 1).x, -5, 1e-12);
    EXPECT_NEAR(*at(doc, 1).y, 5, 1e-12);
    EXPECT_NEAR(*at(doc, 1).x2, 5, 1e-12);
    EXPECT_NEAR(*at(doc, 1).y2, 5, 1e-12);
    // Polygon centre (5, 5) goes to (−5, 5).
    EXPECT_NEAR((*at(doc, 2).points)[0][0], -10, 1e-12);
    EXPECT_NEAR((*at(doc, 2).points)[0][1], 0, 1e-12);
    EXPECT_EQ(at(doc, 3).points, single.points);
    EXPECT_EQ(at(doc, 3).rotation, 90);
    // Path centre (5, 2.5) goes to (−2.5, 5): everything moves by (−7.5, 2.5).
    EXPECT_NEAR(*(*at(doc, 4).commands)[1].x1, -7.5, 1e-12);
    EXPECT_NEAR(*(*at(doc, 4).nodes)[0].x, -7.5, 1e-12);
    EXPECT_NEAR((*(*at(doc, 4).nodes)[0].outCtrl)[1], 7.5, 1e-12);
}

TEST(GroupRotate, TotalsRecomputeFromTheStartAndZeroRestores) {
    Annotation r = rect("r", 20, 30, 10, 10);
    r.rotation = 350;
    Annotation plain = rect("s", 50, 50, 10, 10);
    LayoutDoc doc({page({r, plain})}, 0);
    const Layout before = doc.currentLayout();
    doc.beginGroupRotate(idSet({"r", "s"}), 0, 0);
    const int64_t rev = doc.annotationRevision();
    doc.updateGroupRotate(0);  // nothing written yet: nothing to restore
    EXPECT_EQ(doc.annotationRevision(), rev);
    doc.updateGroupRotate(30);
    doc.updateGroupRotate(60);
    // 350 + 60 = 410: the update to 60 replaces the one to 30 instead of adding to it, and the
    // angle isn't wrapped at 360.
    EXPECT_EQ(at(doc, 0).rotation, 410);
    EXPECT_EQ(at(doc, 1).rotation, 60);
    doc.updateGroupRotate(20);
    EXPECT_EQ(at(doc, 0).rotation, 370);
    // Rounded back to the start angle: the objects return to where they were.
    doc.updateGroupRotate(0);
    EXPECT_GT(doc.annotationRevision(), rev);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(*at(doc, i).x, *before.annotsList()[i].x, 1e-9);
        EXPECT_NEAR(*at(doc, i).y, *before.annotsList()[i].y, 1e-9);
        // For s this means an absent rotation again and not a stored 0.
        EXPECT_EQ(at(doc, i).rotation, before.annotsList()[i].rotation);
    }
    const int64_t after = doc.annotationRevision();
    doc.updateGroupRotate(0);  // a second 0 has nothing left to restore
    EXPECT_EQ(doc.annotationRevision(), after);
    EXPECT_TRUE(doc.undoStack().empty());
    doc.endGroupRotate();
    doc.updateGroupRotate(45);
    // Once the session has ended an update has no members to turn, so the 45 has no effect.
    EXPECT_EQ(at(doc, 1).rotation, std::nullopt);
}

TEST(MultiRotate, TurnsEachObjectInPlace) {
    Annotation a = rect("a", 5, 5, 10, 10);
    a.rotation = 10;
    LayoutDoc doc({page({a, rect("b", 50, 5, 10, 10), rect("c")})}, 0);
    doc.beginMultiRotate(idSet({"a", "b"}));
    doc.updateMultiRotate(15);
    // The total is added to each object's own start angle, 10 + 15 and 0 + 15, while the positions
    // stay. c isn't in the set and keeps its absent angle.
    EXPECT_EQ(at(doc, 0).rotation, 25);
    EXPECT_EQ(at(doc, 1).rotation, 15);
    EXPECT_EQ(at(doc, 0).x, 5);
    EXPECT_EQ(at(doc, 1).x, 50);
    EXPECT_EQ(at(doc, 2).rotation, std::nullopt);
    doc.updateMultiRotate(0);
    EXPECT_EQ(at(doc, 0).rotation, 10);
    // A total of 0 brings back the absent value, just as in the group rotation.
    EXPECT_EQ(at(doc, 1).rotation, std::nullopt);
    doc.endMultiRotate();
    doc.updateMultiRotate(5);
    EXPECT_EQ(at(doc, 0).rotation, 10);
}

TEST_F(GestureFontTest, TurnedAndScaledTextsTakeTheirBaselineAlong) {
    Annotation t = withGroup(textAt("t", 40, 30, 12), "G");
    t.baselineX = 40;
    t.baselineY = 45;
    Annotation t0 = t;
    const auto origin0 = TextLayout::firstBaselineOrigin(t0);
    ASSERT_TRUE(origin0);
    t.x = origin0->x;
    t.y = origin0->y;
    LayoutDoc doc({page({t, withGroup(rect("r", 0, 0, 100, 100), "G")})}, 0);
    // The baseline and the x and y store the same place twice. A gesture that moved just one of
    // them would make the text jump the next time it is placed by its baseline.
    auto check = [&](const char* what) {
        const Annotation& now = at(doc, 0);
        const auto o = TextLayout::firstBaselineOrigin(now);
        ASSERT_TRUE(o) << what;
        EXPECT_NEAR(o->x, *now.x, 1e-9) << what;
        EXPECT_NEAR(o->y, *now.y, 1e-9) << what;
    };
    doc.beginGroupRotate(idSet({"t", "r"}), 50, 50);
    doc.updateGroupRotate(40);
    check("group rotation");
    doc.endGroupRotate();
    // The gestures build on each other, so each starts from a text that has already been moved or
    // turned, and each session is ended before the next one begins.
    doc.beginMultiRotate(idSet({"t"}));
    doc.updateMultiRotate(-70);
    check("multi rotation");
    doc.endMultiRotate();
    doc.beginGroupResize("G");
    doc.updateGroupResize(1, 1, 300, 250, 0, 0, false);
    check("group resize");
}

}  // namespace
