// The layout toolbar's presets as a user reaches them: the line dash between
// the tool and the selected line, each deferred preset menu, the preview
// popup of the small drop-down buttons, the line and arrow buttons retyping
// the selected object, and a plot's display format copied and pasted.

#include "OrvantaWinApp/scenarios/ToolbarPresetScenarios.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/LayoutFixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutToolbarPresets.h"
#include "renderer/PreviewPresetPopup.h"

namespace {

// Prints an unset value as nil, which keeps it apart from a value that is set but empty.
std::string textOrNil(const std::optional<std::string>& v) { return v ? *v : std::string("nil"); }


// An id that is not on the page gives a default Annotation, so callers can read its fields without
// a check of their own.
Annotation objectWin(const std::string& id) { return annotationBackWin(id).value_or(Annotation()); }

// A new object of the tool kind at the point with the tool's settings.
std::string placeShapeWin(const std::string& kind, double x, double y) {
    // The returned id is the handle for later checks; objectWin reads the object anew each time,
    // so no stale copy is compared.
    const std::optional<std::string> id = beginDrawShapeWin(kind, x, y);
    if (!id) failAndExitWin("UITEST FAIL: no doc");
    return *id;
}

// The index of the first line-dash preset with that value; −1 for none.
int64_t indexOfCurrentLineDash(const std::optional<std::string>& value) {
    // Each choice pairs a value with its label. The solid line is the entry with no value, so
    // nullopt gives 0, and "shortDash" gives 3.
    const auto& choices = toolbarLineDashChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].first == value) return static_cast<int64_t>(i);
    return -1;
}

// Goes through the same two steps as a deferred menu: the menu's id is stored first, then the
// chosen index is run against it. Reversing them would leave the index without a menu.
void runPresetMenuWin(const std::string& hitId, int64_t index) {
    setPendingPresetMenuWin(hitId);
    runPendingPresetMenuWin(index);
}

// The coordinates are cut to whole client pixels, so 20.5 clicks at 20; the difference is harmless
// for points well inside a button.
void clickAtWin(float x, float y) {
    const int32_t cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
}

// Aims at the middle of the rectangle: x 10 and width 21 give 20.5.
void clickHitWin(const UIHit& hit) { clickAtWin(hit.x + 0.5f * hit.w, hit.y + 0.5f * hit.h); }

// Looks in the toolbar as it was last built, so call buildLayoutChromeTile first when a change may
// have moved or altered a button.
std::optional<UIHit> toolbarHitWin(const std::string& id) { return findHitById(gLayoutChrome->hits, id); }

// Clicks entry `index` of the open preview popup; false when it has none.
bool clickPopupItemWin(int64_t index) {
    if (!gPreviewPresetPopup) return false;
    const PreviewPresetPopupState state = *gPreviewPresetPopup;
    // An unset system DPI falls back to 96. The value has to match the one the popup is shown
    // with, or the computed entry would sit elsewhere.
    const int64_t dpi = gSystemDpi > 0 ? gSystemDpi : 96;
    // The popup is laid out again from its state to learn where the entry is, as the state holds
    // the origin but the entry rectangles come from the builder.
    const std::optional<UIHit> hit = findHitById(buildPreviewPresetPopup(state, gAnnotGlyphAtlas.get(), dpi).hits,
                                                 "item:" + std::to_string(index));
    if (!hit) return false;
    // Entry rectangles are relative to the popup, so its origin is added: a popup at x 100 with an
    // entry at 8 that is 40 wide is clicked at 128.
    clickAtWin(state.x + hit->x + 0.5f * hit->w, state.y + hit->y + 0.5f * hit->h);
    return true;
}

// Meant for failure lines; it gives the number of entries instead of listing them, and "nil" when
// no popup is open.
std::string popupDescriptionWin() {
    if (!gPreviewPresetPopup) return "nil";
    const PreviewPresetPopupState& s = *gPreviewPresetPopup;
    return "Optional(PreviewPresetPopupState(hitId: \"" + s.hitId + "\", items: " +
           std::to_string(s.items.size()) + " items, checkedIndex: " + scenarioValue(s.checkedIndex) + "))";
}

std::string sizeText(const UIHit& hit) {
    return scenarioFloatWin(hit.w) + "x" + scenarioFloatWin(hit.h);
}

std::optional<PlotItem> plotItemBackWin(const std::string& id) {
    // The layout is held in a local so that the list being walked stays alive until the loop ends.
    const Layout layout = gLayoutDoc.get()->currentLayout();
    for (const PlotItem& item : layout.itemsList())
        if (item.id == id) return item;
    return std::nullopt;
}

std::string frameWidthOf(const std::string& id) {
    const std::optional<PlotItem> item = plotItemBackWin(id);
    return scenarioValue(item && item->frameLineWidth ? *item->frameLineWidth : -1.0);
}

}  // namespace

// Checks which of two places a dash preset is read from and written to: the selected line or the
// tool's own setting. With no selection only the tool changes and later lines take it over; with a
// selection both change. Two lines are used so that one can show what must stay as it was.
void scenarioLineDashWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT line_dash: ";
    requireDefaultLayoutDocWin();
    std::vector<std::string> labels;
    for (const auto& choice : toolbarLineDashChoices()) labels.push_back(choice.second);
    printScenarioLineWin(p + "(H)プリセット一覧=" + scenarioList(labels) +
                         "(expect [\"実線\", \"細かい点線\", \"点線\", \"短い破線\", \"長い破線\", \"一点鎖線\"])");
    // Nothing is set yet, so the menu should tick entry 0, the solid line.
    printScenarioLineWin(p + "(A)初期gLayoutToolLineDash=" + scenarioValue(!gLayoutToolLineDash->has_value()) +
                         "(expect true) checkedIdx=" + scenarioValue(indexOfCurrentLineDash(selectionLineDashWin())) +
                         "(expect 0)");

    // The first line is made while the tool has no dash, which leaves it without one for the
    // comparisons that follow.
    const std::string line1 = placeShapeWin("line", 50, 50);
    printScenarioLineWin(p + "(B)新規線1 lineDash==nil=" + scenarioValue(!objectWin(line1).lineDash.has_value()) +
                         "(expect true)");
    // The selection is emptied first; were line1 still selected, the preset would change it as
    // well as the tool.
    setPageSelSetWin({});
    runPresetMenuWin("lt:linedashmenu", 3);
    printScenarioLineWin(p + "(C)無選択で適用後 gLayoutToolLineDash=" + textOrNil(gLayoutToolLineDash) +
                         "(expect shortDash) line1不変=" + scenarioValue(!objectWin(line1).lineDash.has_value()) +
                         "(expect true)");
    // Made after the preset, so it has to start with the tool's new dash.
    const std::string line2 = placeShapeWin("line", 150, 50);
    printScenarioLineWin(p + "(D)新規線2 lineDash=" + textOrNil(objectWin(line2).lineDash) + "(expect shortDash)");

    // The selected line has no dash while the tool has shortDash, so the two sources disagree here
    // and the result tells which one the menu read.
    setPageSelSetWin({line1});
    const std::optional<std::string> shown = selectionLineDashWin();
    printScenarioLineWin(p + "(E)line1選択時 curLineDashForMenu==nil=" + scenarioValue(!shown.has_value()) +
                         "(expect true、選択優先でgLayoutToolLineDashへフォールバックしない) checkedIdx=" +
                         scenarioValue(indexOfCurrentLineDash(shown)) + "(expect 0)");
    runPresetMenuWin("lt:linedashmenu", 4);
    printScenarioLineWin(p + "(F)line1選択+適用後 line1=" + textOrNil(objectWin(line1).lineDash) +
                         "(expect longDash) gLayoutToolLineDash=" + textOrNil(gLayoutToolLineDash) +
                         "(expect longDash) line2不変=" + textOrNil(objectWin(line2).lineDash) + "(expect shortDash)");
    // Entry 0 has to clear the value on both the line and the tool, since a solid line is stored
    // as no value and not under a name.
    runPresetMenuWin("lt:linedashmenu", 0);
    printScenarioLineWin(p + "(G)実線へ戻す line1==nil=" + scenarioValue(!objectWin(line1).lineDash.has_value()) +
                         "(expect true) gLayoutToolLineDash==nil=" + scenarioValue(!gLayoutToolLineDash->has_value()) +
                         "(expect true)");
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_line_dash");
    exitScenarioWin(0);
}

// Runs each preset menu through the pending-menu path and stops at the first one whose result is
// wrong. The menus write to different places: most to tool or batch settings, the paper size to
// the document. Each step overwrites only its own settings, apart from the two arrow menus, which
// share theirs.
void scenarioPresetMenuDispatchWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT preset_menu_dispatch: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const auto pending = [] { return optionalTextWin(gPendingPresetMenu); };
    // Besides the menu's own result, the pending entry must be gone after each run; one left over
    // would be picked up by the next dispatch.
    const auto check = [](bool ok, const char* failLine) {
        if (!ok || gPendingPresetMenu->has_value()) failAndExitWin(failLine);
    };

    // The expected size is taken from the preset table, so the check follows the table if its
    // values change, as long as it keeps at least six entries.
    const double fontSize = LayoutToolbarPresets::fontSizes()[5];
    runPresetMenuWin("lt:fontsizemenu", 5);
    printScenarioLineWin(p + "fontsizemenu pending後=" + pending() + "(expect nil) gToolFontSize=" +
                         scenarioValue(gToolFontSize.get()) + "(expect " + scenarioValue(fontSize) + ")");
    // An exact comparison of doubles works here because the setting should be the very number
    // taken from the table.
    check(gToolFontSize == fontSize, "UITEST FAIL: preset_menu_dispatch fontsizemenu broken");

    const double lineWidth = LayoutToolbarPresets::lineWidths()[3];
    runPresetMenuWin("lt:linewidthmenu", 3);
    printScenarioLineWin(p + "linewidthmenu pending後=" + pending() + "(expect nil) gLayoutToolLw=" +
                         scenarioValue(gLayoutToolLw.get()) + "(expect " + scenarioValue(lineWidth) + ")");
    check(gLayoutToolLw == lineWidth, "UITEST FAIL: preset_menu_dispatch linewidthmenu broken");

    // Entry 4 stands for slim and medium, entry 0 below for classic and small.
    runPresetMenuWin("lt:arrowmenu:end", 4);
    printScenarioLineWin(p + "arrowmenu:end pending後=" + pending() + "(expect nil) style=" +
                         gLayoutToolArrowStyle.get() + "(expect slim) size=" + gLayoutToolArrowSize.get() +
                         "(expect medium)");
    check(gLayoutToolArrowStyle == std::string("slim") && gLayoutToolArrowSize == std::string("medium"),
          "UITEST FAIL: preset_menu_dispatch arrowmenu:end broken");

    // The menu of the other arrow end writes the same two settings, so a different entry is
    // chosen; repeating entry 4 would pass even if nothing happened.
    runPresetMenuWin("lt:arrowmenu:start", 0);
    printScenarioLineWin(p + "arrowmenu:start pending後=" + pending() + "(expect nil) style=" +
                         gLayoutToolArrowStyle.get() + "(expect classic) size=" + gLayoutToolArrowSize.get() +
                         "(expect small)");
    check(gLayoutToolArrowStyle == std::string("classic") && gLayoutToolArrowSize == std::string("small"),
          "UITEST FAIL: preset_menu_dispatch arrowmenu:start broken");

    // Two groups are set up so that index 1 names an existing group.
    gGroups = std::vector<WsGroup>{WsGroup{"G1", {}, std::nullopt}, WsGroup{"G2", {}, std::nullopt}};
    runPresetMenuWin("lt:batchgroup", 1);
    printScenarioLineWin(p + "batchgroup pending後=" + pending() + "(expect nil) gBatchGroupIndex=" +
                         scenarioValue(gBatchGroupIndex.get()) + "(expect 1)");
    check(gBatchGroupIndex == 1, "UITEST FAIL: preset_menu_dispatch batchgroup broken");

    runPresetMenuWin("lt:batchorder", 1);
    printScenarioLineWin(p + "batchorder pending後=" + pending() + "(expect nil) gBatchOrder=" + gBatchOrder.get() +
                         "(expect down)");
    check(gBatchOrder == std::string("down"), "UITEST FAIL: preset_menu_dispatch batchorder broken");

    // The menu index starts at 0 and the count at 1, so entry 9 means 10.
    runPresetMenuWin("lt:batchcount", 9);
    printScenarioLineWin(p + "batchcount pending後=" + pending() + "(expect nil) gBatchCount=" +
                         scenarioValue(gBatchCount.get()) + "(expect 10)");
    check(gBatchCount == 10, "UITEST FAIL: preset_menu_dispatch batchcount broken");

    runPresetMenuWin("lt:paper", 1);
    // The paper size belongs to the layout, so it is read back from the document after the
    // dispatch.
    const std::optional<std::string> paper = doc->currentLayout().paper;
    printScenarioLineWin(p + "paper pending後=" + pending() + "(expect nil) paper=" + textOrNil(paper) +
                         "(expect 794x1123)");
    check(paper == std::string("794x1123"), "UITEST FAIL: preset_menu_dispatch paper broken");

    dumpLayoutPageWin(run, "00_preset_menu_dispatch");
    exitScenarioWin(0);
}

// Drives the preview popups with real clicks: a drop-down button opens one, an entry applies its
// preset to the selected object and closes it, and a click elsewhere closes it without applying.
// Each step needs the popup of the step before to be closed, so the first deviation ends the
// scenario.
void scenarioPreviewPopupWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT preview_popup: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    buildLayoutChromeTile();
    // Each tool has a main part and a narrow drop-down part beside it; the rectangles are kept for
    // the size check and the first click.
    const std::optional<UIHit> arrowMain = toolbarHitWin("lt:mode:arrow:end"),
                               arrowDrop = toolbarHitWin("lt:arrowmenu:end"), lineMain = toolbarHitWin("lt:mode:line"),
                               lineDrop = toolbarHitWin("lt:linedashmenu");
    if (!arrowMain || !arrowDrop || !lineMain || !lineDrop) failAndExitWin("UITEST FAIL preview_popup: ボタンヒット未検出");
    printScenarioLineWin(p + "(A)ボタン寸法 arrowMain=" + sizeText(*arrowMain) + " arrowDrop=" + sizeText(*arrowDrop) +
                         " lineMain=" + sizeText(*lineMain) + " lineDrop=" + sizeText(*lineDrop) +
                         " (expect ▼幅・本体高さとも矢印/線で一致)");
    // The drop-down widths and the heights of both parts must agree between arrow and line. The
    // main widths are printed but not compared. A tolerance of 0.01 absorbs float rounding.
    if (std::fabs(arrowDrop->w - lineDrop->w) > 0.01f || std::fabs(arrowMain->h - lineMain->h) > 0.01f ||
        std::fabs(arrowDrop->h - lineDrop->h) > 0.01f)
        failAndExitWin("UITEST FAIL preview_popup: ボタン寸法不一致");

    const std::string arrow = placeShapeWin("arrow", 200, 200);
    // The arrow is selected before the popup opens, so that the ticked entry and the later change
    // both refer to an object on the page.
    doc->setSel(arrow);
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    dumpLayoutPageWin(run, "00_initial");
    // arrowDrop is the rectangle from before the selection changed, so this click relies on the
    // button staying in place when the toolbar is built again.
    clickHitWin(*arrowDrop);
    // Entry 0 has to be ticked because the new arrow has the classic style in the small size.
    if (!gPreviewPresetPopup || gPreviewPresetPopup->hitId != "lt:arrowmenu:end" ||
        gPreviewPresetPopup->items.size() != 6 || gPreviewPresetPopup->checkedIndex != 0)
        failAndExitWin("UITEST FAIL preview_popup: 矢印▼クリックでポップアップが正しく開かない popup=" + popupDescriptionWin());
    printScenarioLineWin(p + "(B)矢印▼クリックでポップアップopen items=" +
                         scenarioValue(static_cast<int64_t>(gPreviewPresetPopup->items.size())) +
                         "(expect 6) checkedIndex=" + scenarioValue(gPreviewPresetPopup->checkedIndex) +
                         "(expect 0=classic/small)");
    dumpLayoutPageWin(run, "01_arrow_popup_open");
    if (!clickPopupItemWin(4)) failAndExitWin("UITEST FAIL preview_popup: item:4 not found");

    // Read back after the click, since the preset has to reach the object on the page and not just
    // the tool.
    const Annotation styled = objectWin(arrow);
    printScenarioLineWin(p + "(C)項目クリック後 popupClosed=" + scenarioValue(!gPreviewPresetPopup.has_value()) +
                         "(expect true) arrowStyle=" + textOrNil(styled.arrowStyle) + "(expect slim) arrowSize=" +
                         textOrNil(styled.arrowSize) + "(expect medium)");
    if (gPreviewPresetPopup || styled.arrowStyle != "slim" || styled.arrowSize != "medium")
        failAndExitWin("UITEST FAIL preview_popup: 矢印プリセット選択が選択中オブジェクトへ反映されない");
    dumpLayoutPageWin(run, "02_arrow_applied");

    // The toolbar draws its arrow icon from this state, so it must follow the selected arrow as
    // well.
    const LayoutSelUIState state = layoutToolbarStateFromSelectionWin();
    printScenarioLineWin(p + "(D)ボタンアイコン反映 sel.arrowStyle=" + state.arrowStyle + "(expect slim) sel.arrowSize=" +
                         state.arrowSize + "(expect medium)");
    if (state.arrowStyle != "slim" || state.arrowSize != "medium")
        failAndExitWin("UITEST FAIL preview_popup: ボタンアイコンへプリセットが反映されない");

    const std::string line = placeShapeWin("line", 300, 300);
    // Selecting the line moves the target away from the arrow; the toolbar is then built again
    // before the width button is looked up.
    doc->setSel(line);
    buildLayoutChromeTile();
    const std::optional<UIHit> widthDrop = toolbarHitWin("lt:linewidthmenu");
    if (!widthDrop) failAndExitWin("UITEST FAIL preview_popup: lt:linewidthmenu hit not found");
    clickHitWin(*widthDrop);
    // The popup must offer one entry for each preset width, which is also what makes entry 3
    // correspond to widths[3] below.
    const std::span<const double> widths = LayoutToolbarPresets::lineWidths();
    if (!gPreviewPresetPopup || gPreviewPresetPopup->hitId != "lt:linewidthmenu" ||
        gPreviewPresetPopup->items.size() != widths.size())
        failAndExitWin("UITEST FAIL preview_popup: 線幅▼クリックでポップアップが正しく開かない");
    dumpLayoutPageWin(run, "03_linewidth_popup_open");
    if (!clickPopupItemWin(3)) failAndExitWin("UITEST FAIL preview_popup: linewidth item:3 not found");
    const std::optional<double> width = objectWin(line).size;
    printScenarioLineWin(p + "(E)線幅選択後 popupClosed=" + scenarioValue(!gPreviewPresetPopup.has_value()) +
                         "(expect true) lineWidth=" + scenarioValue(width.value_or(-1.0)) + "(expect " +
                         scenarioValue(widths[3]) + ")");
    if (gPreviewPresetPopup || !width || std::fabs(*width - widths[3]) > 0.01)
        failAndExitWin("UITEST FAIL preview_popup: 線幅プリセット選択が反映されない");

    // The toolbar is built again after the width was applied, so the dash button is looked up in
    // its present position.
    buildLayoutChromeTile();
    const std::optional<UIHit> dashDrop = toolbarHitWin("lt:linedashmenu");
    if (!dashDrop) failAndExitWin("UITEST FAIL preview_popup: lt:linedashmenu hit not found");
    clickHitWin(*dashDrop);
    if (!gPreviewPresetPopup) failAndExitWin("UITEST FAIL preview_popup: 線種▼クリックでポップアップが開かない");
    // The dash is recorded before the click, so an entry applied by mistake shows up as a
    // difference.
    const std::optional<std::string> dashBefore = objectWin(line).lineDash;
    // The point near the window's corner is meant to lie outside the popup; if the popup ever
    // covered it, this would test an entry click instead.
    clickAtWin(5, 5);
    const bool closed = !gPreviewPresetPopup.has_value(), dashKept = objectWin(line).lineDash == dashBefore;
    printScenarioLineWin(p + "(F)外側クリック popupClosed=" + scenarioValue(closed) + "(expect true) lineDash不変=" +
                         scenarioValue(dashKept) + "(expect true)");
    if (!closed || !dashKept) failAndExitWin("UITEST FAIL preview_popup: 外側クリックで意図せず選択されたか、閉じなかった");
    dumpLayoutPageWin(run, "04_final");
    exitScenarioWin(0);
}

// The line and arrow buttons have two meanings: with a line or arrow selected they change that
// object in place, otherwise they switch the drawing tool. Steps (A) to (C) take one object
// through both arrow ends and back to a line; (D) and (E) cover an empty selection and a selected
// rectangle.
void scenarioRetypeLineArrowWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT retype_line_arrow: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::string id = placeShapeWin("line", 100, 100);
    doc->setSel(id);
    // Kept so that (A) can show that converting an object leaves the current tool alone.
    const std::string mode = gLayoutToolMode;

    layoutToolbarCommandWin("lt:mode:arrow:end");
    Annotation a = objectWin(id);
    const bool modeKept = gLayoutToolMode.get() == mode;
    printScenarioLineWin(p + "(A)線→矢印(end) type=" + textOrNil(a.type) + "(expect arrow) arrowHead=" +
                         textOrNil(a.arrowHead) + "(expect end) mode不変=" + scenarioValue(modeKept) + "(expect true)");
    if (a.type != "arrow" || a.arrowHead != "end" || !modeKept)
        failAndExitWin("UITEST FAIL retype_line_arrow: 線→矢印のin-place変換が機能しない");
    dumpLayoutPageWin(run, "00_line_to_arrow");

    // The object is already an arrow here, so only the end that carries the head may change.
    layoutToolbarCommandWin("lt:mode:arrow:start");
    a = objectWin(id);
    printScenarioLineWin(p + "(B)矢印(end)→矢印(start) type=" + textOrNil(a.type) + "(expect arrow) arrowHead=" +
                         textOrNil(a.arrowHead) + "(expect start)");
    if (a.type != "arrow" || a.arrowHead != "start")
        failAndExitWin("UITEST FAIL retype_line_arrow: 矢印の向き変更(in-place)が機能しない");
    dumpLayoutPageWin(run, "01_arrow_flip");

    layoutToolbarCommandWin("lt:mode:line");
    a = objectWin(id);
    printScenarioLineWin(p + "(C)矢印→線 type=" + textOrNil(a.type) + "(expect line) arrowHeadNil=" +
                         scenarioValue(!a.arrowHead.has_value()) + "(expect true)");
    // The head has to be removed too; a line that kept one would carry a leftover arrow setting.
    if (a.type != "line" || a.arrowHead) failAndExitWin("UITEST FAIL retype_line_arrow: 矢印→線のin-place変換が機能しない");
    dumpLayoutPageWin(run, "02_arrow_to_line");

    // With nothing selected there is no object to convert, so the same command has to set the
    // tool.
    setPageSelSetWin({});
    layoutToolbarCommandWin("lt:mode:arrow:end");
    printScenarioLineWin(p + "(D)無選択時はモード切替 gLayoutToolMode=" + gLayoutToolMode.get() + "(expect arrow:end)");
    if (gLayoutToolMode != std::string("arrow:end")) failAndExitWin("UITEST FAIL retype_line_arrow: 無選択時のモード切替が退行");

    // The tool is put back to select, so the mode seen in (E) can only come from the command under
    // test and not from (D).
    gLayoutToolMode = std::string("select");
    const std::string rect = appendAnnotationWin(makeBoxAnnotationWin("rect", 400, 400, 50, 50));
    setPageSelSetWin({rect});
    // A rectangle cannot become an arrow, so the button must act as a tool switch although an
    // object is selected.
    layoutToolbarCommandWin("lt:mode:arrow:start");
    const bool rectKept = objectWin(rect).type == "rect";
    printScenarioLineWin(p + "(E)rect選択時はモード切替 rectType不変=" + scenarioValue(rectKept) +
                         "(expect true) gLayoutToolMode=" + gLayoutToolMode.get() + "(expect arrow:start)");
    if (!rectKept || gLayoutToolMode != std::string("arrow:start"))
        failAndExitWin("UITEST FAIL retype_line_arrow: rect選択時に誤って変換された、またはモード切替が退行");
    dumpLayoutPageWin(run, "03_final");
    exitScenarioWin(0);
}

// Copies the display format of one plot and pastes it in three situations: onto one plot, onto a
// selection of two, and with an empty clipboard. Four equal plots are used, and only the source
// gets distinct settings, so a changed frame width shows exactly which plots a paste reached.
void scenarioPlotFormatCopyPasteWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT plot_format_copy_paste: ";
    const std::vector<std::string> samples = writeFixtureSampleSetWin(run.fileText("fcs"));
    // Emptied first, so that (A) can see only what its own copy put there.
    gPlotFormatClipboard = std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();

    PlotItem source = makePseudocolorFixtureItemWin(50, *doc, samples);
    // These three settings set the source apart; the targets are expected to have a frame width of
    // 1.0 until something is pasted.
    source.frameLineWidth = 6.0;
    source.colorMode = "jet";
    source.showMFI = true;
    std::vector<PlotItem> items{source};
    // The four plots start at 50, 320, 590 and 860, so each is 270 further right than the one
    // before.
    for (const double x : {320.0, 590.0, 860.0}) items.push_back(makePseudocolorFixtureItemWin(x, *doc, samples));
    const std::string src = *items[0].id, a = *items[1].id, b = *items[2].id, c = *items[3].id;
    {
        // The layout is changed as a local value and handed over in one commit, so all four plots
        // enter the document together. The block ends its life there, as it has been moved from.
        Layout layout = doc->currentLayout();
        layout.items = SharedList<PlotItem>(items);
        doc->commitCurrentLayout(std::move(layout));
    }
    redrawLayoutAfterEdit(true);
    // Plots are waited for after the redraw, so the picture is not taken before they had a chance
    // to appear.
    waitForItemPlotsWin(items, 20);
    dumpLayoutPageWin(run, "00_before_paste");

    // The object menu acts on gCtxItemId, so setting it takes the place of opening the menu on
    // that plot. Choice 29 copies the format and choice 30, used below, pastes it.
    gCtxItemId = src;
    applyObjectMenuChoiceWin(29);
    const std::optional<PlotFormat>& clip = gPlotFormatClipboard.get();
    // An empty clipboard or an unset field prints as nil, -1 or false instead of being
    // dereferenced.
    printScenarioLineWin(p + "(A)コピー後 clipboard!=nil=" + scenarioValue(clip.has_value()) + "(expect true) graphType=" +
                         textOrNil(clip ? clip->graphType : std::nullopt) + "(expect pseudo) frameLineWidth=" +
                         scenarioValue(clip && clip->frameLineWidth ? *clip->frameLineWidth : -1.0) +
                         "(expect 6.0) colorMode=" + textOrNil(clip ? clip->colorMode : std::nullopt) +
                         "(expect jet) showMFI=" + scenarioValue(clip && clip->showMFI == true) + "(expect true)");

    // With no selection the paste applies to the context plot alone, which is why b must keep its
    // width of 1.0.
    setPageSelSetWin({});
    gCtxItemId = a;
    applyObjectMenuChoiceWin(30);
    const std::optional<PlotItem> pastedA = plotItemBackWin(a);
    printScenarioLineWin(p + "(B)単一貼付後 tgtA.frameLineWidth=" + frameWidthOf(a) + "(expect 6.0) tgtA.colorMode=" +
                         textOrNil(pastedA ? pastedA->colorMode : std::nullopt) + "(expect jet) tgtB不変frameLineWidth=" +
                         frameWidthOf(b) + "(expect 1.0)");

    // The context plot c is part of the selection, so the paste has to reach b as well.
    setPageSelSetWin({b, c});
    gCtxItemId = c;
    applyObjectMenuChoiceWin(30);
    printScenarioLineWin(p + "(C)複数選択貼付後 tgtB.frameLineWidth=" + frameWidthOf(b) +
                         "(expect 6.0、選択に含まれ連動) tgtC.frameLineWidth=" + frameWidthOf(c) + "(expect 6.0)");
    redrawLayoutAfterEdit(true);
    waitForItemPlotsWin(items, 20);
    dumpLayoutPageWin(run, "01_after_paste");

    // One undo must take back both plots, so the paste onto several has to be a single step. The
    // earlier paste onto a is a step of its own and stays.
    doc->undo();
    printScenarioLineWin(p + "(D)undo後 tgtB.frameLineWidth=" + frameWidthOf(b) +
                         "(expect 1.0、単一undoで両方巻き戻る) tgtC.frameLineWidth=" + frameWidthOf(c) + "(expect 1.0)");

    // Plot a still has the 6.0 from (B), so a paste from the empty clipboard that reset the format
    // would be visible on it.
    gPlotFormatClipboard = std::nullopt;
    setPageSelSetWin({});
    gCtxItemId = a;
    applyObjectMenuChoiceWin(30);
    printScenarioLineWin(p + "(E)空クリップボードでの貼付は無害 tgtA.frameLineWidth=" + frameWidthOf(a) +
                         "(expect 6.0=(B)の状態のまま不変)");
    exitScenarioWin(0);
}
