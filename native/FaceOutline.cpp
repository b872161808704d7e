// Glyph outlines of registered faces, for outputs that draw imported text as
// paths (printing, the clipboard's metafile, SVG) rather than as text.

#include <cstring>
#include <memory>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "native/FontFaces.h"
#include "native/QVNative.h"

namespace {

// The scan for the terminator stops here, so a name without one in its first 1024 units is
// refused; the longest name accepted has 1023.
constexpr size_t kMaxFaceNameLength = 1024;
// An outline with more points than this is not a glyph anyone drew.
constexpr size_t kMaxOutlineValues = size_t{1} << 20;

// Takes an outline as one flat run of numbers: a command, then x and y of each of its points,
// control points before the end point. A move or line takes 3 values, a quad 5, a cubic 7.
struct Collect {
    std::vector<double> values;
    double scale = 1;
    bool overflow = false;
    // Once a segment would pass the cap it is left out and the flag stays set. The callbacks still
    // return 0, so FreeType walks on and the caller has to look at overflow itself.
    void add(double command, std::initializer_list<const FT_Vector*> points) {
        if (values.size() + 1 + 2 * points.size() > kMaxOutlineValues) {
            overflow = true;
            return;
        }
        values.push_back(command);
        for (const FT_Vector* p : points) {
            // Points arrive in design units; with scale at 1/unitsPerEm, 1024 in a 2048-unit face
            // becomes 0.5 em.
            values.push_back(static_cast<double>(p->x) * scale);
            values.push_back(static_cast<double>(p->y) * scale);
        }
    }
};

int moveTo(const FT_Vector* to, void* user) {
    static_cast<Collect*>(user)->add(QV_OUTLINE_MOVE, {to});
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    static_cast<Collect*>(user)->add(QV_OUTLINE_LINE, {to});
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<Collect*>(user)->add(QV_OUTLINE_QUAD, {control, to});
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<Collect*>(user)->add(QV_OUTLINE_CUBIC, {c1, c2, to});
    return 0;
}

}  // namespace

extern "C" {

// Returns how many values the outline has, or -1. The values are written only when all of them
// fit, so a caller can ask with a null buffer first; the advance is set even when nothing is
// copied.
int32_t qvFaceGlyphOutline(const char16_t* faceName, uint32_t codePoint, double* out, int32_t capacity,
                           double* advanceEm) noexcept {
    if (advanceEm) *advanceEm = 0;
    if (!faceName) return -1;
    try {
        size_t n = 0;
        while (n < kMaxFaceNameLength && faceName[n] != u'\0') ++n;
        if (n == 0 || n == kMaxFaceNameLength) return -1;
        auto face = FontFaceStore::shared()->namedFace(std::u16string_view(faceName, n));
        if (!face) return -1;
        const FontFace::CharacterGlyph character = face->characterGlyph(codePoint);
        const uint32_t glyph = character.glyph;
        // Glyph 0 stands for a missing character, which counts as a failure here and not as a box
        // to draw.
        if (glyph == 0) return -1;
        const int32_t unitsPerEm = face->metrics().unitsPerEm;
        if (unitsPerEm <= 0) return -1;
        // Text repeats its glyphs: each is read from the face once.
        std::shared_ptr<const std::vector<double>> values = face->keptOutline(glyph);
        if (!values) {
            Collect c;
            c.scale = 1.0 / unitsPerEm;
            {
                // Holds the face's lock until the outline is read: the loaded glyph sits in the
                // face's single glyph slot, which the next load overwrites.
                auto access = face->access();
                FT_Face ft = access.face();
                if (!ft || FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                    return -1;
                if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
                // The two zeros are shift and delta, so coordinates pass through unchanged.
                const FT_Outline_Funcs funcs{&moveTo, &lineTo, &conicTo, &cubicTo, 0, 0};
                if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &c) != 0 || c.overflow) return -1;
            }
            values = face->keepOutline(glyph, std::move(c.values));
        }
        if (advanceEm) *advanceEm = static_cast<double>(character.advanceUnits) / unitsPerEm;
        const auto needed = static_cast<int32_t>(values->size());
        // An empty outline (a space) has no storage to copy from.
        if (out && capacity >= needed && needed > 0)
            std::memcpy(out, values->data(), values->size() * sizeof(double));
        return needed;
    } catch (...) {
        return -1;
    }
}

// The same lookup without reading an outline: 0 on success, -1 on failure with the advance left at
// 0. An advance of 512 units in a 2048-unit face gives 0.25.
int32_t qvFaceGlyphAdvance(const char16_t* faceName, uint32_t codePoint, double* advanceEm) noexcept {
    if (advanceEm) *advanceEm = 0;
    if (!faceName) return -1;
    try {
        size_t n = 0;
        while (n < kMaxFaceNameLength && faceName[n] != u'\0') ++n;
        if (n == 0 || n == kMaxFaceNameLength) return -1;
        auto face = FontFaceStore::shared()->namedFace(std::u16string_view(faceName, n));
        if (!face) return -1;
        const FontFace::CharacterGlyph character = face->characterGlyph(codePoint);
        const int32_t unitsPerEm = face->metrics().unitsPerEm;
        if (character.glyph == 0 || unitsPerEm <= 0) return -1;
        if (advanceEm) *advanceEm = static_cast<double>(character.advanceUnits) / unitsPerEm;
        return 0;
    } catch (...) {
        return -1;
    }
}

}  // extern "C"
