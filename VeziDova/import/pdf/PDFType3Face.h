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
// least one paints anything.
std::optional<EmbeddedFontImport::Extracted> pdfType3GlyphFace(const PDFDocument2& doc, const PDFType3Font& font,
                                                               const std::vector<PDFType3FaceGlyph>& glyphs);
