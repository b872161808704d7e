#pragma once
// Gradients of layout objects in PDF output. writePattern writes a resolved
// gradient (see ResolvedGradient.h for resolve) as a shading pattern and,
// when some stop is translucent, a luminosity soft mask whose grey shading
// carries the stop opacities.

#include <cstdint>
#include <optional>
#include <vector>

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/annot/ResolvedGradient.h"

namespace PDFGradientBuilder {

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
