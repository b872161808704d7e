/*
 * Answers rectangle queries by keeping two mappings in step: the grid leads from a cell to ids,
 * and each entry remembers the cells its id was listed in. Inserting unlinks an id's former cells
 * before listing the new ones, and removal unlinks before it drops the entry. A query gathers
 * candidates from the covered cells and the oversized set, then tests their real rectangles and
 * sorts them. Nothing here locks, so changes must not overlap with queries.
 */
#include "VeziDova/plot/PlotViewportIndex.h"

#include <algorithm>
#include <cmath>

#include "base/Checked.h"

namespace {

CGRect standardized(CGRect r) { return CGRect(r.minX(), r.minY(), r.width(), r.height()); }

bool finiteRect(const CGRect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Rectangles that only share an edge do not intersect.
bool intersects(const CGRect& a, const CGRect& b) {
    // Without this a zero-width rectangle strictly inside another would pass the comparisons
    // below: x from 5 to 5 against 0 to 10 gives 5 < 10 and 0 < 5.
    if (a.isEmpty() || b.isEmpty()) return false;
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

size_t PlotViewportIndex::CellHash::operator()(const Cell& c) const {
    uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(c.y) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return size_t(h);
}

// NaN fails the comparison and becomes 1, as does anything smaller; infinity passes it and is
// replaced in the body.
PlotViewportIndex::PlotViewportIndex(double cellSize) : cellSize_(cellSize >= 1 ? cellSize : 1) {
    if (!std::isfinite(cellSize_)) cellSize_ = 1;
}

std::optional<std::vector<PlotViewportIndex::Cell>> PlotViewportIndex::cells(CGRect r, int64_t* cellCount) const {
    if (cellCount) *cellCount = 0;
    r = standardized(r);
    if (r.isEmpty()) return std::vector<Cell>{};
    if (!finiteRect(r)) {
        if (cellCount) *cellCount = INT64_MAX;
        return std::nullopt;
    }
    int64_t x0 = base::clampToInt64(std::floor(r.minX() / cellSize_));
    // The cell holding the far edge is included: with cells of 100, a span from 50 to 200 covers
    // columns 0 to 2. The exact test in query drops frames that merely touch.
    int64_t x1 = base::clampToInt64(std::floor(r.maxX() / cellSize_));
    int64_t y0 = base::clampToInt64(std::floor(r.minY() / cellSize_));
    int64_t y1 = base::clampToInt64(std::floor(r.maxY() / cellSize_));
    // Spans computed unsigned so that extreme coordinates cannot overflow.
    uint64_t columns = uint64_t(x1) - uint64_t(x0) + 1;
    uint64_t rows = uint64_t(y1) - uint64_t(y0) + 1;
    // A span of all 2^64 values wraps to 0, which is treated like an overflowing product and
    // saturates.
    auto total = (columns == 0 || rows == 0) ? std::nullopt : base::checkedMul(columns, rows);
    int64_t n = total && *total <= uint64_t(INT64_MAX) ? int64_t(*total) : INT64_MAX;
    if (cellCount) *cellCount = n;
    if (n > kMaxCellsPerRect) return std::nullopt;
    std::vector<Cell> out;
    out.reserve(size_t(n));
    for (int64_t y = y0;; ++y) {
        for (int64_t x = x0;; ++x) {
            out.push_back({x, y});
            // Leaving before the increment keeps x from overflowing when x1 is the largest int64.
            if (x == x1) break;
        }
        if (y == y1) break;
    }
    return out;
}

// The entry itself stays behind, still naming its old cells, so the caller must overwrite or erase
// it.
void PlotViewportIndex::unlink(const std::string& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    for (const Cell& c : it->second.cells) {
        auto g = grid_.find(c);
        if (g == grid_.end()) continue;
        g->second.erase(id);
        if (g->second.empty()) grid_.erase(g);
    }
    oversized_.erase(id);
}

void PlotViewportIndex::rebuild(const std::vector<PlotItem>& items) {
    entries_.clear();
    grid_.clear();
    oversized_.clear();
    entries_.reserve(items.size());
    // Items without an id still use up an index, and a repeated id ends up with its last position.
    for (size_t i = 0; i < items.size(); ++i) insert(items[i], int64_t(i));
}

void PlotViewportIndex::insert(const PlotItem& item, int64_t documentIndex) {
    if (!item.id) return;
    const std::string& id = *item.id;
    unlink(id);
    Entry entry;
    entry.rect = standardized(CGRect(item.x.value_or(0), item.y.value_or(0), item.w.value_or(200), item.h.value_or(200)));
    entry.documentIndex = documentIndex;
    if (auto covered = cells(entry.rect)) {
        entry.cells = std::move(*covered);
    } else {
        entry.oversized = true;
    }
    for (const Cell& c : entry.cells) grid_[c].insert(id);
    if (entry.oversized) oversized_.insert(id);
    entries_[id] = std::move(entry);
}

void PlotViewportIndex::remove(const std::string& id) {
    unlink(id);
    entries_.erase(id);
}

PlotViewportIndex::QueryResult PlotViewportIndex::query(CGRect rect) const {
    QueryResult result;
    rect = standardized(rect);
    if (rect.isEmpty()) return result;
    int64_t visited = 0;
    auto covered = cells(rect, &visited);
    // This is the number of cells covered, even when the cap sends the query through the entries
    // instead.
    result.visitedCellCount = visited;

    std::unordered_set<std::string> candidates;
    if (covered) {
        for (const Cell& c : *covered) {
            auto g = grid_.find(c);
            if (g != grid_.end()) candidates.insert(g->second.begin(), g->second.end());
        }
        // Oversized ids are listed in no grid cell, so the loop above cannot find them.
        candidates.insert(oversized_.begin(), oversized_.end());
    } else {
        // A query larger than the cap looks at every entry rather than at
        // billions of cells.
        for (const auto& [id, entry] : entries_) candidates.insert(id);
    }
    result.candidateCount = int64_t(candidates.size());

    // The pointers refer to strings inside candidates, which must not change until the ids are
    // copied out.
    std::vector<std::pair<int64_t, const std::string*>> kept;
    for (const std::string& id : candidates) {
        auto it = entries_.find(id);
        if (it != entries_.end() && intersects(it->second.rect, rect)) kept.emplace_back(it->second.documentIndex, &id);
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    result.ids.reserve(kept.size());
    for (const auto& k : kept) result.ids.push_back(*k.second);
    return result;
}
