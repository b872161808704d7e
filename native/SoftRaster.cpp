// The rasteriser of the software render device. It follows Direct3D's rules
// so that pictures look as they do on a GPU: vertex positions snapped to
// 1/256 pixel, the top-left fill rule (a sample on a shared edge belongs to
// exactly one triangle), the standard sample positions, attributes evaluated
// at the pixel centre, one shading per pixel written to every covered
// sample, sources clamped to 0...1 before blending, round-to-nearest UNORM.
// Edge functions are exact 64-bit integers; everything else is plain IEEE
// arithmetic without contraction, so the pixels are the same on every run.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Dispatch.h"
#include "native/SoftDevice.h"

namespace soft {
namespace {

constexpr int64_t kSub = 256;         // sub-pixel steps per pixel
constexpr double kGuard = 65536.0;    // farther vertices are clipped first
constexpr int32_t kBandRows = 32;

// Sample offsets inside a pixel, in 1/256 pixel (Direct3D's standard patterns).
struct Pattern {
    int n;
    int64_t dx[4];
    int64_t dy[4];
};
constexpr Pattern kPattern1{1, {128, 0, 0, 0}, {128, 0, 0, 0}};
constexpr Pattern kPattern2{2, {192, 64, 0, 0}, {192, 64, 0, 0}};
constexpr Pattern kPattern4{4, {96, 224, 32, 160}, {32, 96, 160, 224}};

const Pattern& patternFor(int samples) {
    return samples == 4 ? kPattern4 : samples == 2 ? kPattern2 : kPattern1;
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

float readFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v < 1.0f ? v : 1.0f;
}

uint8_t toUnorm(float v) {
    v = clamp01(v);
    return uint8_t(v * 255.0f + 0.5f);
}

// To the nearest 1/256 pixel, ties to even. Adding and removing 1.5 x 2^52
// rounds in the default rounding mode without a library call; the value is
// far below 2^51 after the clamp.
int64_t snap(double v) {
    if (std::isnan(v)) return 0;  // callers drop such vertices first
    v = std::clamp(v, -kGuard, kGuard);
    constexpr double kRound = 6755399441055744.0;
    const double shifted = v * double(kSub) + kRound;
    return int64_t(shifted - kRound);
}

// Output of the vertex stage: position on the target in pixels, then the
// texture coordinates and the colour.
struct Vert {
    double x = 0;
    double y = 0;
    float attr[6] = {0, 0, 0, 0, 0, 0};  // u, v, r, g, b, a
};

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

// Texture coordinate to a texel index with clamp addressing; t is in texels.
int32_t clampTexel(double t, int32_t size) {
    if (!(t > 0.0)) return 0;  // also NaN
    if (t >= double(size - 1)) return size - 1;
    return int32_t(t);
}

Color samplePointRGBA(const Level& level, float u, float v) {
    const int32_t x = clampTexel(std::floor(double(u) * level.width), level.width);
    const int32_t y = clampTexel(std::floor(double(v) * level.height), level.height);
    const uint8_t* t = level.texels + (size_t(y) * size_t(level.width) + size_t(x)) * 4;
    return {t[0] / 255.0f, t[1] / 255.0f, t[2] / 255.0f, t[3] / 255.0f};
}

float sampleLinearR8(const Level& level, float u, float v) {
    // Coordinates far outside 0...1 clamp to the edge texels anyway; bounding
    // them first keeps the conversions below in range.
    const double tx = std::clamp(std::isfinite(u) ? double(u) : 0.0, -1.0, 2.0) * level.width - 0.5;
    const double ty = std::clamp(std::isfinite(v) ? double(v) : 0.0, -1.0, 2.0) * level.height - 0.5;
    const double fx0 = std::floor(tx);
    const double fy0 = std::floor(ty);
    const float ax = float(tx - fx0);
    const float ay = float(ty - fy0);
    const int64_t ix = int64_t(fx0);
    const int64_t iy = int64_t(fy0);
    auto at = [&](int64_t x, int64_t y) {
        x = std::clamp<int64_t>(x, 0, level.width - 1);
        y = std::clamp<int64_t>(y, 0, level.height - 1);
        return level.texels[size_t(y) * size_t(level.width) + size_t(x)] / 255.0f;
    };
    const float top = at(ix, iy) * (1.0f - ax) + at(ix + 1, iy) * ax;
    const float bottom = at(ix, iy + 1) * (1.0f - ax) + at(ix + 1, iy + 1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

float sampleTrilinearR8(const std::vector<Level>& levels, float u, float v, double lambda) {
    if (!(lambda > 0.0)) return sampleLinearR8(levels[0], u, v);
    const double last = double(levels.size() - 1);
    if (lambda >= last) return sampleLinearR8(levels.back(), u, v);
    const double base = std::floor(lambda);
    const size_t i = size_t(base);
    const float f = float(lambda - base);
    return sampleLinearR8(levels[i], u, v) * (1.0f - f) + sampleLinearR8(levels[i + 1], u, v) * f;
}

// One band of rows of the target and the state of the command being drawn.
class BandRaster {
public:
    BandRaster(Target& target, int32_t row0, int32_t row1) : target_(target), row0_(row0), row1_(row1) {}

    // `only`, when given, lists the primitives that can reach this band, in
    // drawing order.
    void run(const Command& c, const uint32_t* only = nullptr, size_t onlyCount = 0) {
        only_ = only;
        onlyCount_ = onlyCount;
        if (c.isClear) {
            clear(c.clearColor);
            return;
        }
        cmd_ = &c;
        scaleX_ = c.vpW / double(c.tileW);
        scaleY_ = c.vpH / double(c.tileH);
        area_ = c.clip;
        area_.y0 = std::max(area_.y0, row0_);
        area_.y1 = std::min(area_.y1, row1_);
        if (area_.empty() || c.count <= 0 || !c.records) return;
        if (c.program == Program::point) {
            drawPoints();
        } else {
            drawTriangles();
        }
    }

private:
    void clear(const float* color) {
        uint8_t px[4] = {toUnorm(color[0]), toUnorm(color[1]), toUnorm(color[2]), toUnorm(color[3])};
        const size_t per = size_t(target_.samples) * 4;
        uint8_t* row = target_.bytes.data() + size_t(row0_) * size_t(target_.width) * per;
        const size_t n = size_t(row1_ - row0_) * size_t(target_.width) * size_t(target_.samples);
        for (size_t i = 0; i < n; ++i) std::memcpy(row + i * 4, px, 4);
    }

    // Tile pixels to target pixels: the vertex programs' mapping to device
    // coordinates and the viewport's mapping onto the target in one step. The
    // scale is exact for the usual whole-number display scales.
    void place(float tx, float ty, Vert& out) const {
        out.x = cmd_->vpX + double(tx) * scaleX_;
        out.y = cmd_->vpY + double(ty) * scaleY_;
    }

    size_t recordSize() const {
        return cmd_->program == Program::atlasGlyph ? 32 : 16;
    }

    void fetch(int64_t index, Vert& out) const {
        const uint8_t* r = cmd_->records + size_t(index) * recordSize();
        place(readFloat(r), readFloat(r + 4), out);
        switch (cmd_->program) {
            case Program::geometry: {
                const uint32_t c = readU32(r + 8);
                out.attr[2] = float(c & 0xFFu) / 255.0f;
                out.attr[3] = float((c >> 8) & 0xFFu) / 255.0f;
                out.attr[4] = float((c >> 16) & 0xFFu) / 255.0f;
                out.attr[5] = float((c >> 24) & 0xFFu) / 255.0f;
                break;
            }
            case Program::density:
            case Program::glyph:
                out.attr[0] = readFloat(r + 8);
                out.attr[1] = readFloat(r + 12);
                break;
            case Program::atlasGlyph:
                for (int k = 0; k < 2; ++k) out.attr[k] = readFloat(r + 8 + 4 * k);
                for (int k = 0; k < 4; ++k) out.attr[2 + k] = readFloat(r + 16 + 4 * k);
                break;
            case Program::point:
                break;
        }
    }

    int64_t primitiveCount() const {
        if (only_) return int64_t(onlyCount_);
        return cmd_->program == Program::point ? cmd_->count : cmd_->count / 3;
    }
    int64_t primitive(int64_t n) const { return only_ ? int64_t(only_[n]) : n; }

    void drawTriangles() {
        const int64_t triangles = primitiveCount();
        for (int64_t n = 0; n < triangles; ++n) {
            const int64_t t = primitive(n);
            Vert v[3];
            for (int k = 0; k < 3; ++k) fetch(t * 3 + k, v[k]);
            triangle(v);
        }
    }

    // Each dot is the two triangles (-,-) (+,-) (-,+) and (+,-) (+,+) (-,+)
    // of side pointSize. Under the fill rule their union covers exactly the
    // samples of the half-open rectangle [left, right) x [top, bottom), which
    // is what is tested here.
    void drawPoints() {
        const float half = 0.5f * cmd_->pointSize;
        const int64_t dots = primitiveCount();
        for (int64_t n = 0; n < dots; ++n) {
            const int64_t i = primitive(n);
            const uint8_t* r = cmd_->records + size_t(i) * 32;
            const float px = readFloat(r);
            const float py = readFloat(r + 4);
            Vert a, b;
            place(px + (-half), py + (-half), a);
            place(px + half, py + half, b);
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            const int64_t x0 = snap(std::min(a.x, b.x)), x1 = snap(std::max(a.x, b.x));
            const int64_t y0 = snap(std::min(a.y, b.y)), y1 = snap(std::max(a.y, b.y));
            if (x0 == x1 || y0 == y1) continue;
            const Color color{readFloat(r + 16), readFloat(r + 20), readFloat(r + 24), readFloat(r + 28)};
            fillRect(x0, y0, x1, y1, color);
        }
    }

    // Dots are never blended: their bytes are made once and stored into the
    // covered samples.
    void fillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Color& color) {
        const uint8_t out[4] = {toUnorm(color.r), toUnorm(color.g), toUnorm(color.b), toUnorm(color.a)};
        const Pattern& pat = patternFor(target_.samples);
        const int64_t pxA = std::max<int64_t>(floorDiv(x0, kSub), area_.x0);
        const int64_t pxB = std::min<int64_t>(floorDiv(x1, kSub) + 1, area_.x1);
        const int64_t pyA = std::max<int64_t>(floorDiv(y0, kSub), area_.y0);
        const int64_t pyB = std::min<int64_t>(floorDiv(y1, kSub) + 1, area_.y1);
        const size_t stride = size_t(target_.samples) * 4;
        for (int64_t py = pyA; py < pyB; ++py) {
            unsigned rowMask = 0;
            for (int s = 0; s < pat.n; ++s) {
                const int64_t sy = py * kSub + pat.dy[s];
                if (sy >= y0 && sy < y1) rowMask |= 1u << s;
            }
            if (!rowMask) continue;
            uint8_t* pixel = target_.bytes.data() + (size_t(py) * size_t(target_.width) + size_t(pxA)) * stride;
            for (int64_t px = pxA; px < pxB; ++px, pixel += stride) {
                for (int s = 0; s < pat.n; ++s) {
                    const int64_t sx = px * kSub + pat.dx[s];
                    if ((rowMask & (1u << s)) && sx >= x0 && sx < x1) std::memcpy(pixel + s * 4, out, 4);
                }
            }
        }
    }

    void triangle(const Vert* v) {
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(v[k].x) || !std::isfinite(v[k].y)) return;
        }
        bool far = false;
        for (int k = 0; k < 3; ++k) {
            if (std::fabs(v[k].x) > kGuard || std::fabs(v[k].y) > kGuard) far = true;
        }
        if (far) {
            clipAndDraw(v);
            return;
        }
        rasterize(v);
    }

    // Cuts a triangle with far-away corners to the guard square and draws the
    // pieces; the cuts lie outside every target, so no visible edge moves.
    void clipAndDraw(const Vert* tri) {
        std::vector<Vert> poly(tri, tri + 3);
        auto cut = [&](int axis, double limit, bool keepBelow) {
            std::vector<Vert> out;
            const size_t n = poly.size();
            for (size_t i = 0; i < n; ++i) {
                const Vert& a = poly[i];
                const Vert& b = poly[(i + 1) % n];
                const double da = axis == 0 ? a.x : a.y;
                const double db = axis == 0 ? b.x : b.y;
                const bool ina = keepBelow ? da <= limit : da >= limit;
                const bool inb = keepBelow ? db <= limit : db >= limit;
                if (ina) out.push_back(a);
                if (ina != inb) {
                    const double t = (limit - da) / (db - da);
                    Vert m;
                    m.x = a.x + (b.x - a.x) * t;
                    m.y = a.y + (b.y - a.y) * t;
                    if (axis == 0) m.x = limit; else m.y = limit;
                    for (int k = 0; k < 6; ++k) m.attr[k] = float(a.attr[k] + (b.attr[k] - a.attr[k]) * t);
                    out.push_back(m);
                }
            }
            poly.swap(out);
        };
        cut(0, -kGuard, false);
        cut(0, kGuard, true);
        cut(1, -kGuard, false);
        cut(1, kGuard, true);
        for (size_t i = 1; i + 1 < poly.size(); ++i) {
            const Vert piece[3] = {poly[0], poly[i], poly[i + 1]};
            rasterize(piece);
        }
    }

    void rasterize(const Vert* in) {
        int64_t X[3], Y[3];
        const Vert* v[3] = {&in[0], &in[1], &in[2]};
        for (int k = 0; k < 3; ++k) {
            X[k] = snap(v[k]->x);
            Y[k] = snap(v[k]->y);
        }
        int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
        if (area == 0) return;
        if (area < 0) {
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            std::swap(v[1], v[2]);
            area = -area;
        }
        const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
        const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
        const int64_t pxA = std::max<int64_t>(floorDiv(minX, kSub), area_.x0);
        const int64_t pxB = std::min<int64_t>(floorDiv(maxX, kSub) + 1, area_.x1);
        const int64_t pyA = std::max<int64_t>(floorDiv(minY, kSub), area_.y0);
        const int64_t pyB = std::min<int64_t>(floorDiv(maxY, kSub) + 1, area_.y1);
        if (pxA >= pxB || pyA >= pyB) return;

        // Edge k runs from vertex k+1 to k+2 and weighs vertex k:
        // E = ex * (x - Xi) + ey * (y - Yi), positive inside.
        int64_t ex[3], ey[3], ox[3], oy[3], bias[3];
        for (int k = 0; k < 3; ++k) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
            ex[k] = -dy;
            ey[k] = dx;
            ox[k] = X[i];
            oy[k] = Y[i];
            const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
            bias[k] = topLeft ? 0 : -1;
        }

        // Attributes as planes over the target; constant ones stay exact.
        const double inv = 1.0 / double(area);
        bool constant[6];
        for (int a = 0; a < 6; ++a) constant[a] = v[0]->attr[a] == v[1]->attr[a] && v[0]->attr[a] == v[2]->attr[a];

        double lambda = 0;
        if (cmd_->filter == Filter::trilinear) {
            double dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
            for (int k = 0; k < 3; ++k) {
                dudx += double(v[k]->attr[0]) * double(ex[k]);
                dudy += double(v[k]->attr[0]) * double(ey[k]);
                dvdx += double(v[k]->attr[1]) * double(ex[k]);
                dvdy += double(v[k]->attr[1]) * double(ey[k]);
            }
            const double scale = double(kSub) * inv;
            const double w = cmd_->levels[0].width, h = cmd_->levels[0].height;
            const double rx = std::hypot(dudx * scale * w, dvdx * scale * h);
            const double ry = std::hypot(dudy * scale * w, dvdy * scale * h);
            const double rho = std::max(rx, ry);
            lambda = rho > 0 && std::isfinite(rho) ? std::log2(rho) : 0.0;
        }

        const Pattern& pat = patternFor(target_.samples);
        for (int64_t py = pyA; py < pyB; ++py) {
            int64_t e[4][3];
            for (int s = 0; s < pat.n; ++s) {
                const int64_t sx = pxA * kSub + pat.dx[s];
                const int64_t sy = py * kSub + pat.dy[s];
                for (int k = 0; k < 3; ++k) e[s][k] = ex[k] * (sx - ox[k]) + ey[k] * (sy - oy[k]);
            }
            for (int64_t px = pxA; px < pxB; ++px) {
                unsigned mask = 0;
                for (int s = 0; s < pat.n; ++s) {
                    if (e[s][0] + bias[0] >= 0 && e[s][1] + bias[1] >= 0 && e[s][2] + bias[2] >= 0) mask |= 1u << s;
                    for (int k = 0; k < 3; ++k) e[s][k] += ex[k] * kSub;
                }
                if (!mask) continue;
                const int64_t cx = px * kSub + kSub / 2, cy = py * kSub + kSub / 2;
                double w[3];
                for (int k = 0; k < 3; ++k) w[k] = double(ex[k] * (cx - ox[k]) + ey[k] * (cy - oy[k])) * inv;
                float attr[6];
                for (int a = 0; a < 6; ++a) {
                    attr[a] = constant[a] ? v[0]->attr[a]
                                          : float(w[0] * v[0]->attr[a] + w[1] * v[1]->attr[a] + w[2] * v[2]->attr[a]);
                }
                write(int32_t(px), int32_t(py), mask, shade(attr, lambda));
            }
        }
    }

    Color shade(const float* attr, double lambda) const {
        switch (cmd_->program) {
            case Program::geometry:
                return {attr[2], attr[3], attr[4], attr[5]};
            case Program::density:
                return samplePointRGBA(cmd_->levels[0], attr[0], attr[1]);
            case Program::glyph: {
                const float coverage = cmd_->filter == Filter::trilinear
                                           ? sampleTrilinearR8(cmd_->levels, attr[0], attr[1], lambda)
                                           : sampleLinearR8(cmd_->levels[0], attr[0], attr[1]);
                const float* c = cmd_->textColor;
                return {c[0], c[1], c[2], c[3] * coverage};
            }
            case Program::atlasGlyph: {
                const float coverage = sampleLinearR8(cmd_->levels[0], attr[0], attr[1]);
                return {attr[2], attr[3], attr[4], attr[5] * coverage};
            }
            case Program::point:
                break;
        }
        return {};
    }

    void write(int32_t px, int32_t py, unsigned mask, const Color& src) {
        uint8_t* pixel =
            target_.bytes.data() + (size_t(py) * size_t(target_.width) + size_t(px)) * size_t(target_.samples) * 4;
        const float r = clamp01(src.r), g = clamp01(src.g), b = clamp01(src.b), a = clamp01(src.a);
        if (!cmd_->blend) {
            const uint8_t out[4] = {toUnorm(r), toUnorm(g), toUnorm(b), toUnorm(a)};
            for (int s = 0; s < target_.samples; ++s) {
                if (mask & (1u << s)) std::memcpy(pixel + s * 4, out, 4);
            }
            return;
        }
        const float keep = 1.0f - a;
        for (int s = 0; s < target_.samples; ++s) {
            if (!(mask & (1u << s))) continue;
            uint8_t* d = pixel + s * 4;
            d[0] = toUnorm(r * a + (d[0] / 255.0f) * keep);
            d[1] = toUnorm(g * a + (d[1] / 255.0f) * keep);
            d[2] = toUnorm(b * a + (d[2] / 255.0f) * keep);
            d[3] = toUnorm(a + (d[3] / 255.0f) * keep);
        }
    }

    Target& target_;
    const int32_t row0_;
    const int32_t row1_;
    const Command* cmd_ = nullptr;
    const uint32_t* only_ = nullptr;
    size_t onlyCount_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    Rect area_;
};

// Which primitives of a large draw can reach which band, so that a band does
// not look at every dot of every tile. Primitives keep their drawing order
// inside each band.
struct Bins {
    std::vector<size_t> start;     // band b lists items[start[b] ... start[b + 1])
    std::vector<uint32_t> items;
};

constexpr int64_t kBinFrom = 512;                // smaller draws are scanned by every band
constexpr size_t kMaxBinItems = size_t(1) << 26;  // beyond this, scanning is the cheaper evil

// Rows (inclusive) a primitive's bounding box touches; false when it touches
// none or its corners are not finite.
bool primitiveRows(const Command& c, double scaleY, int64_t i, int64_t& row0, int64_t& row1) {
    double y0, y1;
    if (c.program == Program::point) {
        const float half = 0.5f * c.pointSize;
        const float py = readFloat(c.records + size_t(i) * 32 + 4);
        y0 = c.vpY + double(py + -half) * scaleY;
        y1 = c.vpY + double(py + half) * scaleY;
    } else {
        const size_t size = c.program == Program::atlasGlyph ? 32 : 16;
        y0 = y1 = c.vpY + double(readFloat(c.records + size_t(i) * 3 * size + 4)) * scaleY;
        for (int k = 1; k < 3; ++k) {
            const double y = c.vpY + double(readFloat(c.records + (size_t(i) * 3 + size_t(k)) * size + 4)) * scaleY;
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (!std::isfinite(y0) || !std::isfinite(y1)) return false;
    row0 = std::max<int64_t>(floorDiv(snap(std::min(y0, y1)), kSub), c.clip.y0);
    row1 = std::min<int64_t>(floorDiv(snap(std::max(y0, y1)), kSub), int64_t(c.clip.y1) - 1);
    return row0 <= row1;
}

// Empty bins mean "scan everything".
Bins binPrimitives(const Command& c, size_t bands) {
    Bins bins;
    if (c.isClear || c.count <= 0 || !c.records || c.clip.empty()) return bins;
    const int64_t primitives = c.program == Program::point ? c.count : c.count / 3;
    if (primitives < kBinFrom || c.clip.y1 - c.clip.y0 <= kBandRows) return bins;
    const double scaleY = c.vpH / double(c.tileH);
    std::vector<size_t> count(bands + 1, 0);
    size_t total = 0;
    for (int64_t i = 0; i < primitives; ++i) {
        int64_t r0, r1;
        if (!primitiveRows(c, scaleY, i, r0, r1)) continue;
        for (int64_t b = r0 / kBandRows; b <= r1 / kBandRows; ++b) ++count[size_t(b)];
        total += size_t(r1 / kBandRows - r0 / kBandRows + 1);
        if (total > kMaxBinItems) return bins;
    }
    bins.start.assign(bands + 1, 0);
    for (size_t b = 0; b < bands; ++b) bins.start[b + 1] = bins.start[b] + count[b];
    bins.items.resize(total);
    std::vector<size_t> fill(bins.start.begin(), bins.start.end() - 1);
    for (int64_t i = 0; i < primitives; ++i) {
        int64_t r0, r1;
        if (!primitiveRows(c, scaleY, i, r0, r1)) continue;
        for (int64_t b = r0 / kBandRows; b <= r1 / kBandRows; ++b) bins.items[fill[size_t(b)]++] = uint32_t(i);
    }
    return bins;
}

}  // namespace

void execute(Target& target, const std::vector<Command>& commands) {
    if (commands.empty() || target.height < 1) return;
    const size_t bands = size_t((target.height + kBandRows - 1) / kBandRows);
    std::vector<Bins> bins(commands.size());
    base::concurrentFor(commands.size(), [&](size_t i) { bins[i] = binPrimitives(commands[i], bands); });
    base::concurrentFor(bands, [&](size_t band) {
        const int32_t row0 = int32_t(band) * kBandRows;
        const int32_t row1 = std::min(target.height, row0 + kBandRows);
        BandRaster raster(target, row0, row1);
        for (size_t i = 0; i < commands.size(); ++i) {
            const Bins& b = bins[i];
            if (b.start.empty()) {
                raster.run(commands[i]);
            } else if (b.start[band] != b.start[band + 1]) {
                raster.run(commands[i], b.items.data() + b.start[band], b.start[band + 1] - b.start[band]);
            }
        }
    });
}

}  // namespace soft
