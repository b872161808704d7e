// The fixed glyph atlas of the plot tick labels: a short list of characters
// in "Arial", packed row by row into one coverage bitmap at start-up.
//
// The installed "Arial" substitute lacks characters the tick labels need
// (superscript zero and minus of logarithmic decades), and so does the CJK
// slot. A character neither has is drawn from the supplementary family when
// that is installed; otherwise it stays the "Arial" face's missing-glyph box.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "base/Checked.h"
#include "native/FontFaces.h"
#include "native/GlyphRaster.h"

extern "C" int32_t qvBuildUIGlyphAtlas(const char16_t* characters, int32_t count, int32_t dim, float fontSize,
                                       int32_t gap, uint8_t* bitmap, float* metrics) noexcept {
    if (!characters || !bitmap || !metrics || count <= 0 || dim <= 0 || !(fontSize > 0.0f) || gap < 0) return 1;
    // trunc(size + 0.5) whole pixels; a size under half a pixel still draws
    // at one pixel, and sizes beyond the rasteriser's range are refused.
    const auto rounded = base::checkedToInt32(static_cast<double>(fontSize) + 0.5);
    if (!rounded || *rounded > GlyphRaster::kMaxPixelSize) return 1;
    const int32_t px = std::max<int32_t>(*rounded, 1);
    try {
        const int64_t d = dim;
        std::memset(bitmap, 0, static_cast<size_t>(d * d));
        std::memset(metrics, 0, static_cast<size_t>(count) * 6 * sizeof(float));

        auto store = FontFaceStore::shared();
        auto font = SizedFace::make(store->slotFace(0, false, false), px, false, false);
        if (!font) return 1;
        // Opened on the first character that needs them.
        std::unique_ptr<SizedFace> fallback, supplement;
        bool fallbackTried = false, supplementTried = false;
        auto pick = [&](char16_t ch) -> std::pair<const SizedFace*, uint32_t> {
            if (const uint32_t gi = font->glyphIndex(ch)) return {font.get(), gi};
            if (!fallbackTried) {
                fallbackTried = true;
                if (auto face = store->slotFace(1, false, false)) fallback = SizedFace::make(face, px, false, false);
            }
            if (fallback) {
                if (const uint32_t gi = fallback->glyphIndex(ch)) return {fallback.get(), gi};
            }
            if (!supplementTried) {
                supplementTried = true;
                if (auto face = store->supplementFace(false, false)) {
                    supplement = SizedFace::make(face, px, false, false);
                }
            }
            if (supplement) {
                if (const uint32_t gi = supplement->glyphIndex(ch)) return {supplement.get(), gi};
            }
            return {font.get(), 0};
        };

        const int64_t g = gap;
        int64_t x = g;
        int64_t y = g;
        int64_t rowH = 0;
        for (int32_t i = 0; i < count; ++i) {
            // Each cell is drawn into the bitmap in place, so its outline may
            // be no larger than the bitmap itself.
            const auto [face, glyphId] = pick(characters[i]);
            RenderedGlyph glyph = face->render(glyphId, d * d);
            if (glyph.status < 0) continue;
            const int64_t w = std::max<int64_t>(glyph.status == 0 ? glyph.width : 0, 1);
            const int64_t h = std::max<int64_t>(glyph.status == 0 ? glyph.height : 0, 1);
            bool wrapped = false;
            if (g + x + w + 2 > d) {
                x = g;
                y = y + rowH + g;
                wrapped = true;
            }
            if (g + y + h + 2 > d) break;
            rowH = wrapped ? h + 2 : std::max(rowH, h + 2);
            if (glyph.status == 0) {
                const int64_t pitch = GlyphRaster::glyphPitch(glyph.width);
                for (int64_t row = 0; row < h; ++row) {
                    const uint8_t* src = glyph.levels.data() + row * pitch;
                    uint8_t* dst = bitmap + (y + 1 + row) * d + (x + 1);
                    for (int64_t col = 0; col < w; ++col) dst[col] = GlyphRaster::atlasCoverage(src[col]);
                }
            }
            float* m = metrics + static_cast<int64_t>(i) * 6;
            const float fd = static_cast<float>(d);
            m[0] = static_cast<float>(x) / fd;
            m[1] = static_cast<float>(y) / fd;
            m[2] = static_cast<float>(x + w + 2) / fd;
            m[3] = static_cast<float>(y + h + 2) / fd;
            m[4] = static_cast<float>(w + 2);
            m[5] = static_cast<float>(h + 2);
            x = x + w + 2 + g;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}
