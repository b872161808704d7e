// The metafile's bitmaps as image objects: embedded JPEG and PNG files kept
// as they are, every other device-independent bitmap decoded to RGBA with
// its palette, masks, row order, alpha, transparent colour and source
// rectangle.

#include <algorithm>
#include <bit>
#include <cmath>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "base/Base64.h"

namespace {

constexpr uint32_t kBitBlt = 76;
constexpr uint32_t kStretchBlt = 77;
constexpr uint32_t kSetDIBitsToDevice = 80;
constexpr uint32_t kStretchDIBits = 81;
constexpr uint32_t kAlphaBlend = 114;
constexpr uint32_t kTransparentBlt = 116;

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;

// A decoded picture is held whole in memory; larger ones are skipped.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// The pixels as stored: RGBA rows top first.
std::optional<std::vector<uint8_t>> decodePixels(std::span<const uint8_t> info, std::span<const uint8_t> bits,
                                                 int64_t width, int64_t height, bool topDown) {
    const uint32_t biSize = emfU32(info, 0);
    const uint16_t bitCount = emfU16(info, 14);
    const uint32_t compression = emfU32(info, 16);
    const uint32_t clrUsed = emfU32(info, 32);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    if (compression != kBiRgb && compression != kBiBitfields) return std::nullopt;
    const bool bitfields = compression == kBiBitfields;
    const uint32_t redMask = bitfields ? emfU32(info, uint64_t(biSize)) : 0;
    const uint32_t greenMask = bitfields ? emfU32(info, uint64_t(biSize) + 4) : 0;
    const uint32_t blueMask = bitfields ? emfU32(info, uint64_t(biSize) + 8) : 0;

    std::vector<Rgb> palette;
    if (bitCount <= 8) {
        const uint64_t entries = clrUsed != 0 ? clrUsed : (uint64_t(1) << bitCount);
        const uint64_t at = uint64_t(biSize) + (bitfields ? 12 : 0);
        // Entries past the end of the bitmap info are left out (their indexes read black).
        const uint64_t fit = at <= info.size() ? std::min(entries, (info.size() - at) / 4) : 0;
        for (uint64_t i = 0; i < std::min<uint64_t>(fit, 256); ++i)
            palette.push_back(Rgb{info[at + 4 * i + 2], info[at + 4 * i + 1], info[at + 4 * i]});
    }

    const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    if (w * h > kMaxPixels) return std::nullopt;
    const uint64_t stride = (bitCount * w + 31) / 32 * 4;
    if (stride * h > bits.size()) return std::nullopt;

    std::vector<uint8_t> out(w * h * 4, 255);
    for (uint64_t row = 0; row < h; ++row) {
        const uint8_t* src = bits.data() + stride * (topDown ? row : h - 1 - row);
        uint8_t* dst = out.data() + row * w * 4;
        for (uint64_t col = 0; col < w; ++col, dst += 4) {
            if (bitCount <= 8) {
                uint32_t index = 0;
                if (bitCount == 1)
                    index = (src[col / 8] >> (7 - col % 8)) & 1;
                else if (bitCount == 4)
                    index = col % 2 == 0 ? src[col / 2] >> 4 : src[col / 2] & 0xF;
                else
                    index = src[col];
                const Rgb c = index < palette.size() ? palette[index] : Rgb{};
                dst[0] = c.r;
                dst[1] = c.g;
                dst[2] = c.b;
            } else if (bitCount == 16) {
                const uint32_t v = src[2 * col] | src[2 * col + 1] << 8;
                if (bitfields) {
                    dst[0] = emfBitfieldChannelWin(v, redMask);
                    dst[1] = emfBitfieldChannelWin(v, greenMask);
                    dst[2] = emfBitfieldChannelWin(v, blueMask);
                } else {
                    dst[0] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
                    dst[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
                    dst[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
                }
            } else if (bitCount == 24) {
                dst[0] = src[3 * col + 2];
                dst[1] = src[3 * col + 1];
                dst[2] = src[3 * col];
            } else {
                dst[0] = src[4 * col + 2];
                dst[1] = src[4 * col + 1];
                dst[2] = src[4 * col];
                dst[3] = src[4 * col + 3];
            }
        }
    }
    if (bitCount == 32) {
        bool anyAlpha = false;
        for (size_t i = 3; i < out.size() && !anyAlpha; i += 4) anyAlpha = out[i] != 0;
        if (!anyAlpha)
            for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    }
    return out;
}

std::optional<EmfSourceRect> sourceRect(EmfRecordBytes r, uint64_t xAt, uint64_t yAt, uint64_t cxAt, uint64_t cyAt) {
    const EmfSourceRect s{emfI32(r, xAt), emfI32(r, yAt), emfI32(r, cxAt), emfI32(r, cyAt)};
    if (s.cx < 1 || s.cy < 1) return std::nullopt;
    return s;
}

// The record's bitmap info and bits, both inside the record and not empty.
bool importRecordBitmap(EmfRecordBytes r, uint64_t bmiAt, uint64_t bitsAt, double x, double y, double w, double h,
                        std::optional<EmfSourceRect> source, std::optional<double> opacity, bool premultiplied,
                        std::optional<uint32_t> transparent) {
    const uint64_t offBmi = emfU32(r, bmiAt), cbBmi = emfU32(r, bmiAt + 4);
    const uint64_t offBits = emfU32(r, bitsAt), cbBits = emfU32(r, bitsAt + 4);
    if (cbBmi == 0 || cbBits == 0) return false;
    if (offBmi > r.size() || cbBmi > r.size() - offBmi || offBits > r.size() || cbBits > r.size() - offBits)
        return false;
    importEmfBitmapWin(r.subspan(offBmi, cbBmi), r.subspan(offBits, cbBits), x, y, w, h, source, opacity,
                       premultiplied, transparent);
    return true;
}

}  // namespace

uint8_t emfBitfieldChannelWin(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift);
    // A mask of all 32 bits would overflow the divisor; its top byte is the channel.
    if (bits >= 32) return static_cast<uint8_t>(value >> 24);
    const uint64_t maxValue = (uint64_t(1) << bits) - 1;
    const uint64_t channel = uint64_t((value & mask) >> shift);
    return static_cast<uint8_t>(std::min<uint64_t>(channel * 255 / maxValue, 255));
}

void importEmfBitmapWin(std::span<const uint8_t> info, std::span<const uint8_t> bits, double x, double y,
                        double width, double height, std::optional<EmfSourceRect> source,
                        std::optional<double> opacity, bool premultiplied, std::optional<uint32_t> transparentColor) {
    if (info.size() < 40) return;
    const int64_t biWidth = emfI32(info, 4);
    const int64_t biHeight = emfI32(info, 8);
    if (biWidth < 1 || biHeight == 0) return;
    const int64_t W = biWidth, H = std::abs(biHeight);
    const uint32_t compression = emfU32(info, 16);

    std::string url;
    double pxW = double(W), pxH = double(H);
    bool raw = false;
    if (compression == kBiJpeg || compression == kBiPng) {
        const uint64_t sizeImage = emfU32(info, 20);
        const uint64_t length = sizeImage != 0 && sizeImage < bits.size() ? sizeImage : bits.size();
        if (length < 1) return;
        url = std::string("data:") + (compression == kBiJpeg ? "image/jpeg" : "image/png") + ";base64," +
              base::base64Encode(bits.first(length));
    } else {
        std::optional<std::vector<uint8_t>> decoded = decodePixels(info, bits, W, H, biHeight < 0);
        if (!decoded) return;
        std::vector<uint8_t>& px = *decoded;
        if (premultiplied)
            for (size_t i = 0; i < px.size(); i += 4) {
                const unsigned a = px[i + 3];
                if (a == 0 || a == 255) continue;
                for (size_t k = 0; k < 3; ++k) px[i + k] = static_cast<uint8_t>(std::min(px[i + k] * 255u / a, 255u));
            }
        if (transparentColor) {
            const uint8_t tr = *transparentColor & 0xFF, tg = (*transparentColor >> 8) & 0xFF,
                          tb = (*transparentColor >> 16) & 0xFF;
            for (size_t i = 0; i < px.size(); i += 4)
                if (px[i] == tr && px[i + 1] == tg && px[i + 2] == tb) px[i + 3] = 0;
        }
        int64_t x0 = 0, y0 = 0, w2 = W, h2 = H;
        if (source) {
            x0 = std::clamp<int64_t>(source->x, 0, W - 1);
            y0 = std::clamp<int64_t>(source->y, 0, H - 1);
            w2 = std::max<int64_t>(std::min(source->cx, W - x0), 1);
            h2 = std::max<int64_t>(std::min(source->cy, H - y0), 1);
        }
        if (x0 != 0 || y0 != 0 || w2 != W || h2 != H) {
            std::vector<uint8_t> part(static_cast<size_t>(w2 * h2 * 4));
            for (int64_t row = 0; row < h2; ++row)
                std::copy_n(px.begin() + ((y0 + row) * W + x0) * 4, w2 * 4, part.begin() + row * w2 * 4);
            px = std::move(part);
        }
        url = makeCompactDataURL(px, w2, h2);
        pxW = double(w2);
        pxH = double(h2);
        raw = true;
    }

    const CGPoint p1 = emfMapPointWin(x, y);
    const CGPoint p2 = emfMapPointWin(x + width, y + height);
    Annotation a;
    a.type = "image";
    a.x = std::min(p1.x, p2.x);
    a.y = std::min(p1.y, p2.y);
    a.w = std::max(std::abs(p2.x - p1.x), 1.0);
    a.h = std::max(std::abs(p2.y - p1.y), 1.0);
    a.dataUrl = std::move(url);
    a.imgPxW = pxW;
    a.imgPxH = pxH;
    if (opacity && raw) a.opacity = *opacity;
    EmfImportContext& c = EmfImportContext::shared();
    c.zCounter += 1;
    a.z = c.zCounter;
    emfAppendAnnotationWin(std::move(a));
}

bool applyEmfBitmapRecordWin(EmfRecordBytes r) {
    const uint32_t type = emfU32(r, 0);
    const double x = emfI32(r, 24), y = emfI32(r, 28);
    switch (type) {
        case kBitBlt:
            if (r.size() >= 100)
                importRecordBitmap(r, 84, 92, x, y, emfI32(r, 32), emfI32(r, 36), std::nullopt, std::nullopt, false,
                                   std::nullopt);
            return true;
        case kStretchBlt:
            if (r.size() >= 108)
                importRecordBitmap(r, 84, 92, x, y, emfI32(r, 32), emfI32(r, 36), sourceRect(r, 44, 48, 100, 104),
                                   std::nullopt, false, std::nullopt);
            return true;
        case kSetDIBitsToDevice:
            if (r.size() >= 76)
                importRecordBitmap(r, 48, 56, x, y, emfI32(r, 40), emfI32(r, 44), std::nullopt, std::nullopt, false,
                                   std::nullopt);
            return true;
        case kStretchDIBits:
            if (r.size() >= 80)
                importRecordBitmap(r, 48, 56, x, y, emfI32(r, 72), emfI32(r, 76), sourceRect(r, 32, 36, 40, 44),
                                   std::nullopt, false, std::nullopt);
            return true;
        case kAlphaBlend: {
            if (r.size() < 108) return true;
            const uint8_t constantAlpha = r[42];
            const uint8_t format = r[43];
            const std::optional<double> opacity =
                constantAlpha / 255.0 < 0.999 ? std::optional<double>(constantAlpha / 255.0) : std::nullopt;
            importRecordBitmap(r, 84, 92, x, y, emfI32(r, 32), emfI32(r, 36), sourceRect(r, 44, 48, 100, 104),
                               opacity, format == AC_SRC_ALPHA, std::nullopt);
            return true;
        }
        case kTransparentBlt:
            if (r.size() >= 108)
                importRecordBitmap(r, 84, 92, x, y, emfI32(r, 32), emfI32(r, 36), sourceRect(r, 44, 48, 100, 104),
                                   std::nullopt, false, emfU32(r, 40));
            return true;
        default: return false;
    }
}
