#pragma once
// Which plot items of the active layout lie in a rectangle of the page, in
// document order: a uniform grid over page coordinates whose cells list the
// ids of the items whose frames touch them.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

class PlotViewportIndex {
public:
    struct Cell {
        int64_t x = 0;
        int64_t y = 0;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        size_t operator()(const Cell& c) const;
    };
    struct Entry {
        CGRect rect;  // standardised
        int64_t documentIndex = 0;
        std::vector<Cell> cells;
        // The frame spans more cells than are worth listing; every query
        // considers it instead.
        bool oversized = false;
    };
    struct QueryResult {
        std::vector<std::string> ids;
        int64_t candidateCount = 0;
        int64_t visitedCellCount = 0;
        bool operator==(const QueryResult&) const = default;
    };

    // A frame covering more cells than this is not entered cell by cell; a
    // query covering more visits the entries instead of the grid.
    static constexpr int64_t kMaxCellsPerRect = 1 << 16;

    explicit PlotViewportIndex(double cellSize);
    static std::shared_ptr<PlotViewportIndex> make(double cellSize) {
        return std::make_shared<PlotViewportIndex>(cellSize);
    }

    double cellSize() const { return cellSize_; }
    void rebuild(const std::vector<PlotItem>& items);
    void insert(const PlotItem& item, int64_t documentIndex);
    void remove(const std::string& id);
    QueryResult query(CGRect rect) const;
    int64_t count() const { return int64_t(entries_.size()); }

    // The cells covered by r, rows outer, columns inner; none for an empty
    // rectangle. nullopt when there are more than the cap or r is not finite
    // (cellCount then still tells how many, saturated).
    std::optional<std::vector<Cell>> cells(CGRect r, int64_t* cellCount = nullptr) const;
    const std::unordered_map<std::string, Entry>& entries() const { return entries_; }
    size_t gridCellCount() const { return grid_.size(); }

private:
    void unlink(const std::string& id);

    double cellSize_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<Cell, std::unordered_set<std::string>, CellHash> grid_;
    std::unordered_set<std::string> oversized_;
};
