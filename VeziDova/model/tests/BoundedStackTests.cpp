/*
 * Checks an undo and redo history kept as two lists of strings, each with its newest entry at the
 * back. push adds to undoStack and empties redoStack; undo and redo take the caller's current
 * state, file it on the opposite list and return the newest entry of their own. The tests read and
 * assign both lists directly, so they pin exact contents as well as return values.
 */
#include "VeziDova/model/BoundedStack.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Stack = BoundedSnapshotStack<std::string>;
using List = std::vector<std::string>;

TEST(BoundedSnapshotStackTest, UndoRedoSequence) {
    Stack s(30);
    s.push("A");
    s.push("B");
    EXPECT_EQ(s.undo("C"), "B");
    EXPECT_EQ(s.undoStack, List{"A"});
    EXPECT_EQ(s.redoStack, List{"C"});
    EXPECT_EQ(s.redo("B"), "C");
    EXPECT_EQ(s.undoStack, (List{"A", "B"}));
    EXPECT_TRUE(s.redoStack.empty());
}

TEST(BoundedSnapshotStackTest, EmptyListsChangeNothing) {
    Stack s(30);
    s.redoStack = {"R"};
    // With nothing to undo, "C" must not be filed for redo either: a refused call leaves both
    // lists as they were.
    EXPECT_EQ(s.undo("C"), std::nullopt);
    EXPECT_TRUE(s.undoStack.empty());
    EXPECT_EQ(s.redoStack, List{"R"});

    s.redoStack.clear();
    s.push("A");
    EXPECT_EQ(s.redo("C"), std::nullopt);
    EXPECT_EQ(s.undoStack, List{"A"});
}

TEST(BoundedSnapshotStackTest, PushAfterUndoEmptiesRedoButRedoKeepsTheRest) {
    Stack s(30);
    for (const char* v : {"A", "B", "C"}) s.push(v);
    s.undo("D");
    s.undo("C");
    EXPECT_EQ(s.redoStack, (List{"D", "C"}));
    EXPECT_EQ(s.redo("B"), "C");
    EXPECT_EQ(s.redoStack, List{"D"});
    s.push("X");
    EXPECT_TRUE(s.redoStack.empty());
}

TEST(BoundedSnapshotStackTest, DropLastUndoKeepsRedo) {
    Stack s(30);
    s.push("A");
    s.push("B");
    s.redoStack = {"R"};
    s.dropLastUndo();
    EXPECT_EQ(s.undoStack, List{"A"});
    EXPECT_EQ(s.redoStack, List{"R"});
    s.dropLastUndo();
    s.dropLastUndo();
    EXPECT_TRUE(s.undoStack.empty());
}

TEST(BoundedSnapshotStackTest, CapacityDropsTheOldest) {
    Stack s(30);
    // Pushes "0" to "30", 31 entries for 30 places, so "0" falls out and "1" becomes the front.
    for (int i = 0; i < 31; ++i) s.push(std::to_string(i));
    ASSERT_EQ(s.undoStack.size(), 30u);
    EXPECT_EQ(s.undoStack.front(), "1");
    EXPECT_EQ(s.undoStack.back(), "30");

    // A full redo list loses its oldest entry when undo adds the current state.
    s.redoStack.clear();
    for (int i = 0; i < 30; ++i) s.redoStack.push_back("r" + std::to_string(i));
    EXPECT_EQ(s.undo("now"), "30");
    ASSERT_EQ(s.redoStack.size(), 30u);
    EXPECT_EQ(s.redoStack.front(), "r1");
    EXPECT_EQ(s.redoStack.back(), "now");
}

TEST(BoundedSnapshotStackTest, ZeroOrNegativeCapacityKeepsNothing) {
    for (int64_t cap : {0, -3}) {
        Stack s(cap);
        // cap() reports the capacity as given, so -3 is not turned into 0.
        EXPECT_EQ(s.cap(), cap);
        s.push("A");
        EXPECT_TRUE(s.undoStack.empty());
        EXPECT_EQ(s.undo("C"), std::nullopt);
    }
}

TEST(BoundedSnapshotStackTest, CopiesEvolveIndependently) {
    Stack s(30);
    s.push("A");
    Stack copy = s;
    copy.push("B");
    EXPECT_EQ(s.undoStack, List{"A"});
    EXPECT_EQ(copy.undoStack, (List{"A", "B"}));
}

}  // namespace
