#pragma once
// Small helpers for the render device tests: the vertex records as the
// device reads them, owned device objects, and pixel access.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "native/QVNative.h"

namespace softtest {

struct Geom {
    float x, y;
    uint32_t color;  // red in the low byte
    uint32_t pad = 0;
};
static_assert(sizeof(Geom) == 16);

struct Point {
    float x, y;
    float pad[2] = {0, 0};
    float r, g, b, a;
};
static_assert(sizeof(Point) == 32);

struct Glyph {
    float x, y, u, v;
};

struct AGlyph {
    float x, y, u, v;
    float r, g, b, a;
};
static_assert(sizeof(AGlyph) == 32);

constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Two triangles covering [x0, x1) x [y0, y1).
inline void addQuad(std::vector<Geom>& out, float x0, float y0, float x1, float y1, uint32_t color) {
    out.push_back({x0, y0, color});
    out.push_back({x1, y0, color});
    out.push_back({x0, y1, color});
    out.push_back({x1, y0, color});
    out.push_back({x1, y1, color});
    out.push_back({x0, y1, color});
}

struct DeviceDeleter {
    void operator()(QVDevice* d) const { qvD3D11DestroyDevice(d); }
};
struct BufferDeleter {
    void operator()(QVBuffer* b) const { qvD3D11ReleaseBuffer(b); }
};
struct TextureDeleter {
    void operator()(QVTexture* t) const { qvD3D11ReleaseTexture(t); }
};
struct TargetDeleter {
    void operator()(QVRenderTarget* t) const { qvD3D11ReleaseRenderTarget(t); }
};
struct SwapchainDeleter {
    void operator()(QVSwapchain* s) const { qvD3D11DestroySwapchain(s); }
};
using Device = std::unique_ptr<QVDevice, DeviceDeleter>;
using Buffer = std::unique_ptr<QVBuffer, BufferDeleter>;
using Texture = std::unique_ptr<QVTexture, TextureDeleter>;
using Target = std::unique_ptr<QVRenderTarget, TargetDeleter>;
using Swapchain = std::unique_ptr<QVSwapchain, SwapchainDeleter>;

inline Device makeDevice() {
    testing::internal::CaptureStderr();  // keep the driver line out of the test log
    Device d(qvD3D11CreateDevice());
    testing::internal::GetCapturedStderr();
    return d;
}

template <typename T>
Buffer makeBuffer(QVDevice* device, const std::vector<T>& records) {
    return Buffer(qvD3D11CreateStructuredBuffer(device, records.data(), int32_t(records.size() * sizeof(T)),
                                                int32_t(sizeof(T))));
}

using Pixel = std::array<uint8_t, 4>;

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    Pixel at(int32_t x, int32_t y) const {
        const uint8_t* p = bytes.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels whose colour equals `c`.
    int count(Pixel c) const {
        int n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) n += at(x, y) == c;
        return n;
    }
};

// A tile record with the viewport at (x, y) of w x h and a tile of the same
// size, everything else absent.
inline QVPlotTile tileAt(int32_t x, int32_t y, int32_t w, int32_t h) {
    QVPlotTile t{};
    t.tileW = float(w);
    t.tileH = float(h);
    t.vpX = x;
    t.vpY = y;
    t.vpW = w;
    t.vpH = h;
    t.plotAreaW = float(w);
    t.plotAreaH = float(h);
    t.pointSizeCSS = 1;
    return t;
}

inline Image renderTiles(QVDevice* device, const std::vector<QVPlotTile>& tiles, int32_t width, int32_t height,
                         const float clear[4], int32_t* result = nullptr, const uint8_t* atlas = nullptr,
                         int32_t atlasDim = 0, const float* textColor = nullptr) {
    Image img{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    const int32_t r = qvD3D11RenderTilesToRGBA(device, tiles.data(), int32_t(tiles.size()), atlas, atlasDim,
                                               atlasDim, textColor, width, height, clear, img.bytes.data());
    if (result) *result = r;
    return img;
}

}  // namespace softtest
