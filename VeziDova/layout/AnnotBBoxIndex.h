#pragma once
// Finds the objects of the active layout page near a design point without
// testing every object. A uniform grid of object boxes in compressed cell
// lists is rebuilt when the page changes wholesale; small edits named by the
// document's change journal are placed in an overlay of absolute cells
// instead; objects that would cover too many cells sit in a list every query
// returns. Every candidate is checked against the page's current objects, so
// a stale index is noticed and rebuilt on the spot. Objects are named by
// their position in the page's object list; the caller tests each candidate
// exactly and picks the winner itself.
//
// A query visits the cells of its square in row-major order, but its work is
// bounded by what the index holds (grid cells and overlay entries), not by
// its radius: the radius grows with the widest stroke on the page and may be
// infinite, while the candidates are the same as a walk over every cell of
// the square would find, in the same order.
//
// UI thread only; holds no locks. The layout window uses the one instance
// behind shared().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/SharedList.h"

class AnnotBBoxIndex {
public:
    struct CellKey {
        int32_t cx = 0;
        int32_t cy = 0;
        bool operator==(const CellKey&) const = default;
    };
    struct CellKeyHash {
        size_t operator()(const CellKey& k) const;
    };

    // An object's box: x … x + width, y … y + height.
    struct Box {
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        bool operator==(const Box&) const = default;
    };
    using BoundsFn = std::function<std::optional<Box>(const Annotation&)>;
    using Visit = std::function<void(int32_t index)>;

    struct CellRange {
        int32_t cx0 = 0;
        int32_t cx1 = 0;
        int32_t cy0 = 0;
        int32_t cy1 = 0;
        bool operator==(const CellRange&) const = default;
    };

    static constexpr double kMinCellSize = 16;
    static constexpr double kMaxCellSize = 4096;
    static constexpr int64_t kMaxGridCells = int64_t{1} << 21;
    static constexpr int64_t kMaxObjectCells = 64;
    static constexpr double kMinHitBase = 14;

    AnnotBBoxIndex() = default;

    // The instance the layout window keeps, created on first use.
    static std::shared_ptr<AnnotBBoxIndex> shared();
    // Replaces the shared instance by a fresh one.
    static void resetSharedForTesting();

    // The page box the layout window indexes by: the object's render bounds.
    static std::optional<Box> layoutBounds(const Annotation& annotation);
    // Its stroke width in design units plus 8; that of a 2-point stroke
    // without a size.
    static double hitBase(const Annotation& annotation);

    // Reports each candidate near (x, y) once, in a fixed order: objects
    // kept out of the grid first, then cell by cell in row-major order, grid
    // entries (ascending index) before overlay entries (placement order).
    // True; a stale index is rebuilt and asked again, so a candidate may be
    // reported twice across the two attempts.
    bool hitCandidates(float x, float y, const std::shared_ptr<const LayoutDoc>& doc,
                       const SharedList<Annotation>& annots, const BoundsFn& bounds, float radius, const Visit& visit);
    void sync(const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& annots, const BoundsFn& bounds);
    void rebuild(const SharedList<Annotation>& annots, const BoundsFn& bounds);
    void applyChanges(int32_t index, std::optional<Box> box, const Annotation* annotation);
    // False as soon as a reported index no longer names the object it named
    // at the last rebuild.
    bool query(float x, float y, float radius, const SharedList<Annotation>& annots, const Visit& visit);
    // The same answer by visiting every cell of the query's square: what
    // query does when the square is no larger than what the index holds.
    bool queryByWalk(float x, float y, float radius, const SharedList<Annotation>& annots, const Visit& visit);
    // The same answer by visiting only what the index holds.
    bool queryByContents(float x, float y, float radius, const SharedList<Annotation>& annots, const Visit& visit);
    void invalidate();

    // The widest hit tolerance at the zoom (a NaN zoom counts as 0.001).
    float queryRadius(float zoom) const;
    // The cells of a finite box covering at most 64 cells, unclipped.
    std::optional<CellRange> cellRange(const Box& box) const;
    static int32_t floorCell(double v);

    // For inspection.
    bool lastSyncWasFullRebuild() const { return lastSyncWasFullRebuild_; }
    int64_t lastCandidateCount() const { return lastCandidateCount_; }
    double cellSize() const { return cellSize_; }
    double maxHitBaseDesign() const { return maxHitBaseDesign_; }
    int64_t gridW() const { return gridW_; }
    int64_t gridH() const { return gridH_; }
    int32_t originCX() const { return originCX_; }
    int32_t originCY() const { return originCY_; }
    const std::vector<int32_t>& cellStart() const { return cellStart_; }
    const std::vector<int32_t>& oversized() const { return oversized_; }
    int64_t overlayPlacements() const { return overlayPlacements_; }
    bool built() const { return built_; }

private:
    struct Query;
    // The square of cells a query covers, in 64 bits so that an infinite
    // radius spans the whole plane.
    struct Square {
        int64_t cx0 = 0, cx1 = -1, cy0 = 0, cy1 = -1;
    };
    Square squareOf(float x, float y, float radius) const;
    std::optional<CellRange> clippedToGrid(const CellRange& r) const;
    void fullRebuild(const std::shared_ptr<const LayoutDoc>& doc, const SharedList<Annotation>& annots,
                     const BoundsFn& bounds);

    double cellSize_ = 64;
    int32_t originCX_ = 0;
    int32_t originCY_ = 0;
    int64_t gridW_ = 0;
    int64_t gridH_ = 0;
    std::vector<int32_t> cellStart_;
    std::vector<int32_t> cellItems_;
    std::vector<bool> inGrid_;
    std::vector<std::optional<std::string>> entryIds_;
    std::unordered_map<CellKey, std::vector<int32_t>, CellKeyHash> overlay_;
    std::unordered_map<int32_t, std::vector<CellKey>> overlayCells_;
    int64_t overlayPlacements_ = 0;
    std::vector<int32_t> oversized_;
    std::vector<bool> isOversized_;
    // Object id → index at the last rebuild (a repeated id: its later
    // index). An open-addressing table of indices whose keys are read from
    // entryIds_: a rebuild fills it without allocating per object, which a
    // page of 100,000 objects would otherwise spend most of a cold click on.
    std::vector<int32_t> idSlots_;
    void buildIdTable();
    std::optional<int32_t> indexOfId(const std::string& id) const;
    bool built_ = false;
    std::weak_ptr<const LayoutDoc> builtDoc_;
    int64_t builtLayout_ = -1;
    int64_t builtRevision_ = -1;
    bool lastSyncWasFullRebuild_ = false;
    int64_t lastCandidateCount_ = 0;
    double maxHitBaseDesign_ = kMinHitBase;

    // Which indices the running query has reported: an index is reported
    // when its stamp equals the query's.
    std::vector<uint32_t> reportedStamp_;
    uint32_t stamp_ = 0;
    // Scratch of a rebuild, kept for its capacity.
    std::vector<std::optional<Box>> boxes_;
    std::vector<CellRange> gridRanges_;
};
