#pragma once
// The general union and decomposition on a raster: every shape is scan-filled
// into a grid of cells over the shapes' bounds, each cell is labelled with the
// set of shapes covering it, the boundary of every label's cells is traced
// along the cell edges, and the traced outlines come back as simplified design
// polygons. The same scan filler renders filled shapes into an image.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace VectorBoolean {

// Cells per design pixel start at 4, spread over at most 2200 cells across,
// never below 1 on their own; a grid wider or taller than kMaxGridSide cells
// gets a scale below 1 instead, so it never has more than kMaxGridCells cells.
// Bounding each side, not only the product, keeps a long thin selection from
// becoming millions of rows (every row and every outline step costs).
inline constexpr int64_t kMaxGridSide = 4096;
inline constexpr int64_t kMaxGridCells = kMaxGridSide * kMaxGridSide;

struct RasterGrid {
    int64_t width = 0;   // W columns
    int64_t height = 0;  // H rows
    double originX = 0;
    double originY = 0;
    double scale = 0;  // cells per design pixel
};

// The grid over the shapes' combined bounds with a margin of 4 cells; nothing
// when no shape has bounds or they have no area.
std::optional<RasterGrid> rasterGrid(const std::vector<Annotation>& shapes);

// A shape's outline in grid coordinates, rotation applied; a ring is closed.
std::vector<std::vector<CGPoint>> shapeRings(const Annotation& a, double originX, double originY, double scale);

// Runs of covered cells: cells c0 … c1 of row `row`. A cell is covered when
// its centre lies inside the rings by the nonzero rule.
struct Span {
    int32_t row = 0;
    int32_t c0 = 0;
    int32_t c1 = 0;
    bool operator==(const Span&) const = default;
};
std::vector<Span> ringSpans(const std::vector<std::vector<CGPoint>>& rings, int64_t width, int64_t height);

// The covered cells of one shape as W × H bytes (1 covered), row-major.
std::vector<uint8_t> rasterizeShape(const Annotation& a, int64_t width, int64_t height, double originX,
                                    double originY, double scale);

// Cells c0 … c1 of one row carrying one label.
struct LabelRun {
    int32_t c0 = 0;
    int32_t c1 = 0;
    uint32_t label = 0;
    bool operator==(const LabelRun&) const = default;
};

// Cells labelled with the set of shapes covering them, kept row by row as
// runs so that work goes with the shapes' spans and outlines, not with the
// grid's area. Label 0, the empty set, is not stored; neighbouring runs carry
// different labels. For a union every covered cell carries label 1.
struct LabelMap {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<std::vector<LabelRun>> rows;  // one list per row, by column
    // The shapes of every label, ascending (sets[0] is empty).
    std::vector<std::vector<uint32_t>> sets;

    // The label of a cell; 0 outside the runs.
    uint32_t at(int64_t c, int64_t r) const;
};

// Folds one shape's cells into the labels: union sets label 1, decomposition
// adds the shape to each covered cell's set. Shapes are folded in input order.
class LabelFolder {
public:
    LabelFolder(int64_t width, int64_t height, bool isUnion);
    void fold(uint32_t shape, const std::vector<Span>& spans);
    LabelMap take();

private:
    uint32_t successor(uint32_t label, uint32_t shape);

    LabelMap map_;
    bool union_;
    std::vector<uint32_t> parent_, last_;
    std::vector<uint32_t> memo_, memoStamp_;
    std::vector<LabelRun> scratch_;
};

LabelMap coverageLabels(int64_t width, int64_t height, const std::vector<std::vector<uint8_t>>& masks,
                        const std::string& operation);

// The labels that occur in the map, in the ascending order of their sets read
// as numbers with bit j for shape j.
std::vector<uint32_t> labelsInOrder(const LabelMap& labels);

// A closed list of grid vertices (column, row) along cell edges: clockwise
// on the page around a region, anticlockwise around a hole.
using Contour = std::vector<std::pair<int32_t, int32_t>>;

// The boundaries of one label's cells, each starting at the first vertex in
// edge-insertion order (cells row by row, sides top, right, bottom, left).
std::vector<Contour> traceLabelContours(const LabelMap& labels, uint32_t label);

// The same for several labels in one pass over the grid: result[k] is what
// traceLabelContours gives for labels[k].
std::vector<std::vector<Contour>> traceLabelsContours(const LabelMap& labels, const std::vector<uint32_t>& wanted);

std::vector<CGPoint> contourToDesignPolygon(const Contour& contour, double originX, double originY, double scale,
                                            double tolerance);

}  // namespace VectorBoolean
