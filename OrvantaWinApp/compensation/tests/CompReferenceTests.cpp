/*
 * Covers how the compensation editor takes on a reference sample: the choice of the default, the
 * matrix, the events read from disk, the thinned or gated population, the two menus and the
 * selected cell. Tests first put samples, matrices, paths and gates into the workspace, then load,
 * and read the outcome from the shared gComp fields. A read goes through a worker that leaves a
 * pending result in a document, and that result is taken over when it belongs to the current
 * reference. The fixture makes loads finish before the call returns, so results can be checked at
 * once.
 */
#include "OrvantaWinApp/compensation/CompReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "base/AppLocalization.h"

namespace {

// Rows and columns follow the order CD3, CD4, CD8 used by addReference. The values off the
// diagonal are not symmetric, so a transposed matrix would not compare equal.
const std::vector<std::vector<double>> kSpill = {{1, 0.1, 0}, {0.05, 1, 0.2}, {0, 0, 1}};

class CompReferenceTest : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        // The expected status texts are Japanese, so the language is forced before anything is set
        // up, and the reset makes the localization pick up the new setting.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        GraphPanelFixture::SetUp();
        gHeadlessMode = true;  // reads are waited for
    }
    void TearDown() override {
        GraphPanelFixture::TearDown();
        AppLocalizationConfig::forceJapanese.reset();
        // Follows the release of the forced language, so that later tests resolve their texts from
        // the normal setting again.
        AppLocalization::resetForTesting();
    }

    // A sample of `events` events with a spillover over CD3, CD4 and CD8 in
    // the workspace, its path known.
    void addReference(const std::string& name, int events = 200) {
        // Two scatter channels come first, so the fluorescence channels sit at 2, 3 and 4 in the
        // sample but at 0, 1 and 2 in the matrix. The index pairs in the tests below rest on this
        // offset.
        addSample(name, {"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}, events);
        FileWs& ws = fileWs(name);
        ws.spilloverNames = std::vector<std::string>{"CD3", "CD4", "CD8"};
        ws.spilloverMat = kSpill;
        (*gFilePaths)[name] = (scratch_.path() / name).string();
    }
};

}  // namespace

TEST_F(CompReferenceTest, TheDefaultIsTheSelectedSampleElseTheActiveGroupsFirst) {
    EXPECT_FALSE(defaultCompReferenceFileWin().has_value());
    addReference("a.fcs");
    addReference("b.fcs");
    gSelectedSample = std::string("b.fcs");
    EXPECT_EQ(defaultCompReferenceFileWin(), "b.fcs");
    // A selection that names no existing sample is passed over rather than returned, and the first
    // sample is used.
    gSelectedSample = std::string("gone.fcs");
    EXPECT_EQ(defaultCompReferenceFileWin(), "a.fcs");
}

TEST_F(CompReferenceTest, NoSampleOrAnUnknownOneChangesNothing) {
    loadCompReferenceFcsWin(std::nullopt, std::nullopt);
    loadCompReferenceFcsWin(std::string("unknown.fcs"), std::nullopt);
    EXPECT_EQ(gCompFileId.get(), "");
    EXPECT_FALSE(gCompVisible.get());
    EXPECT_EQ(gCompStatusText.get(), "");
}

TEST_F(CompReferenceTest, ChoosingASampleTakesItsMatrixAndLoadsItsEvents) {
    addReference("ref.fcs");
    // This selection and the snapshot below stand for leftovers of an earlier reference. Loading
    // has to replace the first and drop the second, since undoing into another sample's matrix
    // would make no sense.
    gCompSelectedCell = CompCellRef{9, 9, 9, 9};
    gCompSnapshots->push(docfield::Matrix{{1}});
    gCompW = 900;
    gCompH = 640;
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    EXPECT_EQ(gCompFileId.get(), "ref.fcs");
    EXPECT_EQ(gCompMat.get(), kSpill);
    EXPECT_EQ(gCompOrigMat.get(), kSpill);
    EXPECT_EQ(gCompFluor->size(), 3u);  // scatter channels are not editable
    EXPECT_TRUE(gCompSnapshots->undoStack.empty());
    EXPECT_EQ(gCompSnapshots->cap(), 30);
    EXPECT_TRUE(gCompDataLoaded.get());
    EXPECT_EQ(gCompTot.get(), 200);
    // Raw data is kept for all five channels, while gCompVals holds the three that the matrix
    // covers.
    EXPECT_EQ(gCompRawData->size(), 5u);
    EXPECT_EQ(gCompPop->size(), 200u);
    EXPECT_EQ(gCompVals->size(), 3u);
    // The first selection is the first two visible channels.
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{0, 2, 1, 3}));
    EXPECT_EQ(gCompStatusText.get(), "各プロット内でドラッグ：横→列の補正、縦→行の補正。離すと全ファイルへ適用。");
    EXPECT_EQ(gCompCellCache->size(), 6u);
    EXPECT_EQ(gCompFileOrderSnapshot.get(), docfield::Strings{"ref.fcs"});
}

TEST_F(CompReferenceTest, AnEmptyWorkspaceNameListGivesWayToTheStoresMatrix) {
    addReference("ref.fcs");
    // An empty list counts as having no matrix, even though spilloverMat still holds three rows.
    // Names and coefficients then both come from the store, which knows two channels.
    fileWs("ref.fcs").spilloverNames = std::vector<std::string>{};
    NativeFcsStore::shared()->registerFile("ref.fcs", scratch_.path() / "ref.fcs",
                                           Spillover{{"CD4", "CD8"}, {{1, 0.3}, {0, 1}}});
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    EXPECT_EQ(gCompSpillNames.get(), (docfield::Strings{"CD4", "CD8"}));
    EXPECT_EQ(gCompFluor->size(), 2u);
}

// Three causes, each with its own message: no matrix, no known path, and a file that cannot be
// parsed. The last two samples do have a matrix, so they get past the first check and fail at the
// read.
TEST_F(CompReferenceTest, FailuresSayWhyAndLeaveTheDataUnloaded) {
    addSample("plain.fcs", {"FSC-A", "CD3"});
    (*gFilePaths)["plain.fcs"] = (scratch_.path() / "plain.fcs").string();
    loadCompReferenceFcsWin(std::string("plain.fcs"), std::nullopt);
    EXPECT_EQ(gCompStatusText.get(), "このファイルには Compensation マトリクス（$SPILLOVER）が含まれていません。");
    EXPECT_TRUE(gCompMat->empty() && gCompFluor->empty() && gCompSpillNames->empty());
    EXPECT_FALSE(gCompDataLoaded.get());

    addReference("nopath.fcs");
    gFilePaths->erase("nopath.fcs");
    loadCompReferenceFcsWin(std::string("nopath.fcs"), std::nullopt);
    EXPECT_EQ(gCompStatusText.get(), "FCS 読み込み失敗(パス不明)");
    EXPECT_FALSE(gCompDataLoaded.get());

    addReference("broken.fcs");
    (*gFilePaths)["broken.fcs"] = scratch_.write("broken-bytes.fcs", "not an FCS file").string();
    loadCompReferenceFcsWin(std::string("broken.fcs"), std::nullopt);
    EXPECT_EQ(gCompStatusText.get(), "FCS 読み込み失敗");
    EXPECT_FALSE(gCompDataLoaded.get());
}

TEST_F(CompReferenceTest, ALoadForAnotherSampleIsDropped) {
    addReference("ref.fcs");
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    const int64_t tot = gCompTot;
    // A successful result with one channel of three events. If it were taken over, the total would
    // become 3 and the raw data would shrink from five channels to one. This is the case where the
    // reference was switched while a read was still running.
    applyPendingCompLoadWin(PendingCompLoad{"other.fcs", true, {{1, 2, 3}}, 3});
    EXPECT_EQ(gCompTot.get(), tot);
    EXPECT_EQ(gCompRawData->size(), 5u);
}

TEST_F(CompReferenceTest, PopulationsAreThinnedTo2500EventsEvenly) {
    struct Case {
        int events;
        size_t size;
        int64_t last;
    };
    // The last indices fit k * events / 2500 rounded down, for k up to 2499. With 5000 events that
    // is 2499 * 2 = 4998; with 2501 it is 2499.9996, cut to 2499. At 2500 events or fewer each
    // event is kept.
    for (const auto& [events, expected, last] : std::vector<Case>{{2500, 2500, 2499}, {2501, 2500, 2499},
                                                                   {5000, 2500, 4998}, {40, 40, 39}}) {
        gCompFileId = std::string("x.fcs");
        gCompTot = events;
        // No population means the whole file, so the count alone is enough and "x.fcs" need not
        // exist in the workspace.
        gCompPopId = std::nullopt;
        computeCompPopulationWin();
        ASSERT_EQ(gCompPop->size(), expected) << events;
        EXPECT_EQ(gCompPop->front(), 0);
        EXPECT_EQ(gCompPop->back(), last) << events;
    }
}

TEST_F(CompReferenceTest, APopulationGateNarrowsTheEventsAndNamesTheHeader) {
    addReference("ref.fcs");
    GateObj g = panel_test::gate("g1", std::nullopt, 2, std::nullopt, "range");
    g.name = std::string("Lymphs");
    addGate("ref.fcs", g);
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    EXPECT_EQ(compPopulationNameWin(), "ungated（全細胞）");
    const size_t all = gCompPop->size();
    setCompPopulationWin(std::string("g1"));
    EXPECT_EQ(compPopulationNameWin(), "Lymphs");
    // Bounds on both sides: the gate has to remove some events, and an empty result would not show
    // that it selects any.
    EXPECT_LT(gCompPop->size(), all);
    EXPECT_GT(gCompPop->size(), 0u);
    // An id that names no gate: all events, named by the id itself.
    setCompPopulationWin(std::string("stale"));
    EXPECT_EQ(compPopulationNameWin(), "stale");
    EXPECT_EQ(gCompPop->size(), all);
}

TEST_F(CompReferenceTest, ThePopulationMenuIndentsByAncestryAndSkipsStaleIds) {
    addReference("ref.fcs");
    GateObj top = panel_test::gate("top", std::nullopt, 2, std::nullopt, "range");
    top.name = std::string("Top");
    GateObj child = panel_test::gate("child", std::string("top"), 2, std::nullopt, "range");
    GateObj orphan = panel_test::gate("orphan", std::string("missing"), 2, std::nullopt, "range");
    orphan.name = std::string("Orphan");
    addGate("ref.fcs", top);
    addGate("ref.fcs", child);
    // An id in the order list with no gate behind it. It must drop out of the snapshot, or each
    // later menu position would point at the wrong gate.
    fileWs("ref.fcs").gateOrder.push_back("stale");
    addGate("ref.fcs", orphan);
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    EXPECT_EQ(gCompGateOrderSnapshot.get(), (docfield::Strings{"top", "child", "orphan"}));
    // Entry 0 stands for all events, and entry n is gate n - 1 of the snapshot. The indent is one
    // ideographic space: "child" gets it for its parent, and "Orphan" gets it as well although its
    // parent does not exist.
    EXPECT_EQ(compPopulationMenuLabelsWin(),
              (std::vector<std::string>{"ungated（全細胞）", "Top", "\u3000child", "\u3000Orphan"}));

    EXPECT_EQ(compPopulationMenuItemsWin()[0].checked, true);
    // Offset 2 is the second gate of the snapshot, "child". With three gates the offsets run from
    // 0 to 3, so 4 further down is the first one past the end.
    handleCompPopulationMenuCommandWin(kCompPopMenuFirstId + 2);
    EXPECT_EQ(gCompPopId.get(), std::optional<std::string>("child"));
    const std::vector<CompMenuItem> items = compPopulationMenuItemsWin();
    EXPECT_EQ(items[0].checked, false);
    EXPECT_EQ(items[2].checked, true);
    handleCompPopulationMenuCommandWin(kCompPopMenuFirstId + 4);  // past the list: ignored
    EXPECT_EQ(gCompPopId.get(), std::optional<std::string>("child"));
    handleCompPopulationMenuCommandWin(kCompPopMenuFirstId);
    EXPECT_FALSE(gCompPopId->has_value());
}

TEST_F(CompReferenceTest, TheFileMenuListsSamplesInSortOrderAndSwitchesTheReference) {
    addReference("b.fcs");
    addReference("a.FCS");
    gSortOrder = std::string("name");
    // "g" is a marker and names no gate: it survives when the current reference is picked again
    // and is cleared when the reference really changes.
    loadCompReferenceFcsWin(std::string("b.fcs"), std::string("g"));
    EXPECT_EQ(gCompFileOrderSnapshot.get(), (docfield::Strings{"a.FCS", "b.fcs"}));
    // The labels drop the extension in either case of letters, while the snapshot keeps the full
    // names that the command handler turns back into a sample.
    EXPECT_EQ(compFileMenuItemsWin(), (std::vector<CompMenuItem>{{"a", false}, {"b", true}}));
    EXPECT_EQ(compReferenceDisplayNameWin(), "b");

    handleCompFileMenuCommandWin(kCompFileMenuFirstId + 1);  // the reference already: nothing
    EXPECT_EQ(gCompPopId.get(), std::optional<std::string>("g"));
    handleCompFileMenuCommandWin(kCompFileMenuFirstId + 7);  // no such entry
    EXPECT_EQ(gCompFileId.get(), "b.fcs");
    handleCompFileMenuCommandWin(kCompFileMenuFirstId);
    EXPECT_EQ(gCompFileId.get(), "a.FCS");
    EXPECT_FALSE(gCompPopId->has_value());
}

TEST_F(CompReferenceTest, TheSelectionStaysOnVisibleChannels) {
    gCompFluor = std::vector<CompMath::ChannelPair>{{0, 2}, {1, 3}, {2, 4}};
    gCompSelectedCell = CompCellRef{2, 4, 0, 2};
    validateCompSelectionWin();
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{2, 4, 0, 2}));
    // Hiding matrix index 0 breaks the selection {2, 4, 0, 2}, which falls back to the first two
    // channels still visible, 1 and 2. When index 1 is hidden too, one channel remains, and a cell
    // needs two, so the selection becomes empty.
    gCompHiddenMi = std::set<int64_t>{0};
    validateCompSelectionWin();
    EXPECT_EQ(gCompSelectedCell.get(), (CompCellRef{1, 3, 2, 4}));
    gCompHiddenMi = std::set<int64_t>{0, 1};
    validateCompSelectionWin();
    EXPECT_FALSE(gCompSelectedCell->has_value());
}

TEST_F(CompReferenceTest, TheWorkerLeavesItsResultInTheDocumentItWasStartedFor) {
    addReference("ref.fcs");
    const auto started = std::make_shared<DocumentState>();
    // The worker is called directly with a separate document as its target, as if the user had
    // moved to another document during the read. The result must land in that target and not in
    // the current one.
    loadCompReferenceWorkerWin(scratch_.path() / "ref.fcs", {}, "ref.fcs", HandOffTarget{started, nullptr});
    ASSERT_TRUE(started->gPendingCompLoad.has_value());
    EXPECT_TRUE(started->gPendingCompLoad->ok);
    EXPECT_EQ(started->gPendingCompLoad->tot, 200);
    EXPECT_EQ(started->gPendingCompLoad->rawData.size(), 5u);
    EXPECT_FALSE(gPendingCompLoad->has_value());  // the current document is not touched

    // A failed read also leaves a result, replacing the earlier one, with ok false and no data, so
    // the receiver can tell a failure from a read still under way.
    loadCompReferenceWorkerWin(scratch_.path() / "missing.fcs", {}, "ref.fcs", HandOffTarget{started, nullptr});
    ASSERT_TRUE(started->gPendingCompLoad.has_value());
    EXPECT_FALSE(started->gPendingCompLoad->ok);
    EXPECT_EQ(started->gPendingCompLoad->tot, 0);
    EXPECT_TRUE(started->gPendingCompLoad->rawData.empty());
}

TEST_F(CompReferenceTest, MenusNeedAWindow) {
    addReference("ref.fcs");
    loadCompReferenceFcsWin(std::string("ref.fcs"), std::nullopt);
    // The premise of the test: with a window present, the two calls below would not take the path
    // meant here.
    ASSERT_EQ(gCompHwnd.get(), nullptr);
    showCompFileMenuWin();
    showCompPopulationMenuWin();
    EXPECT_EQ(gCompFileId.get(), "ref.fcs");
    EXPECT_FALSE(gCompPopId->has_value());
}
