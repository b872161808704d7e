#pragma once
// Sizing of an exported selection: the whole-pixel size of its bounds, and the
// room each object's stroke and glow take beyond its box.

#include <cstdint>
#include <optional>

#include "VeziDova/model/Gradient.h"

namespace SelectionExportGeometry {

// Largest pixel size a side of the bounds reports. Far beyond any real page;
// it only keeps later arithmetic on the size finite and within int64_t.
inline constexpr int64_t kMaxBoundsPixels = int64_t(1) << 30;

// Left, top, right and bottom in design pixels.
struct Bounds {
    double L = 0;
    double T = 0;
    double R = 0;
    double B = 0;

    // R − L rounded up, at least 1 (also for an empty, inverted or
    // not-a-number box) and at most kMaxBoundsPixels.
    int64_t pixelWidth() const;
    // B − T rounded up, likewise.
    int64_t pixelHeight() const;

    bool operator==(const Bounds&) const = default;
};

// 0 without a glow; 4 for a glow without a size; otherwise its size in points
// as design pixels (× 4/3), and 0 when that is negative or not finite.
double glossMargin(const std::optional<Gloss>& gloss);

// Half the line width but at least 2 (2 without a usable line width), plus the
// glow margin.
double strokeGlossMargin(std::optional<double> lineWidth, const std::optional<Gloss>& gloss);

}  // namespace SelectionExportGeometry
