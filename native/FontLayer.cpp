// The flat font functions of the native layer, answered from FreeType faces.
//
// Lengths come from the fonts' design units: advances on a 2048-pixel em,
// ascent, descent and underline at whole-pixel sizes, each rounded as the
// Windows rasteriser rounds them, so text measured here lays out the way it
// does on Windows with the same fonts.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/Utf.h"
#include "native/FontFaces.h"
#include "native/QVNative.h"

// Answers measuring, metric, glyph-number and raw-data questions for C callers by finding a face
// in the shared FontFaceStore and reading its design units. A face is reached by slot number with
// bold and italic flags, by installed family name, or by UTF-16 face name. Calls into the store
// sit inside try blocks, so a failure there becomes a plain return value instead of an exception
// crossing the C boundary. Nothing is kept here between calls; fonts added from memory go into the
// store. The assertion ties the store's first fallback number to the one callers see, because
// qvFontGetData compares against it.
static_assert(FontSlots::kFallbackFamilyBase == QV_FONT_FALLBACK_FAMILY_BASE);

namespace {

// Counted in bytes for char names and in UTF-16 units for char16_t names. The terminator must lie
// within this many, so the longest accepted name is 1023.
constexpr size_t kMaxFaceNameLength = 1024;

// The defaults are the answer for a slot without a face: zero width, not present.
struct SlotGlyph {
    int32_t width2048 = 0;
    bool present = false;
    bool haveFace = false;
};

SlotGlyph slotGlyph(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint) {
    SlotGlyph r;
    auto face = FontFaceStore::shared()->slotFace(FontSlots::clamp(family), bold != 0, italic != 0);
    if (!face) return r;
    r.haveFace = true;
    // Glyph 0 means the face does not map the character.
    const uint32_t g = face->glyphIndex(codePoint);
    r.present = g != 0;
    // A missing character is drawn as the face's missing-glyph box (glyph 0),
    // so that is also what it measures.
    r.width2048 = face->width2048(g);
    return r;
}

// Gives null for a null name and for one with no terminator in the first 1024 units, so the scan
// never reads past that limit. An empty name is still handed to the store, whereas the
// installed-family functions refuse one themselves.
std::shared_ptr<const FontFace> namedFace(const char16_t* faceName) {
    if (!faceName) return nullptr;
    size_t n = 0;
    while (n < kMaxFaceNameLength && faceName[n] != u'\0') ++n;
    if (n == kMaxFaceNameLength) return nullptr;
    return FontFaceStore::shared()->namedFace(std::u16string_view(faceName, n));
}

// Cell height and descent are rounded; the ascent is what remains, so the two
// add up to the rounded cell height as they do on Windows.
void cellMetrics(const FontFace& face, int32_t ppem, double* ascent, double* descent) {
    const auto& m = face.metrics();
    // The sum is scaled once instead of adding two rounded parts. With ascent 1854, descent 434, a
    // 2048 em and 16 pixels, the height 17.875 rounds to 18 and the descent 3.39 to 3, leaving an
    // ascent of 15; rounding the ascent alone would give 14 and a cell one pixel short.
    const int64_t height = scaleDesignUnits(int64_t{m.ascent} + m.descent, ppem, m.unitsPerEm);
    const int64_t desc = scaleDesignUnits(m.descent, ppem, m.unitsPerEm);
    if (ascent) *ascent = static_cast<double>(height - desc);
    if (descent) *descent = static_cast<double>(desc);
}

// The file's tag bytes in order, as FreeType packs them (big-endian).
uint32_t toFreeTypeTag(uint32_t table) {
    // Reverses the four bytes: "head" read from memory as little-endian 0x64616568 becomes
    // 0x68656164. Zero stays zero.
    return ((table & 0xFFu) << 24) | ((table & 0xFF00u) << 8) | ((table >> 8) & 0xFF00u) | (table >> 24);
}

}  // namespace

extern "C" {

int32_t qvFontCharWidth2048(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                            int32_t* present) noexcept {
    if (present) *present = 0;
    try {
        const SlotGlyph g = slotGlyph(family, bold, italic, codePoint);
        // A missing character reports 0 here while the returned width is still that of the
        // missing-glyph box, so callers must look at present, not at a zero width, to tell the two
        // apart.
        if (present) *present = g.present ? 1 : 0;
        return g.width2048;
    } catch (...) {
        return 0;
    }
}

int32_t qvInstalledFamilyCharWidth2048(const char* family, int32_t bold, int32_t italic, uint32_t codePoint,
                                       int32_t* present) noexcept {
    if (present) *present = 0;
    if (!family) return 0;
    try {
        const size_t n = ::strnlen(family, kMaxFaceNameLength);
        // Reaching the limit means no terminator was found, so the name is refused instead of
        // being cut short.
        if (n == 0 || n == kMaxFaceNameLength) return 0;
        auto face = FontFaceStore::shared()->installedFamilyFace(std::string_view(family, n), bold != 0, italic != 0);
        if (!face) return 0;
        const uint32_t g = face->glyphIndex(codePoint);
        // Unlike the slot version, a missing character measures 0 and not the box.
        if (g == 0) return 0;
        if (present) *present = 1;
        return face->width2048(g);
    } catch (...) {
        return 0;
    }
}

void qvInstalledFamilyCharWidths2048(const char* family, int32_t bold, int32_t italic, const uint32_t* codePoints,
                                     int32_t count, int32_t* widths, int32_t* present) noexcept {
    if (count <= 0 || !codePoints || !widths || !present) return;
    // Cleared before the family is checked, so a null or unknown family leaves a full set of zeros
    // and not the caller's old contents.
    std::fill_n(widths, count, 0);
    std::fill_n(present, count, 0);
    if (!family) return;
    try {
        const size_t n = ::strnlen(family, kMaxFaceNameLength);
        if (n == 0 || n == kMaxFaceNameLength) return;
        // Looked up once for the whole array, which is what the batch form saves over calling the
        // single-character function in a loop.
        auto face = FontFaceStore::shared()->installedFamilyFace(std::string_view(family, n), bold != 0, italic != 0);
        if (!face) return;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t g = face->glyphIndex(codePoints[i]);
            if (g == 0) continue;
            present[i] = 1;
            widths[i] = face->width2048(g);
        }
    } catch (...) {
    }
}

double qvFontCharAdvance(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         double size) noexcept {
    // Only infinities and NaN are refused; zero and negative sizes simply scale the result.
    if (!std::isfinite(size)) return 0.0;
    try {
        // Measured from the face it is drawn with, the missing-glyph box
        // included.
        const GlyphSource src = FontFaceStore::shared()->glyphSource(family, bold != 0, italic != 0, codePoint);
        if (!src.face) return 0.0;
        // Not rounded to pixels: a width of 1139 at size 16 gives 8.8984375, where
        // qvFaceCharAdvance rounds to a whole pixel.
        return size * (static_cast<double>(src.face->width2048(src.glyph)) / 2048.0);
    } catch (...) {
        return 0.0;
    }
}

int32_t qvFontTextMetrics(int32_t family, int32_t bold, int32_t italic, double size, double* ascent,
                          double* descent) noexcept {
    if (ascent) *ascent = 0.0;
    if (descent) *descent = 0.0;
    const auto ppem = roundedPixelSize(size);
    // No usable whole-pixel size means failure, with both outputs already zero.
    if (!ppem) return 0;
    try {
        auto face = FontFaceStore::shared()->slotFace(FontSlots::clamp(family), bold != 0, italic != 0);
        if (!face) return 0;
        cellMetrics(*face, *ppem, ascent, descent);
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t qvFontOutlineMetrics(int32_t family, int32_t bold, int32_t italic, double size,
                             double* underlineOffset, double* underlineThickness) noexcept {
    if (underlineOffset) *underlineOffset = 0.0;
    if (underlineThickness) *underlineThickness = 0.0;
    const auto ppem = roundedPixelSize(size);
    if (!ppem) return 0;
    try {
        auto face = FontFaceStore::shared()->slotFace(FontSlots::clamp(family), bold != 0, italic != 0);
        if (!face) return 0;
        const auto& m = face->metrics();
        // A face lacking either underline value still counts as success, with both outputs left at
        // zero. A caller must be ready for a thickness of 0.
        if (!m.underlinePosition || !m.underlineThickness) return 1;
        const int64_t pos = scaleDesignUnits(*m.underlinePosition, *ppem, m.unitsPerEm);
        const int64_t thick = scaleDesignUnits(*m.underlineThickness, *ppem, m.unitsPerEm);
        // Font units count upwards from the baseline, while the result counts downwards, hence the
        // sign change. A position of -217 on a 2048 em at 16 pixels scales to -1.7, rounds to -2
        // and is returned as 2; a line above the baseline becomes 0.
        if (underlineOffset) *underlineOffset = static_cast<double>(std::max<int64_t>(-pos, 0));
        if (underlineThickness) *underlineThickness = static_cast<double>(std::max<int64_t>(thick, 0));
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t qvFontGlyphIndex(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         int32_t* familyUsed, uint16_t* glyphIndex) noexcept {
    if (familyUsed) *familyUsed = 0;
    if (glyphIndex) *glyphIndex = 0;
    try {
        const GlyphSource src = FontFaceStore::shared()->glyphSource(family, bold != 0, italic != 0, codePoint);
        // Glyph 0 is the missing-glyph box, and a number above 0xFFFF would lose its high bits in
        // the 16-bit output. Both are reported as not found, with the outputs still zero.
        if (src.glyph == 0 || src.glyph > 0xFFFFu) return 0;
        // The family that supplied the glyph may differ from the one asked for, and the glyph
        // number has meaning only in that family's face.
        if (familyUsed) *familyUsed = src.family;
        if (glyphIndex) *glyphIndex = static_cast<uint16_t>(src.glyph);
        return 1;
    } catch (...) {
        return 0;
    }
}

uint32_t qvFontGetData(int32_t family, int32_t bold, int32_t italic, uint32_t table, void* buffer,
                       int32_t capacity) noexcept {
    try {
        auto store = FontFaceStore::shared();
        // Fallback numbers must be tested before clamping, which is meant for slots. Bold and
        // italic play no part in choosing a fallback face.
        auto face = family >= FontSlots::kFallbackFamilyBase
                        ? store->fallbackFace(family)
                        : store->slotFace(FontSlots::clamp(family), bold != 0, italic != 0);
        if (!face) return QV_FONT_DATA_ERROR;
        const uint32_t tag = toFreeTypeTag(table);
        const auto size = face->tableSize(tag);
        // A size that cannot be told apart from the error value is an error.
        if (!size || *size >= QV_FONT_DATA_ERROR) return QV_FONT_DATA_ERROR;
        // Copies all or nothing. A null or too small buffer is not an error: the size is returned
        // and the buffer left alone, so a caller can ask for the size first and must compare it
        // with its capacity. The sign is tested before the cast, since -1 would turn into a huge
        // capacity.
        if (buffer && capacity >= 0 && static_cast<uint64_t>(capacity) >= *size) {
            if (!face->loadTable(tag, static_cast<uint8_t*>(buffer), *size)) return QV_FONT_DATA_ERROR;
        }
        return static_cast<uint32_t>(*size);
    } catch (...) {
        return QV_FONT_DATA_ERROR;
    }
}

uint32_t qvInstalledFamilyGetData(const char* family, int32_t bold, int32_t italic, void* buffer,
                                  int32_t capacity) noexcept {
    if (!family) return QV_FONT_DATA_ERROR;
    try {
        const size_t n = ::strnlen(family, kMaxFaceNameLength);
        if (n == 0 || n == kMaxFaceNameLength) return QV_FONT_DATA_ERROR;
        auto face = FontFaceStore::shared()->installedFamilyFace(std::string_view(family, n), bold != 0, italic != 0);
        if (!face) return QV_FONT_DATA_ERROR;
        // Tag 0 stands for the whole font file in FreeType's table loading, so this returns the
        // file and not one table.
        const auto size = face->tableSize(0);
        if (!size || *size >= QV_FONT_DATA_ERROR) return QV_FONT_DATA_ERROR;
        if (buffer && capacity >= 0 && static_cast<uint64_t>(capacity) >= *size) {
            if (!face->loadTable(0, static_cast<uint8_t*>(buffer), *size)) return QV_FONT_DATA_ERROR;
        }
        return static_cast<uint32_t>(*size);
    } catch (...) {
        return QV_FONT_DATA_ERROR;
    }
}

int32_t qvFontMatchName(const char* name, int32_t bold, int32_t italic, char* family, int32_t familyCapacity,
                        char* file, int32_t fileCapacity) noexcept {
    if (family && familyCapacity > 0) family[0] = '\0';
    if (file && fileCapacity > 0) file[0] = '\0';
    if (!name) return 0;
    try {
        const size_t n = ::strnlen(name, kMaxFaceNameLength);
        if (n == 0 || n == kMaxFaceNameLength) return 0;
        const auto r = FontFaceStore::shared()->matchName(std::string_view(name, n), bold != 0, italic != 0);
        if (!r || r->file.empty()) return 0;
        // Both answers or neither.
        const auto fits = [](const std::string& s, const char* buffer, int32_t capacity) {
            // Strictly less, to leave room for the terminator: a 10-byte string needs a capacity
            // of 11. A null buffer fits anything, so a caller may ask for just one of the answers.
            return !buffer || (capacity > 0 && s.size() < static_cast<size_t>(capacity));
        };
        if (!fits(r->family, family, familyCapacity) || !fits(r->file, file, fileCapacity)) return 0;
        if (family) std::memcpy(family, r->family.c_str(), r->family.size() + 1);
        // The extra byte copies the terminator, which the check above made room for.
        if (file) std::memcpy(file, r->file.c_str(), r->file.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

void qvFontPrepare() noexcept {
    try {
        FontFaceStore::shared()->prepareFontconfig();
    } catch (...) {
        // The configuration is then read on first use.
    }
}

int32_t qvFontAddMemory(const void* bytes, int32_t count) noexcept {
    if (!bytes || count <= 0) return 0;
    try {
        const int added = FontFaceStore::shared()->addMemoryFont(static_cast<const uint8_t*>(bytes),
                                                                 static_cast<size_t>(count));
        return added > 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t qvFontAddMemoryInPlace(const void* bytes, int32_t count, void* owner, void (*release)(void* owner)) noexcept {
    // With no release function there is no ownership to track, so the bytes take the ordinary
    // path.
    if (!release) return qvFontAddMemory(bytes, count);
    if (!bytes || count <= 0) {
        // The owner is released on refusal too, so the caller must not release it again after a
        // return of 0.
        release(owner);
        return 0;
    }
    try {
        KeptFontBytes kept;
        kept.size = static_cast<size_t>(count);
        // Should the holder not be made, shared_ptr releases the owner itself.
        kept.data = std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(bytes),
                                                   [owner, release](const uint8_t*) { release(owner); });
        // Release runs when the last copy of the pointer goes, possibly before this returns or
        // much later. Until then the bytes must stay valid and unchanged.
        const int added = FontFaceStore::shared()->addMemoryFont(std::move(kept));
        return added > 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

double qvFaceCharAdvance(const char16_t* faceName, uint32_t codePoint, double size) noexcept {
    const auto ppem = roundedPixelSize(size);
    // Failure is -1 and not 0, because 0 is a genuine advance for characters such as combining
    // marks.
    if (!ppem) return -1.0;
    try {
        auto face = namedFace(faceName);
        if (!face) return -1.0;
        const uint32_t g = face->glyphIndex(codePoint);
        if (g == 0) return -1.0;
        const auto& m = face->metrics();
        // Rounded to whole pixels: 1139 units on a 2048 em at 16 pixels is 8.9, returned as 9.
        return static_cast<double>(scaleDesignUnits(face->advanceUnits(g), *ppem, m.unitsPerEm));
    } catch (...) {
        return -1.0;
    }
}

int32_t qvFontServingFamily(const char16_t* requested, int32_t fixedPitch, char16_t* out,
                            int32_t outUnits) noexcept {
    if (!requested) return 0;
    size_t n = 0;
    while (n < kMaxFaceNameLength && requested[n] != u'\0') ++n;
    if (n == kMaxFaceNameLength) return 0;
    try {
        const std::u16string family =
            base::utf8ToUtf16(FontFaceStore::shared()->servingFamily(std::u16string_view(requested, n), fixedPitch != 0));
        if (out && outUnits > 0) {
            // The positive outUnits tested above keeps this subtraction from wrapping round.
            const size_t copied = std::min(family.size(), static_cast<size_t>(outUnits) - 1);
            std::copy_n(family.begin(), copied, out);
            out[copied] = u'\0';
        }
        // The full length without terminator, even when the copy was cut: a 10-unit name in an
        // 8-unit buffer stores 7 units and a terminator and returns 10. A result of outUnits or
        // more therefore means truncation.
        return static_cast<int32_t>(family.size());
    } catch (...) {
        return 0;
    }
}

int32_t qvFaceTextMetrics(const char16_t* faceName, double size, double* ascent, double* descent) noexcept {
    if (ascent) *ascent = 0.0;
    if (descent) *descent = 0.0;
    const auto ppem = roundedPixelSize(size);
    if (!ppem) return 0;
    try {
        auto face = namedFace(faceName);
        if (!face) return 0;
        // Shares its rounding with qvFontTextMetrics, so the same face gives the same cell whether
        // reached by name or by slot.
        cellMetrics(*face, *ppem, ascent, descent);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
