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

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/RecordBlock.h"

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

    // A buffer of the first `length` bytes of a block the caller filled. A
    // backend whose buffers can live in host memory keeps the block as the
    // buffer's storage (no copy; the block is released with the buffer), and
    // the caller must not write it again; this default copies it through
    // makeBuffer. Nothing for a missing block, a length beyond it, and
    // whatever makeBuffer refuses.
    virtual std::optional<GPUBuffer> adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                                 int64_t stride) {
        if (!block || length < 1 || static_cast<uint64_t>(length) > block->size()) return std::nullopt;
        return makeBuffer(static_cast<const void*>(block->data()), length, stride);
    }

    // A buffer of the first `count` records of type T in a block, through
    // adoptBuffer. No records give nothing and never reach the backend.
    template <typename T>
        requires isGPURecord<T>
    std::optional<GPUBuffer> adoptRecords(std::shared_ptr<const RecordBlock> block, size_t count) {
        if (count == 0 || !block || count > block->size() / sizeof(T)) return std::nullopt;
        return adoptBuffer(std::move(block), static_cast<int64_t>(count * sizeof(T)), int64_t(sizeof(T)));
    }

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
