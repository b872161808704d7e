/*
 * Turns layout commands into document edits and shows their outcome to the user. The layout
 * document does the geometry and answers with an outcome, which the functions here turn into a
 * redraw, a message box or both. A repair row travels from showRepairMenuWin through WM_COMMAND to
 * applyRepairMenuChoiceWin, which runs the edit or opens an adjust panel. The object finder lives
 * in gObjectFinderPanel: opening fills it, hit tests measure it, ticks change it and closing
 * empties it. Plot settings pass through gPlotFormatClipboard, so a paste does nothing until a
 * copy has filled it.
 */
#include "OrvantaWinApp/layoutinput/ObjectOps.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/plot/PlotFormat.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

// A message box over the layout window; skipped without one.
void tell(const std::string& title, const std::string& text, UINT flags) {
    const HWND owner = gLayoutHwnd;
    if (!owner) return;
    const std::u16string body = base::utf8ToUtf16(text);
    const std::u16string caption = base::utf8ToUtf16(title);
    MessageBoxW(owner, body.c_str(), caption.c_str(), flags);
}

// Marks the whole client area for repainting without erasing the background. The paint itself
// comes later through the message loop, so several calls in a row are cheap.
void invalidateLayout() {
    if (const HWND hwnd = gLayoutHwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

// Falls back to 96, the Windows DPI at 100 % scaling, while no system value is set. Opening and
// hit testing both take the DPI from here, so the panel is measured the same way each time.
int64_t finderDpi() { return gSystemDpi > 0 ? gSystemDpi : 96; }

// The identifier carries the row: row 7 becomes 6300 + 7 = 6307, and the receiver subtracts the
// base again.
void appendRepairRow(HMENU menu, int64_t row, bool grayed, const std::string& label) {
    AppendMenuW(menu, MF_STRING | (grayed ? MF_GRAYED : 0u), static_cast<UINT_PTR>(kRepairMenuCommandBase + row),
                base::utf8ToUtf16(label).c_str());
}

}  // namespace

// ----- Union and decomposition ---------------------------------------------------------------------

void unionOrDecomposeSelectionWin(const std::string& mode, const std::shared_ptr<LayoutDoc>& doc, HWND owner) {
    if (!doc) return;
    const LayoutDoc::VectorBooleanResult result = doc->applyVectorBoolean(mode);
    using Kind = LayoutDoc::VectorBooleanResult::Kind;
    // A committed edit redraws even without an owner, which is needed only for the warning box
    // below.
    if (result.kind == Kind::committed) {
        redrawLayoutAfterEdit(true);
        return;
    }
    if (!owner) return;
    std::string text;
    switch (result.kind) {
        case Kind::bezierPairFailed:
            text = AppLocalization::lookup("ベジェ曲線を保ったまま処理できませんでした。交点計算を確認してください");
            break;
        case Kind::ineligible: text = AppLocalization::lookup("重なったベクターオブジェクトを2つ以上選択してください"); break;
        case Kind::noContourFound: text = AppLocalization::lookup("変換できる輪郭が見つかりませんでした"); break;
        case Kind::committed: return;
    }
    // A mode other than "union" gets the decomposition title.
    const std::string title =
        mode == "union" ? AppLocalization::lookup("オブジェクト合体") : AppLocalization::lookup("オブジェクト分解");
    const std::u16string body = base::utf8ToUtf16(text);
    const std::u16string caption = base::utf8ToUtf16(title);
    MessageBoxW(owner, body.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// ----- Repair menu --------------------------------------------------------------------------------

void showRepairMenuWin(HWND owner, POINT screenPoint) {
    // The local shared pointer keeps the document alive while the menu runs its own message loop.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!owner || !doc) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Rows 1 and 2 work on images only, so both depend on this one test. Rows 0, 3, 4 and 5 stay
    // enabled whatever is selected and answer an unsuitable selection with a message box once
    // chosen.
    const bool noImage = doc->selectedImageIds().empty();
    appendRepairRow(menu, 0, false, AppLocalization::lookup("PDF修正: 重なったオブジェクトの集約"));
    appendRepairRow(menu, 1, noImage, AppLocalization::lookup("画像修正: 明度、コントラスト調整"));
    appendRepairRow(menu, 2, noImage, AppLocalization::lookup("白色修正: 白色の透明化"));
    appendRepairRow(menu, 3, false, AppLocalization::lookup("ベクターオブジェクト合体"));
    appendRepairRow(menu, 4, false, AppLocalization::lookup("ベクターオブジェクト分解"));
    appendRepairRow(menu, 5, false, AppLocalization::lookup("ポリゴンを四角形化"));
    appendRepairRow(menu, 6, false, AppLocalization::lookup("ポリゴンをベジェ化"));
    appendRepairRow(menu, 7, doc->selectedTwoPointPolygons().empty(), AppLocalization::lookup("２点ポリゴンを直線化"));
    appendRepairRow(menu, 8, doc->selectedDrawableAnnotations().empty(),
                    AppLocalization::lookup("選択ベクターをPNG画像に変換"));
    appendRepairRow(menu, 9, doc->selectedIds().empty(), AppLocalization::lookup("透過度の設定"));
    // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND instead of as the return
    // value. The call returns once the menu has closed, so the menu can be destroyed right after
    // it.
    TrackPopupMenu(menu, TPM_LEFTBUTTON, screenPoint.x, screenPoint.y, 0, owner, nullptr);
    DestroyMenu(menu);
}

// The case numbers must match the rows appended in showRepairMenuWin: identifier 6303 arrives as
// row 3 and starts the union. The document and window are read afresh because the command arrives
// separately from the building of the menu.
void applyRepairMenuChoiceWin(int64_t row) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const HWND hwnd = gLayoutHwnd;
    if (!doc || !hwnd) return;
    switch (row) {
        case 0: repairOverlappingPDFShapesWin(); break;
        case 1: openAdjustPanelWin(AdjustKind::imageTone); break;
        case 2: openAdjustPanelWin(AdjustKind::imageWhite); break;
        case 3: unionOrDecomposeSelectionWin("union", doc, hwnd); break;
        case 4: unionOrDecomposeSelectionWin("decompose", doc, hwnd); break;
        case 5: polygonsToRectanglesWin(); break;
        case 6: openAdjustPanelWin(AdjustKind::polygonBezier); break;
        case 7: twoPointPolygonsToLinesWin(); break;
        case 8: openAdjustPanelWin(AdjustKind::vectorToPng); break;
        case 9: openAdjustPanelWin(AdjustKind::opacity); break;
        default: break;
    }
}

// ----- Repairs and conversions ------------------------------------------------------------------

void repairOverlappingPDFShapesWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const LayoutDoc::PdfRepairOutcome outcome = doc->repairPdfShapes();
    using Kind = LayoutDoc::PdfRepairOutcome::Kind;
    // Each outcome fills in its own text. An outcome kind added later without a case here would
    // show a box with a title and an empty body.
    std::string text;
    switch (outcome.kind) {
        case Kind::repaired:
            // The redraw is requested before the message box, which blocks until the user
            // dismisses it.
            redrawLayoutAfterEdit(true);
            text = AppLocalization::format("PDF図形を修復しました（%@件）", outcome.count);
            break;
        case Kind::noSelection: text = AppLocalization::lookup("修復するPDFグループを選択してください"); break;
        case Kind::noRepairablePolygons: text = AppLocalization::lookup("修復できる重複ポリゴンがありません"); break;
        case Kind::nothingChanged:
            redrawLayoutAfterEdit(true);
            text = AppLocalization::lookup("修復できる重複図形は見つかりませんでした");
            break;
    }
    tell(AppLocalization::lookup("PDF形状修復"), text, MB_OK | MB_ICONINFORMATION);
}

void polygonsToRectanglesWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const LayoutDoc::ConvertPolygonRectsOutcome outcome = doc->convertPolygonsToRects();
    using Kind = LayoutDoc::ConvertPolygonRectsOutcome::Kind;
    std::string text;
    switch (outcome.kind) {
        case Kind::converted:
            redrawLayoutAfterEdit(true);
            text = AppLocalization::format("ポリゴンを四角形へ変換しました（%@件）", outcome.count);
            break;
        // Polygons were selected but none qualified. This case redraws as well, while an empty
        // selection leaves the page as it is.
        case Kind::noneMatched:
            redrawLayoutAfterEdit(true);
            text = AppLocalization::lookup("変換できる枠ポリゴンがありませんでした");
            break;
        case Kind::noPolygonsSelected: text = AppLocalization::lookup("変換するポリゴンを選択してください"); break;
    }
    tell(AppLocalization::lookup("ポリゴンを四角形化"), text, MB_OK | MB_ICONINFORMATION);
}

void twoPointPolygonsToLinesWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const int64_t converted = doc->convertTwoPointPolygonsToLines();
    std::string text;
    // The count serves as the outcome: zero means nothing was converted, so there is no redraw and
    // only the hint is shown.
    if (converted < 1) {
        text = AppLocalization::lookup("変換できる2点のポリゴン（線）が選択されていません");
    } else {
        redrawLayoutAfterEdit(true);
        text = AppLocalization::format("2点のポリゴンを直線に変換しました（%@件）", converted);
    }
    tell(AppLocalization::lookup("２点ポリゴンを直線化"), text, MB_OK | MB_ICONINFORMATION);
}

// ----- Object finder --------------------------------------------------------------------------------

void openObjectFinderWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // Read before the search because it is used twice: it picks the explanation when no groups are
    // found, and it is stored in the panel state.
    const bool nothingSelected = doc->selectedIds().empty();
    std::vector<ObjectFinder::Group> groups = doc->findSimilarObjects();
    if (groups.empty()) {
        const std::string text = nothingSelected
                                     ? AppLocalization::lookup("検索対象となる図形・文字オブジェクトがありません")
                                     : AppLocalization::lookup("まず複数の図形・文字オブジェクトを選択してください");
        tell(AppLocalization::lookup("オブジェクト検索"), text, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The state starts at 0, 0 because its position depends on the panel height, and the height
    // can only be measured from a state that already holds the groups.
    ObjectFinderPanelState state(0, 0, std::move(groups), nothingSelected);
    // The height decides where the panel fits; glyphs play no part in it.
    const int64_t dpi = finderDpi();
    const float height = buildObjectFinderPanel(state, nullptr, dpi).height;
    const auto [x, y] = placeFloatingPanelWin(doc, objectFinderPanelWidth(dpi), height);
    state.x = x;
    state.y = y;
    // Replaces the state of a panel that is already open, so there is at most one finder.
    gObjectFinderPanel = std::move(state);
    invalidateLayout();
}

std::optional<UIHit> objectFinderHitAtWin(float x, float y) {
    const std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel;
    if (!panel) return std::nullopt;
    const int64_t dpi = finderDpi();
    // The panel is laid out again for each test, so the hit areas follow the current state and no
    // cached copy can go stale.
    const ObjectFinderPanel built = buildObjectFinderPanel(*panel, nullptr, dpi);
    // The left and top edges belong to the panel, the right and bottom edges do not. The hit areas
    // below follow the same rule, so two that touch never both claim a point.
    if (x < panel->x || x >= panel->x + objectFinderPanelWidth(dpi) || y < panel->y || y >= panel->y + built.height)
        return std::nullopt;
    // Hit areas are relative to the panel's corner: with the panel at x = 100, a click at 130 is
    // tested as 30.
    const float px = x - panel->x;
    const float py = y - panel->y;
    for (auto hit = built.hits.rbegin(); hit != built.hits.rend(); ++hit) {
        if (px >= hit->x && px < hit->x + hit->w && py >= hit->y && py < hit->y + hit->h) return *hit;
    }
    return std::nullopt;
}

void toggleObjectFinderGroupWin(const std::string& key) {
    std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel;
    if (!panel) return;
    // erase returns how many keys it removed. Zero means the group was not ticked, so it is ticked
    // now; otherwise the erase has already unticked it.
    if (!panel->checked.erase(key)) panel->checked.insert(key);
    invalidateLayout();
}

void clearObjectFinderChecksWin() {
    std::optional<ObjectFinderPanelState>& panel = gObjectFinderPanel;
    if (!panel) return;
    panel->checked.clear();
    invalidateLayout();
}

void selectCheckedFinderGroupsWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Works on a copy, so the ticks and groups stay intact even if the global panel changes during
    // the calls below.
    const std::optional<ObjectFinderPanelState> panel = gObjectFinderPanel;
    if (!doc || !panel) return;
    if (doc->selectFinderGroups(panel->checked, panel->groups) < 1) {
        tell(AppLocalization::lookup("オブジェクト検索"), AppLocalization::lookup("少なくとも1つチェックしてください"),
             MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The selection has changed, so the annotation geometry and the selection overlay are rebuilt
    // before the redraw is requested. The panel closes last, after its groups have been used.
    rebuildAnnotGeom();
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
    closeObjectFinderWin();
}

void closeObjectFinderWin() {
    gObjectFinderPanel = std::nullopt;
    invalidateLayout();
}

// Only stores the state. Unlike toggling, clearing and closing it requests no repaint, so the
// caller has to do that.
void setObjectFinderPanelWin(std::optional<ObjectFinderPanelState> panel) { gObjectFinderPanel = std::move(panel); }

bool objectFinderDragActiveWin() { return gOFDragActive; }
void setObjectFinderDragActiveWin(bool active) { gOFDragActive = active; }
float objectFinderDragOffXWin() { return gOFDragOffX; }
float objectFinderDragOffYWin() { return gOFDragOffY; }
void setObjectFinderDragOffsetWin(float x, float y) {
    gOFDragOffX = x;
    gOFDragOffY = y;
}

// ----- Plot display settings --------------------------------------------------------------------

void copyPlotFormatWin(const std::string& itemId) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // An unknown item leaves the earlier clipboard content in place.
    if (const std::optional<PlotItem> item = doc->plotItem(itemId))
        gPlotFormatClipboard = PlotFormat::fromPlotItem(*item);
}

void pastePlotFormatWin(const std::string& itemId) {
    const std::optional<PlotFormat> format = gPlotFormatClipboard;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!format || !doc) return;
    // samples and before are gathered from these targets ahead of the edit. Two plots of the same
    // file give one sample but two entries in before, so that file is refreshed once while each
    // plot is still compared.
    const std::vector<std::string> targets = doc->plotSettingsTargetIds(itemId);
    std::vector<std::string> samples;
    std::vector<std::optional<PlotItem>> before;
    for (const std::string& id : targets) {
        std::optional<PlotItem> item = doc->plotItem(id);
        if (item && item->fileId && std::find(samples.begin(), samples.end(), *item->fileId) == samples.end())
            samples.push_back(*item->fileId);
        // Missing items are stored as empty entries too, which keeps before[i] in step with
        // targets[i].
        before.push_back(std::move(item));
    }
    // The undo step has to be taken before the settings are applied, so that it holds the old
    // state.
    doc->pushUndo();
    // The document answers true for every target it found, also when the
    // settings were already those; only a real difference keeps the step.
    bool changed = doc->applyPlotFormat(*format, targets);
    if (changed) {
        changed = false;
        // Stops at the first plot that differs from its earlier copy. With no targets nothing
        // differs, and the step is taken back.
        for (size_t i = 0; i < targets.size() && !changed; ++i) changed = doc->plotItem(targets[i]) != before[i];
    }
    if (!changed) {
        doc->revertToLastUndo();
        return;
    }
    for (const std::string& sample : samples) refreshLayoutItemsForFile(sample);
    invalidateLayout();
}

// ----- The selection as a PDF file ---------------------------------------------------------------

void saveSelectedObjectsPDFWin(const std::optional<std::vector<uint8_t>>& bytes) {
    const HWND owner = gLayoutHwnd;
    // Missing and empty bytes are treated alike: the user gets a warning and no save dialog opens.
    if (!bytes || bytes->empty()) {
        tell(AppLocalization::format("%@書き出し", std::string("PDF")),
             AppLocalization::lookup("選択範囲には書き出す内容がありません。"), MB_OK | MB_ICONWARNING);
        return;
    }
    const std::optional<std::string> path =
        saveDialogWithFilterWin(owner, "selected_objects.pdf", "PDF Document", "pdf");
    if (!path) return;
    // The view borrows the bytes without copying them, which holds because the caller's vector
    // outlives the write.
    const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Success is silent; only a failed write goes on to the error box.
    if (base::writeFileAtomically(std::filesystem::path(*path), data)) return;
    tell("Orvanta", AppLocalization::lookup("ファイルを書き込めませんでした。"), MB_OK | MB_ICONERROR);
}
