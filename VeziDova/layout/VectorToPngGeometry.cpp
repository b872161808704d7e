/*
 * Computes the area that holds a set of annotations with a margin for their strokes, and the scale
 * at which such an area fits a picture's size limit.
 */
#include "VeziDova/layout/VectorToPngGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/annot/AnnotBBoxGeneral.h"

namespace VectorToPngGeometry {

std::optional<Rect> rasterBounds(const std::vector<Annotation>& objects) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const Annotation& a : objects) {
        const auto b = AnnotBBoxGeneral::designBounds(a);
        if (!b) continue;
        const double s = a.size.value_or(0) * 4.0 / 3.0;
        // A 3 pt stroke is 4 px wide and gets a margin of 4; an arrow of that size gets 4 * 6 + 10
        // = 34.
        double t = std::max(s * 0.5 + 2, 2.0);
        if (a.type == "arrow") t = std::max(t, s * 6 + 10);
        // A NaN margin or box edge would poison the whole union; the object
        // then adds nothing.
        if (std::isnan(t) || std::isnan(b->minX) || std::isnan(b->minY) || std::isnan(b->maxX) ||
            std::isnan(b->maxY))
            continue;
        minX = std::min(minX, b->minX - t);
        minY = std::min(minY, b->minY - t);
        maxX = std::max(maxX, b->maxX + t);
        maxY = std::max(maxY, b->maxY + t);
    }
    // The infinities survive when no object contributed, so this also covers an empty list.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return std::nullopt;
    return Rect{minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0)};
}

double pixelScale(double w, double h, double dpi, double maxSide) {
    const double k = std::max(dpi / 96, 0.05);
    // The tightest limit wins: 1000 × 500 at 192 dpi with maxSide 1500 gives min(1.5, 3, 2) = 1.5.
    return std::min({maxSide / w, maxSide / h, k});
}

}  // namespace VectorToPngGeometry
