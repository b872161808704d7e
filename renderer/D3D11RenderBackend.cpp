#include "renderer/D3D11RenderBackend.h"

#include <limits>

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

bool fitsInt32(int64_t v) { return v >= 0 && v <= kInt32Max; }

}  // namespace

D3D11Swapchain::D3D11Swapchain(QVSwapchain* handle, std::shared_ptr<const D3D11RenderBackend> backend)
    : handle_(handle), backend_(std::move(backend)) {}

D3D11Swapchain::~D3D11Swapchain() { qvD3D11DestroySwapchain(handle_); }

QVDevice* D3D11Swapchain::device() const { return backend_->device(); }

bool D3D11Swapchain::resize(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || !fitsInt32(width) || !fitsInt32(height)) return false;
    return qvD3D11ResizeSwapchain(device(), handle_, int32_t(width), int32_t(height)) == 0;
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
