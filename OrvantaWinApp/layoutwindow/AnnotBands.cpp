#include "OrvantaWinApp/layoutwindow/AnnotBands.h"

#include <cmath>
#include <utility>

#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "renderer/AnnotationGeometry.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

AnnotBand bandOf(const std::vector<Annotation>& run, int64_t beforeItemIndex,
                 const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY, float width, float height,
                 float zoom) {
    AnnotationGeometry g = buildAnnotationGeometry(run, atlas.get(), zoom);
    shiftTileGeomWin(minX, minY, g.glyphs, g.textBoxes, g.shapes);
    AnnotBand band;
    band.data.plotArea = {0, 0, width, height};
    band.data.tileSize = {width, height};
    if (!g.shapes.empty()) band.data.frameGeomBuffer = gBackend->makeBuffer(g.shapes);
    band.data.frameGeomVertexCount = band.data.frameGeomBuffer ? static_cast<int64_t>(g.shapes.size()) : 0;
    WinTileLabels labels;
    if (!g.glyphs.empty()) labels.glyphBuf = gBackend->makeBuffer(g.glyphs);
    labels.glyphCount = labels.glyphBuf ? static_cast<int64_t>(g.glyphs.size()) : 0;
    if (!g.textBoxes.empty()) labels.boxBuf = gBackend->makeBuffer(g.textBoxes);
    labels.boxCount = labels.boxBuf ? static_cast<int64_t>(g.textBoxes.size()) : 0;
    labels.atlas = atlas;
    band.labels = std::move(labels);
    band.sheet = SheetRect{minX, minY, width, height};
    band.beforeItemIndex = beforeItemIndex;
    return band;
}

// The page the layout window shows and the object it leaves out: the object
// being edited in place is drawn as the editor shows it, or left to its edit
// control.
std::pair<Layout, std::optional<std::string>> shownPageWin(const LayoutDoc& doc) {
    const std::optional<std::string> editing = gTextEditingAnnotId;
    if (!editing || !gTextEditLiveDraw) return {doc.currentLayout(), editing};
    Layout page = doc.currentLayout();
    std::vector<Annotation> annots(page.annotsList().begin(), page.annotsList().end());
    for (Annotation& a : annots)
        if (a.id == editing) a = layoutLiveEditTextWin(a).live;
    page.setAnnotsList(SharedList<Annotation>(std::move(annots)));
    return {std::move(page), std::nullopt};
}

std::vector<PlotItem> renderedItemsWin(const Layout& page) {
    std::vector<PlotItem> items;
    for (const PlotItem& item : page.itemsList())
        if (item.id && gItemPlotCache->count(*item.id)) items.push_back(item);
    return items;
}

}  // namespace

void rasterizeAnnotGlyphsWin(const std::vector<Annotation>& objects, const std::shared_ptr<WinAnnotGlyphAtlas>& atlas) {
    if (!atlas) return;
    WinAnnotGlyphAtlas::GlyphKeySet keys;
    requestAnnotationGlyphs(objects, keys);
    const auto hold = atlas->lock();
    for (const auto& key : keys)
        if (!atlas->mets().count(key)) atlas->rasterizeGlyph(key);
}

std::vector<AnnotBand> buildAnnotBandsWin(const std::vector<PlotItem>& items, std::vector<Annotation> objects,
                                          const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY,
                                          float width, float height, float zoom) {
    std::vector<AnnotBand> bands;
    if (!gBackend) return bands;
    std::vector<Annotation> run;
    int64_t k = 0;
    for (const auto& [kind, index] : LayoutZOrder::drawOrder(items, objects)) {
        if (kind == LayoutZOrder::Kind::annot) {
            run.push_back(std::move(objects[index]));
            continue;
        }
        if (!run.empty()) {
            bands.push_back(bandOf(run, k, atlas, minX, minY, width, height, zoom));
            run.clear();
        }
        ++k;
    }
    if (!run.empty()) bands.push_back(bandOf(run, k, atlas, minX, minY, width, height, zoom));
    return bands;
}

void rebuildAnnotBandsFromPageWin(const Layout& page, const std::optional<std::string>& leaveOut) {
    if (!gBackend || chromeBuildDeferredWin(ChromeKind::layoutObjects)) return;
    std::vector<Annotation> candidates;
    candidates.reserve(page.annotsList().size());
    for (const Annotation& a : page.annotsList())
        if (!leaveOut || a.id != leaveOut) candidates.push_back(a);
    ImageTileSplitWin split = imageTextureFromDataURLWin(std::move(candidates));
    gImageTiles = std::move(split.tiles);

    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    gAnnotGlyphAtlas = atlas;
    rasterizeAnnotGlyphsWin(split.others, atlas);
    const CGRect bounds = layoutContentBoundsWin();
    gAnnotBands =
        buildAnnotBandsWin(renderedItemsWin(page), std::move(split.others), atlas, static_cast<float>(bounds.minX()),
                           static_cast<float>(bounds.minY()), static_cast<float>(bounds.width()),
                           static_cast<float>(bounds.height()), gLayoutFit);
}

void rebuildAnnotGeom() {
    ++gRebuildAnnotGeomCalls;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return;
    const auto [page, leaveOut] = shownPageWin(*doc);
    rebuildAnnotBandsFromPageWin(page, leaveOut);
}

std::optional<std::vector<AnnotBand>> annotBandsAtZoomWin(float zoom) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend || !(zoom > 0) || !std::isfinite(zoom)) return std::nullopt;
    const auto [page, leaveOut] = shownPageWin(*doc);
    // Images are tiles of their own (gImageTiles), which do not follow the zoom.
    std::vector<Annotation> objects;
    objects.reserve(page.annotsList().size());
    for (const Annotation& a : page.annotsList())
        if (a.type != "image" && (!leaveOut || a.id != leaveOut)) objects.push_back(a);
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    rasterizeAnnotGlyphsWin(objects, atlas);
    const CGRect bounds = layoutContentBoundsWin();
    return buildAnnotBandsWin(renderedItemsWin(page), std::move(objects), atlas, static_cast<float>(bounds.minX()),
                              static_cast<float>(bounds.minY()), static_cast<float>(bounds.width()),
                              static_cast<float>(bounds.height()), zoom);
}
