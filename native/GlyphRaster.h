#pragma once
// Inside the native glyph rasteriser: the pieces behind qvGlyphBaker* and
// qvBuildUIGlyphAtlas that are worth testing on their own (level conversions,
// the halo filter on a given bitmap) and a view into a baker's font cache.
// The core never includes this.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "native/QVNative.h"

class FontFace;
struct FT_SizeRec_;

namespace GlyphRaster {

// Pixel sizes outside this range are refused before FreeType sees them.
inline constexpr int32_t kMaxPixelSize = 4096;
// A baker keeps at most this many sized fonts; later ones serve one call.
inline constexpr int kFontCacheSize = 64;
inline constexpr int32_t kMinGlossRadius = 1;
inline constexpr int32_t kMaxGlossRadius = 160;

// Row pitch of a glyph bitmap: the width rounded up to a multiple of 4.
inline int64_t glyphPitch(int64_t width) { return (width + 3) & ~int64_t{3}; }

// FreeType's 256 coverage levels onto GDI's 65 (0...64), rounded.
inline uint8_t gdiLevel(uint8_t coverage) { return static_cast<uint8_t>((coverage * 64 + 127) / 255); }

// GDI's levels onto 0...255 as the atlases store them.
inline uint8_t atlasCoverage(uint8_t level) {
    const int v = (int{level} * 255) >> 6;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// The level curve of a halo for a spread (clamped to 0...1; NaN acts as 0):
// entry v is what blurred level v becomes.
std::array<uint8_t, 65> glossLevelCurve(float spread);

// Three passes of the separable box filter of width 2r + 1 over a w x h
// canvas of levels, in place.
void boxBlur3(std::vector<uint8_t>& canvas, int32_t w, int32_t h, int32_t radius);

struct GlossBitmap {
    uint32_t width = 0;
    uint32_t height = 0;
    float bearingX = 0;
    float top = 0;
};

// The halo of a glyph bitmap (levels 0...64, rows of `pitch` bytes) whose
// black box is boxW x boxH and sits at (originX, originY) from the pen. The
// radius is clamped to 1...160. Returns -1 when the canvas exceeds `capacity`
// bytes (nothing written), else 0 with the halo in `out`.
int32_t buildGloss(const uint8_t* glyph, int32_t boxW, int32_t boxH, int64_t pitch, float originX, float originY,
                   int32_t radius, float spread, uint8_t* out, int64_t capacity, GlossBitmap& result);

// Number of fonts a baker holds in its cache.
int cachedFontCount(const QVGlyphBaker* baker);

}  // namespace GlyphRaster

// One glyph as FreeType drew it, in GDI's terms: black box, origin from the
// pen (y up), whole-pixel advance, levels 0...64 in rows of glyphPitch(width).
struct RenderedGlyph {
    int32_t status = -1;  // 0 bitmap, 1 empty, -1 failure
    int32_t width = 0;
    int32_t height = 0;
    float originX = 0;
    float originY = 0;
    float advance = 0;
    std::vector<uint8_t> levels;
};

// A face at one pixel size (what a GDI font handle is to the rasteriser),
// with the bold and slant simulations the installed face needs. The size
// object is the face's, used and released only under the face's lock.
class SizedFace {
public:
    // Nothing when px lies outside 1...kMaxPixelSize or FreeType refuses.
    static std::unique_ptr<SizedFace> make(std::shared_ptr<const FontFace> face, int32_t px, bool embolden,
                                           bool oblique);
    ~SizedFace();
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;

    uint32_t glyphIndex(uint32_t codePoint) const;

    // Renders a glyph (an index past the face's glyphs draws glyph 0).
    // `limitBytes` is the caller's buffer size: outlines far larger than that
    // are refused without being rendered.
    RenderedGlyph render(uint32_t glyph, int64_t limitBytes) const;

private:
    SizedFace() = default;
    std::shared_ptr<const FontFace> face_;
    FT_SizeRec_* size_ = nullptr;
    bool embolden_ = false;
    bool oblique_ = false;
};
