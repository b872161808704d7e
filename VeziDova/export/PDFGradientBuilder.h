#pragma once
// Gradients of layout objects in PDF output. resolve turns an object's stored
// gradient into page coordinates and plain stops; writePattern writes one as
// a shading pattern and, when some stop is translucent, a luminosity soft
// mask whose grey shading carries the stop opacities.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/annot/ResolvedGradient.h"
#include "VeziDova/model/Gradient.h"

namespace PDFGradientBuilder {

// The object's gradient over its bounds (design units, y down, before
// rotation), turned by rotationDeg about the bounds' centre and flipped into
// the page's y-up space. Nothing when fewer than two stops result.
std::optional<ResolvedGradient> resolve(const Gradient& gradient, double minX, double minY, double maxX,
                                        double maxY, double rotationDeg, double pageHeight);

// Ascending by position; stops at one position keep their order.
std::vector<ResolvedGradientStop> sortStops(std::vector<ResolvedGradientStop> stops);

struct PatternObjects {
    int64_t pattern = 0;
    std::optional<int64_t> softMaskState;  // only when some stop is translucent
    bool operator==(const PatternObjects&) const = default;
};

// Writes the pattern (and soft mask) of a gradient. It should have at least
// two stops; one stop is painted flat and none invisibly.
// sx and sy are the page scale the page content starts with; the pattern
// matrix repeats it because patterns live in the page's default space.
PatternObjects writePattern(const ResolvedGradient& gradient, double sx, double sy, PDFWriter& writer);

}  // namespace PDFGradientBuilder
