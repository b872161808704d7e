// FCS imports that make no plots and open no layout; a dropped folder that
// becomes a group of every FCS file below it; the colour dots of groups in
// the sample list, their right-click and the picker's apply.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/workspace/GroupOps.h"
#include "VeziDova/model/ColorMath.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

// Without a layout document the count is -1, which keeps that case apart from an existing page
// that holds no items, reported as 0.
int64_t layoutItemCount() {
    const std::shared_ptr<LayoutDoc>& doc = gLayoutDoc;
    return doc ? static_cast<int64_t>(doc->currentLayout().itemsList().size()) : -1;
}

// The list is taken by value, so sorting leaves the caller's list, such as the file names inside a
// live group, in its own order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Used in the failure lines to show the whole group state at once. The separator is put before
// each group but the first, so no groups give "[]" and two give "[(...), (...)]".
std::string groupsText() {
    std::string out = "[";
    const std::vector<WsGroup>& groups = gGroups;
    for (size_t i = 0; i < groups.size(); ++i)
        out += (i ? ", " : "") + std::string("(name: \"") + groups[i].name +
               "\", fileNames: " + scenarioList(groups[i].fileNames) + ")";
    return out + "]";
}

// Both colours as 8-bit components; equal when every component is.
bool sameColour(const Float4& dot, const std::string& hex) {
    // Text that is not seven characters starting with '#' is turned away before parsing. The
    // fallback of -1 per component lies outside the range of a colour fraction, so a red below 0
    // is read as text that did not parse, and the comparison is false.
    const std::optional<ColorMath::RGBFraction> parsed =
        hex.size() == 7 && hex[0] == '#'
            ? std::optional(ColorMath::parseHexRGB(hex, ColorMath::RGBFraction{-1, -1, -1}))
            : std::nullopt;
    if (!parsed || parsed->red < 0) return false;
    // Rounding rather than cutting off matters here: 0x12 is 18, stored as 18/255, and multiplying
    // back by 255 may land just under 18. lround still gives 18, where a cast could give 17. The
    // alpha has to round to 255 as well, so a translucent dot does not match.
    const auto byte = [](float f) { return std::lround(f * 255.0f); };
    return byte(dot.r) == byte(parsed->red) && byte(dot.g) == byte(parsed->green) &&
           byte(dot.b) == byte(parsed->blue) && byte(dot.a) == 255;
}

// A missing row counts as -1 and a row without dots as 0. A check that the count is 1 therefore
// also proves that the pointer is not null.
int64_t dotCount(const GateTreeRow* row) { return row ? static_cast<int64_t>(row->colors.size()) : -1; }

// An index past the last group and a group without a colour both give "nil?". The text is a copy,
// so a colour read earlier stays as it was when the group is recoloured later.
std::string groupColour(size_t i) {
    const std::vector<WsGroup>& groups = gGroups;
    return i < groups.size() && groups[i].color ? *groups[i].color : std::string("nil?");
}

// The group is set first because the tree and then the chrome are rebuilt for the view it selects;
// -1 is the All Samples view, 0 and up an index into gGroups. The scenario looks its row pointers
// up again after a call instead of keeping the old ones.
void showView(int64_t group) {
    gActiveGroup = group;
    rebuildGateTree();
    buildChrome(false);
}

// Fifty events rise evenly in all three values: i = 25 gives t = 0.5 and {100000, 100000, 25000}.
// The last, i = 49, has t = 0.98, so the top values 200000 and 50000 are not reached.
FixtureEvents rampEvents() {
    FixtureEvents events;
    for (int i = 0; i < 50; ++i) {
        const double t = i / 50.0;
        events.push_back({t * 200000, t * 200000, t * 50000});
    }
    return events;
}

// Only the events vary; channels and spillover are the shared fixtures. The callers create the
// target folder before they write into it.
void writeSpilloverFixtureFileWin(const fs::path& path, const FixtureEvents& events) {
    base::writeFileAtomically(path, writeSyntheticFCSFileWin(fixtureChannelsWin(), events, fixtureSpilloverWin()));
}

}  // namespace

void scenarioAddfcsNoAutoplotWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT addfcs_no_autoplot: ";
    const fs::path folder = run.outDir / "fcs_noautoplot";
    // With the error_code overload a failure is stored in ec instead of thrown, and a folder left
    // from an earlier run is not an error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string na =
        writeFixtureFcsFileWin("NA", folder.string(), fixtureEventsWin(), fixtureChannelsWin(), fixtureSpilloverWin());
    const std::string nb =
        writeFixtureFcsFileWin("NB", folder.string(), fixtureEventsWin(), fixtureChannelsWin(), fixtureSpilloverWin());
    // The layout is hidden and dropped, and the sample list, the registered names and the flow
    // workspace are emptied, so whatever the lines below report comes from the two imports alone.
    gLayoutVisible = false;
    gLayoutDoc = nullptr;
    gSampleNames = docfield::Strings{};
    gRegisteredSamples = docfield::StringSet{};
    gFlowWs = std::nullopt;
    importFCSFilesWin(nullptr, {na});
    // Nothing in this scenario ends the run on a wrong value: each result is printed beside the
    // expected one and the next step follows regardless.
    printScenarioLineWin(p + "after add A gLayoutDoc.itemsv.count=" + std::to_string(layoutItemCount()) +
                         " (expect 0=自動プロット無し) gLayoutVisible=" + scenarioValue(gLayoutVisible.get()) +
                         " (expect false=Layout窓を自動で開かない) gSampleNames=" + scenarioList(gSampleNames.get()) +
                         " (expect [NA.fcs])");
    // Nothing is reset between the two imports, so the list has to grow from one name to two. A
    // list with just NB.fcs would mean that the second import replaced the first.
    importFCSFilesWin(nullptr, {nb});
    printScenarioLineWin(p + "after add B gSampleNames=" + scenarioList(gSampleNames.get()) +
                         " (expect [NA.fcs, NB.fcs]=1回目のサンプルが保持されている) gLayoutDoc.itemsv.count=" +
                         std::to_string(layoutItemCount()) + " (expect 0=引き続き自動プロット無し) gLayoutVisible=" +
                         scenarioValue(gLayoutVisible.get()) + " (expect false)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_addfcs_no_autoplot", 1400, 900);
}

void scenarioFcsFolderDropWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT fcs_folder_drop: ";
    // Groups are cleared along with the samples and no group tab is active, so a gActiveGroup of 0
    // later on can only come from the drop.
    gLayoutDoc = nullptr;
    gSampleNames = docfield::Strings{};
    gRegisteredSamples = docfield::StringSet{};
    gFlowWs = std::nullopt;
    gGroups = std::vector<WsGroup>{};
    gActiveGroup = -1;
    const fs::path r = run.outDir / "fcs_folder_drop";
    const fs::path panel = r / "PanelA";
    std::error_code ec;
    fs::create_directories(panel / "sub", ec);
    // The files are written out of name order and one lies a folder deeper. The checks below sort
    // what was collected, so the order of the directory scan does not matter, but the descent into
    // "sub" does.
    writeSpilloverFixtureFileWin(panel / "PA_02.fcs", rampEvents());
    writeSpilloverFixtureFileWin(panel / "PA_01.fcs", rampEvents());
    writeSpilloverFixtureFileWin(panel / "sub" / "PA_sub1.fcs", rampEvents());
    base::writeFileAtomically(panel / "readme.txt", "not an fcs");
    fs::create_directories(r / "EmptyPanel", ec);

    // The empty folder goes straight to the scan function and is not dropped, so the groups are
    // still empty when the real drop follows.
    const size_t n = scanFolderForFCSFilesWin((r / "EmptyPanel").string()).size();
    printScenarioLineWin(p + "(1)空フォルダ収集件数=" + std::to_string(n) + " (expect 0)");
    if (n > 0) failAndExitWin("UITEST FAIL: fcs_folder_drop (1) empty folder collected files");

    sendDroppedFilesWin(gWsHwnd, {panel.string()});
    // Messages are pumped for a moment before the state is read, so that work the drop leaves in
    // the queue gets its turn.
    pumpMessagesForWin(0.3);
    const std::vector<WsGroup>& groups = gGroups;
    // The placeholder lets the line be printed even when no group was made; the check after it
    // then ends the run.
    const std::string firstName = groups.empty() ? "??" : groups[0].name;
    printScenarioLineWin(p + "(2)gGroups.count=" + std::to_string(groups.size()) + " (expect 1) name=" + firstName +
                         " (expect PanelA) gActiveGroup=" + std::to_string(gActiveGroup.get()) + " (expect 0)");
    if (groups.size() != 1 || firstName != "PanelA" || gActiveGroup.get() != 0)
        failAndExitWin("UITEST FAIL: fcs_folder_drop (2) group not created as expected: " + groupsText());
    // Index 0 is valid here because the check above has ended the run unless there is exactly one
    // group.
    const std::vector<std::string> files = sorted(gGroups->at(0).fileNames);
    const std::vector<std::string> wanted = {"PA_01.fcs", "PA_02.fcs", "PA_sub1.fcs"};
    printScenarioLineWin(p + "(3)fileNames=" + scenarioList(files) +
                         " (expect [PA_01.fcs, PA_02.fcs, PA_sub1.fcs]、再帰収集込み・readme.txt除外)");
    if (files != wanted) failAndExitWin("UITEST FAIL: fcs_folder_drop (3) fileNames mismatch: " + scenarioList(files));
    // The drop has to fill two places alike: the group's file names and the workspace's sample
    // list are compared with the same three names.
    const std::vector<std::string> samples = sorted(gSampleNames.get());
    printScenarioLineWin(p + "(4)gSampleNames=" + scenarioList(samples) + " (expect 同じ3件)");
    if (samples != wanted)
        failAndExitWin("UITEST FAIL: fcs_folder_drop (4) gSampleNames mismatch: " + scenarioList(samples));

    // A second folder with the same last name but another parent, fcs_folder_drop_2/PanelA. The
    // group is matched by the name, so its single file joins the three already there: 3 + 1 = 4 in
    // one group.
    const fs::path panel2 = fs::path(r.string() + "_2") / "PanelA";
    fs::create_directories(panel2, ec);
    writeSpilloverFixtureFileWin(panel2 / "PA_03.fcs", rampEvents());
    sendDroppedFilesWin(gWsHwnd, {panel2.string()});
    pumpMessagesForWin(0.3);
    const size_t count = gGroups->size();
    const size_t fileCount = count ? gGroups->at(0).fileNames.size() : 0;
    printScenarioLineWin(p + "(5)再ドロップ後 gGroups.count=" + std::to_string(count) +
                         " (expect 1=既存へ追記) fileNames.count=" + std::to_string(fileCount) + " (expect 4)");
    // Two groups would mean a second PanelA was made; three files would mean the new one was lost.
    if (count != 1 || fileCount != 4)
        failAndExitWin("UITEST FAIL: fcs_folder_drop (5) re-drop did not merge into existing group: " + groupsText());
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_fcs_folder_drop", 1400, 900);
}

void scenarioGroupColorDotWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT group_color_dot: ";
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs_groupcolor").string());
    const std::string a = names.at(0), b = names.at(1), c = names.at(2);
    gGroups = std::vector<WsGroup>{};
    gGroupNames = docfield::Strings{};
    gActiveGroup = -1;
    // B belongs to both groups, A and C to one each. That overlap is what gives B two dots in the
    // All Samples view while A and C have one.
    addGroupWin("Group1", {a, b}, true);
    addGroupWin("Group2", {b, c}, true);
    const std::string g0 = groupColour(0), g1 = groupColour(1);
    printScenarioLineWin(p + "(0)自動割当色 g0=" + g0 + " g1=" + g1 + " (expect パレット先頭2色・相異)");
    // The groups were emptied first, so the two new ones are expected to take palette entries 0
    // and 1 in the order they were added.
    if (g0 != gGroupPalette.at(0) || g1 != gGroupPalette.at(1))
        failAndExitWin("UITEST FAIL: group_color_dot (0) auto color assignment wrong: " + scenarioList({g0, g1}));

    showView(-1);
    const GateTreeRow* ra = sampleRowForFileWin(a);
    const GateTreeRow* rb = sampleRowForFileWin(b);
    const GateTreeRow* rc = sampleRowForFileWin(c);
    printScenarioLineWin(p + "(1)All Samplesビュー A.colors.count=" + std::to_string(dotCount(ra)) +
                         "(expect 1) B.colors.count=" + std::to_string(dotCount(rb)) +
                         "(expect 2=Group1+Group2按分) C.colors.count=" + std::to_string(dotCount(rc)) + "(expect 1)");
    // This check has to come before the colours are compared: a count of 1 guarantees that ra and
    // rc are not null and hold an element 0.
    if (dotCount(ra) != 1 || dotCount(rb) != 2 || dotCount(rc) != 1)
        failAndExitWin("UITEST FAIL: group_color_dot (1) colors count mismatch: A=" + std::to_string(dotCount(ra)) +
                       " B=" + std::to_string(dotCount(rb)) + " C=" + std::to_string(dotCount(rc)));
    if (!sameColour(ra->colors[0], g0) || !sameColour(rc->colors[0], g1))
        failAndExitWin("UITEST FAIL: group_color_dot (1) single-group color mismatch");

    // Inside Group1 the same sample B drops from two dots to one, in Group1's colour, although it
    // is still a member of Group2.
    showView(0);
    rb = sampleRowForFileWin(b);
    const bool bMatches = rb && !rb->colors.empty() && sameColour(rb->colors[0], g0);
    printScenarioLineWin(p + "(2)Group1ビュー B.colors.count=" + std::to_string(dotCount(rb)) +
                         "(expect 1) match=" + scenarioValue(bMatches) + " (expect true=Group1色)");
    if (dotCount(rb) != 1 || !bMatches) failAndExitWin("UITEST FAIL: group_color_dot (2) group-view color mismatch");

    setGroupColorWin(0, std::string("#123456"));
    // The rows carry their own dot colours, so the tree is rebuilt after the recolouring and A's
    // row is fetched anew before it is compared.
    rebuildGateTree();
    ra = sampleRowForFileWin(a);
    const bool aMatches = ra && !ra->colors.empty() && sameColour(ra->colors[0], "#123456");
    printScenarioLineWin(p + "(3)applyGroupColorWin後 gGroups[0].color=" + groupColour(0) +
                         "(expect #123456) match=" + scenarioValue(aMatches));
    if (groupColour(0) != "#123456" || !aMatches)
        failAndExitWin("UITEST FAIL: group_color_dot (3) applyGroupColorWin did not propagate");

    showView(-1);
    // The dot's hit name holds the row index, so a row at 3 is looked up as "filedot:3". A missing
    // row and a missing hit both leave dot empty and end in the same failure.
    const std::optional<size_t> rowA = indexOfSampleRowWin(a);
    const auto dot = rowA ? wsChromeHitCentreWin("filedot:" + std::to_string(*rowA)) : std::nullopt;
    if (!dot) failAndExitWin("UITEST FAIL: group_color_dot filedot hit for A not found");
    // SendMessageW returns only after the window procedure has handled the click, so the picker
    // state can be read on the next line.
    SendMessageW(gWsHwnd, WM_RBUTTONDOWN, MK_LBUTTON, mouseLParamWin(dot->first, dot->second));
    // The null test is needed because two null handles would compare equal and pass for an opened
    // picker.
    const bool opened = gColorPickerHost.get() == gWsHwnd.get() && gColorPickerHost.get() != nullptr;
    const std::optional<ColorPickerPanelState>& picker = gColorPickerPanel;
    const std::string live = picker ? picker->liveColor : std::string("nil?");
    printScenarioLineWin(p + "(4)filedot右クリックで色ピッカー起動 opened=" + scenarioValue(opened) +
                         " liveColor=" + live + " (expect true/#123456=Group1色)");
    if (!opened || live != "#123456")
        failAndExitWin("UITEST FAIL: group_color_dot (4) right-click picker not opened correctly");

    // The callback is called directly, standing in for a choice made in the picker. If none is set
    // the call is skipped, the colour stays #123456 and the next check fails.
    if (const docfield::ColorCallback& apply = gColorPickerOnApply; apply) apply("#abcdef");
    printScenarioLineWin(p + "(5)onApply後 gGroups[0].color=" + groupColour(0) + " (expect #abcdef)");
    if (groupColour(0) != "#abcdef")
        failAndExitWin("UITEST FAIL: group_color_dot (5) onApply did not update group color");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_group_color_dot", 1400, 900);
}
