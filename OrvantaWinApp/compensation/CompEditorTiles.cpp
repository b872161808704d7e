#include "OrvantaWinApp/compensation/CompEditorTiles.h"

#include <memory>
#include <span>

#include "OrvantaWinApp/layoutwindow/HoverTips.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/fcs/CompMath.h"
#include "VeziDova/text/TextLayout.h"
#include "base/NumberFormat.h"
#include "renderer/CompCellPlot.h"
#include "renderer/CompPresetListPanel.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

float dpiScale() { return static_cast<float>(gSystemDpi < 1 ? 96 : gSystemDpi) / 96.0f; }

double coefficient(const docfield::Matrix& matrix, int64_t i, int64_t j) {
    if (i < 0 || j < 0 || i >= static_cast<int64_t>(matrix.size())) return 0;
    const std::vector<double>& row = matrix[static_cast<size_t>(i)];
    return j < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(j)] : 0;
}

std::vector<double> compensatedColumn(int64_t ci) {
    const docfield::FloatColumns& raw = gCompRawData;
    const std::vector<int64_t>& pop = gCompPop;
    return CompMath::compensatedValues(raw, gCompChans, gCompSpillNames, gCompMat, pop, ci);
}

double channelRange(int64_t ci) {
    const std::vector<FCSChannel>& chans = gCompChans;
    return ci >= 0 && ci < static_cast<int64_t>(chans.size()) ? chans[static_cast<size_t>(ci)].range : 0;
}

std::optional<TileScissor> clipOf(const CompRect& r) {
    if (!(r.w > 0) || !(r.h > 0)) return TileScissor{};
    return TileScissor{static_cast<int64_t>(r.x), static_cast<int64_t>(r.y), static_cast<int64_t>(r.w),
                       static_cast<int64_t>(r.h)};
}

void buildCells(bool onlyResized) {
    if (!gCompDataLoaded) return;
    const std::vector<CompCellRect> cells = gCompLayout->cells;
    for (const CompCellRect& cell : cells) {
        if (cell.isBlank) continue;
        if (onlyResized) {
            const auto& cache = *gCompCellCache;
            const auto it = cache.find(compCellKey(cell.rowMi, cell.colMi));
            if (it != cache.end() && it->second.tileSize.w == cell.w && it->second.tileSize.h == cell.h) continue;
        }
        buildCompCellPlotWin(cell.rowMi, cell.rowCi, cell.colMi, cell.colCi);
    }
}

}  // namespace

std::string compCellKey(int64_t rowMi, int64_t colMi) { return std::to_string(rowMi) + "_" + std::to_string(colMi); }

void buildCompCellPlotWin(int64_t rowMi, int64_t rowCi, int64_t colMi, int64_t colCi) {
    if (!gBackend) return;
    const CompEditorLayout& layout = gCompLayout;
    const CompCellRect* cell = nullptr;
    for (const CompCellRect& c : layout.cells)
        if (c.rowMi == rowMi && c.colMi == colMi) {
            cell = &c;
            break;
        }
    if (!cell) return;
    const float w = cell->w, h = cell->h;

    const std::vector<double> xs = compensatedColumn(colCi);
    const std::vector<double> ys = compensatedColumn(rowCi);
    const std::optional<CompCellRef>& selectedCell = gCompSelectedCell;
    const bool selected = selectedCell && selectedCell->rowMi == rowMi && selectedCell->colMi == colMi;
    const std::vector<GeomVertexGPU> geometry = buildCompCellPlotGeom(xs, ys, channelRange(colCi), channelRange(rowCi),
                                                                      w, h, gCompRedScale, selected);
    PlotGPUData data;
    data.plotArea = {0, 0, w, h};
    data.tileSize = {w, h};
    if (!geometry.empty()) data.frameGeomBuffer = gBackend->makeBuffer(geometry);
    data.frameGeomVertexCount = data.frameGeomBuffer ? static_cast<int64_t>(geometry.size()) : 0;

    const std::string key = compCellKey(rowMi, colMi);
    gCompCellCache->insert_or_assign(key, std::move(data));
    if (std::optional<WinTileLabels> labels = appendCompCellPercentLabelsWin(rowMi, colMi, w))
        gCompCellLabelCache->insert_or_assign(key, std::move(*labels));
    else
        gCompCellLabelCache->erase(key);
}

void rebuildCompCellPlotsWin() { buildCells(false); }

void refreshResizedCompCellPlotsWin() { buildCells(true); }

std::optional<WinTileLabels> appendCompCellPercentLabelsWin(int64_t rowMi, int64_t colMi, float cellWidth) {
    if (!gBackend) return std::nullopt;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    if (!atlas) return std::nullopt;
    const docfield::Matrix& mat = gCompMat;
    const double hCoef = coefficient(mat, rowMi, colMi), vCoef = coefficient(mat, colMi, rowMi);
    const float s = dpiScale();

    TextLayout::Model model;
    model.text = "H " + base::formatFixed(hCoef * 100, 2) + "%\nV " + base::formatFixed(vCoef * 100, 2) + "%";
    model.sizePt = 11 * s;
    model.color = "#000000";
    model.align = "right";
    model.opacity = 1;
    const TextLayout::Result laid = TextLayout::layout(model);
    if (laid.runsLocal.empty()) return std::nullopt;

    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;  // the labels have no box of their own
    emitAnnotTextGlyphs(laid, cellWidth - static_cast<float>(laid.w) - s, s, 0, std::nullopt, false, false, *atlas,
                        glyphs, boxes);
    WinTileLabels labels;
    if (!glyphs.empty()) labels.glyphBuf = gBackend->makeBuffer(glyphs);
    labels.glyphCount = labels.glyphBuf ? static_cast<int64_t>(glyphs.size()) : 0;
    labels.atlas = atlas;
    return labels;
}

void appendCompPresetListTileWin(std::vector<PlacedTile>& tiles, std::vector<std::optional<TileScissor>>& clips) {
    const std::optional<CompPresetListPanelState>& state = gCompPresetListPanel;
    if (!state || !gBackend) return;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    const CompPresetListPanel panel = buildCompPresetListPanel(*state, atlas.get(), gSystemDpi);
    const float w = CompPresetListPanelState::panelWidth * dpiScale(), h = panel.height;

    PlacedTile tile;
    tile.data.plotArea = {0, 0, w, h};
    tile.data.tileSize = {w, h};
    if (!panel.geom.empty()) tile.data.frameGeomBuffer = gBackend->makeBuffer(panel.geom);
    tile.data.frameGeomVertexCount = tile.data.frameGeomBuffer ? static_cast<int64_t>(panel.geom.size()) : 0;
    WinTileLabels labels;
    if (!panel.glyph.empty()) labels.glyphBuf = gBackend->makeBuffer(panel.glyph);
    labels.glyphCount = labels.glyphBuf ? static_cast<int64_t>(panel.glyph.size()) : 0;
    labels.atlas = atlas;
    tile.labels = std::move(labels);
    tile.x = static_cast<int64_t>(state->x);
    tile.y = static_cast<int64_t>(state->y);
    tile.w = static_cast<int64_t>(w);
    tile.h = static_cast<int64_t>(h);
    tiles.push_back(std::move(tile));
    clips.push_back(std::nullopt);
}

std::optional<CompPaintTiles> buildCompPaintTilesWin() {
    const std::optional<ChromeTile>& chrome = gCompChromeTile;
    const int64_t w = gCompW, h = gCompH;
    if (!chrome || w < 1 || h < 1) return std::nullopt;
    const CompEditorLayout& layout = gCompLayout;
    const std::optional<TileScissor> cellClip = clipOf(layout.cellClip);

    CompPaintTiles out;
    const auto add = [&out](const PlotGPUData& data, int64_t x, int64_t y, int64_t tw, int64_t th,
                            std::optional<WinTileLabels> labels, std::optional<TileScissor> clip) {
        out.tiles.push_back(PlacedTile{data, x, y, tw, th, std::move(labels)});
        out.clips.push_back(clip);
    };
    const auto& plots = *gCompCellCache;
    const auto& labels = *gCompCellLabelCache;
    for (const CompCellRect& cell : layout.cells) {
        if (cell.isBlank) continue;
        const std::string key = compCellKey(cell.rowMi, cell.colMi);
        const auto plot = plots.find(key);
        if (plot == plots.end()) continue;
        const auto label = labels.find(key);
        add(plot->second, static_cast<int64_t>(cell.x), static_cast<int64_t>(cell.y), static_cast<int64_t>(cell.w),
            static_cast<int64_t>(cell.h), label == labels.end() ? std::nullopt : std::optional(label->second),
            cellClip);
    }
    if (const std::optional<PlotGPUData>& frames = gCompCellFrameTile; frames)
        add(*frames, 0, 0, w, h, std::nullopt, cellClip);
    add(chrome->data, 0, 0, w, h, chrome->labels, std::nullopt);
    if (const std::optional<ChromeTile>& rows = gCompRowHeadTile; rows)
        add(rows->data, 0, 0, w, h, rows->labels, clipOf(layout.rowHeadClip));
    if (const std::optional<ChromeTile>& cols = gCompColHeadTile; cols)
        add(cols->data, 0, 0, w, h, cols->labels, clipOf(layout.colHeadClip));
    appendCompPresetListTileWin(out.tiles, out.clips);
    if (const HWND hwnd = gCompHwnd) buildHoverTooltipTileWin(hwnd, w, h, out.tiles, out.clips);
    return out;
}
