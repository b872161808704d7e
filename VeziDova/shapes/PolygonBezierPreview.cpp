/*
 * Fits polygons to Bézier paths for the preview by copying the source and overwriting what the fit
 * decides.
 */
#include "VeziDova/shapes/PolygonBezierPreview.h"

#include "VeziDova/shapes/BezierFit.h"
#include "base/Dispatch.h"

namespace PolygonBezierPreview {

Annotation fitted(const Annotation& polygon, double cornerAngle) {
    std::optional<Annotation> f = BezierFit::fitAnnotation(polygon, kFitTolerance, kSimplifyTolerance, cornerAngle);
    if (!f) return polygon;
    Annotation out = polygon;
    out.type = std::move(f->type);
    // The corner list and kind must go, or the path would still carry the polygon's description.
    out.points.reset();
    out.shapeKind.reset();
    out.closed = f->closed;
    out.commands = std::move(f->commands);
    out.nodes = std::move(f->nodes);
    out.color = std::move(f->color);
    out.size = f->size;
    out.fillColor = std::move(f->fillColor);
    return out;
}

std::vector<Annotation> fitAll(const std::vector<Annotation>& polygons, double cornerAngle) {
    // Sized before the loop so that each task writes its own slot; this keeps the order and needs
    // no lock.
    std::vector<Annotation> out(polygons.size());
    base::concurrentFor(polygons.size(), [&](size_t i) { out[i] = fitted(polygons[i], cornerAngle); });
    return out;
}

}  // namespace PolygonBezierPreview
