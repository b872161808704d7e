// The whole-page hit index on a grid of 80-unit cells.

#include "VeziDova/annot/AnnotHitModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/Checked.h"
#include "geometry2d/Extent.h"

namespace {

using HitShape = AnnotHitModel::HitShape;
using Kind = HitShape::Kind;

// A floor that fits in 64 bits, or nothing.
std::optional<int64_t> cellOf(double v) {
    // Floor, not truncation: -0.5 belongs to cell -1, while a cast would put it in cell 0 with the
    // positive side.
    const double f = std::floor(v);
    if (!std::isfinite(f)) return std::nullopt;
    return base::checkedToInt64(f);
}

void eraseAll(std::vector<int>& list, int index) { std::erase(list, index); }

}  // namespace

// The column takes the high 32 bits and the row the low 32: column 1, row 2 gives 4294967298.
// Cells 2^32 apart share a key, which only adds candidates to a query; the box check in hitAt
// sorts them out.
int64_t AnnotHitModel::cellKey(int64_t cx, int64_t cy) {
    // Built on unsigned bits: the column's high half is shifted out, as the
    // key has always been formed, without a signed shift.
    const uint64_t key = (static_cast<uint64_t>(cx) << 32) | (static_cast<uint64_t>(cy) & 0xFFFFFFFFu);
    return std::bit_cast<int64_t>(key);
}

// Collects the points that enclose the shape, turns them if needed and takes their extent. Grid
// placement and the first step of every hit test rest on this box, so it may be larger than the
// shape but must not be smaller.
CGRect AnnotHitModel::shapeBounds(const HitShape& s) {
    std::vector<CGPoint> pts;
    switch (s.kind) {
        case Kind::line:
            pts = {{s.ax, s.ay}, {s.bx, s.by}};
            break;
        case Kind::polygon:
        case Kind::quad:
            pts = s.points;
            break;
        case Kind::bezier:
            // Control points are included because a cubic stays within the hull of its four
            // points; the box can be loose but holds the whole curve.
            for (const AnnotTessellate::BezierCmd& c : s.commands) {
                pts.emplace_back(c.x, c.y);
                if (c.hasC) {
                    pts.emplace_back(c.x1, c.y1);
                    pts.emplace_back(c.x2, c.y2);
                }
            }
            break;
        case Kind::rect:
        case Kind::ellipse:
            // An ellipse uses the corners of its rectangle, so once turned its box can be larger
            // than the ellipse itself.
            pts = {{s.x, s.y}, {s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h}};
            break;
    }
    if (pts.empty()) return {s.x, s.y, 0, 0};
    // A quad is left out because its corners are stored already turned; a line is taken by its
    // endpoints alone.
    const bool turns = s.kind == Kind::rect || s.kind == Kind::ellipse || s.kind == Kind::polygon || s.kind == Kind::bezier;
    if (turns && s.rotationDeg != 0) {
        const double a = s.rotationDeg * std::numbers::pi / 180;
        const double c = std::cos(a), sn = std::sin(a);
        for (CGPoint& p : pts) {
            const double dx = p.x - s.rotationCenter.x, dy = p.y - s.rotationCenter.y;
            p = {s.rotationCenter.x + dx * c - dy * sn, s.rotationCenter.y + dx * sn + dy * c};
        }
    }
    Extent<double> e;
    for (const CGPoint& p : pts) e.add(p.x, p.y);
    return {e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY};
}

std::optional<AnnotHitModel::CellRange> AnnotHitModel::gridCellRange(const HitShape& shape, const CGRect& box,
                                                                      bool* outside) {
    if (outside) *outside = false;
    // This margin is the one reachRadius subtracts; changing it in one place only makes queries
    // miss shapes or visit needless cells. A box from x = 100 to 150 with hit base 14 grows by 11
    // to 89…161 and takes columns 1 and 2.
    const double e = shape.hitBase * 0.5 + 4;
    const auto c0 = cellOf((box.minX() - e) / kCell);
    const auto c1 = cellOf((box.maxX() + e) / kCell);
    const auto r0 = cellOf((box.minY() - e) / kCell);
    const auto r1 = cellOf((box.maxY() + e) / kCell);
    if (!c0 || !c1 || !r0 || !r1) {
        if (outside) *outside = true;
        return std::nullopt;
    }
    // An inverted range leaves `outside` false, so insertIntoGrid puts the shape in neither the
    // grid nor the list.
    if (*c1 < *c0 || *r1 < *r0) return std::nullopt;
    return CellRange{*c0, *c1, *r0, *r1};
}

void AnnotHitModel::insertIntoGrid(int index, const HitShape& shape, const CGRect& box) {
    bool outside = false;
    const std::optional<CellRange> r = gridCellRange(shape, box, &outside);
    if (!r) {
        if (outside) everywhere_.push_back(index);
        return;
    }
    // Spans in unsigned 64 bits: a range across the whole int64 line would
    // overflow a signed difference.
    const uint64_t cols = static_cast<uint64_t>(r->c1) - static_cast<uint64_t>(r->c0) + 1;
    const uint64_t rows = static_cast<uint64_t>(r->r1) - static_cast<uint64_t>(r->r0) + 1;
    const std::optional<uint64_t> cells = cols == 0 || rows == 0 ? std::nullopt : base::checkedMul(cols, rows);
    // 32 by 32 cells, exactly 1,024, still go into the grid; 33 by 32 go to the list.
    if (!cells || *cells > static_cast<uint64_t>(kMaxGridCells)) {
        everywhere_.push_back(index);
        return;
    }
    for (int64_t cx = r->c0; cx <= r->c1; ++cx)
        for (int64_t cy = r->r0; cy <= r->r1; ++cy) grid_[cellKey(cx, cy)].push_back(index);
}

// Needs the shape and box the index was inserted with, as the cells are worked out again from them
// rather than remembered.
void AnnotHitModel::removeFromGrid(int index, const HitShape& shape, const CGRect& box) {
    // Whatever insertIntoGrid did with this shape and box, undone.
    if (std::find(everywhere_.begin(), everywhere_.end(), index) != everywhere_.end()) {
        eraseAll(everywhere_, index);
        return;
    }
    const std::optional<CellRange> r = gridCellRange(shape, box);
    if (!r) return;
    for (int64_t cx = r->c0; cx <= r->c1; ++cx) {
        for (int64_t cy = r->r0; cy <= r->r1; ++cy) {
            const auto it = grid_.find(cellKey(cx, cy));
            if (it == grid_.end()) continue;
            eraseAll(it->second, index);
            // Empty cells are dropped so that shapes moving about do not leave the map growing,
            // and gridCellCount counts occupied cells only.
            if (it->second.empty()) grid_.erase(it);
        }
    }
}

void AnnotHitModel::rebuildGrid() {
    grid_.clear();
    everywhere_.clear();
    for (size_t i = 0; i < shapes_.size(); ++i) insertIntoGrid(static_cast<int>(i), shapes_[i], bboxes_[i]);
}

// Replaces the whole index. shapes_, bboxes_ and reach_ run in parallel: one position describes
// the same shape in all three, and the grid, the list and idx_ store that position. A shape's
// place in the input is also its stacking order.
void AnnotHitModel::build(std::vector<HitShape> shapes) {
    shapes_ = std::move(shapes);
    bboxes_.clear();
    bboxes_.reserve(shapes_.size());
    reach_.clear();
    reach_.reserve(shapes_.size());
    maxHitBase_ = kMinHitBase;
    for (const HitShape& s : shapes_) {
        bboxes_.push_back(shapeBounds(s));
        reach_.push_back(Reach::of(s, bboxes_.back()));
        maxHitBase_ = std::max(maxHitBase_, s.hitBase);
    }
    idx_.clear();
    idx_.reserve(shapes_.size());
    // If an id repeats, idx_ keeps its last position, while every copy can still be hit.
    for (size_t i = 0; i < shapes_.size(); ++i) idx_[shapes_[i].id] = static_cast<int>(i);
    rebuildGrid();
}

// Swaps shapes in place, so each keeps its index and its stacking order. It cannot add, remove or
// reorder shapes; that takes a build.
bool AnnotHitModel::update(const std::vector<std::string>& changedIds, const std::vector<HitShape>& newShapes) {
    if (changedIds.empty()) return true;
    std::unordered_map<std::string, const HitShape*> byId;
    // These pointers lead into newShapes and serve only within this call. For a repeated id the
    // last shape counts.
    for (const HitShape& s : newShapes) byId[s.id] = &s;
    // All ids are checked before the first change, so an unknown one leaves the index as it was.
    for (const std::string& id : changedIds)
        if (!idx_.count(id) || !byId.count(id)) return false;
    for (const std::string& id : changedIds) {
        const int i = idx_.at(id);
        if (i < 0 || static_cast<size_t>(i) >= shapes_.size() || static_cast<size_t>(i) >= bboxes_.size()) return false;
        // Must come before the old shape and box are overwritten, or the cells to clear could no
        // longer be found.
        removeFromGrid(i, shapes_[static_cast<size_t>(i)], bboxes_[static_cast<size_t>(i)]);
        const HitShape& fresh = *byId.at(id);
        shapes_[static_cast<size_t>(i)] = fresh;
        bboxes_[static_cast<size_t>(i)] = shapeBounds(fresh);
        reach_[static_cast<size_t>(i)] = Reach::of(fresh, bboxes_[static_cast<size_t>(i)]);
        insertIntoGrid(i, fresh, bboxes_[static_cast<size_t>(i)]);
        // Only ever grows here. After a wide shape shrinks, queries may look at more cells than
        // they need, but lose no hit; build starts the value afresh.
        maxHitBase_ = std::max(maxHitBase_, fresh.hitBase);
    }
    return true;
}

void AnnotHitModel::reset() {
    shapes_.clear();
    bboxes_.clear();
    reach_.clear();
    grid_.clear();
    idx_.clear();
    everywhere_.clear();
    maxHitBase_ = kMinHitBase;
}

std::optional<CGRect> AnnotHitModel::bboxForId(const std::string& id) const {
    const auto it = idx_.find(id);
    if (it == idx_.end() || it->second < 0 || static_cast<size_t>(it->second) >= bboxes_.size()) return std::nullopt;
    return bboxes_[static_cast<size_t>(it->second)];
}

// At hit base 14 and zoom 0.1 the tolerance is 70, so the radius is 1 cell. At zoom 0.01 it is
// 700, or 9 cells, held to 8. A value that is not a number gives 0.
int64_t AnnotHitModel::cellRadius(double maxHitBase, double zoom) {
    const double z = zoom > 0 ? zoom : 1;
    const double radius = std::ceil(maxHitBase * 0.5 / z / kCell);
    if (!(radius > 0)) return 0;
    return radius >= static_cast<double>(kMaxCellRadius) ? kMaxCellRadius : static_cast<int64_t>(radius);
}

int64_t AnnotHitModel::reachRadius(double maxHitBase, double zoom) {
    const double z = zoom > 0 ? zoom : 1;
    // At hit base 14 and zoom 1 this is 7 - 11 = -4, so the query's own cell is enough. At zoom
    // 0.1 it is 70 - 11 = 59, which gives 1 + 1 = 2 cells.
    const double beyond = maxHitBase * 0.5 / z - (maxHitBase * 0.5 + 4);
    if (!std::isfinite(beyond)) return kMaxCellRadius;
    if (!(beyond > 0)) return 0;
    // One cell more than the distance needs, against rounding at cell edges.
    const double cells = std::ceil(beyond / kCell) + 1;
    return cells >= static_cast<double>(kMaxCellRadius) ? kMaxCellRadius : static_cast<int64_t>(cells);
}

// Turns 3, 7, 3, 5 into 7, 5, 3. The sort has to come first, since unique removes only adjacent
// repeats.
std::vector<int> AnnotHitModel::sortedDescending(std::vector<int> indices) {
    // A shape lies in several cells of the query: each index once.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

// Gathers candidates from the list and the cells around the point, filters them by their compact
// boxes, then runs the full test from the top shape down.
std::optional<AnnotHitModel::HitResult> AnnotHitModel::hitAt(double x, double y, double zoom) const {
    if (shapes_.empty() || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const double z = zoom > 0 ? zoom : 1;
    // Both radii are upper limits for the search, so the smaller one serves: at zoom 1 with hit
    // base 14 they are 1 and 0, and a single cell is read.
    const int64_t R = std::min(cellRadius(maxHitBase_, z), reachRadius(maxHitBase_, z));

    // Candidates are tested from the highest index down and the first hit
    // wins. A candidate whose box the point is not near fails its hit test
    // at once, so only those near are kept before ordering: a cell of a
    // dense page lists a thousand shapes or more.
    std::vector<int> near;
    auto consider = [&](int i) {
        if (reach_[static_cast<size_t>(i)].near(x, y, z)) near.push_back(i);
    };
    for (int i : everywhere_) consider(i);
    const std::optional<int64_t> cx = cellOf(x / kCell);
    const std::optional<int64_t> cy = cellOf(y / kCell);
    // Cells this far out hold nothing: every placed shape has a range of
    // 64-bit cells, and the radius stays within 8.
    constexpr int64_t kReach = int64_t{1} << 62;
    // The bound also keeps adding and subtracting R from overflowing.
    if (cx && cy && *cx > -kReach && *cx < kReach && *cy > -kReach && *cy < kReach) {
        for (int64_t c = *cx - R; c <= *cx + R; ++c) {
            for (int64_t r = *cy - R; r <= *cy + R; ++r) {
                const auto it = grid_.find(cellKey(c, r));
                if (it == grid_.end()) continue;
                for (int i : it->second) consider(i);
            }
        }
    }
    if (near.empty()) return std::nullopt;
    for (int i : sortedDescending(std::move(near))) {
        const size_t k = static_cast<size_t>(i);
        if (hitTest(shapes_[k], bboxes_[k], x, y, z)) return HitResult{shapes_[k].id, bboxes_[k]};
    }
    return std::nullopt;
}

std::optional<AnnotHitModel::HitShape> AnnotHitModel::shapeFromStore(const std::string& id, const AnnotStore& store) {
    const AnnotStore::Record* r = store.findRecord(id);
    if (!r) return std::nullopt;
    return shapeFromRecord(id, *r, store.textBoxSize(id));
}

// Ids that yield no shape are skipped, so positions in the result need not match those in `ids`.
// The order is kept, which makes later ids the higher ones once built.
std::vector<AnnotHitModel::HitShape> AnnotHitModel::shapesFromStore(const std::vector<std::string>& ids,
                                                                    const AnnotStore& store) {
    std::vector<HitShape> out;
    for (const std::string& id : ids)
        if (auto s = shapeFromStore(id, store)) out.push_back(std::move(*s));
    return out;
}
