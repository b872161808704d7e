// ctest-labels: analysis
// Creating and deleting gates, the gate tables, linked gate settings and
// population counts.
#include <gtest/gtest.h>

#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace {

using namespace orvtest;

// Checks gate editing by driving one model and reading its gates back through gateOf and tree.
// Calls such as addRectGate act on a scope set by the active group, which addGroup and
// setActiveGroup change, while the rect helper puts a gate in a single sample. Ids come from one
// counter, so the order of creation calls decides the ids a test expects. Link ids are written by
// hand with editGates; deletion, naming, colours and geometry reach other samples through them.
// Undo counts and the callback log show which calls leave a step or notify the host.
class ModelGates : public ModelTest {};

TEST_F(ModelGates, NewGatesTakeTheNextIdsAColourAndACleanedName) {
    auto model = makeModel();
    // The reader drops a final "-A" from display names: this third channel shows as FITC-A.
    const std::string s = add(*model, "a.fcs", fixture({"FSC-A", "SSC-A", "FITC-A-A"}));
    EXPECT_EQ(model->loadedFile(s)->channelList()[2].name, "FITC-A");
    EXPECT_EQ(model->defaultGateName("f-none", "rect"), "Gate");
    // The corners come in as x 5 to 2 and y 9 to 3. The stored bounds must ascend, so x0 is 2, x1
    // is 5, y0 is 3 and y1 is 9.
    const auto rectId = model->addRectGate(s, 0, 1, 5, 2, 9, 3);
    const GateObj& r = gateOf(*model, s, *rectId);
    EXPECT_EQ(*rectId, "g1");
    EXPECT_EQ(r.type, "rect");
    EXPECT_EQ(std::make_tuple(*r.geom.x0, *r.geom.x1, *r.geom.y0, *r.geom.y1), std::make_tuple(2.0, 5.0, 3.0, 9.0));
    EXPECT_EQ(r.color, GateModelOps::gateColorForHue(0));
    EXPECT_EQ(r.name, "Gate g1");
    // Leaving out the second channel gives a gate on one axis: the type becomes "range" and the 7
    // and 8 passed for y are dropped. The first gate had hue 0, this second one gets hue 10.
    const auto range = model->addRectGate(s, 2, std::nullopt, 1, 0, 7, 8);
    EXPECT_EQ(gateOf(*model, s, *range).type, "range");
    EXPECT_FALSE(gateOf(*model, s, *range).geom.y0);
    EXPECT_EQ(gateOf(*model, s, *range).color, GateModelOps::gateColorForHue(10));

    // nextGid is now 3: the quadrant set takes q3 and g4 … g7.
    model->addQuadGates(s, 0, 1, 10, 20);
    // The first two ids belong to the rectangle and the range, so the quarters start at offset 2.
    std::vector<std::string> quads(model->loadedFile(s)->gateIds().begin() + 2, model->loadedFile(s)->gateIds().end());
    EXPECT_EQ(quads, (std::vector<std::string>{"g4", "g5", "g6", "g7"}));
    const double B = 1e12;
    // Around the centre 10, 20 the quarters run from low x and high y (Q1) to low x and low y
    // (Q4). Open sides hold plus or minus 1e12 rather than staying empty, so all four bounds can
    // be dereferenced below.
    const std::vector<std::array<double, 4>> bounds{{-B, 10, 20, B}, {10, B, 20, B}, {10, B, -B, 20}, {-B, 10, -B, 20}};
    for (int i = 0; i < 4; ++i) {
        const GateObj& q = gateOf(*model, s, quads[i]);
        EXPECT_EQ(q.name, "Q" + std::to_string(i + 1));
        EXPECT_EQ(q.quadId, "q3");
        EXPECT_EQ((std::array<double, 4>{*q.geom.x0, *q.geom.x1, *q.geom.y0, *q.geom.y1}), bounds[i]) << q.name.value();
    }
    // With nextGid 8 an ellipse named by blanks is "Gate g8".
    const auto ellipse = model->addEllipseGate(s, 0, 1, 1, 2, 3, 4, 0.5, std::nullopt, "  \n");
    EXPECT_EQ(*ellipse, "g8");
    EXPECT_EQ(gateOf(*model, s, *ellipse).name, "Gate g8");
    EXPECT_EQ(gateOf(*model, s, *ellipse).geom.space, "disp");
    EXPECT_EQ(model->nextGid(), 9);

    // Each call adds a low and a high half named after the channel. Channel 2 is FITC-A; channel 9
    // is beyond the three in the fixture, so the name falls back to "X" and the pair is still
    // created.
    model->addBisectorGates(s, 2, 55);
    model->addBisectorGates(s, 9, 55);
    const auto ids = model->loadedFile(s)->gateIds();
    std::vector<std::string> names;
    for (size_t i = ids.size() - 4; i < ids.size(); ++i) names.push_back(*gateOf(*model, s, ids[i]).name);
    EXPECT_EQ(names, (std::vector<std::string>{"FITC-A -", "FITC-A +", "X -", "X +"}));
    EXPECT_EQ(gateOf(*model, s, ids.back()).geom.side, "hi");

    // Two points give no gate, three are enough. The last argument becomes the gate's type as it
    // is given.
    EXPECT_EQ(model->addPolygonGate(s, 0, 1, {{0, 0}, {1, 1}}, std::nullopt, std::nullopt, "poly"), std::nullopt);
    const auto poly = model->addPolygonGate(s, 0, 1, {{0, 0}, {1, 1}, {1, 0}}, std::nullopt, "P", "freehand");
    EXPECT_EQ(gateOf(*model, s, *poly).type, "freehand");
}

// Before a group is added the scope is all samples, so a new gate reaches b and c and has no group
// id. Adding G makes it active: the ellipse then carries group id 1 and stops at b, the other
// member.
TEST_F(ModelGates, GroupScopeAndPropagationFollowTheActiveGroup) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    const std::string c = add(*model, "c.fcs");
    // rect writes to a alone, unlike addRectGate on the next line, which also copies into the
    // other samples.
    const std::string top = rect(*model, a, std::nullopt, "Top");
    const auto all = model->addRectGate(a, 0, 1, 0, 1, 0, 1, {.parentId = top, .name = "Sub"});
    EXPECT_FALSE(gateOf(*model, a, *all).groupId);
    // b and c have no "Top": the copies arrive at the top level.
    EXPECT_EQ(tree(*model, b), (std::vector<std::string>{"Sub<-"}));
    EXPECT_EQ(tree(*model, c), (std::vector<std::string>{"Sub<-"}));

    model->addGroup("G", {a, b});
    model->addEllipseGate(a, 0, 1, 0, 0, 1, 1, 0, std::nullopt, "E");
    EXPECT_EQ(gateOf(*model, a, model->loadedFile(a)->gateIds().back()).groupId, 1);
    EXPECT_EQ(tree(*model, b).back(), "E<-");
    EXPECT_EQ(tree(*model, c).size(), 1u);
    EXPECT_EQ(model->gateContextSampleIds(), (std::vector<std::string>{a, b}));

    // Creation records one step holding every sample as it was.
    ASSERT_TRUE(model->undo());
    // One undo takes the ellipse away from b as well, though the call that made it named only a.
    EXPECT_EQ(tree(*model, b), (std::vector<std::string>{"Sub<-"}));
}

// A number that is not finite would make every later save fail.
TEST_F(ModelGates, CoordinatesThatAreNotFiniteCreateNothing) {
    auto model = makeModel();
    const std::string s = add(*model, "a.fcs");
    const std::string g = rect(*model, s, std::nullopt, "R");
    const GateGeom before = gateOf(*model, s, g).geom;
    // Refused calls must not use up an id, so the counter is compared at the end along with the
    // gate.
    const int64_t gid = model->nextGid();
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        EXPECT_FALSE(model->addRectGate(s, 0, 1, v, 1, 0, 1));
        EXPECT_FALSE(model->addRectGate(s, 0, 1, 0, 1, 0, v));
        EXPECT_FALSE(model->addEllipseGate(s, 0, 1, 0, 0, 1, 1, v));
        EXPECT_FALSE(model->addPolygonGate(s, 0, 1, {{0, 0}, {1, v}, {1, 0}}, std::nullopt, std::nullopt, "poly"));
        model->addQuadGates(s, 0, 1, v, 0);
        model->addBisectorGates(s, 0, v);
        // Both geometry edits start from the rectangle's good values, so each carries just one bad
        // number: first a bound, then a coordinate of a polygon point.
        GateGeom geom = before;
        geom.x1 = v;
        model->setGateGeometry(s, g, geom);
        geom = before;
        geom.poly = std::vector<std::vector<double>>{{0, v}};
        model->setGateGeometry(s, g, geom);
        model->moveQuadCenter(s, "q1", v, 0);
    }
    EXPECT_EQ(tree(*model, s).size(), 1u);
    EXPECT_EQ(gateOf(*model, s, g).geom, before);
    EXPECT_EQ(model->nextGid(), gid);
    // Neither the setup helpers nor the refused calls leave an undo step or mark the workspace
    // dirty.
    EXPECT_FALSE(model->canUndo());
    EXPECT_FALSE(model->wsDirty());

    // A finite geometry loses its channel-space definition.
    GateGeom geom;
    geom.x0 = 1;
    geom.x1 = 2;
    geom.gateRes = 256;
    geom.chCx = 3;
    geom.c = 4;
    // The edit clears gateRes and chCx, but c, set to 4 beside them, must survive.
    model->setGateGeometry(s, g, geom);
    EXPECT_FALSE(gateOf(*model, s, g).geom.gateRes);
    EXPECT_FALSE(gateOf(*model, s, g).geom.chCx);
    EXPECT_EQ(gateOf(*model, s, g).geom.c, 4);
}

// The counter goes from 1 to 2: the set takes its own id and no quarter takes one. The step and
// the callbacks happen all the same, whereas addRectGate on a missing sample returns nothing and
// leaves the step count at 1.
TEST_F(ModelGates, AQuadrantSetOnAMissingSampleStillTakesItsStep) {
    auto model = makeModel();
    CallbackLog log;
    log.install(*model);
    model->addQuadGates("f-none", 0, 1, 1, 1);
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 1);
    EXPECT_EQ(model->nextGid(), 2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"refresh", "layout"}));
    EXPECT_EQ(model->addRectGate("f-none", 0, 1, 0, 1, 0, 1), std::nullopt);
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 1);
}

// Gives the deletion tests the same three samples, with ids in the order a, b, c, and keeps in
// closed the gate ids reported as removed for each sample. The child carries no link, so in b it
// has to go along with its parent.
class ModelGateDeletion : public ModelTest {
protected:
    // Samples a, b, c with a gate "P" (link L) carrying a child, a unique
    // twin of it in b, and group 1 holding a and b.
    void SetUp() override {
        ModelTest::SetUp();
        model = makeModel();
        for (const char* n : {"a", "b", "c"}) ids.push_back(add(*model, std::string(n) + ".fcs"));
        for (const std::string& s : ids) {
            const std::string p = rect(*model, s, std::nullopt, "P");
            rect(*model, s, p, "child");
            editGates(*model, s, [&](OrvantaApp::GateMap& gates) { gates.at(p).linkId = "L"; });
        }
        const std::string twin = rect(*model, ids[1], std::nullopt, "P-1");
        editGates(*model, ids[1], [&](OrvantaApp::GateMap& gates) {
            gates.at(twin).linkId = "L";
            gates.at(twin).unique = true;
        });
        // The unique twin stands first in b's order.
        OrvantaApp::GateSnapshot snap = model->captureGateSnapshot();
        auto order = *snap[ids[1]].gateOrder;
        // The order P, child, P-1 becomes P-1, P, child. A search by link that took the first
        // match in b would now meet the unique gate, which deleting the shared one must pass over.
        std::rotate(order.begin(), order.end() - 1, order.end());
        snap[ids[1]].gateOrder = CowPtr<OrvantaApp::GateOrder>::make(order);
        model->applyGateSnapshot(snap);
        // Adding the group also makes it active, so c is out of scope until a test calls
        // setActiveGroup(0). Its step goes to the file count, not to the gate count the tests
        // read.
        model->addGroup("G", {ids[0], ids[1]});
        model->onCloseMatchingPlotWindows = [this](const std::string& s, const std::set<std::string>& removed) {
            closed[s] = removed;
        };
    }
    // Walks the sample's gate order and gives the first id with that name, or an empty string when
    // none matches.
    std::string first(const std::string& s, const std::string& name) {
        for (const std::string& id : model->loadedFile(s)->gateIds())
            if (gateOf(*model, s, id).name == name) return id;
        return "";
    }
    std::shared_ptr<OrvantaApp> model;
    std::vector<std::string> ids;
    std::map<std::string, std::set<std::string>> closed;
};

TEST_F(ModelGateDeletion, ALinkedGateGoesFromTheContextsSamplesAndAUniqueOneFromItsOwn) {
    const std::string p = first(ids[0], "P");
    const std::string child = first(ids[0], "child");
    model->deleteGate(ids[0], p);
    EXPECT_TRUE(tree(*model, ids[0]).empty());
    EXPECT_EQ(tree(*model, ids[1]), (std::vector<std::string>{"P-1<-"}));  // the unique twin stays
    EXPECT_EQ(tree(*model, ids[2]).size(), 2u);                            // outside the group
    // The callback gets the child's id together with its parent's, and c, which loses nothing, is
    // not reported.
    EXPECT_EQ(closed[ids[0]], (std::set<std::string>{p, child}));
    EXPECT_FALSE(closed.contains(ids[2]));
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 1);

    // The undo brings b back to three gates, so the second deletion starts from the full set and
    // must remove only the unique twin.
    model->undo();
    model->deleteGate(ids[1], first(ids[1], "P-1"));
    EXPECT_EQ(tree(*model, ids[1]), (std::vector<std::string>{"P<-", "child<P"}));
    EXPECT_EQ(tree(*model, ids[0]).size(), 2u);
}

TEST_F(ModelGateDeletion, AGateWithoutALinkGoesOnlyFromItsOwnSampleInItsContext) {
    const std::string loose = rect(*model, ids[2], std::nullopt, "loose");
    model->deleteGate(ids[2], loose, false);  // c is outside the active group
    EXPECT_EQ(tree(*model, ids[2]).size(), 3u);
    // The group added in SetUp has a step of its own, so canUndo alone may be true; what matters
    // is that no gate step exists.
    EXPECT_FALSE(model->canUndo() && model->undoLedger().gateUndoCount() > 0);
    // In the all-samples scope c belongs to the context, so the same call now succeeds and three
    // gates become two.
    model->setActiveGroup(0);
    model->deleteGate(ids[2], loose, false);
    EXPECT_EQ(tree(*model, ids[2]).size(), 2u);

    // One member of a quadrant set goes alone.
    model->addQuadGates(ids[2], 0, 1, 5, 5);
    const std::string q2 = first(ids[2], "Q2");
    // Quarters share a set id but are deleted singly, and the other three keep their order.
    model->deleteGate(ids[2], q2);
    std::vector<std::string> left;
    for (const std::string& t : tree(*model, ids[2])) left.push_back(t);
    EXPECT_EQ(left, (std::vector<std::string>{"P<-", "child<P", "Q1<-", "Q3<-", "Q4<-"}));
    // Unknown gate and sample ids must be tolerated; nothing more is asked than that these calls
    // return.
    model->deleteGate(ids[2], "g-none");
    model->deleteGate("f-none", q2);
}

TEST_F(ModelGateDeletion, ThePromptNamesTheScope) {
    const std::string unnamed = rect(*model, ids[0], std::nullopt, "x");
    editGates(*model, ids[0], [&](OrvantaApp::GateMap& gates) { gates.at(unnamed).name.reset(); });
    model->addGroup("Third", {});
    // "Third" became active as group 2 when it was added, so G has to be chosen again before its
    // name can appear in the prompt.
    model->setActiveGroup(1);
    EXPECT_EQ(model->deleteGatePrompt(ids[0], first(ids[0], "P")),
              AppLocalization::format("ゲート「%@」をグループ「%@」内の全サンプルから削除？", "P", "G"));
    // A unique gate gets the single-sample wording even while a group is active, in step with what
    // deleteGate does to it.
    EXPECT_EQ(model->deleteGatePrompt(ids[1], first(ids[1], "P-1")),
              AppLocalization::format("ゲート「%@」をこのサンプルから削除？", "P-1"));
    model->setActiveGroup(0);
    // A gate without a name fills the text with an empty string, while an unknown id gives no
    // prompt at all.
    EXPECT_EQ(model->deleteGatePrompt(ids[0], unnamed), AppLocalization::format("ゲート「%@」を全サンプルから削除？", ""));
    EXPECT_EQ(model->deleteGatePrompt(ids[0], "g-none"), std::nullopt);
}

TEST_F(ModelGateDeletion, GateTables) {
    OrvantaApp::GateSnapshot snap = model->captureGateSnapshot();
    auto order = *snap[ids[0]].gateOrder;
    // An order entry with no gate behind it has to be skipped, so both tables still hold two rows
    // and the first is "P".
    order.insert(order.begin(), "g-missing");
    snap[ids[0]].gateOrder = CowPtr<OrvantaApp::GateOrder>::make(order);
    model->applyGateSnapshot(snap);
    const auto gates = model->gatesInOrder(ids[0]);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].name, "P");
    EXPECT_TRUE(model->gatesInOrder("f-none").empty());
    const GateDescTable table = model->gateDescs(ids[0]);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(model->gateDescs("f-none").empty());
}

class ModelLinkedGates : public ModelTest {};

// No group is added, so the scope is all samples. Gates in a and b follow each other through link
// "L"; the one in c has the same link but is marked unique and keeps its own name and geometry.
TEST_F(ModelLinkedGates, NamesAndColoursFollowLinksUnlessAGateStandsApart) {
    auto model = makeModel();
    std::vector<std::string> s, g;
    for (const char* n : {"a", "b", "c"}) {
        s.push_back(add(*model, std::string(n) + ".fcs"));
        g.push_back(rect(*model, s.back(), std::nullopt, "CD4"));
        editGates(*model, s.back(), [&](OrvantaApp::GateMap& gates) { gates.at(g.back()).linkId = "L"; });
    }
    editGates(*model, s[2], [&](OrvantaApp::GateMap& gates) { gates.at(g[2]).unique = true; });
    CallbackLog log;
    log.install(*model);
    model->setGateName(s[0], g[0], "T cells");
    EXPECT_EQ(gateOf(*model, s[1], g[1]).name, "T cells");
    EXPECT_EQ(gateOf(*model, s[2], g[2]).name, "CD4");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "refresh", "layout"}));
    model->setGateColor(s[2], g[2], "#010203");  // the unique one changes alone
    EXPECT_EQ(gateOf(*model, s[2], g[2]).color, "#010203");
    EXPECT_NE(gateOf(*model, s[0], g[0]).color, "#010203");
    // Passing no colour clears the stored one, and the clearing travels along the link from b to
    // a.
    model->setGateColor(s[1], g[1], std::nullopt);
    EXPECT_FALSE(gateOf(*model, s[0], g[0]).color);

    log.clear();
    model->setGateLastAxes(s[0], g[0], 2, std::nullopt, "hist");  // reaches even the unique one
    EXPECT_EQ(gateOf(*model, s[2], g[2]).lastAxes, GateObj::LastAxes(2, std::nullopt, "hist"));
    EXPECT_TRUE(log.calls.empty());
    // None of the calls so far leaves an undo step, the renaming and recolouring included.
    EXPECT_FALSE(model->canUndo());

    GateGeom moved = gateOf(*model, s[0], g[0]).geom;
    moved.x1 = 77;
    model->setGateGeometry(s[0], g[0], moved);
    // A geometry change takes two calls: the edit of a's gate, then this one, after which the
    // linked gate in b must have x1 at 77.
    model->propagateGateGeometry(s[0], g[0]);
    EXPECT_EQ(gateOf(*model, s[1], g[1]).geom.x1, 77);
    EXPECT_NE(gateOf(*model, s[2], g[2]).geom.x1, 77);
}

TEST_F(ModelLinkedGates, AQuadrantSetPassesAllFourQuartersOn) {
    auto model = makeModel();
    const std::string a = add(*model, "a.fcs");
    const std::string b = add(*model, "b.fcs");
    model->addQuadGates(a, 0, 1, 10, 10);  // propagated: b holds a copy of the set
    auto link = [&](const std::string& s) {
        editGates(*model, s, [&](OrvantaApp::GateMap& gates) {
            // The link is built from the name, so Q1 in a matches Q1 in b and so on. This needs
            // every gate to have a name.
            for (auto& [id, gate] : gates) gate.linkId = "L-" + *gate.name;
        });
    };
    link(a);
    link(b);
    // The counter started at 1, so the set made first is "q1".
    model->moveQuadCenter(a, "q1", 30, 40);
    // Index 2 is Q3. Propagating from that one quarter has to move all four in b.
    model->propagateGateGeometry(a, model->loadedFile(a)->gateIds()[2]);
    for (const std::string& id : model->loadedFile(b)->gateIds()) {
        const GateObj& q = gateOf(*model, b, id);
        // Each quarter meets the centre with one x bound and one y bound: Q1 has x1 at 30 and y0
        // at 40, Q3 has x0 at 30 and y1 at 40.
        EXPECT_TRUE(q.geom.x0 == 30 || q.geom.x1 == 30) << *q.name;
        EXPECT_TRUE(q.geom.y0 == 40 || q.geom.y1 == 40) << *q.name;
    }
    // Two linked gates of one sample follow each other too.
    const std::string x = rect(*model, a, std::nullopt, "X");
    const std::string y = rect(*model, a, std::nullopt, "Y");
    editGates(*model, a, [&](OrvantaApp::GateMap& gates) { gates.at(x).linkId = gates.at(y).linkId = "XY"; });
    GateGeom geom = gateOf(*model, a, x).geom;
    geom.x0 = -5;
    model->setGateGeometry(a, x, geom);
    model->propagateGateGeometry(a, x);
    // The whole geometry must match, not only the x0 that was changed.
    EXPECT_EQ(gateOf(*model, a, y).geom, geom);
}

TEST_F(ModelLinkedGates, PopulationCountsReadTheSamplesEvents) {
    auto model = makeModel();
    const std::string s = add(*model, "a.fcs", fixture({"FSC-A", "SSC-A"}, 100));
    // The bound lies between two values, so it does not matter whether edges count: 0 to 49 pass,
    // which makes 50 events.
    const auto half = model->addRectGate(s, 0, std::nullopt, 0, 49.5, 0, 0);  // FSC-A values 0 … 99
    EXPECT_EQ(model->populationCount(s, *half), 50);
    OrvantaApp::RectGateOptions inner;
    inner.parentId = half;
    // The bound 124.5 admits the SSC-A values 100 to 124, and the 25 events holding them must pass
    // the parent as well.
    const auto quarter = model->addRectGate(s, 1, std::nullopt, 0, 124.5, 0, 0, inner);  // SSC-A 100 … 199
    EXPECT_EQ(model->populationCount(s, *quarter), 25);
    // An unknown gate restricts nothing and gives all 100 events, while an unknown sample gives 0.
    EXPECT_EQ(model->populationCount(s, "g-none"), 100);
    EXPECT_EQ(model->populationCount("f-none", *half), 0);
}

}  // namespace
