// The hover cursor over a handle, an object, empty canvas, with a drawing
// tool and over a large selection; the save dialog's default name and folder
// as FCS folders and a workspace path become known.

#include "OrvantaWinApp/scenarios/ShellDefaultsScenarios.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutCursors.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/TextEditScenarioSupport.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "base/FileIO.h"

namespace {

// A plot item without sample at the given place, with a fresh id.
PlotItem bareplotItemWin(LayoutDoc& doc, double x, double y, double w, double h) {
    // The item is only built here; it is not on the page until the caller passes it to
    // replacePagePlotItemsWin. The id is set, so callers may dereference it.
    PlotItem item;
    item.id = doc.nextPlotItemId();
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    return item;
}

// Prints the comparison of the cursor at a design point; whether it matched.
bool checkHoverCursorWin(const std::string& label, double x, double y, const std::string& want) {
    // Only reports a mismatch and leaves the failing to the caller, so one wrong cursor does not
    // hide the results of the later checks.
    const std::string got = text_scenario::cursorNameWin(hoverCursorWin(x, y));
    const bool ok = got == want;
    printScenarioLineWin("UITEST ASSERT hover_cursor_test[" + label + "]: got=" + got + " want=" + want +
                         (ok ? " OK" : " FAIL"));
    return ok;
}

// The last component of a folder path, either separator accepted.
std::string lastComponentWin(const std::string& path) {
    // "/a/fcsA" gives "fcsA" and a path without separator comes back whole. A trailing separator
    // would give an empty string.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void scenarioHoverCursorTestWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL hover_cursor_test: no doc");

    const PlotItem first = bareplotItemWin(*doc, 100, 100, 220, 230);
    // The item goes on the page before it is selected, and is selected before the first check,
    // which looks for a resize handle.
    replacePagePlotItemsWin({first});
    doc->setSel(*first.id);

    bool allOk = true;
    // The box of the item made above: 100 + 220 = 320 and 100 + 230 = 330, with its centre at
    // (210, 215). These must change together with the item's numbers.
    const double minX = 100, minY = 100, maxX = 320, maxY = 330;
    const double cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
    // A plot item's handles sit on its drawn plot frame, inside the item's
    // box: the pointer goes to the corner handle where it is drawn.
    const SelectionExportGeometry::Bounds frame = SelectionExportGeometry::plotFrameBounds(first);
    // The &= evaluates its right side even when allOk is already false, so every check runs and
    // prints; && would stop at the first mismatch.
    allOk &= checkHoverCursorWin("se-corner-handle", frame.R, frame.B, "SIZENWSE");
    allOk &= checkHoverCursorWin("object-body", cx, cy, "SIZEALL");
    printScenarioLineWin("UITEST DEBUG hover_cursor_test: sheet=" + scenarioValue(static_cast<double>(gSheetW.get())) +
                         "x" + scenarioValue(static_cast<double>(gSheetH.get())) + " itemBounds=(" +
                         scenarioValue(minX) + "," + scenarioValue(minY) + ")-(" + scenarioValue(maxX) + "," +
                         scenarioValue(maxY) + ")");
    printScenarioLineWin("UITEST DEBUG hover_cursor_test: handleFrame=(" + scenarioValue(frame.L) + "," +
                         scenarioValue(frame.T) + ")-(" + scenarioValue(frame.R) + "," + scenarioValue(frame.B) + ")");
    // The point (620, 630) is 300 design units past the item's lower right corner both ways, out
    // of reach of the body and the handles.
    allOk &= checkHoverCursorWin("empty-canvas", maxX + 300, minY + 300, "ARROW");
    // The tool mode is shared state, so it is put back after the check; otherwise the bulk checks
    // below would run with the drawing tool on. The point is the same one that gave SIZEALL, so
    // only the tool can account for CROSS.
    const std::string previousTool = gLayoutToolMode;
    gLayoutToolMode = std::string("rect");
    allOk &= checkHoverCursorWin("tool-mode-rect-crosshair", cx, cy, "CROSS");
    gLayoutToolMode = previousTool;

    std::vector<PlotItem> items{first};
    std::vector<std::string> bulkIds;
    // The bound is inclusive, which makes 201 items. They overlap in one row, 5 units apart, and
    // their boxes together span 200 to 1240 across and 500 to 530 down. The first item stays on
    // the page but is left out of bulkIds.
    for (int64_t i = 0; i <= 200; ++i) {
        items.push_back(bareplotItemWin(*doc, 200 + 5 * static_cast<double>(i), 500, 40, 30));
        bulkIds.push_back(*items.back().id);
    }
    replacePagePlotItemsWin(items);
    // Follows the page replacement, since the ids belong to items that were not on the page before
    // it.
    doc->setSelection(bulkIds, false);
    // The points to test are derived from the bounds the document reports for the selection. No
    // bounds counts as a failure, not as a reason to skip the two checks.
    if (const std::optional<LayoutDoc::Rect> bounds = doc->selectionBounds()) {
        allOk &= checkHoverCursorWin("bulk-frame-inside", bounds->x + bounds->w / 2, bounds->y + bounds->h / 2, "SIZEALL");
        allOk &= checkHoverCursorWin("bulk-frame-outside", bounds->x + bounds->w + 300, bounds->y + 300, "ARROW");
    } else {
        printScenarioLineWin("UITEST ASSERT hover_cursor_test[bulk-frame]: got=NIL want=non-nil bulkSelectionBBox FAIL");
        allOk = false;
    }

    // Decided only here, after every comparison has been printed.
    if (!allOk) failAndExitWin("UITEST FAIL hover_cursor_test: 不一致あり");
    printScenarioLineWin("UITEST PASS hover_cursor_test: 全項目一致");
    exitScenarioWin(0);
}

// Follows the default name through its sources in rising priority: a fixed name, the first FCS
// folder, then the workspace's own file name. Each step adds one source on top of those before, so
// the steps cannot be reordered.
void scenarioSaveDialogDefaultsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT save_dialog_defaults: ";
    const std::filesystem::path folderA = run.file("fcsA"), folderB = run.file("fcsB");
    std::error_code ec;
    std::filesystem::create_directories(folderA, ec);
    std::filesystem::create_directories(folderB, ec);
    const FixtureChannels channels{{"FSC-A", 262144}, {"SSC-A", 262144}};
    const FixtureEvents events = makeTwoChannelRampEventsWin(0, 50);
    // Both files get the same bytes, since only their folders matter to the checks.
    const std::string bytes = writeSyntheticFCSFileWin(channels, events, std::nullopt);
    const std::string pathA = (folderA / "SampleA.fcs").string(), pathB = (folderB / "SampleB.fcs").string();
    if (!base::writeFileAtomically(pathA, bytes) || !base::writeFileAtomically(pathB, bytes))
        failAndExitWin("UITEST FAIL save_dialog_defaults: fixture FCS files not written");

    // Whatever startup left in these globals would show up in the defaults, a workspace path above
    // all, as it outranks the folders. They are cleared before the first check, which expects the
    // fixed name.
    gRiduPath = std::string();
    gLastFolderPath = std::string();
    gFirstFcsFolder = std::nullopt;
    gFlowWs = std::nullopt;
    gSampleNames = docfield::Strings{};
    gRegisteredSamples = docfield::StringSet{};

    printScenarioLineWin(p + "FCS読込前 baseName=" + defaultSaveFileNameWin() + " (expect flow_layout)");

    // After one import the first and the latest folder are both A, so this step alone cannot tell
    // them apart; the import from B does.
    importFCSFilesWin(nullptr, {pathA});
    const std::string a = folderA.string(), b = folderB.string();
    printScenarioLineWin(p + "フォルダA読込後 gFirstFcsFolder=" + optionalTextWin(gFirstFcsFolder) + " (expect " + a +
                         ") baseName=" + defaultSaveFileNameWin() + " (expect " + lastComponentWin(a) +
                         "=最初のFCSフォルダ名)");

    importFCSFilesWin(nullptr, {pathB});
    const std::string last = gLastFolderPath;
    // The first folder is set once and stays A, while the latest moves on to B. An empty latest
    // folder is turned into nullopt so that it prints as absent.
    printScenarioLineWin(p + "フォルダB追加読込後 gFirstFcsFolder=" + optionalTextWin(gFirstFcsFolder) + " (expect " + a +
                         "=set-once・上書きされない) gLastFolderPath=" +
                         optionalTextWin(last.empty() ? std::nullopt : std::optional<std::string>(last)) +
                         " (expect " + b + "=最新読込) baseName=" + defaultSaveFileNameWin() + " (expect " +
                         lastComponentWin(a) + "=引き続き最初のフォルダ)");

    // The dialog's folder follows the latest import, B, although the suggested name still comes
    // from A.
    printScenarioLineWin(p + "defaultSaveDirectoryWin=" + scenarioValue(initialSaveFolderWin()) + " (expect " + b +
                         "=gLastFolderPathが最優先)");

    // Only the path is set and no file is written there: the name should come from the text alone,
    // "MyWorkspace.ridu" giving "MyWorkspace".
    gRiduPath = run.fileText("MyWorkspace.ridu");
    printScenarioLineWin(p + "gRiduPath設定後 baseName=" + defaultSaveFileNameWin() +
                         " (expect MyWorkspace=元ファイル名が最優先・拡張子抜き)");
    exitScenarioWin(0);
}
