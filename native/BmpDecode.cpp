// BMP decoding by hand: core (OS/2 1.x) and Windows headers up to version 5,
// palette images of 1, 4 and 8 bits, 16 and 32 bits with or without bit-field
// masks, 24 bits; bottom-up and top-down rows. Run-length and embedded
// JPEG/PNG files are refused.

#include "native/QVImageDecode.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/Bytes.h"

namespace {

// The values of the header's compression field that are decoded; all others are refused.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// The file's integers are little-endian. Every caller checks its offsets
// against the size first; a read past the end would still give 0.
struct LittleEndianBytes {
    // A view of the caller's buffer, not a copy, so it must not outlive it.
    std::span<const uint8_t> b;

    uint16_t u16(uint64_t at) const { return base::read<uint16_t>(b, at, base::ByteOrder::little).value_or(0); }
    uint32_t u32(uint64_t at) const { return base::read<uint32_t>(b, at, base::ByteOrder::little).value_or(0); }
    int32_t i32(uint64_t at) const { return base::read<int32_t>(b, at, base::ByteOrder::little).value_or(0); }
};

// One colour channel described by a bit mask.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Finds where the channel sits: 0x03E0 has its lowest bit at 5 and 22 leading zeros, so shift
    // is 5 and bits is 32 - 22 - 5 = 5. A zero mask returns early with bits at 0, which marks the
    // channel as absent; otherwise the shift would be 32 and the bit count negative.
    explicit Channel(uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = 32 - std::countl_zero(m) - shift;
    }

    // Brings the channel to 0..255. Eight bits or more keep their top eight; fewer are scaled with
    // rounding, so 31 of 31 gives 255 and 16 of 31 gives (4080 + 15) / 31 = 132. A channel without
    // a mask yields the value of absent.
    uint8_t value(uint32_t px, uint8_t absent) const {
        if (bits == 0) return absent;
        const uint64_t v = (px & mask) >> shift;
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        const uint64_t maxV = (uint64_t{1} << bits) - 1;
        return static_cast<uint8_t>((v * 255 + maxV / 2) / maxV);
    }
};

// An inch is 0.0254 metres, so 3780 pixels per metre is about 96 dpi. Zero or negative values fall
// back to 96.
double dpiFromPixelsPerMetre(int32_t ppm) { return ppm > 0 ? ppm * 0.0254 : 96.0; }

}  // namespace

// Returns 1 and hands over a malloc'ed buffer that the caller must free: four bytes a pixel in the
// order red, green, blue, alpha, top row first, without row padding. Returns 0 for whatever it
// refuses; the outputs are written only after the last check, so they are then left untouched.
extern "C" int32_t qvBmpDecode(const uint8_t* bytes, int64_t count, uint8_t** pixels, int32_t* width,
                               int32_t* height, double* dpiX, double* dpiY) noexcept {
    if (!bytes || count < 1 || !pixels || !width || !height || !dpiX || !dpiY) return 0;
    const uint64_t size = static_cast<uint64_t>(count);
    // 18 bytes cover the 14-byte file header and the size field that opens the next header, which
    // are all that is read before the next check.
    if (size < 18 || bytes[0] != 'B' || bytes[1] != 'M') return 0;

    const LittleEndianBytes file{std::span<const uint8_t>(bytes, static_cast<size_t>(size))};
    const uint64_t dataOffset = file.u32(10);
    const uint64_t headerSize = file.u32(14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
        headerSize != 108 && headerSize != 124)
        return 0;
    if (14 + headerSize > size) return 0;
    constexpr uint64_t h = 14;  // the header, after the file header

    int64_t w = 0, rawHeight = 0;
    uint32_t bpp = 0, compression = kBiRgb, colorsUsed = 0;
    int32_t ppmX = 0, ppmY = 0;
    if (core) {
        // The core header has unsigned 16-bit dimensions, so its rows are always bottom-up. It has
        // no compression, resolution or colour count, and the defaults above stand.
        w = file.u16(h + 4);
        rawHeight = file.u16(h + 6);
        if (file.u16(h + 8) != 1) return 0;
        bpp = file.u16(h + 10);
    } else {
        w = file.i32(h + 4);
        rawHeight = file.i32(h + 8);
        if (file.u16(h + 12) != 1) return 0;
        bpp = file.u16(h + 14);
        compression = file.u32(h + 16);
        ppmX = file.i32(h + 24);
        ppmY = file.i32(h + 28);
        colorsUsed = file.u32(h + 32);
    }
    const bool topDown = rawHeight < 0;
    // The height is held in 64 bits, so negating even the lowest 32-bit value cannot overflow.
    const int64_t rows = topDown ? -rawHeight : rawHeight;
    if (w <= 0 || rows <= 0) return 0;
    // Both factors are at most 2^31, so the product fits in 64 bits and the comparison is exact.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(rows) > static_cast<uint64_t>(QV_IMAGE_MAX_PIXELS)) return 0;

    // The OS/2 2.x header numbers its compressions differently; only plain
    // pixels are the same in both.
    if (headerSize == 64 && compression != kBiRgb) return 0;
    const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (compression != kBiRgb && !bitfields) return 0;
    if (bitfields && bpp != 16 && bpp != 32) return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;

    // Masks: inside a header of version 2 or later, else right after it.
    uint32_t masks[4] = {0, 0, 0, 0};
    if (bitfields) {
        const uint64_t maskCount = compression == kBiAlphaBitfields ? 4 : 3;
        const uint64_t maskAt = 14 + 40;
        // After a 40-byte header the masks lie beyond the part already checked against the size,
        // so they need a check of their own.
        if (headerSize == 40 && maskAt + 4 * maskCount > size) return 0;
        for (uint64_t i = 0; i < maskCount; ++i) masks[i] = file.u32(maskAt + 4 * i);
        // Headers of 56 bytes and more have an alpha mask field at this place, which is read even
        // when the compression names only three masks.
        if (headerSize >= 56) masks[3] = file.u32(h + 52);
    } else if (bpp == 16) {
        // Five bits a channel with the top bit unused. The fourth mask stays 0, so the pixels come
        // out opaque.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        // Plain 32-bit pixels leave the top byte unused: no alpha.
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }

    // Palette.
    uint8_t palette[256][3] = {};
    uint32_t paletteCount = 0;
    if (bpp <= 8) {
        const uint32_t maxColors = 1u << bpp;
        // A count of 0 or one too large means the full palette, 16 entries at 4 bits. A smaller
        // count is kept, and pixels that point past it are drawn black.
        paletteCount = (colorsUsed == 0 || colorsUsed > maxColors) ? maxColors : colorsUsed;
        const uint64_t entrySize = core ? 3 : 4;
        const uint64_t paletteAt = 14 + headerSize;
        if (paletteAt + entrySize * paletteCount > size) return 0;
        for (uint32_t i = 0; i < paletteCount; ++i) {
            // Entries are stored blue, green, red, with a fourth unused byte except in core files.
            const uint8_t* e = bytes + paletteAt + entrySize * i;
            palette[i][0] = e[2];
            palette[i][1] = e[1];
            palette[i][2] = e[0];
        }
    }

    // Pixel rows: every row padded to 4 bytes; the last one may lack its padding.
    const uint64_t rowBits = static_cast<uint64_t>(w) * bpp;
    const uint64_t rowBytes = (rowBits + 7) / 8;
    // Five pixels at 24 bits make 120 bits: 15 bytes of data in a stride of 16.
    const uint64_t stride = ((rowBits + 31) / 32) * 4;
    // Must come before the subtraction below, which would wrap round for an offset past the end.
    if (dataOffset >= size) return 0;
    const uint64_t available = size - dataOffset;
    // Once this holds, every pixel read in the loop stays inside the file.
    if (stride * static_cast<uint64_t>(rows - 1) + rowBytes > available) return 0;

    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(rows) * 4));
    if (!out) return 0;

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int64_t y = 0; y < rows; ++y) {
        // Bottom-up files store the last row first, so output row 0 comes from file row rows - 1.
        const uint64_t fileRow = topDown ? static_cast<uint64_t>(y) : static_cast<uint64_t>(rows - 1 - y);
        const uint64_t rowAt = dataOffset + fileRow * stride;
        const uint8_t* src = bytes + rowAt;
        uint8_t* dst = out + static_cast<uint64_t>(y) * static_cast<uint64_t>(w) * 4;
        for (int64_t x = 0; x < w; ++x, dst += 4) {
            if (bpp <= 8) {
                const uint64_t bit = static_cast<uint64_t>(x) * bpp;
                const unsigned byte = src[bit / 8];
                // The leftmost pixel is in the highest bits. At 4 bits, x = 0 shifts by 4 and
                // takes the upper half of the byte; x = 1 shifts by 0 and takes the lower half.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                if (index < paletteCount) {
                    std::memcpy(dst, palette[index], 3);
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                dst[3] = 255;
            } else if (bpp == 24) {
                const uint8_t* p = src + x * 3;
                dst[0] = p[2];
                dst[1] = p[1];
                dst[2] = p[0];
                dst[3] = 255;
            } else {
                const uint64_t at = rowAt + static_cast<uint64_t>(x) * (bpp / 8);
                // The masks apply to the whole little-endian integer, so the pixel is read as one
                // number and not byte by byte.
                const uint32_t px = bpp == 16 ? file.u16(at) : file.u32(at);
                dst[0] = red.value(px, 0);
                dst[1] = green.value(px, 0);
                dst[2] = blue.value(px, 0);
                dst[3] = alpha.value(px, 255);
            }
        }
    }

    *pixels = out;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(rows);
    *dpiX = dpiFromPixelsPerMetre(ppmX);
    *dpiY = dpiFromPixelsPerMetre(ppmY);
    return 1;
}
