#pragma once
// The native helper layer: the one flat header through which the core and the
// shell reach the operating system's font, graphics, image and recognition
// services. Plain functions, opaque pointers, C-style out parameters, signed
// 32-bit sizes, no exceptions across the boundary; names start with qv, records
// with QV. Memory handed out here is freed by this layer's own free functions.
//
// Only the font services are declared so far; the device, tile drawing
// (QVPlotTile), glyph rasteriser (QVGlyphMet), 2-D canvas, image decoding and
// text recognition services join this header as they are built.

#include <cstdint>

// ---------------------------------------------------------------------------
// Fonts
//
// Family index (as `fam` of a laid-out run): 0 "Arial", 1 "Yu Gothic UI",
// 2 "Courier New". Indices below 0 act as 0, above 2 as 2. On this platform
// the slots are served by metric-compatible substitutes (Liberation Sans,
// IPAPGothic, Liberation Mono) found through fontconfig.
//
// bold and italic are booleans passed as 0 / non-zero.
//
// Two sizes are used:
//  - advances, glyph indices and font data come from a 2048-pixel em and are
//    scaled by size / 2048 where a length is returned;
//  - ascent, descent, underline metrics and named-face advances are taken at
//    max(trunc(size + 0.5), 1) whole pixels.
// A size that is not finite, or whose rounded size does not fit a signed
// 32-bit integer, measures nothing (0 advances, failed metric calls).
//
// Named faces are fonts registered from memory with qvFontAddMemory and
// addressed by their family name (embedded fonts are named "QV" + content id).
//
// Every function is safe to call from any thread at any time.
// ---------------------------------------------------------------------------

// The table tag qvFontGetData takes: the four tag characters in file order
// packed little-endian, so 'h','e','a','d' is 0x64616568.
inline constexpr uint32_t qvFontTableTag(char a, char b, char c, char d) noexcept {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// What qvFontGetData answers when the font or the table is missing.
inline constexpr uint32_t QV_FONT_DATA_ERROR = 0xFFFFFFFFu;

extern "C" {

// Advance width in pixels of `size` (fractional): the 2048-pixel width scaled
// by size / 2048. When the family as passed is not 1 and its face lacks the
// glyph, the width comes from family 1 instead. A character no slot has
// measures as the missing-glyph box it is drawn with.
double qvFontCharAdvance(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         double size) noexcept;

// Advance width at a 2048-pixel em, in whole pixels of that em. `present`
// (may be null) is set to 1 when the family's face has the glyph, else 0; a
// missing glyph still reports the width of the face's missing-glyph box.
int32_t qvFontCharWidth2048(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                            int32_t* present) noexcept;

// Ascent and descent (positive distances from the baseline) in whole pixels
// of the rounded size. Outputs may be null; they are 0 when the font cannot
// be had. Returns non-zero when the metrics were read, 0 otherwise.
int32_t qvFontTextMetrics(int32_t family, int32_t bold, int32_t italic, double size,
                          double* ascent, double* descent) noexcept;

// Underline distance below the baseline and underline thickness, in whole
// pixels of the rounded size, each at least 0. Outputs may be null; both are
// 0 when the font or its underline data cannot be had. Returns non-zero when
// the font was had, else 0.
int32_t qvFontOutlineMetrics(int32_t family, int32_t bold, int32_t italic, double size,
                             double* underlineOffset, double* underlineThickness) noexcept;

// Glyph of a character in the family (index clamped to 0...2), falling back to
// family 1 when the family as passed is not 1. Returns 1 when found, with the
// family used and the glyph id in the outputs (each may be null); 0 when
// neither face has it.
int32_t qvFontGlyphIndex(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         int32_t* familyUsed, uint16_t* glyphIndex) noexcept;

// Bytes of one table of the family's font (tag from qvFontTableTag), or of the
// whole font file for tag 0. With a buffer of at least the data's size,
// copies the data and returns the number of bytes copied; otherwise copies
// nothing and returns the size. QV_FONT_DATA_ERROR when the font or table is
// missing.
uint32_t qvFontGetData(int32_t family, int32_t bold, int32_t italic, uint32_t table,
                       void* buffer, int32_t capacity) noexcept;

// Registers font file bytes (a font or a collection) in this process only; the
// bytes are copied and kept for the life of the process. Returns 1 when at
// least one face was added, else 0 (also for null bytes or a count <= 0).
int32_t qvFontAddMemory(const void* bytes, int32_t count) noexcept;

// Advance of a character in a registered face (NUL-terminated UTF-16 name,
// compared ignoring case), in whole pixels of the rounded size; -1 when no
// such face is registered or the face lacks the glyph.
double qvFaceCharAdvance(const char16_t* faceName, uint32_t codePoint, double size) noexcept;

// Ascent and descent of a registered face in whole pixels of the rounded
// size. Returns 1 when the face is present, else 0 (outputs then 0). Outputs
// may be null.
int32_t qvFaceTextMetrics(const char16_t* faceName, double size, double* ascent,
                          double* descent) noexcept;

}  // extern "C"
