#pragma once
// What the dynamic glyph atlas needs of the render device beyond the core's
// RenderBackend: one single-channel coverage texture whose rectangles are
// filled as new glyphs arrive. The render backend implements both
// interfaces; tests and tools use the recording device below.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "VeziDova/plot/RenderBackend.h"

class GlyphAtlasDevice {
public:
    virtual ~GlyphAtlasDevice() = default;

    // A dim x dim texture of 8-bit coverage, zero everywhere. Nothing when
    // dim is below 1 or the device refuses. Safe from any thread.
    virtual std::optional<GPUTexture> makeGlyphAtlasTexture(int64_t dim) = 0;

    // Copies the w x h rectangle whose top-left byte is `bytes` (rows
    // `rowPitch` bytes apart) to (x, y) of a texture this device made.
    // Rectangles that are empty or reach outside the texture change nothing.
    // Implementations serialise this with every other use of their drawing
    // context, so it may be called from worker threads.
    virtual void updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w, int64_t h,
                                        const uint8_t* bytes, int64_t rowPitch) = 0;
};

// A device that keeps every atlas texture's pixels in memory and records the
// rectangles uploaded to them.
class RecordingGlyphAtlasDevice final : public GlyphAtlasDevice {
public:
    struct Region {
        int64_t x = 0;
        int64_t y = 0;
        int64_t w = 0;
        int64_t h = 0;
        bool operator==(const Region&) const = default;
    };

    std::optional<GPUTexture> makeGlyphAtlasTexture(int64_t dim) override;
    void updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w, int64_t h,
                                const uint8_t* bytes, int64_t rowPitch) override;

    // Makes every later texture request fail as a refusing device would.
    void setRefuseTextures(bool refuse);

    // Uploads that changed a texture, in order, and those that were refused
    // (empty, outside the texture, or not this device's texture).
    std::vector<Region> regions() const;
    int64_t refusedRegionCount() const;
    int64_t textureCount() const;

    // The current pixels of a texture this device made; nothing otherwise.
    std::optional<std::vector<uint8_t>> pixels(const GPUTexture& texture) const;

private:
    struct Texture;
    Texture* find(const GPUTexture& texture) const;

    mutable std::mutex mutex_;
    bool refuse_ = false;
    int64_t refused_ = 0;
    std::vector<Region> regions_;
    std::vector<std::shared_ptr<Texture>> textures_;
};
