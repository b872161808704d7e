// The node menu and the end-editing menu of a Bézier path in node editing:
// the entries each kind of node gets, and what a chosen entry does to the
// document.

#include "OrvantaWinApp/layoutinput/BezierNodeMenu.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"

namespace {

BezierNode node(double x, double y, std::optional<std::string> mode = std::nullopt) {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = std::move(mode);
    return n;
}

BezierCmd2 cmd(const char* letter, double x, double y) {
    BezierCmd2 c;
    c.cmd = letter;
    c.x = x;
    c.y = y;
    return c;
}

// A path edited through its node list, drawn as straight segments between
// its nodes (so no node has a handle yet).
Annotation nodePath(std::string id, std::vector<BezierNode> nodes, bool closed = false) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    a.closed = closed;
    std::vector<BezierCmd2> cmds;
    for (const BezierNode& n : nodes) cmds.push_back(cmd(cmds.empty() ? "M" : "L", *n.x, *n.y));
    if (closed) cmds.push_back(cmd("L", *nodes[0].x, *nodes[0].y));
    a.commands = std::move(cmds);
    a.nodes = std::move(nodes);
    return a;
}

BezierCmd2 curve(double x1, double y1, double x2, double y2, double x, double y) {
    BezierCmd2 c = cmd("C", x, y);
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

// A path of commands only: a move, a line, a curve whose handles stand off
// its end, and a line.
Annotation commandPath(std::string id, bool closed = false) {
    Annotation a;
    a.id = std::move(id);
    a.type = "bezier";
    if (closed) a.closed = true;
    a.commands = std::vector<BezierCmd2>{cmd("M", 0, 0), cmd("L", 100, 0), curve(120, 20, 130, 80, 100, 100),
                                         cmd("L", 0, 100)};
    return a;
}

std::vector<BezierNode> square() {
    return {node(0, 0), node(100, 0), node(100, 100), node(0, 100)};
}

struct Item {
    UINT id;
    std::u16string text;
    bool grayed;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << i.id << (i.grayed ? " grayed" : " enabled");
}

class BezierNodeMenuTest : public layout_tile_test::LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        gSheetW = 794;
        gSheetH = 1123;
    }
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, const std::string& editing = "p") {
        auto doc = shell_test::openPage(std::move(annots), {editing});
        doc->bezierEditId = editing;
        return doc;
    }
    // The entries of the node menu for the node, dismissed without a choice.
    std::vector<Item> nodeMenu(int64_t index, const std::string& id = "p") {
        driver.answerCancel(platform::ModalKind::menu);
        const size_t before = driver.requests().size();
        showBezierNodeMenuWin(id, index, POINT{40, 50});
        std::vector<Item> out;
        if (driver.requests().size() == before) return out;
        const std::vector<platform::MenuItemRecord> items = driver.requests().back().request.items;
        for (const platform::MenuItemRecord& r : items)
            out.push_back({r.id, r.text, r.grayed});
        return out;
    }
    static size_t undoSteps(const LayoutDoc& doc) { return doc.undoStack().size(); }
};

constexpr bool kOn = false, kOff = true;

TEST_F(BezierNodeMenuTest, NodeListEntriesFollowTheNodeAndThePath) {
    std::vector<BezierNode> nodes = square();
    nodes[2].mode = "corner";
    open({nodePath("p", nodes)});
    // The start node of an open path closes it; it cannot be opened there.
    EXPECT_EQ(nodeMenu(0), (std::vector<Item>{{6200, u"尖らす", kOn},
                                              {6201, u"スムージング", kOn},
                                              {6202, u"ハンドルを追加", kOn},
                                              {6203, u"曲線を閉じる", kOn},
                                              {6204, u"開く", kOff},
                                              {6205, u"ポイント削除", kOn}}));
    EXPECT_EQ(gPendingNodeMenuId.get(), std::optional<std::string>("p"));
    EXPECT_EQ(pendingNodeMenuIndexWin(), 0);
    // An inner corner node is made a curve; it splits the open path.
    const std::vector<Item> inner = nodeMenu(2);
    ASSERT_EQ(inner.size(), 6u);
    EXPECT_EQ(inner[0], (Item{6200, u"曲線にする", kOn}));
    EXPECT_EQ(inner[3], (Item{6203, u"曲線を閉じる", kOff}));
    EXPECT_EQ(inner[4], (Item{6204, u"開く", kOn}));
    EXPECT_EQ(pendingNodeMenuIndexWin(), 2);
}

TEST_F(BezierNodeMenuTest, AClosedPathOpensAtEveryNodeAndATwoNodePathOnlyBends) {
    open({nodePath("p", square(), true), nodePath("two", {node(0, 0), node(50, 50)})});
    for (int64_t i = 0; i < 4; ++i) {
        const std::vector<Item> items = nodeMenu(i);
        ASSERT_EQ(items.size(), 6u) << i;
        EXPECT_TRUE(items[3].grayed) << i;
        EXPECT_FALSE(items[4].grayed) << i;
    }
    const std::vector<Item> two = nodeMenu(1, "two");
    ASSERT_EQ(two.size(), 6u);
    EXPECT_FALSE(two[0].grayed);
    EXPECT_FALSE(two[1].grayed);
    EXPECT_TRUE(two[3].grayed);
    EXPECT_TRUE(two[4].grayed);
    EXPECT_TRUE(two[5].grayed);
}

TEST_F(BezierNodeMenuTest, CommandPathEntriesKeepTheirIdentifiersWithoutAddHandle) {
    open({commandPath("p"), commandPath("c", true)});
    // The start point: no handle to add, no smoothing, no deleting.
    EXPECT_EQ(nodeMenu(0), (std::vector<Item>{{6200, u"尖らす", kOn},
                                              {6201, u"スムージング", kOff},
                                              {6203, u"曲線を閉じる", kOn},
                                              {6204, u"開く", kOff},
                                              {6205, u"ポイント削除", kOff}}));
    // Point 2 ends a curve whose handles stand off it; point 1 a line.
    EXPECT_EQ(nodeMenu(2).size(), 5u);
    const std::vector<Item> line = nodeMenu(1);
    ASSERT_EQ(line.size(), 6u);
    EXPECT_EQ(line[2], (Item{6202, u"ハンドルを追加", kOn}));
    EXPECT_FALSE(line[1].grayed);
    EXPECT_FALSE(line[5].grayed);
    for (int64_t i = 0; i < 4; ++i) {
        const std::vector<Item> closed = nodeMenu(i, "c");
        ASSERT_GE(closed.size(), 5u);
        EXPECT_TRUE(closed[closed.size() - 3].grayed) << i;
        EXPECT_FALSE(closed[closed.size() - 2].grayed) << i;
    }
}

TEST_F(BezierNodeMenuTest, HandlesCountFromHalfADesignPixelOff) {
    struct Case {
        double off;
        bool hasHandles;
    };
    for (const Case c : {Case{0.49, false}, Case{0.5, true}, Case{3, true}}) {
        Annotation a = nodePath("p", {node(0, 0), node(100, 0), node(100, 100)});
        // The segment into node 1 ends with its second control just off the node.
        (*a.commands)[1] = curve(10, 0, 100 - c.off, 0, 100, 0);
        auto doc = open({a});
        EXPECT_EQ(bezierNodeHasHandlesWin("p", *doc, 1), c.hasHandles) << c.off;
        EXPECT_EQ(bezierNodeCanAddHandleWin("p", *doc, 1), !c.hasHandles) << c.off;
    }
    auto doc = open({commandPath("p")});
    EXPECT_TRUE(bezierNodeHasHandlesWin("p", *doc, 2));
    EXPECT_FALSE(bezierNodeHasHandlesWin("p", *doc, 1));
    EXPECT_FALSE(bezierNodeCanAddHandleWin("p", *doc, 0));
    EXPECT_FALSE(bezierNodeHasHandlesWin("p", *doc, 9));
}

TEST_F(BezierNodeMenuTest, NodeInfoDescribesTheListInUse) {
    auto doc = open({nodePath("p", {node(0, 0, "smooth"), node(10, 0), node(20, 5)}, true), commandPath("c"),
                     shell_test::redImage("img", 0, 0)});
    EXPECT_EQ(bezierNodeInfoWin("p", *doc, 0), (bezierNodeInfo{true, "smooth", 3, true, false, true}));
    EXPECT_EQ(bezierNodeInfoWin("p", *doc, 1), (bezierNodeInfo{true, std::nullopt, 3, false, true, true}));
    EXPECT_EQ(bezierNodeInfoWin("c", *doc, 3), (bezierNodeInfo{false, std::nullopt, 4, true, false, false}));
    for (int64_t bad : {-1, 3}) EXPECT_FALSE(bezierNodeInfoWin("p", *doc, bad)) << bad;
    EXPECT_FALSE(bezierNodeInfoWin("img", *doc, 0));
    EXPECT_FALSE(bezierNodeInfoWin("none", *doc, 0));
    // Nothing is shown, nothing is pending, for a node that is not there.
    EXPECT_TRUE(nodeMenu(5).empty());
    EXPECT_FALSE(gPendingNodeMenuId->has_value());
}

TEST_F(BezierNodeMenuTest, EachChoiceChangesThePathInOneUndoStep) {
    struct Case {
        const char* name;
        bool nodes;
        int choice;
        int64_t index;
        std::function<bool(const LayoutDoc&)> changed;
    };
    auto path = [](const LayoutDoc& d) { return *d.currentLayout().annotsList()[0].nodes; };
    auto commands = [](const LayoutDoc& d) { return *d.currentLayout().annotsList()[0].commands; };
    const Case cases[] = {
        {"corner", true, 0, 1, [&](const LayoutDoc& d) { return path(d)[1].mode == "corner"; }},
        {"smooth", true, 1, 1, [&](const LayoutDoc& d) { return path(d)[1].mode == "smooth"; }},
        {"add handles", true, 2, 1, [&](const LayoutDoc& d) { return path(d)[1].inCtrl || path(d)[1].outCtrl; }},
        {"close", true, 3, 0, [](const LayoutDoc& d) { return d.currentLayout().annotsList()[0].closed == true; }},
        {"open", true, 4, 1, [](const LayoutDoc& d) { return d.currentLayout().annotsList().size() == 2; }},
        {"delete", true, 5, 1, [&](const LayoutDoc& d) { return path(d).size() == 3; }},
        {"sharpen", false, 0, 2, [&](const LayoutDoc& d) { return *commands(d)[2].x2 == 100; }},
        {"close commands", false, 3, 0,
         [](const LayoutDoc& d) { return d.currentLayout().annotsList()[0].closed == true; }},
        {"delete command", false, 5, 1, [&](const LayoutDoc& d) { return commands(d).size() == 3; }},
    };
    for (const Case& c : cases) {
        auto doc = open({c.nodes ? nodePath("p", square()) : commandPath("p")});
        const size_t before = undoSteps(*doc);
        setPendingNodeMenuIdWin(std::string("p"));
        setPendingNodeMenuIndexWin(c.index);
        applyBezierNodeMenuChoiceWin(c.choice);
        EXPECT_TRUE(c.changed(*doc)) << c.name;
        EXPECT_EQ(undoSteps(*doc), before + 1) << c.name;
        EXPECT_FALSE(gPendingNodeMenuId->has_value()) << c.name;
        EXPECT_EQ(pendingNodeMenuIndexWin(), -1) << c.name;
        ASSERT_TRUE(doc->undo()) << c.name;
        EXPECT_FALSE(c.changed(*doc)) << c.name;
    }
}

TEST_F(BezierNodeMenuTest, TheEndMenuLeavesNodeEditingAndOtherChoicesDoNothing) {
    auto doc = open({nodePath("p", square())});
    driver.answerCancel(platform::ModalKind::menu);
    showBezierEditEndMenuWin("p", POINT{5, 5});
    ASSERT_FALSE(driver.requests().empty());
    const std::vector<platform::MenuItemRecord> items = driver.requests().back().request.items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 6209u);
    EXPECT_EQ(items[0].text, u"編集モード終了");
    EXPECT_FALSE(items[0].grayed);
    EXPECT_EQ(pendingNodeMenuIndexWin(), -1);

    // A node choice with the end menu's index does nothing.
    const size_t before = undoSteps(*doc);
    applyBezierNodeMenuChoiceWin(5);
    EXPECT_EQ(undoSteps(*doc), before);
    EXPECT_FALSE(gPendingNodeMenuId->has_value());

    for (int choice : {6, 8, 10, 99}) {
        setPendingNodeMenuIdWin(std::string("p"));
        setPendingNodeMenuIndexWin(1);
        applyBezierNodeMenuChoiceWin(choice);
        EXPECT_FALSE(gPendingNodeMenuId->has_value()) << choice;
        EXPECT_EQ(pendingNodeMenuIndexWin(), -1) << choice;
        EXPECT_EQ(doc->currentLayout().annotsList()[0].nodes->size(), 4u) << choice;
        EXPECT_EQ(doc->bezierEditId, std::optional<std::string>("p")) << choice;
    }

    doc->bezierPointEditId = "p";
    doc->bezierPointEditIndex = 2;
    setPendingNodeMenuIdWin(std::string("p"));
    setPendingNodeMenuIndexWin(-1);
    applyBezierNodeMenuChoiceWin(kNodeMenuEndEditingChoice);
    EXPECT_FALSE(doc->bezierEditId);
    EXPECT_FALSE(doc->bezierPointEditId);
    EXPECT_FALSE(doc->bezierPointEditIndex);
    EXPECT_EQ(undoSteps(*doc), before);
}

TEST_F(BezierNodeMenuTest, AChoiceForADeletedPathOnlyClearsThePendingNode) {
    auto doc = open({shell_test::redImage("img", 0, 0)});
    for (int choice : {0, 2, 4, 5}) {
        setPendingNodeMenuIdWin(std::string("p"));
        setPendingNodeMenuIndexWin(1);
        applyBezierNodeMenuChoiceWin(choice);
        EXPECT_FALSE(gPendingNodeMenuId->has_value()) << choice;
        EXPECT_EQ(pendingNodeMenuIndexWin(), -1) << choice;
        EXPECT_EQ(undoSteps(*doc), 0u) << choice;
    }
    // Without a document the pending node waits.
    gLayoutDoc = nullptr;
    setPendingNodeMenuIdWin(std::string("p"));
    setPendingNodeMenuIndexWin(1);
    applyBezierNodeMenuChoiceWin(0);
    EXPECT_EQ(gPendingNodeMenuId.get(), std::optional<std::string>("p"));
    EXPECT_EQ(pendingNodeMenuIndexWin(), 1);
}

}  // namespace
