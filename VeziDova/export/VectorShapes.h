#pragma once
// Rectangles, ellipses, polygons and Bezier shapes in vector output: the
// fill (flat or gradient), the outline (flat or gradient, solid or cut into
// dash pieces), the text inside the shape, and the halo every non-text object
// gets before its own drawing. Objects arrive in page coordinates (design
// space, y down); every point is sent as (x, pageTop − y).

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/annot/ResolvedGradient.h"
#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

class TextMetricsProvider;

namespace VectorPageRenderer {

// Issues one path (moveTo, lineTo, curveTo, closePath) on the sink.
using PathEmitter = std::function<void()>;

// What the object entry point has worked out for a shape.
struct ShapePaint {
    std::optional<PDFGradientBuilder::ResolvedGradient> fillGradient;
    std::optional<PDFGradientBuilder::ResolvedGradient> strokeGradient;
    double fillAlpha = 1;
    double strokeAlpha = 1;
    bool hasStroke = false;
};

inline constexpr int kEllipseSegments = 48;

struct EllipseGeometry {
    double cx = 0;
    double cy = 0;
    double rx = 0;
    double ry = 0;
    double theta = 0;  // radians
};

// Centre, radii and angle of an ellipse object.
EllipseGeometry ellipseGeometry(const Annotation& annotation);

// Draws a "rect", "ellipse", "polygon" or "bezier" object: fill, stroke when
// hasStroke, then the text inside (not for Bezier shapes). Returns the
// fallback list of that text.
std::vector<Annotation> renderShape(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                    const Annotation& annotation, const ShapePaint& paint);

// The gradient fill, or the flat fill colour at fillAlpha; nothing (the path
// not even issued) when there is neither.
void fillAnnotationShape(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                         const std::optional<PDFGradientBuilder::ResolvedGradient>& fillGradient, double fillAlpha,
                         const PathEmitter& emitPath);
void fillEllipse(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                 const std::optional<PDFGradientBuilder::ResolvedGradient>& fillGradient, double fillAlpha,
                 int segments, const EllipseGeometry& geometry);

// With corners (top-left first) those four; without, the unrotated box.
void rectPath(VectorDrawSink& sink, double pageTop, const Annotation& annotation, std::span<const CGPoint> corners);
// The closed polygon of segments + 1 points, the last on the first.
void ellipsePath(VectorDrawSink& sink, double pageTop, int segments, const EllipseGeometry& geometry);
// Entries with fewer than two numbers are skipped.
void polygonPath(VectorDrawSink& sink, double pageTop, std::span<const std::vector<double>> points, bool closed);
// M, L and C commands (any letter case) with all their numbers; others skipped.
void bezierPath(VectorDrawSink& sink, double pageTop, std::span<const BezierCmd2> commands, bool closed);

// The dash emitter of the object's line dash along the design-space points;
// nothing for a solid line or when no piece results.
std::optional<PathEmitter> dashedOutline(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                                         std::span<const CGPoint> points, bool closed, double width);
// Each piece as its own two-point subpath.
void emitDashSegments(VectorDrawSink& sink, double pageTop, std::span<const LineDashStyle::Piece> pieces);

// The object's outline for its halo; false when it has none.
bool outlinePath(VectorDrawSink& sink, double pageTop, const Annotation& annotation);
// Six widening rings stroked widest first; nothing without a gloss.
void drawShapeGloss(VectorDrawSink& sink, double pageTop, const Annotation& annotation);

}  // namespace VectorPageRenderer
