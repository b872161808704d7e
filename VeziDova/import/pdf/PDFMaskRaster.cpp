#include "VeziDova/import/pdf/PDFMaskRaster.h"

#include "base/Checked.h"

#include <algorithm>
#include <cmath>

namespace {

struct Crossing {
    double x;
    int dir;
};

uint8_t colourByte(double v) {
    const double scaled = std::round(255 * v);
    if (!(scaled > 0)) return 0;
    return scaled >= 255 ? 255 : uint8_t(scaled);
}

}  // namespace

std::vector<uint8_t> rasterizePolygonMask(const std::vector<CGPoint>& points, double originX, double originY,
                                          double scale, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> mask(size_t(width) * size_t(height), 0);
    const size_t n = points.size();
    if (n < 3) return mask;
    std::vector<Crossing> crossings;
    for (int64_t row = 0; row < height; ++row) {
        const double y = (double(row) + 0.5) / scale + originY;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const CGPoint a = points[i], b = points[(i + 1) % n];
            if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                crossings.push_back({a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), b.y > a.y ? 1 : -1});
        }
        if (crossings.size() < 2) continue;
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        int winding = 0;
        uint8_t* line = mask.data() + size_t(row) * size_t(width);
        auto column = [&](double x) {
            // Columns far outside the raster are clamped just beyond it.
            const double c = std::round((x - originX) * scale);
            return std::clamp(c, -1.0, double(width) + 1);
        };
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].dir;
            if (winding == 0) continue;
            const double from = std::max(column(crossings[i].x), 0.0);
            const double to = std::min(column(crossings[i + 1].x) - 1, double(width - 1));
            if (!(from <= to)) continue;
            std::fill(line + int64_t(from), line + int64_t(to) + 1, uint8_t(1));
        }
    }
    return mask;
}

SoftMaskedFillResult rasterizeSoftMaskedFill(const std::vector<CGPoint>& points, const CGRect& box, double r,
                                             double g, double b, double opacity, const LumMask& mask,
                                             PDFContentBudget* budget) {
    const SoftMaskedFillResult vector{std::nullopt, true};
    const double bw = box.width(), bh = box.height();
    if (!(bw > 0.01) || !(bh > 0.01) || points.size() < 3) return vector;
    const double l = std::max(bw, bh);
    const double m = double(std::max(mask.w, mask.h));
    double u;
    if (m >= 1) {
        u = std::max(std::min(2048 / l, m / l), 0.5);
    } else {
        u = 2048 / l < 1 ? std::max(2048 / l, 0.5) : 1;
    }
    auto pixels = [](double v) {
        const double c = std::ceil(v);
        return int64_t(std::clamp(c < 2 ? 1.0 : c, 1.0, 2048.0));
    };
    const int64_t W = pixels(bw * u), H = pixels(bh * u);
    const double sx = double(W) / bw, sy = double(H) / bh;
    if (!(std::max(sx, sy) / 2 > std::fabs(sx - sy))) return vector;
    if (budget && !budget->takePixels(uint64_t(W) * uint64_t(H))) return vector;
    const auto coverage = rasterizePolygonMask(points, box.minX(), box.minY(), sx, W, H);
    const uint8_t R = colourByte(r), G = colourByte(g), B = colourByte(b);
    const double alpha = std::clamp(std::isnan(opacity) ? 0.0 : opacity, 0.0, 1.0);
    if (mask.samples.empty() || mask.w <= 0 || mask.h <= 0) return {};
    SoftMaskedRaster out{std::vector<uint8_t>(size_t(W) * size_t(H) * 4, 0), W, H};
    bool any = false;
    const size_t sampleCount = mask.samples.size();
    for (int64_t y = 0; y < H; ++y) {
        int64_t my = mask.h != H ? y * mask.h / H : y;
        my = std::max<int64_t>(my, 0);
        for (int64_t x = 0; x < W; ++x) {
            if (!coverage[size_t(y * W + x)]) continue;
            int64_t mx = mask.w != W ? x * mask.w / W : x;
            mx = std::clamp<int64_t>(mx, 0, mask.w - 1);
            const size_t index = std::min(size_t(mask.w) * size_t(my) + size_t(mx), sampleCount - 1);
            const double a = mask.samples[index] / 255.0 * alpha;
            if (!(a > 0.002)) continue;
            uint8_t* px = out.rgba.data() + size_t(y * W + x) * 4;
            px[0] = R;
            px[1] = G;
            px[2] = B;
            px[3] = uint8_t(std::min(255.0, std::round(255 * a)));
            any = true;
        }
    }
    if (!any) return {};
    return {std::move(out), false};
}
