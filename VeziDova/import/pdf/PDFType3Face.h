#pragma once
// A face made of the glyphs of a Type 3 font, so that its text is text drawn
// with the glyphs the page draws. Bitmap fonts (TeX's PK fonts, fonts a
// PostScript interpreter rasterised) draw each glyph as an image mask, each
// painted sample of which becomes a square of the glyph's outline; outline
// fonts fill paths, which become its contours. Each glyph advances by the
// font's width for its code.
//
// Glyph procedures come from hostile files: only a few operators are read
// (d0, d1, cm, q, Q, path construction, f, F and n, and inline or XObject
// image masks), bitmaps are bounded, and a procedure that does anything else
// (strokes, colours, even-odd fills, text) gives no face at all, so that the
// font is drawn as before.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"

class PDFDocument2;

struct PDFType3FaceGlyph {
    uint32_t code = 0;
    std::string name;    // the glyph's name in the font's Differences
    PDFObj procedure;    // its glyph procedure (a stream)
    double advance = 0;  // thousandths of text space
    bool blank = false;  // its text is white space: left out, not refused, when this cannot read it
};

// The face of the given glyphs, whose em is the font's textSizeScale of text
// space (text in it is that much larger than the size the page sets, as the
// text of the font is); nothing unless every glyph is one this reads and at
// least one paints anything. A procedure whose data does not decode draws
// nothing, one whose data breaks off what its operators that came out whole
// draw, as other readers draw them; `lost` then holds each such glyph.
std::optional<EmbeddedFontImport::Extracted> pdfType3GlyphFace(
    const PDFDocument2& doc, const PDFType3Font& font, const std::vector<PDFType3FaceGlyph>& glyphs,
    std::map<uint32_t, PDFType3Font::LostGlyph>* lost = nullptr);

// What a page's strings and text arrays move the glyphs of its Type 3 fonts
// that have a face on by: per code, the advance (thousandths of text space)
// of every use followed by another glyph of the same string or array, that
// glyph's width less the move between them; and how many glyphs were
// followed by another and of them by a move.
struct PDFType3Moves {
    std::map<uint32_t, std::vector<double>> advancesOfCode;
    size_t steps = 0;
    size_t moved = 0;
};

// The moves of every Type 3 font of the tables drawn in a face of its
// glyphs, by resource name, read from the text the content stream shows
// without character or word spacing or a horizontal scale of its own.
std::map<std::string, PDFType3Moves> gatherPDFType3Moves(const PDFBytes& content, const PDFFontTables& fonts);

// The advance per code a writer that sets every glyph by a move of its own
// sets them at (cairo lists each glyph of the Type 3 fonts it writes one em
// wide and moves it back to its advance): in a font whose glyphs are at
// least three quarters followed by a move, a code whose uses agree within rounding on an
// advance above 0 that is not its width. A code shown once is taken only at
// an advance no wider than its width, which a move between words would make
// it. Nothing for a font whose glyphs are mostly set at their widths.
std::map<uint32_t, double> pdfType3SetAdvancesOf(const PDFType3Moves& moves, const PDFCodeWidthMap& widths);

// Whether a font's glyphs are set from right to left: at least three
// quarters of the glyphs followed by another in the same string or array are
// followed by a move back past their own width (a shaper that lays a line out
// right to left writes each glyph one em wide and moves back by more).
bool pdfType3SetRightToLeft(const PDFType3Moves& moves);
