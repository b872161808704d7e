#pragma once
// A rasterised glyph as the tests of the glyph fallback compare them: what
// the baker drew for a code point, and what a face draws for one of its
// glyphs in the rasteriser's own terms.

#include <cstdint>
#include <memory>
#include <vector>

#include "native/FontFaces.h"
#include "native/GlyphRaster.h"
#include "native/QVNative.h"

namespace glyphtest {

struct Glyph {
    int32_t status = -9;
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Glyph&) const = default;
};

inline Glyph raster(QVGlyphBaker* b, uint32_t cp, int32_t px, int32_t style) {
    std::vector<uint8_t> buf(1 << 18, 0xAB);
    Glyph g;
    g.status = qvGlyphBakerRasterize(b, cp, px, style, buf.data(), static_cast<int32_t>(buf.size()), &g.w, &g.h,
                                     &g.ox, &g.oy, &g.adv);
    if (g.status == 0) g.bytes.assign(buf.begin(), buf.begin() + GlyphRaster::glyphPitch(g.w) * g.h);
    return g;
}

inline Glyph drawnBy(const std::shared_ptr<const FontFace>& face, uint32_t glyph, int32_t px,
                     bool syntheticBold = false, bool syntheticItalic = false) {
    Glyph g;
    auto font = SizedFace::make(face, px, syntheticBold, syntheticItalic);
    if (!font) return g;
    const RenderedGlyph r = font->render(glyph, int64_t{1} << 20);
    g.status = r.status;
    g.w = r.width;
    g.h = r.height;
    g.ox = r.originX;
    g.oy = r.originY;
    g.adv = r.advance;
    g.bytes = r.levels;
    return g;
}

struct BakerDeleter {
    void operator()(QVGlyphBaker* b) const { qvGlyphBakerDestroy(b); }
};

}  // namespace glyphtest
