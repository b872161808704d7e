#include "renderer/D3D11RenderBackend.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "renderer/WinGlyphAtlas.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool fitsInt32(int64_t v) { return v >= 0 && v <= kInt32Max; }

constexpr float kFrameTextColor[4] = {TileSubmission::frameTextColor.r, TileSubmission::frameTextColor.g,
                                      TileSubmission::frameTextColor.b, TileSubmission::frameTextColor.a};

// Bytes of a width x height RGBA read-back when the device can hold such a
// target at `samples` samples per pixel; nothing otherwise. Checked before
// the output is allocated, so a hostile size costs no memory.
std::optional<int64_t> readBackBytes(int64_t width, int64_t height, int32_t samples) {
    if (width < 1 || height < 1 || width > QV_MAX_TEXTURE_DIM || height > QV_MAX_TEXTURE_DIM) return std::nullopt;
    const int64_t bytes = width * height * 4;  // sides are at most 2^14: no overflow
    if (bytes > QV_MAX_TARGET_BYTES / std::max<int32_t>(samples, 1)) return std::nullopt;
    return bytes;
}

// The device's sample count, settled by an empty 1 x 1 render when no draw
// has chosen it yet (the first tile-list render chooses it anyway).
int32_t settledSampleCount(QVDevice* device) {
    if (qvD3D11DeviceSampleCount(device) == 0) {
        uint8_t pixel[4];
        const float clear[4] = {0, 0, 0, 0};
        qvD3D11RenderTilesToRGBA(device, nullptr, 0, nullptr, 0, 0, nullptr, 1, 1, clear, pixel);
    }
    const int32_t samples = qvD3D11DeviceSampleCount(device);
    return samples > 0 ? samples : 4;
}

std::optional<std::vector<uint8_t>> zeroedBytes(int64_t count) {
    try {
        return std::vector<uint8_t>(size_t(count), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

D3D11Swapchain::D3D11Swapchain(QVSwapchain* handle, std::shared_ptr<const D3D11RenderBackend> backend)
    : handle_(handle), backend_(std::move(backend)) {}

D3D11Swapchain::~D3D11Swapchain() { qvD3D11DestroySwapchain(handle_); }

QVDevice* D3D11Swapchain::device() const { return backend_->device(); }

bool D3D11Swapchain::resize(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || !fitsInt32(width) || !fitsInt32(height)) return false;
    return qvD3D11ResizeSwapchain(device(), handle_, int32_t(width), int32_t(height)) == 0;
}

bool D3D11Swapchain::presentTiles(std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, Float4 clear,
                                  std::span<const std::optional<TileScissor>> scissors) {
    const std::optional<std::vector<QVPlotTile>> records = TileSubmission::makeTileRecords(tiles, scissors);
    if (!records) return false;
    const TileSubmission::FrameAtlasBytes atlas = TileSubmission::frameAtlas(uiAtlas);
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    return qvD3D11PresentTiles(device(), handle_, records->data(), int32_t(records->size()), atlas.bytes,
                               atlas.width, atlas.height, kFrameTextColor, clearColor) == 0;
}

std::shared_ptr<D3D11RenderBackend> D3D11RenderBackend::init() {
    QVDevice* device = qvD3D11CreateDevice();
    if (!device) return nullptr;
    return std::make_shared<D3D11RenderBackend>(Passkey{}, device);
}

D3D11RenderBackend::~D3D11RenderBackend() { qvD3D11DestroyDevice(device_); }

std::optional<GPUBuffer> D3D11RenderBackend::makeBuffer(const void* bytes, int64_t length, int64_t stride) {
    if (!bytes || length < 1 || stride < 1 || !fitsInt32(length) || !fitsInt32(stride)) return std::nullopt;
    QVBuffer* buffer = qvD3D11CreateStructuredBuffer(device_, bytes, int32_t(length), int32_t(stride));
    if (!buffer) return std::nullopt;
    return GPUBuffer{std::make_shared<D3D11Buffer>(buffer, stride), length};
}

std::optional<GPUBuffer> D3D11RenderBackend::adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                                         int64_t stride) {
    if (!block || length < 1 || stride < 1 || !fitsInt32(length) || !fitsInt32(stride)) return std::nullopt;
    if (static_cast<uint64_t>(length) > block->size()) return std::nullopt;
    const std::byte* bytes = block->data();
    // The device gives the holder back through the release call, exactly
    // once, whether it takes the block or not.
    using Holder = std::shared_ptr<const RecordBlock>;
    auto* holder = new (std::nothrow) Holder(std::move(block));
    if (!holder) return std::nullopt;
    QVBuffer* buffer = qvD3D11AdoptStructuredBuffer(
        device_, bytes, int32_t(length), int32_t(stride), [](void* context) { delete static_cast<Holder*>(context); },
        holder);
    if (!buffer) return std::nullopt;
    return GPUBuffer{std::make_shared<D3D11Buffer>(buffer, stride), length};
}

std::optional<GPUTexture> D3D11RenderBackend::makeTexture(std::span<const uint8_t> rgba, int64_t width,
                                                          int64_t height) {
    if (!textureSizeMatches(width, height, rgba.size())) return std::nullopt;
    if (width > QV_MAX_TEXTURE_DIM || height > QV_MAX_TEXTURE_DIM) return std::nullopt;
    QVTexture* texture = qvD3D11CreateRGBATexture(device_, rgba.data(), int32_t(width), int32_t(height));
    if (!texture) return std::nullopt;
    return GPUTexture{std::make_shared<D3D11Texture>(texture), width, height};
}

std::optional<GPUTexture> D3D11RenderBackend::makeGlyphAtlasTexture(int64_t dim) {
    if (dim < 1 || dim > QV_MAX_TEXTURE_DIM) return std::nullopt;
    QVTexture* texture = qvD3D11CreateGlyphAtlasTexture(device_, int32_t(dim));
    if (!texture) return std::nullopt;
    return GPUTexture{std::make_shared<D3D11Texture>(texture), dim, dim};
}

void D3D11RenderBackend::updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w,
                                                int64_t h, const uint8_t* bytes, int64_t rowPitch) {
    QVTexture* atlas = unwrap(texture);
    if (!atlas || !bytes) return;
    // Narrowing is safe once each value is known to fit; the device checks
    // the rectangle against the atlas itself.
    if (!fitsInt32(x) || !fitsInt32(y) || !fitsInt32(w) || !fitsInt32(h) || !fitsInt32(rowPitch)) return;
    qvD3D11UpdateGlyphAtlasRegion(device_, atlas, int32_t(x), int32_t(y), int32_t(w), int32_t(h), bytes,
                                  int32_t(rowPitch));
}

std::optional<std::vector<uint8_t>> D3D11RenderBackend::renderTilesToRGBA(
    std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, int64_t width, int64_t height, Float4 clear,
    std::span<const std::optional<TileScissor>> scissors) {
    if (tiles.empty() || width < 1 || height < 1) return std::nullopt;
    const std::optional<int64_t> bytes = readBackBytes(width, height, settledSampleCount(device_));
    if (!bytes) return std::nullopt;
    const std::optional<std::vector<QVPlotTile>> records = TileSubmission::makeTileRecords(tiles, scissors);
    if (!records) return std::nullopt;
    std::optional<std::vector<uint8_t>> out = zeroedBytes(*bytes);
    if (!out) return std::nullopt;
    const TileSubmission::FrameAtlasBytes atlas = TileSubmission::frameAtlas(uiAtlas);
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    if (qvD3D11RenderTilesToRGBA(device_, records->data(), int32_t(records->size()), atlas.bytes, atlas.width,
                                 atlas.height, kFrameTextColor, int32_t(width), int32_t(height), clearColor,
                                 out->data()) != 0)
        return std::nullopt;
    TileSubmission::unpremultiplyIfTransparent(*out, clear);
    return out;
}

std::optional<std::vector<uint8_t>> D3D11RenderBackend::renderTileImage(const PlotGPUData& data,
                                                                        const WinGlyphAtlas* uiAtlas, int64_t width,
                                                                        int64_t height, Float4 clear) {
    const std::optional<int64_t> bytes = readBackBytes(width, height, 1);
    if (!bytes) return std::nullopt;
    // The tile record gives the unwrapped layers and narrowed counts; its
    // viewport is the whole image.
    const std::optional<QVPlotTile> t =
        makeQVPlotTile(data, 0, 0, width, height, std::nullopt, std::nullopt);
    if (!t) return std::nullopt;
    const std::array<QVDensityVertex, 6> quad = TileSubmission::densityQuad(data.plotArea);
    const bool density = t->densityTex != nullptr;
    TileSubmission::FrameAtlasBytes atlas;
    if (data.frameGlyphBuffer) atlas = TileSubmission::frameAtlas(uiAtlas);
    if (!atlas.bytes) atlas = {};
    std::optional<std::vector<uint8_t>> out = zeroedBytes(*bytes);
    if (!out) return std::nullopt;
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    if (qvD3D11RenderTileImage(device_, t->densityTex, density ? quad.data() : nullptr, density ? 6 : 0,
                               t->pointBuf, t->pointCount, t->pointSizeCSS, t->polyBuf, t->polyCount, t->gateBuf,
                               t->gateCount, t->frameBuf, t->frameCount, t->glyphBuf, t->glyphCount, atlas.bytes,
                               atlas.width, atlas.height, kFrameTextColor, t->tileW, t->tileH, int32_t(width),
                               int32_t(height), clearColor, out->data()) != 0)
        return std::nullopt;
    TileSubmission::unpremultiplyIfTransparent(*out, clear);
    return out;
}

std::shared_ptr<D3D11Swapchain> D3D11RenderBackend::makeSwapchain(const QVSurface* surface, int64_t width,
                                                                  int64_t height) const {
    if (!surface || width < 1 || height < 1 || !fitsInt32(width) || !fitsInt32(height)) return nullptr;
    QVSwapchain* handle = qvD3D11CreateSwapchain(device_, surface, int32_t(width), int32_t(height));
    if (!handle) return nullptr;
    return std::make_shared<D3D11Swapchain>(handle, shared_from_this());
}

QVBuffer* D3D11RenderBackend::unwrap(const std::optional<GPUBuffer>& buffer) {
    if (!buffer) return nullptr;
    const auto* b = dynamic_cast<const D3D11Buffer*>(buffer->handle.get());
    return b ? b->ptr() : nullptr;
}

QVTexture* D3D11RenderBackend::unwrap(const std::optional<GPUTexture>& texture) {
    if (!texture) return nullptr;
    const auto* t = dynamic_cast<const D3D11Texture*>(texture->handle.get());
    return t ? t->ptr() : nullptr;
}
