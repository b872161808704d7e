// The layout view embedded in the workspace window: a layout child of the
// canvas placed over the desk, shown, composed into the canvas's tiles
// without a second header and toggled; and the zoomed paper clipped at the
// desk's left edge, both in the layout's own tiles and in the composition.

#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutWindowScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/scenarios/ScenarioLookups.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"
#include "renderer/D3D11RenderBackend.h"

namespace {

// A layout window as single-window mode embeds it: a child of the workspace
// canvas over the desk; null when it cannot be made.
HWND createLayoutChild() {
    return createScenarioWindowWin(ScenarioWindowShapeWin::embeddedLayout, u"OrvantaLayout", u"Layout", gWsHwnd);
}

// The embedded child in place of the runner's layout window, the canvas at
// the dump size; the runner's window comes back (and the child goes) when
// the scenario ends, whichever way it ends.
class EmbeddedLayout {
public:
    // The child is parented to whatever gWsHwnd holds at this moment, so the canvas must already
    // be there when the object is constructed. The runner's handle is saved by the initialiser,
    // before anything else changes. Later code uses child_ without a null test and so relies on
    // failAndExitWin not returning.
    explicit EmbeddedLayout(const std::string& failure) : runnerLayout_(gLayoutHwnd) {
        gSingleWindowMode = true;
        child_ = createLayoutChild();
        if (!child_) failAndExitWin(failure);
    }
    // DestroyWindow sends its messages before it returns, so after install() they arrive while
    // gLayoutHwnd still names the child. That handle is the one global put back here; the mode
    // flag, the canvas size and the chrome stay as the scenario left them.
    ~EmbeddedLayout() {
        DestroyWindow(child_);
        gLayoutHwnd = runnerLayout_;
    }
    EmbeddedLayout(const EmbeddedLayout&) = delete;
    EmbeddedLayout& operator=(const EmbeddedLayout&) = delete;

    HWND child() const { return child_; }
    // Until this runs, gLayoutHwnd still names the runner's window. buildChrome takes no size
    // argument, so the size globals are stored ahead of it; 1400 by 900 is also the size the
    // scenarios pass to their dumps and has to change together with them.
    void install(HWND canvas) {
        gLayoutHwnd = child_;
        gWsHwnd = canvas;
        gWsW = 1400;
        gWsH = 900;
        buildChrome(false);
    }

private:
    HWND runnerLayout_;
    HWND child_ = nullptr;
};

// Reads the window's own style bit. IsWindowVisible would also depend on the parents being
// visible, so it could report a shown child as hidden.
bool visible(HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0; }

// Toward zero, as the window positions are compared.
int64_t tr(double v) { return static_cast<int64_t>(v); }
// Gives the printed expectation the same truncation as the comparison: 233.9 prints as 233, and
// -0.5 as 0.
std::string t(double v) { return std::to_string(tr(v)); }

}  // namespace

void scenarioSingleWindowToggleWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT single_window_toggle: ";
    const HWND canvas = gWsHwnd;
    EmbeddedLayout embedded("UITEST FAIL single_window_toggle: 子窓生成に失敗");
    const HWND child = embedded.child();
    // WS_CLIPCHILDREN keeps a window's own painting off the areas its child windows cover. Without
    // it the layout's painting would go over the edit fields that sit inside it.
    if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_CLIPCHILDREN))
        failAndExitWin(
            "UITEST FAIL single_window_toggle: 単一Windowモード子窓にWS_CLIPCHILDRENが無い(選択情報欄/zoom/"
            "印刷欄が親描画に常時隠れる回帰)");
    printScenarioLineWin(p + "単一Windowモード子窓にWS_CLIPCHILDREN=true (expect true)");
    printScenarioLineWin(p + "GetParent(child)==ws " + scenarioValue(GetParent(child) == canvas) + " (expect true)");

    embedded.install(canvas);
    // Runs after install(), because the expected position and size below come from the chrome
    // built there.
    syncEmbeddedLayoutChildRect();
    RECT wr{};
    GetWindowRect(child, &wr);
    // GetWindowRect answers in screen coordinates while the chrome is measured from the canvas's
    // client corner, so the corner is converted before comparing. Width and height are differences
    // and need no conversion.
    POINT origin{wr.left, wr.top};
    ScreenToClient(canvas, &origin);
    const int64_t x = origin.x, y = origin.y, w = wr.right - wr.left, h = wr.bottom - wr.top;
    const WorkspaceChrome& chrome = gChrome.get();
    printScenarioLineWin(p + "子窓位置(親クライアント基準)=(" + std::to_string(x) + "," + std::to_string(y) +
                         ") (expect deskX=" + t(chrome.deskX) + ",menuH=" + t(chrome.menuH) + "と一致)");
    // The expected top is menuH, not deskY: the layout starts right under the menu and takes over
    // the workspace's header band. Its height is therefore gWsH - menuH; with a menu of 30 that
    // would be 900 - 30 = 870.
    if (x != tr(chrome.deskX) || y != tr(chrome.menuH))
        failAndExitWin("UITEST FAIL: single_window_toggle 子窓位置が(deskX,menuH)と一致しない");
    printScenarioLineWin(p + "子窓サイズ=(" + std::to_string(w) + "," + std::to_string(h) +
                         ") (expect deskW=" + t(chrome.deskW) + ",gWsH-menuH=" + t(gWsH - chrome.menuH) + "と一致)");
    if (w != tr(chrome.deskW) || h != tr(gWsH - chrome.menuH))
        failAndExitWin("UITEST FAIL: single_window_toggle 子窓サイズが(deskW,gWsH-menuH)と一致しない");
    const LayoutFieldHostWin host = layoutFieldHostWin();
    printScenarioLineWin(p + "レイアウト原点の三者一致 子窓=(" + std::to_string(x) + "," + std::to_string(y) +
                         ") 値欄=(" + std::to_string(host.originX) + "," + std::to_string(host.originY) + ")");
    // The value fields get their origin from a separate calculation. It is held against the
    // measured child position, since a mismatch would put the fields away from the layout they
    // belong to.
    if (host.originX != x || host.originY != y)
        failAndExitWin("UITEST FAIL: single_window_toggle 値欄オフセットが子窓配置と不一致(deskY/menuH取り違えの再発)");

    // Clears what earlier steps may have left behind, so that the values printed after
    // showLayoutWindow() can only come from that call. A leftover sheet size or document would
    // otherwise pass for a fresh one.
    gLayoutVisible = false;
    ShowWindow(child, SW_HIDE);
    gSheetW = 0;
    gSheetH = 0;
    gLayoutChromeTile = std::nullopt;
    gLayoutDoc = nullptr;
    showLayoutWindow();
    // This line and the next are printed without a test, so a wrong value here shows up in the
    // output but does not end the scenario.
    printScenarioLineWin(p + "showLayoutWindow後 gLayoutVisible=" + scenarioValue(gLayoutVisible.get()) +
                         " (expect true) WS_VISIBLE=" + scenarioValue(visible(child)) + " (expect true)");
    printScenarioLineWin(p + "#60ガード 表示直後に用紙寸法が非ゼロ gSheetW=" + scenarioFloatWin(gSheetW) + " gSheetH=" +
                         scenarioFloatWin(gSheetH) + " (expect 共に794/1123=A4既定) gLayoutChromeTile!=nil=" +
                         scenarioValue(gLayoutChromeTile->has_value()) + " (expect true)");

    const std::optional<WorkspacePaintTiles> tiles = buildGraphPanelTilesWin();
    if (!tiles) failAndExitWin("UITEST FAIL: single_window_toggle buildWsPaintTilesがレイアウトタイルを積んでいない");
    const PlacedTile* layoutChrome = findCompositedLayoutChromeTile(tiles->tiles);
    if (!layoutChrome)
        failAndExitWin("UITEST FAIL: single_window_toggle 合成結果にレイアウトchromeタイルが見つからない");
    printScenarioLineWin(p + "合成後レイアウトchrome原点=(" + std::to_string(layoutChrome->x) + "," +
                         std::to_string(layoutChrome->y) + ") size=(" + std::to_string(layoutChrome->w) + "," +
                         std::to_string(layoutChrome->h) + ") (expect deskX=" + t(gChrome->deskX) +
                         ",menuH=" + t(gChrome->menuH) + ")");
    // A tile placed lower than menuH would leave the workspace's header visible above the layout's
    // own, giving two headers.
    if (layoutChrome->y != tr(gChrome->menuH))
        failAndExitWin(
            "UITEST FAIL: single_window_toggle "
            "レイアウトがワークスペースヘッダー分ずれて合成されている(ヘッダー二重表示の再発)");
    // The tile's bottom edge must reach deskY, or a strip of the workspace header would show
    // through. With menuH 30 and deskY 70, a height of 40 passes and 39 fails.
    if (layoutChrome->y + layoutChrome->h < tr(gChrome->deskY))
        failAndExitWin("UITEST FAIL: single_window_toggle レイアウトchromeがワークスペースヘッダー帯を覆っていない");

    dumpWorkspaceChromeRGBAWin(run.outDir, "90_layout_shown_no_double_header", 1400, 900);
    // The layout is visible at this point, so the toggle is expected to hide it; the second dump
    // then shows the workspace with its header again.
    toggleLayoutWindowWin();
    printScenarioLineWin(p + "再トグル後 gLayoutVisible=" + scenarioValue(gLayoutVisible.get()) +
                         " (expect false) WS_VISIBLE=" + scenarioValue(visible(child)) + " (expect false)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "91_workspace_shown_header_visible", 1400, 900);
    // Showing has to be repeatable rather than act as a toggle. Visibility is read straight after
    // each call, so a second call that hid the window would show up as false in the second value.
    showLayoutWindow();
    const bool first = visible(child);
    showLayoutWindow();
    const bool second = visible(child);
    printScenarioLineWin(p + "showLayoutWindow()を2回連続しても非表示化しない 1回目=" + scenarioValue(first) +
                         " 2回目=" + scenarioValue(second) + " (expect 両方true)");
}

void scenarioLayoutZoomDeskClipWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT layout_zoom_desk_clip: ";
    const HWND canvas = gWsHwnd;
    EmbeddedLayout embedded("UITEST FAIL layout_zoom_desk_clip: 子窓生成に失敗");
    embedded.install(canvas);
    showLayoutWindow();
    const WorkspaceChrome& chrome = gChrome.get();
    printScenarioLineWin(p + "setup後 gSwapW=" + std::to_string(gSwapW) + " gSwapH=" + std::to_string(gSwapH) +
                         " deskX=" + scenarioFloatWin(chrome.deskX) + " gSheetW=" + scenarioFloatWin(gSheetW) +
                         " (expect gSwapW>0・deskX>0=ファイルリスト分の余白)");
    // These are the conditions the rest depends on. With deskX at zero there would be no columns
    // left of the desk, and the pixel comparison at the end would have nothing to compare.
    if (gSwapW <= 0 || gSwapH <= 0 || !(chrome.deskX > 0) || !(gSheetW > 0))
        failAndExitWin("UITEST FAIL: layout_zoom_desk_clip setup incomplete");

    dumpWorkspaceChromeRGBAWin(run.outDir, "00_before_zoom", 1400, 900);
    const float contentTop = gLayoutChrome->contentTop;
    // Zooms around the middle of the area below contentTop. With a height of 870 and contentTop 30
    // the point is 30 + 0.5 * 840 = 450. The lower bound of 1 keeps the height positive when the
    // window is shorter than its top band.
    setLayoutZoomAtPointWin(3.0f, 0.5f * static_cast<float>(gSwapW),
                            contentTop + 0.5f * std::max(1.0f, static_cast<float>(gSwapH) - contentTop));
    printScenarioLineWin(p + "ズーム後 gLayoutFit=" + scenarioFloatWin(gLayoutFit) + " gLayoutScrollX=" +
                         scenarioFloatWin(gLayoutScrollX) + " gLayoutOffX=" + scenarioFloatWin(gLayoutOffX));
    const LayoutPaintTiles layout = buildLayoutPaintTiles();
    if (layout.tiles.empty()) failAndExitWin("UITEST FAIL layout_zoom_desk_clip: レイアウトタイルが空");
    // The paper is taken to be the first tile, and scissors run parallel to tiles, so the front of
    // each list describes the same tile.
    const PlacedTile& paper = layout.tiles.front();
    printScenarioLineWin(p + "用紙タイル生vp.x=" + std::to_string(paper.x) + " w=" + std::to_string(paper.w) +
                         " (expect x<0=子窓ローカル座標の左端より左まではみ出す状況・300%ズームで再現)");
    // The paper must stick out past the child's left edge. If it did not, clipping would have
    // nothing to cut and the later checks would prove nothing.
    if (paper.x >= 0) failAndExitWin("UITEST FAIL: layout_zoom_desk_clip テスト前提不成立(ズームでもはみ出していない)");
    const std::optional<TileScissor>& clip = layout.scissors.front();
    if (!clip) failAndExitWin("UITEST FAIL: layout_zoom_desk_clip 用紙タイルにscissorが設定されていない(修正未適用)");
    const std::string contentLeft = t(gLayoutChrome->contentLeft);
    printScenarioLineWin(p + "用紙タイルscissor=(x=" + std::to_string(clip->x) + ",y=" + std::to_string(clip->y) +
                         ",w=" + std::to_string(clip->w) + ",h=" + std::to_string(clip->h) +
                         ") (expect x=" + contentLeft + "=定規帯の右＝プロット領域の左端でクリップ)");
    if (clip->x != tr(gLayoutChrome->contentLeft))
        failAndExitWin("UITEST FAIL: layout_zoom_desk_clip scissorがプロット領域左端でクリップされていない(x=" +
                       std::to_string(clip->x) + " expect=" + contentLeft + ")");

    std::optional<WorkspacePaintTiles> ws = buildGraphPanelTilesWin();
    if (!ws || !gBackend) failAndExitWin("UITEST FAIL layout_zoom_desk_clip: buildWsPaintTiles失敗");
    // In the composition the layout's chrome comes first and the paper second, so index 1 is read
    // from here on and at least two tiles are needed.
    if (ws->tiles.size() <= 1)
        failAndExitWin("UITEST FAIL layout_zoom_desk_clip: ws統合後タイルが不足(chrome+用紙の2枚以上のはず)");
    const std::string deskX = t(gChrome->deskX);
    printScenarioLineWin(p + "ws統合後 用紙vp.x=" + std::to_string(ws->tiles[1].x) + " (expect <" + deskX +
                         "=デスク左端よりファイルリスト側まではみ出す生の値)");
    if (!ws->clips[1]) failAndExitWin("UITEST FAIL: layout_zoom_desk_clip ws統合後scissor欠落");
    // Both parts are truncated before they are added. With 240.6 and 20.6 this gives 240 + 20 =
    // 260, whereas truncating the sum would give 261.
    const int64_t expected = tr(gChrome->deskX) + tr(gLayoutChrome->contentLeft);
    printScenarioLineWin(p + "ws統合後 用紙scissor.x=" + std::to_string(ws->clips[1]->x) + " (expect " +
                         std::to_string(expected) + "=デスク左端+定規帯幅)");
    if (ws->clips[1]->x != expected)
        failAndExitWin("UITEST FAIL: layout_zoom_desk_clip ws統合後scissorがデスク境界+定規と不一致(scissor.x=" +
                       std::to_string(ws->clips[1]->x) + " expect=" + std::to_string(expected) + " deskX=" + deskX +
                       " contentLeft=" + contentLeft + ")");

    const int64_t wsW = gWsW, wsH = gWsH;
    const Float4 clear{233.0f / 255, 237.0f / 255, 241.0f / 255, 1};
    const std::optional<std::vector<uint8_t>> clipped =
        gBackend->renderTilesToRGBA(ws->tiles, gUIGlyphAtlas.get(), wsW, wsH, clear, ws->clips);
    // The second rendering differs from the first in the paper's scissor alone. Tiles, atlas, size
    // and clear colour are the same, so a differing pixel is due to the clip.
    std::vector<std::optional<TileScissor>> unclippedClips = ws->clips;
    unclippedClips[1] = std::nullopt;
    const std::optional<std::vector<uint8_t>> unclipped =
        gBackend->renderTilesToRGBA(ws->tiles, gUIGlyphAtlas.get(), wsW, wsH, clear, unclippedClips);
    if (!clipped || !unclipped) failAndExitWin("UITEST FAIL layout_zoom_desk_clip: render失敗");
    const int64_t left = tr(gChrome->deskX);
    int64_t diff = 0;
    for (int64_t y = 0; y < wsH; ++y)
        for (int64_t x = 0; x < std::min(left, wsW); ++x) {
            // Four bytes per pixel, rows without padding: at width 1400, pixel (3, 2) starts at (2
            // * 1400 + 3) * 4 = 11212. Alpha is left out of the comparison.
            const size_t at = static_cast<size_t>((y * wsW + x) * 4);
            if (at + 2 >= clipped->size() || at + 2 >= unclipped->size()) continue;
            if ((*clipped)[at] != (*unclipped)[at] || (*clipped)[at + 1] != (*unclipped)[at + 1] ||
                (*clipped)[at + 2] != (*unclipped)[at + 2])
                ++diff;
        }
    printScenarioLineWin(p + "ファイルリスト領域(x<" + deskX + ") pixelDiff(clip有無)=" + std::to_string(diff) +
                         " (expect >0=クリップが実際にファイルリストへの漏れを除去した視覚的証拠)");
    if (diff == 0) failAndExitWin("UITEST FAIL: layout_zoom_desk_clip pixelDiff=0(クリップに視覚効果が無い)");
    dumpWorkspaceChromeRGBAWin(run.outDir, "01_after_zoom_clipped", 1400, 900);
    // Keeps the unclipped rendering beside the clipped dump so the two can be compared by eye.
    writeRgbaDumpFile(run.fileText("01b_after_zoom_UNCLIPPED_buggy.rgba"), *unclipped, wsW, wsH);
    printScenarioLineWin("UITEST DUMP 01b_after_zoom_UNCLIPPED_buggy: " + std::to_string(wsW) + "x" +
                         std::to_string(wsH));
}
