#include "VeziDova/export/VectorPageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>
#include <string>

#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/ImportedFaceAccents.h"
#include "VeziDova/text/ImportedFaceEmbedding.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/Uuid.h"

namespace VectorPageRenderer {
namespace {

// Box-local (u, v) to design space, turned about the box origin.
struct BoxTransform {
    double originX = 0;
    double originY = 0;
    double c = 1;
    double s = 0;
    CGPoint apply(double u, double v) const { return {originX + u * c - v * s, originY + u * s + v * c}; }
};

int channelByte(float component) {
    if (std::isnan(component)) return 255;
    const float v = std::round(component * 255.0f);
    if (v < 0) return 0;
    if (v > 255) return 255;
    return static_cast<int>(v);
}

// The run colour quantised to 8 bits a channel, as the hex text fallback
// objects carry.
std::string runColorHex(const TextLayout::RGBA& color) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channelByte(color.r), channelByte(color.g),
                  channelByte(color.b));
    return buf;
}

bool paintsFill(const std::optional<std::string>& color) {
    return color && *color != "none" && *color != "transparent";
}

Annotation fallbackText(const TextLayout::Run& run, const RunSpan& span, const std::string& colorHex,
                        double rotationDeg, CGPoint baseline) {
    Annotation a;
    a.id = base::randomUuid();
    a.type = "text";
    a.rotation = rotationDeg;
    a.color = colorHex;
    a.size = 0.75 * run.px;
    a.text = span.text;
    // A piece of a right-to-left run is in drawing order; the object lays
    // out its text again, so it gets the piece in reading order.
    if (run.rtl) {
        a.text = base::utf16ToUtf8(base::bidi::reverseForDisplay(base::utf8ToUtf16(span.text)));
        a.paraDirection =
            std::vector<std::string>{std::string(TextLayout::toString(TextLayout::ParagraphDirection::rtl))};
    }
    a.bold = run.bold;
    a.italic = run.italic;
    a.mono = run.fam == 2;
    a.baselineX = baseline.x;
    a.baselineY = baseline.y;
    const std::optional<CGPoint> origin = TextLayout::firstBaselineOrigin(a);
    a.x = origin ? origin->x : baseline.x;
    a.y = origin ? origin->y : baseline.y;
    return a;
}

// The span cut where the sink's embedded font changes, each piece starting
// at the pen position the provider's advances give; the whole span when some
// character has no embedded font (the sink cannot draw it so either way).
std::vector<RunSpan> splitByEmbeddedFont(const VectorDrawSink& sink, const TextLayout::Run& run, const RunSpan& span,
                                         TextMetricsProvider& metrics) {
    std::vector<RunSpan> pieces;
    std::optional<int64_t> current;
    double pen = span.lx;
    for (size_t i = 0; i < span.text.size();) {
        const char32_t u = base::decodeUtf8(span.text, i);
        const std::optional<int64_t> font = sink.embeddedFontOf(run.fam, run.bold, run.italic, u);
        if (!font) return {span};
        if (pieces.empty() || font != current) pieces.push_back({std::string(), pen, span.isWinAnsi});
        current = font;
        base::appendUtf8(pieces.back().text, u);
        pen += metrics.advance(run.fam, run.bold, run.italic, u, run.px);
    }
    return pieces;
}

// How drawSpanText treats a piece of text.
struct SpanRules {
    // WinAnsi text goes to the embedded fonts first (text that brings a font
    // of its own), so that every font it puts into a PDF is embedded.
    bool embedWinAnsi = false;
    // White space between glyphs is not drawn (the rest of a run in an
    // imported face, whose glyphs are placed one by one).
    bool skipBlanks = false;
};

// Draws one piece of a run with the sink's own fonts: the standard fonts for
// WinAnsi text, else embedded system fonts (cut where the font changes), else
// a fallback object for the caller to rasterise.
void drawSpanText(VectorDrawSink& sink, double pageTop, const TextLayout::Run& run, const RunSpan& given,
                  const BoxTransform& box, double rotationDeg, const std::string& colorHex, const RGB& color,
                  SpanRules rules, TextMetricsProvider& metrics, std::vector<Annotation>& fallbacks) {
    // A character that stands for a glyph of an imported face without text
    // has nothing to draw in the sink's own fonts: the rest of its span is
    // drawn without it.
    std::optional<RunSpan> withoutStandIns;
    for (size_t i = 0; i < given.text.size();) {
        const size_t at = i;
        const char32_t u = base::decodeUtf8(given.text, i);
        const bool standIn = EmbeddedFontImport::isGlyphWithoutText(u) || EmbeddedFontImport::isGlyphOfUnknownText(u);
        if (standIn && !withoutStandIns) withoutStandIns = RunSpan{given.text.substr(0, at), given.lx, given.isWinAnsi};
        if (!standIn && withoutStandIns) base::appendUtf8(withoutStandIns->text, u);
    }
    const RunSpan& span = withoutStandIns ? *withoutStandIns : given;
    if (span.text.empty()) return;
    if (rules.skipBlanks && std::all_of(span.text.begin(), span.text.end(), [](char c) { return c == ' '; })) return;
    const auto standard = [&](const RunSpan& piece, CGPoint p) {
        sink.drawStandardFontText(piece.text, run.fam == 2, run.bold, run.italic, run.px, p.x, pageTop - p.y,
                                  rotationDeg, color.r, color.g, color.b);
    };
    const auto embedded = [&](const RunSpan& piece, CGPoint p) {
        return sink.drawEmbeddedFontGlyphs(piece.text, run.fam, run.bold, run.italic, run.px, p.x, pageTop - p.y,
                                           rotationDeg, color.r, color.g, color.b);
    };
    // A piece the embedded fonts declined: Latin in the standard font (a
    // sink that embeds nothing, a printer, still has those), the rest back
    // to the caller.
    const auto declined = [&](const RunSpan& piece, CGPoint p) {
        if (piece.isWinAnsi) {
            standard(piece, p);
        } else {
            fallbacks.push_back(fallbackText(run, piece, colorHex, rotationDeg, p));
        }
    };
    const CGPoint p = box.apply(span.lx, run.ly);
    if (span.isWinAnsi && !rules.embedWinAnsi) return standard(span, p);
    if (embedded(span, p)) return;
    // Characters from several embedded fonts (Hangul beside a Japanese mark,
    // Latin beside an icon) go one font a piece.
    const std::vector<RunSpan> pieces = splitByEmbeddedFont(sink, run, span, metrics);
    if (pieces.size() == 1) return declined(span, p);
    for (const RunSpan& piece : pieces) {
        const CGPoint q = box.apply(piece.lx, run.ly);
        if (!embedded(piece, q)) declined(piece, q);
    }
}

}  // namespace

std::vector<ImportedFaceSpan> splitImportedFaceSpans(const TextLayout::Run& run) {
    if (run.text.empty() || !run.embeddedFontId) return {};
    return splitImportedFaceSpans(run, ImportedFaceEmbedding::FaceGlyphs(*run.embeddedFontId));
}

namespace {

// Bytes of the UTF-8 form of a scalar.
size_t utf8Bytes(char32_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4; }

// Below this no character decomposes or is a combining mark: one the face
// lacks is never drawn from a letter and an accent.
constexpr char32_t kFirstDecomposable = 0xC0;

// Whether the run is one piece, and then whether the face draws it: every
// character in the face, or every one outside it and below
// kFirstDecomposable (a run of blanks between words), written in well-formed
// UTF-8 (so that writing it again scalar by scalar changes nothing), and no
// pair of them kerned. Most runs are, and they need neither the characters
// one by one nor their advances.
std::optional<bool> onePiece(const TextLayout::Run& run, const ImportedFaceEmbedding::FaceGlyphs& face, bool kerns,
                             AnnotFontResolver& resolver) {
    std::optional<bool> inFace;
    char32_t before = 0;
    for (size_t i = 0; i < run.text.size();) {
        const size_t at = i;
        const char32_t u = base::decodeUtf8(run.text, i);
        if (i - at != utf8Bytes(u)) return std::nullopt;
        const bool has = face.has(u);
        if ((inFace && *inFace != has) || (!has && u >= kFirstDecomposable)) return std::nullopt;
        inFace = has;
        if (kerns && at > 0 && resolver.embeddedKern(*run.embeddedFontId, before, u, run.px) != 0) return std::nullopt;
        before = u;
    }
    return inFace;
}

}  // namespace

std::vector<ImportedFaceSpan> splitImportedFaceSpans(const TextLayout::Run& run,
                                                     const ImportedFaceEmbedding::FaceGlyphs& face) {
    std::vector<ImportedFaceSpan> spans;
    if (run.text.empty() || !run.embeddedFontId) return spans;
    const auto resolver = AnnotFontResolver::shared();
    const bool kerns = resolver->embeddedFaceKerns(*run.embeddedFontId);
    if (const std::optional<bool> inFace = onePiece(run, face, kerns, *resolver)) {
        spans.push_back({run.text, run.lx, *inFace, false});
        return spans;
    }
    // The face and the resolver are each asked once for the whole run: the
    // characters as written again one by one, and their advances.
    std::u32string scalars;
    std::string text;
    text.reserve(run.text.size());
    for (size_t i = 0; i < run.text.size();) {
        const char32_t u = base::decodeUtf8(run.text, i);
        scalars.push_back(u);
        base::appendUtf8(text, u);
    }
    std::vector<double> advances;
    advances.reserve(scalars.size());
    resolver->embeddedAdvances(text, *run.embeddedFontId, run.fam, run.bold, run.italic, run.px, advances);
    const bool eachAdvance = advances.size() == scalars.size();
    // A sink draws a piece at the face's own advances: where the face kerns
    // the next character, that character starts a piece of its own, where
    // the layout put it.
    bool kernedBefore = false;
    double pen = run.lx, penOfLast = pen;
    const auto inFace = [&](char32_t c) { return face.has(c); };
    for (size_t k = 0; k < scalars.size(); ++k) {
        const char32_t u = scalars[k];
        const bool has = face.has(u);
        // An accented letter the face lacks but can put together from its
        // letter and accent is a piece of its own; so is a letter the face
        // draws with a mark after it that it lacks.
        const bool accented = !has && ImportedFaceAccents::parts(u, inFace).has_value();
        if (!has && !accented && k > 0 && !spans.empty() && spans.back().inFace && !spans.back().accented &&
            ImportedFaceAccents::parts(std::u32string_view(&scalars[k - 1], 2), inFace)) {
            std::string& before = spans.back().text;
            size_t last = before.size();
            while (last > 0 && (static_cast<unsigned char>(before[last - 1]) & 0xC0) == 0x80) --last;
            --last;
            std::string letter = before.substr(last);
            before.erase(last);
            if (before.empty()) spans.pop_back();
            spans.push_back({std::move(letter), penOfLast, true, true});
            base::appendUtf8(spans.back().text, u);
            // The mark's own advance follows as the layout measured it.
            penOfLast = pen;
            pen += eachAdvance
                       ? advances[k]
                       : resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, u, run.px);
            continue;
        }
        if (spans.empty() || spans.back().inFace != (has || accented) || accented || spans.back().accented ||
            kernedBefore)
            spans.push_back({std::string(), pen, has || accented, accented});
        kernedBefore = kerns && k + 1 < scalars.size() &&
                       resolver->embeddedKern(*run.embeddedFontId, u, scalars[k + 1], run.px) != 0;
        base::appendUtf8(spans.back().text, u);
        penOfLast = pen;
        // The layout measured this run in its face; the pieces start where it put them.
        pen += eachAdvance ? advances[k]
                           : resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, u, run.px);
    }
    return spans;
}

bool isWinAnsi(char32_t scalar) {
    if ((scalar >= 0x20 && scalar <= 0x7E) || (scalar >= 0xA0 && scalar <= 0xFF)) return true;
    return scalar >= 0x80 && WinAnsiEncoding::byte(scalar).has_value();
}

std::vector<RunSpan> splitRunSpans(const TextLayout::Run& run, TextMetricsProvider& metrics) {
    std::vector<RunSpan> spans;
    if (run.text.empty()) return spans;
    double pen = run.lx;
    std::string current;
    std::optional<bool> currentClass;
    double start = pen;
    for (size_t i = 0; i < run.text.size();) {
        const char32_t u = base::decodeUtf8(run.text, i);
        const bool cls = isWinAnsi(u);
        if (!currentClass) {
            start = pen;
        } else if (cls != *currentClass) {
            spans.push_back({std::move(current), start, *currentClass});
            current.clear();
            start = pen;
        }
        currentClass = cls;
        base::appendUtf8(current, u);
        pen += metrics.advance(run.fam, run.bold, run.italic, u, run.px);
    }
    if (!current.empty()) spans.push_back({std::move(current), start, *currentClass});
    return spans;
}

namespace {

// A piece drawn in an imported face whose last character takes no advance
// (a vowel sign drawn over its consonant): where the layout ends the piece on
// its line, and where a reader of a PDF puts that last character. A reader
// orders characters by where their glyphs stand, and a PDF records the
// glyphs' widths to whole thousandths of an em: the sign can stand up to
// half a thousandth per glyph right of where the layout ends the piece, and a
// piece set there (the next run of the word, in another face copy) would
// start before it. The sign is then read after the next letter, or split
// off as a word of its own. So the next piece starts just past the sign.
struct MarkAtEnd {
    double ly = 0;
    double end = 0;
    double recordedEnd = 0;
};

// How near the layout must set a piece to where the piece before it ends
// for the two to be read as one word: a writer may kern the next letter
// back by a hair, which would set it before the sign.
constexpr double kAdjoiningEm = 0.01;
// How far past the sign the next piece then starts.
constexpr double kPastTheSignEm = 0.0001;

// A run in a face imported with a PDF: the pieces its face draws go to the
// sink in that face; the characters it lacks are drawn as any other text.
void drawImportedFaceRun(VectorDrawSink& sink, double pageTop, const TextLayout::Run& run, const BoxTransform& box,
                         double rotationDeg, const std::string& colorHex, const RGB& color,
                         TextMetricsProvider& metrics, std::vector<Annotation>& fallbacks,
                         std::optional<MarkAtEnd>& markAtEnd) {
    if (run.rtl) sink.beginRightToLeftRun();
    for (const ImportedFaceSpan& piece : splitImportedFaceSpans(run)) {
        double lx = piece.lx;
        if (markAtEnd && markAtEnd->ly == run.ly && std::fabs(lx - markAtEnd->end) <= kAdjoiningEm * run.px)
            lx = std::max(lx, markAtEnd->recordedEnd + kPastTheSignEm * run.px);
        markAtEnd.reset();
        const CGPoint p = box.apply(lx, run.ly);
        if (piece.accented) {
            // A letter the face lacks, drawn as its letter with its accent over it.
            std::u32string scalars;
            for (size_t i = 0; i < piece.text.size();) scalars.push_back(base::decodeUtf8(piece.text, i));
            const auto at = ImportedFaceAccents::placement(*run.embeddedFontId, scalars);
            if (at) {
                std::string letter, accent;
                base::appendUtf8(letter, at->parts.base);
                base::appendUtf8(accent, at->parts.accent);
                const CGPoint q = box.apply(piece.lx + at->accentX * run.px, run.ly - at->accentY * run.px);
                if (sink.drawImportedFaceGlyphs(letter, *run.embeddedFontId, run.px, p.x, pageTop - p.y, rotationDeg,
                                                color.r, color.g, color.b) &&
                    sink.drawImportedFaceGlyphs(accent, *run.embeddedFontId, run.px, q.x, pageTop - q.y, rotationDeg,
                                                color.r, color.g, color.b))
                    continue;
            }
        }
        if (piece.inFace && !piece.accented &&
            sink.drawImportedFaceGlyphs(piece.text, *run.embeddedFontId, run.px, p.x, pageTop - p.y, rotationDeg,
                                        color.r, color.g, color.b)) {
            size_t last = piece.text.size();
            while (last > 0 && (static_cast<unsigned char>(piece.text[last - 1]) & 0xC0) == 0x80) --last;
            if (last == 0 || !(run.px > 0)) continue;
            size_t at = last - 1;
            const char32_t lastScalar = base::decodeUtf8(piece.text, at);
            const auto resolver = AnnotFontResolver::shared();
            if (resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, lastScalar, run.px) != 0)
                continue;
            std::vector<double> advances;
            resolver->embeddedAdvances(piece.text, *run.embeddedFontId, run.fam, run.bold, run.italic, run.px,
                                       advances);
            if (advances.empty() || advances.back() != 0) continue;
            double end = lx, thousandths = 0;
            for (const double a : advances) {
                end += a;
                thousandths += std::round(a / run.px * 1000);
            }
            markAtEnd = MarkAtEnd{run.ly, end, lx + thousandths / 1000 * run.px};
            continue;
        }
        TextLayout::Run rest = run;
        rest.text = piece.text;
        rest.lx = piece.lx;
        rest.embeddedFontId.reset();
        for (const RunSpan& span : splitRunSpans(rest, metrics))
            drawSpanText(sink, pageTop, rest, span, box, rotationDeg, colorHex, color, {true, true}, metrics,
                         fallbacks);
    }
    if (run.rtl) sink.endRightToLeftRun();
}

}  // namespace

std::vector<Annotation> drawTextRuns(VectorDrawSink& sink, double pageTop, std::span<const TextLayout::Run> runs,
                                     double originX, double originY, double rotationDeg, TextMetricsProvider& metrics,
                                     bool embedWinAnsi) {
    const double theta = rotationDeg * std::numbers::pi / 180;
    const BoxTransform box{originX, originY, std::cos(theta), std::sin(theta)};

    // Bars go under every run's glyphs, so all of them come first.
    for (const TextLayout::Run& run : runs) {
        const std::vector<TextLayout::UnderlineRect> bars = UnderlineStyle::rects(run, metrics);
        if (bars.empty()) continue;
        const RGB color = rgbFromHex(runColorHex(run.color));
        for (const TextLayout::UnderlineRect& bar : bars) {
            const CGPoint corners[4] = {box.apply(bar.x, bar.y), box.apply(bar.x + bar.w, bar.y),
                                        box.apply(bar.x + bar.w, bar.y + bar.h), box.apply(bar.x, bar.y + bar.h)};
            sink.moveTo(corners[0].x, pageTop - corners[0].y);
            for (int k = 1; k < 4; ++k) sink.lineTo(corners[k].x, pageTop - corners[k].y);
            sink.closePath();
            sink.fillPath(color.r, color.g, color.b, run.color.a, false);
        }
    }

    std::vector<Annotation> fallbacks;
    std::optional<MarkAtEnd> markAtEnd;
    for (const TextLayout::Run& run : runs) {
        if (run.text.empty()) continue;
        const std::string colorHex = runColorHex(run.color);
        const RGB color = rgbFromHex(colorHex);
        if (run.embeddedFontId) {
            drawImportedFaceRun(sink, pageTop, run, box, rotationDeg, colorHex, color, metrics, fallbacks, markAtEnd);
            continue;
        }
        markAtEnd.reset();
        for (const RunSpan& span : splitRunSpans(run, metrics))
            drawSpanText(sink, pageTop, run, span, box, rotationDeg, colorHex, color, {embedWinAnsi, false}, metrics,
                         fallbacks);
    }
    return fallbacks;
}

SinkMatrix mirrorMatrix(double pageTop, double originX, double originY, double rotationDeg, double w, double h,
                        bool flipH, bool flipV) {
    const double theta = rotationDeg * std::numbers::pi / 180, c = std::cos(theta), s = std::sin(theta);
    // A sink point to box-local coordinates, mirrored there, and back.
    const auto map = [&](double x, double y) {
        const double dx = x - originX, dy = (pageTop - y) - originY;
        double u = dx * c + dy * s, v = -dx * s + dy * c;
        if (flipH) u = w - u;
        if (flipV) v = h - v;
        return CGPoint{originX + u * c - v * s, pageTop - (originY + u * s + v * c)};
    };
    const CGPoint o = map(0, 0), ex = map(1, 0), ey = map(0, 1);
    return {ex.x - o.x, ex.y - o.y, ey.x - o.x, ey.y - o.y, o.x, o.y};
}

std::vector<Annotation> renderTextAnnotation(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                                             TextMetricsProvider& metrics) {
    // The halo of upright text is the rasteriser's; turned text goes out as
    // vectors without it.
    if (annotation.gloss && (!annotation.rotation || *annotation.rotation == 0)) return {annotation};
    const TextLayout::Result result = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(annotation));

    const double x0 = annotation.x.value_or(0), y0 = annotation.y.value_or(0);
    if (paintsFill(annotation.fillColor)) {
        const double alpha = annotation.fillOpacity.value_or(1) * annotation.opacity.value_or(1);
        const double w = result.w, bh = result.bh;
        sink.moveTo(x0, pageTop - (y0 + bh));
        sink.lineTo(x0 + w, pageTop - (y0 + bh));
        sink.lineTo(x0 + w, pageTop - y0);
        sink.lineTo(x0, pageTop - y0);
        sink.closePath();
        const RGB fill = rgbFromHex(annotation.fillColor);
        sink.fillPath(fill.r, fill.g, fill.b, alpha, false);
    }
    // Text that names a face of its own came from another program's file;
    // it goes out wholly in embedded faces, so the file shows it the same
    // everywhere.
    const bool embedWinAnsi = annotation.fontName && !annotation.fontName->empty();
    const double rotationDeg = annotation.rotation.value_or(0);
    // A text flipped left to right (top to bottom) is drawn mirrored about
    // the middle of its box across (along) its lines, as the screen draws it.
    const bool flipH = annotation.flipH.value_or(false), flipV = annotation.flipV.value_or(false);
    const SinkMatrix m = mirrorMatrix(pageTop, x0, y0, rotationDeg, result.w, result.bh, flipH, flipV);
    const bool mirrored = (flipH || flipV) && sink.beginTransform(m.a, m.b, m.c, m.d, m.tx, m.ty);
    std::vector<Annotation> fallbacks =
        drawTextRuns(sink, pageTop, result.runsLocal, x0, y0, rotationDeg, metrics, embedWinAnsi);
    if (mirrored) sink.endTransform();
    return fallbacks;
}

bool fillImportedFaceOutlines(VectorDrawSink& sink, std::string_view text, std::string_view contentId,
                              double fontSize, double x, double y, double rotationDeg, double r, double g, double b) {
    if (text.empty() || !std::isfinite(fontSize) || fontSize <= 0) return false;
    const double theta = rotationDeg * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    // The placement of the PDF text matrix (cos, −sin, sin, cos, x, y).
    const auto outline =
        ImportedFaceOutlines::textOutline(text, std::string(contentId), fontSize, [&](double& px, double& py) {
            const double u = px, v = py;
            px = x + u * c + v * s;
            py = y - u * s + v * c;
        });
    if (!outline) return false;
    using Kind = ImportedFaceOutlines::Segment::Kind;
    bool any = false;
    for (const ImportedFaceOutlines::Segment& seg : *outline) {
        switch (seg.kind) {
            case Kind::move: sink.moveTo(seg.x, seg.y); any = true; break;
            case Kind::line: sink.lineTo(seg.x, seg.y); break;
            case Kind::cubic: sink.curveTo(seg.x1, seg.y1, seg.x2, seg.y2, seg.x, seg.y); break;
            case Kind::close: sink.closePath(); break;
        }
    }
    if (any) sink.fillPath(r, g, b, 1.0, false);
    return true;
}

}  // namespace VectorPageRenderer
