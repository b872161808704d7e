/*
 * Records buffers and textures by copying the caller's bytes into shared objects, which are both
 * listed in the backend and returned as handles. Calls are counted before they are checked, and
 * one mutex guards the counters, the lists and the refusal switch. The static lookups lead from a
 * handle back to the recorded object.
 */
#include "VeziDova/plot/RecordingRenderBackend.h"

#include "base/Checked.h"

bool textureSizeMatches(int64_t width, int64_t height, size_t byteCount) {
    // Signs are checked before the casts, since -1 would turn into a huge unsigned side. A 2 by 3
    // texture then needs 6 pixels, or exactly 24 bytes.
    if (width < 1 || height < 1) return false;
    auto pixels = base::checkedMul(uint64_t(width), uint64_t(height));
    if (!pixels) return false;
    auto bytes = base::checkedMul(*pixels, uint64_t(4));
    return bytes && *bytes == uint64_t(byteCount);
}

std::optional<GPUBuffer> RecordingRenderBackend::makeBuffer(const void* bytes, int64_t length, int64_t stride) {
    std::lock_guard lock(mutex_);
    ++bufferCalls_;
    // The length need not be a multiple of the stride: 10 bytes at stride 4 are recorded, and
    // records later returns nothing for them.
    if (refuse_ || length < 1 || stride < 1 || bytes == nullptr) return std::nullopt;
    auto buffer = std::make_shared<Buffer>();
    const auto* p = static_cast<const uint8_t*>(bytes);
    buffer->bytes.assign(p, p + length);
    buffer->stride = stride;
    // The list shares ownership, so the recorded bytes outlive the caller's handle.
    buffers_.push_back(buffer);
    return GPUBuffer{buffer, length};
}

std::optional<GPUTexture> RecordingRenderBackend::makeTexture(std::span<const uint8_t> rgba, int64_t width,
                                                              int64_t height) {
    std::lock_guard lock(mutex_);
    ++textureCalls_;
    if (refuse_ || !textureSizeMatches(width, height, rgba.size())) return std::nullopt;
    auto texture = std::make_shared<Texture>();
    texture->rgba.assign(rgba.begin(), rgba.end());
    texture->width = width;
    texture->height = height;
    textures_.push_back(texture);
    return GPUTexture{texture, width, height};
}

void RecordingRenderBackend::setRefuseAll(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

int64_t RecordingRenderBackend::bufferCalls() const {
    std::lock_guard lock(mutex_);
    return bufferCalls_;
}

int64_t RecordingRenderBackend::textureCalls() const {
    std::lock_guard lock(mutex_);
    return textureCalls_;
}

std::vector<std::shared_ptr<const RecordingRenderBackend::Buffer>> RecordingRenderBackend::buffers() const {
    std::lock_guard lock(mutex_);
    // Returns a copy of the list, so the caller can walk it while other threads add buffers.
    return buffers_;
}

std::vector<std::shared_ptr<const RecordingRenderBackend::Texture>> RecordingRenderBackend::textures() const {
    std::lock_guard lock(mutex_);
    return textures_;
}

const RecordingRenderBackend::Buffer* RecordingRenderBackend::contents(const GPUBuffer& buffer) {
    // The cast checks the object's type, so an empty handle gives null too. The pointer is
    // borrowed and lasts only while a handle or the backend's list holds the object.
    return dynamic_cast<const Buffer*>(buffer.handle.get());
}

const RecordingRenderBackend::Texture* RecordingRenderBackend::contents(const GPUTexture& texture) {
    return dynamic_cast<const Texture*>(texture.handle.get());
}
