#include "OrvantaWinApp/layoutwindow/SheetTiles.h"

#include <cmath>
#include <vector>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "renderer/SelectionHandleGeometry.h"

std::optional<SheetTile> sheetTileWin(const std::vector<GeomVertexGPU>& geometry, const SheetRect& sheet) {
    if (!gBackend) return std::nullopt;
    auto buffer = gBackend->makeBuffer(geometry);
    if (!buffer) return std::nullopt;
    PlotGPUData data;
    data.plotArea = {0, 0, sheet.w, sheet.h};
    data.tileSize = {sheet.w, sheet.h};
    data.frameGeomBuffer = std::move(buffer);
    data.frameGeomVertexCount = static_cast<int64_t>(geometry.size());
    return SheetTile{std::move(data), sheet, std::nullopt};
}

void buildPaperTile() {
    gPaperTile = std::nullopt;
    const float w = gSheetW, h = gSheetH;
    // Written so that a NaN size fails too.
    if (!gBackend || !(w > 0) || !(h > 0)) return;
    const Float4 white(1, 1, 1, 1);
    const std::vector<GeomVertexGPU> sheet = {{{0, 0}, white}, {{w, 0}, white}, {{w, h}, white},
                                              {{0, 0}, white}, {{w, h}, white}, {{0, h}, white}};
    gPaperTile = sheetTileWin(sheet, SheetRect{0, 0, w, h});
}

void buildSampleHighlightTileWin() {
    gHighlightTile = std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const std::string& sample = gSelectedSample;
    if (!gBackend || !doc || sample.empty() || !(gSheetW > 0) || !(gSheetH > 0)) return;
    std::vector<OutlineRect> frames;
    for (const PlotItem& item : doc->activePage().itemsList()) {
        if (item._fname != sample) continue;
        frames.push_back({static_cast<float>(item.x.value_or(0)), static_cast<float>(item.y.value_or(0)),
                          static_cast<float>(item.w.value_or(0)), static_cast<float>(item.h.value_or(0))});
    }
    if (frames.empty()) return;
    std::vector<GeomVertexGPU> geometry = buildSelectionHandleGeometry(frames, Float4(0.1f, 0.45f, 0.95f, 1.0f), 3);
    const CGRect bounds = layoutContentBoundsWin();
    const float x = static_cast<float>(bounds.minX()), y = static_cast<float>(bounds.minY());
    const float w = static_cast<float>(bounds.width()), h = static_cast<float>(bounds.height());
    shiftGeomWin(x, y, geometry);
    gHighlightTile = sheetTileWin(geometry, SheetRect{x, y, w, h});
}

void buildGuidesTileWin() {
    gGuidesTile = std::nullopt;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float sheetW = gSheetW, sheetH = gSheetH;
    if (!gBackend || !doc || !(sheetW > 0) || !(sheetH > 0)) return;
    const std::optional<LayoutGuides> guides = doc->currentGuides();
    if (!guides || guides->on != true) return;
    const Float4 dragged(0.941f, 0.431f, 0.431f, 0.85f), resting(0.298f, 0.745f, 0.431f, 0.7f);
    std::vector<GeomVertexGPU> bars;
    const auto bar = [&](float x0, float y0, float x1, float y1, bool active) {
        const Float4 c = active ? dragged : resting;
        bars.insert(bars.end(), {{{x0, y0}, c}, {{x1, y0}, c}, {{x1, y1}, c}, {{x0, y0}, c}, {{x1, y1}, c}, {{x0, y1}, c}});
    };
    if (guides->x && std::isfinite(*guides->x)) {
        const auto x = static_cast<float>(*guides->x);
        bar(x - 0.75f, 0, x + 0.75f, sheetH, guides->vActive == true);
    }
    if (guides->y && std::isfinite(*guides->y)) {
        const auto y = static_cast<float>(*guides->y);
        bar(0, y - 0.75f, sheetW, y + 0.75f, guides->hActive == true);
    }
    if (bars.empty()) return;
    const CGRect bounds = layoutContentBoundsWin();
    const float x = static_cast<float>(bounds.minX()), y = static_cast<float>(bounds.minY());
    shiftGeomWin(x, y, bars);
    gGuidesTile = sheetTileWin(bars, SheetRect{x, y, static_cast<float>(bounds.width()), static_cast<float>(bounds.height())});
}

void ensureDefaultLayoutDocWin() {
    if (gSheetW > 0 && gSheetH > 0) return;
    gSheetW = 794;
    gSheetH = 1123;
    gImageTiles->clear();
    gCurLayout = 0;
    if (!gLayoutDoc.get()) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{Layout{}}, 0);
        doc->onDirty = [] { gWsDirty = true; };
        gLayoutDoc = std::move(doc);
    }
    refreshLayoutTabTitles();
    buildPaperTile();
    buildLayoutChromeTile();
}
