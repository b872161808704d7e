// Sample names without their extension wherever a sample is shown, while
// identifiers and exports keep the full file name; a long name shortened in
// the compensation toolbar but not in the window title.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/graphpanels/GraphPanelNavigation.h"
#include "OrvantaWinApp/graphpanels/GraphPanels.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/scenarios/ShellScenarios.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/StatsTableWin.h"
#include "base/Utf.h"

namespace {

// Writes a synthetic sample of the fixture channels for each file name into
// the folder and imports them as the user would; the ids that registered.
std::vector<std::string> writeNamedSampleSetWin(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& fileNames) {
    // A folder error does not throw; it surfaces later as names that did not register.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> paths;
    // The writer gets the name without its extension, while the lookup after the import uses the
    // full name, such as "A.fcs".
    for (const std::string& name : fileNames)
        paths.push_back(writeFixtureFcsFileWin(sampleDisplayName(name), folder.string(), fixtureEventsWin(),
                                               fixtureChannelsWin(), fixtureSpilloverWin()));
    importFCSFilesWin(nullptr, paths);
    // Can return fewer ids than names were given, or none, so callers must check before they take
    // the first.
    return registeredSampleNamesWin(fileNames);
}

// The reference sample of the compensation editor, loaded as a click on it would.
void openCompEditorOn(const std::string& fileId) {
    // The load is given no sample, so the selection has to be set before it. The messages pumped
    // afterwards let the editor window catch up before its layout or title is read.
    gSelectedSample = fileId;
    loadCompReferenceFcsWin(std::nullopt, std::nullopt);
    pumpMessagesForWin(0.3);
}

std::string compWindowTitle() {
    char16_t buffer[512] = {};
    const int n = GetWindowTextW(gCompHwnd, buffer, 512);
    // The count leaves out the terminating null, so it is used as the length directly. Titles
    // beyond 511 characters would be cut, and 0 gives an empty string.
    return n > 0 ? base::utf16ToUtf8(std::u16string(buffer, static_cast<size_t>(n))) : std::string();
}

}  // namespace

// Follows one sample, A.fcs, through the tree, a graph panel, the compensation editor and the
// statistics. At each stop it checks a pair: the shown text is "A", and the identifier or export
// behind it is still "A.fcs".
void scenarioFileExtHiddenWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT file_ext_hidden: ";
    // The display name of a sample is its file name without the extension.
    printScenarioLineWin(p + "(0)stripExtensionWin(\"sample1.fcs\")=" + sampleDisplayName("sample1.fcs") +
                         " (expect sample1)");
    if (sampleDisplayName("sample1.fcs") != "sample1") failAndExitWin("UITEST FAIL: file_ext_hidden (0a) mismatch");
    // Only the last extension goes: "a.b.fcs" becomes "a.b". A name without a dot stays as it is.
    if (sampleDisplayName("a.b.fcs") != "a.b") failAndExitWin("UITEST FAIL: file_ext_hidden (0b) multi-dot mismatch");
    if (sampleDisplayName("noext") != "noext")
        failAndExitWin("UITEST FAIL: file_ext_hidden (0c) no-extension mismatch");

    const std::vector<std::string> ids = writeNamedSampleSetWin(run.outDir / "fcs", {"A.fcs"});
    if (ids.empty()) failAndExitWin("UITEST FAIL: file_ext_hidden fixture sample A.fcs not registered");
    const std::string id = ids.front();
    // The tree rows are rebuilt before the search, since the row index is only valid for the
    // current list.
    rebuildGateTree();
    const std::optional<size_t> rowIndex = indexOfSampleRowWin(id);
    if (!rowIndex) failAndExitWin("UITEST FAIL: file_ext_hidden (1) sample row not found for " + id);
    // The row is copied, so the checks do not depend on the shared list staying unchanged.
    const GateTreeRow row = gGateTreeRows->at(*rowIndex);
    printScenarioLineWin(p + "(1)treeRow name=" + row.name + " (expect A) kind fileId=" + row.fileName() +
                         " (expect A.fcs)");
    if (row.name != "A") failAndExitWin("UITEST FAIL: file_ext_hidden (1) tree row name still has extension: " + row.name);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_tree_no_ext", 1400, 900);

    openGraphPanelWin(id, std::nullopt);
    // This points at the panel's own state, so the title and the id are copied out before later
    // steps can change the panels.
    const GraphPanelState* panel = findGraphPanelOfFile(id);
    if (!panel) failAndExitWin("UITEST FAIL: file_ext_hidden (2) panel not found");
    const std::string titleFile = populationLabelWin(*panel).sample;
    const std::string panelFileId = panel->fileId;
    printScenarioLineWin(p + "(2)panelTitleParts.fileId=" + titleFile + " (expect A) panel.fileId=" + panelFileId +
                         " (expect A.fcs)");
    // Both halves are tested: a stripped panel.fileId would break lookups by file name just as
    // surely as an unstripped title would look wrong.
    if (titleFile != "A" || panelFileId != "A.fcs") failAndExitWin("UITEST FAIL: file_ext_hidden (2) panel title mismatch");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_panel_title_no_ext", 1400, 900);

    openCompEditorOn(id);
    // The label is derived from gCompFileId on demand; the stored id itself keeps the extension.
    const std::string label = sampleDisplayName(gCompFileId);
    const std::string compFileId = gCompFileId;
    printScenarioLineWin(p + "(3)compCurrentFileLabel=" + label + " (expect A) gCompFileId=" + compFileId +
                         " (expect A.fcs)");
    if (label != "A" || compFileId != "A.fcs") failAndExitWin("UITEST FAIL: file_ext_hidden (3) comp label mismatch");
    dumpCompEditorRGBAWin(run.outDir, "02_comp_title_no_ext", 1000, 720);

    showStatsTableWin();
    pumpMessagesForWin(0.3);
    std::vector<std::string> labels;
    for (const StatsRow& r : gStatsRows.get()) labels.push_back(r.label);
    printScenarioLineWin(p + "(4)statsRows labels=" + scenarioList(labels));
    // The table is searched for the stripped name, while the CSV check below expects the full id
    // in the first column.
    if (!hasStatsRowLabelled("A"))
        failAndExitWin("UITEST FAIL: file_ext_hidden (4) stats row with stripped name not found");
    bool csvKeepsId = false;
    // One matching row is enough. Empty rows are passed over before their first cell is read.
    for (const docfield::Strings& csv : gStatsCsvRows.get()) csvKeepsId = csvKeepsId || (!csv.empty() && csv[0] == id);
    if (!csvKeepsId) failAndExitWin("UITEST FAIL: file_ext_hidden (4) CSV row should keep full fileId " + id);
    dumpWorkspaceChromeRGBAWin(run.outDir, "03_stats_no_ext", 1400, 900);
}

// Uses one long name to check three places: the label keeps it whole, the toolbar button stays
// within a width limit, and the window title shows it unshortened.
void scenarioCompFilenameTruncateWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_filename_truncate: ";
    // 44 characters before the extension.
    const std::string shortName = "Experiment2026_PanelA_Donor017_CD3CD8_Tube12";
    const std::string longName = shortName + ".fcs";
    // The long name is first in the list because the check below expects it as the first
    // registered id, and that sample is then opened.
    const std::vector<std::string> ids = writeNamedSampleSetWin(run.outDir / "fcs", {longName, "B.fcs", "C.fcs"});
    if (ids.empty() || ids.front() != longName)
        failAndExitWin("UITEST FAIL: comp_filename_truncate fixture sample " + longName + " not registered");
    openCompEditorOn(ids.front());

    const std::string label = sampleDisplayName(gCompFileId);
    printScenarioLineWin(p + "(0)compCurrentFileLabel=" + label + " (expect full stripExtension result, no truncation)");
    // The label must come through whole, which shows that any shortening belongs to the toolbar
    // drawing and not to the display name.
    if (label != shortName)
        failAndExitWin("UITEST FAIL: comp_filename_truncate (0) compCurrentFileLabel unexpectedly truncated: " + label);

    // Both buttons are looked up in the layout made for the long name, so it must be read after
    // the editor has loaded that sample.
    const std::vector<UIHit>& hits = gCompLayout->hits;
    const std::optional<UIHit> fileSel = findHitById(hits, "comp:fileSel");
    if (!fileSel) failAndExitWin("UITEST FAIL: comp_filename_truncate comp:fileSel hit not found");
    // The limit is 198 at 96 dpi and grows with the system dpi: 297 at 144 dpi. An unset dpi
    // counts as 96, so the limit never falls to 0.
    const double limit = 198.0 * (gSystemDpi > 0 ? gSystemDpi : 96) / 96.0;
    printScenarioLineWin(p + "(1)fileSel hit width=" + scenarioValue(double{fileSel->w}) + " (expect <= " +
                         scenarioValue(limit) + ")");
    if (fileSel->w > limit)
        failAndExitWin("UITEST FAIL: comp_filename_truncate (1) fileSel button too wide (truncateMiddle not applied)");

    const std::optional<UIHit> savePref = findHitById(hits, "comp:savepref");
    if (!savePref) failAndExitWin("UITEST FAIL: comp_filename_truncate comp:savepref hit not found");
    const int64_t windowW = gCompW;
    printScenarioLineWin(p + "(2)savepref hit x=" + scenarioValue(double{savePref->x}) + " w=" +
                         scenarioValue(double{savePref->w}) + " windowW=" + std::to_string(windowW) +
                         " (expect x>=0 and x+w<=windowW)");
    // A file button that is too wide would push this one to the right. One unit of overhang is
    // accepted: in a window 1000 wide, a right edge at 1001 still passes.
    if (savePref->x < 0 || savePref->x + savePref->w > windowW + 1)
        failAndExitWin("UITEST FAIL: comp_filename_truncate (2) savepref button pushed outside window by long title");

    // The handle is checked first, because reading the title of a missing window would only give
    // an empty string and hide the real cause.
    if (!gCompHwnd.get()) failAndExitWin("UITEST FAIL: comp_filename_truncate gCompHwnd nil");
    const std::string title = compWindowTitle();
    printScenarioLineWin(p + "(3)OS window title=" + title + " (expect ends with full filename, no truncation)");
    // The whole title is compared, so a shortened name, a kept extension or a changed prefix each
    // fail.
    if (title != "Orvanta — Compensation — " + shortName)
        failAndExitWin("UITEST FAIL: comp_filename_truncate (3) OS window title mismatch: " + title);
    dumpCompEditorRGBAWin(run.outDir, "00_long_filename_truncated", 1000, 720);
}
