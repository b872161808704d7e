#pragma once
// A PDF shading reduced to a linear or radial gradient with colour stops in
// page space.

#include <vector>

#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "geometry2d/CoreGraphics.h"

struct ImportedGradient {
    enum class Kind { linear, radial };
    struct Stop {
        double pos = 0;
        RGBAColor color;
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    Kind kind = Kind::linear;
    std::vector<Stop> stops;
    CGPoint p0, p1;
    double r0 = 0, r1 = 0;
    friend bool operator==(const ImportedGradient&, const ImportedGradient&) = default;
};
