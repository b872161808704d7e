// Several documents in one process: a new document starts empty and does
// not see another one's state, switching back restores every field, a
// background result lands in the document that asked for it, and closing
// one document's windows leaves the process and the other document alive.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

// The three window handles a document may own. A null handle means the document has no such
// window, and openTestDocument then records no owner for it.
struct DocWindows {
    HWND ws = nullptr;
    HWND layout = nullptr;
    HWND comp = nullptr;
};

// Registers a new, empty document owning the windows and makes it current.
// The runner's own document gives its window set up to the first test
// document (the frame and toolbar go with the canvas) and is unregistered,
// so that the registry holds only the documents the scenario opened.
int64_t openTestDocument(const DocWindows& windows) {
    // The counter moves on before anything else runs, so the next document opened gets a different
    // id.
    const int64_t id = gNextDocumentId;
    gNextDocumentId = id + 1;
    gDocuments[id] = std::make_shared<DocumentState>();
    // Earlier owners are noted before their entries are overwritten below. An owner can be noted
    // twice: if one document owned both the workspace and the layout window, its id is pushed for
    // each. The second round then finds no window left to move and nothing left to erase.
    std::vector<int64_t> previousOwners;
    for (HWND h : {windows.ws, windows.layout, windows.comp}) {
        if (!h) continue;
        const auto owner = gWindowOwner.find(h);
        if (owner != gWindowOwner.end() && owner->second != id) previousOwners.push_back(owner->second);
        gWindowOwner[h] = id;
    }
    // Windows beyond the three passed in move along too, such as a frame or a compensation window
    // that the caller left out. This happens before the old document is erased, so no entry of
    // gWindowOwner keeps naming an id that has left gDocuments.
    for (const int64_t previous : previousOwners) {
        for (auto& [h, owner] : gWindowOwner)
            if (owner == previous) owner = id;
        gDocuments.erase(previous);
    }
    // The switch comes before the handles are set, because they are part of what is swapped with
    // the document. Set earlier, they would be stored with the document being left.
    activateDocumentForHwndWin(id);
    gWsHwnd = windows.ws;
    gLayoutHwnd = windows.layout;
    // A missing compensation window leaves gCompHwnd as it is, while the other two handles are
    // taken over even when null.
    if (windows.comp) gCompHwnd = windows.comp;
    return id;
}

// Reads the handles of whichever document is current. As an argument of openTestDocument it is
// evaluated before that function switches documents, so it still sees the runner's windows.
DocWindows runnerWindows(bool withComp) {
    return {gWsHwnd, gLayoutHwnd, withComp ? gCompHwnd.get() : nullptr};
}

// The second window set: three top-level windows of the shell's classes.
DocWindows createSecondWindowSet(const char16_t* ws, const char16_t* layout, const char16_t* comp) {
    DocWindows w;
    w.ws = createScenarioWindowWin(ScenarioWindowShapeWin::workspace, u"OrvantaWorkspace", ws);
    w.layout = createScenarioWindowWin(ScenarioWindowShapeWin::layout, u"OrvantaLayout", layout);
    w.comp = createScenarioWindowWin(ScenarioWindowShapeWin::compensation, u"OrvantaComp", comp);
    // One missing window ends the run here, so callers can use all three handles without testing
    // them.
    if (!w.ws || !w.layout || !w.comp) failAndExitWin("UITEST FAIL: doc1 window creation failed");
    return w;
}

// Appends one annotation to the layout of the current document, so the caller has to make the
// right document current first. Without a layout document it returns without a word, and the
// missing shape shows up later as "nil" in printRestored.
void addShape(const std::string& type, double x, double y, double w, double h, const std::string& fill) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Annotation a;
    a.id = doc->nextAnnotationId();
    a.type = type;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.fillColor = fill;
    // The edit is made on a local layout; the list has to be put back into it and the layout
    // committed, or the document would not see the new shape.
    Layout layout = doc->currentLayout();
    SharedList<Annotation> annots = layout.annotsList();
    annots.push_back(a);
    layout.annots = annots;
    doc->commitCurrentLayout(layout);
}

// "(expect …)" of the path and sample lines: the value quoted with its
// backslashes doubled, as a quoted string is written.
std::string quotedEscaped(const std::string& text) {
    // For example C:\doc0.ridu comes out as "C:\\doc0.ridu" with the quotes included; a quote
    // inside the text gets a backslash as well.
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Prints the current document's path, sample names and first annotation next to the wanted values.
// It compares nothing and does not end the run; the verdict lies in the printed line. The current
// path is printed as it stands and the wanted one escaped, so a matching pair still differs in its
// doubled backslashes.
void printRestored(const std::string& label, const std::string& path, const std::string& sample,
                   const std::string& type, const std::string& fill) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::optional<Annotation> first;
    if (doc) {
        const Layout layout = doc->currentLayout();
        const SharedList<Annotation> annots = layout.annotsList();
        // Stays empty for a document without a layout or without shapes, and the type and colour
        // then print as "nil".
        if (!annots.empty()) first = annots.front();
    }
    printScenarioLineWin("UITEST ASSERT multi_doc_independent: " + label + " gRiduPath=\"" + gRiduPath.get() +
                         "\"(expect " + quotedEscaped(path) + ") gSampleNames=" + scenarioList(gSampleNames.get()) +
                         "(expect " + scenarioList(std::vector<std::string>{sample}) +
                         ") annot.type=" + (first && first->type ? *first->type : std::string("nil")) +
                         "(expect " + type + ") fillColor=" +
                         (first && first->fillColor ? *first->fillColor : std::string("nil")) + "(expect " + fill +
                         ")");
}

std::string handleDescription(HWND h) {
    if (!h) return "nil";
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(h));
    return std::string("Optional(") + text + ")";
}

// Background builds travel the real way while this is alive; the runner's
// wait-on-the-spot comes back with it, also when the scenario ends early.
struct AsyncBackgroundJobs {
    // The destructor sets the flag to true rather than to an earlier value, so this guard belongs
    // where headless mode was on before. Copying is ruled out because a copy's destructor would
    // switch the mode back while the first guard is still in use.
    AsyncBackgroundJobs() { gHeadlessMode = false; }
    ~AsyncBackgroundJobs() { gHeadlessMode = true; }
    AsyncBackgroundJobs(const AsyncBackgroundJobs&) = delete;
    AsyncBackgroundJobs& operator=(const AsyncBackgroundJobs&) = delete;
};

}  // namespace

// Fills a set of per-document globals in document A, opens B and lists those that still show A's
// values, then returns to A and checks that they all came back. A global added to this test needs
// three places: a value here, a leak check and a restore check.
void scenarioMultiDocStateCoverageWin(const ScenarioRun&) {
    const int64_t a = openTestDocument(runnerWindows(false));
    ensureDefaultLayoutDocWin();
    // A push followed by an undo leaves one gate step to redo, so the ledger holds something that
    // a fresh one lacks.
    gWsUndoLedger->pushGate(GateModelOps::GateSnapshot{});
    gWsUndoLedger->undoGate(GateModelOps::GateSnapshot{});
    // Each value from here on differs from what a new document is expected to hold, for instance
    // 42 against -1 for the bounds revision. Using a default here would make its leak check pass
    // for nothing.
    gLegendPanels.get() = {LegendPanelState{1, "L2", 10, 20}};
    gPlotSettingsUndoDepthWin.get() = {{7, 3}};
    gAxisParamSessionKeyWin = std::string("docA-axis");
    gCompPopId = std::string("popA");
    gCompTot = 1234;
    gLayoutContentBoundsCache = CGRect(1, 2, 3, 4);
    gLayoutContentBoundsAnnotRev = 42;
    gPlotSettingsActiveField.get() = {{1, "gamma"}};
    gTextEditClickCandidateId = std::string("aA");
    gMultiRotateBaseRotation = 45.0;

    // Document B needs no windows, since only its state is looked at; the workspace and layout
    // handles are null while it is current.
    openTestDocument(DocWindows{});
    std::vector<std::string> leaks;
    if (gWsUndoLedger->canRedo()) leaks.push_back("gWsUndoLedger.canRedo");
    if (!gPlotSettingsUndoDepthWin->empty()) leaks.push_back("gPlotSettingsUndoDepthWin");
    if (gAxisParamSessionKeyWin.get()) leaks.push_back("gAxisParamSessionKeyWin");
    if (!gLegendPanels->empty()) leaks.push_back("gLegendPanels");
    if (gCompPopId.get()) leaks.push_back("gCompPopId");
    if (gCompTot != 0) leaks.push_back("gCompTot");
    if (gLayoutContentBoundsCache.get() != CGRect()) leaks.push_back("gLayoutContentBoundsCache");
    if (gLayoutContentBoundsAnnotRev != -1) leaks.push_back("gLayoutContentBoundsAnnotRev");
    if (!gPlotSettingsActiveField->empty()) leaks.push_back("gPlotSettingsActiveField");
    if (gTextEditClickCandidateId.get()) leaks.push_back("gTextEditClickCandidateId");
    if (gMultiRotateBaseRotation != 0) leaks.push_back("gMultiRotateBaseRotation");
    printScenarioLineWin("UITEST ASSERT multi_doc_state_coverage: 文書B側で漏れている項目=" + scenarioList(leaks) +
                         " (expect [])");
    // The line with the list is printed before this test, so the output names the leaking items on
    // a failure too.
    if (!leaks.empty())
        failAndExitWin("UITEST FAIL: multi_doc_state_coverage DocumentState 登録漏れ " + scenarioList(leaks));

    activateDocumentForHwndWin(a);
    const WsUndoLedgerWin& ledger = gWsUndoLedger;
    const auto depth = gPlotSettingsUndoDepthWin->find(7);
    const auto field = gPlotSettingsActiveField->find(1);
    // The order of the terms matters: redoOrder is tested for being empty before back() is called,
    // and both iterators are compared with end() before they are read.
    const bool restored =
        ledger.redoG().size() == 1 && !ledger.redoOrder().empty() && ledger.redoOrder().back() == WsUndoKind::gate &&
        depth != gPlotSettingsUndoDepthWin->end() && depth->second == 3 &&
        gAxisParamSessionKeyWin.get() == std::optional<std::string>("docA-axis") && gLegendPanels->size() == 1 &&
        gCompPopId.get() == std::optional<std::string>("popA") && gCompTot == 1234 &&
        gLayoutContentBoundsCache.get() == CGRect(1, 2, 3, 4) && gLayoutContentBoundsAnnotRev == 42 &&
        field != gPlotSettingsActiveField->end() && field->second == "gamma" &&
        gTextEditClickCandidateId.get() == std::optional<std::string>("aA") && gMultiRotateBaseRotation == 45.0;
    printScenarioLineWin("UITEST ASSERT multi_doc_state_coverage: 文書Aへ戻して全項目が復元=" + scenarioValue(restored) +
                         " (expect true)");
    if (!restored) failAndExitWin("UITEST FAIL: multi_doc_state_coverage 復元されていない");
    printScenarioLineWin("UITEST PASS: multi_doc_state_coverage");
}

// Part A gives two documents different contents and switches between them. Part B starts a
// background build in doc1, leaves for doc0 and waits for the result. Apart from failed window
// creation and missing fixtures, mismatches are only printed.
void scenarioMultiDocIndependentWin(const ScenarioRun& run) {
    const int64_t doc0 = openTestDocument(runnerWindows(true));
    ensureDefaultLayoutDocWin();
    gRiduPath = std::string("C:\\doc0.ridu");
    gSampleNames.get() = {"doc0_sample.fcs"};
    addShape("rect", 10, 10, 50, 50, "#FF0000");
    // Kept for part B, which checks that doc0 still shows its own workspace window after the build
    // has finished.
    const HWND doc0Ws = gWsHwnd;

    const DocWindows second = createSecondWindowSet(u"Doc2WS", u"Doc2Layout", u"Doc2Comp");
    const int64_t doc1 = openTestDocument(second);
    // Printed before ensureDefaultLayoutDocWin runs for this document, as the line expects
    // gLayoutDoc to be still null.
    printScenarioLineWin("UITEST ASSERT multi_doc_independent: (A-1)新規文書2は空 gRiduPath=\"" + gRiduPath.get() +
                         "\"(expect \"\") gSampleNames=" + scenarioList(gSampleNames.get()) +
                         "(expect []) gLayoutDoc==nil=" + scenarioValue(gLayoutDoc.get() == nullptr) +
                         "(expect true)");
    ensureDefaultLayoutDocWin();
    // Path, sample, shape and colour all differ from those of doc0, so a mix-up shows in whichever
    // field it hits.
    gRiduPath = std::string("C:\\doc1.ridu");
    gSampleNames.get() = {"doc1_sample.fcs"};
    addShape("ellipse", 20, 20, 30, 30, "#00FF00");
    const HWND doc1Ws = gWsHwnd;

    activateDocumentForHwndWin(doc0);
    printRestored("(A-2)doc0復元", "C:\\doc0.ridu", "doc0_sample.fcs", "rect", "#FF0000");
    activateDocumentForHwndWin(doc1);
    printRestored("(A-3)doc1復元", "C:\\doc1.ridu", "doc1_sample.fcs", "ellipse", "#00FF00");

    // The windows paint once, as they would have under the message loop by
    // the time a user acts; what is pumped below is then the build's result
    // and what it causes.
    pumpQueuedMessagesWin();
    // Whatever the pumped messages made current, the samples and the gate that follow must go into
    // doc1.
    activateDocumentForHwndWin(doc1);
    const std::vector<std::string> names = writeFixtureSampleSetWin((run.outDir / "fcs_doc1").string());
    if (names.empty()) failAndExitWin("UITEST FAIL: multi_doc_independent no fixture samples");
    // Has to exist before the gate is added, so that the build this causes takes the background
    // way. It stays in force until the scenario returns.
    const AsyncBackgroundJobs async;
    const std::string sample = names.front();
    const std::string gateId =
        addRectGateWin(sample, 0, 1, false, 0, 200000, 0, 50000, std::nullopt, "MDGate", true, true, true);

    // Leaving doc1 while its build is pending is the point of part B: the result has to find doc1
    // although doc0 is current.
    activateDocumentForHwndWin(doc0);
    // Searches the rows of the current document, so it finds the gate only once doc1 is current
    // again. Sample rows are skipped first because std::get throws on a row that holds another
    // kind. The pointer refers into the row list and is used up before the next switch.
    const auto finishedRow = [&]() -> const GateTreeRow* {
        for (const GateTreeRow& row : gGateTreeRows.get()) {
            if (row.isSample()) continue;
            const auto& g = std::get<GateTreeRow::Gate>(row.kind);
            if (g.fileName == sample && g.gateId == gateId) return &row;
        }
        return nullptr;
    };
    const PumpWait wait = pumpUntilGatePctReadyWin(doc1, gateId, 5.0);
    const GateTreeRow* row = finishedRow();
    // A count of -1 stands for a row that was not found.
    printScenarioLineWin("UITEST ASSERT multi_doc_independent: (B-1)doc1非同期完了=" + scenarioValue(wait.held) +
                         " pumped=" + std::to_string(wait.pumped) + " 完了後アクティブ文書=doc1へ自動復帰=" +
                         scenarioValue(gActiveDocumentId == std::optional<int64_t>(doc1)) +
                         " pctParent!=nil(=実計算完了)=" + scenarioValue(row && row->pctParent.has_value()) +
                         " count=" + std::to_string(row ? row->count : -1) +
                         "(参考値・合成データのgate一致件数、#41の検証観点はpctParent) (expect true・pumped>=1・true・true)");

    // No sample or gate was added through doc0 after its creation, so a row seen here would have
    // come from doc1.
    activateDocumentForHwndWin(doc0);
    printScenarioLineWin("UITEST ASSERT multi_doc_independent: (B-2)doc0無傷 gGateTreeRows.isEmpty=" +
                         scenarioValue(gGateTreeRows->empty()) +
                         "(expect true=doc1の非同期結果が漏れていない) gWsHwnd一致=" +
                         scenarioValue(gWsHwnd.get() == doc0Ws) + "(expect true)");
    printScenarioLineWin("UITEST DEBUG multi_doc_independent: doc1WsHwnd=" + handleDescription(doc1Ws) +
                         "(参考・doc0WsHwndと異なる実HWNDであること自体が複数文書対応の証跡)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_multi_doc_independent", 1400, 900);
}

// Opens two documents, closes the workspace window of the second through its own message handling,
// and prints whether the first is still registered and usable. The printed values are not compared
// in code.
void scenarioMultiDocCloseOneWin(const ScenarioRun& run) {
    const int64_t closeDoc0 = openTestDocument(runnerWindows(true));
    ensureDefaultLayoutDocWin();
    gRiduPath = std::string("C:\\closeDoc0.ridu");
    gWsDirty = false;

    const DocWindows second = createSecondWindowSet(u"CloseDoc1WS", u"CloseDoc1Layout", u"CloseDoc1Comp");
    const int64_t closeDoc1 = openTestDocument(second);
    ensureDefaultLayoutDocWin();
    gRiduPath = std::string("C:\\closeDoc1.ridu");
    gWsDirty = false;

    const size_t before = gDocuments.size();
    // SendMessageW returns only after the window procedure has handled WM_CLOSE, so the count can
    // be read on the next line without pumping messages.
    SendMessageW(second.ws, WM_CLOSE, 0, 0);
    const size_t after = gDocuments.size();
    // The expected 2 rests on openTestDocument having unregistered the runner's document; the two
    // opened above are then the only ones.
    printScenarioLineWin(
        "UITEST ASSERT multi_doc_close_one: close後もプロセス生存(このprintが出力されること自体が証跡)=true docCount " +
        std::to_string(before) + "→" + std::to_string(after) + "(expect 2→1) closeDoc1がgDocumentsから除去=" +
        scenarioValue(!gDocuments.count(closeDoc1)) + "(expect true) closeDoc1がgWindowOwnerから除去=" +
        scenarioValue(!gWindowOwner.count(second.ws)) + "(expect true) closeDoc0は健在=" +
        scenarioValue(gDocuments.count(closeDoc0) > 0) + "(expect true)");

    // The survivor is made current explicitly, so the path printed next is the one stored with it.
    activateDocumentForHwndWin(closeDoc0);
    printScenarioLineWin("UITEST ASSERT multi_doc_close_one: 生存文書へ切替後 gRiduPath=\"" + gRiduPath.get() +
                         "\"(expect " + quotedEscaped("C:\\closeDoc0.ridu") + ") gActiveDocumentId==closeDoc0Id=" +
                         scenarioValue(gActiveDocumentId == std::optional<int64_t>(closeDoc0)) + "(expect true)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_multi_doc_close_one", 1400, 900);
}
