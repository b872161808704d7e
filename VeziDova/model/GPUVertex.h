#pragma once
// The vertex records every producer of drawable geometry hands to the
// renderer. Their byte layouts are shared with the shader programs, so sizes,
// offsets and alignment are fixed to the byte and checked at compile time.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Two 32-bit floats (a position or texture coordinates).
struct Float2 {
    float x = 0;
    float y = 0;
    constexpr Float2() = default;
    constexpr Float2(float x_, float y_) : x(x_), y(y_) {}
    bool operator==(const Float2&) const = default;
};

// Straight (not premultiplied) RGBA, each channel in 0…1.
struct Float4 {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    constexpr Float4() = default;
    constexpr Float4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Float4&) const = default;
};

// One vertex of a flat-coloured triangle list; three consecutive records make
// one triangle. The colour is packed into 32 bits (red in the low byte).
struct alignas(8) GeomVertexGPU {
    Float2 position;
    uint32_t packedColor = 0;
    uint32_t pad = 0;  // the shader's pad word; never read

    GeomVertexGPU() = default;
    GeomVertexGPU(Float2 position_, Float4 rgba) : position(position_), packedColor(packColor(rgba)) {}
    GeomVertexGPU(Float2 position_, uint32_t packed) : position(position_), packedColor(packed) {}

    // Each channel below 1 becomes round-half-away(max(v, 0) · 255) in single
    // precision; 1 or more, and NaN, become 255.
    static uint32_t packColor(float r, float g, float b, float a);
    static uint32_t packColor(Float4 c) { return packColor(c.r, c.g, c.b, c.a); }
    static Float4 unpackColor(uint32_t packed);

    // The colour view: reading unpacks (byte · 1/255f); writing packs.
    Float4 color() const { return unpackColor(packedColor); }
    void setColor(Float4 c) { packedColor = packColor(c); }

    bool operator==(const GeomVertexGPU& o) const {
        return position == o.position && packedColor == o.packedColor;
    }
};
static_assert(sizeof(GeomVertexGPU) == 16 && alignof(GeomVertexGPU) == 8);
static_assert(offsetof(GeomVertexGPU, position) == 0 && offsetof(GeomVertexGPU, packedColor) == 8);

// One dot of a dot plot, drawn as an instance: a square of the per-draw point
// size centred on position.
struct alignas(16) PointVertexGPU {
    Float2 position;
    float pad[2] = {0, 0};  // opens the gap that aligns the colour to 16 bytes
    Float4 color;

    PointVertexGPU() = default;
    PointVertexGPU(Float2 position_, Float4 color_) : position(position_), color(color_) {}
    bool operator==(const PointVertexGPU& o) const { return position == o.position && color == o.color; }
};
static_assert(sizeof(PointVertexGPU) == 32 && alignof(PointVertexGPU) == 16);
static_assert(offsetof(PointVertexGPU, position) == 0 && offsetof(PointVertexGPU, color) == 16);

// One vertex of a glyph quad sampled from a single-channel coverage atlas and
// drawn in one colour given per draw.
struct alignas(8) GlyphVertexGPU {
    Float2 position;
    Float2 uv;  // 0…1, origin at the atlas's top-left

    GlyphVertexGPU() = default;
    GlyphVertexGPU(Float2 position_, Float2 uv_) : position(position_), uv(uv_) {}
    bool operator==(const GlyphVertexGPU&) const = default;
};
static_assert(sizeof(GlyphVertexGPU) == 16 && alignof(GlyphVertexGPU) == 8);
static_assert(offsetof(GlyphVertexGPU, position) == 0 && offsetof(GlyphVertexGPU, uv) == 8);

// One vertex of a glyph quad with its own straight RGBA colour (layout text,
// gloss halos).
struct alignas(16) AnnotGlyphVertex {
    Float2 position;
    Float2 uv;
    Float4 color;

    AnnotGlyphVertex() = default;
    AnnotGlyphVertex(Float2 position_, Float2 uv_, Float4 color_) : position(position_), uv(uv_), color(color_) {}
    bool operator==(const AnnotGlyphVertex&) const = default;
};
static_assert(sizeof(AnnotGlyphVertex) == 32 && alignof(AnnotGlyphVertex) == 16);
static_assert(offsetof(AnnotGlyphVertex, uv) == 8 && offsetof(AnnotGlyphVertex, color) == 16);

// Where one glyph sits in a static glyph atlas. A glyph with zero width or
// height was not rasterised.
struct GlyphMetrics {
    float u0 = 0;
    float v0 = 0;
    float u1 = 0;
    float v1 = 0;
    float width = 0;
    float height = 0;

    GlyphMetrics() = default;
    GlyphMetrics(float u0_, float v0_, float u1_, float v1_, float width_, float height_)
        : u0(u0_), v0(v0_), u1(u1_), v1(v1_), width(width_), height(height_) {}
    bool operator==(const GlyphMetrics&) const = default;
};
static_assert(sizeof(GlyphMetrics) == 24 && alignof(GlyphMetrics) == 4);

// The static atlas from which plot tick labels are drawn, built once at
// start-up.
namespace TickGlyphAtlasSpec {
// Digits, full stop, hyphen-minus, K, M, superscript digits 0–9 and the
// superscript minus: 25 characters, 44 bytes of UTF-8.
inline constexpr std::string_view glyphs = "0123456789.-KM⁰¹²³⁴⁵⁶⁷⁸⁹⁻";
inline constexpr int64_t dim = 512;
inline constexpr double fontSize = 28.0;
inline constexpr int64_t padding = 3;
}  // namespace TickGlyphAtlasSpec
