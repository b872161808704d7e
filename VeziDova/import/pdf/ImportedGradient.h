#pragma once
// A PDF shading reduced to a linear or radial gradient with colour stops in
// page space.

#include <memory>
#include <vector>

#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "geometry2d/CoreGraphics.h"

struct PDFMesh;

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
    // A mesh shading's patches, when the gradient stands for one (its stops
    // then hold the mesh's one colour for whoever cannot draw the mesh).
    std::shared_ptr<const PDFMesh> mesh;
    friend bool operator==(const ImportedGradient&, const ImportedGradient&) = default;
};
