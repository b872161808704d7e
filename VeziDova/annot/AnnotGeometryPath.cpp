// Stencil-and-cover paths and gradient rasters.

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "base/Checked.h"

namespace AnnotGeometryBuilder {

namespace {

void quad(std::vector<GeomVertexGPU>& out, float x0, float y0, float x1, float y1, uint32_t c) {
    out.emplace_back(Float2{x0, y0}, c);
    out.emplace_back(Float2{x1, y0}, c);
    out.emplace_back(Float2{x1, y1}, c);
    out.emplace_back(Float2{x0, y0}, c);
    out.emplace_back(Float2{x1, y1}, c);
    out.emplace_back(Float2{x0, y1}, c);
}

// The ramp entry of a position: t·255 + 0.5 truncated, clamped to 0…255. A
// position that is not a number (from a spec that is not finite) takes entry
// 0; infinities clamp like any other value out of range.
size_t rampIndex(float t) {
    const float v = t * 255.0f + 0.5f;
    if (!(v > 0)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<size_t>(v);
}

uint8_t scaledAlpha(uint8_t a, float alpha) {
    const float v = std::round(static_cast<float>(a) * alpha);
    if (!(v > 0)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

AnnotPath buildPath(std::span<const Float2> points, bool closed, Float4 fill, Float4 stroke, float strokeW) {
    AnnotPath path;
    const size_t n = points.size();
    if (n < 2) return path;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const Float2& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (fill.a > 0 && n != 2) {
        const uint32_t c = GeomVertexGPU::packColor(fill);
        // A fan from the first point over every edge covers each pixel as
        // often as the ring winds around it, whichever stencil rule is used.
        path.fillStencil.reserve(3 * n);
        for (size_t i = 0; i < n; ++i) {
            path.fillStencil.emplace_back(points[0], c);
            path.fillStencil.emplace_back(points[i], c);
            path.fillStencil.emplace_back(points[(i + 1) % n], c);
        }
        quad(path.fillCover, minX, minY, maxX, maxY, c);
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
        const float g = hw + 1;
        quad(path.strokeCover, minX - g, minY - g, maxX + g, maxY + g, c);
        path.hasStroke = true;
    }
    return path;
}

std::vector<uint8_t> rasterizeGradient(const GradientSpec& spec, std::span<const uint8_t> ramp, float x0, float y0,
                                       float width, float height, int64_t cols, int64_t rows) {
    if (cols < 2) cols = 1;
    if (rows < 2) rows = 1;
    const std::optional<uint64_t> pixels = base::checkedMul(static_cast<uint64_t>(cols), static_cast<uint64_t>(rows));
    if (!pixels || *pixels > static_cast<uint64_t>(kMaxGradientPixels)) return {};
    std::vector<uint8_t> out(static_cast<size_t>(*pixels) * 4, 0);
    if (ramp.size() < 1024) return out;

    const float a = std::clamp(spec.alpha, 0.0f, 1.0f);
    const float r =
        spec.aspect > 1e-4f && std::fabs(spec.aspect - 1) > 1e-4f ? 1 / spec.aspect : 1.0f;
    const float vx = spec.bx - spec.ax;
    const float vy = spec.by - spec.ay;
    const float l2 = vx * vx + vy * vy;
    const float Ax = spec.cx - spec.fx;
    const float Ay = spec.cy - spec.fy;
    const float R = std::max(spec.radius, 1e-6f);
    const float g = Ax * Ax + Ay * Ay - R * R;
    const float fc = static_cast<float>(cols);
    const float fr = static_cast<float>(rows);

    size_t o = 0;
    for (int64_t i = 0; i < rows; ++i) {
        const float Y = (static_cast<float>(i) + 0.5f) / fr * height + y0;
        for (int64_t k = 0; k < cols; ++k, o += 4) {
            const float X = (static_cast<float>(k) + 0.5f) / fc * width + x0;
            float t = 0;
            if (!spec.radial) {
                if (l2 > 1e-9f) t = ((X - spec.ax) * vx + (Y - spec.ay) * vy) / l2;
            } else {
                const float Yp = r == 1 ? Y : (Y - spec.cy) * r + spec.cy;
                const float dx = X - spec.fx;
                const float dy = Yp - spec.fy;
                const float J = Ax * dx + Ay * dy;
                const float D2 = dx * dx + dy * dy;
                if (std::fabs(g) < 1e-6f) {
                    t = std::fabs(J) > 1e-9f ? D2 / (2 * J) : 0;
                } else {
                    const float disc = 4 * J * J - 4 * g * D2;
                    if (disc < 0) {
                        t = 1;
                    } else {
                        const float s = std::sqrt(disc);
                        const float t1 = (2 * J + s) / (2 * g);
                        const float t2 = (2 * J - s) / (2 * g);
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
