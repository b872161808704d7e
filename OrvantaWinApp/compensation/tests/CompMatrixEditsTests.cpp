// Changing the compensation matrix from the editor: cell drags, footer
// sliders, the number fields, the undo history, the resets, hidden channels
// and the grid's scroll limits.

#include "OrvantaWinApp/compensation/CompMatrixEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/tests/CompEditorTestSupport.h"
#include "VeziDova/fcs/CompMath.h"

namespace {

using comp_test::CompEditorFixture;

// Starts each test from a loaded reference with cell CD3 × CD4 selected, where H is gCompMat[0][1]
// = 0.1 and V is gCompMat[1][0] = 0.05.
class CompMatrixEditsTest : public CompEditorFixture {
protected:
    void SetUp() override {
        CompEditorFixture::SetUp();
        loadReference();
    }
    // The median of a channel's compensated population values.
    static double compensatedMedian(int64_t ci) {
        // Worked out afresh from the current matrix on each call, so the result changes as soon as
        // a drag alters a coefficient.
        const auto values = CompMath::compensatedSample(gCompRawData.get(), gCompChans, gCompSpillNames, gCompMat,
                                                        gCompPop.get());
        return CompMath::median(values.at(ci));
    }
    // Compares the sample's stored matrix with the editor's. It is false after loading, because
    // loadReference sets the editor's matrix directly, so tests can tell a mere edit from one
    // written to the workspace.
    static bool committed() { return fileWs("ref.fcs").spilloverMat == gCompMat.get(); }
    // What the solver makes of gCompMat[i][j] for the channel's median to reach the target.
    static double solved(int64_t i, int64_t j, int64_t channel, double target) {
        // The solver gets a copy, so asking for the expected value leaves the editor's matrix
        // untouched.
        docfield::Matrix trial = gCompMat;
        return CompMath::cellSensitivity(gCompRawData.get(), gCompChans, gCompSpillNames, trial, i, j, channel, target,
                                         gCompPop.get());
    }
};

// ----- Undo history -----------------------------------------------------------------------------------

TEST_F(CompMatrixEditsTest, ThirtyOneEditsKeepThirtyStepsAndUndoStopsAfterTheFirstEdit) {
    // Each snapshot is taken before its write and so holds the previous value: the first holds the
    // loaded 0.1, the second 0.01, and so on.
    for (int k = 1; k <= 31; ++k) {
        pushCompUndoSnapshotWin();
        (*gCompMat)[0][1] = k / 100.0;
    }
    // The 31st push drops the oldest snapshot, the one with 0.1. Thirty undos therefore end at
    // 0.01, the value after the first edit.
    EXPECT_EQ(undoSteps(), 30u);
    for (int k = 0; k < 30; ++k) undoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.01);
    EXPECT_TRUE(committed());
    const docfield::Matrix before = gCompMat;
    undoCompMatrixWin();  // nothing left
    EXPECT_EQ(gCompMat.get(), before);
    EXPECT_EQ(gCompSnapshots->redoStack.size(), 30u);

    redoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.02);
    pushCompUndoSnapshotWin();  // an edit after an undo forgets what could be redone
    EXPECT_TRUE(gCompSnapshots->redoStack.empty());
    // The push above emptied the redo list, so this call must leave 0.02 in place.
    redoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.02);
}

TEST_F(CompMatrixEditsTest, UndoAndRedoSpreadTheMatrixToTheOtherSamples) {
    pushCompUndoSnapshotWin();
    (*gCompMat)[0][1] = 0.4;
    redoCompMatrixWin();  // nothing to redo: nothing committed
    // The direct write of 0.4 reached only the editor's matrix, and a redo with nothing to redo
    // must not commit it.
    EXPECT_FALSE(committed());
    undoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
    // The other sample lists cd8, Cd4, cd3, so CD3 × CD4 is its row 2, column 1. Names are matched
    // without regard to case.
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0.1);  // cd3 → Cd4 in the other sample's order
    redoCompMatrixWin();
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0.4);
    EXPECT_TRUE(committed());
}

// ----- Number fields -------------------------------------------------------------------------------

TEST_F(CompMatrixEditsTest, TypedPercentagesSetTheCoefficientsAndSpreadThem) {
    type(kCompHFieldId, "5");
    applyCompFieldValueWin(kCompHFieldId);
    // Fields hold percentages and the matrix holds fractions, so 5 becomes 0.05.
    EXPECT_DOUBLE_EQ(at(0, 1), 0.05);
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0.05);
    EXPECT_TRUE(committed());
    EXPECT_TRUE(gWsDirty);

    type(kCompVFieldId, "-250");  // no limits
    applyCompFieldValueWin(kCompVFieldId);
    EXPECT_DOUBLE_EQ(at(1, 0), -2.5);
    // V is the CD4 row and CD3 column, which is row 1, column 2 in the other sample's order.
    EXPECT_DOUBLE_EQ(otherAt(1, 2), -2.5);
    EXPECT_EQ(undoSteps(), 1u);  // both within one burst
    // While this flag is set further number edits take no new snapshot, so a run of quick edits is
    // undone in one step.
    EXPECT_TRUE(gCompNumberPushPending);

    gCompNumberPushPending = false;  // the burst's timer ran out
    type(kCompHFieldId, " 7 ");
    applyCompFieldValueWin(kCompHFieldId);
    EXPECT_DOUBLE_EQ(at(0, 1), 0.07);
    EXPECT_EQ(undoSteps(), 2u);
    undoCompMatrixWin();
    // The second snapshot was taken when the new burst began, so undo returns to the first burst's
    // 0.05 and not to the loaded 0.1.
    EXPECT_DOUBLE_EQ(at(0, 1), 0.05);
}

TEST_F(CompMatrixEditsTest, TextThatIsNoNumberOnlyRefillsTheFields) {
    const docfield::Matrix before = gCompMat;
    // Besides plain junk the list has numbers with something left over ("5%", "1,5"), words that
    // number parsers often accept ("nan", "inf") and a value too large for a double ("1e999").
    for (const char* text : {"", "abc", "5%", "nan", "inf", "-infinity", "1e999", "1,5"}) {
        type(kCompHFieldId, text);
        applyCompFieldValueWin(kCompHFieldId);
        EXPECT_EQ(gCompMat.get(), before) << text;
        EXPECT_EQ(undoSteps(), 0u) << text;
        EXPECT_FALSE(committed()) << text;
    }
    type(kCompDotScaleFieldId, "x");
    applyCompFieldValueWin(kCompDotScaleFieldId);
    EXPECT_EQ(gCompRedScale, 0.5);
}

TEST_F(CompMatrixEditsTest, CoefficientFieldsNeedASelectedCell) {
    gCompSelectedCell = std::nullopt;
    type(kCompHFieldId, "5");
    applyCompFieldValueWin(kCompHFieldId);
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
    EXPECT_EQ(undoSteps(), 0u);
    // A refused entry must not open a burst, or the next valid edit would go without its snapshot.
    EXPECT_FALSE(gCompNumberPushPending);
}

TEST_F(CompMatrixEditsTest, TheDotSizeStepsByHundredthsOfTwentyWithinItsLimits) {
    // Values go to the nearest multiple of 0.05 and stay within 0.1 and 1.5. 0.33 / 0.05 = 6.6
    // becomes 7 steps, or 0.35; 0.325 is 6.5 steps and goes up to 0.35; 1.47 is 29.4 steps and
    // goes down to 1.45.
    const struct {
        const char* text;
        double scale;
    } cases[] = {{"0.03", 0.1}, {"2", 1.5}, {"0.33", 0.35}, {"0.325", 0.35}, {"1.47", 1.45}, {"-4", 0.1}};
    for (const auto& c : cases) {
        type(kCompDotScaleFieldId, c.text);
        applyCompFieldValueWin(kCompDotScaleFieldId);
        EXPECT_NEAR(gCompRedScale, c.scale, 1e-12) << c.text;
    }
    // The dot size is not part of the matrix, so it makes no undo step and commits nothing.
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(committed());
}

TEST_F(CompMatrixEditsTest, SteppingAddsToTheFieldAndAppliesIt) {
    type(kCompHFieldId, "1.50");
    nudgeCompFieldWin(kCompHFieldId, 1.0);
    EXPECT_EQ(fieldText(kCompHFieldId), "2.50");
    // The step starts from the field's text, not from the matrix: 1.50 + 1.0 gives 2.5 %, although
    // the coefficient was still 0.1.
    EXPECT_DOUBLE_EQ(at(0, 1), 0.025);
    type(kCompHFieldId, "1.50");
    nudgeCompFieldWin(kCompHFieldId, 0.1);
    EXPECT_EQ(fieldText(kCompHFieldId), "1.60");
    EXPECT_DOUBLE_EQ(at(0, 1), 0.016);
    type(kCompVFieldId, "junk");  // counts as 0
    nudgeCompFieldWin(kCompVFieldId, -1.0);
    EXPECT_EQ(fieldText(kCompVFieldId), "-1.00");
    EXPECT_DOUBLE_EQ(at(1, 0), -0.01);
    EXPECT_TRUE(committed());
}

TEST_F(CompMatrixEditsTest, ACoefficientOutsideADamagedMatrixIsNeverWritten) {
    gCompMat = docfield::Matrix{{1, 0.1}, {0.05}};  // rows shorter than the names
    // H would be entry [1][2], beyond the end of row 1, and V would be [2][1], in a row that does
    // not exist.
    gCompSelectedCell = CompCellRef{1, 2, 2, 3};
    type(kCompHFieldId, "9");
    applyCompFieldValueWin(kCompHFieldId);
    EXPECT_EQ(gCompMat.get(), (docfield::Matrix{{1, 0.1}, {0.05}}));
    // The slider reaches the matrix by another route than the fields, so the same protection is
    // checked there too.
    beginCompFooterSliderDragWin('v');
    dragCompFooterSliderWin(0);
    endCompFooterSliderDragWin();
    EXPECT_EQ(gCompMat.get(), (docfield::Matrix{{1, 0.1}, {0.05}}));
}

// ----- Cell drag -----------------------------------------------------------------------------------

TEST_F(CompMatrixEditsTest, AShortPressChangesNothing) {
    beginCompCellDragWin(1, 2, 2, 3, 100, 100);
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{1, 2, 2, 3}));
    const docfield::Matrix before = gCompMat;
    // Two pixels either way are too few to lock a direction, so the press stays a click that only
    // selects. The next test locks with a move of four.
    dragCompCellWin(102, 98);
    endCompCellDragWin();
    EXPECT_EQ(gCompMat.get(), before);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(committed());
    EXPECT_FALSE(gCompDragCell->has_value());
}

TEST_F(CompMatrixEditsTest, AHorizontalDragFitsHToTheColumnMedianInOneUndoStep) {
    const CompCellRect& cell = cellAt(0, 1);
    // The column's median as a fraction of the log axis, from 0 at the bottom to 1 at 1024.
    // Channel 2 is CD4, the column of this cell.
    const double u0 = CompMath::logAxisFraction(compensatedMedian(2), 1024);
    beginCompCellDragWin(0, 1, 1, 2, cell.x + 10, cell.y + 10);
    EXPECT_NEAR(gCompDragU0x, u0, 1e-12);
    const double v0 = at(1, 0);
    dragCompCellWin(cell.x + 14, cell.y + 11);  // locks to "h"
    EXPECT_EQ(gCompDragDir.get(), std::optional<char>('h'));
    const double before = compensatedMedian(2);
    const double target = CompMath::logAxisValue(u0 - 0.1, 1024);
    // Solved after the locking move, since that move may already have changed the coefficient the
    // solver starts from.
    const double expected = solved(0, 1, 2, target);
    // The pointer ends a tenth of the cell's width left of where it was pressed, hence the target
    // u0 - 0.1. The large vertical offset must not switch the locked direction.
    dragCompCellWin(cell.x + 10 - cell.w * 0.1f, cell.y + 60);  // the direction stays
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_EQ(at(1, 0), v0);
    EXPECT_EQ(at(0, 1), expected);
    // Checks only that the median came closer, because the solver need not hit the target exactly.
    EXPECT_LT(std::abs(compensatedMedian(2) - target), std::abs(before - target));
    // Moves change the editor's matrix alone; the workspace and the other samples follow when the
    // drag ends.
    EXPECT_FALSE(committed());
    endCompCellDragWin();
    EXPECT_TRUE(committed());
    EXPECT_DOUBLE_EQ(otherAt(2, 1), at(0, 1));
    EXPECT_FALSE(gCompDragDir->has_value());
    undoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
}

TEST_F(CompMatrixEditsTest, AVerticalDragFitsVToTheRowMedianWithTheAxisLimited) {
    const CompCellRect& cell = cellAt(0, 1);
    beginCompCellDragWin(0, 1, 1, 2, cell.x + 10, cell.y + cell.h - 10);
    const double h0 = at(0, 1);
    // Far above the cell the target is the top of CD3's axis.
    const double expected = solved(1, 0, 1, 1024);
    // Five cell heights above would put the fraction far beyond 1, so it is limited to 1, which is
    // the value 1024.
    dragCompCellWin(cell.x + 10, cell.y - 5 * cell.h);
    EXPECT_EQ(gCompDragDir.get(), std::optional<char>('v'));
    EXPECT_EQ(at(1, 0), expected);
    EXPECT_EQ(at(0, 1), h0);
    // Below the cell the target is the bottom.
    const double bottom = solved(1, 0, 1, 1);
    dragCompCellWin(cell.x + 10, cell.y + 5 * cell.h);
    EXPECT_EQ(at(1, 0), bottom);
    endCompCellDragWin();
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(CompMatrixEditsTest, ADragWhoseCellLeftTheLayoutChangesNothing) {
    beginCompCellDragWin(0, 1, 1, 2, 100, 100);
    // The drag scales its movement by the size of its cell, so without that cell it has nothing to
    // work with and must stop.
    gCompLayout->cells.clear();
    const docfield::Matrix before = gCompMat;
    dragCompCellWin(200, 100);
    EXPECT_EQ(gCompMat.get(), before);
    endCompCellDragWin();
}

TEST_F(CompMatrixEditsTest, PressingAnotherCellSelectsIt) {
    beginCompCellDragWin(2, 3, 0, 1, 0, 0);
    endCompCellDragWin();
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{2, 3, 0, 1}));
    // The pressed cell and the one selected before it both have a plot afterwards.
    EXPECT_TRUE(gCompCellCache->count("2_0"));
    EXPECT_TRUE(gCompCellCache->count("0_1"));
}

// ----- Footer sliders --------------------------------------------------------------------------------

TEST_F(CompMatrixEditsTest, TheCoefficientSliderRunsFromMinusOneToOneFinerNearZero) {
    // A copy, because moves of the slider may rebuild the layout it comes from.
    const CompRect track = gCompLayout->footerHTrack;
    ASSERT_GT(track.w, 0);
    beginCompFooterSliderDragWin('h');
    const struct {
        float at;
        double coefficient;
    } cases[] = {{0.5f, 0}, {0.25f, -0.25}, {0, -1}, {1, 1}, {-3, -1}, {7, 1}};
    // The position p becomes t = 2p - 1, and the coefficient is t squared with the sign of t: 0.25
    // gives t = -0.5 and so -0.25. Positions off the track count as its ends.
    for (const auto& c : cases) {
        dragCompFooterSliderWin(track.x + c.at * track.w);
        EXPECT_NEAR(at(0, 1), c.coefficient, 1e-6) << c.at;
    }
    EXPECT_FALSE(committed());
    endCompFooterSliderDragWin();
    EXPECT_TRUE(committed());
    // Six moves within one drag share a single undo step.
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_FALSE(gCompFooterSliderPushed);

    beginCompFooterSliderDragWin('v');
    dragCompFooterSliderWin(gCompLayout->footerVTrack.x);
    endCompFooterSliderDragWin();
    EXPECT_DOUBLE_EQ(at(1, 0), -1);
    EXPECT_EQ(undoSteps(), 2u);
}

TEST_F(CompMatrixEditsTest, TheDotSizeSliderNeedsNoCellAndStaysOutOfTheHistory) {
    gCompSelectedCell = std::nullopt;
    beginCompFooterSliderDragWin('h');
    // A coefficient slider cannot start without a selected cell, while the dot size slider below
    // can.
    EXPECT_FALSE(gCompFooterSliderDrag->has_value());
    beginCompFooterSliderDragWin('r');
    const CompRect track = gCompLayout->redScaleTrack;
    dragCompFooterSliderWin(track.x);
    EXPECT_NEAR(gCompRedScale, 0.1, 1e-12);
    dragCompFooterSliderWin(track.x + track.w / 2);
    // This slider is linear from 0.1 to 1.5, so its middle is 0.1 + 0.5 × 1.4 = 0.8.
    EXPECT_NEAR(gCompRedScale, 0.8, 1e-12);
    dragCompFooterSliderWin(track.x + track.w);
    EXPECT_NEAR(gCompRedScale, 1.5, 1e-12);
    endCompFooterSliderDragWin();
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(committed());
    EXPECT_FALSE(gCompFooterSliderDrag->has_value());
}

// ----- Resets --------------------------------------------------------------------------------------

TEST_F(CompMatrixEditsTest, ResetToTheFileTouchesTheReferenceSampleOnly) {
    (*gFileOrigSpill)["ref.fcs"] = Spillover{{"CD3", "CD4", "CD8"}, {{1, 0.3, 0.3}, {0.3, 1, 0.3}, {0.3, 0.3, 1}}};
    resetCompMatrixToFileWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.3);
    EXPECT_TRUE(committed());
    // Still the value given by loadReference: this reset, unlike the one to zero, does not spread.
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0.06);
    EXPECT_EQ(undoSteps(), 1u);

    gFileOrigSpill->clear();  // no matrix from the file: the one loaded
    resetCompMatrixToFileWin();
    EXPECT_EQ(gCompMat.get(), gCompOrigMat.get());
}

TEST_F(CompMatrixEditsTest, ResetToZeroLeavesTheDiagonalAndSpreads) {
    resetCompMatrixToZeroWin();
    EXPECT_EQ(gCompMat.get(), (docfield::Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_TRUE(committed());
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0);
    EXPECT_DOUBLE_EQ(otherAt(0, 2), 0);  // cd8 is shared too: cd8 → cd3
    // The other sample's diagonal must stay 1 when the shared pairs are set to 0.
    EXPECT_DOUBLE_EQ(otherAt(1, 1), 1);
    undoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(1, 2), 0.2);
}

// ----- Hidden channels and scrolling -------------------------------------------------------------

TEST_F(CompMatrixEditsTest, HidingAChannelOfTheSelectionMovesItAndIsKeptInTheWorkspace) {
    gCompSelectedCell = CompCellRef{1, 2, 2, 3};
    toggleCompChannelHiddenWin(2);
    // Hiding index 2 takes away the selected column, so the selection moves to the first cell
    // still shown, 0 × 1.
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{0, 1, 1, 2}));
    EXPECT_EQ(fileWs("ref.fcs").compHiddenChans, (std::vector<int64_t>{2}));
    EXPECT_TRUE(gWsDirty);
    toggleCompChannelHiddenWin(0);
    // Only index 1 is still visible, and one channel alone has no cell off the diagonal to select.
    EXPECT_FALSE(gCompSelectedCell->has_value());
    // The stored list is in ascending order, although 2 was hidden before 0.
    EXPECT_EQ(fileWs("ref.fcs").compHiddenChans, (std::vector<int64_t>{0, 2}));
    toggleCompChannelHiddenWin(2);
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{1, 2, 2, 3}));
    EXPECT_EQ(fileWs("ref.fcs").compHiddenChans, (std::vector<int64_t>{0}));
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(CompMatrixEditsTest, ScrollOffsetsStayWithinTheGrid) {
    gCompScrollX = 5000.0;
    gCompScrollY = -20.0;
    gCompLastGridW = 1000;
    gCompLastGridH = 100;
    gCompLayout->cellClip = CompRect{0, 0, 400, 300};
    EXPECT_TRUE(clampCompScrollWin());
    // The furthest offset is the grid's width less the head (32 at 96 dpi) and the visible part:
    // 1000 - 32 - 400 = 568.
    EXPECT_EQ(gCompScrollX, 1000.0 - 32 - 400);
    EXPECT_EQ(gCompScrollY, 0.0);
    // Returns whether an offset had to change, so a second call on offsets already in range gives
    // false.
    EXPECT_FALSE(clampCompScrollWin());

    // The head scales with the dpi and is 64 here, which leaves limits of 936 across and 36 down.
    gSystemDpi = 192;
    gCompLayout->cellClip = CompRect{0, 0, -1, -1};  // no clip: only the head is taken off
    gCompScrollX = 5000.0;
    gCompScrollY = 5000.0;
    clampCompScrollWin();
    gSystemDpi = 96;
    EXPECT_EQ(gCompScrollX, 1000.0 - 64);
    EXPECT_EQ(gCompScrollY, 100.0 - 64);
}

}  // namespace
