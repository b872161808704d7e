// The native edit fields laid over the layout toolbar: a click on a slot
// focuses its control, typing shows live through the field's live state
// while the model waits for the commit, and the same live display for the
// colour picker's RGB field and a layout tab's rename.

#include <cmath>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/scenarios/ColorPickerScenarios.h"
#include "OrvantaWinApp/scenarios/FieldControlScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Layout units per centimetre, 96 / 2.54. A width of 96 units therefore shows as 2.54 in the W
// field.
constexpr double kDesignPerCm = 37.795275590551185;

// Writes 3 as "Optional(3)" and a missing value as "nil", so that the two stay distinct in the
// log.
std::string optInt(const std::optional<int64_t>& v) { return v ? "Optional(" + std::to_string(*v) + ")" : "nil"; }

std::string liveDescription(const std::optional<FieldLiveState>& s) {
    if (!s) return "nil";
    return "Optional(FieldLiveState(text: \"" + s->text + "\", isEditing: " + scenarioValue(s->isEditing) +
           ", caretPos: " + optInt(s->caretPos) + ", selStart: " + optInt(s->selStart) + ", selEnd: " +
           optInt(s->selEnd) + "))";
}

// Derives the toolbar state anew on each call, so a read after a keystroke shows what the toolbar
// would draw now. Nothing is returned when the state has no entry for the id.
std::optional<FieldLiveState> toolbarField(const std::string& id) {
    const LayoutSelUIState state = layoutToolbarStateFromSelectionWin();
    const auto it = state.fieldTexts.find(id);
    return it == state.fieldTexts.end() ? std::nullopt : std::optional(it->second);
}

// Uses find so that asking for an unknown control does not add an empty entry to the shared map.
HWND fieldWindow(int64_t controlId) {
    const auto it = gFieldHwnds->find(controlId);
    return it == gFieldHwnds->end() ? nullptr : it->second;
}

// With everything selected, the next typed character replaces the old text instead of joining it.
void selectAll(HWND edit) { SendMessageW(edit, EM_SETSEL, 0, -1); }
// SendMessageW returns after the edit's window procedure has handled the key, so the outcome of
// the commit can be checked on the next line.
void pressEnter(HWND edit) { SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0); }

// The test rectangle appended to the page, selected and drawn.
Annotation placeTestRect(LayoutDoc& doc) {
    // The checks below depend on these numbers: the width 96 must show as 2.54, and the stroke 2.0
    // must show in the line width field.
    const Annotation rect = rectAnnotationWin(doc, 200, 150, 96, 48, "#000000", 2.0);
    Layout layout = doc.currentLayout();
    std::vector<Annotation> annots = layout.annotsList().toVector();
    annots.push_back(rect);
    layout.setAnnotsList(SharedList<Annotation>(annots));
    doc.commitCurrentLayout(layout);
    doc.setSel(*rect.id);
    redrawLayoutAfterEdit(true);
    return rect;
}

}  // namespace

// Proves the path from a real mouse click on a drawn slot to a focused edit control, then types
// into the control to show that the focus is usable.
void scenarioFieldClickFocusWin(const ScenarioRun& run) {
    const std::string f = "UITEST FAIL field_click_focus: ";
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin(f + "no doc");
    placeTestRect(*doc);
    // The rectangle is already selected and the size is set before the chrome is built, because
    // the loop takes its click targets from the hits of that build.
    gSwapW = 1400;
    gSwapH = 900;
    buildLayoutChromeTile();

    // Ties the id of a drawn slot to the control that should gain focus when it is clicked; the
    // label is only for messages.
    struct Field {
        std::string hit;
        int64_t control;
        std::string label;
    };
    // The W slot depends on the selection, while zoom is always shown, so both kinds are covered.
    // Zoom comes last because the typing below needs it focused.
    for (const Field& field : {Field{"lt:w", ID_FLD_W, "W(選択依存)"}, Field{"lt:zoom", ID_FLD_ZOOM, "ズーム%(常時表示)"}}) {
        const std::optional<UIHit> hit = findHitById(gLayoutChrome->hits, field.hit);
        if (!hit)
            failAndExitWin(f + "chromeに" + field.hit + "のヒットが無い(欄が描かれず、syncLayoutFieldControlsがSW_HIDEし続ける状態)");
        // Clears the record and moves the focus away, so the id found after the click cannot be
        // left over from the previous round.
        gFieldEditingId = std::nullopt;
        SetFocus(gLayoutHwnd);
        // Clicks the middle of the slot: with x = 100 and w = 60 the click lands at 130.
        const int32_t x = truncateToInt32Win(hit->x + 0.5 * hit->w), y = truncateToInt32Win(hit->y + 0.5 * hit->h);
        sendLButtonDownWin(gLayoutHwnd, x, y);
        sendLButtonUpWin(gLayoutHwnd, x, y);
        if (gFieldEditingId.get() != std::optional<int64_t>(field.control))
            failAndExitWin(f + field.label + "欄を実クリックしてもgFieldEditingId=" + optInt(gFieldEditingId.get()) +
                           " (expect " + std::to_string(field.control) + ")。クリック→EDITフォーカスの配線が失われている");
        printScenarioLineWin("UITEST ASSERT field_click_focus: " + field.label + "欄の実クリックでgFieldEditingId=" +
                             std::to_string(field.control) + " — カーソルが入る");
    }
    const HWND zoom = fieldWindow(ID_FLD_ZOOM);
    if (!zoom) failAndExitWin(f + "no zoom hwnd");
    // No selection is made here, so the exact text 150 checked below also requires that the typed
    // digits replaced the old zoom value.
    sendTextCharsWin(zoom, "150");
    const std::optional<FieldLiveState> live = toolbarField("lt:zoom");
    if (!live || live->text != "150" || !live->isEditing)
        failAndExitWin(f + "実クリック→打鍵後のズーム欄=" + liveDescription(live) + " (expect text=150 isEditing=true)");
    printScenarioLineWin("UITEST ASSERT field_click_focus: 実クリック直後の打鍵が反映(=" + live->text + ") — 数値を変更できる");
    dumpLayoutRenderRGBAWin(run.outDir, "00_field_click_focus", 1400, 900);
}

// Runs the same idea through several editors in turn: typing must show in the live state at once,
// while the model changes only on commit. The parts share one rectangle, so their order matters:
// each starts from the selection and focus set just before it.
void scenarioFieldValueLiveDisplayWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT field_value_live_display: ";
    const std::string f = "UITEST FAIL field_value_live_display: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation rect = placeTestRect(*doc);
    const std::string id = *rect.id;
    // Looks the rectangle up by id on each call, because a commit can replace the object and the
    // local copy would keep the old width. -1 marks a missing object or width.
    const auto modelW = [&] {
        const std::optional<Annotation> a = findAnnotationByIdWin(id);
        return a && a->w ? *a->w : -1.0;
    };
    // Uses -999 for a missing rotation, since 0 is a result that a check below expects and must
    // not be confused with "not set".
    const auto rotation = [&] {
        const std::optional<Annotation> a = findAnnotationByIdWin(id);
        return a && a->rotation ? *a->rotation : -999.0;
    };
    buildLayoutChromeTile();
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    std::optional<FieldLiveState> live = toolbarField("lt:w");
    if (!live || live->text != "2.54" || live->isEditing)
        failAndExitWin(f + "選択直後のW欄=" + liveDescription(live) + " (expect text=2.54 isEditing=false)");
    printScenarioLineWin(p + "選択直後W欄のFieldLiveState=" + liveDescription(live) + " (expect 2.54, 非編集)");

    const HWND w = fieldWindow(ID_FLD_W);
    if (!w) failAndExitWin(f + "no W hwnd");
    // The id is cleared first, so the value seen after SetFocus can only come from the field's own
    // focus handling.
    gFieldEditingId = std::nullopt;
    SetFocus(w);
    if (gFieldEditingId.get() != std::optional<int64_t>(ID_FLD_W))
        failAndExitWin(f + "SetFocus後もgFieldEditingId=" + optInt(gFieldEditingId.get()) + " (expect " +
                       std::to_string(ID_FLD_W) + ")");
    selectAll(w);
    sendTextCharsWin(w, "9.9");
    live = toolbarField("lt:w");
    // After replacing the whole text with "9.9" the caret stands behind the third character, hence
    // position 3.
    if (!live || live->text != "9.9" || !live->isEditing || live->caretPos != std::optional<int64_t>(3))
        failAndExitWin(f + "打鍵直後のW欄=" + liveDescription(live) + " (expect text=9.9 isEditing=true caretPos=3)");
    // The model must still hold exactly 96 here; any other value means a keystroke reached it
    // before Enter.
    if (modelW() != 96)
        failAndExitWin(f + "打鍵中にモデルannot.wが変化した(=" + scenarioValue(modelW()) + ")、Enter/blur前にcommitしてしまっている");
    printScenarioLineWin(p + "W欄打鍵中はFieldLiveStateのみライブ更新(=" + live->text + ")、モデルは未確定(annot.w=" +
                         scenarioValue(modelW()) + ")のまま — ネイティブEDIT自身の可視性に頼らずD3Dで画面表示できることを確認");

    pressEnter(w);
    // 9.9 cm is about 374.17 units. The comparison allows 0.01 for rounding, and the field goes
    // back to two decimals, so "9.9" becomes "9.90".
    const double expectedW = 9.9 * kDesignPerCm;
    live = toolbarField("lt:w");
    if (!(std::abs(modelW() - expectedW) < 0.01) || gFieldEditingId->has_value() || !live || live->isEditing ||
        live->text != "9.90")
        failAndExitWin(f + "Enter確定後 annot.w=" + scenarioValue(modelW()) + "(expect ~" + scenarioValue(expectedW) +
                       ") gFieldEditingId=" + optInt(gFieldEditingId.get()) + " fieldState=" + liveDescription(live));
    printScenarioLineWin(p + "Enterで確定 annot.w=" + scenarioValue(modelW()) + " fieldState=" + liveDescription(live));
    dumpLayoutRenderRGBAWin(run.outDir, "01_after_w_commit", 1400, 900);

    const HWND angle = fieldWindow(ID_FLD_ANGLE);
    if (!angle) failAndExitWin(f + "no angle hwnd");
    // The angle is first set to 45, so that the later return to 0 is a visible change and not just
    // the starting value.
    SetFocus(angle);
    selectAll(angle);
    sendTextCharsWin(angle, "45");
    pressEnter(angle);
    if (rotation() != 45)
        failAndExitWin(f + "角度欄「45」確定後 rotation=" + scenarioValue(rotation()) + " (expect 45)");
    SetFocus(angle);
    selectAll(angle);
    // Character 8 is backspace. It deletes the selected text and leaves the field empty, which
    // layoutFieldTextWin reports as no value.
    SendMessageW(angle, WM_CHAR, 8, 0);
    if (const std::optional<std::string> text = layoutFieldTextWin(ID_FLD_ANGLE))
        failAndExitWin(f + "角度欄クリア後もtext=\"" + *text + "\" (expect空欄)");
    pressEnter(angle);
    // Committing an empty angle field means 0, not "leave the rotation as it was".
    if (rotation() != 0)
        failAndExitWin(f + "角度欄を空にして確定後 rotation=" + scenarioValue(rotation()) + " (expect 0・macのval(angleField)??0忠実)");
    printScenarioLineWin(p + "角度欄空欄確定でrotation=" + scenarioValue(rotation()) + "(expect 0) — mac commitSizeField:534忠実");
    dumpLayoutRenderRGBAWin(run.outDir, "01b_after_angle_empty_commit", 1400, 900);

    // The tool default of 5 differs from the rectangle's 2.0 on purpose: if the field read the
    // wrong source, it would show 5.
    gLayoutToolLw = 5;
    doc->setSel(id);
    gFieldEditingId = std::nullopt;
    gLayoutVisible = true;
    syncLayoutFieldControls();
    const auto lineWidth = [] {
        const std::map<int64_t, std::string> values = layoutFieldValuesFromSelectionWin();
        const auto it = values.find(ID_FLD_LINEWIDTH);
        return it == values.end() ? std::optional<std::string>() : std::optional(it->second);
    };
    std::optional<std::string> lw = lineWidth();
    if (lw != std::optional<std::string>("2.0"))
        failAndExitWin(f + "rect(size=2)選択中の線幅欄=" + optionalTextWin(lw) + " (expect 2.0・gLayoutToolLw=5と取り違えていないか)");
    printScenarioLineWin(p + "rect選択中の線幅欄=" + *lw + "(expect 2.0=選択オブジェクトの実size、ツール既定値5ではない)");
    // Clearing the selection must leave the line width field alone, so 2.0 is expected again and
    // not the tool default.
    doc->clearSelection();
    syncLayoutFieldControls();
    lw = lineWidth();
    if (lw != std::optional<std::string>("2.0"))
        failAndExitWin(f + "選択解除後の線幅欄=" + optionalTextWin(lw) + " (expect 2.0を保持・macの「欄を触らない」相当)");
    printScenarioLineWin(p + "選択解除後も線幅欄=" + *lw + "を保持(expect 2.0のまま、ツール既定値5に戻らない)");

    // The selection was cleared above and is restored, so that the stroke picker opens for the
    // rectangle.
    doc->setSel(id);
    layoutToolbarCommandWin("lt:stroke");
    if (!gColorPickerPanel->has_value()) failAndExitWin(f + "picker not opened");
    const std::optional<UIHit> rgb = pickerHitWin("tab:rgb");
    if (!rgb) failAndExitWin(f + "no tab:rgb");
    clickPickerHitWin(gLayoutHwnd, *rgb);
    if (!gColorPickerPanel->has_value() || (*gColorPickerPanel)->tab != ColorPickerTab::rgb)
        failAndExitWin(f + "RGBタブへ切替失敗 tab=" +
                       (gColorPickerPanel->has_value() ? std::string(toString((*gColorPickerPanel)->tab)) : "nil"));
    // The picker's edit controls are synced after the switch to the RGB tab, because the lookup
    // below needs the window of the "r" field.
    syncColorPickerFieldControlsWin();
    const auto red = gColorPickerEditHwnd->find("r");
    if (red == gColorPickerEditHwnd->end() || !red->second) failAndExitWin(f + "no field:r hwnd");
    SetFocus(red->second);
    selectAll(red->second);
    sendTextCharsWin(red->second, "42");
    const std::map<std::string, FieldLiveState> pickerFields = focusedColorPickerFieldIdWin(**gColorPickerPanel);
    // The live states are keyed "field:r", whereas the window map uses plain "r".
    const auto r = pickerFields.find("field:r");
    const std::optional<FieldLiveState> rLive = r == pickerFields.end() ? std::nullopt : std::optional(r->second);
    if (!rLive || rLive->text != "42" || !rLive->isEditing)
        failAndExitWin(f + "色ピッカーr欄打鍵直後=" + liveDescription(rLive) + " (expect text=42 isEditing=true)");
    printScenarioLineWin(p + "色ピッカーRGB「r」欄も打鍵中ライブ表示(=" + rLive->text + ")");
    // The command is sent again and the panel is closed directly if it is still open, so the tab
    // rename below starts without a picker.
    layoutToolbarCommandWin("lt:stroke");
    if (gColorPickerPanel->has_value()) closeColorPickerPanelWin(false);

    buildLayoutChromeTile();
    beginTabRenameWin(0);
    if (!gTabRenameHwnd.get()) failAndExitWin(f + "タブリネーム開始失敗");
    sendTextCharsWin(gTabRenameHwnd, "検証タブ");
    // The rename text travels in the same state as the toolbar fields, with the index of the tab
    // being renamed. Both are read before the commit, while the edit is still open.
    const LayoutSelUIState state = layoutToolbarStateFromSelectionWin();
    if (state.tabRenameIndex != 0 || state.tabRenameLiveText.text != "検証タブ")
        failAndExitWin(f + "タブ名打鍵中のライブ表示 index=" + std::to_string(state.tabRenameIndex) +
                       " text=" + state.tabRenameLiveText.text + " (expect 0, 検証タブ)");
    printScenarioLineWin(p + "タブ名リネーム打鍵中のライブ表示=" + state.tabRenameLiveText.text);
    commitTabRenameWin();
    printScenarioLineWin(p + "全項目(W欄/色ピッカーr欄/タブ名)でD3Dライブ表示を確認完了");
}
