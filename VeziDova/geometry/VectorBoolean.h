#pragma once
// Boolean operations on the vector shapes of a layout ("rect", "ellipse",
// "polygon", "bezier") and the shape bounds the whole vector geometry measures
// with. Pure functions: they read the annotations they are given, return new
// values, keep no state and never throw.
//
// The segment, shape, assembly, rectangle-ellipse and raster building blocks
// of the booleans are declared in their own headers beside this one.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace VectorBoolean {

// An axis-aligned box in design pixels, y growing downwards.
struct Bounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    bool operator==(const Bounds&) const = default;
};

struct CombinedBounds {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CombinedBounds&) const = default;
};

// The rotated bounding box of a rect, ellipse, polygon or bezier object;
// rectangles and ellipses grow by half their stroke. Nothing for other kinds.
std::optional<Bounds> shapeBounds(const Annotation& annotation);

// The box of the box (minX, minY, maxX, maxY) turned by `degrees` about its
// centre.
Bounds rotatedBounds(double minX, double minY, double maxX, double maxY, double degrees);

// The box of every complete point of a path's commands, control points
// included whatever the command; (x, y, x, y) of the object when there is none.
Bounds commandPointBounds(const Annotation& annotation);

// The union of the shape bounds of a list; nothing when no object has any.
std::optional<CombinedBounds> combinedBounds(const std::vector<Annotation>& annotations);

// Makes the identifier of each shape an operation converts whole; the
// booleans use random UUIDs, tests and tools a counter. Shapes built from
// pieces carry no identifier: the committing command gives every result one.
using IdGenerator = std::function<std::string()>;
IdGenerator randomIds();

// --- Union ("union") and decomposition (any other operation name) ------------
// Each engine answers with closed "bezier" objects in the style of the first
// operand with a visible stroke, never filled.

// Whether an object can take part: rectangles and ellipses, closed polygons
// of three points or more, closed paths.
bool isBooleanOperand(const Annotation& a);

// Two shapes, at least one a path, both among rect, ellipse and bezier: the
// pairs the exact engine alone must answer.
bool isBezierPair(const std::vector<Annotation>& shapes);

// Whether more than one of the listed objects with those identifiers can take
// part.
bool canCombine(const std::vector<Annotation>& annotations, const std::set<std::string>& ids);

// Exact, curves kept: two shapes, one a path or both ellipses. Nothing when it
// does not apply or finds no outline.
std::optional<std::vector<Annotation>> combineSimpleShapes(const std::string& operation,
                                                           const std::vector<Annotation>& shapes,
                                                           const IdGenerator& newId = randomIds());

// Exact, with straight sides and elliptic arcs: one rect and one ellipse.
std::optional<std::vector<Annotation>> combineRectWithEllipse(const std::string& operation,
                                                              const std::vector<Annotation>& shapes,
                                                              const IdGenerator& newId = randomIds());

// Any number of shapes of the four kinds, on a raster grid: every closed
// boundary of every region (and hole) becomes one object. Empty when nothing
// is found.
std::vector<Annotation> combineByRaster(const std::string& operation, const std::vector<Annotation>& shapes);

// The filled shapes of a list (fill present and not "transparent") drawn black
// on white over the rectangle at `scale` pixels per design pixel, lowered as
// needed to stay within `maxPixels`. Pixels are RGBA, rows from the top.
inline constexpr int64_t kMaxImagePixels = 64'000'000;
struct FilledShapesImage {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
    double scale = 0;  // the pixels per design pixel used
};
FilledShapesImage filledShapesImage(const std::vector<Annotation>& shapes, double minX, double minY, double width,
                                    double height, double scale, int64_t maxPixels = kMaxImagePixels);

}  // namespace VectorBoolean
