/*
 * Keeps the still objects of a page as prebuilt bands and image tiles while others move, so that
 * each update rebuilds just the moved ones. beginActiveLayerWin cuts the page's draw order into
 * still and moved runs, stores them with the bounds and origin of that moment in the gActiveLayer
 * globals, and ends with a first splitActiveLayerWin. Each split reads the moved objects afresh
 * from the document, merges them with the stored parts in run order and publishes gAnnotBands and
 * gImageTiles. endActiveLayerWin drops the stored state; until a begin succeeds, a split does
 * nothing and returns false.
 */
#include "OrvantaWinApp/layoutwindow/ActiveLayer.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "OrvantaWinApp/layoutwindow/AnnotBands.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutwindow/LayoutContentBounds.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/LayoutContentBounds.h"
#include "VeziDova/annot/LayoutZOrder.h"
#include "base/NumberFormat.h"
#include "renderer/AnnotationGeometry.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// More runs than this cost more bands per frame than the split saves.
constexpr size_t kMaxRuns = 64;

// Splits refused because the moved objects went too far; kept across drags, so just the first
// refusal since the last reset is logged.
int64_t gFallbackCount = 0;

bool isImage(const Annotation& a) { return a.type == "image"; }

// An object without an id never counts as moved, so every moved run holds at least one id.
bool isMoved(const Annotation& a, const std::set<std::string>& moved) { return a.id && moved.count(*a.id); }

// The bands of the objects over the frozen frame, drawn before plot tile
// `beforeItemIndex`; none without a render backend.
std::vector<AnnotBand> runBands(const std::vector<Annotation>& objects, int64_t beforeItemIndex,
                                const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, Float2 origin, float w, float h) {
    rasterizeAnnotGlyphsWin(objects, atlas);
    // Without plot items every band the builder makes of the run is before item 0.
    std::vector<AnnotBand> bands = buildAnnotBandsWin({}, objects, atlas, origin.x, origin.y, w, h, gLayoutFit);
    // Puts the run back at its place on the page: a run drawn after two plot items has index 2,
    // and so do all its bands.
    for (AnnotBand& band : bands) band.beforeItemIndex = beforeItemIndex;
    return bands;
}

std::string rectText(const CGRect& r) {
    return "(" + base::formatShortest(r.origin.x) + ", " + base::formatShortest(r.origin.y) + ", " +
           base::formatShortest(r.size.width) + ", " + base::formatShortest(r.size.height) + ")";
}

}  // namespace

// Unites the selection with whatever object a handle is being dragged on or a path edit is open
// for, since those need not be selected. The set removes the overlaps.
std::set<std::string> activeLayerIdsWin(LayoutDoc& doc) {
    const std::vector<std::string> selected = doc.selectedIds();
    std::set<std::string> ids(selected.begin(), selected.end());
    for (const std::optional<std::string>& id :
         {gResizeId.get(), gRotateId.get(), gEndpointId.get(), gTextWidthId.get(), gFramePadId.get(),
          gPolyVertexId.get(), gBezierNodeId.get(), gBezierNodeControlId.get(), gBezierCmdVertexId.get(),
          gBezierCmdControlId.get()})
        if (id) ids.insert(*id);
    if (const std::optional<std::string>& group = gGroupResizeGid.get()) {
        const std::vector<std::string> members = doc.memberIds(*group);
        ids.insert(members.begin(), members.end());
    }
    if (doc.polyEditId) ids.insert(*doc.polyEditId);
    if (doc.bezierEditId) ids.insert(*doc.bezierEditId);
    // Selecting one member brings in its whole group; with several members selected, the group is
    // still looked up and added once.
    std::unordered_set<std::string> groupsMet;
    for (const std::string& id : selected) {
        const std::optional<std::string> group = doc.groupId(id);
        if (!group || !groupsMet.insert(*group).second) continue;
        const std::vector<std::string> members = doc.memberIds(*group);
        ids.insert(members.begin(), members.end());
    }
    return ids;
}

// Cuts the draw order at each plot item and at each change between still and moved. For A, moved
// B, item, C it gives still A before item 0, moved B before item 0 and still C before item 1. The
// index counts items in draw order, not their position in `items`.
std::vector<AnnotRunWin> splitAnnotRunsWin(const std::vector<PlotItem>& items, const std::vector<Annotation>& objects,
                                           const std::set<std::string>& moved) {
    std::vector<AnnotRunWin> runs;
    AnnotRunWin run;
    int64_t itemsMet = 0;
    // Does nothing on an empty run, so neighbouring items leave no empty runs. The run is replaced
    // after the move, as the loop goes on filling it.
    const auto close = [&] {
        if (run.objects.empty()) return;
        run.beforeItemIndex = itemsMet;
        runs.push_back(std::move(run));
        run = AnnotRunWin{};
    };
    for (const auto& [kind, index] : LayoutZOrder::drawOrder(items, objects)) {
        if (kind == LayoutZOrder::Kind::item) {
            // Must come before the increment: the run lies under this item and so takes the count
            // without it.
            close();
            ++itemsMet;
            continue;
        }
        const Annotation& a = objects[index];
        const bool flag = isMoved(a, moved);
        if (!run.objects.empty() && run.moved != flag) close();
        // Set after a possible close, which resets the flag with the rest of the run.
        run.moved = flag;
        run.objects.push_back(a);
    }
    close();
    return runs;
}

void beginActiveLayerWin(const std::set<std::string>& moved) {
    // Comes before the early returns, so a begin that gives up leaves the layer off instead of
    // keeping the last drag's runs.
    endActiveLayerWin(false);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (moved.empty() || !doc || !gBackend || gTextEditLiveDraw) return;

    const Layout page = doc->currentLayout();
    // Compared as optional values: while no text is edited this also leaves
    // out the objects without an id, which the page never draws.
    const std::optional<std::string>& editing = gTextEditingAnnotId;
    std::vector<Annotation> frozenObjects, runObjects;
    for (const Annotation& a : page.annotsList()) {
        if (a.id == editing) continue;
        const bool movedObject = isMoved(a, moved);
        if (!movedObject) frozenObjects.push_back(a);
        // A frozen image is drawn from its own tile for the whole drag; a
        // moved one joins its run, whose move splits it into an image tile
        // again, so that it follows the pointer instead of vanishing.
        if (!isImage(a) || movedObject) runObjects.push_back(a);
    }
    // Run indexes count just the items with a cached plot; one without would shift every later
    // index by one.
    std::vector<PlotItem> items;
    for (const PlotItem& item : page.itemsList())
        if (item.id && gItemPlotCache->count(*item.id)) items.push_back(item);

    std::vector<AnnotRunWin> runs = splitAnnotRunsWin(items, runObjects, moved);
    if (runs.size() > kMaxRuns) return;
    // The given ids may match nothing on the page, or just the object whose text is being edited;
    // then there is nothing to rebuild and the layer stays off.
    bool anyMoved = false;
    for (const AnnotRunWin& r : runs) anyMoved = anyMoved || r.moved;
    if (!anyMoved) return;

    const CGRect bounds = layoutContentBoundsWin();
    const Float2 origin(static_cast<float>(bounds.minX()), static_cast<float>(bounds.minY()));
    const auto w = static_cast<float>(bounds.width()), h = static_cast<float>(bounds.height());
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    gAnnotGlyphAtlas = atlas;

    std::vector<ActiveLayerRun> layerRuns;
    layerRuns.reserve(runs.size());
    for (const AnnotRunWin& r : runs) {
        ActiveLayerRun run;
        run.beforeItemIndex = r.beforeItemIndex;
        // A moved run keeps ids alone, because its objects change during the drag and are looked
        // up at each split. A still run keeps its finished bands.
        if (r.moved) {
            for (const Annotation& a : r.objects)
                if (a.id) run.activeIds.push_back(*a.id);
        } else {
            run.staticBands = runBands(r.objects, r.beforeItemIndex, atlas, origin, w, h);
        }
        layerRuns.push_back(std::move(run));
    }

    gActiveLayerRuns = std::move(layerRuns);
    // Of the still objects just the image tiles are kept here; the rest are already in the static
    // bands.
    gActiveLayerStaticImageTiles = imageTextureFromDataURLWin(std::move(frozenObjects)).tiles;
    gActiveLayerFrozenBounds = bounds;
    gActiveLayerFrozenOrigin = origin;
    // Must be set before the split, which returns at once while the layer is off.
    gActiveLayerOn = true;
    splitActiveLayerWin();
}

// Returns false without touching the published bands and tiles, either when no layer is on or when
// the moved objects are out of range.
bool splitActiveLayerWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!gActiveLayerOn || !doc || !gBackend) return false;

    const Layout page = doc->currentLayout();
    const SharedList<Annotation>& annots = page.annotsList();
    std::unordered_map<std::string, Annotation> current;
    std::vector<Annotation> movedNow;
    for (const ActiveLayerRun& run : gActiveLayerRuns.get()) {
        for (const std::string& id : run.activeIds) {
            const std::optional<int64_t> slot = doc->annotationSlot(id);
            // An object removed since the begin has no valid slot any more and is skipped; the
            // others still follow.
            if (!slot || *slot < 0 || static_cast<uint64_t>(*slot) >= annots.size()) continue;
            const Annotation& a = annots[static_cast<size_t>(*slot)];
            if (current.emplace(id, a).second) movedNow.push_back(a);
        }
    }

    const std::optional<CGRect> movedBounds =
        LayoutContentBounds::compute(SharedList<PlotItem>(), SharedList<Annotation>(std::move(movedNow)));
    if (movedBounds && !movedWithinFrozenBoundsWin(*movedBounds)) {
        if (++gFallbackCount == 1)
            std::cout << "ACTIVELAYER-FALLBACK: frozen=" << rectText(gActiveLayerFrozenBounds)
                      << " moved.bb=" << rectText(*movedBounds) << " movedCount=" << current.size() << '\n'
                      << std::flush;
        return false;
    }

    // The origin and size from the begin, not the page's present bounds, which may grow with the
    // drag: the new bands have to share a frame with the stored ones.
    const Float2 origin = gActiveLayerFrozenOrigin;
    const CGRect frozen = gActiveLayerFrozenBounds;
    const auto w = static_cast<float>(frozen.width()), h = static_cast<float>(frozen.height());
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    gAnnotGlyphAtlas = atlas;
    std::vector<AnnotBand> bands;
    std::vector<SheetTile> movedImages;
    for (const ActiveLayerRun& run : gActiveLayerRuns.get()) {
        // No ids means a still run. Its bands are copied, not moved out, since the next split
        // needs them again.
        if (run.activeIds.empty()) {
            bands.insert(bands.end(), run.staticBands.begin(), run.staticBands.end());
            continue;
        }
        std::vector<Annotation> objects;
        for (const std::string& id : run.activeIds)
            if (const auto found = current.find(id); found != current.end()) objects.push_back(found->second);
        if (objects.empty()) continue;
        // Moved images become tiles and the rest become bands at the run's own index, which keeps
        // their order among the plot items.
        ImageTileSplitWin split = imageTextureFromDataURLWin(std::move(objects));
        for (SheetTile& tile : split.tiles) movedImages.push_back(std::move(tile));
        if (split.others.empty()) continue;
        for (AnnotBand& band : runBands(split.others, run.beforeItemIndex, atlas, origin, w, h))
            bands.push_back(std::move(band));
    }

    gAnnotBands = std::move(bands);
    // Works on a copy, so the moved tiles of this split don't pile up in the stored list.
    std::vector<SheetTile> images = gActiveLayerStaticImageTiles;
    for (SheetTile& tile : movedImages) images.push_back(std::move(tile));
    gImageTiles = std::move(images);
    return true;
}

// Turns the layer off before the redraw, so the rebuild already sees it off. Without a redraw the
// last published bands and tiles stay in place.
void endActiveLayerWin(bool redraw) {
    const bool wasOn = gActiveLayerOn;
    gActiveLayerOn = false;
    gActiveLayerRuns->clear();
    gActiveLayerStaticImageTiles->clear();
    gActiveLayerFrozenBounds = CGRect();
    gActiveLayerFrozenOrigin = Float2();
    // Nothing is frozen any more: the page's objects are built whole again.
    if (redraw && wasOn) redrawLayoutAfterEdit(true);
}

bool isActiveLayerOnWin() { return gActiveLayerOn; }

// Allows a margin of one frozen diagonal on every side, edges included. Bounds of 300 by 400 at
// (0, 0) give a margin of 500, so x may run from -500 to 800 and y from -500 to 900.
bool movedWithinFrozenBoundsWin(const CGRect& r) {
    const CGRect& f = gActiveLayerFrozenBounds;
    const double d = std::hypot(f.width(), f.height());
    return r.minX() >= f.minX() - d && r.minY() >= f.minY() - d && r.maxX() <= f.maxX() + d &&
           r.maxY() <= f.maxY() + d;
}

int64_t activeLayerFallbackCountWin() { return gFallbackCount; }

// After this the next refused split is logged again.
void resetActiveLayerFallbackCountForTesting() { gFallbackCount = 0; }
