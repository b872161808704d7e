// Stencil-and-cover paths and gradient rasters.

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "base/Checked.h"
#include "geometry2d/Extent.h"

namespace AnnotGeometryBuilder {

namespace {

// The ramp entry of a position: t·255 + 0.5 truncated, clamped to 0…255. A
// position that is not a number (from gradient values that are not finite) takes entry
// 0; infinities clamp like any other value out of range.
size_t rampIndex(float t) {
    const float v = t * 255.0f + 0.5f;
    // The range checks come before the cast because converting a float that is not a number or out
    // of range to an integer is undefined. A position of 0.5 gives 128.0 and so entry 128.
    if (!(v > 0)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<size_t>(v);
}

uint8_t scaledAlpha(uint8_t a, float alpha) {
    // Rounds halves away from zero: 255 at an alpha of 0.5 is 127.5 and becomes 128.
    const float v = std::round(static_cast<float>(a) * alpha);
    if (!(v > 0)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

AnnotPath buildPath(std::span<const Float2> points, bool closed, Float4 fill, Float4 stroke, float strokeW) {
    AnnotPath path;
    const size_t n = points.size();
    // A single point has neither area nor segment; both flags stay false and all lists empty.
    if (n < 2) return path;
    Extent<float> box;
    for (const Float2& p : points) box.add(p.x, p.y);
    const float minX = box.minX, minY = box.minY, maxX = box.maxX, maxY = box.maxY;
    if (fill.a > 0 && n != 2) {
        const uint32_t c = GeomVertexGPU::packColor(fill);
        // A fan from the first point over every edge covers each pixel as
        // often as the ring winds around it, whichever stencil rule is used.
        path.fillStencil.reserve(3 * n);
        // The first and last triangles repeat points[0] and have no area, so a ring of four points
        // gets two real triangles out of four. Keeping them makes the count a plain 3n.
        for (size_t i = 0; i < n; ++i) {
            path.fillStencil.emplace_back(points[0], c);
            path.fillStencil.emplace_back(points[i], c);
            path.fillStencil.emplace_back(points[(i + 1) % n], c);
        }
        // The fan stays inside the box of the points, so this quad reaches every marked pixel.
        appendBox(minX, minY, maxX, maxY, c, path.fillCover);
        path.hasFill = true;
    }
    if (stroke.a > 0) {
        const uint32_t c = GeomVertexGPU::packColor(stroke);
        const size_t segments = closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const Float2 a = points[i];
            const Float2 b = points[(i + 1) % n];
            appendSegmentQuad(a.x, a.y, b.x, b.y, strokeW, c, path.strokeStencil);
        }
        const float hw = strokeW / 2;
        joinGeometry(points, closed, hw, stroke, path.strokeStencil);
        // Bands and round joins reach half the stroke width beyond the points, and one more unit
        // is a margin. A stroke of 4 gives g = 3, so points from 10 to 50 are covered from 7 to
        // 53.
        const float g = hw + 1;
        appendBox(minX - g, minY - g, maxX + g, maxY + g, c, path.strokeCover);
        path.hasStroke = true;
    }
    return path;
}

std::vector<uint8_t> rasterizeGradient(const GradientSpec& gradient, std::span<const uint8_t> ramp, float x0, float y0,
                                       float width, float height, int64_t cols, int64_t rows) {
    // Zero and negative sizes become 1 before the casts to unsigned, where a negative value would
    // turn into a huge one.
    if (cols < 2) cols = 1;
    if (rows < 2) rows = 1;
    const std::optional<uint64_t> pixels = base::checkedMul(static_cast<uint64_t>(cols), static_cast<uint64_t>(rows));
    // An overflowing product and one above the limit both end here, before anything is allocated.
    if (!pixels || *pixels > static_cast<uint64_t>(kMaxGradientPixels)) return {};
    std::vector<uint8_t> out(static_cast<size_t>(*pixels) * 4, 0);
    // 1024 bytes are 256 entries of four. The largest index is 255, so the last byte read below is
    // 1023.
    if (ramp.size() < 1024) return out;

    const float a = std::clamp(gradient.alpha, 0.0f, 1.0f);
    // An aspect near 1, or too small to divide by, leaves distances unscaled; an aspect of 2
    // halves the vertical ones.
    const float r =
        gradient.aspect > 1e-4f && std::fabs(gradient.aspect - 1) > 1e-4f ? 1 / gradient.aspect : 1.0f;
    const float vx = gradient.bx - gradient.ax;
    const float vy = gradient.by - gradient.ay;
    const float l2 = vx * vx + vy * vy;
    const float Ax = gradient.cx - gradient.fx;
    const float Ay = gradient.cy - gradient.fy;
    const float R = std::max(gradient.radius, 1e-6f);
    // The radial ramp grows circles from the focus: at position t the centre has moved by t·(Ax,
    // Ay) and the radius is t·R. A pixel lies on such a circle where g·t² - 2·J·t + D2 = 0, and g
    // is the quadratic factor, negative while the focus is inside the circle.
    const float g = Ax * Ax + Ay * Ay - R * R;
    const float fc = static_cast<float>(cols);
    const float fr = static_cast<float>(rows);

    size_t o = 0;
    for (int64_t i = 0; i < rows; ++i) {
        // Samples are taken at pixel centres: with 4 rows over a height of 8 from y0 = 0, row 0
        // lies at 1.
        const float Y = (static_cast<float>(i) + 0.5f) / fr * height + y0;
        for (int64_t k = 0; k < cols; ++k, o += 4) {
            const float X = (static_cast<float>(k) + 0.5f) / fc * width + x0;
            float t = 0;
            if (!gradient.radial) {
                // Projects the pixel onto the axis: from (0, 0) to (10, 0), X = 2.5 gives 25 / 100
                // = 0.25. When both ends coincide, t stays 0 and the first entry fills the image.
                if (l2 > 1e-9f) t = ((X - gradient.ax) * vx + (Y - gradient.ay) * vy) / l2;
            } else {
                const float Yp = r == 1 ? Y : (Y - gradient.cy) * r + gradient.cy;
                const float dx = X - gradient.fx;
                const float dy = Yp - gradient.fy;
                const float J = Ax * dx + Ay * dy;
                const float D2 = dx * dx + dy * dy;
                // With the focus on the circle the quadratic term vanishes, and dividing by g
                // would fail; the remaining linear equation gives t directly.
                if (std::fabs(g) < 1e-6f) {
                    t = std::fabs(J) > 1e-9f ? D2 / (2 * J) : 0;
                } else {
                    const float disc = 4 * J * J - 4 * g * D2;
                    // No circle of the family passes through this pixel, so it takes the last
                    // entry.
                    if (disc < 0) {
                        t = 1;
                    } else {
                        const float s = std::sqrt(disc);
                        const float t1 = (2 * J + s) / (2 * g);
                        const float t2 = (2 * J - s) / (2 * g);
                        // The larger root is the one wanted. With focus and centre together, R =
                        // 10 and a distance of 5, g is -100 and the roots are -0.5 and 0.5, so t =
                        // 0.5. If both are negative, the index clamps to 0.
                        const float hi = std::max(t1, t2);
                        t = hi < 0 ? std::min(t1, t2) : hi;
                    }
                }
            }
            const size_t e = rampIndex(t) * 4;
            out[o] = ramp[e];
            out[o + 1] = ramp[e + 1];
            out[o + 2] = ramp[e + 2];
            out[o + 3] = scaledAlpha(ramp[e + 3], a);
        }
    }
    return out;
}

}  // namespace AnnotGeometryBuilder
