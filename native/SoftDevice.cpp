// The software render device: creation, immutable buffers and textures, glyph
// atlases with rectangle uploads, and render targets.

#include <cstdio>
#include <cstring>
#include <new>

#include "native/SoftDevice.h"

namespace soft {

// The flush sends the line out at once, even where stderr has been given a buffer.
void logLine(const char* message) noexcept {
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A valid size is at least 1, so callers need only test for a negative result.
int64_t imageBytes(int64_t width, int64_t height, int64_t bytesPerTexel) {
    if (width < 1 || height < 1 || width > QV_MAX_TEXTURE_DIM || height > QV_MAX_TEXTURE_DIM) return -1;
    // Both sides are at most 2^14 and a texel at most 4 bytes: no overflow.
    return width * height * bytesPerTexel;
}

bool Target::allocate(int32_t w, int32_t h, int32_t s) {
    // The rasteriser's patternFor treats every count other than 4 and 2 as one sample, so with 3
    // the remaining samples of each pixel would be stored but never drawn.
    if (s != 1 && s != 2 && s != 4) return false;
    const int64_t pixels = imageBytes(w, h, 1);
    // Dividing the limit avoids multiplying the pixel count first. At 4 samples a pixel takes 16
    // bytes, so the limit in pixels is a sixteenth of the one in bytes.
    if (pixels < 0 || pixels > QV_MAX_TARGET_BYTES / (4 * int64_t(s))) return false;
    try {
        bytes.assign(size_t(pixels) * size_t(s) * 4, 0);
    } catch (const std::bad_alloc&) {
        // The size fields still describe the previous shape here; the empty vector is what tells
        // reuse that no memory stands behind them.
        bytes.clear();
        return false;
    }
    // Set only once the memory is there, so that after a success the fields and the length of
    // bytes agree.
    width = w;
    height = h;
    samples = s;
    return true;
}

bool Target::reuse(int32_t w, int32_t h, int32_t s) {
    // The emptiness test sends a target whose allocation failed, or one never allocated, back
    // through allocate even when the shape matches.
    if (w == width && h == height && s == samples && !bytes.empty()) return true;
    return allocate(w, h, s);
}

// The caller provides width * height * 4 bytes, whatever the sample count. CellRaster::resolveInto
// must round the same way, since execute may resolve a frame in its place.
void Target::resolveInto(uint8_t* out) const {
    const size_t pixels = size_t(width) * size_t(height);
    if (samples == 1) {
        std::memcpy(out, bytes.data(), pixels * 4);
        return;
    }
    const unsigned n = unsigned(samples);
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* src = bytes.data() + p * n * 4;
        for (unsigned c = 0; c < 4; ++c) {
            unsigned sum = 0;
            for (unsigned s = 0; s < n; ++s) sum += src[s * 4 + c];
            // Adding half the divisor rounds to nearest: samples 10, 10, 11 and 11 sum to 42, and
            // (42 + 2) / 4 gives 11 where plain division would give 10.
            out[p * 4 + c] = uint8_t((sum + n / 2) / n);
        }
    }
}

}  // namespace soft

int32_t QVDevice::chooseSampleCount() {
    // Zero means not chosen yet. A limit between the supported counts falls to the next lower one,
    // so 3 gives 2, and anything below 2 gives 1.
    if (sampleCount == 0) sampleCount = maxSamples >= 4 ? 4 : maxSamples >= 2 ? 2 : 1;
    return sampleCount;
}

extern "C" {

QVDevice* qvD3D11CreateDevice(void) noexcept {
    QVDevice* device = new (std::nothrow) QVDevice();
    if (!device) {
        soft::logLine("QVD3D11: device creation FAILED for both HARDWARE and WARP");
        return nullptr;
    }
    // There is no hardware driver here: the software rasteriser plays the
    // part of the WARP driver, at feature level 11_0.
    soft::logLine("QVD3D11: driver type = WARP (featureLevel=0xb000)");
    return device;
}

void qvD3D11DestroyDevice(QVDevice* device) noexcept { delete device; }

// Zero is returned for a null device and also for one whose count has not been chosen yet.
int32_t qvD3D11DeviceSampleCount(const QVDevice* device) noexcept { return device ? device->sampleCount : 0; }

void qvD3D11LimitSampleCountForTesting(QVDevice* device, int32_t maxSamples) noexcept {
    if (!device) return;
    std::lock_guard<std::mutex> lock(device->context);
    // Once a count has been chosen a new limit is ignored, so the count stays the same for the
    // device's life.
    if (device->sampleCount == 0) device->maxSamples = maxSamples;
}

namespace {

// As with Direct3D, a structured buffer holds whole records only.
bool bufferShapeOk(const QVDevice* device, const void* bytes, int32_t byteLength, int32_t stride) {
    // The stride is checked before the remainder is taken, so a zero stride never divides. With
    // stride 16, 48 bytes pass and 50 are refused.
    return device && bytes && byteLength >= 1 && stride >= 1 && byteLength % stride == 0;
}

}  // namespace

QVBuffer* qvD3D11CreateStructuredBuffer(QVDevice* device, const void* bytes, int32_t byteLength,
                                        int32_t stride) noexcept {
    if (!bufferShapeOk(device, bytes, byteLength, stride)) return nullptr;
    QVBuffer* buffer = new (std::nothrow) QVBuffer();
    if (!buffer) return nullptr;
    try {
        const auto* p = static_cast<const uint8_t*>(bytes);
        buffer->owned.assign(p, p + byteLength);
    } catch (const std::bad_alloc&) {
        delete buffer;
        return nullptr;
    }
    // Points into the vector's own storage, so it is taken after the copy, and owned must not be
    // resized afterwards.
    buffer->bytes = buffer->owned.data();
    buffer->size = buffer->owned.size();
    buffer->stride = stride;
    return buffer;
}

QVBuffer* qvD3D11AdoptStructuredBuffer(QVDevice* device, const void* bytes, int32_t byteLength, int32_t stride,
                                       void (*release)(void* context), void* context) noexcept {
    QVBuffer* buffer = bufferShapeOk(device, bytes, byteLength, stride) ? new (std::nothrow) QVBuffer() : nullptr;
    if (!buffer) {
        // The bytes are handed over even when the call fails: release runs here, and the caller
        // must not give them back a second time.
        if (release) release(context);
        return nullptr;
    }
    // Nothing is copied, so the memory must stay valid until release is called by the buffer's
    // destructor.
    buffer->bytes = static_cast<const uint8_t*>(bytes);
    buffer->size = size_t(byteLength);
    buffer->stride = stride;
    buffer->release = release;
    buffer->releaseContext = context;
    return buffer;
}

void qvD3D11ReleaseBuffer(QVBuffer* buffer) noexcept { delete buffer; }

int32_t qvD3D11SameBufferRecords(const QVBuffer* a, const QVBuffer* b, int32_t count) noexcept {
    // Identity is settled before the count is looked at, so two null pointers also compare equal.
    if (a == b) return 1;
    if (!a || !b || count < 0 || a->stride != b->stride || a->stride < 1) return 0;
    const uint64_t bytes = uint64_t(count) * uint64_t(a->stride);
    // A count reaching past either buffer yields 0 instead of a read beyond its end.
    if (bytes > a->size || bytes > b->size) return 0;
    // Records are compared as bytes, so floats 0.0 and -0.0 count as different. Zero records are
    // equal without touching memory.
    return bytes == 0 || std::memcmp(a->bytes, b->bytes, size_t(bytes)) == 0 ? 1 : 0;
}

namespace {

// Null texels ask for a zero-filled image; otherwise width * height texels are read from the
// pointer.
QVTexture* makeTexture(soft::Format format, int32_t width, int32_t height, const uint8_t* texels) noexcept {
    const int64_t perTexel = format == soft::Format::rgba8 ? 4 : 1;
    const int64_t size = soft::imageBytes(width, height, perTexel);
    if (size < 0) return nullptr;
    QVTexture* texture = new (std::nothrow) QVTexture();
    if (!texture) return nullptr;
    try {
        texture->texels =
            texels ? base::ByteBuffer::copyOf({texels, size_t(size)}) : base::ByteBuffer::zeroed(size_t(size));
    } catch (const std::bad_alloc&) {
        delete texture;
        return nullptr;
    }
    texture->format = format;
    texture->width = width;
    texture->height = height;
    return texture;
}

}  // namespace

QVTexture* qvD3D11CreateRGBATexture(QVDevice* device, const uint8_t* rgba, int32_t width, int32_t height) noexcept {
    // A null image has to be refused here, because makeTexture would take it as a request for a
    // blank texture.
    if (!device || !rgba) return nullptr;
    return makeTexture(soft::Format::rgba8, width, height, rgba);
}

void qvD3D11ReleaseTexture(QVTexture* texture) noexcept { delete texture; }

QVTexture* qvD3D11CreateGlyphAtlasTexture(QVDevice* device, int32_t dim) noexcept {
    if (!device) return nullptr;
    // Zero texels mean no coverage, so parts of the atlas not yet uploaded add nothing to a
    // blended glyph.
    return makeTexture(soft::Format::r8, dim, dim, nullptr);
}

void qvD3D11UpdateGlyphAtlasRegion(QVDevice* device, QVTexture* atlas, int32_t x, int32_t y, int32_t w, int32_t h,
                                   const uint8_t* bytes, int32_t rowPitch) noexcept {
    if (!device || !atlas || !bytes || w < 1 || h < 1) return;
    if (atlas->format != soft::Format::r8) return;
    // The texels live in memory here, so a rectangle outside the atlas would
    // write past it; such uploads are refused as a whole.
    if (x < 0 || y < 0 || int64_t(w) > int64_t(atlas->width) - x || int64_t(h) > int64_t(atlas->height) - y) return;
    if (rowPitch < w) return;
    std::lock_guard<std::mutex> lock(device->context);
    for (int32_t row = 0; row < h; ++row) {
        // Source rows lie rowPitch apart and atlas rows the atlas width apart. Only w bytes of
        // each are read, so the last source row needs no padding.
        std::memcpy(atlas->texels.data() + (size_t(y) + size_t(row)) * size_t(atlas->width) + size_t(x),
                    bytes + size_t(row) * size_t(rowPitch), size_t(w));
    }
}

int32_t qvD3D11ReadTexture(QVDevice* device, const QVTexture* texture, uint8_t* out, int64_t capacity) noexcept {
    if (!device || !texture || !out) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    // Too small a buffer is left untouched; there is no partial copy.
    if (capacity < int64_t(texture->texels.size())) return 1;
    std::memcpy(out, texture->texels.data(), texture->texels.size());
    return 0;
}

QVRenderTarget* qvD3D11CreateRenderTarget(QVDevice* device, int32_t width, int32_t height, int32_t samples) noexcept {
    if (!device) return nullptr;
    QVRenderTarget* target = new (std::nothrow) QVRenderTarget();
    if (!target) return nullptr;
    // Bad sizes and sample counts are refused by allocate, which otherwise leaves all samples
    // zero.
    if (!target->target.allocate(width, height, samples)) {
        delete target;
        return nullptr;
    }
    return target;
}

void qvD3D11ReleaseRenderTarget(QVRenderTarget* target) noexcept { delete target; }

int32_t qvD3D11ReadRenderTarget(QVDevice* device, const QVRenderTarget* target, uint8_t* out) noexcept {
    if (!device || !target || !out) return 1;
    // Held for the whole resolve, so that no draw under the same lock changes samples halfway
    // through.
    std::lock_guard<std::mutex> lock(device->context);
    target->target.resolveInto(out);
    return 0;
}

}  // extern "C"
