#include "OrvantaWinApp/layoutwindow/AnnotBands.h"

#include <algorithm>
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

AnnotBand bandOf(AnnotationGeometry g, int64_t beforeItemIndex, const std::shared_ptr<WinAnnotGlyphAtlas>& atlas,
                 float minX, float minY, float width, float height) {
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

// A band draws all its shapes, then all its text boxes, then all its glyphs.
// Each object of a run goes into the lowest band where that still puts every
// part of it over whatever part of an earlier object it touches: a shape that
// meets text of an earlier object goes to a band above that text, and so does
// a text box that meets earlier glyphs. Objects that touch nothing earlier
// stay low, so a page of many small objects needs few bands.
class BandStack {
public:
    struct Box {
        float x0, y0, x1, y1;
    };

    BandStack(float minX, float minY, float width, float height, float zoom)
        : minX_(minX), minY_(minY),
          // One pixel of the raster around every part: edges that share a
          // pixel blend there, so their order shows.
          pad_(zoom > 0 && std::isfinite(zoom) ? 1.0f / zoom : 1.0f) {
        cellW_ = width > 0 && std::isfinite(width) ? width / kCells : 1.0f;
        cellH_ = height > 0 && std::isfinite(height) ? height / kCells : 1.0f;
        cells_.resize(kCells * kCells);
    }

    void add(const Annotation& a, WinAnnotGlyphAtlas* atlas, float zoom) {
        scratch_.shapes.clear();
        scratch_.textBoxes.clear();
        scratch_.glyphs.clear();
        appendAnnotationGeometry(a, atlas, zoom, scratch_);
        const Part parts[kPasses] = {partOf(scratch_.shapes), partOf(scratch_.textBoxes), partOf(scratch_.glyphs)};
        size_t band = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            if (!parts[pass].any) continue;
            const int64_t below = highestSlotMeeting(parts[pass].box);
            // slot = band × passes + pass must not be lower than `below`.
            if (below > pass) band = std::max(band, static_cast<size_t>((below - pass + kPasses - 1) / kPasses));
        }
        if (bands_.size() <= band) bands_.resize(band + 1);
        AnnotationGeometry& into = bands_[band];
        into.shapes.insert(into.shapes.end(), scratch_.shapes.begin(), scratch_.shapes.end());
        into.textBoxes.insert(into.textBoxes.end(), scratch_.textBoxes.begin(), scratch_.textBoxes.end());
        into.glyphs.insert(into.glyphs.end(), scratch_.glyphs.begin(), scratch_.glyphs.end());
        lastInk_.reset();
        for (int pass = 0; pass < kPasses; ++pass) {
            if (!parts[pass].any) continue;
            record(parts[pass].box, static_cast<int64_t>(band) * kPasses + pass);
            const Box& b = parts[pass].box;
            lastInk_ = lastInk_ ? Box{std::min(lastInk_->x0, b.x0), std::min(lastInk_->y0, b.y0),
                                      std::max(lastInk_->x1, b.x1), std::max(lastInk_->y1, b.y1)}
                                : b;
        }
    }

    // The bands bottom to top; one, empty, when nothing was drawn.
    std::vector<AnnotationGeometry> take() {
        if (bands_.empty()) bands_.emplace_back();
        return std::move(bands_);
    }

    // The box around every part of the object added last; absent when it
    // drew nothing.
    const std::optional<Box>& lastInk() const { return lastInk_; }

private:
    static constexpr int kPasses = 3;
    static constexpr size_t kCells = 64;

    struct Part {
        bool any = false;
        Box box{};
    };
    struct Placed {
        Box box;
        int64_t slot;
    };
    struct Cell {
        int64_t highest = -1;
        std::vector<Placed> parts;
    };

    template <class Vertex>
    Part partOf(const std::vector<Vertex>& list) const {
        Part part;
        if (list.empty()) return part;
        Box b{list.front().position.x, list.front().position.y, list.front().position.x, list.front().position.y};
        for (const Vertex& v : list) {
            b.x0 = std::min(b.x0, v.position.x);
            b.y0 = std::min(b.y0, v.position.y);
            b.x1 = std::max(b.x1, v.position.x);
            b.y1 = std::max(b.y1, v.position.y);
        }
        part.any = true;
        part.box = Box{b.x0 - pad_, b.y0 - pad_, b.x1 + pad_, b.y1 + pad_};
        return part;
    }

    size_t cellIndex(float v, float origin, float size) const {
        const float at = std::floor((v - origin) / size);
        if (!(at > 0)) return 0;
        return at >= static_cast<float>(kCells - 1) ? kCells - 1 : static_cast<size_t>(at);
    }

    template <class Visit>
    void forCells(const Box& b, Visit visit) {
        const size_t cx0 = cellIndex(b.x0, minX_, cellW_), cx1 = cellIndex(b.x1, minX_, cellW_);
        const size_t cy0 = cellIndex(b.y0, minY_, cellH_), cy1 = cellIndex(b.y1, minY_, cellH_);
        for (size_t cy = cy0; cy <= cy1; ++cy)
            for (size_t cx = cx0; cx <= cx1; ++cx) visit(cells_[cy * kCells + cx]);
    }

    static bool meet(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

    int64_t highestSlotMeeting(const Box& box) {
        int64_t highest = -1;
        forCells(box, [&](const Cell& cell) {
            if (cell.highest <= highest) return;
            for (const Placed& p : cell.parts)
                if (p.slot > highest && meet(p.box, box)) highest = p.slot;
        });
        return highest;
    }

    void record(const Box& box, int64_t slot) {
        forCells(box, [&](Cell& cell) {
            cell.highest = std::max(cell.highest, slot);
            cell.parts.push_back(Placed{box, slot});
        });
    }

    float minX_, minY_, pad_;
    float cellW_ = 1, cellH_ = 1;
    std::vector<Cell> cells_;
    std::vector<AnnotationGeometry> bands_;
    AnnotationGeometry scratch_;
    std::optional<Box> lastInk_;
};

bool boxesMeet(const BandStack::Box& a, const BandStack::Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

std::optional<BandStack::Box> itemBox(const PlotItem& item) {
    if (!item.x || !item.y || !item.w || !item.h) return std::nullopt;
    const auto x = static_cast<float>(*item.x), y = static_cast<float>(*item.y);
    const auto w = static_cast<float>(*item.w), h = static_cast<float>(*item.h);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    return BandStack::Box{std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h)};
}

BandStack::Box sheetBox(const SheetRect& r) { return BandStack::Box{r.x, r.y, r.x + r.w, r.y + r.h}; }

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

PageBandsWin buildPageBandsWin(const std::vector<PlotItem>& items, std::vector<Annotation> objects,
                               const std::vector<std::optional<SheetTile>>& imageTiles,
                               const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY, float width,
                               float height, float zoom) {
    PageBandsWin out;
    if (!gBackend) return out;
    std::optional<BandStack> run;
    int64_t k = 0;
    const auto close = [&] {
        if (!run) return;
        for (AnnotationGeometry& g : run->take())
            out.bands.push_back(bandOf(std::move(g), k, atlas, minX, minY, width, height));
        run.reset();
    };
    // What has been drawn so far over the image tiles' layer: objects, plot
    // items and raised images; kept only when there are images to place.
    const bool anyImage =
        std::any_of(imageTiles.begin(), imageTiles.end(), [](const std::optional<SheetTile>& t) { return t.has_value(); });
    std::vector<BandStack::Box> drawn;
    for (const auto& [kind, index] : LayoutZOrder::drawOrder(items, objects)) {
        if (kind == LayoutZOrder::Kind::annot) {
            const Annotation& a = objects[index];
            // Without tiles an image is drawn from its geometry like any object.
            if (a.type == "image" && !imageTiles.empty()) {
                if (index >= imageTiles.size() || !imageTiles[index]) continue;
                const SheetTile& tile = *imageTiles[index];
                const BandStack::Box box = sheetBox(tile.sheet);
                const bool covers =
                    std::any_of(drawn.begin(), drawn.end(), [&](const BandStack::Box& d) { return boxesMeet(d, box); });
                if (!covers) {
                    out.underImages.push_back(tile);
                    continue;
                }
                close();
                out.bands.push_back(AnnotBand{tile.data, tile.sheet, tile.labels, k});
                drawn.push_back(box);
                continue;
            }
            if (!run) run.emplace(minX, minY, width, height, zoom);
            run->add(a, atlas.get(), zoom);
            if (anyImage && run->lastInk()) drawn.push_back(*run->lastInk());
            continue;
        }
        if (const std::optional<BandStack::Box> box = itemBox(items[index]); anyImage && box) drawn.push_back(*box);
        close();
        ++k;
    }
    close();
    return out;
}

std::vector<AnnotBand> buildAnnotBandsWin(const std::vector<PlotItem>& items, std::vector<Annotation> objects,
                                          const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float minX, float minY,
                                          float width, float height, float zoom) {
    return buildPageBandsWin(items, std::move(objects), {}, atlas, minX, minY, width, height, zoom).bands;
}

namespace {

// Each object's image tile, by the object's index; none for the others.
std::vector<std::optional<SheetTile>> tilesByObjectWin(size_t count, ImageTileSplitWin split) {
    std::vector<std::optional<SheetTile>> tiles(count);
    for (size_t i = 0; i < split.tiles.size() && i < split.tileObjects.size(); ++i)
        if (split.tileObjects[i] < count) tiles[split.tileObjects[i]] = std::move(split.tiles[i]);
    return tiles;
}

}  // namespace

void rebuildAnnotBandsFromPageWin(const Layout& page, const std::optional<std::string>& leaveOut) {
    if (!gBackend || chromeBuildDeferredWin(ChromeKind::layoutObjects)) return;
    std::vector<Annotation> candidates;
    candidates.reserve(page.annotsList().size());
    for (const Annotation& a : page.annotsList())
        if (!leaveOut || a.id != leaveOut) candidates.push_back(a);
    const std::vector<std::optional<SheetTile>> tiles =
        tilesByObjectWin(candidates.size(), imageTextureFromDataURLWin(candidates));

    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    gAnnotGlyphAtlas = atlas;
    rasterizeAnnotGlyphsWin(candidates, atlas);
    const CGRect bounds = layoutContentBoundsWin();
    PageBandsWin built = buildPageBandsWin(renderedItemsWin(page), std::move(candidates), tiles, atlas,
                                           static_cast<float>(bounds.minX()), static_cast<float>(bounds.minY()),
                                           static_cast<float>(bounds.width()), static_cast<float>(bounds.height()),
                                           gLayoutFit);
    gImageTiles = std::move(built.underImages);
    gAnnotBands = std::move(built.bands);
}

void rebuildAnnotGeom() {
    ++gRebuildAnnotGeomCalls;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend) return;
    const auto [page, leaveOut] = shownPageWin(*doc);
    rebuildAnnotBandsFromPageWin(page, leaveOut);
}

std::optional<PageBandsWin> pageBandsAtZoomWin(float zoom) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || !gBackend || !(zoom > 0) || !std::isfinite(zoom)) return std::nullopt;
    const auto [page, leaveOut] = shownPageWin(*doc);
    std::vector<Annotation> objects;
    objects.reserve(page.annotsList().size());
    for (const Annotation& a : page.annotsList())
        if (!leaveOut || a.id != leaveOut) objects.push_back(a);
    const std::vector<std::optional<SheetTile>> tiles =
        tilesByObjectWin(objects.size(), imageTextureFromDataURLWin(objects));
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    rasterizeAnnotGlyphsWin(objects, atlas);
    const CGRect bounds = layoutContentBoundsWin();
    return buildPageBandsWin(renderedItemsWin(page), std::move(objects), tiles, atlas,
                             static_cast<float>(bounds.minX()), static_cast<float>(bounds.minY()),
                             static_cast<float>(bounds.width()), static_cast<float>(bounds.height()), zoom);
}
