#pragma once
// The interface through which the core turns vertex arrays and pixels into
// immutable GPU buffers and textures. The renderer implements it; tests use a
// recording implementation.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "VeziDova/plot/GPUVertex.h"

// Base of every backend's own buffer and texture objects. Releasing the last
// handle releases the device resource (from any thread).
class GPUResource {
public:
    virtual ~GPUResource() = default;
};

// An immutable buffer. Whoever draws it keeps the record count beside it; the
// count is never derived from byteLength.
struct GPUBuffer {
    std::shared_ptr<const GPUResource> handle;
    int64_t byteLength = 0;
};

// An immutable RGBA texture.
struct GPUTexture {
    std::shared_ptr<const GPUResource> handle;
    int64_t pixelWidth = 0;
    int64_t pixelHeight = 0;
};

template <typename T>
inline constexpr bool isGPURecord = std::is_same_v<T, GeomVertexGPU> || std::is_same_v<T, PointVertexGPU> ||
                                    std::is_same_v<T, GlyphVertexGPU> || std::is_same_v<T, AnnotGlyphVertex>;

// Implementations must allow both operations from several threads at once.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // Copies length bytes into a new buffer of stride-byte elements. Nothing
    // when length or stride is below 1 or the device refuses.
    virtual std::optional<GPUBuffer> makeBuffer(const void* bytes, int64_t length, int64_t stride) = 0;

    // A texture of 8-bit RGBA texels, rows of width·4 bytes, top row first.
    // Nothing when a side is below 1, when rgba does not hold exactly
    // width·height·4 bytes, or when the device refuses.
    virtual std::optional<GPUTexture> makeTexture(std::span<const uint8_t> rgba, int64_t width,
                                                  int64_t height) = 0;

    // One buffer for a whole record array; an empty array gives nothing and
    // never reaches the backend.
    template <typename T>
        requires isGPURecord<T>
    std::optional<GPUBuffer> makeBuffer(std::span<const T> records) {
        if (records.empty()) return std::nullopt;
        return makeBuffer(static_cast<const void*>(records.data()), int64_t(records.size() * sizeof(T)),
                          int64_t(sizeof(T)));
    }
    template <typename T>
        requires isGPURecord<T>
    std::optional<GPUBuffer> makeBuffer(const std::vector<T>& records) {
        return makeBuffer(std::span<const T>(records));
    }
};

// True when a texture of these sides fits the byte count exactly (computed
// without overflow).
bool textureSizeMatches(int64_t width, int64_t height, size_t byteCount);
