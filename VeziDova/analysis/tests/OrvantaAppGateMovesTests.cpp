// ctest-labels: analysis
// Gates applied, moved and copied; group gates forked from edits; unique
// gates; promotion.
#include <gtest/gtest.h>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/tests/OrvantaAppTestSupport.h"

namespace {

using namespace orvtest;

// Tests of the tree operations use this as their base, and the group tests further down derive
// from it for idOf. The model is passed in as an argument because here each test makes its own.
class ModelGateMoves : public ModelTest {
protected:
    std::string idOf(const OrvantaApp& model, const std::string& s, const std::string& name) {
        // Names need not be unique within a sample, so the first match in list order wins. A name
        // that is not there gives an empty string, which the tests also use to assert absence.
        for (const std::string& id : model.loadedFile(s)->gateIds())
            if (gateOf(model, s, id).name == name) return id;
        return "";
    }
};

TEST_F(ModelGateMoves, ApplyingCopiesTheSubtreeUnderNewIdsAndReportsTheShortName) {
    auto model = makeModel();
    const std::string source = add(*model, "src.fcs");
    const std::string target = add(*model, "Tube_01.LMD");
    const std::string p = rect(*model, source, std::nullopt, "P");
    rect(*model, source, p, "c1");
    rect(*model, source, p, "c2");
    // The fillers move the gate counter past the subtree: six gates leave the next number at 7.
    // The copies must then be g7 to g9, which neither reusing the source ids nor counting on from
    // the subtree's own three gates would give.
    rect(*model, source, std::nullopt, "filler");
    rect(*model, source, std::nullopt, "filler2");
    rect(*model, source, std::nullopt, "filler3");
    ASSERT_EQ(model->nextGid(), 7);
    // A second handle on the shared gate map. Comparing addresses afterwards shows that the source
    // still has the very same map object, which is stricter than finding equal contents.
    const auto sourceBefore = model->loadedFile(source)->gates;
    CallbackLog log;
    log.install(*model);

    // Applying a gate to its own sample at the same level does nothing and does so silently, so no
    // callback may fire.
    model->applyGateToSample(source, p, source, std::nullopt);
    EXPECT_TRUE(log.calls.empty());
    model->applyGateToSample(source, p, target, std::nullopt);
    EXPECT_EQ(model->loadedFile(target)->gateIds(), (std::vector<std::string>{"g7", "g8", "g9"}));
    EXPECT_EQ(tree(*model, target), (std::vector<std::string>{"P<-", "c1<P", "c2<P"}));
    EXPECT_EQ(model->loadedFile(source)->gates.get(), sourceBefore.get());
    EXPECT_EQ(log.statuses, (std::vector<std::string>{AppLocalization::format("ゲートを %@ に適用しました", "Tube_01")}));
    // The log keeps the order of the callbacks: the status text comes last, after the views have
    // been told to update.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "refresh", "layout", "status"}));
    // Numbers come from one counter for the whole model, so the next gate drawn in the target
    // follows the copies instead of starting again at g1.
    EXPECT_EQ(*model->addRectGate(target, 0, 1, 0, 1, 0, 1, {.propagate = false}), "g10");

    // Here .fcs stands in the middle of the name. The status must show the name in full, so a
    // known extension is dropped at the end of a name and not wherever it occurs.
    const std::string bak = add(*model, "Tube_01.fcs.bak");
    log.clear();
    model->applyGateToSample(source, p, bak, std::nullopt);
    EXPECT_EQ(log.statuses.back(), AppLocalization::format("ゲートを %@ に適用しました", "Tube_01.fcs.bak"));
}

// Copying nothing, or under a parent the target lacks, is no success.
TEST_F(ModelGateMoves, ApplyingAMissingGateOrUnderAMissingParentIsRefused) {
    auto model = makeModel();
    const std::string source = add(*model, "a.fcs");
    const std::string target = add(*model, "b.fcs");
    const std::string p = rect(*model, source, std::nullopt, "P");
    CallbackLog log;
    log.install(*model);
    // Three refusals in turn: an unknown gate, an unknown parent in the target and an unknown
    // target sample. Each must return before anything is copied, reported or recorded for undo.
    model->applyGateToSample(source, "g-none", target, std::nullopt);
    model->applyGateToSample(source, p, target, "g-nowhere");
    model->applyGateToSample(source, p, "f-none", std::nullopt);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(tree(*model, target).empty());
}

TEST_F(ModelGateMoves, MovesThatWouldBreakTheTreeAreRefused) {
    auto model = makeModel();
    const std::string s = add(*model, "a.fcs");
    const std::string p = rect(*model, s, std::nullopt, "P");
    const std::string c = rect(*model, s, p, "C");
    const std::string d = rect(*model, s, c, "D");
    const std::string other = rect(*model, s, std::nullopt, "O");
    // The tree is P > C > D with O beside it. The refused pairs are, in order: P under its
    // grandchild D, P under itself, C under the parent it already has, P to the top level where it
    // already is, an unknown parent, and an unknown gate. The first two would create a cycle.
    struct Case {
        std::string gate;
        std::optional<std::string> parent;
    } refused[] = {{p, d}, {p, p}, {c, p}, {p, std::nullopt}, {p, "g-none"}, {"g-none", other}};
    for (const Case& r : refused) EXPECT_FALSE(model->moveGate(s, r.gate, r.parent)) << r.gate;
    EXPECT_FALSE(model->canUndo());

    CallbackLog log;
    log.install(*model);
    ASSERT_TRUE(model->moveGate(s, c, other));
    // The moved gate goes to the end of the list while its child keeps its place. D therefore now
    // stands before its parent C, so code that walks the list cannot count on meeting parents
    // first.
    EXPECT_EQ(tree(*model, s), (std::vector<std::string>{"P<-", "D<C", "O<-", "C<O"}));
    EXPECT_EQ(log.statuses.back(), AppLocalization::format("ゲート「%@」を「%@」の子に移動しました", "C", "O"));
    ASSERT_TRUE(model->moveGate(s, c, std::nullopt));
    EXPECT_EQ(log.statuses.back(), AppLocalization::format("ゲート「%@」をトップレベルに移動しました", "C"));

    // An id listed twice stands once, at the end, after a move.
    OrvantaApp::GateSnapshot snap = model->captureGateSnapshot();
    // The order is copied out, changed and wrapped in a new pointer, so the order the model
    // currently shares is not altered behind its back.
    auto order = *snap[s].gateOrder;
    // D is already in the list, so it now appears twice. A move that erased one entry and appended
    // another would still leave two; the count of 1 below requires that both old entries go.
    order.insert(order.begin(), d);
    snap[s].gateOrder = CowPtr<OrvantaApp::GateOrder>::make(order);
    model->applyGateSnapshot(snap);
    ASSERT_TRUE(model->moveGate(s, d, other));
    EXPECT_EQ(std::count(model->loadedFile(s)->gateIds().begin(), model->loadedFile(s)->gateIds().end(), d), 1);
    EXPECT_EQ(model->loadedFile(s)->gateIds().back(), d);
}

// One move in the first sample is followed through the shared link. In b, M goes under b's own P.
// In c the link matches too, but there is no P to move under, so M stays where it was.
TEST_F(ModelGateMoves, AMoveIsRepeatedOnTheLinkedGatesWhereTheParentHasACounterpart) {
    auto model = makeModel();
    std::vector<std::string> s;
    for (const char* n : {"a", "b", "c"}) s.push_back(add(*model, std::string(n) + ".fcs"));
    std::vector<std::string> moved;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i < 2) rect(*model, s[i], std::nullopt, "P");  // c has no P
        moved.push_back(rect(*model, s[i], std::nullopt, "M"));
        rect(*model, s[i], std::nullopt, "tail");
        editGates(*model, s[i], [&](OrvantaApp::GateMap& gates) { gates.at(moved.back()).linkId = "L"; });
    }
    ASSERT_TRUE(model->moveGate(s[0], moved[0], idOf(*model, s[0], "P")));
    EXPECT_EQ(tree(*model, s[1]), (std::vector<std::string>{"P<-", "tail<-", "M<P"}));
    EXPECT_EQ(tree(*model, s[2]), (std::vector<std::string>{"M<-", "tail<-"}));
    // A single undo takes back the move in the linked samples as well, and restores the list
    // order: M returns to its place between P and tail.
    model->undo();
    EXPECT_EQ(tree(*model, s[1]), (std::vector<std::string>{"P<-", "M<-", "tail<-"}));

    // The link id stays on the gate. Being unique is enough to keep its moves to itself, so the
    // copy in b must not follow this time.
    editGates(*model, s[0], [&](OrvantaApp::GateMap& gates) { gates.at(moved[0]).unique = true; });
    ASSERT_TRUE(model->moveGate(s[0], moved[0], idOf(*model, s[0], "P")));
    EXPECT_EQ(tree(*model, s[1]), (std::vector<std::string>{"P<-", "M<-", "tail<-"}));
}

TEST_F(ModelGateMoves, CopyingMakesALinkedSiblingAndReturnsTheGivenId) {
    auto model = makeModel();
    const std::string s = add(*model, "a.fcs");
    const std::string p = rect(*model, s, std::nullopt, "P");
    const std::string c = rect(*model, s, p, "C");
    rect(*model, s, c, "D");
    editGates(*model, s, [&](OrvantaApp::GateMap& gates) { gates.at(c).linkId = "L"; });
    CallbackLog log;
    log.install(*model);
    // P is already the parent of C. A move there would be refused, but a copy is allowed and makes
    // a sibling. The return value is the id that was passed in, so a caller that needs the new
    // gate has to look it up.
    EXPECT_EQ(model->copyGate(s, c, p), c);
    EXPECT_EQ(tree(*model, s), (std::vector<std::string>{"P<-", "C<P", "D<C", "C<P", "D<C"}));
    const auto& ids = model->loadedFile(s)->gateIds();
    // Index 3 is the new C, since the copied subtree is appended after P, C and D. It keeps link
    // L, so it counts as one more linked copy of the original.
    EXPECT_EQ(gateOf(*model, s, ids[3]).linkId, "L");
    EXPECT_EQ(log.statuses.back(), AppLocalization::format("ゲート「%@」を「%@」の子としてコピーしました", "C", "P"));
    EXPECT_EQ(model->copyGate(s, p, c), std::nullopt);  // under its own descendant
    EXPECT_EQ(model->copyGate(s, p, p), std::nullopt);
    EXPECT_EQ(model->copyGate(s, p, std::nullopt), p);
    EXPECT_EQ(log.statuses.back(), AppLocalization::format("ゲート「%@」をトップレベルへコピーしました", "P"));
}

TEST_F(ModelGateMoves, NumberedNames) {
    // The number is what follows the last hyphen, and it must be all digits: A-1-2 gives 2 with
    // base A-1, while CD4-two is left whole. The largest number accepted is one below the 64-bit
    // maximum, so that adding one still fits.
    struct Case {
        const char* name;
        std::optional<int64_t> number;
        const char* base;
    } cases[] = {{"CD4-7", 7, "CD4"},
                 {"CD4-two", std::nullopt, "CD4-two"},
                 {"CD4", std::nullopt, "CD4"},
                 {"-3", 3, ""},
                 {"A-1-2", 2, "A-1"},
                 {"CD4-9223372036854775806", 9223372036854775806, "CD4"},
                 // No successor fits: counted as no number, so the next is never wrapped.
                 {"CD4-9223372036854775807", std::nullopt, "CD4"},
                 {"CD4-99999999999999999999", std::nullopt, "CD4"}};
    for (const Case& c : cases) {
        EXPECT_EQ(OrvantaApp::numberedNameNumber(c.name), c.number) << c.name;
        // Number and base are checked separately because they can disagree: a run of digits too
        // large to count gives no number, yet is still cut from the base. No number therefore does
        // not mean that the base equals the name.
        EXPECT_EQ(OrvantaApp::numberedNameBase(c.name), c.base) << c.name;
    }
}

class ModelGroupGates : public ModelGateMoves {
protected:
    // Samples a, b, c with an all-samples gate CD4 each (linked); a and b in group 1.
    void SetUp() override {
        ModelGateMoves::SetUp();
        model = makeModel();
        for (const char* n : {"a", "b", "c"}) s.push_back(add(*model, std::string(n) + ".fcs"));
        for (const std::string& id : s) {
            const std::string g = rect(*model, id, std::nullopt, "CD4");
            rect(*model, id, g, "sub");
            // CD4 gets the link and its child does not, so sub reaches other samples in these
            // tests as part of a copied subtree or chain.
            editGates(*model, id, [&](OrvantaApp::GateMap& gates) { gates.at(g).linkId = "L"; });
        }
        // The third member has no loaded sample behind it. Every group operation in these tests
        // meets it and has to pass over it.
        group = model->addGroup("G1", {s[0], s[1], "f-unloaded"});
        model->addGroup("G2", {});
    }
    // Passing no group leaves the gate without one. The group is set directly on the gate map, so
    // these gates do not go through the forking and numbering under test.
    void addNamed(const std::string& sample, const std::string& name, std::optional<int64_t> groupId) {
        const std::string id = rect(*model, sample, std::nullopt, name);
        editGates(*model, sample, [&](OrvantaApp::GateMap& gates) { gates.at(id).groupId = groupId; });
    }
    std::shared_ptr<OrvantaApp> model;
    std::vector<std::string> s;
    int64_t group = 0;
};

// The new number is one above the highest in use for the same base, in the same group, among the
// group's members. CD4-1 and CD4-3 count and give CD4-4; the gap at 2 is not filled. The other
// gates each break one condition and must be ignored, including the one whose number has no
// successor.
TEST_F(ModelGroupGates, AnEditInAGroupForksANumberedGroupGate) {
    addNamed(s[0], "CD4-1", group);
    addNamed(s[1], "CD4-3", group);
    addNamed(s[1], "CD4-9", group + 1);  // another group's
    addNamed(s[0], "CD4x-9", group);
    addNamed(s[0], "CD4-two", group);
    addNamed(s[2], "CD4-8", group);      // c is outside the group
    addNamed(s[0], "CD4-9223372036854775807", group);
    const std::string cd4 = idOf(*model, s[0], "CD4");
    // Taken before the edit, because setGateGeometry changes the gate at once. The commit needs
    // the old shape to put the original back when the edit turns into a new gate.
    const GateGeom prior = gateOf(*model, s[0], cd4).geom;
    GateGeom edited = prior;
    edited.x1 = 5;
    model->setGateGeometry(s[0], cd4, edited);
    CallbackLog log;
    log.install(*model);
    const std::string forked = model->commitGateEdit(s[0], cd4, prior, group, false);

    EXPECT_NE(forked, cd4);
    EXPECT_EQ(gateOf(*model, s[0], forked).name, "CD4-4");
    EXPECT_EQ(gateOf(*model, s[0], cd4).geom, prior);
    EXPECT_EQ(gateOf(*model, s[0], forked).geom.x1, 5);
    const std::string inB = idOf(*model, s[1], "CD4-4");
    ASSERT_FALSE(inB.empty());
    EXPECT_EQ(idOf(*model, s[2], "CD4-4"), "");
    for (const auto& [sample, id] : {std::pair(s[0], forked), std::pair(s[1], inB)}) {
        const GateObj& g = gateOf(*model, sample, id);
        EXPECT_EQ(g.groupId, group);
        // The id of the fork in the edited sample doubles as the link id for the copies in the
        // other members, which have ids of their own.
        EXPECT_EQ(g.linkId, forked);
        EXPECT_EQ(g.color, gateOf(*model, s[0], forked).color);
        EXPECT_FALSE(g.unique);
    }
    // The fork takes the children of the edited gate along, so sub appears again under CD4-4.
    EXPECT_EQ(tree(*model, s[1]).back(), "sub<CD4-4");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"files", "layout", "status"}));
    EXPECT_EQ(log.statuses[0],
              AppLocalization::format("「%@」を編集し、グループ「%@」の新しいゲート「%@」として全サンプルへ登録しました（元の All Samples ゲートは変更されていません）",
                                      "CD4", "G1", "CD4-4"));
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 0);
}

// An edit stays on the gate when in-place editing is asked for, or when the group number is 0, -1
// or 9, none of which names a group here.
TEST_F(ModelGroupGates, OtherEditsStayOnTheGateAndReachItsLinkedCopies) {
    const std::string cd4 = idOf(*model, s[0], "CD4");
    const GateGeom prior = gateOf(*model, s[0], cd4).geom;
    struct Case {
        int64_t group;
        bool inPlace;
    } cases[] = {{1, true}, {0, false}, {-1, false}, {9, false}};
    double x1 = 10;
    for (const Case& c : cases) {
        GateGeom edited = prior;
        // Each pass uses a new value, 11 to 14, so a copy left over from the pass before cannot
        // satisfy the check. The check reads sample c, which is outside the group and is reached
        // through the link.
        edited.x1 = ++x1;
        model->setGateGeometry(s[0], cd4, edited);
        EXPECT_EQ(model->commitGateEdit(s[0], cd4, prior, c.group, c.inPlace), cd4);
        EXPECT_EQ(gateOf(*model, s[2], idOf(*model, s[2], "CD4")).geom.x1, x1) << c.group;
    }
    // A gate that belongs to a group already edits in place as well.
    editGates(*model, s[0], [&](OrvantaApp::GateMap& gates) { gates.at(cd4).groupId = group; });
    EXPECT_EQ(model->commitGateEdit(s[0], cd4, prior, group, false), cd4);
}

TEST_F(ModelGroupGates, SettingAGateApartNumbersItAndJoiningTakesTheLinkedLook) {
    const std::string cd4c = idOf(*model, s[2], "CD4");
    // The copies in a and b are set apart by hand as CD4-1 and CD4-2. Both share link L with the
    // gate in c, so setting that one apart must give CD4-3.
    editGates(*model, s[0], [&](OrvantaApp::GateMap& gates) {
        auto& g = gates.at(idOf(*model, s[0], "CD4"));
        g.unique = true;
        g.name = "CD4-1";
    });
    editGates(*model, s[1], [&](OrvantaApp::GateMap& gates) {
        auto& g = gates.at(idOf(*model, s[1], "CD4"));
        g.unique = true;
        g.name = "CD4-2";
    });
    // Held as a string of its own, because the call below changes the gate's colour.
    const std::string before = *gateOf(*model, s[2], cd4c).color;
    model->setGateUnique(s[2], cd4c, true);
    EXPECT_EQ(gateOf(*model, s[2], cd4c).name, "CD4-3");
    EXPECT_TRUE(gateOf(*model, s[2], cd4c).unique);
    EXPECT_NE(gateOf(*model, s[2], cd4c).color, before);
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 1);

    // Joining again: a non-unique linked copy lends its geometry, colour and name.
    const std::string plain = add(*model, "d.fcs");
    const std::string linked = rect(*model, plain, std::nullopt, "CD4", false, 3, 33);
    editGates(*model, plain, [&](OrvantaApp::GateMap& gates) { gates.at(linked).linkId = "L"; });
    // The copies in a and b are unique by now and must not lend their look, so name, geometry and
    // colour have to come from the gate in d.
    model->setGateUnique(s[2], cd4c, false);
    const GateObj& joined = gateOf(*model, s[2], cd4c);
    EXPECT_FALSE(joined.unique);
    EXPECT_EQ(joined.name, "CD4");
    EXPECT_EQ(joined.geom, gateOf(*model, plain, linked).geom);
    EXPECT_EQ(joined.color, gateOf(*model, plain, linked).color);
}

TEST_F(ModelGroupGates, UnlinkedGatesCountEveryOtherUnlinkedUniqueGate) {
    addNamed(s[0], "A-3", std::nullopt);
    addNamed(s[1], "B-5", std::nullopt);
    for (const auto& [sample, name] : {std::pair(s[0], "A-3"), std::pair(s[1], "B-5")})
        editGates(*model, sample, [&](OrvantaApp::GateMap& gates) { gates.at(idOf(*model, sample, name)).unique = true; });
    const std::string c = rect(*model, s[2], std::nullopt, "C");
    model->setGateUnique(s[2], c, true);
    // Without a link the base name plays no part in the count: A-3 and B-5 are both unique and
    // unlinked, the highest number is 5, and C becomes C-6.
    EXPECT_EQ(gateOf(*model, s[2], c).name, "C-6");

    // Joining an unlinked numbered gate: its base name, then a copy of the
    // matching gate of another sample in its place.
    const std::string p1 = rect(*model, s[2], std::nullopt, "P1-2");
    rect(*model, s[2], p1, "old child");
    editGates(*model, s[2], [&](OrvantaApp::GateMap& gates) { gates.at(p1).unique = true; });
    const std::string other = rect(*model, s[0], std::nullopt, "P1", false, 7, 70);
    rect(*model, s[0], other, "kid");
    model->setGateUnique(s[2], p1, false);
    // Joining replaces the gate here instead of changing it, so its old id is no longer valid and
    // callers must look the gate up again. The copy brings the child of the matching gate, as the
    // last line shows.
    EXPECT_FALSE(model->loadedFile(s[2])->gateMap().contains(p1));
    const std::string fresh = idOf(*model, s[2], "P1");
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(gateOf(*model, s[2], fresh).geom, gateOf(*model, s[0], other).geom);
    EXPECT_EQ(tree(*model, s[2]).back(), "kid<P1");
}

TEST_F(ModelGroupGates, PromotingToAGroupCopiesIntoItsLoadedMembers) {
    const std::string sub = idOf(*model, s[2], "sub");
    CallbackLog log;
    log.install(*model);
    model->promoteGate(s[2], sub, group);
    // The gate keeps its place; copies (with their chain) go to a and b and to c itself.
    EXPECT_TRUE(model->loadedFile(s[2])->gateMap().contains(sub));
    EXPECT_FALSE(gateOf(*model, s[2], sub).groupId);
    for (const std::string& member : {s[0], s[1]}) {
        const auto t = tree(*model, member);
        // Each member already had one sub under CD4 from the setup. Two of them show that
        // promotion added its own copies and did not merge them with the gates of the same name.
        EXPECT_EQ(std::count(t.begin(), t.end(), "sub<CD4"), 2) << member;
    }
    // Unlike applying to one sample, promotion reports its status first and also announces a
    // change to the groups.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"status", "files", "groups", "refresh", "layout"}));
    EXPECT_EQ(log.statuses[0], AppLocalization::format("ゲート「%@」を「%@」の全サンプルへ適用しました", "sub", "G1"));
    // There is no group 7, so the call is refused and the undo count stays at the one step of the
    // promotion before it.
    model->promoteGate(s[2], sub, 7);
    EXPECT_EQ(model->undoLedger().gateUndoCount(), 1);
}

TEST_F(ModelGroupGates, PromotingToAllSamplesReplacesTheLinkedGroupGates) {
    const std::string cd4 = idOf(*model, s[0], "CD4");
    const GateGeom prior = gateOf(*model, s[0], cd4).geom;
    // The geometry is unchanged, yet the commit still forks: the choice rests on the group and the
    // in-place flag, not on comparing shapes.
    const std::string forked = model->commitGateEdit(s[0], cd4, prior, group, false);
    ASSERT_NE(forked, cd4);
    model->promoteGate(s[0], forked, 0);
    for (const std::string& sample : s) {
        const auto t = tree(*model, sample);
        // Group 0 stands for all samples. Samples a and b held the group's CD4-1 before, so a
        // count of 1 means that the old copy was removed, not joined by a second. Sample c had
        // none and gains one.
        EXPECT_EQ(std::count(t.begin(), t.end(), "CD4-1<-"), 1) << sample;
        for (const std::string& id : model->loadedFile(sample)->gateIds())
            EXPECT_NE(gateOf(*model, sample, id).linkId, forked) << sample;
    }
    const std::string inA = idOf(*model, s[0], "CD4-1");
    const std::string inC = idOf(*model, s[2], "CD4-1");
    EXPECT_FALSE(gateOf(*model, s[2], inC).groupId);
    // The new gates share a fresh link in place of the fork's id, so later edits can reach every
    // sample's copy, c included.
    EXPECT_EQ(gateOf(*model, s[2], inC).linkId, gateOf(*model, s[0], inA).linkId);
}

}  // namespace
