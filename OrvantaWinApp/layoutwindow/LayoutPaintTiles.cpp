#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/panels/GateStyleHost.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/panels/LegendHost.h"
#include "OrvantaWinApp/panels/LineSpacingHost.h"
#include "OrvantaWinApp/panels/PlotSettingsHost.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/layoutwindow/RulerUnitWin.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "base/Checked.h"
#include "base/NumberFormat.h"
#include "renderer/LayoutRulers.h"
#include "renderer/PreviewPresetPopup.h"

PlacedTile placePageTileWin(const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels,
                            float offX, float zoom, float offY) {
    // The products are taken in single precision, as the window rectangle's
    // coordinates are, before truncation.
    const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
    return PlacedTile{data, whole(offX + zoom * sheet.x), whole(offY + zoom * sheet.y), whole(zoom * sheet.w),
                      whole(zoom * sheet.h), labels};
}

void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, float offX, float zoom, float offY) {
    appendLayoutTilesAndBandsWin(tiles, scissors, scissor,
                                 [&](const PlotGPUData& data, const SheetRect& sheet,
                                     const std::optional<WinTileLabels>& labels) {
                                     return placePageTileWin(data, sheet, labels, offX, zoom, offY);
                                 });
}

void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, const PageTilePlacementWin& place) {
    appendLayoutTilesAndBandsWin(tiles, scissors, scissor, place, gAnnotBands);
}

void appendLayoutTilesAndBandsWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& scissors,
                                  const std::optional<TileScissor>& scissor, const PageTilePlacementWin& place,
                                  const std::vector<AnnotBand>& bands) {
    const std::vector<LayoutTile>& plots = gLayoutTiles;
    const auto append = [&](const PlotGPUData& data, const SheetRect& sheet, const std::optional<WinTileLabels>& labels) {
        tiles.push_back(place(data, sheet, labels));
        scissors.push_back(scissor);
    };
    size_t b = 0;
    for (size_t k = 0; k < plots.size(); ++k) {
        for (; b < bands.size() && bands[b].beforeItemIndex == static_cast<int64_t>(k); ++b)
            append(bands[b].data, bands[b].sheet, bands[b].labels);
        append(plots[k].data, plots[k].sheet, plots[k].labels);
    }
    for (; b < bands.size(); ++b) append(bands[b].data, bands[b].sheet, bands[b].labels);
}

namespace {

std::optional<PlacedTile> surfaceTile(const ChromeTile& chrome, int64_t x, int64_t y, int64_t w, int64_t h) {
    return PlacedTile{chrome.data, x, y, w, h, chrome.labels};
}

std::optional<PlacedTile> rulerTile(float zoom, float offX, float offY, float contentLeft, float contentTop,
                                    int64_t width, int64_t height) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const double printScale = doc ? doc->activePage().printScale.value_or(100) : 100;
    const int64_t dpi = gSystemDpi < 1 ? 96 : gSystemDpi;
    LayoutRulerGeometry rulers = buildLayoutRulerGeometry(zoom, offX, offY, contentLeft, contentTop, width, height,
                                                          dpi, gAnnotGlyphAtlas.get(), unitsPerInch(gRulerUnit),
                                                          printScale);
    if (rulers.geometry.empty()) return std::nullopt;
    return surfaceTile(chromeTileWin(rulers.geometry, rulers.glyphs, width, height), 0, 0, width, height);
}

std::string shortestFloat(float v) { return base::formatShortestWithFraction(static_cast<double>(v)); }

// One debug line per plot settings panel and frame: where its tile went, or
// what the build lacked.
void logPlotSettingsPanelTile(const PlotSettingsPanelState& panel, const std::optional<PanelChromeTile>& tile) {
    const std::string id = std::to_string(panel.id);
    if (tile) {
        dlog("layoutProc buildLayoutPaintTiles: plotSettingsPanel tile OK panelId=" + id + " x=" + shortestFloat(panel.x) +
             " y=" + shortestFloat(panel.y) + " w=" + shortestFloat(tile->w) + " h=" + shortestFloat(tile->h) +
             " swapW=" + std::to_string(gSwapW.get()) + " swapH=" + std::to_string(gSwapH.get()));
        return;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    std::string ids;
    for (const std::string& itemId : panel.itemIds) ids += (ids.empty() ? "\"" : ", \"") + itemId + "\"";
    const std::optional<PlotItem> item =
        doc && !panel.itemIds.empty() ? doc->plotItem(panel.itemIds.front()) : std::nullopt;
    const std::optional<std::string> fileId = item ? item->fileId : std::nullopt;
    const bool chans = fileId && NativeFcsStore::shared()->channels(*fileId).has_value();
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    dlog("layoutProc buildLayoutPaintTiles: plotSettingsPanel tile build FAILED panelId=" + id + " itemIds=[" + ids +
         "] hasDoc=" + flag(doc != nullptr) + " hasPrimaryItem=" + flag(item.has_value()) +
         " fileId=" + (fileId ? "Optional(\"" + *fileId + "\")" : std::string("nil")) + " hasChans=" + flag(chans) +
         " hasBackend=" + flag(gBackend.get() != nullptr));
}

}  // namespace

std::optional<PlacedTile> buildLayoutRulerTileWin(float zoom, float offX, float offY, float contentLeft,
                                                  float contentTop, float width, float height) {
    if (!gBackend || !(width > 0) || !(height > 0)) return std::nullopt;
    const int64_t w = base::clampToInt64(static_cast<double>(width));
    const int64_t h = base::clampToInt64(static_cast<double>(height));
    if (w < 1 || h < 1) return std::nullopt;
    return rulerTile(zoom, offX, offY, contentLeft, contentTop, w, h);
}

LayoutPaintTiles buildLayoutPaintTiles() {
    if (!gLayoutChromeTile.get()) buildLayoutChromeTile();
    LayoutPaintTiles out;
    const auto append = [&out](std::optional<PlacedTile> tile, std::optional<TileScissor> scissor) {
        if (!tile) return;
        out.tiles.push_back(std::move(*tile));
        out.scissors.push_back(scissor);
    };
    const int64_t swapW = gSwapW, swapH = gSwapH;
    if (gSheetW > 0 && gSheetH > 0 && swapW >= 1 && swapH >= 1) {
        if (const std::optional<LayoutViewportFrame> frame = layoutViewportStepWin()) {
            // An open in-place edit takes the zoom of this frame first.
            positionTextEditOverlayWin();
            const bool force = gPlotForceRenderNextPaint;
            gPlotForceRenderNextPaint = false;
            renderVisibleStalePlotsWin(force);
            const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
            const TileScissor content{whole(frame->contentLeft), whole(frame->contentTop), whole(frame->viewW),
                                      whole(frame->viewH)};
            const float zoom = frame->zoom, offX = gLayoutOffX, offY = gLayoutOffY;
            const auto page = [&](const std::optional<SheetTile>& tile, bool withLabels) {
                if (!tile) return;
                append(placePageTileWin(tile->data, tile->sheet, withLabels ? tile->labels : std::nullopt, offX,
                                        zoom, offY),
                       content);
            };
            page(gPaperTile, false);
            const std::vector<SheetTile>& images = gImageTiles;
            for (const SheetTile& image : images) page(image, false);
            appendLayoutTilesAndBandsWin(out.tiles, out.scissors, content, offX, zoom, offY);
            page(gGuidesTile, false);
            page(gSelTile, false);
            page(gMarqueeTile, false);
            page(gDraftPreviewTile, false);
            page(gHighlightTile, true);
            page(gAxisLabelLiveTile, true);
            page(gTextCaretTile, false);
            append(buildLayoutScrollbarTileWin(gLayoutScrollbarGeom, static_cast<float>(swapW),
                                               static_cast<float>(swapH)),
                   std::nullopt);
            if (gBackend)
                append(rulerTile(zoom, offX, offY, frame->contentLeft, frame->contentTop, swapW, swapH), std::nullopt);
        }
    }
    if (const std::optional<ChromeTile>& chrome = gLayoutChromeTile)
        append(surfaceTile(*chrome, 0, 0, swapW, swapH), std::nullopt);
    if (const std::optional<ChromeTile>& fields = gLiveSizeFieldsTile)
        append(surfaceTile(*fields, 0, 0, swapW, swapH), std::nullopt);
    if (const std::optional<MoveDistTile>& readout = gMoveDistTile) {
        const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
        const Float2 at = gMoveDistPos;
        append(PlacedTile{readout->data, whole(at.x), whole(at.y), whole(readout->w), whole(readout->h),
                          readout->labels},
               std::nullopt);
    }
    const auto appendPanel = [&](const std::optional<PanelChromeTile>& tile, float x, float y) {
        if (!tile) return;
        const auto whole = [](float v) { return base::clampToInt64(static_cast<double>(v)); };
        append(PlacedTile{tile->data, whole(x), whole(y), whole(tile->w), whole(tile->h), tile->labels},
               std::nullopt);
    };
    const float panelScale = panelScaleWin();
    for (const PlotSettingsPanelState& panel : *gPlotSettingsPanels) {
        const std::optional<PanelChromeTile> tile = plotSettingsPanelTileWin(panel);
        logPlotSettingsPanelTile(panel, tile);
        appendPanel(tile, panel.x, panel.y);
    }
    for (const GateStylePanelState& panel : *gGateStylePanels)
        appendPanel(buildGateStyleChromeTileWin(panel.id, gateStyleChromeInputsWin(panel), gateStyleChromeCache(),
                                                220 * panelScale),
                    panel.x, panel.y);
    for (const LegendPanelState& panel : *gLegendPanels) appendPanel(legendPanelTileWin(panel), panel.x, panel.y);
    // Adjust panels are few and change with every drag step, so they are
    // built afresh for each frame rather than cached.
    if (gBackend) {
        for (const AdjustPanelState& panel : *gAdjustPanels) {
            const AdjustPanel built =
                buildAdjustPanel(panel, makeAdjustPanelContextWin(panel), gAnnotGlyphAtlas.get(), gSystemDpi);
            const float width = adjustPanelWidthWin(panel);
            ChromeTile tile = chromeTileWin(built.geometry, built.glyphs, base::clampToInt64(static_cast<double>(width)),
                                            base::clampToInt64(static_cast<double>(built.height)));
            appendPanel(PanelChromeTile{std::move(tile.data), std::move(tile.labels), {}, width, built.height},
                        panel.x, panel.y);
        }
    }
    if (const std::optional<ObjectFinderPanelState>& finder = gObjectFinderPanel)
        appendPanel(buildObjectFinderChromeTileWin(*finder, objectFinderChromeCache(), objectFinderPanelWidth(gSystemDpi)),
                    finder->x, finder->y);
    for (const LineSpacingPanelState& panel : *gLineSpacingPanels)
        appendPanel(buildLineSpacingChromeTileWin(panel.id, lineSpacingChromeInputsWin(panel),
                                                  lineSpacingChromeCache(), 300 * panelScale),
                    panel.x, panel.y);
    if (const std::optional<ColorPickerPanelState>& picker = gColorPickerPanel; picker && gBackend) {
        // A picker the workspace canvas hosts is drawn there, not here.
        const HWND host = gColorPickerHost;
        if (!host || host == gLayoutHwnd.get()) {
            const ColorPickerChromeInputs inputs{*picker, focusedColorPickerFieldIdWin(*picker)};
            const float scale = static_cast<float>(gSystemDpi < 1 ? 96 : gSystemDpi) / 96;
            if (std::optional<PanelChromeTile> tile =
                    buildColorPickerChromeTileWin(picker->id, inputs, colorPickerChromeCache(), 300 * scale)) {
                append(PlacedTile{tile->data, base::clampToInt64(static_cast<double>(picker->x)),
                                  base::clampToInt64(static_cast<double>(picker->y)),
                                  base::clampToInt64(static_cast<double>(tile->w)),
                                  base::clampToInt64(static_cast<double>(tile->h)), tile->labels},
                       std::nullopt);
            }
        }
    }
    if (gPreviewPresetPopup) {
        const PreviewPresetPopupState& state = *gPreviewPresetPopup;
        const std::optional<PanelChromeTile> tile = buildPreviewPresetChromeTileWin(0, state, previewPresetChromeCache());
        if (tile && base::clampToInt64(static_cast<double>(tile->w)) > 0 &&
            base::clampToInt64(static_cast<double>(tile->h)) > 0)
            appendPanel(tile, state.x, state.y);
    }
    if (HWND hwnd = gLayoutHwnd) buildHoverTooltipTileWin(hwnd, swapW, swapH, out.tiles, out.scissors);
    return out;
}
