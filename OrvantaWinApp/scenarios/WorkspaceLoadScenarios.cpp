// Aborting a half-finished workspace load leaves an empty document behind.

#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/WorkspaceApply.h"
#include "OrvantaWinApp/workspace/WorkspaceUndo.h"

namespace {

// Gives 0 both without a document and for a layout with no annotations; the scenario therefore
// checks the document itself separately at its end.
size_t annotationCount() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return 0;
    const Layout layout = doc->currentLayout();
    return layout.annotsList().size();
}

}  // namespace

// Fills the document globals by hand as an interrupted load would leave them, calls the abort, and
// collects the name of each one that is still set. It passes only if none is left and the document
// has exactly one layout.
void scenarioRelinkCancelResetsWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT relink_cancel_resets: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    {
        // The enclosing block ends before the abort, so this pointer does not keep the old
        // document alive past the point where it should be dropped.
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        Annotation a;
        a.id = doc->nextAnnotationId();
        a.type = std::string("rect");
        a.x = 5;
        a.y = 5;
        a.w = 20;
        a.h = 20;
        a.color = std::string("#000000");
        a.size = 2.0;
        Layout layout = doc->currentLayout();
        SharedList<Annotation> annots = layout.annotsList();
        annots.push_back(a);
        layout.annots = annots;
        // The annotation reaches the document only through this commit; until then it exists in
        // the local layout alone.
        doc->commitCurrentLayout(layout);
    }
    // A load under way: samples listed, one of them registered, groups and
    // layouts named, the workspace path taken, a step recorded.
    gSampleNames.get() = {"missing1.fcs", "missing2.fcs"};
    // Just one of the two listed samples is registered, which is what makes the load half
    // finished. The same name is used in the counts, paths and group, so the entries agree with
    // each other.
    gRegisteredSamples.get() = {"missing1.fcs"};
    gSampleCounts.get() = {{"missing1.fcs", 1000}};
    gFilePaths.get() = {{"missing1.fcs", "C:\\nowhere\\missing1.fcs"}};
    gGroups.get() = {WsGroup{"G", {"missing1.fcs"}, std::nullopt}};
    gGroupNames.get() = {"G"};
    gLayoutNames.get() = {"Layout 1", "Layout 2"};
    gRiduPath = std::string("C:\\nowhere\\broken.orv");
    gRiduLoadedPath = std::string("C:\\nowhere\\broken.orv");
    gWsDirty = true;
    // Gives the ledger a step to lose. Otherwise canUndo could be false before the abort, and the
    // check afterwards would prove nothing.
    gWsUndoLedger->pushFileOp(captureFileOpSnapshotWin());
    gAxisParamSessionKeyWin = std::string("stale-session");
    printScenarioLineWin(p + "中止前 samples=" + std::to_string(gSampleNames->size()) +
                         " registered=" + std::to_string(gRegisteredSamples->size()) +
                         " annots=" + std::to_string(annotationCount()) +
                         " riduPath非空=" + scenarioValue(!gRiduPath->empty()) + " dirty=" + scenarioValue(gWsDirty.get()) +
                         " canUndo=" + scenarioValue(gWsUndoLedger->canUndo()));

    abortWorkspaceLoadWin();

    std::vector<std::string> left;
    // Collects names instead of stopping at the first one, so a single failure message lists
    // everything left behind.
    const auto keep = [&left](bool set, const char* name) {
        if (set) left.emplace_back(name);
    };
    keep(!gSampleNames->empty(), "gSampleNames");
    keep(!gRegisteredSamples->empty(), "gRegisteredSamples");
    keep(!gSampleCounts->empty(), "gSampleCounts");
    keep(!gFilePaths->empty(), "gFilePaths");
    keep(!gGroups->empty(), "gGroups");
    keep(!gGroupNames->empty(), "gGroupNames");
    keep(!gLayoutNames->empty(), "gLayoutNames");
    keep(!gRiduPath->empty(), "gRiduPath");
    // This one is an optional, so even an empty string held in it counts as left over, unlike
    // gRiduPath, which only has to be empty.
    keep(gRiduLoadedPath->has_value(), "gRiduLoadedPath");
    keep(gWsDirty, "gWsDirty");
    keep(annotationCount() > 0, "annots");
    // The plot cache, the layout tiles and the gate tree rows are not filled above; they are only
    // required to be empty after the abort.
    keep(!gItemPlotCache->empty(), "gItemPlotCache");
    keep(!gLayoutTiles->empty(), "gLayoutTiles");
    keep(!gGateTreeRows->empty(), "gGateTreeRows");
    keep(gWsUndoLedger->canUndo(), "gWsUndoLedger.canUndo");
    keep(gAxisParamSessionKeyWin->has_value(), "gAxisParamSessionKeyWin");
    printScenarioLineWin(p + "中止後に残っている項目=" + scenarioList(left) + " (expect [])");
    if (!left.empty()) failAndExitWin("UITEST FAIL: relink_cancel_resets 部分読込が残っている " + scenarioList(left));

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // A missing document counts as 0 layouts, so it is printed as a mismatch before the check
    // below ends the run.
    const size_t layouts = doc ? doc->layouts().size() : 0;
    printScenarioLineWin(p + "空文書 layouts=" + std::to_string(layouts) + " (expect 1)");
    if (!doc || layouts != 1) failAndExitWin("UITEST FAIL: 空文書になっていない");
    printScenarioLineWin("UITEST PASS: relink_cancel_resets");
}
