// The layout window's view: the wheel zooming about the pointer, scrolling by
// scroll bar and Shift+wheel, the zoom and print-scale fields, the paper's
// lower right corner dragged outwards, ellipse outlines kept through tiny
// zoom steps, the ruler's insets during a pan, and panning with the space
// bar held.

#include <algorithm>
#include <memory>
#include <string>

#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Every wheel event in these scenarios goes to this one client point. A wheel notch is 120, so 480
// is four notches and 2400 is twenty.
void wheelAt700x500(int32_t delta, bool shift) { sendMouseWheelWin(gLayoutHwnd, 700, 500, delta, shift); }

std::string fitText() { return scenarioFloatWin(gLayoutFit); }

// The design point under the client point at the current zoom and offset.
std::pair<float, float> designUnder(float x, float y) {
    // Undoes client = design * zoom + offset. With a zoom of 2 and an offset of 100, client 700
    // gives design 300. The zoom must not be zero.
    const float fit = gLayoutFit;
    return {(x - gLayoutOffX.get()) / fit, (y - gLayoutOffY.get()) / fit};
}

std::string pairText(std::pair<float, float> p) {
    return "(" + scenarioFloatWin(p.first) + "," + scenarioFloatWin(p.second) + ")";
}

// The field's text replaced by `text` as if typed, then committed.
void typeIntoLayoutField(int64_t controlId, const char16_t* text) {
    // An unknown control id or a null window makes this a silent no-op; the caller then sees
    // unchanged values in its printed line.
    const docfield::FieldWindows& fields = gFieldHwnds;
    const auto found = fields.find(controlId);
    if (found == fields.end() || !found->second) return;
    SendMessageW(found->second, EM_SETSEL, 0, -1);
    SetWindowTextW(found->second, text);
    // Setting the window text does not commit it here, so the commit is called directly in place
    // of a key press or a change of focus.
    commitLayoutFieldWin(controlId);
}

// Both numbers are taken by value, so a caller has to save the earlier one before it sends the
// input.
std::string scrollChange(const std::string& head, float before, float after, const std::string& tail) {
    return head + " before=" + scenarioFloatWin(before) + " after=" + scenarioFloatWin(after) + tail;
}

}  // namespace

// Steps build on one another: each starts from the zoom and scroll the previous one left, until
// the reset before the corner drag. Most results are printed beside their expected values; the
// corner hit and the two rebuild counts are the checks that end the run here.
void scenarioZoomPanWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT zoom_pan: ";
    Annotation rect = makeBoxAnnotationWin("rect", 50, 50, 40, 30);
    rect.color = "#cc0000";
    rect.size = 2.0;
    placeAnnotationsWin({rect});
    dumpLayoutPageWin(run, "00_initial_autofit");
    printScenarioLineWin("UITEST zoom_pan: initial gLayoutFit=" + fitText() + " gLayoutZoomSet=" +
                         scenarioValue(gLayoutZoomSet.get()) + " (expect zoomSet=true=初回dumpLayoutでlatch済み)");

    // The design point under the pointer is read before the wheel turns. After the zoom the same
    // client point should map to nearly the same design point, which shows that the zoom is
    // anchored there.
    const auto anchorBefore = designUnder(700, 500);
    wheelAt700x500(480, false);
    dumpLayoutPageWin(run, "01_after_wheel_zoom");
    printScenarioLineWin(p + "gLayoutZoomSet=" + scenarioValue(gLayoutZoomSet.get()) +
                         " (expect true) gLayoutFit after=" +
                         fitText() + " (expect notably > initial)");
    printScenarioLineWin(p + "anchor design pt before=" + pairText(anchorBefore) + " after=" +
                         pairText(designUnder(700, 500)) + " (expect nearly equal=anchored zoom)");

    // Twenty more notches are meant to make the sheet wider than the view, since scrolling needs
    // something outside it. The sheet width times the zoom, printed below, is its width in client
    // pixels.
    wheelAt700x500(2400, false);
    dumpLayoutPageWin(run, "01b_zoomed_in_for_pan");
    printScenarioLineWin("UITEST zoom_pan: pre-pan gLayoutFit=" + fitText() + " sheetW*fit=" +
                         scenarioFloatWin(gSheetW.get() * gLayoutFit.get()) +
                         " (expect notably > swap幅=はみ出してスクロール可能)");

    // This is a copy of the global's value, so the message below can still show it after the
    // scroll.
    float before = gLayoutScrollX;
    // Scroll code 1 is SB_LINERIGHT, one line to the right, and a zero lParam stands for the
    // window's own scroll bar.
    SendMessageW(gLayoutHwnd, WM_HSCROLL, 1, 0);
    dumpLayoutPageWin(run, "02_after_hscroll");
    printScenarioLineWin(scrollChange(p + "gLayoutScrollX", before, gLayoutScrollX, " (expect increased)"));
    // Read again because the scroll bar step has just moved the position.
    before = gLayoutScrollX;
    wheelAt700x500(-120, true);
    dumpLayoutPageWin(run, "02b_after_shift_wheel");
    printScenarioLineWin(scrollChange(p + "shift+wheel gLayoutScrollX", before, gLayoutScrollX, " (expect changed)"));

    typeIntoLayoutField(4010, u"50");
    dumpLayoutPageWin(run, "03_after_zoom_field_50pct");
    printScenarioLineWin(p + "zoom field commit(50) → gLayoutFit=" + fitText() + " (expect ≈0.5)");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The width must be saved before the print scale is committed. Going from 100 to 50 percent is
    // expected to double the sheet, as 100 / 50 = 2.
    const float sheetBefore = gSheetW;
    typeIntoLayoutField(4011, u"50");
    dumpLayoutPageWin(run, "04_after_printscale_field_50pct");
    printScenarioLineWin(p + "printScale field commit(50) → doc.printScale=" +
                         optionalNumberWin(doc->currentLayout().printScale) + " sheetW before=" +
                         scenarioFloatWin(sheetBefore) + " after=" + scenarioFloatWin(gSheetW) +
                         " (expect printScale=50・sheetW≈2倍)");

    // Puts the print scale back to 100 so that the drag starts from a known size. The document and
    // the sheet globals are set separately here and must agree. buildPaperTile takes no arguments,
    // so the new sizes are stored before it is called.
    gLayoutZoomSet = false;
    Layout page = doc->currentLayout();
    page.printScale = 100;
    doc->commitCurrentLayout(page);
    const auto [sheetW, sheetH] = layoutSheetPixelSize(page.paper, 100.0);
    gSheetW = sheetW;
    gSheetH = sheetH;
    buildPaperTile();
    dumpLayoutPageWin(run, "05_reset_for_edge_drag");

    // The hit test takes design coordinates, where the lower right corner is simply the sheet's
    // width and height. The mouse messages further down need the same point in client pixels.
    const std::optional<std::string> dir = sheetHandleHitWin(gSheetW.get(), gSheetH.get());
    printScenarioLineWin("UITEST zoom_pan: SE corner hit dir=" + optionalTextWin(dir) + " (expect se)");
    // If the corner is not recognised the run ends here, because the drag that follows would not
    // be a paper resize.
    if (dir != std::optional<std::string>("se")) failAndExitWin("UITEST FAIL: SE corner not hit as paper resize");
    const auto [px, py] = designToLayoutClientWin(gSheetW, gSheetH);
    sendLButtonDownWin(gLayoutHwnd, px, py);
    printScenarioLineWin(p + "after mouseDown gSheetResizeActive=" + scenarioValue(gSheetResizeActive.get()) +
                         " dir=" + gSheetResizeDir.get() + " (expect true, se)");
    // Turns 80 design units into whole client pixels, cutting off the fraction: at a zoom of 0.63
    // the result is 50, from 50.4. The same step is used on both axes.
    const int32_t step = truncateToInt32Win(80.0 * gLayoutFit.get());
    sendMouseDragMoveWin(gLayoutHwnd, px + step, py + step);
    // Scale and size are saved while the button is still down, so the printed values show what the
    // move did and not what the release may add.
    const std::optional<double> scale = doc->currentLayout().printScale;
    const float w = gSheetW, h = gSheetH;
    sendLButtonUpWin(gLayoutHwnd, px + step, py + step);
    dumpLayoutPageWin(run, "06_after_edge_drag");
    printScenarioLineWin(p + "after SE drag printScale=" + optionalNumberWin(scale) + " (expect <100=拡大) sheetW=" +
                         scenarioFloatWin(w) + " sheetH=" + scenarioFloatWin(h) +
                         " (expect both increased) gSheetResizeActive post-up=" +
                         scenarioValue(gSheetResizeActive.get()) + " (expect false)");
    // The base ratio is about 0.707. A corner drag should enlarge both sides alike and so keep it.
    printScenarioLineWin(p + "aspect base=" + scenarioValue(794.0 / 1123.0) + " after=" + scenarioFloatWin(w / h) +
                         " (expect nearly equal=アスペクト比保持)");

    Annotation ellipse = makeBoxAnnotationWin("ellipse", 100, 100, 60, 60);
    ellipse.color = "#0000cc";
    ellipse.size = 2.0;
    placeAnnotationsWin({ellipse});
    // The current zoom and the last tessellation zoom are set to the same value, so the steps
    // below are measured from exactly 1.0.
    gLayoutFit = 1.0f;
    gLastEllipseTessellationZoom = 1.0f;
    redrawLayoutAfterEdit(true);
    // The counter is read after the redraw, which keeps any rebuild caused by placing the ellipse
    // out of the comparison.
    const int64_t c0 = gRebuildAnnotGeomCalls;
    // Even the last step is just 0.8 percent away from 1.0, so the steps stay under one percent
    // when added together as well as one by one. Any rebuild during the four calls ends the run.
    for (const float zoom : {1.002f, 1.004f, 1.006f, 1.008f}) setLayoutZoomAtPointWin(zoom, 700, 500);
    const int64_t c1 = gRebuildAnnotGeomCalls;
    if (c1 != c0)
        failAndExitWin("UITEST FAIL zoom_pan: 1%未満の微小ズーム連続変化でrebuildAnnotGeom()が呼ばれた(base=" +
                       std::to_string(c0) + " after=" + std::to_string(c1) + ")・デバウンスが機能していない");
    printScenarioLineWin(p + "楕円入りレイアウトで1%未満のズーム変化4回連続はrebuildAnnotGeom()を発火させない(count=" +
                         std::to_string(c0) + "のまま)");
    // A jump to 1.5 is far past the threshold. The count must rise by exactly one: no rise would
    // leave the outline at its old detail, and two would mean repeated work.
    setLayoutZoomAtPointWin(1.5f, 700, 500);
    const int64_t c2 = gRebuildAnnotGeomCalls;
    if (c2 != c1 + 1)
        failAndExitWin("UITEST FAIL zoom_pan: 閾値超のズーム変化でrebuildAnnotGeom()が発火しなかった(base=" +
                       std::to_string(c1) + " after=" + std::to_string(c2) + "、+1を期待)");
    printScenarioLineWin(p + "閾値超のズーム変化(1.0→1.5)でrebuildAnnotGeom()が1回だけ発火(count=" + std::to_string(c1) +
                         "→" + std::to_string(c2) + ")");
    dumpLayoutPageWin(run, "07_after_ellipse_zoom_debounce");
}

// Zooms in, pans sideways and compares the scroll position, the offset and the insets from before
// and after. The comparisons are printed and none of them ends the run.
void scenarioRulerPanRegressionWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT ruler_pan_regression: ";
    dumpLayoutPageWin(run, "00_initial");
    // Fetches the chrome anew on each call, so a value printed after the pan is not a stale copy.
    const auto chrome = [] { return gLayoutChrome.get(); };
    printScenarioLineWin(p + "contentLeft=" + scenarioFloatWin(chrome().contentLeft) +
                         " (expect > 0 = 定規が左インセットを確保)");
    // By the message's own figures, about 78 for toolbar and tabs plus 20 for the ruler puts the
    // inset near 98.
    printScenarioLineWin(p + "contentTop=" + scenarioFloatWin(chrome().contentTop) +
                         " (expect > 78 = ツールバー+タブ(通常合計約78)に定規の厚み20が加算済み)");
    // Zooming in first gives the sheet room to move; at a fitting size the pan could leave the
    // scroll position where it is.
    wheelAt700x500(2400, false);
    dumpLayoutPageWin(run, "01_zoomed_in");
    printScenarioLineWin("UITEST ruler_pan_regression: pre-pan gLayoutFit=" + fitText() + " gLayoutOffX=" +
                         scenarioFloatWin(gLayoutOffX) + " gLayoutScrollX=" + scenarioFloatWin(gLayoutScrollX) +
                         " contentTop=" + scenarioFloatWin(chrome().contentTop) +
                         " contentLeft=" + scenarioFloatWin(chrome().contentLeft));
    // All four values are copied before the pan. The first two are expected to change and the
    // insets to stay equal.
    const float offX = gLayoutOffX, scrollX = gLayoutScrollX;
    const float top = chrome().contentTop, left = chrome().contentLeft;
    wheelAt700x500(-960, true);
    dumpLayoutPageWin(run, "02_after_pan");
    printScenarioLineWin(scrollChange(p + "gLayoutScrollX", scrollX, gLayoutScrollX, " (expect changed)"));
    printScenarioLineWin(scrollChange(p + "gLayoutOffX", offX, gLayoutOffX,
                                      " (expect changed = 定規のtick計算が使うoffXが実際に動いた)"));
    printScenarioLineWin(p + "contentTop before=" + scenarioFloatWin(top) + " after=" +
                         scenarioFloatWin(chrome().contentTop) + " contentLeft before=" + scenarioFloatWin(left) +
                         " after=" + scenarioFloatWin(chrome().contentLeft) +
                         " (expect両方ともbefore==after=パンでchrome寸法自体は不変のはず)");
    printScenarioLineWin("UITEST DONE ruler_pan_regression");
}

// Part A shows that Shift and drag still selects by marquee; part B shows that the held space bar
// turns the same press into a pan. The results are printed, not enforced.
void scenarioLayoutSpacePanWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT layout_space_pan(B): ";
    wheelAt700x500(2400, false);
    dumpLayoutPageWin(run, "00_zoomed_in");
    printScenarioLineWin("UITEST layout_space_pan: setup後 gLayoutFit=" + fitText() + " gLayoutScrollX=" +
                         scenarioFloatWin(gLayoutScrollX) + " gLayoutScrollY=" + scenarioFloatWin(gLayoutScrollY));

    // Shift is set as key state before the button goes down, while the space bar below is sent to
    // the window as a key message.
    setKeyDownStateWin(VK_SHIFT, true);
    sendLButtonDownWin(gLayoutHwnd, 700, 500);
    printScenarioLineWin("UITEST ASSERT layout_space_pan(A): gMarqueeActive=" + scenarioValue(gMarqueeActive.get()) +
                         " gLayoutPanActive=" + scenarioValue(gLayoutPanActive.get()) +
                         " (expect marquee=true, pan=false = Shift+ドラッグは従来通りマーキー選択)");
    sendMouseDragMoveWin(gLayoutHwnd, 740, 520);
    sendLButtonUpWin(gLayoutHwnd, 740, 520);
    setKeyDownStateWin(VK_SHIFT, false);
    // The marquee flag is cleared by hand, so that a true value in part B can come from the new
    // press alone and not from this drag.
    gMarqueeActive = false;

    // The starting position is read after part A, so nothing that drag did enters the expected
    // values.
    const float x0 = gLayoutScrollX, y0 = gLayoutScrollY;
    SendMessageW(gLayoutHwnd, WM_KEYDOWN, VK_SPACE, 0);
    printScenarioLineWin(p + "gLayoutSpaceDown=" + scenarioValue(gLayoutSpaceDown.get()) + " (expect true)");
    sendLButtonDownWin(gLayoutHwnd, 700, 500);
    printScenarioLineWin(p + "gLayoutPanActive=" + scenarioValue(gLayoutPanActive.get()) + " gMarqueeActive=" +
                         scenarioValue(gMarqueeActive.get()) +
                         " (expect pan=true, marquee=false = スペース押下中は他の全操作より優先)");
    sendMouseDragMoveWin(gLayoutHwnd, 780, 550);
    // The lower bound keeps the divisions below away from zero.
    const float f = std::max(0.001f, gLayoutFit.get());
    // The drag of 80 by 50 client pixels is divided by the zoom, as scrolling counts in design
    // units, and the result stops at zero. At a zoom of 2, a start of 100 gives 60, while a start
    // of 30 gives 0.
    const float ex = std::max(0.0f, x0 - 80 / f), ey = std::max(0.0f, y0 - 50 / f);
    printScenarioLineWin(scrollChange(p + "gLayoutScrollX", x0, gLayoutScrollX,
                                      " expected=" + scenarioFloatWin(ex) + " (右にドラッグ=用紙が右へ動く=スクロール位置は減る)"));
    printScenarioLineWin(scrollChange(p + "gLayoutScrollY", y0, gLayoutScrollY, " expected=" + scenarioFloatWin(ey)));
    dumpLayoutPageWin(run, "01_after_pan");
    // The button is released before the key, to show that the pan ends by itself while the space
    // bar still counts as held.
    sendLButtonUpWin(gLayoutHwnd, 780, 550);
    printScenarioLineWin(p + "mouseUp後 gLayoutPanActive=" + scenarioValue(gLayoutPanActive.get()) +
                         " gLayoutSpaceDown=" + scenarioValue(gLayoutSpaceDown.get()) +
                         " (expect pan=false, space=true=キーはまだ離していない)");
    sendKeyUpWin(gLayoutHwnd, VK_SPACE);
    printScenarioLineWin(p + "keyUp後 gLayoutSpaceDown=" + scenarioValue(gLayoutSpaceDown.get()) + " (expect false)");
    printScenarioLineWin("UITEST DONE layout_space_pan");
}
