#include "VeziDova/import/svg/SelectionExportGeometry.h"

#include <algorithm>
#include <cmath>

namespace SelectionExportGeometry {
namespace {

int64_t wholePixels(double extent) {
    const double c = std::ceil(extent);
    if (!(c >= 1)) return 1;
    return int64_t(std::min(c, double(kMaxBoundsPixels)));
}

}  // namespace

int64_t Bounds::pixelWidth() const { return wholePixels(R - L); }

int64_t Bounds::pixelHeight() const { return wholePixels(B - T); }

double glossMargin(const std::optional<Gloss>& gloss) {
    if (!gloss) return 0;
    if (!gloss->sizePt) return 4;
    const double m = *gloss->sizePt * (4.0 / 3.0);
    if (!std::isfinite(m) || m < 0) return 0;
    return m;
}

double strokeGlossMargin(std::optional<double> lineWidth, const std::optional<Gloss>& gloss) {
    double stroke = 2;
    if (lineWidth && std::isfinite(*lineWidth)) stroke = std::max(*lineWidth / 2, 2.0);
    return stroke + glossMargin(gloss);
}

}  // namespace SelectionExportGeometry
