// Compensation presets kept in a preset folder below the output folder:
// saving, listing and deleting them in the editor's preset list, a preset of
// a file whose matrix was never edited, the reset to the file's own matrix
// after a preset was applied, and the fingerprint of an exported preset.

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/compensation/CompMatrixFile.h"
#include "OrvantaWinApp/compensation/CompPresetList.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/workspace/SampleRelink.h"
#include "VeziDova/fcs/CompPreset.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/FileIO.h"
#include "renderer/CompPresetListPanel.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

using Matrix = std::vector<std::vector<double>>;

// Rows are joined as nested brackets with a separator before each element but the first, so a 2 by
// 2 matrix reads "[[a, b], [c, d]]" and an empty one "[]". An absent matrix, which the callers
// pass as an empty Matrix, therefore shows up plainly in the printed line.
std::string matrixText(const Matrix& m) {
    std::string out = "[";
    for (size_t i = 0; i < m.size(); ++i) {
        out += i ? ", [" : "[";
        for (size_t j = 0; j < m[i].size(); ++j) out += (j ? ", " : "") + scenarioValue(m[i][j]);
        out += "]";
    }
    return out + "]";
}

// A list-mode FCS 3.0 file of two float parameters and two events of 1000.
std::string twoEventFcs(const std::string& text) {
    // The offsets below follow from the text length, and the FCS header gives the last byte of a
    // segment, not the one after it. With n = 200 the text runs from 58 to 257 and the data from
    // 258 to 273, which is 16 bytes for four floats.
    const size_t n = text.size();
    // Ten characters of version and padding plus six fields of eight make 58 bytes. The 59th holds
    // the terminator snprintf writes, and the copy into the string leaves it out so that the text
    // starts exactly at offset 58.
    char header[59];
    std::snprintf(header, sizeof header, "FCS3.0    %8zu%8zu%8zu%8zu%8d%8d", size_t{58}, 58 + n - 1, 58 + n,
                  58 + n + 15, 0, 0);
    std::string bytes(header, 58);
    bytes += text;
    const float value = 1000.0f;
    // Two parameters times two events give four values. The bytes are copied in memory order, so
    // the text segment passed in has to declare $DATATYPE F and the little-endian $BYTEORD
    // 1,2,3,4, as both callers do.
    for (int i = 0; i < 4; ++i) bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

// The error_code overload keeps a missing folder or a locked file from throwing. The result is
// dropped, so a scenario that counts presets depends on the folder really being empty afterwards.
void removeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Puts one sample into the document with an identity matrix and a device fingerprint, then saves
// its preset. Both the workspace entry and the fingerprint have to be set before the save, which
// is given nothing but the file name. A failed save ends the scenario.
void seedCompPresetForSampleWin(const std::string& file, const std::string& model, const std::string& serial,
                             const std::vector<std::string>& channels) {
    // This is a reference into the document, so the workspace created here when none exists, and
    // the entry added to it, are what the save sees.
    std::optional<FlowWorkspace>& flow = gFlowWs;
    if (!flow) flow = FlowWorkspace();
    FileWs& ws = flow->files[file];
    ws.spilloverNames = channels;
    Matrix identity(channels.size(), std::vector<double>(channels.size(), 0.0));
    for (size_t i = 0; i < channels.size(); ++i) identity[i][i] = 1.0;
    ws.spilloverMat = identity;
    // One voltage text per channel, all "300". The three seeded samples still differ in model and
    // serial number, so each one is expected to end up as a preset of its own.
    gFileFingerprint->insert_or_assign(
        file, FileFingerprint{model, serial, std::vector<std::string>(channels.size(), "300")});
    if (!saveCompPresetForSampleWin(file)) failAndExitWin("UITEST FAIL comp_preset_list: 保存失敗 " + file);
}

// Lays the panel out again from its current state and looks the name up among the resulting hit
// rectangles. Names are ids such as "row:1", "clear" or "close". The rectangle is relative to the
// panel's origin, and the result is empty when the panel is closed or has no such hit.
std::optional<UIHit> presetListHit(const std::string& name) {
    const std::optional<CompPresetListPanelState>& state = gCompPresetListPanel;
    if (!state) return std::nullopt;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gBackend ? sharedAnnotGlyphAtlas(gBackend) : nullptr;
    // The layout gets a null atlas when there is no render backend, and 96 DPI, the Windows
    // default, when the system DPI has not been set.
    const CompPresetListPanel panel = buildCompPresetListPanel(*state, atlas.get(), gSystemDpi > 0 ? gSystemDpi : 96);
    return findHitById(panel.hits, name);
}

// Clicks the middle of a named hit through the panel's own click handler. False means either that
// the hit does not exist or that the handler did not take the click; callers that expect a
// disabled button accept both.
bool clickCompPresetListHitWin(const std::string& name) {
    const std::optional<UIHit> hit = presetListHit(name);
    if (!hit) return false;
    const CompPresetListPanelState& state = *gCompPresetListPanel.get();
    // The hit is shifted by the panel's position to get editor coordinates: a panel at x = 100
    // with a hit at 20 that is 30 wide is clicked at 135. The reference to the state is not used
    // after the call, since a click on "close" empties that optional.
    return handleCompPresetListClickWin(gCompHwnd, state.x + hit->x + hit->w / 2, state.y + hit->y + hit->h / 2);
}

// A closed panel gives -1, which keeps it apart from an open panel with nothing checked, which
// gives 0.
int64_t checkedCount() {
    const std::optional<CompPresetListPanelState>& state = gCompPresetListPanel;
    return state ? static_cast<int64_t>(state->checked.size()) : -1;
}

// The set is already sorted, so the printed list does not depend on the order in which the presets
// were loaded.
std::string setText(const std::set<std::string>& values) {
    return scenarioList(std::vector<std::string>(values.begin(), values.end()));
}

}  // namespace

// Runs in one chain: save three presets, read them back from disk, then open the panel and check,
// delete, select and close through it. Later steps count on what earlier ones left, for example on
// the two rows that remain after the deletion. The checks also rely on failAndExitWin not
// returning, because values are dereferenced right after them.
void scenarioCompPresetListWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_preset_list: ";
    const std::string f = "UITEST FAIL comp_preset_list: ";
    const fs::path testDir = run.outDir / "comp_presets_test";
    // Presets left by an earlier run in the same output folder would break the exact counts below,
    // so the folder is cleared before the first save.
    removeFolder(testDir);
    setCompPresetDirOverride(testDir);
    gFlowWs = FlowWorkspace();
    // The samples have 2, 3 and 1 channels, so the parameter check further down cannot pass with
    // the names of a different preset.
    seedCompPresetForSampleWin("A.fcs", "FACSAria III", "SN-A001", {"FITC-A", "PE-A"});
    seedCompPresetForSampleWin("B.fcs", "LSRFortessa", "SN-B002", {"FITC-A", "PE-A", "APC-A"});
    seedCompPresetForSampleWin("C.fcs", "CytoFLEX", "SN-C003", {"BV421-A"});

    std::vector<CompMath::CompPresetSummary> presets = loadCompPresetsWin();
    printScenarioLineWin(p + "保存件数=" + std::to_string(presets.size()) + " (expect 3)");
    if (presets.size() != 3) failAndExitWin(f + "保存件数が3でない");
    std::set<std::string> models, serials;
    bool datesRead = true;
    for (const auto& s : presets) {
        models.insert(s.cyt);
        serials.insert(s.cytsn);
        datesRead = datesRead && s.savedAt.has_value();
    }
    printScenarioLineWin(p + "機種名=" + setText(models) + " シリアル=" + setText(serials));
    if (models != std::set<std::string>{"FACSAria III", "LSRFortessa", "CytoFLEX"})
        failAndExitWin(f + "機種名が保存されていない");
    if (serials != std::set<std::string>{"SN-A001", "SN-B002", "SN-C003"})
        failAndExitWin(f + "シリアル番号が保存されていない");
    if (!datesRead) failAndExitWin(f + "保存日が解釈できない");
    // Points into the presets vector, so it may be used only until that vector is loaded again
    // after the deletion.
    const CompMath::CompPresetSummary* fortessa = nullptr;
    for (const auto& s : presets)
        if (s.cyt == "LSRFortessa") fortessa = &s;
    if (!fortessa || fortessa->paramNames != std::vector<std::string>{"FITC-A", "PE-A", "APC-A"})
        failAndExitWin(f + "パラメーターの種類が一致しない");
    printScenarioLineWin(p + "LSRFortessaのパラメーター=" + scenarioList(fortessa->paramNames) +
                         " (expect FITC-A,PE-A,APC-A)");
    // Each call reads the folder again. Comparing two calls tests that the order of the list
    // repeats from one load to the next, which the panel's row numbers depend on.
    const auto keys = [] {
        std::vector<std::string> out;
        for (const auto& s : loadCompPresetsWin()) out.push_back(s.key);
        return out;
    };
    const bool stable = keys() == keys();
    printScenarioLineWin(p + "並び順が決定的=" + scenarioValue(stable) + " (expect true)");
    if (!stable) failAndExitWin(f + "並び順が実行ごとに変わる");

    gCompW = 1000;
    gCompH = 720;
    openCompPresetListWin();
    if (!gCompPresetListPanel->has_value()) failAndExitWin(f + "パネルが開かない");
    dumpCompEditorRGBAWin(run.outDir, "01_preset_list", 1000, 720);
    printScenarioLineWin(p + "パネル行数=" + std::to_string(gCompPresetListPanel->value().rows.size()) + " (expect 3)");
    const std::optional<UIHit> row1 = presetListHit("row:1");
    if (!row1) failAndExitWin(f + "row:1 のヒット矩形が無い");
    // Row ids count from zero, so "row:1" is the second row and matches rows.at(1). The key is
    // copied now because the deletion below removes that row.
    const std::string key = gCompPresetListPanel->value().rows.at(1).key;
    {
        const CompPresetListPanelState& state = *gCompPresetListPanel.get();
        handleCompPresetListClickWin(gCompHwnd, state.x + row1->x + row1->w / 2, state.y + row1->y + row1->h / 2);
    }
    // The whole set is compared, so the check fails when the click checks a second row as well as
    // when it checks none. has_value is tested first because the click could also have closed the
    // panel.
    const bool onlyKey = gCompPresetListPanel->has_value() && gCompPresetListPanel->value().checked == std::set{key};
    printScenarioLineWin(p + "行クリックでチェック=" + scenarioValue(onlyKey) +
                         " (expect true) checked=" + std::to_string(checkedCount()));
    if (!onlyKey) failAndExitWin(f + "行クリックでチェックされない");

    {
        // The deletion works on a copy of the panel state, which is then stored back. The later
        // checks expect it to have dropped the deleted row and emptied the checked set.
        CompPresetListPanelState state = *gCompPresetListPanel.get();
        deleteCheckedCompPresetsWin(state, {key});
        gCompPresetListPanel = state;
    }
    // The list is read from disk again, so this tests the files themselves; the panel's own rows
    // are tested separately below.
    presets = loadCompPresetsWin();
    bool keyGone = true;
    for (const auto& s : presets) keyGone = keyGone && s.key != key;
    printScenarioLineWin(p + "削除後の件数=" + std::to_string(presets.size()) +
                         " (expect 2) 消えたkeyが残っていない=" + scenarioValue(keyGone) + " (expect true)");
    if (presets.size() != 2 || !keyGone) failAndExitWin(f + "選択削除が正しくない");
    if (!gCompPresetListPanel->value().checked.empty() || gCompPresetListPanel->value().rows.size() != 2)
        failAndExitWin(f + "削除後のパネル状態が不正");

    // This file lies beside the preset folder and not in it. The deletion must report 0 files for
    // it and leave it in place, which the existence test confirms independently of the returned
    // count.
    const fs::path outside = run.file("not_a_preset.json");
    base::writeFileAtomically(outside, "x");
    const int64_t deleted = deleteCompPresetFilesWin({outside.string()});
    std::error_code ec;
    const bool kept = fs::exists(outside, ec);
    printScenarioLineWin(p + "ディレクトリ外の削除件数=" + std::to_string(deleted) +
                         " (expect 0) ファイル残存=" + scenarioValue(kept) + " (expect true)");
    if (deleted != 0 || !kept) failAndExitWin(f + "安全弁が効いていない");

    // Nothing is checked after the deletion, so both buttons must refuse the click. They are two
    // separate initialisers, so the second click is made whatever the first one returns.
    const bool a = clickCompPresetListHitWin("clear"), b = clickCompPresetListHitWin("deleteSelected");
    printScenarioLineWin(p + "選択0件で無効=" + scenarioValue(!a && !b) + " (expect true)");
    if (a || b) failAndExitWin(f + "選択0件なのに操作できてしまう");
    // The return values of these clicks are ignored and the outcome is read from the state: 2
    // after selecting the two remaining rows, 0 after clearing them. "clear" is the same button
    // that had to be inert a moment ago.
    clickCompPresetListHitWin("selectAll");
    printScenarioLineWin(p + "全選択=" + std::to_string(checkedCount()) + " (expect 2)");
    if (checkedCount() != 2) failAndExitWin(f + "全選択が効かない");
    clickCompPresetListHitWin("clear");
    printScenarioLineWin(p + "選択解除後=" + std::to_string(checkedCount()) + " (expect 0)");
    if (checkedCount() != 0) failAndExitWin(f + "選択解除が効かない");
    clickCompPresetListHitWin("close");
    const bool closed = !gCompPresetListPanel->has_value();
    printScenarioLineWin(p + "×で閉じる=" + scenarioValue(closed) + " (expect true)");
    if (!closed) failAndExitWin(f + "×で閉じない");
    // Takes the override away again so that presets are no longer looked up in the test folder.
    // The failure paths skip this because they end the run.
    setCompPresetDirOverride(std::nullopt);
    printScenarioLineWin(p + "全項目OK");
}

// Registers a file that has never been opened in the editor and saves a preset for it. The
// workspace holds no spillover for the file, so the save has to succeed without one, and the saved
// preset has to carry the model and serial number from the file's text segment.
void scenarioCompSaveprefUneditedFileWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_savepref_unedited_file: ";
    const std::string f = "UITEST FAIL comp_savepref_unedited_file: ";
    const fs::path testDir = run.outDir / "comp_savepref_test";
    removeFolder(testDir);
    setCompPresetDirOverride(testDir);
    gFlowWs = FlowWorkspace();
    // Cleared so that the fingerprint found after the scan can only come from that scan, not from
    // a scenario state set up earlier.
    gFileFingerprint = docfield::Fingerprints{};
    gRegisteredSamples = docfield::StringSet{};
    gSampleNames = docfield::Strings{};
    gFileFolders = docfield::StringMap{};
    const fs::path folder = run.outDir / "fcs_csp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The $SPILLOVER value lists the channel count, the names and then the matrix row by row, here
    // 1.0, 0.15 and 0.08, 1.0. $CYT and $CYTSN are the values the last check looks for.
    base::writeFileAtomically(
        folder / "unedited.fcs",
        twoEventFcs("/$PAR/2/$TOT/2/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L"
                    "/$P1N/FITC-A/$P1B/32/$P1R/262144/$P2N/PE-A/$P2B/32/$P2R/262144"
                    "/$CYT/TestCytometer/$CYTSN/SN-UNEDITED-1/$SPILLOVER/2,FITC-A,PE-A,1.0,0.15,0.08,1.0/"));
    // The name and its folder have to be in the document before the registration runs. The map
    // holds the folder, not the full path of the file.
    gSampleNames = docfield::Strings{"unedited.fcs"};
    gFileFolders->insert_or_assign("unedited.fcs", folder.string());
    if (!ensureAllSamplesRegistered()) failAndExitWin(f + "スキャン失敗");

    const bool fingerprint = gFileFingerprint->count("unedited.fcs") > 0;
    // Stays true when there is no workspace, when it has no entry for the file, or when the entry
    // has no spillover names. The count test keeps at() from throwing.
    bool spillUnset = true;
    if (const std::optional<FlowWorkspace>& flow = gFlowWs; flow && flow->files.count("unedited.fcs"))
        spillUnset = !flow->files.at("unedited.fcs").spilloverNames.has_value();
    printScenarioLineWin(p + "(1)fingerprint登録=" + scenarioValue(fingerprint) +
                         " (expect true) gFlowWs.spilloverNamesはnilのまま=" + scenarioValue(spillUnset) +
                         " (expect true)");
    if (!fingerprint) failAndExitWin(f + "復元経路でfingerprintが登録されていない");
    if (!spillUnset) failAndExitWin(f + "前提が崩れている(spilloverが設定済み)");
    const bool ok = saveCompPresetForSampleWin("unedited.fcs");
    printScenarioLineWin(p + "(2)一度も編集していないファイルでも保存成功=" + scenarioValue(ok) + " (expect true)");
    if (!ok) failAndExitWin(f + "未編集ファイルの保存が失敗した(COMP-9本体)");
    const std::vector<CompMath::CompPresetSummary> presets = loadCompPresetsWin();
    // The placeholder avoids indexing an empty list, so the line can still be printed before the
    // size check fails the run.
    const std::string cyt = presets.empty() ? "?" : presets[0].cyt;
    const std::string cytsn = presets.empty() ? "?" : presets[0].cytsn;
    printScenarioLineWin(p + "(3)一覧に機種名/シリアルが正しく載る cyt=" + cyt + " cytsn=" + cytsn +
                         " (expect TestCytometer/SN-UNEDITED-1)");
    if (presets.size() != 1 || cyt != "TestCytometer" || cytsn != "SN-UNEDITED-1")
        failAndExitWin(f + "保存されたプリセットの機種名/シリアルが不正(偽キーで保存された疑い)");
    setCompPresetDirOverride(std::nullopt);
    gFileFingerprint = docfield::Fingerprints{};
    printScenarioLineWin("UITEST PASS: comp_savepref_unedited_file");
}

// The file carries an identity matrix and the preset a different one, so the matrix in the editor
// tells where it came from. The preset must be on disk, with automatic compensation on, before the
// file is registered; the editor is opened after that, and the reset must bring back the file's
// matrix.
void scenarioCompResetToOrigWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT comp_reset_to_orig: ";
    const std::string f = "UITEST FAIL comp_reset_to_orig: ";
    const Matrix fileMatrix = {{1.0, 0.0}, {0.0, 1.0}};
    const Matrix presetMatrix = {{1.0, 0.6}, {0.2, 1.0}};
    const fs::path testDir = run.outDir / "comp_reset_orig_test";
    removeFolder(testDir);
    std::error_code ec;
    fs::create_directories(testDir, ec);
    const fs::path path = testDir / "resetorig.fcs";
    // The leading comma continues the "2,FITC-A,PE-A" list that the text segment below ends with;
    // the closing slash is added after the values.
    const std::string spill = "," + spilloverValuesTextWin(fileMatrix);
    base::writeFileAtomically(path, twoEventFcs("/$PAR/2/$TOT/2/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L"
                                                "/$P1N/FITC-A/$P1B/32/$P1R/262144/$P1V/1.0/$P2N/PE-A/$P2B/32/$P2R/"
                                                "262144/$P2V/1.0/$CYT/SelfCheckCytometer/$CYTSN/SC-RESET-1"
                                                "/$SPILLOVER/2,FITC-A,PE-A" +
                                                spill + "/"));
    const std::optional<std::string> bytes = base::readFile(path);
    // Stays empty when the file cannot be read and is reset when the parser throws, so one check
    // covers both.
    std::optional<ParsedFCS> parsed;
    try {
        if (bytes) parsed = FCSParser::parse(*bytes);
    } catch (const std::exception&) {
        parsed.reset();
    }
    if (!parsed) failAndExitWin(f + "FCS読込不可");
    gFilePaths->insert_or_assign("resetorig.fcs", path.string());
    NativeFcsStore::shared()->registerFile("resetorig.fcs", path, parsed->spill);

    const fs::path presetsDir = testDir / "presets";
    setCompPresetDirOverride(presetsDir);
    fs::create_directories(presetsDir, ec);
    gUseAutoComp = true;
    // Model, serial number and voltages are the same three pieces that the key below is made from,
    // and they match $P1V and $P2V in the file. The preset is stored under that key, so changing
    // one of them in one place breaks the match.
    gFileFingerprint->insert_or_assign("resetorig.fcs",
                                       FileFingerprint{"SelfCheckCytometer", "SC-RESET-1", {"1.0", "1.0"}});
    const std::optional<std::string> key = CompMath::presetKey("SelfCheckCytometer", "SC-RESET-1", {"1.0", "1.0"});
    if (!key) failAndExitWin(f + "プリセットキー生成不可");
    CompMath::CompPreset preset;
    preset.savedAt = "2026-09-05T00:00:00Z";
    preset.cyt = "SelfCheckCytometer";
    preset.cytsn = "SC-RESET-1";
    preset.pnvs = {{"$P1V", "1.0"}, {"$P2V", "1.0"}};
    preset.spillover = {{"FITC-A", "PE-A"}, presetMatrix};
    const std::optional<std::string> encoded = preset.encode();
    if (!encoded) failAndExitWin(f + "プリセットのエンコード不可");
    base::writeFileAtomically(compPresetFilePathWin(*key), *encoded);

    // Registration is where the preset is expected to be applied: the store should then hold the
    // preset's matrix while gFileOrigSpill keeps the one from the file. Both are checked below
    // before the reset is tried.
    registerFCSFileWin("resetorig.fcs", path.string(), parsed->spill);
    gSampleNames = docfield::Strings{"resetorig.fcs"};
    gRegisteredSamples = docfield::StringSet{"resetorig.fcs"};
    gFlowWs = FlowWorkspace();
    const std::optional<Spillover> inStore = NativeFcsStore::shared()->spillover("resetorig.fcs");
    const auto orig = gFileOrigSpill->find("resetorig.fcs");
    // A missing entry becomes an empty matrix, which equals neither expected one, so the check
    // fails without a separate test. The matrices are compared exactly, so the values have to
    // survive being written as text and read back.
    const Matrix storeMatrix = inStore ? inStore->mat : Matrix{};
    const Matrix origMatrix = orig != gFileOrigSpill->end() ? orig->second.mat : Matrix{};
    printScenarioLineWin(p + "(1)自動適用後のspill=" + matrixText(storeMatrix) + " (expect " +
                         matrixText(presetMatrix) + ") origSpill=" + matrixText(origMatrix) + " (expect " +
                         matrixText(fileMatrix) + ")");
    if (storeMatrix != presetMatrix || origMatrix != fileMatrix)
        failAndExitWin(f + "前提が崩れている(自動プリセット適用またはgFileOrigSpill捕捉が働いていない)");

    // Opening the editor now fills gCompOrigMat with the preset's matrix, since that is what the
    // store holds. This is confirmed first, because a reset that used gCompOrigMat would then give
    // 0.6 and 0.2 off the diagonal where the file has zeros.
    loadCompReferenceFcsWin(std::string("resetorig.fcs"), std::nullopt);
    printScenarioLineWin(p + "(2)エディタを開いた時点のgCompOrigMat=" + matrixText(gCompOrigMat.get()) + " (expect " +
                         matrixText(presetMatrix) + "=バグの温床)");
    if (gCompOrigMat.get() != presetMatrix) failAndExitWin(f + "前提が崩れている(gCompOrigMatがプリセットでない)");
    resetCompMatrixToFileWin();
    printScenarioLineWin(p + "(3)「FCS既定値に戻す」後のgCompMat=" + matrixText(gCompMat.get()) + " (expect " +
                         matrixText(fileMatrix) + "、プリセット" + matrixText(presetMatrix) + "ではない)");
    // The shared settings are put back before the final check, which is possible because gCompMat
    // is not among them.
    setCompPresetDirOverride(std::nullopt);
    gUseAutoComp = false;
    gFileFingerprint = docfield::Fingerprints{};
    if (gCompMat.get() != fileMatrix)
        failAndExitWin(f + "FCS既定値ではなくプリセットまたは別の値のまま: " + matrixText(gCompMat.get()));
    printScenarioLineWin("UITEST PASS: comp_reset_to_orig");
}

// Needs no file: the editor's state and a fingerprint are set directly, and the preset built from
// them is examined in memory. The two voltages differ, so swapping them between the parameters
// would be noticed.
void scenarioCompExportFingerprintWin(const ScenarioRun&) {
    gCompFileId = std::string("exportfp.fcs");
    gCompSpillNames = docfield::Strings{"FITC-A", "PE-A"};
    gCompMat = Matrix{{1.0, 0.3}, {0.1, 1.0}};
    gFileFingerprint->insert_or_assign("exportfp.fcs",
                                       FileFingerprint{"ExportFPCytometer", "SN-EXPFP-1", {"650", "700"}});
    const CompMath::CompPreset preset = makeCompPresetFromEditorWin("2026-09-05T00:00:00Z");
    std::string pnvs = "[";
    for (auto it = preset.pnvs.begin(); it != preset.pnvs.end(); ++it)
        pnvs += (it == preset.pnvs.begin() ? "\"" : ", \"") + it->first + "\": \"" + it->second + "\"";
    pnvs += "]";
    printScenarioLineWin("UITEST ASSERT comp_export_fingerprint: cyt=" + preset.cyt + " cytsn=" + preset.cytsn +
                         " pnvs=" + pnvs + " (expect ExportFPCytometer/SN-EXPFP-1/[$P1V:650,$P2V:700])");
    // The preset was returned by value and is unaffected by this, so the fingerprint can be
    // dropped before the comparison.
    gFileFingerprint = docfield::Fingerprints{};
    // A missing key yields an empty text, which matches neither voltage and so fails the check
    // below.
    const auto voltage = [&](const std::string& k) {
        const auto it = preset.pnvs.find(k);
        return it == preset.pnvs.end() ? std::string() : it->second;
    };
    if (preset.cyt != "ExportFPCytometer" || preset.cytsn != "SN-EXPFP-1" || voltage("$P1V") != "650" ||
        voltage("$P2V") != "700")
        failAndExitWin("UITEST FAIL comp_export_fingerprint: 装置指紋がJSONへ反映されていない");
    printScenarioLineWin("UITEST PASS: comp_export_fingerprint");
}
