// The bounding-box grid index of the layout window's hit test.

#include "VeziDova/layout/AnnotBBoxIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "VeziDova/annot/LayoutRender.h"
#include "base/Checked.h"

namespace {

using Box = AnnotBBoxIndex::Box;
using CellKey = AnnotBBoxIndex::CellKey;

// Cell coordinates are stored as int32, so positions beyond these are clamped to the outermost
// cell.
constexpr int32_t kMinCell = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxCell = std::numeric_limits<int32_t>::max();

// The edges of a box in ascending order, whatever the signs of its width and height.
struct Span {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A negative size is allowed: x 10 with width -4 gives the edges 6 and 10. The sums are taken in
// double.
Span spanOf(const Box& b) {
    const double x = b.x, y = b.y;
    const double xe = x + static_cast<double>(b.width), ye = y + static_cast<double>(b.height);
    return {std::min(x, xe), std::min(y, ye), std::max(x, xe), std::max(y, ye)};
}

// The far edges are tested too, which catches an infinite or NaN width or height as well as a bad
// origin.
bool finiteBox(const Box& b) {
    const double x = b.x, y = b.y;
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(x + static_cast<double>(b.width)) &&
           std::isfinite(y + static_cast<double>(b.height));
}

// A cell edge of a query's square: an infinite reach covers the whole plane
// on its side instead of collapsing to cell 0.
int64_t squareCell(double v) {
    if (std::isinf(v)) return v < 0 ? kMinCell : kMaxCell;
    return AnnotBBoxIndex::floorCell(v);
}

// Row-major order, the same in which the loops of queryByWalk visit cells. queryByContents relies
// on this to report in the same sequence.
bool keyBefore(const CellKey& a, const CellKey& b) { return a.cy != b.cy ? a.cy < b.cy : a.cx < b.cx; }

}  // namespace

size_t AnnotBBoxIndex::CellKeyHash::operator()(const CellKey& k) const {
    // The casts through uint32_t stop a negative cy from sign-extending over the bits of cx.
    // Multiplying by an odd constant keeps different keys different and spreads them, which
    // matters where std::hash returns an integer unchanged.
    const uint64_t bits = (uint64_t{static_cast<uint32_t>(k.cx)} << 32) | static_cast<uint32_t>(k.cy);
    return std::hash<uint64_t>()(bits * 0x9E3779B97F4A7C15ull);
}

// ----- The shared instance -----

namespace {
// Built on first use. It is returned by reference so that the testing reset can put a new index in
// the slot; whoever still holds the old pointer keeps the old index alive.
std::shared_ptr<AnnotBBoxIndex>& sharedSlot() {
    static std::shared_ptr<AnnotBBoxIndex> instance = std::make_shared<AnnotBBoxIndex>();
    return instance;
}
}  // namespace

std::shared_ptr<AnnotBBoxIndex> AnnotBBoxIndex::shared() { return sharedSlot(); }

void AnnotBBoxIndex::resetSharedForTesting() { sharedSlot() = std::make_shared<AnnotBBoxIndex>(); }

// ----- Object measures -----

std::optional<Box> AnnotBBoxIndex::layoutBounds(const Annotation& annotation) {
    const std::optional<LayoutRender::Bounds> b = LayoutRender::annotationBounds(annotation);
    if (!b) return std::nullopt;
    // Turns the two corners into an origin and a size. An annotation without bounds has returned
    // nullopt above and will not be placed in the index.
    return Box{b->minX, b->minY, b->maxX - b->minX, b->maxY - b->minY};
}

// A size of 12 gives 12 * 4 / 3 + 8 = 24. The fallback equals what a size of 2 would give.
double AnnotBBoxIndex::hitBase(const Annotation& annotation) {
    if (annotation.size) return *annotation.size * 4 / 3 + 8;
    return 10.666666666666666;
}

// The limits are compared before the cast because converting an out-of-range double to int32_t is
// undefined. NaN and infinities become cell 0, so callers for whom that matters must test for them
// first.
int32_t AnnotBBoxIndex::floorCell(double v) {
    const double f = std::floor(v);
    if (!std::isfinite(f)) return 0;
    if (f <= static_cast<double>(kMinCell)) return kMinCell;
    if (f >= static_cast<double>(kMaxCell)) return kMaxCell;
    return static_cast<int32_t>(f);
}

// Half of the largest hit base, scaled back by the zoom: a base of 24 at zoom 2 gives 6. NaN is
// handled apart because std::max would pass it through, and the lower bound keeps a zero or
// negative zoom out of the division.
float AnnotBBoxIndex::queryRadius(float zoom) const {
    const float z = std::isnan(zoom) ? 0.001f : std::max(zoom, 0.001f);
    return static_cast<float>(maxHitBaseDesign_) * 0.5f / z;
}

// The cells a box touches, in absolute coordinates. No value means the box is not finite or covers
// more than kMaxObjectCells cells; rebuild and applyChanges then put it on the oversized list,
// which is reported by each query.
std::optional<AnnotBBoxIndex::CellRange> AnnotBBoxIndex::cellRange(const Box& box) const {
    if (!finiteBox(box)) return std::nullopt;
    const Span s = spanOf(box);
    const int32_t cx0 = floorCell(s.x0 / cellSize_), cx1 = floorCell(s.x1 / cellSize_);
    const int32_t cy0 = floorCell(s.y0 / cellSize_), cy1 = floorCell(s.y1 / cellSize_);
    const int64_t cols = int64_t{cx1} - cx0 + 1, rows = int64_t{cy1} - cy0 + 1;
    // Each side is tested before the product: two sides near 2^32 would overflow the 64-bit
    // multiplication.
    if (cols > kMaxObjectCells || rows > kMaxObjectCells || cols * rows > kMaxObjectCells) return std::nullopt;
    return CellRange{cx0, cx1, cy0, cy1};
}

// Returns cells counted from the grid's origin, not absolute ones. With origin -3 and width 5, the
// columns 0 to 9 become 3 to 4. A range wholly outside the grid gives nullopt.
std::optional<AnnotBBoxIndex::CellRange> AnnotBBoxIndex::clippedToGrid(const CellRange& r) const {
    // Grid-relative: the range may lie anywhere in the int32 plane.
    const int64_t gx0 = std::max<int64_t>(int64_t{r.cx0} - originCX_, 0);
    const int64_t gx1 = std::min<int64_t>(int64_t{r.cx1} - originCX_, gridW_ - 1);
    const int64_t gy0 = std::max<int64_t>(int64_t{r.cy0} - originCY_, 0);
    const int64_t gy1 = std::min<int64_t>(int64_t{r.cy1} - originCY_, gridH_ - 1);
    if (gx1 < gx0 || gy1 < gy0) return std::nullopt;
    return CellRange{static_cast<int32_t>(gx0), static_cast<int32_t>(gx1), static_cast<int32_t>(gy0),
                     static_cast<int32_t>(gy1)};
}

// ----- Building -----

void AnnotBBoxIndex::buildIdTable() {
    // At most half full, so that probes stay short.
    const size_t size = std::bit_ceil(std::max<size_t>(16, entryIds_.size() * 2));
    // A power-of-two size lets a mask replace the modulo: 20 entries ask for 40 slots and get 64.
    // The value -1 marks an empty slot, and since there are always some, the probe loops end.
    idSlots_.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t i = 0; i < entryIds_.size(); ++i) {
        // Entries without an id get no slot, so lookups can read the id behind a slot without
        // checking that it exists.
        if (!entryIds_[i]) continue;
        size_t h = std::hash<std::string>()(*entryIds_[i]) & mask;
        while (idSlots_[h] >= 0 && *entryIds_[static_cast<size_t>(idSlots_[h])] != *entryIds_[i]) h = (h + 1) & mask;
        idSlots_[h] = static_cast<int32_t>(i);  // a repeated id: the later index
    }
}

// Must use the same hash and the same step as buildIdTable. Slots are never freed one by one, so
// the first empty one proves that the id is absent. Before the first rebuild there is no table at
// all.
std::optional<int32_t> AnnotBBoxIndex::indexOfId(const std::string& id) const {
    if (idSlots_.empty()) return std::nullopt;
    const size_t mask = idSlots_.size() - 1;
    for (size_t h = std::hash<std::string>()(id) & mask; idSlots_[h] >= 0; h = (h + 1) & mask)
        if (*entryIds_[static_cast<size_t>(idSlots_[h])] == id) return idSlots_[h];
    return std::nullopt;
}

// Builds the packed grid from scratch in stages: hit base and ids, then boxes and their common
// extent, cell size, grid dimensions, and finally a counting and a filling pass. Changes gathered
// in the overlay are dropped, because the new boxes already contain them.
void AnnotBBoxIndex::rebuild(const SharedList<Annotation>& annots, const BoundsFn& bounds) {
    const size_t n = annots.size();

    maxHitBaseDesign_ = kMinHitBase;
    for (const Annotation& a : annots) maxHitBaseDesign_ = std::max(maxHitBaseDesign_, hitBase(a));

    entryIds_.clear();
    entryIds_.reserve(n);
    // This copy of the ids is what later tells a query that the annotation list no longer matches
    // the index.
    for (const Annotation& a : annots) entryIds_.push_back(a.id);
    buildIdTable();

    boxes_.clear();
    boxes_.reserve(n);
    int64_t m = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Annotation& a : annots) {
        boxes_.push_back(bounds(a));
        const std::optional<Box>& b = boxes_.back();
        // Boxes that are missing or not finite must not influence the extent, or a single one
        // could spoil the grid for the rest.
        if (!b || !finiteBox(*b)) continue;
        const Span s = spanOf(*b);
        // The first finite box seeds the extent. Starting from the zeros would stretch it to the
        // origin even when the content lies far away.
        if (m == 0) {
            minX = s.x0, minY = s.y0, maxX = s.x1, maxY = s.y1;
        } else {
            minX = std::min(minX, s.x0), minY = std::min(minY, s.y0);
            maxX = std::max(maxX, s.x1), maxY = std::max(maxY, s.y1);
        }
        ++m;
    }

    double s = 16;
    if (m >= 1 && (maxX > minX || maxY > minY)) {
        // Aims at about eight boxes for each cell's area. An extent of 800 by 400 with 100 boxes
        // gives sqrt(320000 / 100 * 8) = 160. Raising each side to at least 1 keeps a flat row of
        // boxes from yielding a zero area.
        s = std::sqrt(std::max(maxX - minX, 1.0) * std::max(maxY - minY, 1.0) / static_cast<double>(m) * 8);
        // The product of two huge sides can become infinite.
        if (!std::isfinite(s)) s = 16;
    }
    cellSize_ = std::min(std::max(s, kMinCellSize), kMaxCellSize);

    overlay_.clear();
    overlayCells_.clear();
    overlayPlacements_ = 0;
    oversized_.clear();
    isOversized_.assign(n, false);
    inGrid_.assign(n, false);
    cellItems_.clear();

    if (m == 0) {
        originCX_ = originCY_ = 0;
        gridW_ = gridH_ = 0;
        // With a grid of width and height 0, the range tests in both query paths keep them out of
        // the cell arrays.
        cellStart_.assign(1, 0);
        lastSyncWasFullRebuild_ = true;
        return;
    }

    // Doubles the cell size until the grid fits its limits. The loop ends because the size is
    // capped at kMaxCellSize, where the last branch settles for a single cell.
    for (;;) {
        originCX_ = floorCell(minX / cellSize_);
        originCY_ = floorCell(minY / cellSize_);
        gridW_ = int64_t{floorCell(maxX / cellSize_)} - originCX_ + 1;
        gridH_ = int64_t{floorCell(maxY / cellSize_)} - originCY_ + 1;
        constexpr int64_t kMaxSpan = (int64_t{1} << 21) - 1;
        // The sides are limited to 2^21 cells before they are multiplied, so the product stays
        // within 2^42 and cannot overflow.
        if (gridW_ - 1 >= 0 && gridW_ - 1 <= kMaxSpan && gridH_ - 1 >= 0 && gridH_ - 1 <= kMaxSpan &&
            gridW_ * gridH_ <= kMaxGridCells)
            break;
        if (cellSize_ >= kMaxCellSize) {
            originCX_ = originCY_ = 0;
            gridW_ = gridH_ = 1;
            break;
        }
        cellSize_ = std::min(cellSize_ * 2, kMaxCellSize);
    }

    // Counting pass. Placements are stored in 32 bits; a page that would
    // need more keeps the rest out of the grid.
    std::vector<int32_t> counts(static_cast<size_t>(gridW_ * gridH_), 0);
    gridRanges_.assign(n, CellRange{});
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::optional<Box>& b = boxes_[i];
        if (!b) continue;
        const std::optional<CellRange> r = cellRange(*b);
        const std::optional<CellRange> g = r ? clippedToGrid(*r) : std::nullopt;
        const int64_t cells = g ? (int64_t{g->cx1} - g->cx0 + 1) * (int64_t{g->cy1} - g->cy0 + 1) : 0;
        // The total is kept in 64 bits, so this comparison is made before anything could wrap. An
        // index refused here is still found through the oversized list.
        if (!g || total + cells > std::numeric_limits<int32_t>::max()) {
            oversized_.push_back(static_cast<int32_t>(i));
            isOversized_[i] = true;
            continue;
        }
        inGrid_[i] = true;
        gridRanges_[i] = *g;
        total += cells;
        for (int64_t gy = g->cy0; gy <= g->cy1; ++gy)
            for (int64_t gx = g->cx0; gx <= g->cx1; ++gx) ++counts[static_cast<size_t>(gy * gridW_ + gx)];
    }

    cellStart_.assign(counts.size() + 1, 0);
    // Running sum: counts of 2, 0, 3 give starts 0, 2, 2, 5. The items of cell c lie from
    // cellStart_[c] up to, but not including, cellStart_[c + 1], which is why there is one start
    // more than cells.
    for (size_t c = 0; c < counts.size(); ++c) cellStart_[c + 1] = cellStart_[c] + counts[c];
    cellItems_.assign(static_cast<size_t>(total), 0);

    // Fill pass: counts become write positions.
    for (size_t c = 0; c < counts.size(); ++c) counts[c] = cellStart_[c];
    // Uses the ranges saved by the counting pass, so each cell receives exactly as many items as
    // were reserved. Going through i upwards leaves the items of a cell in list order.
    for (size_t i = 0; i < n; ++i) {
        if (!inGrid_[i]) continue;
        const CellRange& g = gridRanges_[i];
        for (int64_t gy = g.cy0; gy <= g.cy1; ++gy)
            for (int64_t gx = g.cx0; gx <= g.cx1; ++gx)
                cellItems_[static_cast<size_t>(counts[static_cast<size_t>(gy * gridW_ + gx)]++)] = static_cast<int32_t>(i);
    }
    lastSyncWasFullRebuild_ = true;
}

// Moves one annotation without touching the packed grid. It is first taken out of wherever it is,
// then placed in the overlay or on the oversized list, so repeated changes to the same index leave
// no old copies.
void AnnotBBoxIndex::applyChanges(int32_t index, std::optional<Box> box, const Annotation* annotation) {
    if (index < 0) return;
    const size_t i = static_cast<size_t>(index);
    // The maximum is only raised here; an annotation that shrinks lowers it at the next rebuild.
    // Until then the query radius may be larger than needed, but not too small.
    if (annotation) maxHitBaseDesign_ = std::max(maxHitBaseDesign_, std::max(kMinHitBase, hitBase(*annotation)));
    // The index stays in the packed cells, and this flag makes gridCell pass over it.
    if (i < inGrid_.size()) inGrid_[i] = false;
    if (i < isOversized_.size() && isOversized_[i]) {
        const auto it = std::find(oversized_.begin(), oversized_.end(), index);
        if (it != oversized_.end()) oversized_.erase(it);
        isOversized_[i] = false;
    }
    // overlayCells_ remembers which cells hold the index, so removal need not search the whole
    // overlay.
    if (const auto placed = overlayCells_.find(index); placed != overlayCells_.end()) {
        for (const CellKey& key : placed->second) {
            const auto cell = overlay_.find(key);
            if (cell == overlay_.end()) continue;
            const auto at = std::find(cell->second.begin(), cell->second.end(), index);
            if (at != cell->second.end()) cell->second.erase(at);
            // Emptied cells are erased because query counts the overlay's cells when it weighs its
            // two strategies.
            if (cell->second.empty()) overlay_.erase(cell);
        }
        overlayPlacements_ -= static_cast<int64_t>(placed->second.size());
        overlayCells_.erase(placed);
    }
    // Without a box the annotation stays out of all the structures and is not reported.
    if (!box) return;
    const std::optional<CellRange> r = cellRange(*box);
    if (!r) {
        oversized_.push_back(index);
        if (i >= isOversized_.size()) isOversized_.resize(i + 1, false);
        isOversized_[i] = true;
        return;
    }
    std::vector<CellKey> keys;
    for (int64_t cy = r->cy0; cy <= r->cy1; ++cy) {
        for (int64_t cx = r->cx0; cx <= r->cx1; ++cx) {
            // Overlay cells are absolute, so a box may move outside the grid that was built and
            // still be found.
            const CellKey key{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
            overlay_[key].push_back(index);
            keys.push_back(key);
        }
    }
    // The count has to be taken before the keys are moved away on the next line.
    overlayPlacements_ += static_cast<int64_t>(keys.size());
    overlayCells_[index] = std::move(keys);
}

// Only the marks of what was built are cleared, which makes the next sync rebuild. The old
// contents stay in place until then.
void AnnotBBoxIndex::invalidate() {
    built_ = false;
    builtDoc_.reset();
    builtLayout_ = -1;
    builtRevision_ = -1;
}

void AnnotBBoxIndex::fullRebuild(const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& annots,
                                 const BoundsFn& bounds) {
    // The marks are set after the rebuild, so they describe contents that are really there.
    rebuild(annots, bounds);
    built_ = true;
    builtDoc_ = doc;
    builtLayout_ = doc ? doc->activeLayout() : -1;
    builtRevision_ = doc ? doc->annotationRevision() : -1;
}

// Ends in one of three ways: nothing to do, a few annotations moved through applyChanges, or a
// full rebuild. Any doubt about whether the stored indices still fit leads to the rebuild.
void AnnotBBoxIndex::sync(const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& annots,
                          const BoundsFn& bounds) {
    lastSyncWasFullRebuild_ = false;
    // Without a document there is no revision to compare, so each such call rebuilds.
    if (!doc) {
        fullRebuild(doc, annots, bounds);
        return;
    }
    const int64_t layout = doc->activeLayout();
    const int64_t revision = doc->annotationRevision();
    // The document is held weakly. An expired one locks to null and cannot equal doc, so a new
    // document at a reused address is not mistaken for the old one.
    const bool sameDoc = builtDoc_.lock() == doc;
    // The number of entries has to match because everything is stored by list index.
    if (built_ && sameDoc && layout == builtLayout_ && entryIds_.size() == annots.size()) {
        if (revision == builtRevision_) return;
        const LayoutDoc::AnnotationChanges changes = doc->annotationChanges(builtRevision_);
        const size_t n = annots.size();
        // Limits how far the overlay may grow before a rebuild pays off: 1024 placements up to
        // 8191 annotations, then an eighth of their number, so 80000 allow 10000. It is checked
        // before the changes go in, so one batch may exceed it and the next change rebuilds.
        const int64_t budget = n <= 8191 ? 1024 : static_cast<int64_t>(n / 8);
        if (!changes.requiresFullScan && overlayPlacements_ <= budget) {
            bool full = false;
            for (const std::string& id : changes.changedIds) {
                const std::optional<int32_t> at = indexOfId(id);
                // An id unknown to the table is a new annotation that has no index here yet.
                if (!at || *at < 0 || static_cast<size_t>(*at) >= n) {
                    full = true;
                    break;
                }
                const Annotation& a = annots[static_cast<size_t>(*at)];
                // The list was reordered, so the stored index now belongs to another annotation.
                // Changes already applied in this loop do no harm, since the rebuild clears them.
                if (a.id != id) {
                    full = true;
                    break;
                }
                applyChanges(*at, bounds(a), &a);
            }
            if (!full) {
                // Advanced only once all changes are in, so a later sync asks for changes from the
                // right point.
                builtRevision_ = revision;
                return;
            }
        }
    }
    fullRebuild(doc, annots, bounds);
}

// ----- Queries -----

// The bookkeeping of one query: validation, reporting each index once, and
// the count of reported indices.
struct AnnotBBoxIndex::Query {
    AnnotBBoxIndex& index;
    const SharedList<Annotation>& annots;
    const Visit& visit;
    int64_t reported = 0;

    Query(AnnotBBoxIndex& idx, const SharedList<Annotation>& a, const Visit& v) : index(idx), annots(a), visit(v) {
        if (index.reportedStamp_.size() < annots.size()) index.reportedStamp_.resize(annots.size(), 0);
        // Raising one stamp marks all indices as unreported without clearing the array for each
        // query. When the 32-bit counter wraps to 0, old stamps could match again, so the array is
        // cleared and counting restarts at 1.
        if (++index.stamp_ == 0) {
            std::fill(index.reportedStamp_.begin(), index.reportedStamp_.end(), 0);
            index.stamp_ = 1;
        }
    }

    // Compares the id seen at build time with the one now at that index. A mismatch means the
    // index is stale; the query then returns false and hitCandidates rebuilds.
    bool valid(int32_t i) const {
        if (i < 0) return false;
        const size_t k = static_cast<size_t>(i);
        return k < annots.size() && k < index.entryIds_.size() && index.entryIds_[k] == annots[k].id;
    }
    // A box spanning several cells is met once in each of them but visited once. The index must
    // have passed valid, because the stamp array is sized by the annotation list.
    void report(int32_t i) {
        uint32_t& seen = index.reportedStamp_[static_cast<size_t>(i)];
        if (seen == index.stamp_) return;
        seen = index.stamp_;
        ++reported;
        visit(i);
    }
    bool gridCell(int64_t gx, int64_t gy) {
        const size_t c = static_cast<size_t>(gy * index.gridW_ + gx);
        for (int32_t p = index.cellStart_[c]; p < index.cellStart_[c + 1]; ++p) {
            const int32_t i = index.cellItems_[static_cast<size_t>(p)];
            if (!valid(i)) return false;
            // Annotations moved by applyChanges are skipped here and reported from the overlay or
            // the oversized list instead.
            if (index.inGrid_[static_cast<size_t>(i)]) report(i);
        }
        return true;
    }
    bool overlayList(const std::vector<int32_t>& list) {
        for (int32_t i : list) {
            if (!valid(i)) return false;
            report(i);
        }
        return true;
    }
    bool oversized() {
        for (int32_t i : index.oversized_) {
            if (!valid(i)) return false;
            report(i);
        }
        return true;
    }
    bool finish(bool ok) {
        // Recorded for an aborted query too, where it counts what was reported up to the mismatch.
        index.lastCandidateCount_ = reported;
        return ok;
    }
};

AnnotBBoxIndex::Square AnnotBBoxIndex::squareOf(float x, float y, float radius) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    // The comparison is also false for NaN, so a NaN radius becomes 0 like a negative one. An
    // infinite radius is kept and squareCell extends it to the edge of the plane.
    const double r = radius >= 0 ? static_cast<double>(radius) : 0.0;
    const double px = x, py = y;
    return {squareCell((px - r) / cellSize_), squareCell((px + r) / cellSize_), squareCell((py - r) / cellSize_),
            squareCell((py + r) / cellSize_)};
}

bool AnnotBBoxIndex::query(float x, float y, float radius, const SharedList<Annotation>& annots, const Visit& visit) {
    const Square sq = squareOf(x, y, radius);
    // Walking the square is the cheaper way only while it is no larger than
    // what the index holds.
    const uint64_t cols = sq.cx1 >= sq.cx0 ? static_cast<uint64_t>(sq.cx1 - sq.cx0 + 1) : 0;
    const uint64_t rows = sq.cy1 >= sq.cy0 ? static_cast<uint64_t>(sq.cy1 - sq.cy0 + 1) : 0;
    // Both sides can reach 2^32 cells, whose product does not fit 64 bits. An overflow counts as
    // too large to walk.
    const std::optional<uint64_t> area = base::checkedMul(cols, rows);
    // The constant lets a small square, such as 4 by 4, take the walk even when the index is
    // almost empty.
    const uint64_t held = static_cast<uint64_t>(gridW_ * gridH_) + overlay_.size() + 16;
    if (area && *area <= held) return queryByWalk(x, y, radius, annots, visit);
    return queryByContents(x, y, radius, annots, visit);
}

// Looks up each cell of the square, the grid's items before the overlay's. Oversized annotations
// come first and regardless of position, since they are in no cell.
bool AnnotBBoxIndex::queryByWalk(float x, float y, float radius, const SharedList<Annotation>& annots,
                                 const Visit& visit) {
    Query q(*this, annots, visit);
    if (!q.oversized()) return q.finish(false);
    const Square sq = squareOf(x, y, radius);
    for (int64_t cy = sq.cy0; cy <= sq.cy1; ++cy) {
        for (int64_t cx = sq.cx0; cx <= sq.cx1; ++cx) {
            const int64_t gx = cx - originCX_, gy = cy - originCY_;
            if (gx >= 0 && gx < gridW_ && gy >= 0 && gy < gridH_ && !q.gridCell(gx, gy)) return q.finish(false);
            if (overlay_.empty()) continue;
            const auto it = overlay_.find(CellKey{static_cast<int32_t>(cx), static_cast<int32_t>(cy)});
            if (it != overlay_.end() && !q.overlayList(it->second)) return q.finish(false);
        }
    }
    return q.finish(true);
}

// Reports the same annotations in the same order as queryByWalk, but goes through what the index
// holds, so the cost does not grow with the size of the square.
bool AnnotBBoxIndex::queryByContents(float x, float y, float radius, const SharedList<Annotation>& annots,
                                     const Visit& visit) {
    Query q(*this, annots, visit);
    if (!q.oversized()) return q.finish(false);
    const Square sq = squareOf(x, y, radius);
    if (sq.cx1 < sq.cx0 || sq.cy1 < sq.cy0) return q.finish(true);

    // The overlay cells inside the square, in row-major order.
    std::vector<CellKey> keys;
    for (const auto& [key, list] : overlay_)
        if (key.cx >= sq.cx0 && key.cx <= sq.cx1 && key.cy >= sq.cy0 && key.cy <= sq.cy1) keys.push_back(key);
    // The overlay hands out its cells in hash order, which would make the order of reports
    // unpredictable.
    std::sort(keys.begin(), keys.end(), keyBefore);
    size_t next = 0;
    // Reports the waiting overlay cells that come before the limit, or up to and including it, and
    // leaves the rest for the next call. False means that a stale entry was met.
    auto overlayUpTo = [&](const CellKey* limit, bool inclusive) {
        while (next < keys.size()) {
            const CellKey& k = keys[next];
            if (limit && !(keyBefore(k, *limit) || (inclusive && k == *limit))) break;
            if (!q.overlayList(overlay_.at(k))) return false;
            ++next;
        }
        return true;
    };

    // The grid cells inside the square, interleaved with the overlay cells
    // as a walk over the square would meet them.
    const int64_t gx0 = std::max<int64_t>(sq.cx0 - originCX_, 0), gx1 = std::min<int64_t>(sq.cx1 - originCX_, gridW_ - 1);
    const int64_t gy0 = std::max<int64_t>(sq.cy0 - originCY_, 0), gy1 = std::min<int64_t>(sq.cy1 - originCY_, gridH_ - 1);
    for (int64_t gy = gy0; gy <= gy1; ++gy) {
        for (int64_t gx = gx0; gx <= gx1; ++gx) {
            const CellKey here{static_cast<int32_t>(gx + originCX_), static_cast<int32_t>(gy + originCY_)};
            // With overlay cells in columns 0 and 2 and grid columns 1 to 3 of one row, the order
            // is overlay 0, grid 1, grid 2, overlay 2, grid 3, just as in the walk.
            if (!overlayUpTo(&here, false) || !q.gridCell(gx, gy) || !overlayUpTo(&here, true)) return q.finish(false);
        }
    }
    // Reports the overlay cells after the last grid cell, or all of them when the square misses
    // the grid.
    return q.finish(overlayUpTo(nullptr, false));
}

// A query that finds the index stale is repeated after a rebuild, when the ids match the list
// again. The visitor may already have been called by the first attempt, so it must tolerate seeing
// an index a second time.
bool AnnotBBoxIndex::hitCandidates(float x, float y, const std::shared_ptr<const LayoutDoc>& doc,
                                   const SharedList<Annotation>& annots, const BoundsFn& bounds, float radius,
                                   const Visit& visit) {
    sync(doc, annots, bounds);
    if (query(x, y, radius, annots, visit)) return true;
    fullRebuild(doc, annots, bounds);
    return query(x, y, radius, annots, visit);
}
