// Workspace files written, found from a bare command-line word and read
// back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateCreation.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

// The two-channel sample of 50 rising events, written into outDir and
// imported; its FAIL line when it did not register.
void importRampSample(const ScenarioRun& run, const std::string& fileName, const std::string& channel1,
                      const std::string& scenario) {
    // The order gives the indices used later: FSC-A is channel 0 and the caller's channel is 1,
    // matching the 0 and 1 passed for the gate and for the plot item's axes.
    const FixtureChannels channels = {{"FSC-A", 262144}, {channel1, 262144}};
    const std::string bytes = writeSyntheticFCSFileWin(channels, makeTwoChannelRampEventsWin(0, 50), std::nullopt);
    base::writeFileAtomically(run.file(fileName), bytes);  // a failure shows as a missing sample
    importFCSFilesWin(gWsFrameHwnd, {run.fileText(fileName)});
    // Registration is looked up by the bare file name, not by the path given to the import.
    if (!gRegisteredSamples->count(fileName)) failAndExitWin("UITEST FAIL " + scenario + ": FCS登録失敗");
}

// Plain substring search, case-sensitive; it knows nothing of the file's structure.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Empties the document, its path, the sample and layout names, the file paths and the registered
// samples, so that what is read after the next load cannot be left over from before it. Other
// globals, such as the groups and gFlowWs, are not touched.
void resetLoadedDocument() {
    gLayoutDoc = nullptr;
    gRiduPath = std::string();
    gSampleNames = docfield::Strings{};
    gLayoutNames = docfield::Strings{};
    gFilePaths = docfield::StringMap{};
    gRegisteredSamples = docfield::StringSet{};
}

// Returns -1 without a document, which keeps that case apart from a layout with 0 items. Both
// differ from the 1 that the caller expects.
int64_t currentLayoutItemCount() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    if (!doc) return -1;
    return static_cast<int64_t>(doc->currentLayout().itemsList().size());
}

}  // namespace

// Fills gate and axis fields on a live workspace, saves it and searches the saved text for their
// keys. The check is on the text alone: apart from the word "log" it compares no values, and the
// file is not loaded again.
void scenarioRiduWspFieldsRoundtripWin(const ScenarioRun& run) {
    const std::string name = "ridu_wsp_fields_roundtrip";
    importRampSample(run, "FW.fcs", "SSC-A", name);
    const std::string gateId =
        addRectGateWin("FW.fcs", 0, 1, false, 1000, 5000, 1000, 5000, std::nullopt, "FWGate", false, false, true);
    // This has to be a reference: the gate and axis edits below must land in the global workspace,
    // not in a local copy.
    std::optional<FlowWorkspace>& flow = gFlowWs;
    GateObj* gate = nullptr;
    if (flow) {
        const auto file = flow->files.find("FW.fcs");
        if (file != flow->files.end()) {
            const auto g = file->second.gates.find(gateId);
            if (g != file->second.gates.end()) gate = &g->second;
        }
    }
    // The code below relies on this call not returning, since gate is dereferenced at once. A null
    // gate means that the workspace, the sample or the gate id was not found.
    if (!gate) failAndExitWin("UITEST FAIL " + name + ": ゲート取得失敗");
    // These fields are written straight into the gate inside the map, so the pointer must stay
    // valid until the last of them is set; nothing here adds or erases gates in between.
    gate->geom.gateRes = 262144;
    gate->geom.chCx = 0.5;
    gate->geom.chCy = 0.5;
    gate->geom.chRx = 0.1;
    gate->geom.chRy = 0.1;
    gate->geom.chAngle = 0.2;
    gate->annoOffsetX = 12.5;
    gate->annoOffsetY = -8.5;
    flow->axisTrans["FSC-A"] = "log";
    flow->biexParams["FSC-A"] = {{"fjPos", 4.5}, {"fjWidth", -100}, {"fjNeg", 0}, {"fjMax", 262144}, {"fjLength", 256}};
    flow->logParams["FSC-A"] = {{"min", 1}, {"max", 262144}};

    const fs::path path = run.file(name + ".ridu");
    if (!writeWorkspaceFileWin(path.string())) failAndExitWin("UITEST FAIL " + name + ": 保存失敗");
    const std::optional<std::string> text = base::readFile(path);
    if (!text) failAndExitWin("UITEST FAIL " + name + ": 保存ファイルを読めない");
    // The quotes belong to the pattern, so a key counts only as a complete quoted word and not as
    // part of a longer name.
    const bool gateRes = contains(*text, "\"gateRes\"");
    const bool chCx = contains(*text, "\"chCx\"");
    const bool annoOffsetX = contains(*text, "\"annoOffsetX\"");
    // The closing quote matters here: "logParams" also begins with a quote and log, but goes on
    // with P, so it cannot satisfy the search for "log".
    const bool axisTrans = contains(*text, "\"axisTrans\"") && contains(*text, "\"log\"");
    const bool biexParams = contains(*text, "\"biexParams\"") && contains(*text, "\"fjPos\"");
    const bool logParams = contains(*text, "\"logParams\"");
    // All six results are printed before the verdict, so a failing run still shows which field is
    // absent.
    printScenarioLineWin("UITEST ASSERT " + name + ": gateRes=" + scenarioValue(gateRes) + "(expect true) chCx=" +
                         scenarioValue(chCx) + "(expect true) annoOffsetX=" + scenarioValue(annoOffsetX) +
                         "(expect true) axisTrans=" + scenarioValue(axisTrans) +
                         "(expect true) biexParams=" + scenarioValue(biexParams) +
                         "(expect true) logParams=" + scenarioValue(logParams) + "(expect true)");
    if (!(gateRes && chCx && annoOffsetX && axisTrans && biexParams && logParams))
        failAndExitWin("UITEST FAIL " + name + ": 保存ファイルにFlowJo由来/グローバル軸変換フィールドが欠落");
}

// Saves a layout holding one plot item as .orv, copies that file to a .ridu name, and requires
// both names to be found on a command line and to load with the same single item. Mismatches are
// printed along the way and judged together at the end, so one bad result does not hide the later
// ones; only a failed import or save stops it sooner.
void scenarioOrvExtensionRoundtripWin(const ScenarioRun& run) {
    const std::string name = "orv_extension_roundtrip";
    importRampSample(run, "NE.fcs", "CD3-A", name);
    // A document with a single empty layout is made only if none exists. The later expectation of
    // exactly 1 item holds only when the current layout starts without items.
    if (!gLayoutDoc.get()) gLayoutDoc = makeLayoutDocWin({Layout()}, 0);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    PlotItem item;
    item.id = doc->nextPlotItemId();
    item.fileId = "NE.fcs";
    item._fname = "NE.fcs";
    item.xChan = 0;
    item.yChan = 1;
    item.graphType = "pseudo";
    item.layoutDpi = 96;
    item.x = 10;
    item.y = 10;
    item.w = 180;
    item.h = 190;
    // The layout is taken as a local value, its list is extended and put back, and only the commit
    // hands the result to the document. Without the commit the item would stay in the local copy
    // and not reach the saved file.
    Layout layout = doc->currentLayout();
    SharedList<PlotItem> items = layout.itemsList();
    items.push_back(item);
    layout.items = items;
    doc->commitCurrentLayout(layout);

    const std::string orvPath = run.fileText("roundtrip_test.orv");
    if (!writeWorkspaceFileWin(orvPath)) failAndExitWin("UITEST FAIL " + name + ": .orv保存失敗");
    std::error_code ec;
    // The error_code form of exists reports a problem as false instead of throwing, so the
    // scenario carries on to its verdict.
    printScenarioLineWin("UITEST ASSERT " + name + ": .orv保存成功 exists=" + scenarioValue(fs::exists(orvPath, ec)) +
                         " (expect true)");
    const std::string legacyPath = run.fileText("roundtrip_test_legacy.ridu");
    // copy_file without options refuses to replace an existing target, so a copy left by an
    // earlier run has to go first. Removing a file that is not there is no error.
    fs::remove(legacyPath, ec);
    // The copy has the same bytes, which leaves the extension as the only difference between the
    // two loads. A failed copy is not handled here but shows as exists=false.
    fs::copy_file(orvPath, legacyPath, ec);
    printScenarioLineWin("UITEST ASSERT " + name + ": .ridu後方互換用コピー成功 exists=" +
                         scenarioValue(fs::exists(legacyPath, ec)) + " (expect true)");

    // The first element stands in for the program name, so the path sits where a bare command-line
    // word would be.
    const std::optional<std::string> bareOrv = resolveBareRiduArg({"exe", orvPath});
    const std::optional<std::string> bareRidu = resolveBareRiduArg({"exe", legacyPath});
    // An empty optional compares unequal to the string, so a path that was not found gives false
    // without a separate test.
    const bool orvFound = bareOrv == orvPath, riduFound = bareRidu == legacyPath;
    printScenarioLineWin("UITEST ASSERT " + name + ": resolveBareRiduArg(.orv)一致=" + scenarioValue(orvFound) +
                         " resolveBareRiduArg(.ridu)一致=" + scenarioValue(riduFound) + " (expect true,true)");

    // Without this reset the path and item count could come from the document built above and not
    // from the file.
    resetLoadedDocument();
    loadWorkspaceIntoShell(orvPath, resolveFcsFolderWin(orvPath), -1);
    const bool orvPathKept = gRiduPath == orvPath;
    const int64_t orvItems = currentLayoutItemCount();
    printScenarioLineWin("UITEST ASSERT " + name + ": .orvからloadWorkspaceIntoShell後 gRiduPath一致=" +
                         scenarioValue(orvPathKept) + " items=" + scenarioValue(orvItems) + " (expect true,1)");

    // The same reset again, so that the .orv load cannot supply the 1 item expected from the .ridu
    // file.
    resetLoadedDocument();
    loadWorkspaceIntoShell(legacyPath, resolveFcsFolderWin(legacyPath), -1);
    const bool riduPathKept = gRiduPath == legacyPath;
    const int64_t riduItems = currentLayoutItemCount();
    printScenarioLineWin("UITEST ASSERT " + name + ": .riduからloadWorkspaceIntoShell後(後方互換) gRiduPath一致=" +
                         scenarioValue(riduPathKept) + " items=" + scenarioValue(riduItems) + " (expect true,1)");

    // Path and item count must hold for both files, and both bare words must resolve. The exists
    // results are printed only.
    const bool allOk = orvPathKept && riduPathKept && orvItems == 1 && riduItems == 1 && orvFound && riduFound;
    printScenarioLineWin("UITEST RESULT " + name + ": allOk=" + scenarioValue(allOk));
    exitWithVerdictWin(allOk);
}

// Opens the workspace file named by an extra argument while the current document is marked as
// changed. There is no verdict: reaching the last line is the evidence, and the state printed
// there is for reading.
void scenarioOpenRiduAfterDirtyWin(const ScenarioRun& run) {
    const std::string name = "open_ridu_after_dirty";
    const std::optional<std::string> path = run.further(0);
    if (!path) failAndExitWin("UITEST FAIL " + name + ": needs 4th arg (ridu path)");
    // Printed before the call, so the output still names the file if the open does not come back.
    printScenarioLineWin("UITEST ASSERT " + name + ": about to open " + *path + " with gWsDirty=true (pristine=false)");
    gWsDirty = true;
    openWorkspaceFileWin(*path);
    printScenarioLineWin("UITEST ASSERT " + name + ": survived. gRiduPath=" + gRiduPath.get() +
                         " gSampleNames=" + scenarioList(gSampleNames.get()) +
                         " gLayoutDoc!=nil=" + scenarioValue(gLayoutDoc.get() != nullptr));
}
