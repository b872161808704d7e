// The floating colour picker driven through its host window's mouse
// messages: opened from the layout toolbar's stroke colour bar with and
// without a selection, closed by OK, Cancel, a swatch and a click outside,
// and hosted by the workspace canvas.

#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/scenarios/ColorPickerScenarios.h"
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
#include "VeziDova/model/ColorMath.h"
#include "renderer/ColorPickerPanel.h"

// ----- Shared with the gradient scenarios ----------------------------------------------------------

Annotation pickerTestRectWin(LayoutDoc& doc, double x, double y, double w, double h, const std::string& color) {
    return rectAnnotationWin(doc, x, y, w, h, color, 2);
}

// Replaces the whole object list, so nothing from an earlier step stays on the page. The edit is
// made on a local Layout and reaches the document through commitCurrentLayout; the selection is
// set by id only after that, when the object is in place.
void putPickerTestRectsWin(LayoutDoc& doc, const std::vector<Annotation>& rects) {
    Layout layout = doc.currentLayout();
    layout.setAnnotsList(SharedList<Annotation>(rects));
    doc.commitCurrentLayout(layout);
    // An empty list leaves the selection as it was.
    if (!rects.empty() && rects.front().id) doc.setSel(*rects.front().id);
    redrawLayoutAfterEdit(true);
}

// Builds the panel again from its current state and searches that build, so the areas match the
// tab showing now. A hit kept from before a tab change may no longer fit the panel; look it up
// again.
std::optional<UIHit> pickerHitWin(const std::string& id) {
    const std::optional<ColorPickerPanelState>& state = gColorPickerPanel;
    if (!state) return std::nullopt;
    return findHitById(buildColorPickerPanel(*state, nullptr, gSystemDpi, {}).hits, id);
}

// Hit areas are relative to the panel, so the panel's origin is added and the sum truncated. With
// the panel at x 100, a hit at x 20 of width 200 and fx 0.75, the point is 100 + 20 + 150 = 270.
// Without a picker the origin counts as 0.
std::pair<int32_t, int32_t> pickerPointWin(const UIHit& hit, double fx, double fy) {
    const std::optional<ColorPickerPanelState>& state = gColorPickerPanel;
    const double px = state ? state->x : 0, py = state ? state->y : 0;
    return {truncateToInt32Win(px + hit.x + hit.w * fx), truncateToInt32Win(py + hit.y + hit.h * fy)};
}

// Both coordinates are worked out before the press. The state is read through a reference to the
// global, and a press that closes the picker would clear it, so the release must not depend on it.
void clickPickerHitWin(HWND host, const UIHit& hit) {
    const std::optional<ColorPickerPanelState>& state = gColorPickerPanel;
    const double px = state ? state->x : 0, py = state ? state->y : 0;
    const int32_t x = truncateToInt32Win(px + hit.x + 2), y = truncateToInt32Win(py + hit.y + 2);
    sendLButtonDownWin(host, x, y);
    sendLButtonUpWin(host, x, y);
}

// ----- The scenarios -------------------------------------------------------------------------------

namespace {

// Looks the object up anew on each call, so a live change shows at once. A missing object and an
// object without a colour both read as "<nil>".
std::string modelColor(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a && a->color ? *a->color : std::string("<nil>");
}

// A missing object reads the same as one without a stroke gradient.
std::optional<Gradient> strokeGradientOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? a->strokeGradient : std::nullopt;
}

bool pickerOpen() { return gColorPickerPanel->has_value(); }

// The dereference relies on failAndExitWin not returning. Callers pass the complete failure line,
// since only they know the scenario and the step.
UIHit requirePickerHit(const std::string& id, const std::string& failLine) {
    const std::optional<UIHit> hit = pickerHitWin(id);
    if (!hit) failAndExitWin(failLine);
    return *hit;
}

std::string gradientDescription(const std::optional<Gradient>& g) {
    if (!g) return "nil";
    return "Optional(Gradient(type: " + optionalTextWin(g->type) + ", angle: " + optionalDescriptionWin(g->angle) + "))";
}

}  // namespace

// Takes one rectangle through stages that build on each other: a hue drag with OK, a gradient that
// Cancel undoes, a swatch click that commits, and then the same toolbar bar with nothing selected.
// Each stage needs the picker closed by the one before. Some expectations end the run when missed;
// others, such as the state after OK or Cancel, are only printed beside the expected value.
void scenarioColorPickerLiveWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT color_picker_live: ";
    const std::string f = "UITEST FAIL color_picker_live: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // The local shared_ptr keeps the document alive for the whole run, even if the global is
    // pointed elsewhere.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation rect = pickerTestRectWin(*doc, 300, 300, 100, 80, "#ff0000");
    const std::string id = *rect.id;
    putPickerTestRectsWin(*doc, {rect});
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", 1400, 900);

    // With a selection, the bar has to show the object's own colours and not the tool defaults.
    // The test rectangle is given no fill, which the bar reports as transparent.
    LayoutSelUIState bar = layoutToolbarStateFromSelectionWin();
    if (bar.strokeColorHex != "#ff0000" || bar.fillColorHex != "transparent")
        failAndExitWin(f + "選択時色バー初期値 stroke=" + bar.strokeColorHex + " fill=" + bar.fillColorHex +
                       " (expect #ff0000, transparent)");
    printScenarioLineWin(p + "選択オブジェクトの実色バー stroke=" + bar.strokeColorHex + " fill=" + bar.fillColorHex +
                         " (expect #ff0000, transparent)");

    layoutToolbarCommandWin("lt:stroke");
    if (!pickerOpen()) failAndExitWin(f + "picker not opened");
    {
        // The reference into the panel state is confined to this block, because the clicks that
        // follow may change or clear that state.
        const ColorPickerPanelState& state = **gColorPickerPanel;
        printScenarioLineWin(p + "opened tab=" + std::string(toString(state.tab)) +
                             " allowGradient=" + scenarioValue(state.allowGradient) + "(expect true) liveColor=" +
                             state.liveColor + "(expect #ff0000)");
    }
    dumpLayoutRenderRGBAWin(run.outDir, "01_palette_open", 1400, 900);

    clickPickerHitWin(gLayoutHwnd, requirePickerHit("tab:hsb", f + "no tab:hsb"));
    if (!pickerOpen()) failAndExitWin(f + "picker closed after tab click");
    printScenarioLineWin(p + "after tab click tab=" + std::string(toString((*gColorPickerPanel)->tab)) + "(expect hsb)");

    // Looked up after the tab click, so that it comes from the panel as the new tab lays it out.
    const UIHit hue = requirePickerHit("slider:h", f + "no slider:h");
    // Read just before the press, so a higher count afterwards belongs to the drag. The model
    // colour alone could change without the canvas geometry being rebuilt.
    const int64_t before = gRebuildAnnotGeomCalls;
    // Red has hue 0, so a point a third of the way along the track is far enough off to force a
    // different colour.
    const auto press = pickerPointWin(hue, 0.33, 0.5);
    sendLButtonDownWin(gLayoutHwnd, press.first, press.second);
    // The move goes to the point of the press, and the release is held back on purpose: the checks
    // up to it see the drag while it is still in progress.
    sendMouseDragMoveWin(gLayoutHwnd, press.first, press.second);
    const std::string dragged = modelColor(id);
    const int64_t after = gRebuildAnnotGeomCalls;
    // "<nil>" is refused as well, or a lost object would pass for a changed colour.
    if (dragged == "#ff0000" || dragged == "<nil>")
        failAndExitWin(f + "色相ドラッグ後もmodelColor=" + dragged + " (expect ライブ変化)");
    if (after <= before)
        failAndExitWin(f + "色相ドラッグでrebuildAnnotGeom()が呼ばれていない(before=" + std::to_string(before) +
                       " after=" + std::to_string(after) + ")=キャンバス描画が更新されない退行");
    printScenarioLineWin(p + "色相ドラッグでモデル即時更新+rebuildAnnotGeom()実行を確認 modelColor=" + dragged +
                         " rebuildCount=" + std::to_string(before) + "→" + std::to_string(after));
    // Derived from the selection again while the button is still down; the bar must equal the
    // model although nothing is confirmed yet.
    bar = layoutToolbarStateFromSelectionWin();
    if (bar.strokeColorHex != dragged)
        failAndExitWin(f + "ドラッグ中色バー不一致 bar=" + bar.strokeColorHex + " model=" + dragged);
    printScenarioLineWin(p + "ドラッグ中色バーがライブ追従 stroke=" + bar.strokeColorHex + " (expect ==modelColor)");
    dumpLayoutRenderRGBAWin(run.outDir, "02_hsb_dragged", 1400, 900);
    // The slider drag has to end before the click on OK, which is a press and release of its own.
    sendLButtonUpWin(gLayoutHwnd, press.first, press.second);

    clickPickerHitWin(gLayoutHwnd, requirePickerHit("ok", f + "no ok hit"));
    printScenarioLineWin(p + "after OK panel closed=" + scenarioValue(!pickerOpen()) + "(expect true) committedColor=" +
                         modelColor(id) + " recents=" + scenarioList(recentColorsWin()) +
                         " (expect committedColor in recents)");

    // Second opening, starting from the colour that OK left. The gradient chosen here is expected
    // in the model before any confirmation, which gives the later Cancel something to undo.
    layoutToolbarCommandWin("lt:stroke");
    if (!pickerOpen()) failAndExitWin(f + "reopen failed");
    clickPickerHitWin(gLayoutHwnd, requirePickerHit("tab:gradient", f + "no tab:gradient"));
    clickPickerHitWin(gLayoutHwnd, requirePickerHit("gtype:linear", f + "no gtype:linear"));
    // Guards the dereference of the panel state in the next statement.
    if (!pickerOpen()) failAndExitWin(f + "picker closed on the gradient tab");
    printScenarioLineWin(p + "gradient linear selected panel.gradType=" + (*gColorPickerPanel)->gradType +
                         "(expect linear) modelStrokeGradient!=nil=" + scenarioValue(strokeGradientOf(id).has_value()) +
                         "(expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "03_gradient_linear", 1400, 900);

    const UIHit angle = requirePickerHit("slider:gangle", f + "no slider:gangle");
    // Three quarters of a 0 to 360 degree track is 270, the angle the printed line expects in both
    // the panel and the model.
    const auto anglePoint = pickerPointWin(angle, 0.75, 0.5);
    sendLButtonDownWin(gLayoutHwnd, anglePoint.first, anglePoint.second);
    sendLButtonUpWin(gLayoutHwnd, anglePoint.first, anglePoint.second);
    if (!pickerOpen()) failAndExitWin(f + "picker closed after the angle drag");
    const std::optional<Gradient> gradient = strokeGradientOf(id);
    printScenarioLineWin(p + "after angle drag panel.gradAngle=" + scenarioValue((*gColorPickerPanel)->gradAngle) +
                         " modelAngle=" + numberOrMinusOneWin(gradient ? gradient->angle : std::nullopt) +
                         " (expect equal, ~270)");

    // Cancel has to restore what the object had when the picker opened this time: no stroke
    // gradient, but still the colour confirmed earlier.
    clickPickerHitWin(gLayoutHwnd, requirePickerHit("cancel", f + "no cancel hit"));
    printScenarioLineWin(p + "after Cancel panelClosed=" + scenarioValue(!pickerOpen()) +
                         "(expect true) modelStrokeGradient=" + gradientDescription(strokeGradientOf(id)) +
                         "(expect nil=キャンセルで復元)");

    layoutToolbarCommandWin("lt:stroke");
    // No tab is clicked first, so this needs the swatches to be on the tab that the picker opens
    // with.
    const std::optional<UIHit> red = pickerHitWin("swatch:#FF3B30");
    if (!pickerOpen() || !red) failAndExitWin(f + "no swatch hit");
    // No OK follows: unlike a tab or a slider, a swatch commits its colour and closes the picker
    // with the one click.
    clickPickerHitWin(gLayoutHwnd, *red);
    if (pickerOpen())
        failAndExitWin(f + "スウォッチクリック後もピッカーが閉じない panel=Optional(ColorPickerPanelState(tab: " +
                       std::string(toString((*gColorPickerPanel)->tab)) + "))");
    const std::string committed = modelColor(id);
    // Both sides go through normalizeColor, so two spellings that it maps to the same form count
    // as equal.
    if (ColorMath::normalizeColor(committed) != ColorMath::normalizeColor("#FF3B30"))
        failAndExitWin(f + "スウォッチクリック後のcommittedColor=" + committed + " (expect #FF3B30相当)");
    printScenarioLineWin(p + "スウォッチクリックで即コミット+ピッカー自動クローズ 成功 committedColor=" + committed);
    dumpLayoutRenderRGBAWin(run.outDir, "04_after_swatch", 1400, 900);

    // The selection is cleared on the document itself and not by a click on the canvas, so the
    // toolbar tile is rebuilt explicitly.
    doc->clearSelection();
    buildLayoutChromeTile();
    bar = layoutToolbarStateFromSelectionWin();
    // Compared with the current tool globals instead of fixed colours, so the check holds whatever
    // the defaults are.
    if (bar.strokeColorHex != gLayoutToolStroke.get() || bar.fillColorHex != gLayoutToolFill.get())
        failAndExitWin(f + "非選択時色バー stroke=" + bar.strokeColorHex + "(expect " + gLayoutToolStroke.get() +
                       ") fill=" + bar.fillColorHex + "(expect " + gLayoutToolFill.get() + ")");
    printScenarioLineWin(p + "非選択時はツール既定色を表示 stroke=" + bar.strokeColorHex + " fill=" + bar.fillColorHex);

    // With nothing selected, the same command edits the tool's default stroke, the colour for the
    // next drawn object.
    layoutToolbarCommandWin("lt:stroke");
    const std::optional<UIHit> green = pickerHitWin("swatch:#34C759");
    if (!pickerOpen() || !green) failAndExitWin(f + "非選択時ピッカーのswatchヒット無し");
    clickPickerHitWin(gLayoutHwnd, *green);
    bar = layoutToolbarStateFromSelectionWin();
    // This compares exact text, unlike the normalised check on the object above, so the default
    // must keep the swatch's own spelling.
    if (bar.strokeColorHex != "#34C759" || gLayoutToolStroke.get() != "#34C759")
        failAndExitWin(f + "非選択時ツール既定色更新 barStroke=" + bar.strokeColorHex +
                       "(expect #34C759) gLayoutToolStroke=" + gLayoutToolStroke.get());
    printScenarioLineWin(p + "非選択時のピッカー選択が色バー/次回描画既定色へ即反映 stroke=" + bar.strokeColorHex);
    dumpLayoutRenderRGBAWin(run.outDir, "05_no_selection_default_color", 1400, 900);
}

// A click outside the panel has two duties: drop the unconfirmed colour, and still reach the
// canvas to select what lies under it. That takes two rectangles: the first, selected, receives
// the live change, and the second is the target of the click. The outcomes are printed with their
// expected values; only a picker that does not open or a missing hit area ends the run.
void scenarioColorPickerOutsideClickWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT color_picker_outside_click: ";
    const std::string f = "UITEST FAIL color_picker_outside_click: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation a = pickerTestRectWin(*doc, 300, 300, 100, 80, "#ff0000");
    const Annotation b = pickerTestRectWin(*doc, 600, 500, 60, 60, "#00ff00");
    putPickerTestRectsWin(*doc, {a, b});

    layoutToolbarCommandWin("lt:stroke");
    if (!pickerOpen()) failAndExitWin(f + "picker not opened");
    // Kept as a fallback for the debug line, in case the picker is already gone when its position
    // is read again.
    const float px = (*gColorPickerPanel)->x, py = (*gColorPickerPanel)->y;
    printScenarioLineWin("UITEST DEBUG color_picker_outside_click: opened at (" + scenarioFloatWin(px) + "," +
                         scenarioFloatWin(py) + ")");

    clickPickerHitWin(gLayoutHwnd, requirePickerHit("tab:hsb", f + "no tab:hsb"));
    const UIHit hue = requirePickerHit("slider:h", f + "no slider:h");
    const auto press = pickerPointWin(hue, 0.33, 0.5);
    sendLButtonDownWin(gLayoutHwnd, press.first, press.second);
    sendMouseDragMoveWin(gLayoutHwnd, press.first, press.second);
    // Releasing ends the slider drag, not the session. Without OK the new colour stays
    // provisional, which is the state the outside click has to undo.
    sendLButtonUpWin(gLayoutHwnd, press.first, press.second);
    printScenarioLineWin(p + "hue drag後 liveColor=" + modelColor(*a.id) + " (expect not #ff0000=ライブ変更が入っている)");

    // B has no fill: it is hit on its outline, so the click goes to its top edge.
    const float fit = gLayoutFit;
    // Page to client coordinates: the offset plus the page value times the fit. The target spans x
    // 600 to 660 and begins at y 500, so (630, 500) is the middle of its top edge. With an offset
    // of 40 and a fit of 0.5, x becomes 355.
    const float cx = gLayoutOffX + 630 * fit, cy = gLayoutOffY + 500 * fit;
    const float qx = gColorPickerPanel->has_value() ? (*gColorPickerPanel)->x : px;
    const float qy = gColorPickerPanel->has_value() ? (*gColorPickerPanel)->y : py;
    printScenarioLineWin("UITEST DEBUG color_picker_outside_click: outside click at client=(" + scenarioFloatWin(cx) +
                         "," + scenarioFloatWin(cy) + ") panel=(" + scenarioFloatWin(qx) + "," + scenarioFloatWin(qy) +
                         ")..(" + scenarioFloatWin(qx + 300) + "," + scenarioFloatWin(qy + 400) + ")");
    sendLButtonDownWin(gLayoutHwnd, truncateToInt32Win(cx), truncateToInt32Win(cy));
    sendLButtonUpWin(gLayoutHwnd, truncateToInt32Win(cx), truncateToInt32Win(cy));
    printScenarioLineWin(p + "外側クリック後 panelClosed=" + scenarioValue(!pickerOpen()) + "(expect true) colorReverted=" +
                         scenarioValue(modelColor(*a.id) == "#ff0000") + "(expect true=未確定のライブ変更が破棄され元の色に戻る)");
    // The selection must be exactly the second rectangle; if the first stayed selected beside it,
    // this prints false.
    printScenarioLineWin(p + "クリックは素通しされ別オブジェクトを選択=" +
                         scenarioValue(doc->selectedIds() == std::vector<std::string>{*b.id}) + "(expect true)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_after_outside_click", 1400, 900);
}

// Opens the picker directly on the workspace window with callbacks that only record what they
// receive. Live changes, confirmation and cancelling can then be told apart without any page
// object being edited.
void scenarioColorPickerWsWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT color_picker_ws: ";
    ensureDefaultLayoutDocWin();
    buildChrome(false);
    dumpWorkspaceChromeRGBAWin(run.outDir, "00_ws_initial", 1400, 900);

    // The recorders are shared with the callbacks by value, so they stay valid for as long as a
    // callback is held, even past the end of this function.
    auto liveReceived = std::make_shared<std::vector<std::string>>();
    auto applyReceived = std::make_shared<std::optional<std::string>>();
    auto cancelCalled = std::make_shared<bool>(false);
    openColorPickerPanelWin(
        gWsHwnd, 120, 120, 0, 0, "#e0004d", false,
        [liveReceived](const std::string& c) { liveReceived->push_back(c); },
        [applyReceived](const std::string& c) { *applyReceived = c; }, [cancelCalled]() { *cancelCalled = true; },
        nullptr, nullptr, std::nullopt);
    // The null test comes first, because two null handles would also compare equal.
    const bool hosted = gColorPickerHost.get() != nullptr && gColorPickerHost.get() == gWsHwnd.get();
    printScenarioLineWin(p + "opened gColorPickerHost==gWsHwnd=" + scenarioValue(hosted) + "(expect true) liveColor=" +
                         (pickerOpen() ? (*gColorPickerPanel)->liveColor : std::string("<nil>")) + "(expect #e0004d)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_ws_picker_open", 1400, 900);

    // Asks on behalf of the layout window while the panel belongs to the workspace. No hit is
    // expected, even at a point close to the position given at opening.
    printScenarioLineWin(p + "hitTest via wrong host(uiLayoutHwnd)=" +
                         scenarioValue(!colorPickerHitAtWin(130, 130, gLayoutHwnd).has_value()) +
                         "(expect true=nilでヒットしない)");

    const std::optional<UIHit> tab = pickerHitWin("tab:hsb");
    if (!pickerOpen() || !tab) failAndExitWin("UITEST FAIL color_picker_ws: no tab:hsb");
    clickPickerHitWin(gWsHwnd, *tab);
    const std::optional<UIHit> hue = pickerHitWin("slider:h");
    if (!pickerOpen() || !hue) failAndExitWin("UITEST FAIL color_picker_ws: no slider:h");
    const auto centre = pickerPointWin(*hue, 0.5, 0.5);
    sendLButtonDownWin(gWsHwnd, centre.first, centre.second);
    // No move is sent in between: the press alone is expected to deliver at least one live colour.
    sendLButtonUpWin(gWsHwnd, centre.first, centre.second);
    printScenarioLineWin(p + "after hue drag liveReceived.count=" + std::to_string(liveReceived->size()) +
                         "(expect >=1) lastLive=" + (liveReceived->empty() ? std::string("<nil>") : liveReceived->back()));
    dumpWorkspaceChromeRGBAWin(run.outDir, "02_ws_hsb_dragged", 1400, 900);

    const std::optional<UIHit> ok = pickerHitWin("ok");
    if (!pickerOpen() || !ok) failAndExitWin("UITEST FAIL color_picker_ws: no ok hit");
    // OK is expected to report through the apply callback, leave the cancel callback silent and
    // clear the host along with the panel.
    clickPickerHitWin(gWsHwnd, *ok);
    printScenarioLineWin(p + "after OK panelClosed=" + scenarioValue(!pickerOpen()) + "(expect true) hostCleared=" +
                         scenarioValue(gColorPickerHost.get() == nullptr) + "(expect true) applyReceived=" +
                         applyReceived->value_or("<nil>") + "(expect non-nil) cancelCalled=" +
                         scenarioValue(*cancelCalled) + "(expect false)");
}
