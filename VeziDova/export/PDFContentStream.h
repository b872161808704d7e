#pragma once
// The text of one page's content stream, one operator line at a time. Lines are
// operands separated by single spaces, the operator last and LF at the end;
// numbers go through PDFWriter::formatNumber and resource names through
// PDFWriter::appendName.
//
// The text is held as the bytes that will be written: standard-font text is
// appended already WinAnsi-encoded, so bytes() is a plain copy.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class PDFContentStream {
public:
    PDFContentStream() = default;

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void closePath();
    void rect(double x, double y, double width, double height);
    void fill(bool evenOdd);
    // The current path becomes the clip (even-odd or non-zero) and ends.
    void clip(bool evenOdd);
    void stroke();
    void setFillRGB(double r, double g, double b);
    void setStrokeRGB(double r, double g, double b);
    void setFillPattern(std::string_view patternName);
    void setStrokePattern(std::string_view patternName);
    void setLineWidth(double width);
    void saveState();
    void restoreState();
    void concat(double a, double b, double c, double d, double e, double f);
    // The matrix that puts a picture's unit square on the page: one that
    // neither turns nor skews it has its edges written on the finer grid,
    // each rounded into the picture, as readers that fit a picture out to
    // whole pixels keep an edge the page puts on a pixel's edge there.
    void concatPicture(double a, double b, double c, double d, double e, double f);
    // The scale from design pixels to points that the page's content starts
    // with, written to a millionth: at four decimals a scale like 595.5/2647
    // is off by a part in eight thousand, and the far edge of the page by a
    // tenth of a point.
    void pageScale(double sx, double sy);
    void setExtGState(std::string_view stateName);
    // Places a unit-square image XObject at (x, y) scaled to width × height,
    // inside its own save/restore, on one line.
    void drawImage(std::string_view name, double x, double y, double width, double height);
    void drawXObject(std::string_view name);

    // Text in a standard font. Text WinAnsi cannot encode appends nothing: the
    // caller checks encodability first and sends other text to embedded fonts.
    void showText(std::string_view fontName, double fontSize, double a, double b, double c,
                  double d, double e, double f, std::string_view text, double r, double g,
                  double bl);
    // Glyph ids of an embedded font as a hexadecimal string; an empty list
    // appends nothing.
    void showGlyphs(std::string_view fontName, double fontSize, double a, double b, double c,
                    double d, double e, double f, std::span<const uint16_t> glyphs, double r,
                    double g, double bl);
    // One run of glyphs shown in turn in several fonts of the same size, in
    // one text object: each piece starts where the one before it ends, as
    // if the run were one string. Empty pieces append nothing.
    struct GlyphPiece {
        std::string fontName;
        std::vector<uint16_t> glyphs;
    };
    void showGlyphPieces(std::span<const GlyphPiece> pieces, double fontSize, double a, double b, double c, double d,
                         double e, double f, double r, double g, double bl);

    // A marked-content sequence of decoration: an artifact (for readers that
    // leave artifacts out of their text) holding a span whose text is empty
    // (for readers that go by the replacement text instead). What lies between
    // draws as usual. The end must follow its begin on the same page.
    void beginDecoration();
    void endDecoration();

    // A marked-content span that says what the glyphs inside read as, for
    // glyphs whose font reads them as another character (a glyph one face
    // draws for two characters, its ToUnicode entry naming the first).
    void beginReplacementText(std::string_view text);
    void endReplacementText();

    // Takes out the text from offset `from` to `to`: operators the caller
    // wrote there and no longer wants.
    void erase(size_t from, size_t to);

    const std::string& text() const { return s_; }
    std::vector<uint8_t> bytes() const;

private:
    void numbers(std::initializer_list<double> values);
    void textObjectStart(std::string_view fontName, double fontSize, double a, double b, double c,
                         double d, double e, double f, double r, double g, double bl);

    std::string s_;
};
