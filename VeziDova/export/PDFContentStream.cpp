#include "VeziDova/export/PDFContentStream.h"

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"
#include "base/Hex.h"
#include "base/Utf.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

namespace {

enum class Rounding { nearest, up, down };

// The millionths of v on the finer grid a text's origin and size are
// written on, rounded as asked unless it already is one of them (within
// what the arithmetic leaves); none past what the grid holds.
std::optional<double> fineSteps(double v, Rounding rounding) {
    const double scaled = v * 1e6;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return std::nullopt;
    double step = std::round(scaled);
    if (rounding != Rounding::nearest && std::fabs(scaled - step) >= 1e-3)
        step = rounding == Rounding::up ? std::ceil(scaled) : std::floor(scaled);
    return step;
}

// Appends v at six decimals, rounded so.
void appendFine(std::string& out, double v, Rounding rounding) {
    const std::optional<double> steps = fineSteps(v, rounding);
    if (!steps) return PDFWriter::appendNumber(out, v);
    const double step = *steps;
    if (step == 0) {
        out.push_back('0');
        return;
    }
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, step / 1e6, std::chars_format::fixed, 6);
    char* end = r.ptr;
    while (end > buf && end[-1] == '0') --end;
    if (end > buf && end[-1] == '.') --end;
    out.append(buf, end);
}

}  // namespace

void PDFContentStream::numbers(std::initializer_list<double> values) {
    bool first = true;
    for (double v : values) {
        if (!first) s_.push_back(' ');
        first = false;
        PDFWriter::appendNumber(s_, v);
    }
}

void PDFContentStream::moveTo(double x, double y) {
    numbers({x, y});
    s_ += " m\n";
}

void PDFContentStream::lineTo(double x, double y) {
    numbers({x, y});
    s_ += " l\n";
}

void PDFContentStream::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    numbers({x1, y1, x2, y2, x3, y3});
    s_ += " c\n";
}

void PDFContentStream::closePath() {
    s_ += "h\n";
}

void PDFContentStream::rect(double x, double y, double width, double height) {
    numbers({x, y, width, height});
    s_ += " re\n";
}

void PDFContentStream::erase(size_t from, size_t to) {
    if (from < to && to <= s_.size()) s_.erase(from, to - from);
}

void PDFContentStream::fill(bool evenOdd) {
    s_ += evenOdd ? "f*\n" : "f\n";
}

void PDFContentStream::clip(bool evenOdd) {
    s_ += evenOdd ? "W* n\n" : "W n\n";
}

void PDFContentStream::stroke() {
    s_ += "S\n";
}

void PDFContentStream::setFillRGB(double r, double g, double b) {
    numbers({r, g, b});
    s_ += " rg\n";
}

void PDFContentStream::setStrokeRGB(double r, double g, double b) {
    numbers({r, g, b});
    s_ += " RG\n";
}

void PDFContentStream::setFillPattern(std::string_view patternName) {
    s_ += "/Pattern cs\n/";
    PDFWriter::appendName(s_, patternName);
    s_ += " scn\n";
}

void PDFContentStream::setStrokePattern(std::string_view patternName) {
    s_ += "/Pattern CS\n/";
    PDFWriter::appendName(s_, patternName);
    s_ += " SCN\n";
}

void PDFContentStream::setLineWidth(double width) {
    PDFWriter::appendNumber(s_, width);
    s_ += " w\n";
}

void PDFContentStream::saveState() {
    s_ += "q\n";
}

void PDFContentStream::restoreState() {
    s_ += "Q\n";
}

void PDFContentStream::concat(double a, double b, double c, double d, double e, double f) {
    numbers({a, b, c, d, e, f});
    s_ += " cm\n";
}

void PDFContentStream::concatPicture(double a, double b, double c, double d, double e, double f) {
    if (b != 0 || c != 0) return concat(a, b, c, d, e, f);
    // An edge at `from` and one `length` on, each on the grid and inside
    // the span: the new length and start.
    auto inward = [](double from, double length) -> std::optional<std::pair<double, double>> {
        const double lo = std::min(from, from + length), hi = std::max(from, from + length);
        const auto l = fineSteps(lo, Rounding::up), h = fineSteps(hi, Rounding::down);
        if (!l || !h || !(*h > *l)) return std::nullopt;
        const double span = (*h - *l) / 1e6;
        return std::make_pair(length < 0 ? -span : span, (length < 0 ? *h : *l) / 1e6);
    };
    const auto x = inward(e, a), y = inward(f, d);
    if (!x || !y) return concat(a, b, c, d, e, f);
    appendFine(s_, x->first, Rounding::nearest);
    s_ += " 0 0 ";
    appendFine(s_, y->first, Rounding::nearest);
    s_.push_back(' ');
    appendFine(s_, x->second, Rounding::nearest);
    s_.push_back(' ');
    appendFine(s_, y->second, Rounding::nearest);
    s_ += " cm\n";
}

void PDFContentStream::pageScale(double sx, double sy) {
    // Never narrower nor taller than it is, as a text's size and baseline
    // are written: a glyph the page puts on a pixel's edge then stays at or
    // right of it, and at or below it, everywhere on the sheet. A scale
    // across that a millionth cannot hold is written a hair wider still, a
    // part in two hundred thousand (a few thousandths of a point across a
    // sheet), so that no reader's arithmetic takes it back under.
    const double across = sx * 1e6;
    const bool held = std::isfinite(across) && std::fabs(across - std::round(across)) < 1e-3;
    appendFine(s_, held ? sx : sx * (1 + 5e-6), Rounding::up);
    s_ += " 0 0 ";
    appendFine(s_, sy, Rounding::down);
    s_ += " 0 0 cm\n";
}

void PDFContentStream::setExtGState(std::string_view stateName) {
    s_.push_back('/');
    PDFWriter::appendName(s_, stateName);
    s_ += " gs\n";
}

void PDFContentStream::drawImage(std::string_view name, double x, double y, double width,
                                 double height) {
    s_ += "q ";
    PDFWriter::appendNumber(s_, width);
    s_ += " 0 0 ";
    PDFWriter::appendNumber(s_, height);
    s_.push_back(' ');
    numbers({x, y});
    s_ += " cm /";
    PDFWriter::appendName(s_, name);
    s_ += " Do Q\n";
}

void PDFContentStream::drawXObject(std::string_view name) {
    s_.push_back('/');
    PDFWriter::appendName(s_, name);
    s_ += " Do\n";
}

void PDFContentStream::textObjectStart(std::string_view fontName, double fontSize, double a,
                                       double b, double c, double d, double e, double f, double r,
                                       double g, double bl) {
    // The fill colour is set inside the text object so it cannot leak into the
    // paths drawn after it.
    s_ += "BT\n";
    numbers({r, g, bl});
    s_ += " rg\n/";
    PDFWriter::appendName(s_, fontName);
    s_.push_back(' ');
    // The size and the origin are written to a millionth, the baseline a
    // hair below where it lies, the origin a hair right of it and the size
    // a hair above what it is, never short: a reader puts a glyph in the
    // pixel row its baseline falls in and the column its origin falls in,
    // so a baseline on a pixel's edge (the glyphs of a bitmap font are whole
    // pixels of the page) must not be written a little into the row above
    // and drawn a whole pixel high, nor an origin on a column's edge a
    // little into the column before it (124 pt is 165.333… units, and
    // 165.333333 a quarter of a millionth of a point short of it); a larger
    // size sets each later glyph of the run at or right of where it lies,
    // by its advances.
    appendFine(s_, fontSize, Rounding::up);
    s_ += " Tf\n";
    numbers({a, b, c, d});
    s_.push_back(' ');
    appendFine(s_, e, Rounding::up);
    s_.push_back(' ');
    appendFine(s_, f, Rounding::down);
    s_ += " Tm\n";
}

void PDFContentStream::showText(std::string_view fontName, double fontSize, double a, double b,
                                double c, double d, double e, double f, std::string_view text,
                                double r, double g, double bl) {
    auto encoded = WinAnsiEncoding::encode(text);
    if (!encoded) return;
    textObjectStart(fontName, fontSize, a, b, c, d, e, f, r, g, bl);
    s_.push_back('(');
    s_ += PDFWriter::escapeString(*encoded);
    s_ += ") Tj\nET\n";
}

void PDFContentStream::showGlyphs(std::string_view fontName, double fontSize, double a, double b,
                                  double c, double d, double e, double f,
                                  std::span<const uint16_t> glyphs, double r, double g,
                                  double bl) {
    if (glyphs.empty()) return;
    textObjectStart(fontName, fontSize, a, b, c, d, e, f, r, g, bl);
    s_.push_back('<');
    for (uint16_t gid : glyphs) base::appendHex(s_, gid, 4);
    s_ += "> Tj\nET\n";
}

void PDFContentStream::showGlyphPieces(std::span<const GlyphPiece> pieces, double fontSize, double a, double b,
                                       double c, double d, double e, double f, double r, double g, double bl) {
    bool open = false;
    for (const GlyphPiece& piece : pieces) {
        if (piece.glyphs.empty()) continue;
        if (!open) {
            textObjectStart(piece.fontName, fontSize, a, b, c, d, e, f, r, g, bl);
            open = true;
        } else {
            s_.push_back('/');
            PDFWriter::appendName(s_, piece.fontName);
            s_.push_back(' ');
            appendFine(s_, fontSize, Rounding::up);
            s_ += " Tf\n";
        }
        s_.push_back('<');
        for (uint16_t gid : piece.glyphs) base::appendHex(s_, gid, 4);
        s_ += "> Tj\n";
    }
    if (open) s_ += "ET\n";
}

void PDFContentStream::beginDecoration() { s_ += "/Artifact BMC\n/Span <</ActualText ()>> BDC\n"; }

void PDFContentStream::endDecoration() { s_ += "EMC\nEMC\n"; }

void PDFContentStream::beginReplacementText(std::string_view text) {
    s_ += "/Span <</ActualText <FEFF";
    for (const char16_t unit : base::utf8ToUtf16(text)) base::appendHex(s_, uint16_t(unit), 4);
    s_ += ">>> BDC\n";
}

void PDFContentStream::endReplacementText() { s_ += "EMC\n"; }

std::vector<uint8_t> PDFContentStream::bytes() const {
    return std::vector<uint8_t>(s_.begin(), s_.end());
}
