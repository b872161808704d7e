// Pointer gestures on the layout page: a line's endpoint dragged freely and
// with Shift along the line's dominant axis, the centre guides switched on
// and dragged, a Bézier draft with its live preview, a plot item's frame
// padding against a real resize, the group buttons' dimmed and normal look,
// and a group resized from its frame's corner.

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionExportGeometry.h"

namespace {

// Gives the images of these scenarios one common size, so that the dumps of a run can be compared
// with each other.
void dump(const ScenarioRun& run, const std::string& name) { dumpLayoutRenderRGBAWin(run.outDir, name, 1400, 900); }

// Checks for a document but does not create one. Scenarios that may start without a document call
// ensureDefaultLayoutDocWin before this.
std::shared_ptr<LayoutDoc> guardedDoc() {
    requireLayoutDocWin();
    return gLayoutDoc;
}

}  // namespace

// Drags the same endpoint twice, first freely and then with Shift held. The second drag starts
// where the first one ended, so its press point and its expected direction depend on the first
// having worked; a failed check therefore ends the run at once.
void scenarioLineEndpointEditWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT line_endpoint_edit: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    // The line runs 100 across and 10 down, so its dominant axis is clearly horizontal, which the
    // first press is expected to record.
    Annotation line = lineAnnotationWin(*doc, "line", 100, 100, 200, 110);
    line.color = "#000000";
    line.size = 2;
    const std::string id = *line.id;
    // The line becomes the page's only annotation, so no other annotation can take the presses
    // below.
    replacePageAnnotationsWin({line});
    // Selection and tool are set before the press, because the press is meant to grab the endpoint
    // of an already selected line.
    doc->setSel(id);
    setLayoutToolModeWin("select");
    redrawLayoutAfterEdit(true);
    dump(run, "00_line_before_edit");

    layoutPressAtDesignWin(200, 110);
    printScenarioLineWin(p + "(A)端点mouseDown後 gEndpointActive=" + scenarioValue(gEndpointActive.get()) +
                         " baseHorizontal=" + scenarioValue(gEndpointBaseHorizontal.get()) +
                         " (expect true, true=dx100>dy10で水平優勢)");
    // Both flags are read between press and move, so they show what the press alone decided.
    if (!gEndpointActive || !gEndpointBaseHorizontal)
        failAndExitWin("UITEST FAIL: line_endpoint_edit (A) endpoint hit not detected");
    layoutMoveToDesignWin(250, 180);
    // Read before the button goes up: the document itself has to follow the drag, not just receive
    // the result at the end.
    std::optional<Annotation> now = findAnnotationByIdWin(id);
    printScenarioLineWin(p + "(A)shift無しドラッグ中 x2=" + numberOrMinusOneWin(now ? now->x2 : std::nullopt) +
                         " y2=" + numberOrMinusOneWin(now ? now->y2 : std::nullopt) + " (expect 250,180=自由に動く)");
    // Mouse messages carry whole client pixels, so the endpoint can come back a fraction off; less
    // than 1 design unit is accepted on each axis.
    if (!now || !now->x2 || !now->y2 || std::abs(*now->x2 - 250) >= 1 || std::abs(*now->y2 - 180) >= 1)
        failAndExitWin("UITEST FAIL: line_endpoint_edit (A) endpoint edit not free angle");
    layoutReleaseAtDesignWin(250, 180);
    dump(run, "01_after_free_edit");

    // Shift goes down before the press and is cleared after the release, so press, move and
    // release all see it held. By now the line spans 150 across and 80 down, so the horizontal
    // axis still dominates.
    setKeyDownStateWin(VK_SHIFT, true);
    layoutPressAtDesignWin(250, 180);
    printScenarioLineWin(p + "(B)端点mouseDown後 gEndpointActive=" + scenarioValue(gEndpointActive.get()) +
                         " baseHorizontal=" + scenarioValue(gEndpointBaseHorizontal.get()) + " (expect true, true)");
    if (!gEndpointActive || !gEndpointBaseHorizontal)
        failAndExitWin("UITEST FAIL: line_endpoint_edit (B) endpoint hit not detected");
    // The pointer goes 70 further down as well as 30 across. Without the lock y2 would end near
    // 250; with it, it has to return to the line's own y of 100.
    layoutMoveToDesignWin(280, 250);
    now = findAnnotationByIdWin(id);
    printScenarioLineWin(p + "(B)shift有りドラッグ中 y=" + numberOrMinusOneWin(now ? now->y : std::nullopt) +
                         " y2=" + numberOrMinusOneWin(now ? now->y2 : std::nullopt) +
                         " (expect y2==y=水平拘束、baseHorizontal=trueのため)");
    // Compared exactly, without a tolerance: the lock must give the endpoint the very same y as
    // the start.
    if (!now || !now->y || !now->y2 || *now->y != *now->y2)
        failAndExitWin("UITEST FAIL: line_endpoint_edit (B) shift axis lock not working");
    layoutReleaseAtDesignWin(280, 250);
    setKeyDownStateWin(VK_SHIFT, false);
    dump(run, "02_after_shift_edit");
}

// Follows the guides from off, through enabling and a drag, to the active toggle. Only a missing
// guide position ends the run; the other expectations are printed next to the values found.
void scenarioGuidesWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT guides: ";
    // The default document is created before the first dump, so that the dump has a page to show.
    ensureDefaultLayoutDocWin();
    dump(run, "00_initial_off");
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    applyObjectMenuChoiceWin(6);
    // The guides are held in a local value, which is why they are fetched again after each change
    // to the document.
    std::optional<LayoutGuides> guides = doc->currentGuides();
    const bool on = guides && guides->on.value_or(false);
    const std::optional<double> gx = guides ? guides->x : std::nullopt, gy = guides ? guides->y : std::nullopt;
    printScenarioLineWin(p + "after enable on=" + scenarioValue(on) + " (expect true) x=" + optionalDescriptionWin(gx) +
                         " y=" + optionalDescriptionWin(gy) + " (expect sheet中央 397, 561.5)");
    dump(run, "01_enabled_centered");
    if (!gx || !gy) failAndExitWin("UITEST FAIL: nil guide pos");

    // Presses 200 above the horizontal guide, on the vertical one. With guides at (397, 561.5)
    // that is (397, 361.5), well away from the crossing, where either guide could be meant.
    const auto [cx, cy] = designToLayoutClientWin(static_cast<float>(*gx), static_cast<float>(*gy - 200));
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    printScenarioLineWin(p + "after mouseDown on guide gGuideActive=" + scenarioValue(gGuideActive.get()) +
                         " which=" + gGuideWhich.get() + " (expect true, v)");
    // The 120 design units are turned into client pixels by the fit: at 0.5 that is 60 pixels. The
    // truncation is why the line below expects only about x + 120. The height stays the same, so
    // the move is purely horizontal.
    const int32_t movedX = cx + truncateToInt32Win(gLayoutFit * 120.0f);
    sendMouseDragMoveWin(gLayoutHwnd, movedX, cy);
    guides = doc->currentGuides();
    printScenarioLineWin(p + "dragged x=" + optionalDescriptionWin(guides ? guides->x : std::nullopt) + " (expect ~" +
                         scenarioValue(*gx + 120) + ")");
    sendLButtonUpWin(gLayoutHwnd, movedX, cy);
    dump(run, "02_after_drag");
    printScenarioLineWin(p + "gGuideActive post-up=" + scenarioValue(gGuideActive.get()) + " (expect false)");
    guides = doc->currentGuides();
    printScenarioLineWin("UITEST guides: vActive before toggle=" +
                         optionalDescriptionWin(guides ? guides->vActive : std::nullopt) + " (expect nil または false)");
    // The toggle is made directly on the document and not through the window, so the guides tile
    // is rebuilt here before the dump and the tile check.
    doc->toggleGuide("v");
    buildGuidesTileWin();
    dump(run, "03_after_toggle_active");
    guides = doc->currentGuides();
    printScenarioLineWin(p + "vActive after toggle=" + optionalDescriptionWin(guides ? guides->vActive : std::nullopt) +
                         " (expect true) gGuidesTile!=nil=" + scenarioValue(gGuidesTile->has_value()));
}

namespace {

// Press and release fall on the same point with no move between them, so the pair is a click and
// not a drag.
void clickAtDesign(double x, double y) {
    layoutPressAtDesignWin(x, y);
    layoutReleaseAtDesignWin(x, y);
}

// Keeps two clicks from reading as one double click.
void pauseBetweenClicks() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

// −1 means there is no preview tile, which keeps that case apart from a tile that exists but holds
// no vertices.
int64_t draftPreviewVertexCount() {
    const std::optional<SheetTile>& tile = gDraftPreviewTile;
    return tile ? tile->data.frameGeomVertexCount : -1;
}

// Finishes an open draft as an object, the tool back to "select".
void finishDraftShape() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Nothing happens when the draft has already ended, so the tool is not reset without reason.
    if (!doc || !doc->isDrafting()) return;
    // The document's draft is closed first, and the tool state follows it.
    doc->finishDraft(false);
    finishDraftToolWin();
}

}  // namespace

// Checks that moving the pointer updates the preview without adding a node: the count should be 2
// after two clicks, 3 after the third, and still 3 when the pointer returns near the start. The
// counts are printed beside the expected ones and do not end the run.
void scenarioBezierPreviewWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT bezier_preview: ";
    ensureDefaultLayoutDocWin();
    dump(run, "00_initial");
    layoutToolbarCommandWin("lt:mode:bezier");
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    clickAtDesign(100, 300);
    pauseBetweenClicks();
    clickAtDesign(200, 150);
    printScenarioLineWin("UITEST bezier_preview: after 2 clicks draftPointCount=" +
                         std::to_string(doc->draftBezierNodeCount()) +
                         " isDrafting=" + scenarioValue(doc->draftId.has_value()) + " (expect 2, true)");
    // The button is up here, so this move only hovers; the preview should now reach the pointer
    // while the draft still has two nodes.
    layoutMoveToDesignWin(320, 280);
    printScenarioLineWin(p + "gDraftPreviewTile!=nil=" + scenarioValue(gDraftPreviewTile->has_value()) +
                         " vertexCount=" + std::to_string(draftPreviewVertexCount()) + " (expect true, >0)");
    dump(run, "01_hover_preview");
    // Clicks where the pointer already hovers, turning the previewed position into the third node.
    clickAtDesign(320, 280);
    pauseBetweenClicks();
    // Two units from the first node at (100, 300) on both axes: close enough to show the closing
    // ring, but without a click, so the path stays open.
    layoutMoveToDesignWin(102, 302);
    printScenarioLineWin(p + "near-start hover draftPointCount=" + std::to_string(doc->draftBezierNodeCount()) +
                         " (expect 3) previewVertexCount=" + std::to_string(draftPreviewVertexCount()) +
                         " (expect >0, includes close-ring)");
    dump(run, "02_close_ring_hover");
    finishDraftShape();
}

namespace {

// Carries no frame padding and no sample. Padding found later must therefore come from the gesture
// under test.
PlotItem framePadItem(const std::string& id) {
    PlotItem item;
    item.id = id;
    item.x = 100;
    item.y = 100;
    item.w = 220;
    item.h = 230;
    return item;
}

// The item alone on the page, selected.
void placeSelectedItem(LayoutDoc& doc, const PlotItem& item) {
    // The page is replaced before the selection is set, so the id selected is that of an item
    // already on it.
    replacePagePlotItemsWin({item});
    doc.setSel(*item.id, std::string("replace"));
}

struct FrameRect {
    double x = 0, y = 0, w = 0, h = 0;
};

// The frame the page draws for the first plot item.
FrameRect firstItemFrame(LayoutDoc& doc) {
    // An empty page gives a rectangle of zeros. The drawn frame is computed from the item and is
    // not its stored box, so presses are aimed with this rectangle while the checks read the
    // item's own fields.
    const std::vector<PlotItem> items = doc.activePage().itemsList().toVector();
    if (items.empty()) return {};
    const SelectionExportGeometry::Bounds b = SelectionExportGeometry::plotFrameBounds(items.front());
    return {b.L, b.T, b.R - b.L, b.B - b.T};
}

// Hands back a copy taken at the time of the call, so it has to be called again after a gesture to
// see its effect.
std::optional<PlotItem> firstItem(LayoutDoc& doc) {
    const std::vector<PlotItem> items = doc.activePage().itemsList().toVector();
    return items.empty() ? std::nullopt : std::optional<PlotItem>(items.front());
}

// The side is passed as a pointer to member, so one helper serves all four. No item, no padding
// and no value for the side all give nothing.
std::optional<double> padSide(const std::optional<PlotItem>& item, std::optional<double> FramePad::*side) {
    return item && item->framePad ? (*item->framePad).*side : std::nullopt;
}

}  // namespace

// Runs four gestures on the same item: edge and corner, each with and without Shift. With Shift
// the padding must change and the item's box stay; without it the box must change. Every case
// starts again from the original item, so no case sees what an earlier one left behind.
void scenarioFramePadWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT frame_pad: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    const PlotItem original = framePadItem(doc->nextPlotItemId());
    placeSelectedItem(*doc, original);
    dump(run, "00_item");
    const auto num = [](const std::optional<PlotItem>& item, std::optional<double> PlotItem::*field) {
        return numberOrMinusOneWin(item ? (*item).*field : std::nullopt);
    };

    // Forces the Shift state for the gesture whatever the real keyboard says: 1 for the Shift
    // cases, 0 for the plain ones.
    shiftKeyOverrideWin = 1;
    FrameRect r = firstItemFrame(*doc);
    // The middle of the left edge, as far as possible from the corner handles, which start a
    // different gesture.
    layoutPressAtDesignWin(r.x, r.y + r.h * 0.5);
    printScenarioLineWin(p + "(1)Shift+辺 gFramePadActive=" + scenarioValue(gFramePadActive.get()) +
                         " side=" + gFramePadSide.get() + " (expect true, w)");
    if (!gFramePadActive || gFramePadSide.get() != "w")
        failAndExitWin("UITEST FAIL frame_pad: (1) Shift+辺で framePad にならない");
    layoutMoveToDesignWin(r.x + 30, r.y + r.h * 0.5);
    std::optional<PlotItem> item = firstItem(*doc);
    printScenarioLineWin(p + "(1)x=" + num(item, &PlotItem::x) + " y=" + num(item, &PlotItem::y) +
                         " w=" + num(item, &PlotItem::w) + " h=" + num(item, &PlotItem::h) +
                         " (expect unchanged 100,100,220,230) framePad.left=" +
                         optionalDescriptionWin(padSide(item, &FramePad::left)));
    // Checked while the button is still down. Moving the edge inward by 30 would change x and w if
    // this were taken for a resize, so both must stay within 0.5 of 100 and 220.
    if (!item || std::abs(item->x.value_or(-1) - 100) >= 0.5 || std::abs(item->w.value_or(-1) - 220) >= 0.5)
        failAndExitWin("UITEST FAIL frame_pad: (1) Shift+辺で実サイズが変わってしまった");
    layoutReleaseAtDesignWin(r.x + 30, r.y + r.h * 0.5);
    dump(run, "01_after_framepad_drag");
    printScenarioLineWin(p + "(1)post-up gFramePadActive=" + scenarioValue(gFramePadActive.get()) + " (expect false)");

    shiftKeyOverrideWin = 0;
    // Putting the original back also removes the padding that the first case added.
    placeSelectedItem(*doc, original);
    // Measured again because the frame depends on the item now on the page, not on the padded one
    // from before.
    r = firstItemFrame(*doc);
    layoutPressAtDesignWin(r.x, r.y + r.h * 0.5);
    printScenarioLineWin(p + "(2)無修飾+辺 gResizeActive=" + scenarioValue(gResizeActive.get()) +
                         " handle=" + gResizeHandle.get() + " (expect true, w)");
    if (!gResizeActive || gResizeHandle.get() != "w")
        failAndExitWin("UITEST FAIL frame_pad: (2) 無修飾+辺がリサイズにならない");
    layoutMoveToDesignWin(r.x + 30, r.y + r.h * 0.5);
    layoutReleaseAtDesignWin(r.x + 30, r.y + r.h * 0.5);
    item = firstItem(*doc);
    const std::optional<bool> freeAspect = item ? item->freeAspect : std::nullopt;
    printScenarioLineWin(p + "(2)x=" + num(item, &PlotItem::x) + " w=" + num(item, &PlotItem::w) +
                         " h=" + num(item, &PlotItem::h) + " freeAspect=" + optionalDescriptionWin(freeAspect) +
                         " (expect x増/w減/h不変230/freeAspect=true)");
    // Dragging the left edge 30 inward should move x to about 130 and bring w down to about 190.
    // The limits ask only for a clear change in the right direction, while the height must hold.
    // An absent freeAspect fails just like false.
    if (!item || !item->x || *item->x <= 100.5 || !item->w || *item->w >= 219.5 ||
        std::abs(item->h.value_or(-1) - 230) >= 0.5 || freeAspect != true)
        failAndExitWin("UITEST FAIL frame_pad: (2) 辺ドラッグで実サイズ変更+freeAspect にならない");

    placeSelectedItem(*doc, original);
    r = firstItemFrame(*doc);
    layoutPressAtDesignWin(r.x + r.w, r.y + r.h);
    printScenarioLineWin(p + "(3)無修飾+角 gResizeActive=" + scenarioValue(gResizeActive.get()) + " handle=" +
                         gResizeHandle.get() + " origBox=(" + scenarioValue(gResizeOrigX.get()) + "," +
                         scenarioValue(gResizeOrigY.get()) + "," + scenarioValue(gResizeOrigW.get()) + "," +
                         scenarioValue(gResizeOrigH.get()) + ") (expect true, se, 生のitem矩形100,100,220,230)");
    // The recorded starting box must be the item's stored rectangle and not the drawn frame, even
    // though the press was aimed at the frame's corner.
    if (!gResizeActive || gResizeHandle.get() != "se" || std::abs(gResizeOrigX - 100) >= 0.5 ||
        std::abs(gResizeOrigW - 220) >= 0.5)
        failAndExitWin("UITEST FAIL frame_pad: (3) 無修飾+角がリサイズ(生矩形基準)にならない");
    // The move is deliberately uneven. A free resize would give about 320 × 240, a ratio of 1.33,
    // while the locked ratio is 220 / 230, about 0.957.
    layoutMoveToDesignWin(r.x + r.w + 100, r.y + r.h + 10);
    layoutReleaseAtDesignWin(r.x + r.w + 100, r.y + r.h + 10);
    item = firstItem(*doc);
    // The fallback of 1 avoids a division by a missing height. If both are missing the ratio is 1,
    // about 0.043 off the expected one, so the check below still fails.
    const double w = item && item->w ? *item->w : 1, h = item && item->h ? *item->h : 1;
    printScenarioLineWin(p + "(3)w=" + num(item, &PlotItem::w) + " h=" + num(item, &PlotItem::h) +
                         " aspect=" + scenarioValue(w / h) + " (expect 元の比率" + scenarioValue(220.0 / 230.0) +
                         " を維持=Shift不問で比率固定)");
    if (std::abs(w / h - 220.0 / 230.0) >= 0.02) failAndExitWin("UITEST FAIL frame_pad: (3) 角ハンドルで比率が固定されていない");

    shiftKeyOverrideWin = 1;
    placeSelectedItem(*doc, original);
    r = firstItemFrame(*doc);
    // The same corner as in the previous case, now with Shift, so the modifier alone has to turn a
    // resize into a padding change.
    layoutPressAtDesignWin(r.x + r.w, r.y + r.h);
    printScenarioLineWin(p + "(4)Shift+角 gFramePadCornerActive=" + scenarioValue(gFramePadCornerActive.get()) +
                         " handle=" + gFramePadCornerHandle.get() + " (expect true, se)");
    if (!gFramePadCornerActive || gFramePadCornerHandle.get() != "se")
        failAndExitWin("UITEST FAIL frame_pad: (4) Shift+角が framePadCorner にならない");
    layoutMoveToDesignWin(r.x + r.w + 40, r.y + r.h + 40);
    layoutReleaseAtDesignWin(r.x + r.w + 40, r.y + r.h + 40);
    item = firstItem(*doc);
    const std::optional<double> right = padSide(item, &FramePad::right);
    printScenarioLineWin(p + "(4)x=" + num(item, &PlotItem::x) + " w=" + num(item, &PlotItem::w) +
                         " h=" + num(item, &PlotItem::h) + " framePad.right=" + optionalDescriptionWin(right) +
                         " (expect 実サイズ不変100/220/230・paddingが増える)");
    // Position and size must be unchanged and the right padding present and above 0; how much it
    // grew is left open.
    if (!item || std::abs(item->x.value_or(-1) - 100) >= 0.5 || std::abs(item->w.value_or(-1) - 220) >= 0.5 ||
        std::abs(item->h.value_or(-1) - 230) >= 0.5 || !right || *right <= 0)
        failAndExitWin("UITEST FAIL frame_pad: (4) Shift+角で実サイズが変わった/paddingが増えていない");
    // Set after the last release, so that the values forced for the cases above do not stay in
    // force once the scenario is over.
    shiftKeyOverrideWin = 2;
}

namespace {

// The rectangles differ only in id, x and colour, so they share one row: 40 × 30 with the top at
// 50.
Annotation groupRect(LayoutDoc& doc, double x, const std::string& color) {
    Annotation a;
    a.id = doc.nextAnnotationId();
    a.type = "rect";
    a.x = x;
    a.y = 50;
    a.w = 40;
    a.h = 30;
    a.color = color;
    a.size = 2;
    return a;
}

// Together the two boxes span 50 to 190 across with a gap of 60 between them. The ids come back in
// page order, left one first, and the group resize relies on that order when it reads members 0
// and 1.
std::vector<std::string> placeTwoRects(LayoutDoc& doc) {
    const Annotation first = groupRect(doc, 50, "#000000");
    const Annotation second = groupRect(doc, 150, "#cc0000");
    replacePageAnnotationsWin({first, second});
    return {*first.id, *second.id};
}

}  // namespace

// Measures how saturated the group and ungroup icons are in three states: nothing selected, two
// loose objects, and one group. The first state is the baseline for the other two, so the steps
// cannot be reordered freely.
void scenarioGroupButtonDimWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT group_button_dim: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    const std::vector<std::string> ids = placeTwoRects(*doc);

    // Clearing the selection gives the dimmed look of both buttons, against which the later states
    // are compared.
    setPageSelSetWin({});
    const auto [gA, uA] = groupButtonsSaturationWin();
    LayoutSelUIState state = layoutToolbarStateFromSelectionWin();
    printScenarioLineWin(p + "(A)選択なし canGroup=" + scenarioValue(state.canGroup) + "(expect false) canUngroup=" +
                         scenarioValue(state.canUngroup) + "(expect false) groupSat=" + scenarioFloatWin(gA) +
                         " ungroupSat=" + scenarioFloatWin(uA) + " (expect 両方 約0.4=淡色)");

    setPageSelSetWin(ids);
    const auto [gB, uB] = groupButtonsSaturationWin();
    state = layoutToolbarStateFromSelectionWin();
    printScenarioLineWin(p + "(B)2つ選択 canGroup=" + scenarioValue(state.canGroup) + "(expect true) groupSat=" +
                         scenarioFloatWin(gB) + " (expect 約1.0=通常) ungroupSat=" + scenarioFloatWin(uB) +
                         " (expect 約0.4=淡色のまま)");
    // Compared against the baseline with a margin of 0.2 instead of a fixed level: going from 0.4
    // to 1.0 passes, from 0.4 to 0.55 does not. The negated form also fails the run if a value is
    // not a number.
    if (!(gB > gA + 0.2f))
        failAndExitWin("UITEST FAIL: group_button_dim 2つ選択でグループ化アイコンが濃くならない (A=" + scenarioFloatWin(gA) +
                       " B=" + scenarioFloatWin(gB) + ")");
    // Both values come from the same state, so this shows that the two buttons dim independently
    // of each other.
    if (!(uB < gB - 0.2f))
        failAndExitWin("UITEST FAIL: group_button_dim 2つ選択時に解除アイコンが淡色のままでない (top=" +
                       scenarioFloatWin(gB) + " bot=" + scenarioFloatWin(uB) + ")");

    // Acts on the two objects still selected from the step before, and the checks below expect the
    // new group to be the selection.
    layoutToolbarCommandWin("lt:group");
    // A structured binding has to name both values; the cast below marks the first as deliberately
    // unused.
    const auto [gC, uC] = groupButtonsSaturationWin();
    (void)gC;
    state = layoutToolbarStateFromSelectionWin();
    printScenarioLineWin(p + "(C)グループ選択中 canUngroup=" + scenarioValue(state.canUngroup) +
                         "(expect true) ungroupSat=" + scenarioFloatWin(uC) + " (expect 約1.0=通常)");
    if (!(uC > uA + 0.2f))
        failAndExitWin("UITEST FAIL: group_button_dim グループ選択で解除アイコンが濃くならない (A=" + scenarioFloatWin(uA) +
                       " C=" + scenarioFloatWin(uC) + ")");
    dump(run, "00_group_selected");
    setPageSelSetWin({});
    // The selection was changed directly, so the toolbar is redrawn here for the dump to show both
    // buttons dimmed again.
    buildLayoutChromeTile();
    dump(run, "01_no_selection");
    printScenarioLineWin(p + "全チェック通過");
}

// Groups two rectangles, drags the lower right corner of the group's frame outwards and prints how
// the members changed. Only a missing group or frame ends the run; the growth itself is reported
// with its expected direction.
void scenarioGroupResizeWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    setPageSelSetWin(placeTwoRects(*doc));
    layoutToolbarCommandWin("lt:group");
    // Grouping has to leave the group fully selected, since the corner being dragged belongs to
    // the frame of such a group.
    const std::vector<std::string> groups = doc->selectionHandleClassification().fullySelectedGroupIds;
    printScenarioLineWin("UITEST group_resize: fullySelectedGroupIds=" + scenarioList(groups));
    if (groups.empty()) failAndExitWin("UITEST FAIL: not classified as fully-selected group");
    const std::string target = groups.front();
    dump(run, "00_grouped");
    const std::optional<CGRect> frame = groupBoxRectWin(*doc, target);
    if (!frame) failAndExitWin("UITEST FAIL: nil aggregate rect");

    // Reads the page again at every call, so the same index gives the values before or during the
    // drag depending on when it is asked.
    const auto member = [&](size_t i) {
        const std::vector<Annotation> annots = pageAnnotationsWin();
        return i < annots.size() ? std::optional<Annotation>(annots[i]) : std::nullopt;
    };
    // Before the drag these are 40 and 150, as placed; −1 stands for a missing member or value.
    const double w0Before = member(0) && member(0)->w ? *member(0)->w : -1.0;
    const double x1Before = member(1) && member(1)->x ? *member(1)->x : -1.0;

    const auto [cx, cy] = designToLayoutClientFloatWin(frame->origin.x + frame->size.width,
                                                       frame->origin.y + frame->size.height);
    // The end of the drag is computed from these whole pixels, so the distance is not affected by
    // the fraction lost at the start.
    const int32_t px = truncateToInt32Win(cx), py = truncateToInt32Win(cy);
    sendLButtonDownWin(gLayoutHwnd, px, py);
    printScenarioLineWin("UITEST ASSERT group_resize: after mouseDown gGroupResizeActive=" +
                         scenarioValue(gGroupResizeActive.get()) + " gid==target=" +
                         scenarioValue(gGroupResizeGid.get() == target) + " (expect true, true)");
    // A move of one pixel comes first, so the large move arrives with the drag already under way.
    sendMouseDragMoveWin(gLayoutHwnd, px + 1, py + 1);
    // 60 and 40 design units scaled to client pixels: at a fit of 0.5 the pointer goes 30 right
    // and 20 down.
    const int32_t ex = px + truncateToInt32Win(gLayoutFit * 60.0f), ey = py + truncateToInt32Win(gLayoutFit * 40.0f);
    sendMouseDragMoveWin(gLayoutHwnd, ex, ey);
    // Both members are read before the button goes up, so the values printed below are those of
    // the live drag, not of the state after the release.
    const std::optional<Annotation> m0 = member(0), m1 = member(1);
    sendLButtonUpWin(gLayoutHwnd, ex, ey);

    const auto box = [](const std::optional<Annotation>& a) {
        const auto v = [&](std::optional<double> Annotation::*f) { return numberOrMinusOneWin(a ? (*a).*f : std::nullopt); };
        return "x=" + v(&Annotation::x) + " y=" + v(&Annotation::y) + " w=" + v(&Annotation::w) +
               " h=" + v(&Annotation::h);
    };
    printScenarioLineWin("UITEST group_resize FULL: m0 " + box(m0) + " | m1 " + box(m1) + " | gLayoutFit=" +
                         scenarioFloatWin(gLayoutFit) + " offX=" + scenarioFloatWin(gLayoutOffX) +
                         " offY=" + scenarioFloatWin(gLayoutOffY));
    dump(run, "01_after_group_resize");
    // The sizes here date from the drag, but the active flag is read now, after the release, and
    // should therefore be false.
    printScenarioLineWin("UITEST ASSERT group_resize: member0.w before=" + scenarioValue(w0Before) + " after=" +
                         numberOrMinusOneWin(m0 ? m0->w : std::nullopt) +
                         " (expect after > before) member1.x before=" + scenarioValue(x1Before) + " after=" +
                         numberOrMinusOneWin(m1 ? m1->x : std::nullopt) +
                         " (expect after > before, moved with group scale) gGroupResizeActive post-up=" +
                         scenarioValue(gGroupResizeActive.get()) + " (expect false)");
}
