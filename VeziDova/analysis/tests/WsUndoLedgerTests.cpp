// ctest-labels: analysis
#include "VeziDova/analysis/WsUndoLedger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Snapshots are plain texts here: the ledger never looks into them.
using Ledger = WsUndoLedger<std::string, std::string>;
using Kind = WsUndoKind;

// When `calls` is given, it counts how often the ledger evaluates the callback, so a test can tell
// that no present state was captured. The pointer is kept raw, so the counter has to outlive the
// returned function.
std::function<std::string()> now(std::string state, int* calls = nullptr) {
    return [state, calls] {
        if (calls) ++*calls;
        return state;
    };
}

TEST(WsUndoLedger, EachKindKeepsItsOwnCapacityAndOnlyItsOwnOrderEntriesAreTrimmed) {
    Ledger ledger(30, 10);
    ledger.pushFileOp("F0");
    // 31 gate steps against a capacity of 30 push out "G1". The order list then holds 30 gate
    // entries plus the one file entry, hence 31.
    for (int i = 1; i <= 31; ++i) ledger.pushGate("G" + std::to_string(i));
    EXPECT_EQ(ledger.gateUndoCount(), 30);
    EXPECT_EQ(ledger.undoG().front(), "G2");
    ASSERT_EQ(ledger.order().size(), 31u);
    EXPECT_EQ(ledger.order().front(), Kind::fileOp);  // the file step kept its place

    // Together with "F0" these make 11 file steps for a capacity of 10, so "F0" leaves. Its entry
    // was the front of the order list, which is why a gate entry stands there afterwards.
    for (int i = 1; i <= 10; ++i) ledger.pushFileOp("F" + std::to_string(i));
    EXPECT_EQ(ledger.fileUndoCount(), 10);
    EXPECT_EQ(ledger.undoF().front(), "F1");
    EXPECT_EQ(ledger.gateUndoCount(), 30);
    EXPECT_EQ(std::count(ledger.order().begin(), ledger.order().end(), Kind::fileOp), 10);
    EXPECT_EQ(ledger.order().front(), Kind::gate);
}

TEST(WsUndoLedger, UndoFollowsTheRecordingOrderAcrossKindsAndRedoReturnsTheCapturedStates) {
    Ledger ledger(30, 10);
    ledger.pushGate("gate before 1");
    ledger.pushFileOp("file before");
    ledger.pushGate("gate before 2");
    EXPECT_EQ(ledger.order(), (std::vector<Kind>{Kind::gate, Kind::fileOp, Kind::gate}));

    std::vector<std::string> undone;
    // Undo number i hands in "now i" as the present state: "now 0" is stored when "gate before 2"
    // comes back, "now 1" for the file step and "now 2" for the first gate step. Redo takes the
    // latest stored first and so returns 2, 1, 0.
    for (int i = 0; i < 3; ++i) {
        // The optional is dereferenced right below, so an empty one has to end the test here.
        ASSERT_TRUE(ledger.nextUndoKind());
        if (*ledger.nextUndoKind() == Kind::gate)
            undone.push_back(*ledger.undoGate(now("now " + std::to_string(i))));
        else
            undone.push_back(*ledger.undoFileOp(now("now " + std::to_string(i))));
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"gate before 2", "file before", "gate before 1"}));
    EXPECT_FALSE(ledger.canUndo());
    EXPECT_EQ(ledger.redoOrder(), (std::vector<Kind>{Kind::gate, Kind::fileOp, Kind::gate}));

    std::vector<std::string> redone;
    while (ledger.nextRedoKind()) {
        if (*ledger.nextRedoKind() == Kind::gate)
            redone.push_back(*ledger.redoGate(now("x")));
        else
            redone.push_back(*ledger.redoFileOp(now("x")));
    }
    EXPECT_EQ(redone, (std::vector<std::string>{"now 2", "now 1", "now 0"}));
    EXPECT_EQ(ledger.redoGate(now("x")), std::nullopt);
}

TEST(WsUndoLedger, UndoOfAKindSkipsANewerStepOfTheOtherKind) {
    Ledger ledger(30, 10);
    ledger.pushGate("g1");
    ledger.pushFileOp("f1");
    // The file step is the newer one, yet undoing a gate reaches past it: only the gate entry
    // leaves the order list, and the file step stays undoable.
    EXPECT_EQ(ledger.undoGate(now("g now")), "g1");
    EXPECT_EQ(ledger.order(), (std::vector<Kind>{Kind::fileOp}));
    EXPECT_EQ(ledger.undoF(), (std::vector<std::string>{"f1"}));
}

TEST(WsUndoLedger, APushOfEitherKindEmptiesBothRedoStacks) {
    for (bool gatePush : {true, false}) {
        Ledger ledger(30, 10);
        ledger.pushGate("g1");
        ledger.pushFileOp("f1");
        // Undoing one step of each kind fills both redo stacks, so the push below has to clear the
        // stack of the other kind as well as its own.
        ledger.undoFileOp(now("f now"));
        ledger.undoGate(now("g now"));
        // Without this precondition the checks after the push would also pass on a ledger that
        // never had anything to redo.
        ASSERT_TRUE(ledger.canRedo());
        if (gatePush)
            ledger.pushGate("g2");
        else
            ledger.pushFileOp("f2");
        EXPECT_FALSE(ledger.canRedo());
        EXPECT_EQ(ledger.gateRedoCount() + ledger.fileRedoCount(), 0);
    }
}

TEST(WsUndoLedger, AnEmptySideReturnsNothingChangesNothingAndCapturesNothing) {
    Ledger ledger(30, 10);
    ledger.pushFileOp("f1");
    const Ledger before = ledger;
    int calls = 0;
    // The only recorded step is a file step, so all three calls meet an empty stack of their kind.
    // The untouched counter shows that the callback is not evaluated before the stack is known to
    // hold something.
    EXPECT_EQ(ledger.undoGate(now("x", &calls)), std::nullopt);
    EXPECT_EQ(ledger.redoGate(now("x", &calls)), std::nullopt);
    EXPECT_EQ(ledger.redoFileOp(now("x", &calls)), std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ledger, before);
}

TEST(WsUndoLedger, UndoThenRedoRestoresTheUndoSideAndTrimsTheOtherSideAtCapacity) {
    Ledger ledger(2, 10);
    ledger.pushGate("a");
    ledger.pushFileOp("f");
    ledger.pushGate("b");
    const Ledger before = ledger;
    // The present state is passed here as a plain value, not as a callback; both forms are
    // accepted.
    EXPECT_EQ(ledger.undoGate(std::string("b now")), "b");
    EXPECT_EQ(ledger.redoGate(std::string("b again")), "b now");
    EXPECT_EQ(ledger.undoG(), (std::vector<std::string>{"a", "b again"}));
    // The redo puts its gate entry back at the end of the order list, so the sequence is gate,
    // file, gate as before the undo.
    EXPECT_EQ(ledger.order(), before.order());

    // With room for one step, two undos keep only the newest present state.
    Ledger one(1, 10);
    one.pushFileOp("f");
    one.pushGate("a");
    one.redoFileOp(now("unused"));
    one.pushGate("b");  // "a" leaves together with the first gate entry of order
    EXPECT_EQ(one.order(), (std::vector<Kind>{Kind::fileOp, Kind::gate}));
    one.undoGate(now("b now"));
    // This push empties the redo side, so "b now" is already gone when the next undo stores "c
    // now".
    one.pushGate("c");
    one.undoGate(now("c now"));
    EXPECT_EQ(one.redoG(), (std::vector<std::string>{"c now"}));
    EXPECT_EQ(one.redoOrder(), (std::vector<Kind>{Kind::gate}));
    EXPECT_EQ(one.order(), (std::vector<Kind>{Kind::fileOp}));
}

TEST(WsUndoLedger, ClearAllEmptiesEverythingAndKeepsTheCapacities) {
    Ledger ledger(30, 10);
    ledger.pushGate("g");
    ledger.pushFileOp("f");
    // An undo before the clearing leaves one step on the redo side, so both sides have something
    // to lose.
    ledger.undoFileOp(now("x"));
    ledger.clearAll();
    EXPECT_FALSE(ledger.canUndo());
    EXPECT_FALSE(ledger.canRedo());
    EXPECT_EQ(ledger.gateUndoCount() + ledger.fileUndoCount() + ledger.gateRedoCount() + ledger.fileRedoCount(), 0);
    EXPECT_EQ(ledger.gateCap(), 30);
    EXPECT_EQ(ledger.fileCap(), 10);
}

TEST(WsUndoLedger, ARunOfOneKeyNeedsASnapshotOnlyWhenItsDepthOrKeyChanged) {
    Ledger ledger(30, 2);
    // No run is open yet: there is no earlier key, and a depth of -1 matches no stack.
    EXPECT_TRUE(ledger.needsFileOpSnapshot("biex:CD3", std::nullopt, -1));
    ledger.pushFileOp("s1");
    // A run is remembered as its key plus the file depth right after its snapshot was pushed, here
    // 1.
    const int64_t depth = ledger.fileUndoCount();
    EXPECT_FALSE(ledger.needsFileOpSnapshot("biex:CD3", "biex:CD3", depth));
    EXPECT_TRUE(ledger.needsFileOpSnapshot("log:CD3", "biex:CD3", depth));
    ledger.pushGate("g");  // gate steps leave the run open
    EXPECT_FALSE(ledger.needsFileOpSnapshot("biex:CD3", "biex:CD3", depth));
    // The file depth is now 2 while the run remembers 1, so the same key needs a new snapshot.
    ledger.pushFileOp("s2");
    EXPECT_TRUE(ledger.needsFileOpSnapshot("biex:CD3", "biex:CD3", depth));
    // A push that the capacity trims back to the same depth does not end a run.
    const int64_t full = ledger.fileUndoCount();
    // With a capacity of 2, "s3" pushes out "s1" and the depth stays 2, equal to the remembered
    // one.
    ledger.pushFileOp("s3");
    EXPECT_FALSE(ledger.needsFileOpSnapshot("biex:CD3", "biex:CD3", full));
}

TEST(WsUndoLedger, TheShellsFormHoldsPlainGateSnapshots) {
    // Only one snapshot type is given; the gate side falls back to its default, which takes a
    // GateModelOps::GateSnapshot.
    WsUndoLedger<int> ledger(30, 10);
    GateModelOps::GateSnapshot snap;
    snap["f1"].gateOrder = {"g1"};
    ledger.pushGate(snap);
    EXPECT_EQ(ledger.undoGate(GateModelOps::GateSnapshot{}), snap);
}

}  // namespace
