// The rasteriser of the software render device. It follows Direct3D's rules
// so that pictures look as they do on a GPU: vertex positions snapped to
// 1/256 pixel, the top-left fill rule (a sample on a shared edge belongs to
// exactly one triangle), the standard sample positions, attributes evaluated
// at the pixel centre, one shading per pixel written to every covered
// sample, sources clamped to 0...1 before blending, round-to-nearest UNORM.
// Edge functions are exact 64-bit integers; everything else is plain IEEE
// arithmetic without contraction, so the pixels are the same on every run.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstring>
#include <numeric>

#include "base/Dispatch.h"
#include "native/SoftDevice.h"

namespace soft {
namespace {

constexpr int64_t kSub = 256;         // sub-pixel steps per pixel
constexpr double kGuard = 65536.0;    // farther vertices are clipped first
// The target is drawn in cells of this many rows and columns, each by one
// thread from start to end: a cell's samples (16 KiB at 4 samples) stay in
// the cache through all the commands, and the cells are small enough that
// work piled into a few of them still spreads over every thread.
constexpr int32_t kCellRows = 16;
constexpr int32_t kCellCols = 64;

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

// A texture coordinate as the rasteriser evaluates it for the glyph
// programs: the value at the triangle's first vertex and the offset from it
// at the pixel. Glyphs sit in atlas cells whose corners are whole texels; the
// offset is the same wherever the cell lies, and the filter's texel and
// weights are taken from it apart from the corner, so a glyph's pixels do not
// change with the cell it was given.
struct TexCoord {
    float at0 = 0;
    double offset = 0;
};

// The texel left of (or above) a coordinate on the linear filter's grid and
// the weight of the next one; size is the level's width or height.
std::pair<int64_t, float> linearTexel(TexCoord c, int32_t size) {
    const double whole = double(c.at0) + c.offset;
    if (!std::isfinite(whole) || !std::isfinite(c.at0) || !(c.at0 >= -1.0f && c.at0 <= 2.0f) ||
        !(whole >= -1.0 && whole <= 2.0)) {
        // Coordinates far outside 0...1 clamp to the edge texels anyway;
        // bounding them first keeps the conversions below in range.
        const double t = std::clamp(std::isfinite(whole) ? whole : 0.0, -1.0, 2.0) * size - 0.5;
        const double f = std::floor(t);
        return {int64_t(f), float(t - f)};
    }
    const double corner = double(c.at0) * size;  // exact: a float times a small integer
    const double cornerTexel = std::floor(corner);
    const double t = (corner - cornerTexel) + c.offset * size - 0.5;
    const double f = std::floor(t);
    return {int64_t(cornerTexel) + int64_t(f), float(t - f)};
}

float sampleLinearR8(const Level& level, TexCoord u, TexCoord v) {
    const auto [ix, ax] = linearTexel(u, level.width);
    const auto [iy, ay] = linearTexel(v, level.height);
    auto at = [&](int64_t x, int64_t y) {
        x = std::clamp<int64_t>(x, 0, level.width - 1);
        y = std::clamp<int64_t>(y, 0, level.height - 1);
        return level.texels[size_t(y) * size_t(level.width) + size_t(x)] / 255.0f;
    };
    const float top = at(ix, iy) * (1.0f - ax) + at(ix + 1, iy) * ax;
    const float bottom = at(ix, iy + 1) * (1.0f - ax) + at(ix + 1, iy + 1) * ax;
    return top * (1.0f - ay) + bottom * ay;
}

float sampleTrilinearR8(const std::vector<Level>& levels, TexCoord u, TexCoord v, double lambda) {
    if (!(lambda > 0.0)) return sampleLinearR8(levels[0], u, v);
    const double last = double(levels.size() - 1);
    if (lambda >= last) return sampleLinearR8(levels.back(), u, v);
    const double base = std::floor(lambda);
    const size_t i = size_t(base);
    const float f = float(lambda - base);
    return sampleLinearR8(levels[i], u, v) * (1.0f - f) + sampleLinearR8(levels[i + 1], u, v) * f;
}

// A dot as the rasteriser fills it: the rectangle its two triangles cover,
// in 1/256 pixel on the target (half-open), and its bytes. Large dot layers
// are binned as these, so that a cell reads its dots one after another
// instead of gathering them from all over the vertex buffer.
struct Dot {
    int32_t x0, y0, x1, y1;  // snap() keeps them within +-2^24
    uint8_t color[4];
};

// Dot i of a point command whose viewport scale is (scaleX, scaleY); false
// for dots that cover nothing or whose corners are not finite. Without
// `withColor` only the rectangle is made.
template <bool withColor = true>
bool makeDot(const Command& c, double scaleX, double scaleY, int64_t i, Dot& out) {
    const float half = 0.5f * c.pointSize;
    const uint8_t* r = c.records + size_t(i) * 32;
    const float px = readFloat(r);
    const float py = readFloat(r + 4);
    const double ax = c.vpX + double(px + (-half)) * scaleX, ay = c.vpY + double(py + (-half)) * scaleY;
    const double bx = c.vpX + double(px + half) * scaleX, by = c.vpY + double(py + half) * scaleY;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return false;
    out.x0 = int32_t(snap(std::min(ax, bx)));
    out.x1 = int32_t(snap(std::max(ax, bx)));
    out.y0 = int32_t(snap(std::min(ay, by)));
    out.y1 = int32_t(snap(std::max(ay, by)));
    if (out.x0 == out.x1 || out.y0 == out.y1) return false;
    if constexpr (withColor) {
        for (int k = 0; k < 4; ++k) out.color[k] = toUnorm(readFloat(r + 16 + 4 * k));
    }
    return true;
}

// One cell of the target and the state of the command being drawn.
class CellRaster {
public:
    CellRaster(Target& target, const Rect& cell) : target_(target), cell_(cell) {}

    // `only`, when given, lists the primitives that can reach this cell, in
    // drawing order.
    void run(const Command& c, const uint32_t* only = nullptr, size_t onlyCount = 0) {
        only_ = only;
        onlyCount_ = onlyCount;
        if (c.isClear) {
            clear(c.clearColor);
            return;
        }
        if (!begin(c)) return;
        if (c.program == Program::point) {
            drawPoints();
        } else {
            drawTriangles();
        }
    }

    // A point command whose dots reaching this cell were made beforehand.
    void runDots(const Command& c, const Dot* dots, size_t count) {
        if (!begin(c)) return;
        for (size_t n = 0; n < count; ++n) {
            const Dot& d = dots[n];
            fillRect(d.x0, d.y0, d.x1, d.y1, d.color);
        }
    }

    // The mean of each pixel's samples, rounded, into tight RGBA rows of the
    // whole target.
    void resolveInto(uint8_t* out) const {
        const unsigned n = unsigned(target_.samples);
        const size_t width = size_t(target_.width);
        for (int32_t y = cell_.y0; y < cell_.y1; ++y) {
            const size_t first = size_t(y) * width + size_t(cell_.x0);
            const size_t count = size_t(cell_.x1 - cell_.x0);
            const uint8_t* src = target_.bytes.data() + first * n * 4;
            uint8_t* dst = out + first * 4;
            if (n == 1) {
                std::memcpy(dst, src, count * 4);
                continue;
            }
            if (n == 4) {
                // The usual case: the four channels in two 16-bit lanes pairs,
                // where sums of four bytes plus the rounding 2 cannot carry
                // into the next lane.
                constexpr uint32_t kLanes = 0x00FF00FFu;
                for (size_t p = 0; p < count; ++p, src += 16, dst += 4) {
                    uint32_t even = 0x00020002u, odd = 0x00020002u;
                    for (unsigned k = 0; k < 4; ++k) {
                        uint32_t v;
                        std::memcpy(&v, src + k * 4, 4);
                        even += v & kLanes;
                        odd += (v >> 8) & kLanes;
                    }
                    const uint32_t out = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
                    std::memcpy(dst, &out, 4);
                }
                continue;
            }
            for (size_t p = 0; p < count; ++p, src += n * 4, dst += 4) {
                for (unsigned c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (unsigned k = 0; k < n; ++k) sum += src[k * 4 + c];
                    dst[c] = uint8_t((sum + n / 2) / n);
                }
            }
        }
    }

private:
    bool begin(const Command& c) {
        cmd_ = &c;
        scaleX_ = c.vpW / double(c.tileW);
        scaleY_ = c.vpH / double(c.tileH);
        area_.x0 = std::max(c.clip.x0, cell_.x0);
        area_.y0 = std::max(c.clip.y0, cell_.y0);
        area_.x1 = std::min(c.clip.x1, cell_.x1);
        area_.y1 = std::min(c.clip.y1, cell_.y1);
        return !area_.empty() && c.count > 0 && c.records;
    }

    void clear(const float* color) {
        uint8_t px[4] = {toUnorm(color[0]), toUnorm(color[1]), toUnorm(color[2]), toUnorm(color[3])};
        const size_t per = size_t(target_.samples) * 4;
        const size_t n = size_t(cell_.x1 - cell_.x0) * size_t(target_.samples);
        uint8_t* first = target_.bytes.data() + (size_t(cell_.y0) * size_t(target_.width) + size_t(cell_.x0)) * per;
        for (size_t i = 0; i < n; ++i) std::memcpy(first + i * 4, px, 4);
        for (int32_t y = cell_.y0 + 1; y < cell_.y1; ++y) {
            uint8_t* row = target_.bytes.data() + (size_t(y) * size_t(target_.width) + size_t(cell_.x0)) * per;
            std::memcpy(row, first, n * 4);
        }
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
        const int64_t dots = primitiveCount();
        for (int64_t n = 0; n < dots; ++n) {
            Dot d;
            if (makeDot(*cmd_, scaleX_, scaleY_, primitive(n), d)) fillRect(d.x0, d.y0, d.x1, d.y1, d.color);
        }
    }

    // Dots are never blended: their bytes are made once and stored into the
    // covered samples.
    void fillRect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const uint8_t* out) {
        const Pattern& pat = patternFor(target_.samples);
        const size_t stride = size_t(target_.samples) * 4;
        const size_t rowBytes = size_t(target_.width) * stride;
        // Sample s of pixel (px, py) lies at px * kSub + dx[s], so it is inside
        // [x0, x1) exactly for the px in [ceil((x0 - dx) / kSub), ceil((x1 - dx) / kSub)).
        for (int s = 0; s < pat.n; ++s) {
            const int64_t pxA = std::max<int64_t>(-floorDiv(pat.dx[s] - x0, kSub), area_.x0);
            const int64_t pxB = std::min<int64_t>(-floorDiv(pat.dx[s] - x1, kSub), area_.x1);
            const int64_t pyA = std::max<int64_t>(-floorDiv(pat.dy[s] - y0, kSub), area_.y0);
            const int64_t pyB = std::min<int64_t>(-floorDiv(pat.dy[s] - y1, kSub), area_.y1);
            if (pxA >= pxB || pyA >= pyB) continue;
            uint8_t* row = target_.bytes.data() + size_t(pyA) * rowBytes + size_t(pxA) * stride + size_t(s) * 4;
            for (int64_t py = pyA; py < pyB; ++py, row += rowBytes) {
                uint8_t* sample = row;
                for (int64_t px = pxA; px < pxB; ++px, sample += stride) std::memcpy(sample, out, 4);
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
        // Only the attributes the program reads are evaluated; when all of
        // them are constant, so is the shade.
        const int aFirst = cmd_->program == Program::geometry ? 2 : 0;
        const int aLast = cmd_->program == Program::density || cmd_->program == Program::glyph ? 2 : 6;
        bool varying = false;
        for (int a = aFirst; a < aLast; ++a) varying = varying || !constant[a];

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

        const bool glyphs = cmd_->program == Program::glyph || cmd_->program == Program::atlasGlyph;
        double delta[2][2] = {};  // texture coordinate steps from the first vertex to the others
        for (int a = 0; glyphs && a < 2; ++a) {
            for (int k = 1; k < 3; ++k) delta[a][k - 1] = double(v[k]->attr[a]) - double(v[0]->attr[a]);
        }
        Color flat;
        if (!varying) {
            float attr[6];
            for (int a = 0; a < 6; ++a) attr[a] = v[0]->attr[a];
            flat = shade(attr, {attr[0], 0.0}, {attr[1], 0.0}, lambda);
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
                if (!varying) {
                    write(int32_t(px), int32_t(py), mask, flat);
                    continue;
                }
                const int64_t cx = px * kSub + kSub / 2, cy = py * kSub + kSub / 2;
                double w[3];
                for (int k = 0; k < 3; ++k) w[k] = double(ex[k] * (cx - ox[k]) + ey[k] * (cy - oy[k])) * inv;
                float attr[6];
                for (int a = glyphs ? 2 : aFirst; a < aLast; ++a) {
                    attr[a] = constant[a] ? v[0]->attr[a]
                                          : float(w[0] * v[0]->attr[a] + w[1] * v[1]->attr[a] + w[2] * v[2]->attr[a]);
                }
                TexCoord tu{v[0]->attr[0]}, tv{v[0]->attr[1]};
                if (glyphs) {
                    tu.offset = constant[0] ? 0.0 : w[1] * delta[0][0] + w[2] * delta[0][1];
                    tv.offset = constant[1] ? 0.0 : w[1] * delta[1][0] + w[2] * delta[1][1];
                }
                write(int32_t(px), int32_t(py), mask, shade(attr, tu, tv, lambda));
            }
        }
    }

    // attr as interpolated; u and v are the texture coordinates the glyph
    // programs sample at.
    Color shade(const float* attr, TexCoord u, TexCoord v, double lambda) const {
        switch (cmd_->program) {
            case Program::geometry:
                return {attr[2], attr[3], attr[4], attr[5]};
            case Program::density:
                return samplePointRGBA(cmd_->levels[0], attr[0], attr[1]);
            case Program::glyph: {
                const float coverage = cmd_->filter == Filter::trilinear
                                           ? sampleTrilinearR8(cmd_->levels, u, v, lambda)
                                           : sampleLinearR8(cmd_->levels[0], u, v);
                const float* c = cmd_->textColor;
                return {c[0], c[1], c[2], c[3] * coverage};
            }
            case Program::atlasGlyph: {
                const float coverage = sampleLinearR8(cmd_->levels[0], u, v);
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
    const Rect cell_;
    const Command* cmd_ = nullptr;
    const uint32_t* only_ = nullptr;
    size_t onlyCount_ = 0;
    double scaleX_ = 1;
    double scaleY_ = 1;
    Rect area_;
};


// The pixels (inclusive) a rectangle in 1/256 pixel touches inside the
// command's clip, as the rasteriser finds them; false when it touches none.
bool pixelBox(const Command& c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rect& out) {
    const int64_t px0 = std::max<int64_t>(floorDiv(x0, kSub), c.clip.x0);
    const int64_t px1 = std::min<int64_t>(floorDiv(x1, kSub), int64_t(c.clip.x1) - 1);
    const int64_t py0 = std::max<int64_t>(floorDiv(y0, kSub), c.clip.y0);
    const int64_t py1 = std::min<int64_t>(floorDiv(y1, kSub), int64_t(c.clip.y1) - 1);
    if (px0 > px1 || py0 > py1) return false;
    out = {int32_t(px0), int32_t(py0), int32_t(px1), int32_t(py1)};
    return true;
}

// The pixels (inclusive) a triangle's bounding box touches inside the
// command's clip; false when it touches none or its corners are not finite
// (such triangles draw nothing).
bool triangleBox(const Command& c, double scaleX, double scaleY, int64_t i, Rect& out) {
    double x0, x1, y0, y1;
    {
        const size_t size = c.program == Program::atlasGlyph ? 32 : 16;
        const uint8_t* r = c.records + size_t(i) * 3 * size;
        x0 = x1 = c.vpX + double(readFloat(r)) * scaleX;
        y0 = y1 = c.vpY + double(readFloat(r + 4)) * scaleY;
        for (int k = 1; k < 3; ++k) {
            const double x = c.vpX + double(readFloat(r + k * size)) * scaleX;
            const double y = c.vpY + double(readFloat(r + k * size + 4)) * scaleY;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
    // snap() clamps to the guard square, which contains every piece of a
    // clipped triangle too, so these bounds hold for those pieces as well.
    return pixelBox(c, snap(x0), snap(y0), snap(x1), snap(y1), out);
}

constexpr int64_t kBinFrom = 8;                   // smaller draws are scanned by each cell they reach
constexpr int64_t kUnitPrimitives = 8192;         // primitives binned per task
constexpr size_t kMaxBinItems = size_t(1) << 26;  // beyond this, scanning is the cheaper evil
constexpr size_t kMaxBinDots = size_t(1) << 23;   // more dots are binned as indices
constexpr size_t kMaxCounts = size_t(1) << 24;    // per-task cell counts of a frame
// Beyond this many (command, cell) pairs, as with thousands of tiles over a
// huge target, the cells would spend more on their lists than on drawing:
// such frames are drawn in whole rows of cells that scan every command.
constexpr uint64_t kMaxEntries = uint64_t(1) << 22;
constexpr size_t kNotMade = ~size_t(0);
constexpr size_t kKeptScratchBytes = size_t(128) << 20;

// Everything execute() works out per frame, kept with the target so that
// later frames reuse the memory instead of faulting in fresh pages.
struct Plan {
    // Per command: the cells its clip reaches (inclusive cell columns and
    // rows) and, for binned commands, the tasks that binned it.
    struct Cmd {
        int32_t cx0 = 0, cy0 = 0, cx1 = -1, cy1 = -1;
        bool binned = false;
        bool dots = false;  // binned as made dots rather than indices
        size_t unit0 = 0, unit1 = 0;
        int64_t primitives = 0;
        int32_t cols() const { return cx1 - cx0 + 1; }
        size_t localCells() const { return size_t(cols()) * size_t(cy1 - cy0 + 1); }
    };
    // A run of one command's primitives binned by one task into a segment
    // of its own, grouped by cell: cell k of the command holds
    // [k == 0 ? base : ends[k - 1], ends[k]) of the segment's array. The
    // segment stays small enough to be written in the cache, and the runs
    // follow each other in drawing order.
    struct Unit {
        uint32_t command = 0;
        int64_t begin = 0, end = 0;
        size_t ends = 0;  // localCells() entries in Plan::ends: counts, then ends
        uint32_t base = 0;
        // Dots of point commands are made once, by the counting pass, into
        // Plan::made from here on (when there is room; kNotMade otherwise).
        size_t made = kNotMade;
        bool overflow = false;  // more cell visits than the bins may hold
    };
    // A command as one cell sees it.
    struct Entry {
        uint32_t command = 0;
        uint32_t cell = 0;  // local cell index of a binned command
    };

    bool scanAll = false;
    std::vector<Cmd> cmds;
    std::vector<Unit> units;
    std::vector<uint32_t> ends;
    std::vector<uint32_t> items;
    std::vector<Dot> dots;
    std::vector<Dot> made;  // x0 == x1 marks a dot that draws nothing
    std::vector<uint32_t> cellFirst;  // cell c sees entries[cellFirst[c] ... cellFirst[c + 1])
    std::vector<Entry> entries;
    std::vector<uint64_t> cost;
    std::vector<uint32_t> order;

    size_t capacityBytes() const {
        return cmds.capacity() * sizeof(Cmd) + units.capacity() * sizeof(Unit) + ends.capacity() * 4 +
               items.capacity() * 4 + (dots.capacity() + made.capacity()) * sizeof(Dot) +
               cellFirst.capacity() * 4 + entries.capacity() * sizeof(Entry) + cost.capacity() * 8 +
               order.capacity() * 4;
    }
};

// Steps of a frame that run one after another, each a number of independent
// tasks followed by a short step on one thread, run by up to workerCount()
// threads in one parallel region. A pool thread that starts late (waking a
// thread can take milliseconds on a busy machine) joins whatever step is
// current instead of holding up a fresh region per step, and the thread that
// finishes a step's last task runs the step's closing part at once.
class Phases {
public:
    void add(size_t tasks, std::function<void(size_t)> task, std::function<void()> close) {
        // Each step gets one empty task more, so that its closing part runs
        // even when it has no tasks.
        steps_.push_back(Step{tasks + 1, std::move(task), std::move(close)});
    }

    // Rethrows the first exception of a task or closing part; the steps after
    // it are then skipped.
    void run() {
        if (steps_.empty()) return;
        for (Step& s : steps_) {
            s.next.store(0, std::memory_order_relaxed);
            s.done.store(0, std::memory_order_relaxed);
        }
        current_.store(0, std::memory_order_relaxed);
        const size_t threads = std::max<size_t>(1, base::workerCount());
        if (threads == 1) {
            work();
        } else {
            base::concurrentFor(threads, [&](size_t) { work(); });
        }
        if (error_) std::rethrow_exception(error_);
    }

private:
    struct Step {
        size_t tasks;
        std::function<void(size_t)> task;
        std::function<void()> close;
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        Step(size_t n, std::function<void(size_t)> t, std::function<void()> c)
            : tasks(n), task(std::move(t)), close(std::move(c)) {}
        Step(Step&& o) noexcept : tasks(o.tasks), task(std::move(o.task)), close(std::move(o.close)) {}
    };

    void fail() {
        std::lock_guard<std::mutex> lock(errorMutex_);
        if (!error_) error_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
    }

    void work() {
        for (;;) {
            const size_t index = current_.load(std::memory_order_acquire);
            if (index >= steps_.size()) return;
            Step& step = steps_[index];
            const size_t i = step.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= step.tasks) {
                // Nothing left to take: the step's last tasks are running on
                // other threads. Sleep until the thread that finishes them
                // moves the frame on; spinning here took the processors those
                // tasks, and everything else on the machine, were waiting for.
                current_.wait(index, std::memory_order_acquire);
                continue;
            }
            if (i + 1 < step.tasks && !failed_.load(std::memory_order_relaxed)) {
                try {
                    step.task(i);
                } catch (...) {
                    fail();
                }
            }
            if (step.done.fetch_add(1, std::memory_order_acq_rel) + 1 == step.tasks) {
                size_t following = index + 1;
                try {
                    if (!failed_.load(std::memory_order_relaxed)) step.close();
                } catch (...) {
                    fail();
                }
                if (failed_.load(std::memory_order_relaxed)) following = steps_.size();
                current_.store(following, std::memory_order_release);
                current_.notify_all();
            }
        }
    }

    std::vector<Step> steps_;
    std::atomic<size_t> current_{0};
    std::atomic<bool> failed_{false};
    std::mutex errorMutex_;
    std::exception_ptr error_;
};

// Sets out the cells each command reaches and which commands are binned.
void planCommands(Plan& plan, const std::vector<Command>& commands, int32_t cellCols, int32_t cellRows) {
    plan.cmds.assign(commands.size(), Plan::Cmd{});
    plan.units.clear();
    plan.scanAll = false;
    size_t countCells = 0, made = 0;
    uint64_t entries = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        Plan::Cmd& p = plan.cmds[i];
        if (c.isClear) {
            p.cx0 = p.cy0 = 0;
            p.cx1 = cellCols - 1;
            p.cy1 = cellRows - 1;
            continue;
        }
        if (c.count <= 0 || !c.records || c.clip.empty()) continue;
        p.cx0 = c.clip.x0 / kCellCols;
        p.cy0 = c.clip.y0 / kCellRows;
        p.cx1 = (c.clip.x1 - 1) / kCellCols;
        p.cy1 = (c.clip.y1 - 1) / kCellRows;
        p.primitives = c.program == Program::point ? c.count : c.count / 3;
        entries += p.localCells();
        if (p.primitives < kBinFrom || p.localCells() < 2) continue;
        // Runs long enough that the counts of all runs stay well below the cap
        // when the command reaches very many cells.
        const int64_t most = int64_t(std::max<size_t>(1, (kMaxCounts / 4) / p.localCells()));
        const int64_t run = std::max(kUnitPrimitives, (p.primitives + most - 1) / most);
        const size_t runs = size_t((p.primitives + run - 1) / run);
        if (runs * p.localCells() > kMaxCounts - countCells) continue;  // scanned instead
        p.binned = true;
        p.unit0 = plan.units.size();
        const bool cache = c.program == Program::point && size_t(p.primitives) <= kMaxBinDots - made;
        for (int64_t b = 0; b < p.primitives; b += run) {
            plan.units.push_back({uint32_t(i), b, std::min(p.primitives, b + run), countCells, 0,
                                  cache ? made + size_t(b) : kNotMade});
            countCells += p.localCells();
        }
        if (cache) made += size_t(p.primitives);
        p.unit1 = plan.units.size();
    }
    if (entries > kMaxEntries) {
        plan.scanAll = true;
        plan.units.clear();
        countCells = made = 0;
        for (Plan::Cmd& p : plan.cmds) p.binned = false;
    }
    plan.ends.resize(countCells);
    plan.made.resize(made);
}

// Calls visit(localCell, dot) for each cell of the command a primitive
// reaches; `dot` is the dot of point commands and null otherwise. With a
// `slot`, the dot is made and kept there (Make) or taken from there (Take).
enum class Slot { none, make, take };
template <Slot slot, bool withColor, typename Visit>
void forCellsOf(const Command& c, const Plan::Cmd& p, double scaleX, double scaleY, int64_t i, Dot* kept,
                const Visit& visit) {
    Rect box;
    Dot made{};
    const Dot* dot = nullptr;
    if constexpr (slot == Slot::take) {
        if (kept->x0 == kept->x1 || !pixelBox(c, kept->x0, kept->y0, kept->x1, kept->y1, box)) return;
        dot = kept;
    } else if (c.program == Program::point) {
        const bool drawn = makeDot<withColor || slot == Slot::make>(c, scaleX, scaleY, i, made);
        if constexpr (slot == Slot::make) {
            *kept = made;
            if (!drawn) kept->x1 = kept->x0;
        }
        if (!drawn || !pixelBox(c, made.x0, made.y0, made.x1, made.y1, box)) return;
        dot = &made;
    } else if (!triangleBox(c, scaleX, scaleY, i, box)) {
        return;
    }
    const int32_t cx0 = box.x0 / kCellCols - p.cx0, cx1 = box.x1 / kCellCols - p.cx0;
    const int32_t cy0 = box.y0 / kCellRows - p.cy0, cy1 = box.y1 / kCellRows - p.cy0;
    const int32_t cols = p.cols();
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) visit(size_t(cy) * size_t(cols) + size_t(cx), dot);
    }
}

// Binning, in two passes over tasks with a step between them. Every cell's
// list keeps drawing order: the tasks cover consecutive runs of primitives,
// the cell reads their segments in that order, and each task writes its
// primitives in order.
//
// Counting pass of task u: its per-cell counts (and made dots).
void countUnit(Plan& plan, const std::vector<Command>& commands, size_t u) {
    const Plan::Unit& unit = plan.units[u];
    const Command& c = commands[unit.command];
    const Plan::Cmd& p = plan.cmds[unit.command];
    uint32_t* counts = plan.ends.data() + unit.ends;
    std::fill(counts, counts + p.localCells(), 0u);
    const double scaleX = c.vpW / double(c.tileW), scaleY = c.vpH / double(c.tileH);
    size_t visits = 0;
    auto count = [&](size_t cell, const Dot*) {
        ++counts[cell];
        ++visits;
    };
    for (int64_t i = unit.begin; i < unit.end && visits <= kMaxBinItems; ++i) {
        if (unit.made != kNotMade) {
            Dot* kept = plan.made.data() + unit.made + size_t(i - unit.begin);
            forCellsOf<Slot::make, true>(c, p, scaleX, scaleY, i, kept, count);
        } else {
            forCellsOf<Slot::none, false>(c, p, scaleX, scaleY, i, nullptr, count);
        }
    }
    plan.units[u].overflow = visits > kMaxBinItems;
}

// Between the passes, on one thread: which commands stay binned, and where
// each task writes.
void placeUnits(Plan& plan, const std::vector<Command>& commands) {
    size_t totalItems = 0, totalDots = 0;
    for (size_t i = 0; i < plan.cmds.size(); ++i) {
        Plan::Cmd& p = plan.cmds[i];
        if (!p.binned) continue;
        const size_t cells = p.localCells();
        size_t items = 0;
        bool overflow = false;
        for (size_t u = p.unit0; u < p.unit1; ++u) {
            const uint32_t* counts = plan.ends.data() + plan.units[u].ends;
            for (size_t k = 0; k < cells; ++k) items += counts[k];
            overflow = overflow || plan.units[u].overflow;
        }
        p.dots = commands[i].program == Program::point && !overflow && items <= kMaxBinDots - totalDots;
        size_t& total = p.dots ? totalDots : totalItems;
        if (overflow || items > kMaxBinItems - total) {
            p.binned = false;
            continue;
        }
        // Counts to write positions; the writing pass moves each to the end
        // of its cell's part.
        for (size_t u = p.unit0; u < p.unit1; ++u) {
            Plan::Unit& unit = plan.units[u];
            uint32_t* counts = plan.ends.data() + unit.ends;
            unit.base = uint32_t(total);
            for (size_t k = 0; k < cells; ++k) {
                const uint32_t n = counts[k];
                counts[k] = uint32_t(total);
                total += n;
            }
        }
    }
    plan.items.resize(totalItems);
    plan.dots.resize(totalDots);
}

// Writing pass of task u.
void scatterUnit(Plan& plan, const std::vector<Command>& commands, size_t u) {
    const Plan::Unit& unit = plan.units[u];
    const Command& c = commands[unit.command];
    const Plan::Cmd& p = plan.cmds[unit.command];
    if (!p.binned) return;
    uint32_t* next = plan.ends.data() + unit.ends;
    const double scaleX = c.vpW / double(c.tileW), scaleY = c.vpH / double(c.tileH);
    for (int64_t i = unit.begin; i < unit.end; ++i) {
        auto putDot = [&](size_t cell, const Dot* dot) { plan.dots[next[cell]++] = *dot; };
        auto putIndex = [&](size_t cell, const Dot*) { plan.items[next[cell]++] = uint32_t(i); };
        if (unit.made != kNotMade) {
            Dot* kept = plan.made.data() + unit.made + size_t(i - unit.begin);
            if (p.dots) {
                forCellsOf<Slot::take, true>(c, p, scaleX, scaleY, i, kept, putDot);
            } else {
                forCellsOf<Slot::take, false>(c, p, scaleX, scaleY, i, kept, putIndex);
            }
        } else if (p.dots) {
            forCellsOf<Slot::none, true>(c, p, scaleX, scaleY, i, nullptr, putDot);
        } else {
            forCellsOf<Slot::none, false>(c, p, scaleX, scaleY, i, nullptr, putIndex);
        }
    }
}

// The part of a unit's segment that cell k of its command holds.
std::pair<uint32_t, uint32_t> unitPart(const Plan& plan, const Plan::Unit& unit, uint32_t k) {
    const uint32_t* ends = plan.ends.data() + unit.ends;
    return {k == 0 ? unit.base : ends[k - 1], ends[k]};
}

// Lists, per cell, the commands that reach it in command order, and orders
// the cells by their estimated work, largest first, so that the heavy cells
// start early and the light ones fill the gaps at the end.
void listCells(Plan& plan, int32_t cellCols, size_t cells) {
    if (plan.scanAll) return;
    plan.cellFirst.assign(cells + 1, 0);
    plan.cost.assign(cells, 0);
    auto forEach = [&](const auto& visit) {
        for (size_t i = 0; i < plan.cmds.size(); ++i) {
            const Plan::Cmd& p = plan.cmds[i];
            for (int32_t cy = p.cy0; cy <= p.cy1; ++cy) {
                for (int32_t cx = p.cx0; cx <= p.cx1; ++cx) {
                    const size_t cell = size_t(cy) * size_t(cellCols) + size_t(cx);
                    uint64_t work = uint64_t(p.primitives);
                    uint32_t local = 0;
                    if (p.binned) {
                        local = uint32_t(size_t(cy - p.cy0) * size_t(p.cols()) + size_t(cx - p.cx0));
                        work = 0;
                        for (size_t u = p.unit0; u < p.unit1; ++u) {
                            const auto [first, last] = unitPart(plan, plan.units[u], local);
                            work += last - first;
                        }
                        if (work == 0) continue;
                    }
                    visit(cell, Plan::Entry{uint32_t(i), local}, work);
                }
            }
        }
    };
    forEach([&](size_t cell, const Plan::Entry&, uint64_t work) {
        ++plan.cellFirst[cell + 1];
        plan.cost[cell] += 16 + work;
    });
    std::partial_sum(plan.cellFirst.begin(), plan.cellFirst.end(), plan.cellFirst.begin());
    plan.entries.resize(plan.cellFirst[cells]);
    std::vector<uint32_t>& fill = plan.order;  // borrowed as fill positions until the sort
    fill.assign(plan.cellFirst.begin(), plan.cellFirst.end() - 1);
    forEach([&](size_t cell, const Plan::Entry& e, uint64_t) { plan.entries[fill[cell]++] = e; });
    plan.order.resize(cells);
    std::iota(plan.order.begin(), plan.order.end(), 0u);
    std::stable_sort(plan.order.begin(), plan.order.end(),
                     [&](uint32_t a, uint32_t b) { return plan.cost[a] > plan.cost[b]; });
}

}  // namespace

struct RasterScratch {
    Plan plan;
};

Rect cellArea(const Target& target, const Rect& r) {
    if (r.empty()) return {};
    Rect out;
    out.x0 = std::clamp(r.x0 / kCellCols * kCellCols, 0, target.width);
    out.y0 = std::clamp(r.y0 / kCellRows * kCellRows, 0, target.height);
    out.x1 = int32_t(std::clamp<int64_t>((int64_t(r.x1) + kCellCols - 1) / kCellCols * kCellCols, 0, target.width));
    out.y1 = int32_t(std::clamp<int64_t>((int64_t(r.y1) + kCellRows - 1) / kCellRows * kCellRows, 0, target.height));
    if (out.empty()) return {};
    return out;
}

Rect footprint(const Command& c) {
    if (c.isClear) return {};
    if (c.count <= 0 || !c.records || c.clip.empty()) return {};
    // Beyond this many primitives (a plot's events) the box costs more to
    // find than it saves.
    constexpr int64_t kMostScanned = int64_t(1) << 16;
    const int64_t primitives = c.program == Program::point ? c.count : c.count / 3;
    if (primitives > kMostScanned) return c.clip;
    const double scaleX = c.vpW / double(c.tileW), scaleY = c.vpH / double(c.tileH);
    Rect out;
    const auto add = [&](const Rect& box) {  // box inclusive
        out = united(out, {box.x0, box.y0, box.x1 + 1, box.y1 + 1});
    };
    for (int64_t i = 0; i < primitives; ++i) {
        Rect box;
        if (c.program == Program::point) {
            Dot dot{};
            if (makeDot<false>(c, scaleX, scaleY, i, dot) && pixelBox(c, dot.x0, dot.y0, dot.x1, dot.y1, box))
                add(box);
        } else if (triangleBox(c, scaleX, scaleY, i, box)) {
            add(box);
        }
    }
    return out;
}

void execute(Target& target, const std::vector<Command>& commands, uint8_t* resolveOut,
             const std::vector<Rect>* areas) {
    if (target.height < 1 || target.width < 1) return;
    if (commands.empty() && !resolveOut) return;
    // The cells of the areas, and the box round them.
    std::vector<uint8_t> marked;
    Rect box;
    if (areas) {
        for (const Rect& r : *areas) box = united(box, r);
        if (box.empty()) return;
    }
    const Rect* area = areas ? &box : nullptr;
    if (!target.scratch) target.scratch = std::make_shared<RasterScratch>();
    Plan& plan = target.scratch->plan;
    const int32_t cellCols = (target.width + kCellCols - 1) / kCellCols;
    const int32_t cellRows = (target.height + kCellRows - 1) / kCellRows;
    const size_t cells = size_t(cellCols) * size_t(cellRows);
    planCommands(plan, commands, cellCols, cellRows);
    // The cells of the area, inclusive; every cell without an area.
    int32_t ax0 = 0, ay0 = 0, ax1 = cellCols - 1, ay1 = cellRows - 1;
    if (area) {
        ax0 = area->x0 / kCellCols;
        ay0 = area->y0 / kCellRows;
        ax1 = (area->x1 - 1) / kCellCols;
        ay1 = (area->y1 - 1) / kCellRows;
        for (size_t i = 0; i < commands.size(); ++i) {
            if (!commands[i].isClear) continue;
            Plan::Cmd& p = plan.cmds[i];
            p.cx0 = ax0, p.cy0 = ay0, p.cx1 = ax1, p.cy1 = ay1;
        }
    }
    if (areas) {
        marked.assign(cells, 0);
        for (const Rect& r : *areas) {
            if (r.empty()) continue;
            for (int32_t cy = r.y0 / kCellRows; cy <= (r.y1 - 1) / kCellRows; ++cy)
                for (int32_t cx = r.x0 / kCellCols; cx <= (r.x1 - 1) / kCellCols; ++cx)
                    marked[size_t(cy) * size_t(cellCols) + size_t(cx)] = 1;
        }
    }
    const auto inArea = [&](int32_t cx, int32_t cy) {
        return areas ? marked[size_t(cy) * size_t(cellCols) + size_t(cx)] != 0 : true;
    };

    auto drawCell = [&](size_t n) {
        const uint32_t cell = plan.order[n];
        const int32_t cx = int32_t(cell % uint32_t(cellCols)), cy = int32_t(cell / uint32_t(cellCols));
        if (!inArea(cx, cy)) return;
        const Rect rect{cx * kCellCols, cy * kCellRows, std::min(target.width, (cx + 1) * kCellCols),
                        std::min(target.height, (cy + 1) * kCellRows)};
        CellRaster raster(target, rect);
        for (uint32_t e = plan.cellFirst[cell]; e < plan.cellFirst[cell + 1]; ++e) {
            const Plan::Entry& entry = plan.entries[e];
            const Plan::Cmd& p = plan.cmds[entry.command];
            if (!p.binned) {
                raster.run(commands[entry.command]);
                continue;
            }
            for (size_t u = p.unit0; u < p.unit1; ++u) {
                const auto [first, last] = unitPart(plan, plan.units[u], entry.cell);
                if (first == last) continue;
                if (p.dots) {
                    raster.runDots(commands[entry.command], plan.dots.data() + first, last - first);
                } else {
                    raster.run(commands[entry.command], plan.items.data() + first, last - first);
                }
            }
        }
        if (resolveOut) raster.resolveInto(resolveOut);
    };
    auto drawRow = [&](size_t row) {
        if (int32_t(row) < ay0 || int32_t(row) > ay1) return;
        const Rect rect{ax0 * kCellCols, int32_t(row) * kCellRows, std::min(target.width, (ax1 + 1) * kCellCols),
                        std::min(target.height, (int32_t(row) + 1) * kCellRows)};
        CellRaster raster(target, rect);
        for (const Command& c : commands) raster.run(c);
        if (resolveOut) raster.resolveInto(resolveOut);
    };

    Phases phases;
    if (plan.scanAll) {
        phases.add(size_t(cellRows), drawRow, [] {});
    } else {
        phases.add(
            plan.units.size(), [&](size_t u) { countUnit(plan, commands, u); },
            [&] { placeUnits(plan, commands); });
        phases.add(
            plan.units.size(), [&](size_t u) { scatterUnit(plan, commands, u); },
            [&] { listCells(plan, cellCols, cells); });
        phases.add(cells, drawCell, [] {});
    }
    phases.run();
    // A frame of many millions of dots leaves hundreds of megabytes of bins
    // behind; they are kept only up to a size worth keeping.
    if (plan.capacityBytes() > kKeptScratchBytes) plan = Plan{};
}

}  // namespace soft
