// The layout window's view area and chrome: objects off the paper stay
// visible and hittable, tabs wrap in a narrow window, toolbar tips follow the
// pointer, the custom scrollbars page and drag, the file list button works
// from both headers; and two dialogs of the shell, the About box and the
// batch export dialog.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/BatchExport.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/AboutBox.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "renderer/LayoutToolbarModel.h"

namespace {

// The size of the dumps whose pixels are read back. dumpPixel works out its offsets from the same
// two values, so the dumps and the reader have to use them together.
constexpr int64_t kDumpW = 1400;
constexpr int64_t kDumpH = 900;

// Short names because these two appear many times in the message lines: f takes single precision,
// d takes double precision as used by CGRect.
std::string f(float v) { return scenarioFloatWin(v); }
std::string d(double v) { return scenarioValue(v); }

std::string vertexText(const GeomVertexGPU& v) { return "(" + f(v.position.x) + ", " + f(v.position.y) + ")"; }

// Describes the first band alone and gives "nil" when there is none, which is the expected text
// for a page without annotations.
std::string firstBandSheetText() {
    const std::vector<AnnotBand>& bands = gAnnotBands.get();
    if (bands.empty()) return "nil";
    const SheetRect& s = bands.front().sheet;
    return "Optional((x: " + f(s.x) + ", y: " + f(s.y) + ", w: " + f(s.w) + ", h: " + f(s.h) + "))";
}

// Writes "nil" for an absent rectangle, so a log line can show that a scrollbar is missing in the
// same place where it would show its position.
std::string rectText(const std::optional<LayoutChromeRect>& r) {
    if (!r) return "nil";
    return "Optional((x: " + f(r->x) + ", y: " + f(r->y) + ", w: " + f(r->w) + ", h: " + f(r->h) + "))";
}

std::string handleText(HWND h) {
    if (!h) return "nil";
    // A 64-bit handle takes 16 hex digits, so 32 characters leave room to spare, and snprintf
    // would cut the text rather than overrun the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(h));
    return std::string("Optional(") + text + ")";
}

// The bytes of a whole dump of the window size; nothing when the file is
// missing or short.
std::optional<std::vector<uint8_t>> readWholeDump(const std::filesystem::path& path) {
    // Binary mode matters on Windows, where text mode would alter line-end bytes and could stop
    // early at a 0x1A byte inside the pixels.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A dump cut short counts as missing, so the callers stop with a message before dumpPixel
    // reads past the end. A longer file is accepted.
    if (bytes.size() < rgbaDumpFileSizeWin(kDumpW, kDumpH)) return std::nullopt;
    return bytes;
}

// One pixel of a dump, in the byte order in which the file holds it.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    // The drawing checks use this to spot places where nothing was drawn. Alpha counts too: a
    // white pixel with alpha below 255 is not opaque white.
    bool opaqueWhite() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

Rgba dumpPixel(const std::vector<uint8_t>& bytes, int64_t x, int64_t y) {
    // Positions come from float geometry and may fall just outside the picture. x 1400 becomes
    // 1399, so the offset stays within its row.
    x = std::clamp<int64_t>(x, 0, kDumpW - 1);
    y = std::clamp<int64_t>(y, 0, kDumpH - 1);
    // Pixels start after 8 bytes and run row by row, four bytes each. For x 10 and y 2 the offset
    // is 8 + (2 * 1400 + 10) * 4 = 11248. The last pixel ends at byte 5040007, so the file needs
    // at least 5040008 bytes.
    const size_t at = 8 + static_cast<size_t>((y * kDumpW + x) * 4);
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

std::string rgbText(const Rgba& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// lround takes halves away from zero: x 10 with width 25 has its centre at 22.5 and gives 23.
std::pair<int32_t, int32_t> roundedCentre(const UIHit& h) {
    return {static_cast<int32_t>(std::lround(h.x + 0.5 * h.w)), static_cast<int32_t>(std::lround(h.y + 0.5 * h.h))};
}

// Press and release at the same pixel, so the pair counts as a click and not as a drag.
void clickAt(HWND hwnd, std::pair<int32_t, int32_t> p) {
    sendLButtonDownWin(hwnd, p.first, p.second);
    sendLButtonUpWin(hwnd, p.first, p.second);
}

// Lays out a toolbar for a given size without touching the window's own chrome or size. Apart from
// the glyph atlas, tab names, current tab and file list flag the inputs are fixed, so two calls in
// a row differ in size alone.
LayoutChrome toolbarChromeAt(int64_t width, int64_t height) {
    return buildLayoutToolbarChrome(width, height, 96, gAnnotGlyphAtlas.get(), gLayoutNames, gCurLayout, "select",
                                    LayoutSelUIState(), {"All Samples"}, 0, "across", 0, "794x1123", gFileListVisible,
                                    "", std::nullopt, std::nullopt);
}

}  // namespace

// Puts an annotation wholly outside the paper and follows it through the bounds, the drawn band
// and the hit test, then removes it again. A missing document ends the run; the other results are
// printed beside their expected values.
void scenarioOffPaperVisibilityWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT off_paper_visibility: ";
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL off_paper_visibility: no doc");
    std::vector<GeomVertexGPU> two = {GeomVertexGPU({10, 20}, 0u), GeomVertexGPU({-5, 30}, 0u)};
    // Shifting subtracts the origin, so a negative origin moves points right and down: 10 - (-300)
    // = 310 and 20 - (-300) = 320, and likewise -5 becomes 295 and 30 becomes 330.
    shiftGeomWin(-300, -300, two);
    printScenarioLineWin(p + "shiftGeomWin厳密結果 p0=" + vertexText(two[0]) +
                         " (expect (310.0, 320.0)) p1=" + vertexText(two[1]) + " (expect (295.0, 330.0))");
    std::vector<GeomVertexGPU> one = {GeomVertexGPU({42, 7}, 0u)};
    // An origin of (0,0), the case of a page with nothing off the paper, must leave the vertices
    // as they are.
    shiftGeomWin(0, 0, one);
    printScenarioLineWin(p + "shiftGeomWin origin(0,0)は無変更 p0=" + vertexText(one[0]) + " (expect (42.0, 7.0))");

    // The baseline: with no annotations the bounds should be the paper itself, starting at (0,0).
    CGRect b = layoutContentBoundsWin();
    printScenarioLineWin(p + "用紙のみの基準 origin=(" + d(b.origin.x) + "," + d(b.origin.y) +
                         ") (expect (0,0)) size=(" + d(b.size.width) + "," + d(b.size.height) + ") (expect (" +
                         f(gSheetW) + "," + f(gSheetH) + "))");
    rebuildLayoutTilesFromDoc(true);
    printScenarioLineWin(p + "用紙のみの時gAnnotBands.firstのsheetは従来通り(0,0,...) sheet=" + firstBandSheetText() +
                         " (expect nil=無注釈のため矩形自体が無い、またはx=0,y=0)");

    Annotation rect;
    rect.id = doc->nextAnnotationId();
    rect.type = "rect";
    // The square covers -300 to -200 on both axes, so no part of it touches the paper, which
    // starts at 0.
    rect.x = -300;
    rect.y = -300;
    rect.w = 100;
    rect.h = 100;
    rect.color = "#000000";
    rect.fillColor = "#ff0000";
    rect.size = 2;
    replacePageAnnotationsWin({rect});
    // Read before the tiles are rebuilt, so the bounds must follow from the annotations just set.
    // They should grow to the left and up while still reaching the paper's right and bottom edges.
    b = layoutContentBoundsWin();
    printScenarioLineWin(p + "用紙外矩形追加後 origin=(" + d(b.origin.x) + "," + d(b.origin.y) +
                         ") (expect 両方<0=用紙より左上に広がった) maxX=" + d(b.origin.x + b.size.width) +
                         " (expect >=" + f(gSheetW) + "=用紙側は保持) maxY=" + d(b.origin.y + b.size.height) +
                         " (expect >=" + f(gSheetH) + ")");
    rebuildLayoutTilesFromDoc(true);
    // Fetched after the rebuild and compared with the first band's sheet. If the two differed, the
    // annotation would be drawn away from the place where it is hit.
    const CGPoint o = layoutContentOriginWin();
    const std::vector<AnnotBand>& bands = gAnnotBands.get();
    printScenarioLineWin(p + "rebuildLayoutTilesFromDoc後 gAnnotBands.first.sheet=" + firstBandSheetText() +
                         " (expect x=" + d(o.x) + ",y=" + d(o.y) + "と一致) frameGeomVertexCount=" +
                         std::to_string(bands.empty() ? 0 : bands.front().data.frameGeomVertexCount) +
                         " (expect >0=矩形の塗り+枠が実際に生成されている)");
    // The band keeps its sheet in single precision.
    const bool sameOrigin = !bands.empty() && bands.front().sheet.x == static_cast<float>(o.x) &&
                            bands.front().sheet.y == static_cast<float>(o.y);
    // Compares in single precision, since the band stores floats while the origin is in doubles.
    // Comparing unconverted could report a difference that is mere rounding.
    printScenarioLineWin(p + "sheet原点とlayoutContentOriginWinが一致=" + scenarioValue(sameOrigin) + " (expect true)");
    // The point (-260, -260) lies 40 units inside the square on both axes, so the hit should carry
    // the id given to the annotation above.
    const LayoutHitWin hit = layoutHitTest(-260, -260, doc);
    printScenarioLineWin(p + "用紙外矩形の絶対座標でのヒットテスト=" + hit.id.value_or("nil?") + " (expect " +
                         rect.id.value_or("??") + ")");
    // The tighter of the two directions sets the scale, and 0.8 leaves a margin. For bounds of
    // 1100 by 1400 this is min(1.27, 0.64) * 0.8, about 0.51, so both the paper and the square fit
    // in the picture.
    gLayoutFit = static_cast<float>(std::min(1400.0 / b.size.width, 900.0 / b.size.height) * 0.8);
    // Marks the fit as chosen, so that the dump uses the value set above.
    gLayoutZoomSet = true;
    gLayoutScrollX = 0;
    gLayoutScrollY = 0;
    dumpLayoutRenderRGBAWin(run.outDir, "01_off_paper_visible", kDumpW, kDumpH);

    // Removing the annotation should let the bounds shrink back to the paper, which shows that
    // they are worked out anew and not merely extended.
    replacePageAnnotationsWin({});
    rebuildLayoutTilesFromDoc(true);
    b = layoutContentBoundsWin();
    printScenarioLineWin(p + "注釈削除後 origin=(" + d(b.origin.x) + "," + d(b.origin.y) +
                         ") (expect (0,0)=用紙のみへ復元) sheet=" + firstBandSheetText() +
                         " (expect nil=注釈が無いのでタイル自体が無い)");
}

// Lays out the tab strip of a loaded workspace at a narrow and a wide size and compares them: the
// narrow one must wrap to further rows, push the page area down, keep one hit per tab and let no
// two tabs in a row overlap.
void scenarioLayoutTabWrapWin(const ScenarioRun& run) {
    const std::string s = "layout_tab_wrap";
    // The test workspace and its sample folder come after the output folder.
    const std::string path = run.further(0).value_or(""), folder = run.further(1).value_or("");
    // Switched off for the load and back on at the end of the run. The failure exits in between
    // leave it off.
    gHeadlessMode = false;
    if (!path.empty()) {
        loadWorkspaceIntoShell(path, folder, -1);
        waitForGateTreeRowsWin(20);
    }
    // Without a path nothing was loaded, so the document left by an earlier scenario is not
    // accepted in its place and the run fails below.
    const std::shared_ptr<LayoutDoc> doc = path.empty() ? nullptr : gLayoutDoc.get();
    if (!doc) failAndExitWin("UITEST FAIL " + s + ": gLayoutDoc nil after real .ridu load");
    const std::vector<std::string> names = gLayoutNames;
    const int64_t count = static_cast<int64_t>(names.size());
    printScenarioLineWin("UITEST DEBUG " + s + ": 実ファイルのレイアウトタブ一覧=" + scenarioList(names) +
                         " (count=" + std::to_string(count) + ")");
    // One or two tabs might fit on a single row even in the narrow window, and the wrap checks
    // would then fail for the wrong reason.
    if (count < 3)
        failAndExitWin("UITEST FAIL " + s + ": " + std::filesystem::path(path).filename().string() +
                       "のレイアウトタブが3未満(" + std::to_string(count) + ")。折返し検証に不十分");
    // Both layouts are built side by side from the same names, so a difference between them comes
    // from the size.
    const LayoutChrome narrow = toolbarChromeAt(827, 702), wide = toolbarChromeAt(1400, 900);
    printScenarioLineWin("UITEST ASSERT " + s + ": 狭幅827pxでのcontentTop=" + f(narrow.contentTop) +
                         " 広幅1400pxでのcontentTop=" + f(wide.contentTop));
    // Further tab rows take up height above the page area, so its top must be lower, which is a
    // larger value, in the narrow layout.
    if (!(narrow.contentTop > wide.contentTop))
        failAndExitWin("UITEST FAIL " + s + ": 狭幅でcontentTopが広幅以下(折返しが発生していない)");
    // Tab ids count from 0, so with five layouts the last one is ltab:4.
    const std::string lastId = "ltab:" + std::to_string(count - 1);
    const std::optional<UIHit> first = findHitById(narrow.hits, "ltab:0"), last = findHitById(narrow.hits, lastId);
    if (!first || !last) failAndExitWin("UITEST FAIL " + s + ": ltab:0または" + lastId + "のヒット矩形が見つからない");
    printScenarioLineWin("UITEST ASSERT " + s + ": ltab:0 y=" + f(first->y) + " " + lastId + " y=" + f(last->y));
    // Growing the header is not enough; the tabs themselves must be moved. Less than one pixel of
    // difference counts as the same row.
    if (std::abs(first->y - last->y) < 1.0f)
        failAndExitWin("UITEST FAIL " + s +
                       ": 最初と最後のタブが同じ行のまま(折返しが実際のタブ配置に反映されていない)");
    // Collects the layout tabs alone. The new-tab area shares the prefix, so it is taken out by
    // name, or the count below would be one too high.
    std::vector<UIHit> tabs;
    for (const UIHit& h : narrow.hits)
        if (h.id.starts_with("ltab:") && h.id != "ltab:new") tabs.push_back(h);
    if (static_cast<int64_t>(tabs.size()) != count) failAndExitWin("UITEST FAIL " + s + ": 一部タブのヒット矩形が欠落");
    bool overlap = false;
    for (size_t i = 0; i < tabs.size(); ++i)
        for (size_t j = i + 1; j < tabs.size(); ++j) {
            const UIHit &a = tabs[i], &b = tabs[j];
            // Two tabs clash when they share a row and their spans cross. Touching edges do not
            // count: spans 0 to 50 and 50 to 90 pass, since 50 is not less than 50.
            if (std::abs(a.y - b.y) < 1.0f && a.x < b.x + b.w && b.x < a.x + a.w) overlap = true;
        }
    printScenarioLineWin("UITEST ASSERT " + s + ": 同一行内タブの重なり=" + scenarioValue(overlap) + " (expect false)");
    if (overlap) failAndExitWin("UITEST FAIL " + s + ": 同一行内でタブが重なっている");
    bool oneRow = true;
    const std::optional<UIHit> wideFirst = findHitById(wide.hits, "ltab:0");
    for (int64_t i = 0; i < count; ++i) {
        const std::optional<UIHit> h = findHitById(wide.hits, "ltab:" + std::to_string(i));
        // A tab with no hit in the wide layout clears the flag as well, so true means that each
        // tab was found and lies in the row of the first.
        if (!h || !wideFirst || std::abs(h->y - wideFirst->y) > 1.0f) oneRow = false;
    }
    printScenarioLineWin("UITEST ASSERT " + s + ": 広幅1400pxでは全タブ同一行=" + scenarioValue(oneRow) +
                         " (expect true・mac参照画像と同じ挙動)");
    dumpLayoutRenderRGBAWin(run.outDir, "00_narrow_827_wrapped", kDumpW, kDumpH);
    gHeadlessMode = true;
}

// Takes one toolbar tip through its life: pointer on the button, timer runs out, pointer moves to
// another button, tip is hidden. After each step it checks the hover id and the visible flag.
void scenarioTooltipLayoutWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT tooltip_layout: ";
    // Clears what an earlier scenario may have left, since a tip already visible would spoil the
    // first hover check.
    gTooltipHwnd = nullptr;
    gTooltipHoverId = std::nullopt;
    gTooltipVisible = false;
    gTooltipTile = std::nullopt;
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    // The size is set before the chrome is built, so the button positions match those in the dump
    // below.
    gSwapW = kDumpW;
    gSwapH = kDumpH;
    buildLayoutChromeTile();
    const HWND layout = gLayoutHwnd;
    const auto hover = [&](const UIHit& h) {
        // SendMessageW returns after the window procedure has dealt with the message, so the hover
        // state can be read on the next line.
        SendMessageW(layout, WM_MOUSEMOVE, MK_LBUTTON,
                     mouseLParamWin(truncateToInt32Win(h.x + 0.5 * h.w), truncateToInt32Win(h.y + 0.5 * h.h)));
    };
    const auto hoverId = [] { return gTooltipHoverId.value_or("nil?"); };
    const std::optional<UIHit> printCurrent = findLayoutChromeHitWin("ltb:printcurrent");
    if (!printCurrent) failAndExitWin("UITEST FAIL: tooltip_layout ltb:printcurrent hit not found");
    const std::string tip = printCurrent->tooltip.value_or("nil?");
    printScenarioLineWin(p + "(1)printcurrent tooltip=" + tip + " (expect \"現在のレイアウトのみ印刷\")");
    if (tip != "現在のレイアウトのみ印刷") failAndExitWin("UITEST FAIL: tooltip_layout printcurrent tooltip mismatch");

    // Hovering should note the button at once but keep the tip hidden, since showing it is left to
    // the timer.
    hover(*printCurrent);
    printScenarioLineWin(p + "(2)ホバー直後 gTooltipHoverId=" + hoverId() +
                         " gTooltipVisible=" + scenarioValue(gTooltipVisible) + " (expect ltb:printcurrent, false)");
    if (gTooltipHoverId != "ltb:printcurrent" || gTooltipVisible)
        failAndExitWin("UITEST FAIL: tooltip_layout (2) hover state wrong");
    // Calls the timer handler directly with its id, so the scenario does not have to wait for the
    // real delay.
    hoverTipTimerWin(layout, kHoverTipTimerId);
    printScenarioLineWin(p + "(3)タイマー満了後 gTooltipVisible=" + scenarioValue(gTooltipVisible) +
                         " gTooltipTile!=nil=" + scenarioValue(gTooltipTile.has_value()) + " (expect true, true)");
    // The flag alone would not prove that there is something to draw, so the tile has to exist
    // too.
    if (!gTooltipVisible || !gTooltipTile) failAndExitWin("UITEST FAIL: tooltip_layout (3) not visible after timer");
    dumpLayoutRenderRGBAWin(run.outDir, "00_tooltip_visible", kDumpW, kDumpH);

    const std::optional<UIHit> print = findLayoutChromeHitWin("ltb:print");
    if (!print) failAndExitWin("UITEST FAIL: tooltip_layout ltb:print hit not found");
    // Moving to another button must replace the id and hide the old tip at the same time;
    // otherwise the first button's text would stay up beside the second.
    hover(*print);
    printScenarioLineWin(p + "(4)別ボタンへ移動後 gTooltipHoverId=" + hoverId() +
                         " gTooltipVisible=" + scenarioValue(gTooltipVisible) + " (expect ltb:print, false)");
    if (gTooltipHoverId != "ltb:print" || gTooltipVisible)
        failAndExitWin("UITEST FAIL: tooltip_layout (4) hover switch wrong");
    hoverTipTimerWin(layout, kHoverTipTimerId);
    // The tip has to be up again before hiding is tested, or the check after it would pass without
    // anything having been hidden.
    if (!gTooltipVisible) failAndExitWin("UITEST FAIL: tooltip_layout (5) setup: not visible before click test");
    // The same call stands in for a click on the button. It must clear the id as well as the flag,
    // so that no tip is left waiting for the timer.
    hideHoverTipWin(layout);
    printScenarioLineWin(p + "(5)クリック相当後 gTooltipVisible=" + scenarioValue(gTooltipVisible) +
                         " gTooltipHoverId=" + hoverId() + " (expect false, nil)");
    if (gTooltipVisible || gTooltipHoverId) failAndExitWin("UITEST FAIL: tooltip_layout (5) not cleared");
    gTooltipHwnd = nullptr;
}

// Checks the layout window's own scrollbars at two zoom levels, first as geometry and then as
// pixels in a dump, and then works them with the mouse: a click beside the thumb and a drag of
// both thumbs.
void scenarioLayoutScrollbarWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_scrollbar: ";
    ensureDefaultLayoutDocWin();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL: layout_scrollbar no doc");
    const auto dump = [&](const std::string& name) { dumpLayoutRenderRGBAWin(run.outDir, name, kDumpW, kDumpH); };
    // Sets the zoom, marks it as chosen and goes back to the top left corner, where both thumbs
    // sit at the start of their tracks.
    const auto resetView = [](float fit) {
        gLayoutFit = fit;
        gLayoutZoomSet = true;
        gLayoutScrollX = 0;
        gLayoutScrollY = 0;
    };
    // Bound as a reference because the checks below read it again after later dumps and need the
    // geometry that belongs to the latest one.
    const LayoutScrollbarGeom& geom = gLayoutScrollbarGeom.get();
    resetView(0.5f);
    dump("00_fit_no_scrollbar");
    printScenarioLineWin(p + "fit=50% hTrack=" + rectText(geom.hTrack) + " vTrack=" + rectText(geom.vTrack) +
                         " (expect both nil=用紙が窓に収まりスクロール不要)");
    // A page that fits the window must have no track at all, not merely an unused one.
    if (geom.hTrack || geom.vTrack)
        failAndExitWin("UITEST FAIL: layout_scrollbar unexpected scrollbar geometry at 50% fit");
    resetView(3.0f);
    dump("01_zoomed_scrollbar_visible");
    printScenarioLineWin(p + "fit=300% hTrack=" + rectText(geom.hTrack) + " hThumb=" + rectText(geom.hThumb) +
                         " vTrack=" + rectText(geom.vTrack) + " vThumb=" + rectText(geom.vThumb) +
                         " (expect all non-nil)");
    // At 300 percent the page is larger than the window both ways, so both tracks and both thumbs
    // are required. The code below also reads them without testing again.
    if (!geom.hTrack || !geom.hThumb || !geom.vTrack || !geom.vThumb)
        failAndExitWin("UITEST FAIL: layout_scrollbar scrollbar geometry missing at 300% fit");
    const std::filesystem::path picture = run.file("01_zoomed_scrollbar_visible.rgba");
    const std::optional<std::vector<uint8_t>> bytes = readWholeDump(picture);
    if (!bytes) failAndExitWin("UITEST FAIL: layout_scrollbar dump image missing/short at " + picture.string());
    // Copies, because the geometry behind the reference changes with later dumps, while the pixel
    // samples and the page click need the positions of this picture.
    const LayoutChromeRect hTrack = *geom.hTrack, hThumb = *geom.hThumb;
    // Samples 20 pixels before the track's right end. With the scroll at 0 the thumb lies at the
    // left, so this point shows the bare track.
    const Rgba p1 =
        dumpPixel(*bytes, truncateToInt32Win(hTrack.x + hTrack.w - 20), truncateToInt32Win(hTrack.y + 0.5 * hTrack.h));
    const Rgba p2 =
        dumpPixel(*bytes, truncateToInt32Win(hThumb.x + 0.5 * hThumb.w), truncateToInt32Win(hThumb.y + 0.5 * hThumb.h));
    printScenarioLineWin(p + "実ピクセル hTrack付近=" + rgbText(p1) + " hThumb付近=" + rgbText(p2) +
                         " (expect 白(255,255,255)以外=トラック/つまみが実際に描画されている)");
    // Geometry can be right and still not be drawn. White at either point means that the page
    // background shows where the bar should be.
    if (p1.opaqueWhite() || p2.opaqueWhite())
        failAndExitWin(
            "UITEST FAIL: layout_scrollbar scrollbar geometry was computed but not actually rendered to pixels");

    const HWND layout = gLayoutHwnd;
    const float before = gLayoutScrollX;
    // Ten pixels right of the thumb, at mid-height of the track, so the click meets the track and
    // not the thumb. It should page forward and raise the horizontal scroll.
    const std::pair<int32_t, int32_t> page{static_cast<int32_t>(std::lround(hThumb.x + hThumb.w + 10)),
                                           static_cast<int32_t>(std::lround(hTrack.y + 0.5 * hTrack.h))};
    clickAt(layout, page);
    dump("02_after_track_page_click");
    printScenarioLineWin(p + "track click(" + std::to_string(page.first) + "," + std::to_string(page.second) +
                         ") gLayoutScrollX before=" + f(before) + " after=" + f(gLayoutScrollX) +
                         " (expect increased=ページ送り)");
    if (!(gLayoutScrollX > before)) failAndExitWin("UITEST FAIL: layout_scrollbar track click did not page-scroll");

    // One drag to run: the names used in the log, the two dump names, and the pointer's way in
    // pixels. One of dx and dy is 0, which also tells the two bars apart.
    struct ThumbDrag {
        std::string name, axis, dumpBefore, dumpAfter, flag;
        int32_t dx, dy;
    };
    const ThumbDrag drags[] = {
        {"hThumb", "X", "03_reset_before_thumb_drag", "04_after_thumb_drag", "gLayoutScrollHDragging", 100, 0},
        {"vThumb", "Y", "05_reset_before_vthumb_drag", "06_after_vthumb_drag", "gLayoutScrollVDragging", 0, 50}};
    for (const ThumbDrag& drag : drags) {
        const bool horizontal = drag.dx != 0;
        // The page click or the drag before has moved the view. Scroll 0 brings the thumb back to
        // its start; the zoom stays at 300 percent.
        gLayoutScrollX = 0;
        gLayoutScrollY = 0;
        dump(drag.dumpBefore);
        // Read after the dump above, so the press meets the thumb at its place for scroll 0.
        const std::optional<LayoutChromeRect> thumb = horizontal ? geom.hThumb : geom.vThumb;
        if (!thumb) failAndExitWin("UITEST FAIL: layout_scrollbar " + drag.name + " missing after reset");
        const int32_t x = static_cast<int32_t>(std::lround(thumb->x + 0.5 * thumb->w));
        const int32_t y = static_cast<int32_t>(std::lround(thumb->y + 0.5 * thumb->h));
        // Reads the live globals at each call, so the same two helpers serve before, during and
        // after the drag.
        const auto dragging = [&] { return horizontal ? gLayoutScrollHDragging.get() : gLayoutScrollVDragging.get(); };
        const auto scroll = [&] { return horizontal ? gLayoutScrollX.get() : gLayoutScrollY.get(); };
        sendLButtonDownWin(layout, x, y);
        printScenarioLineWin(p + drag.name + " mousedown " + drag.flag + "=" + scenarioValue(dragging()) +
                             " (expect true)");
        // Without this check a press that missed the thumb would show up later as a scroll that
        // did not move.
        if (!dragging()) failAndExitWin("UITEST FAIL: layout_scrollbar " + drag.name + " mousedown did not start drag");
        sendMouseDragMoveWin(layout, x + drag.dx, y + drag.dy);
        // Since one of the two is 0, the sum is the length of the drag: 100 for the horizontal
        // thumb, 50 for the vertical one.
        printScenarioLineWin(p + drag.name + " drag +" + std::to_string(drag.dx + drag.dy) + "px gLayoutScroll" +
                             drag.axis + "=" + f(scroll()) + " (expect >0)");
        // Tests the direction alone: pulling right or down must scroll forward from 0. How far a
        // pixel of thumb travel moves the page is left open.
        if (!(scroll() > 0))
            failAndExitWin("UITEST FAIL: layout_scrollbar " + drag.name + " drag did not move scroll position");
        sendLButtonUpWin(layout, x + drag.dx, y + drag.dy);
        dump(drag.dumpAfter);
        printScenarioLineWin(p + drag.name + " mouseup " + drag.flag + "=" + scenarioValue(dragging()) +
                             " (expect false)");
        // A flag still set after the release would let the next mouse move go on scrolling.
        if (dragging()) failAndExitWin("UITEST FAIL: layout_scrollbar " + drag.name + " mouseup did not end drag");
    }
    printScenarioLineWin("UITEST PASS: layout_scrollbar");
}

// Hides and shows the file list with the button in the workspace header, then hides it with the
// one in the layout window's header. Both buttons work on one flag, and the panel and desktop
// positions have to follow it.
void scenarioFileListToggleWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT file_list_toggle: ";
    ensureDefaultLayoutDocWin();
    if (!gLayoutDoc.get()) failAndExitWin("UITEST FAIL: file_list_toggle no doc");
    const auto dumpWs = [&](const std::string& name) { dumpWorkspaceChromeRGBAWin(run.outDir, name, kDumpW, kDumpH); };
    // Forced on, so the order of states is known: visible, hidden, visible, hidden.
    gFileListVisible = true;
    dumpWs("00_visible");
    const WorkspaceChrome& chrome = gChrome.get();
    printScenarioLineWin(p + "gFileListVisible=" + scenarioValue(gFileListVisible.get()) + " panelW=" +
                         f(chrome.panelW) + " deskY=" + f(chrome.deskY) + " (expect true・340近辺・38近辺)");
    // The limits are loose on purpose of the expected 340 and 38, so small changes in the panel or
    // header size do not break the check.
    if (!gFileListVisible || !(chrome.panelW > 300) || !(chrome.deskY > 30))
        failAndExitWin("UITEST FAIL: file_list_toggle not visible by default");
    std::optional<UIHit> toggle = findHitById(gChrome->hits, "toggleFileList");
    if (!toggle) failAndExitWin("UITEST FAIL: file_list_toggle toggle button missing while visible");
    printScenarioLineWin(p + "toggle.x=" + f(toggle->x) + " toggle.y=" + f(toggle->y) + " deskX=" + f(chrome.deskX) +
                         " (expect toggleがデスクトップ領域内=toggle.x >= deskX、toggle.y < deskY=ヘッダー内)");
    // The button belongs to the header over the desktop, so it must start at or right of the
    // panel's edge and lie above the desktop's top.
    if (!(toggle->x >= chrome.deskX && toggle->y < chrome.deskY))
        failAndExitWin("UITEST FAIL: file_list_toggle button not inside workspace header");
    clickAt(gWsHwnd, roundedCentre(*toggle));
    printScenarioLineWin(p + "クリック後 gFileListVisible=" + scenarioValue(gFileListVisible.get()) +
                         " panelW=" + f(gChrome->panelW) + " deskX=" + f(gChrome->deskX) +
                         " deskY=" + f(gChrome->deskY) + " (expect false・0・0・38近辺のまま)");
    // Hiding must give the whole width back, hence the exact zeros for panel and desktop x. The
    // header stays, so the desktop's top must not move up with them.
    if (gFileListVisible || gChrome->panelW != 0 || gChrome->deskX != 0 || !(gChrome->deskY > 30))
        failAndExitWin("UITEST FAIL: file_list_toggle did not hide panel");
    dumpWs("01_hidden");
    const std::filesystem::path picture = run.file("01_hidden.rgba");
    const std::optional<std::vector<uint8_t>> bytes = readWholeDump(picture);
    if (!bytes) failAndExitWin("UITEST FAIL: file_list_toggle dump image missing/short at " + picture.string());
    // Looked up again because the button moves to the left edge once the panel is gone; the
    // rectangle from before the click no longer holds.
    toggle = findHitById(gChrome->hits, "toggleFileList");
    if (!toggle) failAndExitWin("UITEST FAIL: file_list_toggle toggle button missing while hidden");
    printScenarioLineWin(p + "非表示中のtoggle位置 x=" + f(toggle->x) + " (expect 画面左端付近=12)");
    if (toggle->x >= 30) failAndExitWin("UITEST FAIL: file_list_toggle button did not move to left edge");
    // Samples the button's left edge at mid-height, where its frame is drawn. The inside of the
    // button could well be white.
    const Rgba edge = dumpPixel(*bytes, truncateToInt32Win(toggle->x), truncateToInt32Win(toggle->y + 0.5 * toggle->h));
    printScenarioLineWin(p + "実ピクセル(枠付近)=(" + std::to_string(edge.r) + ", " + std::to_string(edge.g) + ", " +
                         std::to_string(edge.b) + ", " + std::to_string(edge.a) +
                         ") (expect 白(255,255,255,255)以外=実際に描画されている)");
    if (edge.opaqueWhite()) failAndExitWin("UITEST FAIL: file_list_toggle button geometry computed but not rendered");
    clickAt(gWsHwnd, roundedCentre(*toggle));
    dumpWs("02_visible_again");
    printScenarioLineWin(p + "再クリック後 gFileListVisible=" + scenarioValue(gFileListVisible.get()) +
                         " panelW=" + f(gChrome->panelW) + " (expect true・340近辺)");
    if (!gFileListVisible || !(gChrome->panelW > 300))
        failAndExitWin("UITEST FAIL: file_list_toggle did not re-show panel");
    // The layout window is opened before its chrome is searched for the second button.
    showLayoutWindow();
    printScenarioLineWin(p + "showLayoutWindow後 gLayoutVisible=" + scenarioValue(gLayoutVisible.get()) +
                         " (expect true)");
    if (!gLayoutVisible) failAndExitWin("UITEST FAIL: file_list_toggle showLayoutWindow did not show layout");
    // The id is the same as in the workspace header, but it is searched in the layout window's own
    // hits.
    const std::optional<UIHit> layoutToggle = findLayoutChromeHitWin("toggleFileList");
    if (!layoutToggle) failAndExitWin("UITEST FAIL: file_list_toggle layout header toggle button missing");
    clickAt(gLayoutHwnd, roundedCentre(*layoutToggle));
    dumpLayoutRenderRGBAWin(run.outDir, "03_toggled_from_layout_header", kDumpW, kDumpH);
    printScenarioLineWin(p + "レイアウトヘッダーのボタンクリック後 gFileListVisible=" +
                         scenarioValue(gFileListVisible.get()) + " (expect false=表示中(true)から切替わった)");
    // The list was visible before the click, so one toggle must leave the shared flag false.
    if (gFileListVisible) failAndExitWin("UITEST FAIL: file_list_toggle layout header toggle did not work");
    printScenarioLineWin("UITEST PASS: file_list_toggle");
}

// An interactive aid: it prepares two pages with different contents and opens the batch export
// dialog for a look at it. No property of the dialog is checked here.
void scenarioBatchExportDialogVisualWin(const ScenarioRun&) {
    ensureDefaultLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: no doc");
    Annotation rect;
    rect.id = doc->nextAnnotationId();
    rect.type = "rect";
    rect.x = 50;
    rect.y = 50;
    rect.w = 120;
    rect.h = 80;
    rect.color = "#cc0000";
    rect.size = 2;
    rect.fillColor = "#ff8800";
    rect.fillOpacity = 1;
    // The filled rectangle goes on the first page and the text on the second, so the two pages can
    // be told apart at sight.
    replacePageAnnotationsWin({rect});
    doc->addLayout();
    // The window's current index has to follow the document to the new page before the text is
    // placed there.
    gCurLayout = doc->activeLayout();
    Annotation text;
    text.id = doc->nextAnnotationId();
    text.type = "text";
    text.x = 50;
    text.y = 50;
    text.text = "Visual check";
    text.size = 16;
    text.color = "#0000ff";
    replacePageAnnotationsWin({text});
    // Returns to the first page, so the dialog opens over the page with the rectangle.
    switchActiveLayoutWin(0, false);
    gLayoutDoc = doc;
    // Printed before the dialog opens, because the call below does not return until it is closed
    // and the log would otherwise look stalled.
    printScenarioLineWin(
        "UITEST INTERACTIVE: batch_export_dialog_visual — opening batch export dialog (PDF) for visual "
        "capture; process blocks until dialog closes");
    showBatchExportDialogWin(gWsFrameHwnd, BatchExportFormatWin::pdf);
    printScenarioLineWin("UITEST PASS: batch_export_dialog_visual");
}

// Opens the About box, checks that it has drawn something, closes it with OK, and then makes sure
// that opening it twice leaves a single window.
void scenarioAboutDialogWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT about_dialog: ";
    const HWND owner = gWsFrameHwnd;
    if (!owner) failAndExitWin("UITEST FAIL: about_dialog no owner");
    showAboutDialogWin(owner);
    printScenarioLineWin(p + "open後 gAboutHwnd=" + handleText(aboutDialogWin()) + " (expect non-nil)");
    // The call returns while the box is still open, so the handle can be checked and the box drawn
    // to a dump from here.
    if (!aboutDialogWin()) failAndExitWin("UITEST FAIL: about_dialog did not open");
    const std::optional<std::vector<uint8_t>> pixels = dumpAboutBoxRGBAWin(run.outDir, "01_about_dialog");
    if (!pixels) failAndExitWin("UITEST FAIL: about_dialog dump failed");
    int64_t ink = 0;
    // Steps through four-byte pixels; the i + 3 bound leaves out an incomplete pixel at the end. A
    // pixel counts when its red, green or blue differs from 255, and alpha is ignored.
    for (size_t i = 0; i + 3 < pixels->size(); i += 4)
        if ((*pixels)[i] != 255 || (*pixels)[i + 1] != 255 || (*pixels)[i + 2] != 255) ++ink;
    printScenarioLineWin(p + "非白ピクセル数=" + std::to_string(ink) +
                         " (expect >100=アイコン/文字が実際に描画されている)");
    // Counts are whole numbers, so less than 101 is the same limit as the printed "more than 100".
    if (ink < 101) failAndExitWin("UITEST FAIL: about_dialog rendered mostly blank");
    // A button click reaches its parent as WM_COMMAND with the button's id in the low word and
    // BN_CLICKED, which is 0, in the high word. The id alone therefore acts as a click on OK.
    SendMessageW(aboutDialogWin(), WM_COMMAND, kAboutOkButtonId, 0);
    printScenarioLineWin(p + "OKクリック後 gAboutHwnd=" + handleText(aboutDialogWin()) + " (expect nil=閉じた)");
    if (aboutDialogWin()) failAndExitWin("UITEST FAIL: about_dialog OK button did not close dialog");
    // Opening it again after the close shows that the stored handle was cleared; a stale one would
    // make the box seem to be open already.
    showAboutDialogWin(owner);
    const HWND first = aboutDialogWin();
    if (!first) failAndExitWin("UITEST FAIL: about_dialog did not reopen");
    showAboutDialogWin(owner);
    printScenarioLineWin(p + "2回目showAboutDialogWin呼び出し後もgAboutHwnd同一か=" +
                         scenarioValue(aboutDialogWin() == first) + " (expect true=二重起動していない)");
    // A second call while the box is open must keep the first window. The handle is compared
    // because a duplicate would have a different one.
    if (aboutDialogWin() != first) failAndExitWin("UITEST FAIL: about_dialog opened a duplicate window");
    // Closes the remaining box, so no window is left behind for whatever runs next.
    DestroyWindow(first);
    printScenarioLineWin("UITEST PASS: about_dialog");
}
