#pragma once
// A gradient as vector output receives it: where it runs in the sink's user
// space (y up, before the page scale) and a plain list of stops. The shared
// record type for every sink that paints gradients, and resolve, which makes
// one from a layout object's gradient.

#include <optional>
#include <variant>
#include <vector>

#include "VeziDova/model/Gradient.h"

namespace PDFGradientBuilder {

struct ResolvedGradient {
    // The axis from the start point (position 0) to the end point (position 1).
    struct Linear {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
    };
    // Focal point (position 0, radius 0), centre and radius of the outer circle
    // (position 1), the vertical stretch of the circle into an ellipse (1 is a
    // circle) and the object's rotation in degrees.
    struct Radial {
        double fx = 0;
        double fy = 0;
        double cx = 0;
        double cy = 0;
        double r = 0;
        double aspect = 1;
        double aspectRotationDeg = 0;
    };
    using Geometry = std::variant<Linear, Radial>;

    // Positions, colour channels and opacity each from 0 to 1.
    struct Stop {
        double pos = 0;
        double r = 0;
        double g = 0;
        double b = 0;
        double opacity = 1;
    };

    Geometry geometry = Linear{};
    std::vector<Stop> stops;  // at least two, ascending by position

    // Every stop at least 0.999 opaque; no stops counts as opaque.
    bool isOpaque() const {
        for (const Stop& s : stops)
            if (!(s.opacity >= 0.999)) return false;
        return true;
    }
};

// The object's gradient over its bounds (design units, y down, before
// rotation), turned by rotationDeg about the bounds' centre and flipped into
// the page's y-up space. Nothing when fewer than two stops result.
std::optional<ResolvedGradient> resolve(const Gradient& gradient, double minX, double minY, double maxX,
                                        double maxY, double rotationDeg, double pageHeight);

// Ascending by position; stops at one position keep their order.
std::vector<ResolvedGradientStop> sortStops(std::vector<ResolvedGradientStop> stops);

}  // namespace PDFGradientBuilder
