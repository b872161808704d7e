/*
 * Builds the ordered tile list for one canvas repaint and finds which graph panel lies under a
 * canvas point. Painting walks the panel list forwards and hit testing walks it backwards, so the
 * last panel in the list is drawn on top and hit first. Both take the panel chrome from the same
 * helper and place it at the desk origin plus the panel's own position, which keeps drawn and
 * clickable areas aligned. Tiles and clips are parallel lists: whatever pushes a tile here must
 * push a clip entry too, an empty one where the tile has no scissor.
 */
#include "OrvantaWinApp/workspace/WorkspacePaintTiles.h"

#include <string>
#include <variant>

#include "OrvantaWinApp/graphpanels/AxisGearPopups.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/panels/ColorPickerHost.h"
#include "OrvantaWinApp/graphpanels/GateGestureTiles.h"
#include "OrvantaWinApp/graphpanels/GraphPanelTiles.h"
#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Checked.h"
#include "renderer/AxisGearPopup.h"
#include "renderer/ColorPickerPanel.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// The gear popups and the colour picker are this wide at 96 DPI.
constexpr float kGearPopupWidth = 300;
// Half the side of the dashed square: with the pointer at (100, 100) it runs from 70 to 130 on
// both axes.
constexpr float kGhostHalf = 30;
constexpr float kGhostLineWidth = 1.6f;
constexpr float kGhostBadgeRadius = 10;
constexpr int kGhostBadgeSegments = 20;
constexpr double kGhostCountPt = 11;
constexpr Float4 kGhostDropColor{0.10196f, 0.62745f, 0.42745f, 1};
constexpr Float4 kGhostColor{0.18431f, 0.43529f, 0.92941f, 1};

// Float positions and sizes pass through this one conversion before they reach a PlacedTile, so
// equal floats land on equal integers.
int64_t whole(float v) { return base::clampToInt64(static_cast<double>(v)); }

// A DPI of zero or less counts as 96, so the scale is never zero: 144 gives 1.5 and 0 gives 1.
float uiScale() { return static_cast<float>(gSystemDpi > 0 ? gSystemDpi : 96) / 96; }

// A panel's chrome as painting and hit testing see it: none without a render
// backend, so such a panel is neither drawn nor hit.
std::optional<PanelChromeTileWin> panelChrome(const GraphPanelState& panel) {
    if (!gBackend) return std::nullopt;
    return renderGraphPanelChromeWin(panel);
}

// Each panel adds all its layers before the next one starts, so a later panel covers the plot and
// gate overlays of an earlier one as well as its chrome.
void appendGraphPanels(WorkspacePaintTiles& out) {
    const WorkspaceChrome& chrome = gChrome;
    const std::vector<GraphPanelState>& panels = gGraphPanels;
    const PanelPlotCache& plots = gPanelPlotCache;
    const std::optional<int64_t> gesturePanel = gGateGestPanelId;
    for (const GraphPanelState& panel : panels) {
        const std::optional<PanelChromeTileWin> tile = panelChrome(panel);
        if (!tile) continue;
        const float left = chrome.deskX + panel.x, top = chrome.deskY + panel.y;
        out.tiles.push_back(PlacedTile{tile->data, whole(left), whole(top), whole(panel.w), whole(panel.h),
                                       tile->labels});
        out.clips.emplace_back();
        // The layers inside a panel share the rectangle below its header. The top moves down by
        // the header height and the height shrinks by the same amount, so the bottom edge stays on
        // the panel's.
        const auto content = [&](const PlotGPUData& data, std::optional<WinTileLabels> labels) {
            out.tiles.push_back(PlacedTile{data, whole(left), whole(top + kGraphPanelHeaderPx), whole(panel.w),
                                           whole(panel.h - kGraphPanelHeaderPx), std::move(labels)});
            out.clips.emplace_back();
        };
        // A panel with no cached plot shows its chrome alone; nothing is plotted here to fill the
        // gap.
        if (const auto it = plots.find(panel.id); it != plots.end()) content(it->second.data, it->second.labels);
        // With no gesture under way the optional is empty and equals no panel's id, so no preview
        // is asked for.
        if (gesturePanel == panel.id)
            if (std::optional<PlotGPUData> gesture = gateGesturePreviewTileWin(panel)) content(*gesture, std::nullopt);
        if (std::optional<PlotGPUData> handles = gateEditHandlesTileWin(panel)) content(*handles, std::nullopt);
    }
}

// The width depends on the DPI alone, 450 at 144 DPI, while the height is whatever the build
// reports. List order is stacking order here too, the last popup on top.
void appendAxisGearPopups(WorkspacePaintTiles& out) {
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    const int64_t width = whole(kGearPopupWidth * uiScale());
    const std::vector<AxisGearPanelState>& popups = gAxisGearPanels;
    for (const AxisGearPanelState& popup : popups) {
        const std::vector<double> values = axisScaleParamsWin(popup);
        const AxisGearPopup built = buildAxisGearPopup(popup, values, atlas.get(), gSystemDpi);
        const int64_t height = whole(built.height);
        const ChromeTile tile = chromeTileWin(built.geom, built.glyph, width, height);
        out.tiles.push_back(PlacedTile{tile.data, whole(popup.x), whole(popup.y), width, height, tile.labels});
        out.clips.emplace_back();
    }
}

// A payload other than a tree row counts as one. For a tree row the count is the size of the
// selection snapshot, raised to 1 when that is empty.
int64_t draggedCount(const CrossWinDragPayloadWin& payload) {
    if (!std::holds_alternative<CrossWinTreeRowWin>(payload)) return 1;
    const int64_t rows = static_cast<int64_t>(gCrossWinDragSelectedRowsSnapshot->size());
    return rows < 1 ? 1 : rows;
}

}  // namespace

std::optional<PlacedTile> crossWinDragGhostTileWin() {
    const std::optional<CrossWinDragPayloadWin> payload = gCrossWinDragActive;
    if (!payload || !gBackend) return std::nullopt;
    const float cx = gCrossWinDragCurX, cy = gCrossWinDragCurY, s = uiScale();
    // The square changes colour while a group is hovered; the badge keeps the drop colour
    // throughout.
    const Float4 color = gCrossWinDragHoverGroupIdx->has_value() ? kGhostDropColor : kGhostColor;
    std::vector<GeomVertexGPU> geometry;
    const float h = kGhostHalf;
    // Five points make four sides: the first corner is repeated to close the outline.
    appendGateDashedStrokeWin(geometry,
                              {Float2(cx - h, cy - h), Float2(cx + h, cy - h), Float2(cx + h, cy + h),
                               Float2(cx - h, cy + h), Float2(cx - h, cy - h)},
                              GateDashPatternWin{}, kGhostLineWidth, color);
    // The badge is centred on the lower right corner of the square, so a pointer at (200, 150)
    // puts it at (230, 180).
    const float bx = cx + h, by = cy + h;
    appendFilledCircle(geometry, bx, by, kGhostBadgeRadius * s, kGhostDropColor, kGhostBadgeSegments);
    std::vector<AnnotGlyphVertex> glyphs;
    if (const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas) {
        TextLayout::Model model;
        model.text = std::to_string(draggedCount(*payload));
        model.bold = true;
        model.color = "#ffffff";
        model.sizePt = kGhostCountPt * s;
        model.align = "left";
        model.autoWidth = true;
        model.noWrap = true;
        model.opacity = 1;
        // The text is laid out before it is placed, because half its measured size is needed to
        // centre it on the badge.
        const TextLayout::Result laid = TextLayout::layout(model);
        std::vector<GeomVertexGPU> boxes;
        emitAnnotTextGlyphs(laid, bx - static_cast<float>(laid.w / 2), by - static_cast<float>(laid.bh / 2), 0,
                            std::nullopt, false, false, *atlas, glyphs, boxes);
    }
    // The ghost's geometry is already in canvas coordinates, so its tile covers the whole canvas
    // from (0, 0) instead of being offset to the pointer.
    const int64_t w = gWsW, hgt = gWsH;
    const ChromeTile tile = chromeTileWin(geometry, glyphs, w, hgt);
    return PlacedTile{tile.data, 0, 0, w, hgt, tile.labels};
}

std::optional<WorkspacePaintTiles> buildGraphPanelTilesWin() {
    const std::optional<ChromeTile> chromeTile = gChromeTile;
    const int64_t wsW = gWsW, wsH = gWsH;
    if (!chromeTile || wsW <= 0 || wsH <= 0) return std::nullopt;
    WorkspacePaintTiles out;
    out.tiles.push_back(PlacedTile{chromeTile->data, 0, 0, wsW, wsH, chromeTile->labels});
    out.clips.emplace_back();
    const WorkspaceChrome& chrome = gChrome;
    if (gLayoutVisible && layoutWindowEmbeddedWin()) {
        // The canvas shows the layout page where the embedded window lies.
        const int64_t dx = whole(chrome.deskX), dy = whole(chrome.menuH);
        LayoutPaintTiles layout = buildLayoutPaintTiles();
        // The tile and its scissor must move by the same offset, or the clip would cut in the
        // wrong place. With an offset of (240, 30), a tile at (10, 5) and a clip there both land
        // at (250, 35). The loop also relies on one scissor entry for each layout tile.
        for (size_t i = 0; i < layout.tiles.size(); ++i) {
            PlacedTile tile = std::move(layout.tiles[i]);
            tile.x += dx;
            tile.y += dy;
            out.tiles.push_back(std::move(tile));
            std::optional<TileScissor> clip = layout.scissors[i];
            if (clip) {
                clip->x += dx;
                clip->y += dy;
            }
            out.clips.push_back(clip);
        }
    } else if (gStatsVisible) {
        // Without a built statistics tile the desk stays empty: the graph panels are not drawn in
        // its place.
        if (const std::optional<ChromeTile>& stats = gStatsChromeTile) {
            out.tiles.push_back(PlacedTile{stats->data, whole(chrome.deskX), whole(chrome.deskY), whole(chrome.deskW),
                                           whole(chrome.deskH), stats->labels});
            out.clips.emplace_back();
        }
    } else {
        appendGraphPanels(out);
    }
    // The backend is tested here because the popup builder has no test of its own, unlike the
    // graph panels, which test it in their chrome helper.
    if (gBackend) appendAxisGearPopups(out);
    if (std::optional<PlacedTile> ghost = crossWinDragGhostTileWin()) {
        out.tiles.push_back(std::move(*ghost));
        out.clips.emplace_back();
    }
    if (const std::optional<ColorPickerPanelState>& picker = gColorPickerPanel; picker && gBackend) {
        const HWND host = gColorPickerHost;
        // The picker belongs to one host window and is added only when that window is this canvas.
        if (host == gWsHwnd.get()) {
            const ColorPickerPanel panel = buildColorPickerPanel(*picker, gAnnotGlyphAtlas.get(), gSystemDpi,
                                                                 focusedColorPickerFieldIdWin(*picker));
            const int64_t width = whole(kGearPopupWidth * uiScale()), height = whole(panel.height);
            const ChromeTile tile = chromeTileWin(panel.geometry, panel.glyphs, width, height);
            out.tiles.push_back(PlacedTile{tile.data, whole(picker->x), whole(picker->y), width, height, tile.labels});
            out.clips.emplace_back();
        }
    }
    // Added last, so that the tip lies above the picker and the ghost. It takes both lists because
    // they have to stay the same length.
    if (HWND canvas = gWsHwnd) buildHoverTooltipTileWin(canvas, wsW, wsH, out.tiles, out.clips);
    return out;
}

std::optional<GraphPanelHitWin> graphPanelHitAtWin(float x, float y) {
    const WorkspaceChrome& chrome = gChrome;
    const std::vector<GraphPanelState>& panels = gGraphPanels;
    // The test comes before the decrement, so the body sees the last index down to 0 and an empty
    // list is skipped.
    for (size_t i = panels.size(); i-- > 0;) {
        const GraphPanelState& panel = panels[i];
        const float left = chrome.deskX + panel.x, top = chrome.deskY + panel.y;
        // The left and top edges belong to the panel, the right and bottom ones do not: a panel at
        // 100 and 300 wide takes 100 up to just below 400.
        if (!(left <= x && x < left + panel.w && top <= y && y < top + panel.h)) continue;
        const std::optional<PanelChromeTileWin> tile = panelChrome(panel);
        if (!tile) continue;
        const float lx = x - left, ly = y - top;
        // Chrome areas are relative to the panel's corner. Where two overlap, the earlier one in
        // the list wins.
        for (const UIHit& hit : tile->hits)
            if (hit.contains(lx, ly)) return GraphPanelHitWin{i, hit};
        // A point on no area still belongs to this panel, so panels beneath it are not searched.
        // The mouse code reads the empty id as the plot.
        return GraphPanelHitWin{i, UIHit{}};
    }
    return std::nullopt;
}
