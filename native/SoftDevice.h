#pragma once
// Inside the software render device: the objects behind the opaque pointers
// of QVNative.h and the command list the tile functions record and the
// rasteriser runs. Only native/ includes this.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ByteBuffer.h"
#include "native/QVNative.h"

namespace soft {

// One line to standard error with the device's prefix.
void logLine(const char* message) noexcept;

enum class Format { rgba8, r8 };

// Bytes of a width x height image of `bytesPerTexel`, or -1 when a side is
// below 1 or above QV_MAX_TEXTURE_DIM.
int64_t imageBytes(int64_t width, int64_t height, int64_t bytesPerTexel);

struct RasterScratch;

// A render target: width x height pixels of `samples` RGBA8 samples, stored
// pixel by pixel ((y * width + x) * samples + s) * 4.
struct Target {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    std::vector<uint8_t> bytes;
    // The rasteriser's working memory, kept from frame to frame.
    std::shared_ptr<RasterScratch> scratch;

    // Refuses sides outside 1...QV_MAX_TEXTURE_DIM, sample counts other than
    // 1, 2 and 4 and sizes above QV_MAX_TARGET_BYTES; false also when memory
    // cannot be had.
    bool allocate(int32_t w, int32_t h, int32_t s);
    // As allocate, but a target that already has this size and sample count
    // keeps its memory and its old samples (for callers that clear it first:
    // fresh pages cost more than drawing into them).
    bool reuse(int32_t w, int32_t h, int32_t s);
    // The mean of each pixel's samples, rounded, as tight RGBA rows.
    void resolveInto(uint8_t* out) const;
};

// One level of a sampled image.
struct Level {
    const uint8_t* texels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

enum class Program { geometry, point, density, glyph, atlasGlyph };
enum class Filter { point, linear, trilinear };

// A half-open pixel rectangle.
struct Rect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The smallest rectangle that holds both; an empty one adds nothing.
inline Rect united(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// One recorded operation. Pointers refer to buffers, textures and host memory
// that stay alive until the list has run (the recording call runs it before
// it returns).
struct Command {
    bool isClear = false;
    float clearColor[4] = {0, 0, 0, 0};

    Program program = Program::geometry;
    bool blend = false;
    // Viewport in device pixels and the pixels writes are limited to
    // (viewport, scissor and target intersected).
    double vpX = 0, vpY = 0, vpW = 0, vpH = 0;
    Rect clip;
    float tileW = 1, tileH = 1;
    // Vertex records (or dots) and how many.
    const uint8_t* records = nullptr;
    int64_t count = 0;
    float pointSize = 0;
    float textColor[4] = {0, 0, 0, 0};
    Format textureFormat = Format::rgba8;
    Filter filter = Filter::point;
    std::vector<Level> levels;
};

// Runs the commands in order on the target, in cells of pixels over up to
// workerCount() threads. Every pixel sees the commands in the same order
// whatever the split, so the result does not depend on the worker count.
// With `resolveOut` each cell is then resolved into it as resolveInto does,
// while its samples are still in the cache. With `areas` (whole cells, see
// cellArea) only the cells inside them are cleared, drawn and resolved (in
// frames drawn by whole rows of cells, every cell of the box round them);
// the caller limits every command's clip to that box, and the other pixels
// keep what they held.
void execute(Target& target, const std::vector<Command>& commands, uint8_t* resolveOut = nullptr,
             const std::vector<Rect>* areas = nullptr);

// The smallest rectangle of whole cells of the target that holds `r`
// (clamped to the target; empty for an empty `r`).
Rect cellArea(const Target& target, const Rect& r);

// The pixels a command may write: the box of its primitives as the
// rasteriser finds them, within its clip; the clip itself for a command of
// very many primitives. Empty for a clear and for a command that draws
// nothing.
Rect footprint(const Command& c);

// The frame atlas of a tile-list call with its mip chain, made on first use
// and shared by every tile of the call.
class FrameAtlas {
public:
    FrameAtlas(const uint8_t* bytes, int32_t width, int32_t height) : bytes_(bytes), width_(width), height_(height) {}
    // The levels, or null when the atlas is missing or cannot be had.
    const std::vector<Level>* levels();

private:
    const uint8_t* bytes_;
    int32_t width_;
    int32_t height_;
    bool built_ = false;
    std::vector<std::vector<uint8_t>> storage_;
    std::vector<Level> levels_;
};

// Records a clear and the tiles with their label overlays; `quads` receives
// the density quads the commands point to. False when a tile cannot be
// drawn; the commands of the tiles (and layers) before it are kept.
bool recordTiles(std::vector<Command>& out, std::vector<QVDensityVertex>& quads, const Target& target,
                 const QVPlotTile* tiles, int32_t count, FrameAtlas& atlas, const float* textColor,
                 const float* clearColor);

}  // namespace soft

struct QVDevice {
    // Stands for the immediate context: held around every call that draws,
    // presents, reads back, resizes or updates an atlas.
    std::mutex context;
    int32_t sampleCount = 0;
    int32_t maxSamples = 4;
    // The target of the last offscreen render, kept for the next one of the
    // same size while it is no larger than kKeptOffscreenBytes.
    soft::Target offscreen;
    static constexpr int64_t kKeptOffscreenBytes = int64_t(160) << 20;

    // The count of the first use, then the same for the life of the device.
    int32_t chooseSampleCount();
};

// A structured buffer: records the device copied (owned), or bytes it was
// handed together with the call that gives them back (adopted).
struct QVBuffer {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    int32_t stride = 0;
    std::vector<uint8_t> owned;
    void (*release)(void* context) = nullptr;
    void* releaseContext = nullptr;

    QVBuffer() = default;
    ~QVBuffer() {
        if (release) release(releaseContext);
    }
    QVBuffer(const QVBuffer&) = delete;
    QVBuffer& operator=(const QVBuffer&) = delete;
};

struct QVTexture {
    soft::Format format = soft::Format::rgba8;
    int32_t width = 0;
    int32_t height = 0;
    // Immutable for RGBA textures; atlases change only under the context lock.
    base::ByteBuffer texels;
};

struct QVRenderTarget {
    soft::Target target;
};

struct QVSwapchain {
    QVSurface surface{};
    int32_t width = 0;
    int32_t height = 0;
    // Made by the first present at the current size, dropped on resize and on
    // a failed draw.
    std::unique_ptr<soft::Target> msaa;
    std::vector<uint8_t> frame;  // the resolved frame handed to the surface
    // The target and the frame hold one whole drawn frame at this size, so
    // that a present may draw part of them again.
    bool complete = false;
};
