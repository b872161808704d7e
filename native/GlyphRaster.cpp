// The glyph rasteriser: FreeType outlines turned into GDI-style grey bitmaps
// (65 levels, rows padded to 4 bytes, black-box metrics), and the halo filter
// built on them.
//
// Faces are shared with the rest of the font layer, so each use happens under
// the face's lock, on a size object of our own that is made current only for
// that use: nobody else's pixel size is ever disturbed, and nobody disturbs
// ours.

#include "native/GlyphRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include "native/FontFaces.h"

// ---------------------------------------------------------------------------
// Sized faces

SizedFace::~SizedFace() {
    if (size_) {
        auto a = face_->access();
        FT_Done_Size(size_);
    }
    face_->unpin();
}

std::unique_ptr<SizedFace> SizedFace::make(std::shared_ptr<const FontFace> face, int32_t px, bool embolden,
                                           bool oblique) {
    if (!face || px < 1 || px > GlyphRaster::kMaxPixelSize) return nullptr;
    std::unique_ptr<SizedFace> s(new SizedFace());
    s->face_ = std::move(face);
    s->embolden_ = embolden;
    s->oblique_ = oblique;
    // The size lives in FreeType's face, which must stay open as long.
    s->face_->pin();
    auto a = s->face_->access();
    FT_Face f = a.face();
    FT_Size size = nullptr;
    if (!f || FT_New_Size(f, &size) != 0) return nullptr;
    FT_Size previous = f->size;
    bool ok = FT_Activate_Size(size) == 0 && FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(px)) == 0;
    FT_Activate_Size(previous);
    if (!ok) {
        FT_Done_Size(size);
        return nullptr;
    }
    s->size_ = size;
    return s;
}

uint32_t SizedFace::glyphIndex(uint32_t codePoint) const { return face_->glyphIndex(codePoint); }

namespace {

// Makes a size current for the length of one use and puts the face's own one
// back afterwards.
class ActiveSize {
public:
    ActiveSize(FT_Face face, FT_Size size) : previous_(face->size) { ok_ = FT_Activate_Size(size) == 0; }
    ~ActiveSize() { FT_Activate_Size(previous_); }
    ActiveSize(const ActiveSize&) = delete;
    ActiveSize& operator=(const ActiveSize&) = delete;
    bool ok() const { return ok_; }

private:
    FT_Size previous_;
    bool ok_ = false;
};

// An outline whose box is far beyond any buffer a caller offers is refused
// before FreeType renders it, so a hostile font cannot make us allocate a
// bitmap of its choosing. The bound is loose enough never to refuse a glyph
// whose bitmap would fit the caller's buffer.
int64_t renderBound(int64_t limitBytes) {
    return std::clamp<int64_t>(limitBytes, 0, int64_t{1} << 40) * 4 + 65536;
}

bool outlineTooLarge(const FT_BBox& box, int64_t limitBytes) {
    const int64_t w = ((int64_t{box.xMax} + 63) >> 6) - (int64_t{box.xMin} >> 6) + 2;
    const int64_t h = ((int64_t{box.yMax} + 63) >> 6) - (int64_t{box.yMin} >> 6) + 2;
    if (w > 0x7FFF || h > 0x7FFF) return true;
    return w * h > renderBound(limitBytes);
}

}  // namespace

RenderedGlyph SizedFace::render(uint32_t glyph, int64_t limitBytes) const {
    RenderedGlyph r;
    auto a = face_->access();
    FT_Face f = a.face();
    ActiveSize active(f, size_);
    if (!active.ok()) return r;
    if (glyph >= static_cast<uint32_t>(f->num_glyphs)) glyph = 0;
    if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return r;
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return r;
    // What Windows does for a weight or slant the family was not installed in.
    if (oblique_) FT_GlyphSlot_Oblique(slot);
    if (embolden_) FT_GlyphSlot_Embolden(slot);

    // The advance is a whole number of pixels, kept to a signed 16-bit value
    // as the Windows glyph metrics hold it.
    const int64_t adv = (static_cast<int64_t>(slot->advance.x) + 32) >> 6;
    r.advance = static_cast<float>(std::clamp<int64_t>(adv, -32768, 32767));

    if (slot->outline.n_points == 0 || slot->outline.n_contours == 0) {
        r.status = 1;
        return r;
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if (outlineTooLarge(box, limitBytes)) {
        r.status = -1;
        return r;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return r;
    const FT_Bitmap& bm = slot->bitmap;
    r.originX = static_cast<float>(slot->bitmap_left);
    r.originY = static_cast<float>(slot->bitmap_top);
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) {
        r.status = 1;
        return r;
    }
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return r;
    r.width = static_cast<int32_t>(bm.width);
    r.height = static_cast<int32_t>(bm.rows);
    const int64_t pitch = GlyphRaster::glyphPitch(r.width);
    const int64_t bytes = pitch * r.height;
    if (bytes > renderBound(limitBytes)) {
        r.status = -1;
        return r;
    }
    r.levels.assign(static_cast<size_t>(bytes), 0);
    const int64_t srcPitch = bm.pitch < 0 ? -int64_t{bm.pitch} : int64_t{bm.pitch};
    for (int32_t y = 0; y < r.height; ++y) {
        // A negative pitch stores the bottom row first.
        const int64_t srcRow = bm.pitch < 0 ? (r.height - 1 - y) : y;
        const uint8_t* src = bm.buffer + srcRow * srcPitch;
        uint8_t* dst = r.levels.data() + y * pitch;
        for (int32_t x = 0; x < r.width; ++x) dst[x] = GlyphRaster::gdiLevel(src[x]);
    }
    r.status = 0;
    return r;
}

// ---------------------------------------------------------------------------
// The baker

struct QVGlyphBaker {
    struct Entry {
        int64_t key = 0;
        std::unique_ptr<SizedFace> font;
    };
    std::vector<Entry> fonts;
};

namespace {

// A sized font is one face (a slot or a fallback family) at one pixel size in
// one style.
int64_t fontKey(int32_t px, int32_t style, int32_t family) {
    return (int64_t{family} << 20) | (int64_t{px} << 3) | (style & 7);
}

// The font of the baker's cache that draws `source`, or a one-call font held
// by `spill` when the cache is full.
const SizedFace* bakerFont(QVGlyphBaker& baker, int32_t px, int32_t style, const GlyphSource& source,
                           std::unique_ptr<SizedFace>& spill) {
    if (px < 1 || px > GlyphRaster::kMaxPixelSize || !source.face) return nullptr;
    const int64_t key = fontKey(px, style, source.family);
    for (const auto& e : baker.fonts) {
        if (e.key == key) return e.font.get();
    }
    auto font = SizedFace::make(source.face, px, source.syntheticBold, source.syntheticItalic);
    if (!font) return nullptr;
    if (static_cast<int>(baker.fonts.size()) < GlyphRaster::kFontCacheSize) {
        baker.fonts.push_back({key, std::move(font)});
        return baker.fonts.back().font.get();
    }
    spill = std::move(font);
    return spill.get();
}

constexpr size_t kMaxFaceNameLength = 1024;

std::unique_ptr<SizedFace> namedFont(const char16_t* faceName, int32_t px) {
    size_t n = 0;
    while (n < kMaxFaceNameLength && faceName[n] != u'\0') ++n;
    if (n == 0 || n == kMaxFaceNameLength) return nullptr;
    auto face = FontFaceStore::shared()->namedFace(std::u16string_view(faceName, n));
    if (!face) return nullptr;
    return SizedFace::make(std::move(face), px, false, false);
}

struct GlyphOut {
    int32_t* width;
    int32_t* height;
    float* originX;
    float* originY;
    float* advance;
};

int32_t writeGlyph(const SizedFace& font, uint32_t glyph, uint8_t* buffer, int32_t capacity, const GlyphOut& out) {
    RenderedGlyph g = font.render(glyph, capacity);
    *out.originX = g.originX;
    *out.originY = g.originY;
    *out.advance = g.advance;
    if (g.status != 0) return g.status;
    if (static_cast<int64_t>(g.levels.size()) > capacity) return -1;
    std::memcpy(buffer, g.levels.data(), g.levels.size());
    *out.width = g.width;
    *out.height = g.height;
    return 0;
}

struct GlossOut {
    uint32_t* width;
    uint32_t* height;
    float* bearingX;
    float* top;
};

int32_t writeGloss(const SizedFace& font, uint32_t glyph, int32_t radius, float spread, uint8_t* buffer,
                   int32_t capacity, const GlossOut& out) {
    RenderedGlyph g = font.render(glyph, capacity);
    if (g.status != 0) return g.status;
    GlyphRaster::GlossBitmap gb;
    const int32_t st = GlyphRaster::buildGloss(g.levels.data(), g.width, g.height, GlyphRaster::glyphPitch(g.width),
                                               g.originX, g.originY, radius, spread, buffer, capacity, gb);
    if (st != 0) return st;
    *out.width = gb.width;
    *out.height = gb.height;
    *out.bearingX = gb.bearingX;
    *out.top = gb.top;
    return 0;
}

// The font and glyph a system-face request is drawn with: the style's face
// ("Arial" or "Courier New") through the font layer's one fallback, so a
// character is drawn from the face it is measured with.
const SizedFace* systemGlyph(QVGlyphBaker& baker, uint32_t codePoint, int32_t px, int32_t style,
                             std::unique_ptr<SizedFace>& spill, uint32_t& glyph) {
    const int32_t family = (style & 4) != 0 ? 2 : 0;
    const bool bold = (style & 1) != 0, italic = (style & 2) != 0;
    auto store = FontFaceStore::shared();
    const GlyphSource source = store->glyphSource(family, bold, italic, codePoint);
    glyph = source.glyph;
    // The style's own face is asked first, as the device context has it
    // selected before any fallback; it stays in the cache like the others.
    if (source.family != family) {
        GlyphSource own;
        own.face = store->slotFace(family, bold, italic);
        own.family = family;
        if (const auto r = store->resolveSlot(family, bold, italic)) {
            own.syntheticBold = r->syntheticBold;
            own.syntheticItalic = r->syntheticItalic;
        }
        std::unique_ptr<SizedFace> ownSpill;
        if (!bakerFont(baker, px, style, own, ownSpill)) return nullptr;
    }
    return bakerFont(baker, px, style, source, spill);
}

}  // namespace

namespace GlyphRaster {

int cachedFontCount(const QVGlyphBaker* baker) { return baker ? static_cast<int>(baker->fonts.size()) : 0; }

}  // namespace GlyphRaster

extern "C" {

QVGlyphBaker* qvGlyphBakerCreate(void) noexcept {
    auto* b = new (std::nothrow) QVGlyphBaker();
    if (!b) return nullptr;
    try {
        b->fonts.reserve(GlyphRaster::kFontCacheSize);
    } catch (...) {
        delete b;
        return nullptr;
    }
    return b;
}

void qvGlyphBakerDestroy(QVGlyphBaker* baker) noexcept { delete baker; }

int32_t qvGlyphBakerRasterize(QVGlyphBaker* baker, uint32_t codePoint, int32_t px, int32_t style,
                              uint8_t* buffer, int32_t capacity, int32_t* width, int32_t* height,
                              float* originX, float* originY, float* advance) noexcept {
    if (width) *width = 0;
    if (height) *height = 0;
    if (originX) *originX = 0;
    if (originY) *originY = 0;
    if (advance) *advance = 0;
    if (!baker || !buffer || !width || !height || !originX || !originY || !advance) return -1;
    try {
        std::unique_ptr<SizedFace> spill;
        uint32_t glyph = 0;
        const SizedFace* font = systemGlyph(*baker, codePoint, px, style, spill, glyph);
        if (!font) return -1;
        return writeGlyph(*font, glyph, buffer, capacity, {width, height, originX, originY, advance});
    } catch (...) {
        return -1;
    }
}

int32_t qvGlyphBakerRasterizeGloss(QVGlyphBaker* baker, uint32_t codePoint, int32_t px, int32_t style,
                                   int32_t radius, float spread, uint8_t* buffer, int32_t capacity,
                                   uint32_t* width, uint32_t* height, float* bearingX, float* top) noexcept {
    if (width) *width = 0;
    if (height) *height = 0;
    if (bearingX) *bearingX = 0;
    if (top) *top = 0;
    if (!baker || !buffer || !width || !height || !bearingX || !top) return -1;
    try {
        std::unique_ptr<SizedFace> spill;
        uint32_t glyph = 0;
        const SizedFace* font = systemGlyph(*baker, codePoint, px, style, spill, glyph);
        if (!font) return -1;
        return writeGloss(*font, glyph, radius, spread, buffer, capacity, {width, height, bearingX, top});
    } catch (...) {
        return -1;
    }
}

int32_t qvGlyphBakerRasterizeFace(QVGlyphBaker* baker, uint32_t codePoint, int32_t px,
                                  const char16_t* faceName, uint8_t* buffer, int32_t capacity,
                                  int32_t* width, int32_t* height, float* originX, float* originY,
                                  float* advance) noexcept {
    if (width) *width = 0;
    if (height) *height = 0;
    if (originX) *originX = 0;
    if (originY) *originY = 0;
    if (advance) *advance = 0;
    if (!baker || !faceName || !buffer || !width || !height || !originX || !originY || !advance) return -1;
    try {
        auto font = namedFont(faceName, px);
        if (!font) return -1;
        // A character the face lacks is the caller's to draw from the system
        // faces, as it is measured from them; never the face's box.
        const uint32_t glyph = font->glyphIndex(codePoint);
        if (glyph == 0) return -1;
        return writeGlyph(*font, glyph, buffer, capacity, {width, height, originX, originY, advance});
    } catch (...) {
        return -1;
    }
}

int32_t qvGlyphBakerRasterizeFaceGloss(QVGlyphBaker* baker, uint32_t codePoint, int32_t px,
                                       const char16_t* faceName, int32_t radius, float spread,
                                       uint8_t* buffer, int32_t capacity, uint32_t* width,
                                       uint32_t* height, float* bearingX, float* top) noexcept {
    if (width) *width = 0;
    if (height) *height = 0;
    if (bearingX) *bearingX = 0;
    if (top) *top = 0;
    if (!baker || !faceName || !buffer || !width || !height || !bearingX || !top) return -1;
    try {
        auto font = namedFont(faceName, px);
        if (!font) return -1;
        const uint32_t glyph = font->glyphIndex(codePoint);
        if (glyph == 0) return -1;
        return writeGloss(*font, glyph, radius, spread, buffer, capacity, {width, height, bearingX, top});
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
