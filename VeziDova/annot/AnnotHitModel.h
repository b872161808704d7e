#pragma once
// Which layout object the mouse hits. The type-level operations turn a
// render record into the geometry that counts for clicking (a HitShape: the
// outline of a shape, the segment of a line, the rotated quad of a text box,
// the box of an image) and decide whether a design point hits it, with a
// tolerance of half the hit base over the zoom. An instance is a
// self-contained whole-page hit index: the hit shapes of a page on a sparse
// grid of 80-unit cells, answering the topmost hit at a point.
//
// Shapes that would cover more than 1,024 cells, or whose cells lie outside
// the 64-bit cell range, are kept in a list that every query tests instead
// of the grid: a huge box or a huge stroke would otherwise fill the map with
// hundreds of millions of cells. The same candidates are found either way.
//
// The index is not thread-safe; the type-level operations keep no state and
// may run on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VeziDova/annot/AnnotStore.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

class AnnotHitModel {
public:
    struct HitShape {
        enum class Kind { rect, ellipse, line, polygon, bezier, quad };

        std::string id;
        Kind kind = Kind::rect;
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
        double ax = 0;
        double ay = 0;
        double bx = 0;
        double by = 0;
        std::vector<CGPoint> points;  // polygon vertices, or the four corners of a quad
        std::vector<AnnotTessellate::BezierCmd> commands;
        bool closed = false;
        bool filled = false;  // a point inside the outline counts
        double rotationDeg = 0;
        CGPoint rotationCenter;
        double hitBase = 14;  // hit width at zoom 1; the tolerance is half of it
        bool operator==(const HitShape&) const = default;
    };

    struct HitResult {
        std::string id;
        CGRect bboxDesign;
        bool operator==(const HitResult&) const = default;
    };

    // A cell range, columns c0…c1 and rows r0…r1.
    struct CellRange {
        int64_t c0 = 0;
        int64_t c1 = -1;
        int64_t r0 = 0;
        int64_t r1 = -1;
        bool operator==(const CellRange&) const = default;
    };

    static constexpr double kCell = 80;
    static constexpr double kMinHitBase = 14;
    // Shapes covering more cells than this stay out of the grid.
    static constexpr int64_t kMaxGridCells = 1024;
    static constexpr int64_t kMaxCellRadius = 8;

    // ---- hit shapes and tests ----

    // The hit shape of a layout object, from its render record (text laid
    // out for its size); nothing without an id or a record.
    static std::optional<HitShape> hitShape(const Annotation& annotation);
    // textSize: (width, height) of the laid-out text of a text record.
    static std::optional<HitShape> shapeFromRecord(const std::string& id, const AnnotStore::Record& record,
                                                   std::optional<std::pair<double, double>> textSize);
    // box: normally the object's bounds. A zoom of 0 or less, or one that is
    // not a number, counts as 1.
    static bool hitTest(const HitShape& shape, const CGRect& box, double px, double py, double zoom);
    // The first step of hitTest: the point lies within the tolerance of the
    // box. hitTest is false wherever this is.
    static bool nearBox(const HitShape& shape, const CGRect& box, double px, double py, double zoom);
    static std::vector<CGPoint> outlinePoints(const HitShape& shape);
    static std::vector<CGPoint> flattenCommands(std::span<const AnnotTessellate::BezierCmd> commands);
    static bool pointInPolygon(double px, double py, std::span<const CGPoint> points);
    static double polylineDistance(double px, double py, std::span<const CGPoint> points, bool closed);
    static double segmentDistance(double px, double py, double ax, double ay, double bx, double by);
    static bool pointNearRectOutline(double px, double py, double x0, double y0, double x1, double y1,
                                     double tolerance);

    // The box of a shape's points (turned by its rotation).
    static CGRect shapeBounds(const HitShape& shape);
    // The cells a shape occupies: nothing for an empty range, or for a range
    // that is not finite or not in 64 bits (`outside` tells which).
    static std::optional<CellRange> gridCellRange(const HitShape& shape, const CGRect& box, bool* outside = nullptr);
    static int64_t cellKey(int64_t cx, int64_t cy);
    // The cells a query looks at on each side: the widest tolerance at the
    // zoom in cells, 0…8.
    static int64_t cellRadius(double maxHitBase, double zoom);

    // ---- the index ----

    AnnotHitModel() = default;

    void build(std::vector<HitShape> shapes);
    // False, with nothing changed, when a changed id is not held or has no
    // new shape; then build again.
    bool update(const std::vector<std::string>& changedIds, const std::vector<HitShape>& newShapes);
    void reset();
    std::optional<CGRect> bboxForId(const std::string& id) const;
    size_t count() const { return shapes_.size(); }
    // The topmost shape hit at (x, y): later shapes are higher. Nothing for a
    // point that is not finite.
    std::optional<HitResult> hitAt(double x, double y, double zoom) const;

    static std::vector<HitShape> shapesFromStore(const std::vector<std::string>& ids, const AnnotStore& store);
    static std::optional<HitShape> shapeFromStore(const std::string& id, const AnnotStore& store);

    // For inspection.
    double maxHitBase() const { return maxHitBase_; }
    size_t gridCellCount() const { return grid_.size(); }
    const std::vector<int>& everywhere() const { return everywhere_; }
    const std::vector<CGRect>& bboxes() const { return bboxes_; }

private:
    // What the first step of the hit test reads of a shape, kept compact so
    // that a query can pass over the thousand shapes of a dense cell quickly.
    struct Reach {
        double x0 = 0;
        double y0 = 0;
        double x1 = 0;
        double y1 = 0;
        double halfBase = 0;
        static Reach of(const HitShape& shape, const CGRect& box);
        bool near(double px, double py, double zoom) const;
    };

    // The cells around the query's own that can hold a shape it hits: a
    // shape sits in every cell of its box grown by half its hit base plus 4,
    // so only a tolerance beyond that (zooms below 1) reaches further.
    static int64_t reachRadius(double maxHitBase, double zoom);

    void rebuildGrid();
    void insertIntoGrid(int index, const HitShape& shape, const CGRect& box);
    void removeFromGrid(int index, const HitShape& shape, const CGRect& box);
    static std::vector<int> sortedDescending(std::vector<int> indices);

    std::vector<HitShape> shapes_;
    std::vector<CGRect> bboxes_;
    std::vector<Reach> reach_;
    std::unordered_map<int64_t, std::vector<int>> grid_;
    std::unordered_map<std::string, int> idx_;
    std::vector<int> everywhere_;  // shapes kept out of the grid, tested by every query
    double maxHitBase_ = kMinHitBase;
};
