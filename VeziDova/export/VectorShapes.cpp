/*
 * Draws rect, ellipse, polygon and bezier annotations as sink paths, and lays the gloss strokes
 * along an outline. renderShape picks a renderer by type; each one fills first and then strokes,
 * and all but bezier finish with the shape's own text. Geometry is kept apart from painting: a
 * PathEmitter sends the path, and a path is sent anew before each paint call, once for the fill
 * and again for the stroke. Points stay in design space, rotation included, until they are sent
 * and their y is flipped against pageTop.
 */
#include "VeziDova/export/VectorShapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/export/RotatedObjectGeometry.h"
#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/annot/ShapeText.h"

namespace VectorPageRenderer {
namespace {

// A rotation of 0 or −0 is upright; anything else, NaN included, is turned.
bool isRotated(const Annotation& a) { return a.rotation && *a.rotation != 0; }

void moveToFlipped(VectorDrawSink& sink, double pageTop, CGPoint p) { sink.moveTo(p.x, pageTop - p.y); }
void lineToFlipped(VectorDrawSink& sink, double pageTop, CGPoint p) { sink.lineTo(p.x, pageTop - p.y); }

// An empty list sends nothing, not even the closePath.
void emitClosedPoints(VectorDrawSink& sink, double pageTop, std::span<const CGPoint> points) {
    if (points.empty()) return;
    moveToFlipped(sink, pageTop, points.front());
    for (size_t i = 1; i < points.size(); ++i) lineToFlipped(sink, pageTop, points[i]);
    sink.closePath();
}

std::vector<CGPoint> unrotatedBoxCorners(const Annotation& a) {
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

std::vector<CGPoint> boxCorners(const Annotation& a) {
    return isRotated(a) ? rotatedBoxCorners(a) : unrotatedBoxCorners(a);
}

// Points i = 0 … segments: the closing point repeats the first.
std::vector<CGPoint> ellipseRing(int segments, const EllipseGeometry& g) {
    return SVGExport::ellipsePoints(0, segments + 1, segments, g.cx, g.rx, std::cos(g.theta), g.ry,
                                    std::sin(g.theta), g.cy);
}

std::vector<std::vector<double>> shapePoints(const Annotation& a) {
    if (isRotated(a)) return rotatedPolygonPoints(a);
    return a.points.value_or(std::vector<std::vector<double>>{});
}

std::vector<BezierCmd2> shapeCommands(const Annotation& a) {
    if (isRotated(a)) return rotatedBezierCommands(a);
    return a.commands.value_or(std::vector<BezierCmd2>{});
}

// An unset size means 1 point for boxes and 2 for paths, that is 1.33 and 2.67 design pixels; a
// size of 3 gives 4. A size of 0 counts as set and gives width 0.
double boxStrokeWidth(const Annotation& a) { return a.size ? kPxPerPt * *a.size : kPxPerPt; }
double pathStrokeWidth(const Annotation& a) { return a.size ? kPxPerPt * *a.size : 2 * kPxPerPt; }

// Falls back on solid when dashedOutline gives nothing. dashPoints and closed matter to the dashes
// alone, since solid brings its own closing.
void strokeShape(VectorDrawSink& sink, double pageTop, const Annotation& a, const ShapePaint& paint,
                 const PathEmitter& solid, std::span<const CGPoint> dashPoints, bool closed, double width) {
    const std::optional<PathEmitter> dashed = dashedOutline(sink, pageTop, a, dashPoints, closed, width);
    (dashed ? *dashed : solid)();
    // A stroke gradient wins over the plain colour, and strokeAlpha goes along only with the
    // colour.
    if (paint.strokeGradient) {
        sink.strokePathWithGradient(*paint.strokeGradient, width);
        return;
    }
    const RGB color = rgbFromHex(a.color);
    sink.strokePath(color.r, color.g, color.b, paint.strokeAlpha, width);
}

// Passes on what the text renderer returns, so it reaches the caller of renderShape; a shape
// without a text item gives an empty list.
std::vector<Annotation> shapeText(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                  const Annotation& a) {
    const std::optional<Annotation> text = ShapeText::renderItem(a);
    if (!text) return {};
    return renderTextAnnotation(sink, pageTop, *text, metrics);
}

std::vector<Annotation> renderRect(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                   const Annotation& a, const ShapePaint& paint) {
    // An empty corner list tells rectPath that the box is upright, to be built from x, y, w and h.
    const std::vector<CGPoint> corners = isRotated(a) ? rotatedBoxCorners(a) : std::vector<CGPoint>{};
    const PathEmitter path = [&] { rectPath(sink, pageTop, a, corners); };
    fillAnnotationShape(sink, pageTop, a, paint.fillGradient, paint.fillAlpha, path);
    if (paint.hasStroke) {
        const std::vector<CGPoint> dashPoints = corners.empty() ? unrotatedBoxCorners(a) : corners;
        strokeShape(sink, pageTop, a, paint, path, dashPoints, true, boxStrokeWidth(a));
    }
    return shapeText(sink, metrics, pageTop, a);
}

std::vector<Annotation> renderEllipse(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                      const Annotation& a, const ShapePaint& paint) {
    const EllipseGeometry g = ellipseGeometry(a);
    fillEllipse(sink, pageTop, a, paint.fillGradient, paint.fillAlpha, kEllipseSegments, g);
    if (paint.hasStroke) {
        // One point fewer than ellipseRing asks for: the dashes are told the outline is closed, so
        // a repeated first point would only add an edge of no length.
        const std::vector<CGPoint> dashPoints = SVGExport::ellipsePoints(
            0, kEllipseSegments, kEllipseSegments, g.cx, g.rx, std::cos(g.theta), g.ry, std::sin(g.theta), g.cy);
        const PathEmitter path = [&] { ellipsePath(sink, pageTop, kEllipseSegments, g); };
        strokeShape(sink, pageTop, a, paint, path, dashPoints, true, boxStrokeWidth(a));
    }
    return shapeText(sink, metrics, pageTop, a);
}

std::vector<Annotation> renderPolygon(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                      const Annotation& a, const ShapePaint& paint) {
    if (!a.points || a.points->empty()) return {};
    const std::vector<std::vector<double>> points = shapePoints(a);
    const std::vector<CGPoint> dashPoints = SVGExport::polygonPointPairs(points);
    // Points that yield no pairs end the whole shape here, its text included.
    if (dashPoints.empty()) return {};
    const bool closed = a.closed.value_or(false);
    const PathEmitter path = [&] { polygonPath(sink, pageTop, points, closed); };
    // An open polygon is filled as well; closed only decides on closePath and on how the dashes
    // treat the outline.
    fillAnnotationShape(sink, pageTop, a, paint.fillGradient, paint.fillAlpha, path);
    if (paint.hasStroke) {
        strokeShape(sink, pageTop, a, paint, path, dashPoints, closed, pathStrokeWidth(a));
    }
    return shapeText(sink, metrics, pageTop, a);
}

std::vector<Annotation> renderBezier(VectorDrawSink& sink, double pageTop, const Annotation& a,
                                     const ShapePaint& paint) {
    if (!a.commands || a.commands->empty()) return {};
    const std::vector<BezierCmd2> commands = shapeCommands(a);
    const bool closed = a.closed.value_or(false);
    const PathEmitter path = [&] { bezierPath(sink, pageTop, commands, closed); };
    fillAnnotationShape(sink, pageTop, a, paint.fillGradient, paint.fillAlpha, path);
    if (paint.hasStroke) {
        // Dashes are straight pieces, so the curves are flattened for them; a solid outline keeps
        // its real curves through bezierPath.
        const std::vector<CGPoint> flattened =
            AnnotHitModel::flattenCommands(SVGExport::pathCommandsFromBezier(commands));
        const std::vector<CGPoint> dashPoints = SVGExport::flattenedPointPairs(flattened);
        strokeShape(sink, pageTop, a, paint, path, dashPoints, closed, pathStrokeWidth(a));
    }
    // Bezier shapes carry no text of their own in vector output.
    return {};
}

}  // namespace

// Works from the box centre, with the angle in radians: x 10 and w 40 give cx 30 and rx 20, and a
// rotation of 90 gives 1.571. A negative width gives a negative radius.
EllipseGeometry ellipseGeometry(const Annotation& a) {
    const double x = a.x.value_or(0), y = a.y.value_or(0), w = a.w.value_or(0), h = a.h.value_or(0);
    return {x + w * 0.5, y + h * 0.5, w * 0.5, h * 0.5, a.rotation.value_or(0) * std::numbers::pi / 180};
}

// Types match exactly. One that is not handled here, unset included, comes back unchanged with
// nothing sent to the sink.
std::vector<Annotation> renderShape(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                    const Annotation& annotation, const ShapePaint& paint) {
    const std::string type = annotation.type.value_or("");
    if (type == "rect") return renderRect(sink, metrics, pageTop, annotation, paint);
    if (type == "ellipse") return renderEllipse(sink, metrics, pageTop, annotation, paint);
    if (type == "polygon") return renderPolygon(sink, metrics, pageTop, annotation, paint);
    if (type == "bezier") return renderBezier(sink, pageTop, annotation, paint);
    return {annotation};
}

void fillAnnotationShape(VectorDrawSink& sink, double, const Annotation& annotation,
                         const std::optional<PDFGradientBuilder::ResolvedGradient>& fillGradient, double fillAlpha,
                         const PathEmitter& emitPath) {
    // The gradient is tested first, so it applies even when fillColor is unset or "none".
    if (fillGradient) {
        emitPath();
        sink.fillPathWithGradient(*fillGradient, false);
        return;
    }
    const std::optional<std::string>& fill = annotation.fillColor;
    // These have to be caught before rgbFromHex, which turns unset values and names into black.
    if (!fill || *fill == "none" || *fill == "transparent") return;
    emitPath();
    const RGB color = rgbFromHex(fill);
    sink.fillPath(color.r, color.g, color.b, fillAlpha, false);
}

void fillEllipse(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                 const std::optional<PDFGradientBuilder::ResolvedGradient>& fillGradient, double fillAlpha,
                 int segments, const EllipseGeometry& geometry) {
    fillAnnotationShape(sink, pageTop, annotation, fillGradient, fillAlpha,
                        [&] { ellipsePath(sink, pageTop, segments, geometry); });
}

void rectPath(VectorDrawSink& sink, double pageTop, const Annotation& annotation, std::span<const CGPoint> corners) {
    if (!corners.empty()) {
        emitClosedPoints(sink, pageTop, corners);
        return;
    }
    const double x = annotation.x.value_or(0), y = annotation.y.value_or(0);
    const double w = annotation.w.value_or(0), h = annotation.h.value_or(0);
    // Starts at the lower left in sink space: x 10, y 20, w 30, h 40 and pageTop 100 run from (10,
    // 40) to the opposite corner (40, 80).
    sink.moveTo(x, pageTop - (y + h));
    sink.lineTo(x + w, pageTop - (y + h));
    sink.lineTo(x + w, pageTop - y);
    sink.lineTo(x, pageTop - y);
    sink.closePath();
}

void ellipsePath(VectorDrawSink& sink, double pageTop, int segments, const EllipseGeometry& geometry) {
    emitClosedPoints(sink, pageTop, ellipseRing(segments, geometry));
}

void polygonPath(VectorDrawSink& sink, double pageTop, std::span<const std::vector<double>> points, bool closed) {
    // A flag rather than the index, so that after a skipped first entry the next usable point
    // still opens the path with moveTo.
    bool first = true;
    for (const std::vector<double>& p : points) {
        if (p.size() < 2) continue;
        if (first)
            sink.moveTo(p[0], pageTop - p[1]);
        else
            sink.lineTo(p[0], pageTop - p[1]);
        first = false;
    }
    if (closed) sink.closePath();
}

// Coordinates are absolute whatever the case of the letter. Other letters, "Z" among them, are
// ignored, since closing comes from the closed flag, and a command lacking a coordinate is skipped
// whole.
void bezierPath(VectorDrawSink& sink, double pageTop, std::span<const BezierCmd2> commands, bool closed) {
    for (const BezierCmd2& c : commands) {
        std::string letter = c.cmd.value_or("");
        for (char& ch : letter) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (letter == "M" || letter == "L") {
            if (!c.x || !c.y) continue;
            if (letter == "M")
                sink.moveTo(*c.x, pageTop - *c.y);
            else
                sink.lineTo(*c.x, pageTop - *c.y);
        } else if (letter == "C") {
            if (!c.x1 || !c.y1 || !c.x2 || !c.y2 || !c.x || !c.y) continue;
            sink.curveTo(*c.x1, pageTop - *c.y1, *c.x2, pageTop - *c.y2, *c.x, pageTop - *c.y);
        }
    }
    if (closed) sink.closePath();
}

// Cuts the outline into separate line pieces. Nothing comes back for fewer than two points, for a
// line style without a pattern or when no pieces result; strokeShape then draws the solid path.
std::optional<PathEmitter> dashedOutline(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                                         std::span<const CGPoint> points, bool closed, double width) {
    if (points.size() < 2) return std::nullopt;
    const std::optional<std::vector<double>> pattern = LineDashStyle::dashPattern(annotation.lineDash, width);
    if (!pattern) return std::nullopt;
    std::vector<LineDashStyle::Piece> pieces = LineDashStyle::dashSegments(points, closed, *pattern);
    if (pieces.empty()) return std::nullopt;
    // The pieces move into the emitter, so it does not depend on points, but the sink is held by
    // reference and has to outlive it.
    return PathEmitter([&sink, pageTop, pieces = std::move(pieces)] { emitDashSegments(sink, pageTop, pieces); });
}

void emitDashSegments(VectorDrawSink& sink, double pageTop, std::span<const LineDashStyle::Piece> pieces) {
    for (const LineDashStyle::Piece& piece : pieces) {
        moveToFlipped(sink, pageTop, piece.start);
        lineToFlipped(sink, pageTop, piece.end);
    }
}

// False means nothing was sent to the sink, so the caller must not stroke.
bool outlinePath(VectorDrawSink& sink, double pageTop, const Annotation& annotation) {
    const std::string type = annotation.type.value_or("");
    if (type == "rect") {
        emitClosedPoints(sink, pageTop, boxCorners(annotation));
        return true;
    }
    if (type == "ellipse") {
        EllipseGeometry g = ellipseGeometry(annotation);
        // A box with negative width or height gives negative radii; their magnitudes describe the
        // same ellipse about the same centre.
        g.rx = std::abs(g.rx);
        g.ry = std::abs(g.ry);
        ellipsePath(sink, pageTop, kEllipseSegments, g);
        return true;
    }
    if (type == "line" || type == "arrow") {
        sink.moveTo(annotation.x.value_or(0), pageTop - annotation.y.value_or(0));
        sink.lineTo(annotation.x2.value_or(0), pageTop - annotation.y2.value_or(0));
        return true;
    }
    if (type == "polygon") {
        if (!annotation.points || annotation.points->empty()) return false;
        const std::vector<std::vector<double>> points = shapePoints(annotation);
        if (SVGExport::polygonPointPairs(points).empty()) return false;
        polygonPath(sink, pageTop, points, annotation.closed.value_or(false));
        return true;
    }
    if (type == "bezier") {
        if (!annotation.commands || annotation.commands->empty()) return false;
        bezierPath(sink, pageTop, shapeCommands(annotation), annotation.closed.value_or(false));
        return true;
    }
    return false;
}

// Strokes the same outline six times, widest first, so that the narrower strokes lie on top.
void drawShapeGloss(VectorDrawSink& sink, double pageTop, const Annotation& annotation) {
    if (!annotation.gloss) return;
    const Gloss& gloss = *annotation.gloss;
    const double b = gloss.sizePt ? kPxPerPt * *gloss.sizePt : 4.0;
    // Written this way round so that NaN returns too.
    if (!(b > 0)) return;
    // The percentage drives the fade and is not a plain alpha: 0 or unset leaves all six strokes
    // fully opaque, 100 gives the strongest fade.
    double feather = gloss.opacity ? *gloss.opacity / 100 : 0;
    // clamp would hand NaN straight through, so it is replaced first.
    feather = std::isnan(feather) ? 0 : std::clamp(feather, 0.0, 1.0);
    const std::string type = annotation.type.value_or("");
    const double size = annotation.size.value_or(0);
    double base = 0;
    if (type == "rect" || type == "ellipse" || type == "line" || type == "arrow")
        base = kPxPerPt * size;
    else if (type == "polygon" || type == "bezier")
        base = std::max(size, 0.0);
    const RGB color = rgbFromHex(gloss.color ? gloss.color : std::optional<std::string>("#ffffff"));
    for (int k = 5; k >= 0; --k) {
        // At feather 1 the alpha rises from 1 - 5.5/6 = 0.083 at k = 5 to 0.917 at k = 0.
        const double alpha = 1 - (k + 0.5) / 6 * feather;
        // With b 4 and base 0 the widths run from 8 down to 1.33. Half of a stroke lies on either
        // side, so the widest reaches b beyond the base line.
        const double width = (k + 1) * 2 * (b / 6) + base;
        // The path is sent again for each stroke. A shape without an outline leaves on the first
        // pass, before anything is painted.
        if (!outlinePath(sink, pageTop, annotation)) return;
        sink.strokePath(color.r, color.g, color.b, alpha, width);
    }
}

}  // namespace VectorPageRenderer
