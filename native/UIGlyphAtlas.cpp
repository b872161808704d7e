// The fixed glyph atlas of the plot tick labels: a short list of characters
// in "Arial", packed row by row into one coverage bitmap at start-up.
//
// The installed "Arial" substitute lacks characters the tick labels need
// (superscript zero and minus of logarithmic decades), and so does the CJK
// slot. A character neither has is drawn from the face the font layer's
// fallback names (the supplementary family first); a character no face has
// stays the "Arial" face's missing-glyph box.
//
// Tick labels place each cell centred on one line by the cell's own height,
// which knows nothing of baselines: a bare black box would put every glyph's
// middle at the middle of the digits, so the exponent of "10⁵" sank to
// mid-height and a full stop floated like a centred dot. A cell therefore
// keeps its glyph where that glyph sits against the baseline: it is widened
// with empty rows above or below until it is centred where the black box of
// "0" is, so centring it puts the glyph on the digits' baseline with its own
// bearing, whichever face drew it.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "base/Checked.h"
#include "native/FontFaces.h"
#include "native/GlyphRaster.h"

namespace {

// Rows of a cell that keeps its glyph's place against the baseline: `above`
// empty rows, then the glyph's h rows, then `below` empty rows.
struct CellRows {
    int64_t above = 0;
    int64_t below = 0;
};

// twiceCentre is twice the height above the baseline of the reference box's
// middle (top + bottom, so it stays whole); top is the glyph's top above the
// baseline. The rows span from the baseline-relative bottom lo to top hi with
// lo + hi = twiceCentre, taking in the glyph.
CellRows baselineRows(int64_t twiceCentre, int64_t top, int64_t h) {
    const int64_t bottom = top - h;
    // Twice the half height of the cell; of the same parity as twiceCentre,
    // so both ends are whole rows.
    const int64_t span = std::max(2 * top - twiceCentre, twiceCentre - 2 * bottom);
    const int64_t hi = (twiceCentre + span) / 2;
    const int64_t lo = (twiceCentre - span) / 2;
    return {hi - top, bottom - lo};
}

}  // namespace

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
        // Faces other than the slot's, opened on the first character that
        // needs them, by the family the font layer's fallback names.
        std::map<int32_t, std::unique_ptr<SizedFace>> others;
        auto pick = [&](char16_t ch) -> std::pair<const SizedFace*, uint32_t> {
            if (const uint32_t gi = font->glyphIndex(ch)) return {font.get(), gi};
            const GlyphSource src = store->glyphSource(0, false, false, ch);
            if (!src.face || src.glyph == 0) return {font.get(), 0};
            auto& sized = others[src.family];
            if (!sized) sized = SizedFace::make(src.face, px, false, false);
            if (!sized) return {font.get(), 0};
            return {sized.get(), src.glyph};
        };

        // The digits' middle above the baseline, doubled; none when the slot
        // face cannot draw "0" (cells are then the bare black boxes).
        std::optional<int64_t> twiceCentre;
        if (const uint32_t zeroGlyph = font->glyphIndex(u'0')) {
            const RenderedGlyph zero = font->render(zeroGlyph, d * d);
            if (zero.status == 0) {
                const auto top = static_cast<int64_t>(zero.originY);
                twiceCentre = 2 * top - zero.height;
            }
        }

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
            const int64_t inkH = std::max<int64_t>(glyph.status == 0 ? glyph.height : 0, 1);
            CellRows rows;
            if (glyph.status == 0 && twiceCentre) {
                rows = baselineRows(*twiceCentre, static_cast<int64_t>(glyph.originY), inkH);
            }
            const int64_t h = rows.above + inkH + rows.below;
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
                for (int64_t row = 0; row < inkH; ++row) {
                    const uint8_t* src = glyph.levels.data() + row * pitch;
                    uint8_t* dst = bitmap + (y + 1 + rows.above + row) * d + (x + 1);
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
