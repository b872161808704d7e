#pragma once
// A render backend that only keeps what it is given: every buffer's bytes and
// stride, every texture's pixels. Tests and developer tools read them back to
// compare geometry without a device.

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "VeziDova/plot/RenderBackend.h"

class RecordingRenderBackend : public RenderBackend {
public:
    struct Buffer : GPUResource {
        std::vector<uint8_t> bytes;
        int64_t stride = 0;
    };
    struct Texture : GPUResource {
        std::vector<uint8_t> rgba;
        int64_t width = 0;
        int64_t height = 0;
    };

    using RenderBackend::makeBuffer;
    std::optional<GPUBuffer> makeBuffer(const void* bytes, int64_t length, int64_t stride) override;
    std::optional<GPUTexture> makeTexture(std::span<const uint8_t> rgba, int64_t width, int64_t height) override;

    // Makes every later call fail as a refusing device would.
    void setRefuseAll(bool refuse);

    // Calls that reached the backend, refused ones included.
    int64_t bufferCalls() const;
    int64_t textureCalls() const;
    std::vector<std::shared_ptr<const Buffer>> buffers() const;
    std::vector<std::shared_ptr<const Texture>> textures() const;

    // The backend object behind a handle this backend made; null for any
    // other handle.
    static const Buffer* contents(const GPUBuffer& buffer);
    static const Texture* contents(const GPUTexture& texture);

    // The records of a buffer of T, or nothing when the buffer does not hold
    // T records.
    template <typename T>
    static std::optional<std::vector<T>> records(const std::optional<GPUBuffer>& buffer) {
        if (!buffer) return std::vector<T>{};
        const Buffer* b = contents(*buffer);
        if (!b || b->stride != int64_t(sizeof(T)) || b->bytes.size() % sizeof(T) != 0) return std::nullopt;
        std::vector<T> out(b->bytes.size() / sizeof(T));
        std::memcpy(static_cast<void*>(out.data()), b->bytes.data(), b->bytes.size());
        return out;
    }

private:
    mutable std::mutex mutex_;
    bool refuse_ = false;
    int64_t bufferCalls_ = 0;
    int64_t textureCalls_ = 0;
    std::vector<std::shared_ptr<const Buffer>> buffers_;
    std::vector<std::shared_ptr<const Texture>> textures_;
};
