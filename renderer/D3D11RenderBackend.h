#pragma once
// The render backend over the native render device: the one device of the
// process, the handles of its buffers and textures, and window swap chains.
// Core code sees only RenderBackend; the glyph atlases see GlyphAtlasDevice;
// tile submission unwraps the handles again to draw them.
//
// Drawing (presenting, offscreen renders) uses the device's immediate
// context; the device serialises it, and the shell calls it from the UI
// thread. Frame glyphs are drawn from the UI glyph atlas in
// TileSubmission::frameTextColor.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/RenderBackend.h"
#include "native/QVNative.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/TileSubmission.h"

class WinGlyphAtlas;

// A device buffer; released with the last GPUBuffer copy holding it.
class D3D11Buffer final : public GPUResource {
public:
    D3D11Buffer(QVBuffer* ptr, int64_t stride) : ptr_(ptr), stride_(stride) {}
    ~D3D11Buffer() override { qvD3D11ReleaseBuffer(ptr_); }
    D3D11Buffer(const D3D11Buffer&) = delete;
    D3D11Buffer& operator=(const D3D11Buffer&) = delete;

    QVBuffer* ptr() const { return ptr_; }
    int64_t stride() const { return stride_; }

private:
    QVBuffer* const ptr_;
    const int64_t stride_;
};

// A device texture (RGBA or an 8-bit glyph atlas); released with the last
// GPUTexture copy holding it.
class D3D11Texture final : public GPUResource {
public:
    explicit D3D11Texture(QVTexture* ptr) : ptr_(ptr) {}
    ~D3D11Texture() override { qvD3D11ReleaseTexture(ptr_); }
    D3D11Texture(const D3D11Texture&) = delete;
    D3D11Texture& operator=(const D3D11Texture&) = delete;

    QVTexture* ptr() const { return ptr_; }

private:
    QVTexture* const ptr_;
};

class D3D11RenderBackend;

// One window's swap chain. It keeps the backend alive, so the device always
// outlives it.
class D3D11Swapchain final {
public:
    D3D11Swapchain(QVSwapchain* handle, std::shared_ptr<const D3D11RenderBackend> backend);
    ~D3D11Swapchain();
    D3D11Swapchain(const D3D11Swapchain&) = delete;
    D3D11Swapchain& operator=(const D3D11Swapchain&) = delete;

    // False for a side below 1 (the old buffers stay) or one the device
    // refuses.
    bool resize(int64_t width, int64_t height);

    // Clears the buffers to `clear` (straight RGBA), draws the tiles in order
    // (tile i clipped to scissors[i] when there is one) and hands the frame
    // to the window's surface. False when nothing new is shown: a tile that
    // cannot be represented or drawn, or a surface that refused the frame
    // (the previous frame then stays). An empty list shows the clear colour.
    bool presentTiles(std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, Float4 clear,
                      std::span<const std::optional<TileScissor>> scissors = {});

    // As presentTiles, but only the pixels that can differ from the frame the
    // last call of this function showed are drawn again: tile i is compared
    // with tile i of that frame (buffers and textures by identity, which the
    // kept frame holds alive, label atlases also by generation), and what a
    // changed tile covers in either frame is drawn anew. A frame with another
    // tile count, clear colour or UI atlas, and the first frame after a
    // resize or a plain presentTiles, are drawn whole.
    bool presentChangedTiles(std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, Float4 clear,
                             std::span<const std::optional<TileScissor>> scissors = {});

    // The box round the window pixels the last presentChangedTiles drew
    // again (x, y, w, h; w and h 0 when none), or nothing when it drew the
    // whole frame.
    std::optional<TileScissor> lastRedrawnRect() const { return lastRedrawn_; }

    QVSwapchain* handle() const { return handle_; }
    QVDevice* device() const;

private:
    // What presentChangedTiles compares the next frame with.
    struct ShownFrame {
        std::vector<PlacedTile> tiles;  // holds the device objects the records point to
        std::vector<QVPlotTile> records;
        std::vector<int64_t> labelGenerations;
        const WinGlyphAtlas* uiAtlas = nullptr;
        Float4 clear;
        int32_t width = 0;
        int32_t height = 0;
    };

    QVSwapchain* const handle_;
    const std::shared_ptr<const D3D11RenderBackend> backend_;
    std::optional<ShownFrame> shown_;
    std::optional<TileScissor> lastRedrawn_;
};

class D3D11RenderBackend final : public RenderBackend,
                                 public GlyphAtlasDevice,
                                 public std::enable_shared_from_this<D3D11RenderBackend> {
    struct Passkey {};

public:
    // Nothing when the device cannot be made (start-up then ends).
    static std::shared_ptr<D3D11RenderBackend> init();

    D3D11RenderBackend(Passkey, QVDevice* device) : device_(device) {}
    ~D3D11RenderBackend() override;
    D3D11RenderBackend(const D3D11RenderBackend&) = delete;
    D3D11RenderBackend& operator=(const D3D11RenderBackend&) = delete;

    // RenderBackend. Sizes beyond what the device takes (signed 32-bit
    // lengths, sides up to QV_MAX_TEXTURE_DIM) are refused like any other.
    std::optional<GPUBuffer> makeBuffer(const void* bytes, int64_t length, int64_t stride) override;
    std::optional<GPUTexture> makeTexture(std::span<const uint8_t> rgba, int64_t width, int64_t height) override;
    // The device draws from the block itself; the buffer holds it until
    // released.
    std::optional<GPUBuffer> adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                         int64_t stride) override;
    using RenderBackend::makeBuffer;

    // GlyphAtlasDevice.
    std::optional<GPUTexture> makeGlyphAtlasTexture(int64_t dim) override;
    void updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w, int64_t h,
                                const uint8_t* bytes, int64_t rowPitch) override;

    // A swap chain presenting into the window layer's surface, which must
    // outlive it. Nothing for a missing surface or a refused size.
    std::shared_ptr<D3D11Swapchain> makeSwapchain(const QVSurface* surface, int64_t width, int64_t height) const;

    // The tile list rendered offscreen into width x height RGBA bytes (rows
    // top to bottom, no padding). Nothing for an empty list, a side below 1,
    // a target larger than the device takes, a tile that cannot be
    // represented, or a failed draw. With a clear alpha of exactly 0 the
    // pixels come back in straight alpha.
    std::optional<std::vector<uint8_t>> renderTilesToRGBA(std::span<const PlacedTile> tiles,
                                                          const WinGlyphAtlas* uiAtlas, int64_t width,
                                                          int64_t height, Float4 clear,
                                                          std::span<const std::optional<TileScissor>> scissors = {});

    // One plot tile stretched over a width x height image (single sample, no
    // labels, no scissor). Nothing for a side below 1, a target larger than
    // the device takes, counts beyond 32 bits or a failed draw; the same
    // alpha rule as above.
    std::optional<std::vector<uint8_t>> renderTileImage(const PlotGPUData& data, const WinGlyphAtlas* uiAtlas,
                                                        int64_t width, int64_t height, Float4 clear);

    QVDevice* device() const { return device_; }

    // The device objects behind handles this backend made; null for handles
    // of any other backend.
    static QVBuffer* unwrap(const std::optional<GPUBuffer>& buffer);
    static QVTexture* unwrap(const std::optional<GPUTexture>& texture);

private:
    QVDevice* const device_;
};
