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
    if (!size_) return;
    auto a = face_->access();
    FT_Done_Size(size_);
}

std::unique_ptr<SizedFace> SizedFace::make(std::shared_ptr<const FontFace> face, int32_t px, bool embolden,
                                           bool oblique) {
    if (!face || px < 1 || px > GlyphRaster::kMaxPixelSize) return nullptr;
    std::unique_ptr<SizedFace> s(new SizedFace());
    s->face_ = std::move(face);
    s->embolden_ = embolden;
    s->oblique_ = oblique;
    auto a = s->face_->access();
    FT_Face f = a.face();
    FT_Size size = nullptr;
    if (FT_New_Size(f, &size) != 0) return nullptr;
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
        int32_t key = 0;
        std::unique_ptr<SizedFace> font;
    };
    std::vector<Entry> fonts;
};

namespace {

// Which face of a style a sized font is: the style's own, the CJK slot for
// what that lacks, or the supplementary family for what both lack.
enum class FaceRole { own = 0, fallback = 1, supplement = 2 };

int32_t fontKey(int32_t px, int32_t style, FaceRole role) {
    // px is at most 4096 here, so the key cannot overflow.
    return px * 32 + static_cast<int32_t>(role) * 8 + (style & 7);
}

// A font of the baker's cache, or a one-call font held by `spill` when the
// cache is full.
const SizedFace* bakerFont(QVGlyphBaker& baker, int32_t px, int32_t style, FaceRole role,
                           std::unique_ptr<SizedFace>& spill) {
    if (px < 1 || px > GlyphRaster::kMaxPixelSize) return nullptr;
    const int32_t key = fontKey(px, style, role);
    for (const auto& e : baker.fonts) {
        if (e.key == key) return e.font.get();
    }
    const bool bold = (style & 1) != 0;
    const bool italic = (style & 2) != 0;
    auto store = FontFaceStore::shared();
    std::optional<ResolvedFontFile> resolved;
    std::shared_ptr<const FontFace> face;
    if (role == FaceRole::supplement) {
        resolved = store->resolveSupplement(bold, italic);
        face = store->supplementFace(bold, italic);
    } else {
        const int slot = role == FaceRole::fallback ? 1 : ((style & 4) != 0 ? 2 : 0);
        resolved = store->resolveSlot(slot, bold, italic);
        face = store->slotFace(slot, bold, italic);
    }
    if (!face || !resolved) return nullptr;
    auto font = SizedFace::make(std::move(face), px, resolved->syntheticBold, resolved->syntheticItalic);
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

// The font and glyph a system-face request is drawn with: the style's face,
// or the fallback face for a BMP character the first one lacks, or the
// supplementary family for one that neither has (arrows and small triangles
// of the captions). A character no face has stays the first face's
// missing-glyph box.
const SizedFace* systemGlyph(QVGlyphBaker& baker, uint32_t codePoint, int32_t px, int32_t style,
                             std::unique_ptr<SizedFace>& spill, std::unique_ptr<SizedFace>& spillFallback,
                             std::unique_ptr<SizedFace>& spillSupplement, uint32_t& glyph) {
    const SizedFace* own = bakerFont(baker, px, style, FaceRole::own, spill);
    if (!own) return nullptr;
    glyph = own->glyphIndex(codePoint);
    if (codePoint > 0xFFFF || glyph != 0) return own;
    const SizedFace* fb = bakerFont(baker, px, style, FaceRole::fallback, spillFallback);
    if (fb) {
        glyph = fb->glyphIndex(codePoint);
        if (glyph != 0) return fb;
    }
    if (const SizedFace* sup = bakerFont(baker, px, style, FaceRole::supplement, spillSupplement)) {
        if (const uint32_t g = sup->glyphIndex(codePoint)) {
            glyph = g;
            return sup;
        }
    }
    // The box of the face the character was drawn from so far.
    glyph = 0;
    return fb ? fb : own;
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
        std::unique_ptr<SizedFace> spill, spillFallback, spillSupplement;
        uint32_t glyph = 0;
        const SizedFace* font =
            systemGlyph(*baker, codePoint, px, style, spill, spillFallback, spillSupplement, glyph);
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
        std::unique_ptr<SizedFace> spill, spillFallback, spillSupplement;
        uint32_t glyph = 0;
        const SizedFace* font =
            systemGlyph(*baker, codePoint, px, style, spill, spillFallback, spillSupplement, glyph);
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
        // A face without the character would draw its missing-glyph box; the
        // caller draws the character in a system face instead.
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
