#pragma once
// Checks every icon set shares: colour runs in drawing order, the design box,
// scale linearity, and one pass of a whole set through the software
// rasteriser with each icon in a cell of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "native/QVNative.h"
#include "renderer/D3D11RenderBackend.h"

namespace IconTestSupport {

using Verts = std::vector<GeomVertexGPU>;
using Paint = std::function<void(Verts&, float x, float y, float s)>;

struct ColourRun {
    Float4 colour;
    size_t count;
};

inline size_t total(const std::vector<ColourRun>& runs) {
    size_t n = 0;
    for (const ColourRun& r : runs) n += r.count;
    return n;
}

inline Verts paint(const Paint& p, float x, float y, float s) {
    Verts v;
    p(v, x, y, s);
    return v;
}

// The icon's vertices at s = 1 are exactly the runs, colour by colour.
inline void expectColourRuns(const std::string& name, const Paint& p, const std::vector<ColourRun>& runs) {
    const Verts v = paint(p, 10, 20, 1);
    ASSERT_EQ(v.size(), total(runs)) << name;
    size_t at = 0;
    for (const ColourRun& run : runs) {
        const uint32_t want = GeomVertexGPU::packColor(run.colour);
        for (size_t i = 0; i < run.count; ++i, ++at) {
            ASSERT_EQ(v[at].packedColor, want) << name << " vertex " << at;
        }
    }
}

// Every vertex lies in [-1, extent] design units from the origin, at s = 1 and 2.
inline void expectInBox(const std::string& name, const Paint& p, float extent) {
    const float ox = 7, oy = 13;
    for (float s : {1.0f, 2.0f}) {
        for (const GeomVertexGPU& g : paint(p, ox, oy, s)) {
            ASSERT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y)) << name;
            EXPECT_GE(g.position.x, ox - s) << name << " s=" << s;
            EXPECT_LE(g.position.x, ox + extent * s) << name << " s=" << s;
            EXPECT_GE(g.position.y, oy - s) << name << " s=" << s;
            EXPECT_LE(g.position.y, oy + extent * s) << name << " s=" << s;
        }
    }
}

// Twice the scale puts every vertex twice as far from the origin: points and
// stroke widths both scale, and no step depends on the pixel size.
inline void expectScaleLinear(const std::string& name, const Paint& p) {
    const float ox = 31, oy = 17;
    const Verts one = paint(p, ox, oy, 1);
    const Verts two = paint(p, ox, oy, 2);
    ASSERT_EQ(one.size(), two.size()) << name;
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_NEAR(two[i].position.x, ox + 2 * (one[i].position.x - ox), 1e-3f) << name << " vertex " << i;
        EXPECT_NEAR(two[i].position.y, oy + 2 * (one[i].position.y - oy), 1e-3f) << name << " vertex " << i;
        EXPECT_EQ(two[i].packedColor, one[i].packedColor) << name << " vertex " << i;
    }
}

struct NamedPaint {
    std::string name;
    Paint paint;
};

// Draws each icon at s = 2 in a cell of `cell` pixels, cells `pitch` apart in
// `columns` columns, and checks that every icon inks at least `minInk` pixels
// of its own cell and nothing reaches the gutters between cells.
inline void expectWholeSetRasterises(const std::vector<NamedPaint>& icons, int cell, int pitch, int columns,
                                     int minInk) {
    testing::internal::CaptureStderr();
    auto backend = D3D11RenderBackend::init();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(backend);

    const float s = 2;
    const int rows = int((icons.size() + columns - 1) / columns);
    const int width = columns * pitch, height = rows * pitch;
    Verts all;
    for (size_t i = 0; i < icons.size(); ++i) {
        const float cx = float(int(i) % columns * pitch), cy = float(int(i) / columns * pitch);
        icons[i].paint(all, cx + 2 * s, cy + 2 * s, s);  // the box reaches 1 unit before the origin
    }
    for (const GeomVertexGPU& g : all) ASSERT_TRUE(std::isfinite(g.position.x) && std::isfinite(g.position.y));

    auto buffer = backend->makeBuffer(all);
    ASSERT_TRUE(buffer);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    const float clear[4] = {0, 0, 0, 0};
    ASSERT_EQ(qvD3D11RenderTileImage(backend->device(), nullptr, nullptr, 0, nullptr, 0, 1, nullptr, 0,
                                     D3D11RenderBackend::unwrap(buffer), int32_t(all.size()), nullptr, 0, nullptr,
                                     0, nullptr, 0, 0, nullptr, float(width), float(height), width, height, clear,
                                     rgba.data()),
              0);
    std::vector<int> inked(icons.size(), 0);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            if (rgba[(size_t(py) * width + px) * 4 + 3] == 0) continue;
            const bool inCell = px % pitch < cell && py % pitch < cell;
            ASSERT_TRUE(inCell) << "ink in the gutter at " << px << "," << py;
            const size_t index = size_t(py / pitch * columns + px / pitch);
            ASSERT_LT(index, icons.size());
            ++inked[index];
        }
    }
    for (size_t i = 0; i < icons.size(); ++i) EXPECT_GT(inked[i], minInk) << icons[i].name;
}

}  // namespace IconTestSupport
