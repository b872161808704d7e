#include "VeziDova/import/pdf/PDFTextShow.h"

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFActualText.h"
#include "VeziDova/import/pdf/PDFPathShapes.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Bidi.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The Arabic blocks, whose letters take their glyphs by their joined forms.
bool isArabicScalar(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF);
}

// The text without leading and trailing white space, and whether there was any at either end.
struct Trimmed {
    std::string_view text;  // a view into the text trimmed
    bool leading = false, trailing = false;
};

Trimmed trim(std::string_view s) {
    Trimmed t;
    t.text = base::trimWhiteSpaceAndNewlines(s);
    if (!s.empty()) {
        size_t i = 0;
        t.leading = base::isWhiteSpaceOrNewline(base::decodeUtf8(s, i));
        // The last scalar starts at the last byte that is no continuation byte.
        size_t last = s.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80) --last;
        t.trailing = base::isWhiteSpaceOrNewline(base::decodeUtf8(s, last));
    }
    return t;
}

CGPoint mapPoint(const VecState& s, CGPoint p) {
    return s.pageToLayoutPoint(p.applying(s.gstate.textMatrix).applying(s.gstate.ctm));
}

// The gap of the one space kept for the white space at either end, whose
// spaces have the gaps from gaps[from] up to gaps[to]; -1 unless that white
// space is spaces alone and every gap is known. The one space stands for
// them all: at the start, before the first glyph (an indent set as spaces, a
// line of code nested under the one before it), so that the line starts
// where its first glyph does; at the end, after the last glyph (a listing's
// line number padded out to the column its code starts at), so that what
// the line goes on with starts where the PDF sets it.
double keptSpaceGap(std::string_view blanks, const std::vector<double>& gaps, size_t from, size_t to) {
    if (to > gaps.size() || to <= from) return -1;
    if (blanks.find_first_not_of(' ') != std::string_view::npos || blanks.size() != to - from) return -1;
    double sum = 0;
    for (size_t k = from; k < to; ++k) {
        if (!std::isfinite(gaps[k]) || gaps[k] < 0) return -1;
        sum += gaps[k];
    }
    return sum;
}

// The gaps of the spaces left in the trimmed text: the one space kept for
// white space trimmed away at either end has the gaps of the spaces it
// stands for, when they are all that white space and known.
std::optional<JSONValue::Array> trimmedGaps(std::string_view text, const Trimmed& t, const std::vector<double>& gaps,
                                            double scale, double leadingBlanks, double trailingBlanks) {
    const std::string_view kept = base::trimWhiteSpaceAndNewlines(text);
    const size_t front = size_t(kept.data() - text.data());
    const auto spaces = [](std::string_view s) { return size_t(std::count(s.begin(), s.end(), ' ')); };
    const size_t before = spaces(text.substr(0, front)), inside = spaces(kept);
    if (before + inside > gaps.size()) return std::nullopt;
    const auto scaled = [&](double g) { return g >= 0 ? g * scale : -1.0; };
    JSONValue::Array out;
    out.reserve(inside + size_t(t.leading) + size_t(t.trailing));
    bool any = false;
    if (t.leading) {
        double g = keptSpaceGap(text.substr(0, front), gaps, 0, before);
        // White space of other widths (an indent set as ideographic spaces)
        // is as wide as the PDF moves on across it.
        if (g < 0 && std::isfinite(leadingBlanks) && leadingBlanks >= 0) g = leadingBlanks;
        any = g >= 0;
        out.emplace_back(scaled(g));
    }
    for (size_t k = before; k < before + inside; ++k) {
        const double g = gaps[k];
        const bool known = std::isfinite(g) && g >= 0;
        any = any || known;
        out.emplace_back(known ? g * scale : -1.0);
    }
    if (t.trailing) {
        const size_t end = front + kept.size();
        double g = keptSpaceGap(text.substr(end), gaps, before + inside, before + inside + spaces(text.substr(end)));
        if (g < 0 && std::isfinite(trailingBlanks) && trailingBlanks >= 0) g = trailingBlanks;
        any = any || g >= 0;
        out.emplace_back(scaled(g));
    }
    if (!any) return std::nullopt;
    return out;
}

// The word advances kept with the trimmed text's gaps, as trimmedGaps keeps
// them: an empty word before a leading space and after a trailing one.
std::optional<JSONValue::Array> trimmedWords(std::string_view text, const Trimmed& t, const std::vector<double>& words,
                                             double scale) {
    const std::string_view kept = base::trimWhiteSpaceAndNewlines(text);
    const size_t front = size_t(kept.data() - text.data());
    const auto spaces = [](std::string_view s) { return size_t(std::count(s.begin(), s.end(), ' ')); };
    const size_t before = spaces(text.substr(0, front)), inside = spaces(kept);
    if (before + inside + 1 > words.size()) return std::nullopt;
    JSONValue::Array out;
    out.reserve(inside + 1 + size_t(t.leading) + size_t(t.trailing));
    if (t.leading) out.emplace_back(0.0);
    bool any = false;
    for (size_t k = before; k <= before + inside; ++k) {
        const double w = words[k];
        const bool known = std::isfinite(w) && w >= 0;
        any = any || known;
        out.emplace_back(known ? w * scale : -1.0);
    }
    if (t.trailing) out.emplace_back(0.0);
    if (!any) return std::nullopt;
    return out;
}

}  // namespace

CGRect pdfGlyphSpanBox(const VecState& s, double x0, double x1) {
    const auto& g = s.gstate;
    const double low = g.textRise - 0.2 * g.textFontSize, high = g.textRise + 0.85 * g.textFontSize;
    const CGPoint corners[4] = {{x0, low}, {x1, low}, {x1, high}, {x0, high}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const CGPoint& c : corners) {
        const CGPoint p = c.applying(g.textMatrix).applying(g.ctm);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRect(minX, minY, maxX - minX, maxY - minY);
}

bool pdfClipShowsBox(const VecState& s, const CGRect& box) {
    if (!s.gstate.clip) return true;
    if (s.gstate.clip->empty()) return false;
    const PDFClipRings rings = s.clipRings();
    if (!rings) return true;
    return std::any_of(rings->begin(), rings->end(), [&](const PDFClipRing& r) {
        return r.box.minX() < box.maxX() && box.minX() < r.box.maxX() && r.box.minY() < box.maxY() &&
               box.minY() < r.box.maxY();
    });
}

void notePDFTextInk(VecState& s, std::span<const uint8_t> bytes, double penOffset) {
    const auto& g = s.gstate;
    // Text nobody sees makes no text object.
    if (bytes.empty() || g.textRenderMode == 3 || g.textRenderMode == 7) return;
    PDFShownGlyphs& shown = s.shownGlyphs;
    // A page of more strings than this has those beyond it judged by their
    // objects' boxes.
    constexpr size_t kMostStrings = 200'000;
    const PDFFontEntry& entry = s.textFont();
    if (!entry.glyphInk || !*entry.glyphInk || !entry.widths || !*entry.widths ||
        shown.strings.size() >= kMostStrings || shown.bytes.size() + bytes.size() > UINT32_MAX) {
        shown.operatorUntold = true;
        return;
    }
    const auto sameRun = [&](const PDFShownGlyphs::Run& r) {
        return r.ink == *entry.glyphInk && r.widths == *entry.widths && r.size == g.textFontSize &&
               r.charSpacing == g.textCharSpacing && r.wordSpacing == g.textWordSpacing && r.twoByte == entry.twoByte &&
               r.horizontalScale == g.textHorizontalScale && r.rise == g.textRise && r.textMatrix == g.textMatrix &&
               r.ctm == g.ctm;
    };
    if (shown.runs.empty() || !sameRun(shown.runs.back())) {
        const CGAffineTransform toPage = g.textMatrix.concatenating(g.ctm);
        PDFShownGlyphs::Run run;
        run.ink = *entry.glyphInk;
        run.widths = *entry.widths;
        run.place =
            CGAffineTransform{g.textHorizontalScale, 0, 0, 1, 0, g.textRise}.concatenating(toPage).concatenating(
                s.pageToLayoutTransform());
        run.size = g.textFontSize;
        run.charSpacing = g.textCharSpacing;
        run.wordSpacing = g.textWordSpacing;
        // A little room around each glyph's box: its outline, drawn by the
        // page as a shape, lies within the box up to the arithmetic of its
        // writer.
        const double em = std::fabs(g.textFontSize) * std::hypot(toPage.c, toPage.d);
        run.room = std::max(0.05 * em, 0.5);
        run.twoByte = entry.twoByte;
        run.textMatrix = g.textMatrix;
        run.ctm = g.ctm;
        run.horizontalScale = g.textHorizontalScale;
        run.rise = g.textRise;
        shown.runs.push_back(std::move(run));
    }
    const uint32_t from = uint32_t(shown.bytes.size());
    shown.bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    shown.strings.push_back({uint32_t(shown.runs.size() - 1), from, uint32_t(shown.bytes.size()),
                             g.textHorizontalScale != 0 ? penOffset / g.textHorizontalScale : 0});
}

void PDFShownGlyphs::resolveInto(PDFTextInk& out) const {
    // untoldBefore[k]: how many of the first k strings have a glyph whose ink is not known.
    std::vector<uint32_t> untoldBefore(strings.size() + 1, 0);
    for (size_t k = 0; k < strings.size(); ++k) {
        const String& string = strings[k];
        const Run& st = runs[string.run];
        const size_t step = st.twoByte ? 2 : 1;
        const std::string_view codes = std::string_view(bytes).substr(string.from, string.to - string.from);
        double pen = string.pen;
        bool told = true;
        for (size_t i = 0; i + step <= codes.size(); i += step) {
            const uint32_t code =
                st.twoByte ? uint32_t(uint8_t(codes[i])) << 8 | uint8_t(codes[i + 1]) : uint32_t(uint8_t(codes[i]));
            const double* width = st.widths->widthOf(code);
            const double advance = (width ? *width / 1000 : st.twoByte ? 1.0 : 0.6) * st.size;
            if (const PDFGlyphInk::Box* b = st.ink->find(code); !b) {
                told = false;
            } else if (b->draws) {
                const double x0 = pen + b->x0 / 1000 * st.size, x1 = pen + b->x1 / 1000 * st.size;
                const double y0 = b->y0 / 1000 * st.size, y1 = b->y1 / 1000 * st.size;
                double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
                for (const CGPoint c : {CGPoint(x0, y0), CGPoint(x1, y0), CGPoint(x1, y1), CGPoint(x0, y1)}) {
                    const CGPoint p = c.applying(st.place);
                    minX = std::min(minX, p.x);
                    maxX = std::max(maxX, p.x);
                    minY = std::min(minY, p.y);
                    maxY = std::max(maxY, p.y);
                }
                if (std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY))
                    out.glyphs.emplace_back(minX - st.room, minY - st.room, maxX - minX + 2 * st.room,
                                            maxY - minY + 2 * st.room);
                else
                    told = false;
            }
            pen += advance + st.charSpacing + (!st.twoByte && code == ' ' ? st.wordSpacing : 0);
        }
        untoldBefore[k + 1] = untoldBefore[k] + (told ? 0 : 1);
    }
    out.glyphs.insert(out.glyphs.end(), strokedOutlines.begin(), strokedOutlines.end());
    for (const Object& o : objects)
        if (!(o.from < o.to && o.to <= strings.size()) || untoldBefore[o.to] != untoldBefore[o.from])
            out.untold.push_back(o.box);
}

void showPDFText(const std::string& text, std::optional<double> advance, VecState& state,
                 const std::vector<double>* gaps, double kern, const std::vector<double>* words, double leadingBlanks,
                 double trailingBlanks) {
    auto& g = state.gstate;
    // Text the clip hides whole is not drawn (a table cell's text beyond the
    // cell's edge).
    // Content drawn only into a picture has its text drawn as the outlines
    // of its glyphs when it is shown (a Type 3 font's by their procedures).
    const auto* shownType3 = state.textFont().type3;
    const bool outlined = state.textAsOutlines && !(shownType3 && *shownType3);
    const bool invisible = outlined || g.textRenderMode == 3 || g.textRenderMode == 7 ||
                           (g.clip && advance && *advance > 0 && g.textFontSize > 0 &&
                            !pdfClipShowsBox(state, pdfGlyphSpanBox(state, 0, *advance)));
    Trimmed t = trim(text);
    // Words shown in an invisible render mode (a scan's OCR layer) make no
    // text object, so what the page holds as text is lost: never without a
    // word.
    if (!outlined && state.caches && (g.textRenderMode == 3 || g.textRenderMode == 7) && !t.text.empty())
        state.caches->report.add(ImportOmissionKind::unsupportedContent, "invisible text not imported");
    if (!invisible && t.text.empty() && !text.empty() && advance && *advance > 0) {
        // Along and across the baseline, and the size, as a record below takes them.
        const CGPoint Z = mapPoint(state, {0, g.textRise}), P1 = mapPoint(state, {1, g.textRise}),
                      P2 = mapPoint(state, {0, g.textRise + 1});
        const double len = std::hypot(P1.x - Z.x, P1.y - Z.y), vlen = std::hypot(P2.x - Z.x, P2.y - Z.y);
        if (len > 0.0001)
            state.shownBlank = VecState::ShownBlank{Z, (P1.x - Z.x) / len, (P1.y - Z.y) / len,
                                                    std::fabs(g.textFontSize) * (vlen < 0.0001 ? len : vlen)};
    }
    if (!invisible && !t.text.empty()) {
        std::string_view body = t.text;
        // A run of "!" in a symbol font is a star glyph drawn from that font;
        // elsewhere an exclamation mark is an exclamation mark.
        std::string stars;
        if (body.find_first_not_of('!') == std::string_view::npos) {
            const std::string fontNameLower = base::toLower(g.textFontName);
            if (fontNameLower.find("dingbats") != std::string::npos || fontNameLower.find("symbol") != std::string::npos) {
                for (size_t k = 0; k < body.size(); ++k) stars += "\xE2\x9C\xB1";
                body = stars;
            }
        }
        // The text with one space kept for the white space at either end, made at its length.
        std::string shown;
        shown.reserve(body.size() + size_t(t.leading) + size_t(t.trailing));
        if (t.leading) shown.push_back(' ');
        shown.append(body);
        if (t.trailing) shown.push_back(' ');

        const CGPoint O = mapPoint(state, {0, g.textRise});
        const CGPoint Z = mapPoint(state, {0, 0}), P1 = mapPoint(state, {1, 0}), P2 = mapPoint(state, {0, 1});
        const double ux = P1.x - Z.x, uy = P1.y - Z.y, vlen = std::hypot(P2.x - Z.x, P2.y - Z.y);
        // A negative size turns the glyphs half round about the origin.
        const bool flipped = g.textFontSize < 0;
        const double sx = std::max(std::hypot(ux, uy), 0.0001);
        // Glyphs are as tall as the vertical axis makes them; a wider or
        // narrower horizontal axis is the run's width, which it is fitted to.
        double scale = vlen < 0.0001 ? sx : vlen;
        // Glyphs the page draws mirrored (its axes turned over: a text or
        // transformation matrix with one negative axis) are drawn mirrored:
        // the record reads from the run's far end back, turned to the way
        // the run goes from there, and flipped left to right, so that its
        // first letter stands at the page's origin, mirrored as the page
        // draws it. Mirrored top to bottom is that flip turned half round.
        // A Type 3 font whose matrix turns its glyphs over is drawn in a face
        // of them upright, which a matrix turning them back sets upright.
        const double vx = P2.x - Z.x, vy = P2.y - Z.y;
        const auto* type3 = state.textFont().type3;
        const bool turnedFont = type3 && *type3 && (*type3)->turnedOver;
        const bool reversed = !flipped && advance && *advance > 0 && (ux * vy - uy * vx > 0) != turnedFont;
        CGPoint origin = O;
        if (reversed) origin = {O.x + *advance * ux, O.y + *advance * uy};
        double rotation = reversed ? std::atan2(-uy, -ux) * 180 / std::numbers::pi
                                   : std::atan2(uy, ux) * 180 / std::numbers::pi + (flipped ? 180 : 0);
        if (rotation > 180) rotation -= 360;
        if (rotation <= -180) rotation += 360;
        const std::string& font = g.textFontResource;
        const PDFFontTables& fonts = *state.fonts;
        const PDFFontEntry& entry = state.textFont();
        // Text its matrix leans is drawn in a copy of its face leant alike
        // (never mirrored, which would lean it the other way), its glyphs as
        // tall as the vertical axis reaches across the line.
        const PDFSetAdvanceFace* leant = nullptr;
        if (entry.embedded && *entry.embedded && !flipped && !reversed && !state.textBeyondNarrowedFace)
            if (const PDFSetAdvanceFace* set = pdfSetAdvanceFace(fonts, font, g.textFontSize, g.textMatrix,
                                                                 g.textHorizontalScale, state.textArraySpacing);
                set && set->slant != 0 && set->narrowed != 0) {
                leant = set;
                scale = std::fabs(ux * vy - uy * vx) / sx;
            }
        const double size = std::max(std::fabs(g.textFontSize) * scale, 0.1);

        // The record fills its glyphs whatever the render mode (the outline
        // a stroking mode draws is a path of its own): text only outlined
        // (modes 1 and 5) shows in the colour of its outline.
        const bool outlineOnly = g.textRenderMode == 1 || g.textRenderMode == 5;
        // Letters the page shows hollow are drawn solid: said in the report.
        if (outlineOnly && state.caches) state.caches->report.add(ImportOmissionKind::unsupportedContent, "hollow text");
        double alpha = outlineOnly ? pdfStrokeAlpha(state) : state.effectiveFillAlpha();
        RGBAColor c = outlineOnly ? g.strokeColor : g.fillColor;
        if (alpha < 0.999) {
            alpha = std::clamp(alpha, 0.0, 1.0);
            c = {c.r * alpha + (1 - alpha), c.g * alpha + (1 - alpha), c.b * alpha + (1 - alpha), 1};
        }
        // The nearest step, a half step going to the darker one: a grey the
        // file writes as 0.784 (200/255 to three places) stays 200, as
        // readers draw it, and half-opaque black stays 7F.
        auto step = [](double v) {
            const double x = std::ceil(v * 255 - 0.5);
            return int(x > 0 ? (x < 255 ? x : 255) : 0);
        };
        std::string colour = ColorMath::hexStringUpper(step(c.r), step(c.g), step(c.b));
        const double theta = rotation * std::numbers::pi / 180, ascent = 0.85 * size;

        bool bold, italic;
        if (entry.style) {
            bold = entry.style->bold;
            italic = entry.style->italic;
        } else {
            bold = pdfFontNameIsBold(g.textFontName);
            italic = pdfFontNameIsItalic(g.textFontName);
        }
        std::string fontName;
        if (entry.baseFontName) {
            fontName = *entry.baseFontName;
        } else {
            fontName = stripPDFSubsetPrefix(g.textFontName).value_or("");
        }

        JSONObject o;
        // Room for every key set below: the record is built once and never grows
        // here. Each key is set once, so each is added without a search, and
        // built where it is stored.
        o.reserve(26);
        o.emplace("type", "text");
        o.emplace("x", origin.x + std::sin(theta) * ascent);
        o.emplace("y", origin.y - std::cos(theta) * ascent);
        o.emplace("baselineX", origin.x);
        o.emplace("baselineY", origin.y);
        o.emplace("text", std::move(shown));
        // Text that starts on the baseline of white space shown on its own
        // just before it, within an em and a half of where that began.
        if (const auto& blank = state.shownBlank) {
            const double along = (origin.x - blank->origin.x) * blank->ux + (origin.y - blank->origin.y) * blank->uy;
            const double across = (origin.y - blank->origin.y) * blank->ux - (origin.x - blank->origin.x) * blank->uy;
            if (!reversed && !flipped && std::fabs(across) <= 0.05 * blank->size && along >= -0.1 * blank->size &&
                along <= 1.5 * blank->size && std::fabs(size - blank->size) <= 0.05 * blank->size)
                o.emplace(kBlankBeforeKey, true);
            state.shownBlank.reset();
        }
        o.emplace("size", size);
        o.emplace("fontName", std::move(fontName));
        o.emplace("mono", entry.isMono && *entry.isMono);
        o.emplace("color", std::move(colour));
        o.emplace("rotation", rotation);
        o.emplace("fillColor", "transparent");
        o.emplace("textAlign", "left");
        if (reversed) o.emplace("flipH", true);
        // Letters spaced apart by the character spacing (a title's).
        if (std::isfinite(g.textCharSpacing) && g.textFontSize != 0 &&
            g.textCharSpacing * g.textHorizontalScale >= kLettersSpacedApart * std::fabs(g.textFontSize))
            o.emplace(kLettersApartKey, true);
        if (bold) o.emplace("bold", true);
        if (italic) o.emplace("italic", true);
        if (g.textFontSize != 0) {
            const double ratio = g.textRise / g.textFontSize;
            if (ratio > 0.25) o.emplace("script", "sup");
            if (ratio < -0.15) o.emplace("script", "sub");
        }
        bool embedded = false;
        if (entry.embedded && *entry.embedded) {
            // At a size whose glyphs the page sets at advances of its own, the face with those advances.
            const PDFSetAdvanceFace* set = pdfSetAdvanceFace(fonts, font, g.textFontSize, g.textMatrix,
                                                             g.textHorizontalScale, state.textArraySpacing);
            if (set && set->narrowed != 0 && state.textBeyondNarrowedFace) set = nullptr;
            if (set && set->slant != 0 && set != leant) set = nullptr;
            o.emplace("embeddedFontId", set ? set->face->contentId : (*entry.embedded)->contentId);
            embedded = true;
        } else if (state.textArraySpacing != 0) {
            // A font the PDF does not embed, its letters spaced: the copy of
            // the system face standing in for it that takes the spacing in.
            const PDFSetAdvanceFace* set = pdfSetAdvanceFace(fonts, font, g.textFontSize, g.textMatrix,
                                                             g.textHorizontalScale, state.textArraySpacing);
            if (set && set->spacing == state.textArraySpacing) {
                o.emplace("embeddedFontId", set->face->contentId);
                embedded = true;
            }
        }
        if (!embedded && state.textArraySpacing == 0 && !state.textBeyondNarrowedFace) {
            // A font the PDF does not embed, drawn in a slot's system face:
            // the copy of that face at the widths the PDF lists, spaced by
            // the character spacing as an embedded face is.
            const PDFSetAdvanceFace* set =
                pdfSetAdvanceFace(fonts, font, g.textFontSize, g.textMatrix, g.textHorizontalScale, 0);
            if (set && set->spacing == 0 && set->narrowed == 0 && set->face) {
                o.emplace("embeddedFontId", set->face->contentId);
                embedded = true;
            }
        }
        if (gaps && !flipped) {
            if (auto kept = trimmedGaps(text, t, *gaps, sx, leadingBlanks, trailingBlanks)) {
                if (words && words->size() == gaps->size() + 1)
                    if (auto w = trimmedWords(text, t, *words, sx)) o.emplace("words", JSONValue(std::move(*w)));
                o.emplace("gaps", JSONValue(std::move(*kept)));
            } else if (words && !embedded && words->size() == gaps->size() + 1 &&
                       shown.find(' ') == std::string::npos) {
                // One word: its width, for the line it joins to place it by.
                if (auto w = trimmedWords(text, t, *words, sx)) o.emplace("words", JSONValue(std::move(*w)));
            }
            if (kern != 0 && std::isfinite(kern) && !t.trailing) o.emplace("kern", kern * sx);
        }
        if (advance && *advance * (flipped ? -1 : 1) > 0) {
            // A run narrower than a box can be (a sign set over the letter
            // before it, a vowel sign in a piece of its own) keeps what the
            // PDF sets it at, so that a gap after it reads as wide as it is.
            const double setWidth = sx * std::fabs(*advance);
            if (setWidth < 2 && !t.leading && !t.trailing) o.emplace(kNarrowRunWidthKey, setWidth);
            o.emplace("w", std::max(setWidth, 2.0));
            if (state.textDrawnPast > 0 && std::isfinite(state.textDrawnPast) && !flipped)
                o.emplace(kDrawnPastKey, sx * state.textDrawnPast);
            o.emplace("autoWidth", false);
            o.emplace("fitWidth", true);
            o.emplace("fitWidthExact", true);
            o.emplace("noWrap", true);
        } else {
            o.emplace("w", 2.0);
            o.emplace("autoWidth", true);
        }
        if (!state.budget->objectsExhausted()) {
            // The object's glyphs are those its text operator showed; one made
            // otherwise, or of glyphs whose ink is not known, keeps the
            // outlines under it judged by its own box.
            if (const std::optional<CGRect> box = importedTextBounds(o)) {
                PDFShownGlyphs& shown = state.shownGlyphs;
                const bool told = shown.inOperator && !shown.operatorUntold;
                shown.objects.push_back(
                    {*box, told ? shown.operatorFirst : 0, told ? uint32_t(shown.strings.size()) : 0});
            }
            state.annots.push_back(std::move(o));
            ++state.budget->objects;
        }
    }
    if (advance && *advance * (g.textFontSize < 0 ? -1 : 1) > 0) {
        g.textMatrix.tx += *advance * g.textMatrix.a;
        g.textMatrix.ty += *advance * g.textMatrix.b;
    }
}

bool pdfFontDrawsClusters(const VecState& s) {
    const PDFFontEntry& entry = s.textFont();
    if (!entry.codeGlyphs || !*entry.codeGlyphs || !entry.unicodeMap || !*entry.unicodeMap || !entry.embedded ||
        !*entry.embedded || !(*entry.codeGlyphs)->program)
        return false;
    const PDFArabicGlyphs& table = **entry.codeGlyphs;
    if (!table.clusterOfCode.empty()) return true;
    // A font whose map gives a character to several glyphs is drawn in runs
    // too, each reaching the glyphs its strings drew; not one that draws
    // Arabic, whose letters take their glyphs by their joined forms.
    return !table.variantOfCode.empty() && !s.fonts->fontArabicGlyphs.count(s.gstate.textFontResource);
}

std::optional<PDFClusterRuns> pdfClusterRuns(const VecState& s, const PDFArray& items) {
    if (!pdfFontDrawsClusters(s)) return std::nullopt;
    const PDFFontEntry& entry = s.textFont();
    const PDFArabicGlyphs& table = **entry.codeGlyphs;
    const PDFCodeTextMap& text = **entry.unicodeMap;
    const PDFCodeWidthMap* widths = entry.widths && *entry.widths ? entry.widths->get() : nullptr;
    const auto& base = table.glyphs.glyphOfScalar;
    const size_t step = table.codeBytes;
    PDFClusterRuns out;
    out.glyphsOfRun.emplace_back();
    out.setBacksOfRun.emplace_back();
    bool redrawn = false;  // whether some cluster is drawn otherwise than the face draws it
    // What a code needs of the run it is drawn in: the glyph of each of its
    // characters, and how far back the mark it reads as is set (0: not set back).
    struct Wanted {
        char32_t c;
        uint16_t glyph;
        double back;
    };
    std::vector<Wanted> wanted;
    // How far back each code's mark is set, one for each code the array shows, or none at all.
    const std::vector<double> backs = pdfMarkSetBacks(s, items);
    size_t codeIndex = 0;
    // A mark the face's pair kerning sets back over its letter is drawn so already.
    const auto pairKerns = s.fonts->fontPairKerns.find(s.gstate.textFontResource);
    const std::map<std::pair<uint32_t, uint32_t>, double>* kerned =
        pairKerns != s.fonts->fontPairKerns.end() && pairKerns->second ? pairKerns->second.get() : nullptr;
    std::optional<uint32_t> codeBefore;
    const auto stepOf = [](double back) { return std::lround(back / PDFArabicDrawing::ClusterGlyphs::kSetBackStep); };
    // The last letter shown and the marks after it, which go into the same
    // run: a run parted between a letter and its mark would draw the mark
    // away from it. Where the letter starts: in the string being read at
    // `letterByte`, or else in `out.items[letterItem]` at `letterByte`.
    std::vector<Wanted> group;
    bool letterHere = false;
    size_t letterItem = 0, letterByte = 0;
    bool haveLetter = false;
    const auto clashIn = [&](const std::map<char32_t, uint16_t>& glyphs, const std::map<char32_t, double>& setBacks,
                             const Wanted& w) {
        const auto at = glyphs.find(w.c);
        if (at == glyphs.end()) return false;
        const auto back = setBacks.find(w.c);
        return at->second != w.glyph || (back == setBacks.end() ? 0L : stepOf(back->second)) != stepOf(w.back);
    };
    const auto take = [&](const Wanted& w) {
        out.glyphsOfRun.back().emplace(w.c, w.glyph);
        if (stepOf(w.back) != 0) {
            out.setBacksOfRun.back().emplace(w.c, w.back);
            redrawn = true;
        }
    };
    for (const PDFObj& item : items) {
        const std::string* bytes = item.asString();
        if (!bytes) {
            out.items.push_back(item);
            out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
            continue;
        }
        size_t from = 0;
        for (size_t i = 0; i + step <= bytes->size(); i += step) {
            const uint32_t code = pdfCodeAt(*bytes, i, step);
            wanted.clear();
            double back = codeIndex < backs.size() ? backs[codeIndex] : 0;
            ++codeIndex;
            if (back != 0 && kerned && codeBefore && kerned->count({*codeBefore, code})) back = 0;
            codeBefore = code;
            const double* width = widths ? widths->widthOf(code) : nullptr;
            const bool mark = width && *width >= 0 && *width < 100;
            std::u32string rest;  // the letters of a code of one letter twice over after its first
            if (const auto cluster = table.clusterOfCode.find(code); cluster != table.clusterOfCode.end()) {
                const PDFArabicGlyphs::Cluster& drawn = cluster->second;
                if (std::count(drawn.text.begin(), drawn.text.end(), drawn.carrier) > 1) {
                    const auto blank = table.blankOfScalar.find(drawn.carrier);
                    if (blank == table.blankOfScalar.end()) return std::nullopt;
                    rest = drawn.text.substr(1);
                    wanted.push_back({drawn.carrier, drawn.glyph, 0});
                    redrawn = true;
                }
                for (const char32_t c : rest.empty() ? drawn.text : std::u32string()) {
                    // Signs the face draws as nothing keep that glyph.
                    std::optional<uint16_t> blank;
                    if (const auto b = table.blankOfScalar.find(c); b != table.blankOfScalar.end()) blank = b->second;
                    if (const auto b = table.shareOfScalar.find(c); drawn.shared && b != table.shareOfScalar.end())
                        blank = b->second;
                    if (c != drawn.carrier && !blank) continue;
                    const uint16_t g = c == drawn.carrier ? drawn.shared.value_or(drawn.glyph) : *blank;
                    wanted.push_back({c, g, 0});
                    const auto own = base.find(c);
                    redrawn |= own == base.end() || own->second != g;
                }
            } else if (const std::string* t = text.find(code)) {
                // A mark set back is read as one character, drawn with its glyph moved.
                const bool one = !t->empty() && base::utf8Step(*t, 0).length == t->size();
                // A code that draws its one character with another glyph than
                // the face reaches for it draws that glyph in its run (the
                // map may give one character to several glyphs).
                const auto variant = one ? table.variantOfCode.find(code) : table.variantOfCode.end();
                for (size_t k = 0; k < t->size();) {
                    const base::Utf8Step c = base::utf8Step(*t, k);
                    if (c.length == 0) break;
                    k += c.length;
                    if (variant != table.variantOfCode.end() && variant->second.first == c.scalar &&
                        !isArabicScalar(c.scalar)) {
                        wanted.push_back({c.scalar, variant->second.second, back});
                        redrawn = true;
                    } else if (const auto own = base.find(c.scalar); own != base.end()) {
                        wanted.push_back({c.scalar, own->second, one ? back : 0});
                    }
                }
            }
            const auto clashes = [&](const std::map<char32_t, uint16_t>& glyphs,
                                     const std::map<char32_t, double>& setBacks) {
                return std::any_of(wanted.begin(), wanted.end(),
                                   [&](const Wanted& w) { return clashIn(glyphs, setBacks, w); });
            };
            if (clashes(out.glyphsOfRun.back(), out.setBacksOfRun.back())) {
                // A mark that needs another run takes its letter along, when
                // the two agree.
                std::map<char32_t, uint16_t> groupGlyphs;
                std::map<char32_t, double> groupBacks;
                for (const Wanted& w : group) {
                    groupGlyphs.emplace(w.c, w.glyph);
                    if (stepOf(w.back) != 0) groupBacks.emplace(w.c, w.back);
                }
                const bool withLetter = mark && haveLetter && !clashes(groupGlyphs, groupBacks);
                if (withLetter && letterHere) {
                    if (letterByte > from) {
                        out.items.push_back(PDFObj::makeString(bytes->substr(from, letterByte - from)));
                        out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
                    }
                    from = letterByte;
                } else if (withLetter) {
                    // The letter was in a string before this one: that
                    // string is cut where the letter starts, and what follows
                    // goes into the new run.
                    if (letterByte > 0) {
                        const std::string piece = *out.items[letterItem].asString();
                        out.items[letterItem] = PDFObj::makeString(piece.substr(0, letterByte));
                        out.items.insert(out.items.begin() + std::ptrdiff_t(letterItem) + 1,
                                         PDFObj::makeString(piece.substr(letterByte)));
                        out.runOfItem.insert(out.runOfItem.begin() + std::ptrdiff_t(letterItem) + 1,
                                             out.runOfItem[letterItem]);
                        ++letterItem;
                    }
                    for (size_t k = letterItem; k < out.runOfItem.size(); ++k)
                        out.runOfItem[k] = out.glyphsOfRun.size();
                    letterByte = 0;
                } else {
                    if (i > from) {
                        out.items.push_back(PDFObj::makeString(bytes->substr(from, i - from)));
                        out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
                    }
                    from = i;
                    group.clear();
                    haveLetter = false;
                }
                out.glyphsOfRun.emplace_back();
                out.setBacksOfRun.emplace_back();
                for (const Wanted& w : group) take(w);
            }
            if (!mark) {
                group.clear();
                haveLetter = true;
                letterHere = true;
                letterByte = i;
            }
            for (const Wanted& w : wanted) {
                take(w);
                group.push_back(w);
            }
            if (!rest.empty()) {
                // The code alone, as its first letter; then the others in a
                // run of their own, where the letter draws nothing.
                if (i > from) {
                    out.items.push_back(PDFObj::makeString(bytes->substr(from, i - from)));
                    out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
                }
                std::string first, others;
                base::appendUtf8(first, rest.front());
                for (const char32_t c : rest) base::appendUtf8(others, c);
                out.textOfItem.emplace(out.items.size(), std::move(first));
                out.items.push_back(PDFObj::makeString(bytes->substr(i, step)));
                out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
                out.glyphsOfRun.emplace_back();
                out.setBacksOfRun.emplace_back();
                take({rest.front(), table.blankOfScalar.at(rest.front()), 0});
                out.textOfItem.emplace(out.items.size(), std::move(others));
                out.items.push_back(PDFObj::makeString(std::string()));
                out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
                from = i + step;
                group.clear();
                haveLetter = false;
                letterHere = false;
            }
        }
        if (haveLetter && letterHere) {
            letterHere = false;
            letterItem = out.items.size();
            letterByte -= from;
        }
        out.items.push_back(PDFObj::makeString(bytes->substr(from)));
        out.runOfItem.push_back(out.glyphsOfRun.size() - 1);
    }
    if (!redrawn) return std::nullopt;
    return out;
}

void notePDFClusterRunObjects(VecState& s, size_t firstObject, const std::map<char32_t, uint16_t>& glyphs,
                              const std::map<char32_t, double>& setBacks) {
    const PDFFontEntry& entry = s.textFont();
    if (glyphs.empty() || !entry.codeGlyphs || !*entry.codeGlyphs || !entry.embedded || !*entry.embedded) return;
    // Text set at a size where the page sets its glyphs at advances of its
    // own is drawn in a copy at those advances.
    const PDFSetAdvanceFace* setFace = pdfSetAdvanceFace(*s.fonts, s.gstate.textFontResource, s.gstate.textFontSize,
                                                         s.gstate.textMatrix, s.gstate.textHorizontalScale);
    // A narrowed copy cut down to glyphs that do not draw the run is not
    // the face its objects are drawn in (showPDFText): the face as it came is.
    if (setFace && setFace->narrowed != 0 && s.textBeyondNarrowedFace) setFace = nullptr;
    if (setFace && (!setFace->face || !setFace->advanceOfGlyph)) return;
    std::optional<size_t> cluster;
    for (size_t k = firstObject; k < s.annots.size(); ++k) {
        JSONObject& o = s.annots[k];
        const JSONValue* type = o.find("type");
        if (!type || !type->ifString() || *type->ifString() != "text" || o.find(kClusterGlyphsKey)) continue;
        if (!cluster) {
            cluster = s.arabicDrawing.clusters.size();
            s.arabicDrawing.clusters.push_back({setFace ? setFace->face->contentId : (*entry.embedded)->contentId,
                                                *entry.codeGlyphs, glyphs, setBacks, false, true,
                                                setFace ? setFace->face : nullptr,
                                                setFace ? setFace->advanceOfGlyph : nullptr});
        }
        o.set(kClusterGlyphsKey, JSONValue(int64_t(*cluster)));
    }
}

namespace {

// Moves of a first glyph within this many thousandths of an em share a copy
// of its face: a fiftieth of a point at the sizes of running text.
constexpr double kGapMoveStep = 2;
// Copies a page makes of its faces to keep such gaps.
constexpr size_t kMostGapFaces = 32;

struct ShownRun {
    JSONObject* object;
    const std::string* face;
    const std::string* text;
    const std::string* color;
    double x, baseline, size, w;
    bool italic, bold;
    // How far past its advance its face draws it (kDrawnPastKey).
    double drawnPast = 0;
};

// The members a run is read by, found in one walk over its object: the pass
// reads every text object of the page, and a walk per key cost a twentieth
// of converting a page of thousands of short runs.
enum ShownKey : size_t {
    kType,
    kFace,
    kText,
    kBaselineX,
    kBaselineY,
    kSize,
    kW,
    kRotation,
    kFlipH,
    kFlipV,
    kScript,
    kNarrowW,
    kMono,
    kFitWidthExact,
    kItalic,
    kBold,
    kColor,
    kDrawnPast,
    kShownKeys
};

using ShownMembers = std::array<const JSONValue*, kShownKeys>;

ShownMembers shownMembersOf(const JSONObject& o) {
    return importDictFind<kShownKeys>(
        o, {"type", "embeddedFontId", "text", "baselineX", "baselineY", "size", "w", "rotation", "flipH", "flipV",
            "script", kNarrowRunWidthKey, "mono", "fitWidthExact", "italic", "bold", "color", kDrawnPastKey});
}

std::optional<ShownRun> shownRunOf(JSONObject& o, const ShownMembers& m) {
    const std::string* type = importDictString(m[kType]);
    if (!type || *type != "text") return std::nullopt;
    const std::string* face = importDictString(m[kFace]);
    const std::string* text = importDictString(m[kText]);
    const auto x = importDictNumber(m[kBaselineX]), baseline = importDictNumber(m[kBaselineY]);
    const auto size = importDictNumber(m[kSize]), w = importDictNumber(m[kW]);
    if (!face || !text || text->empty() || !x || !baseline || !size || !w || !(*size > 0) || !std::isfinite(*x) ||
        !std::isfinite(*w) || !std::isfinite(*baseline) || !std::isfinite(*size))
        return std::nullopt;
    if (const auto rotation = importDictNumber(m[kRotation]); rotation && *rotation != 0) return std::nullopt;
    if (m[kFlipH] || m[kFlipV] || m[kScript] || m[kNarrowW] || importDictBoolIs(m[kMono], true) ||
        !importDictBoolIs(m[kFitWidthExact], true))
        return std::nullopt;
    const std::optional<double> past = importDictNumber(m[kDrawnPast]);
    return ShownRun{&o,
                    face,
                    text,
                    importDictString(m[kColor]),
                    *x,
                    *baseline,
                    *size,
                    *w,
                    importDictBoolIs(m[kItalic], true),
                    importDictBoolIs(m[kBold], true),
                    past && std::isfinite(*past) && *past > 0 ? *past : 0};
}

// Whether a face is drawn by a name-keyed Type 1 or CFF program, as TeX's
// are; the answers kept by content id.
bool nameKeyed(const EmbeddedFontImport::Extracted& face, std::map<std::string, bool>& known) {
    const auto [at, fresh] = known.emplace(face.contentId, false);
    if (fresh && face.kind == EmbeddedFontImport::SourceKind::wrappedCFF) {
        const auto cff = EmbeddedFontImport::tableData(face.data, "CFF ");
        at->second = cff && !CFFSubsetter::isCIDKeyed(*cff);
    }
    return at->second;
}

}  // namespace

void keepPDFGapsBetweenFaces(std::vector<JSONObject>& annots,
                             std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>>& faces) {
    std::map<std::string, std::shared_ptr<const EmbeddedFontImport::Extracted>> byId;
    for (const auto& f : faces)
        if (f) byId.emplace(f->contentId, f);
    // (face, character, steps of the move) → the copy drawing it so.
    std::map<std::tuple<std::string, char32_t, long>, std::shared_ptr<const EmbeddedFontImport::Extracted>> copies;
    size_t made = 0;
    std::map<std::string, bool> nameKeyedFaces;
    std::optional<ShownRun> before;
    for (JSONObject& o : annots) {
        // Its type first, most often its first member: most objects of a
        // page of paths are no text.
        const std::string* type = importDictString(o, "type");
        if (!type || *type != "text") continue;
        std::optional<ShownRun> run = shownRunOf(o, shownMembersOf(o));
        if (!run || !before || *run->face == *before->face) {
            before = run;
            continue;
        }
        const ShownRun& left = *before;
        const double m = std::max(left.size, run->size), gap = run->x - (left.x + left.w);
        // As far apart as the page sets them, the spacing the face draws
        // after the run before counted in; the move is what is left of it.
        const double setGap = gap + left.drawnPast;
        const char32_t first = TextScalars::firstScalar(*run->text);
        char32_t last = 0;
        TextScalars::forEachScalar(*left.text, [&](char32_t c) { last = c; });
        const std::string *leftColor = left.color, *color = run->color;
        const bool styleChange = left.italic != run->italic || left.bold != run->bold ||
                                 (leftColor ? *leftColor : std::string()) != (color ? *color : std::string());
        const bool sameLine =
            std::abs(left.baseline - run->baseline) <= 0.02 * m && std::abs(left.size - run->size) <= 0.24 * m;
        size_t count = 0;
        TextScalars::forEachScalar(*run->text, [&](char32_t c) { count += c == first; });
        if (!sameLine || !(gap >= 0.02 * m) || !(setGap <= 0.2 * m) || count != 1 ||
            base::isWhiteSpaceOrNewline(first) || base::isWhiteSpaceOrNewline(last) ||
            base::bidi::hasRightToLeft(*left.text) || base::bidi::hasRightToLeft(*run->text) ||
            pdfRunsSeparatedBySpace(*left.text, *run->text, setGap, m, styleChange, left.italic && !run->italic)) {
            before = run;
            continue;
        }
        const auto face = byId.find(*run->face), leftFace = byId.find(*left.face);
        if (face == byId.end() || leftFace == byId.end() ||
            (!(left.italic && !run->italic) &&
             !(nameKeyed(*face->second, nameKeyedFaces) && nameKeyed(*leftFace->second, nameKeyedFaces)))) {
            before = run;
            continue;
        }
        // A run of several words has the words after its first space set
        // from the end of the word before by the PDF's gaps, and the run is
        // drawn where the one before it ends as its face measures it. Its
        // first glyph is moved on only when that face draws the run before
        // it at the PDF's width: where it draws it wider or narrower (a
        // ligature whose letters the face draws apart), the move would carry
        // those words off their places by the difference.
        if (run->text->find(' ') != std::string::npos) {
            const auto resolver = AnnotFontResolver::shared();
            resolver->registerEmbeddedFont(leftFace->second->contentId,
                                           EmbeddedFontImport::sharedBytesOf(leftFace->second));
            const double drawn = resolver->embeddedTextWidth(*left.text, *left.face, 0, left.bold, left.italic,
                                                             left.size * TextLayout::pxPerPt) *
                                 TextLayout::ptPerPx;
            if (!(std::abs(drawn - left.w) <= 0.01 * m)) {
                before = run;
                continue;
            }
        }
        const long steps = std::lround(gap / run->size * 1000 / kGapMoveStep);
        const auto key = std::make_tuple(*run->face, first, steps);
        auto copy = copies.find(key);
        if (copy == copies.end()) {
            std::shared_ptr<const EmbeddedFontImport::Extracted> moved;
            if (made < kMostGapFaces)
                if (auto grown =
                        EmbeddedFontImport::withScalarMovedOn(*face->second, first, double(steps) * kGapMoveStep))
                    moved = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*grown));
            if (moved) {
                ++made;
                faces.push_back(moved);
                // The run after this one may stand a gap after it too.
                byId.emplace(moved->contentId, moved);
            }
            copy = copies.emplace(key, moved).first;
        }
        if (!copy->second) {
            before = run;
            continue;
        }
        const double moved = double(steps) * kGapMoveStep / 1000 * run->size;
        o.set("embeddedFontId", JSONValue(copy->second->contentId));
        o.set("baselineX", JSONValue(run->x - moved));
        if (const auto x = importDictNumber(o, "x")) o.set("x", JSONValue(*x - moved));
        o.set("w", JSONValue(run->w + moved));
        if (JSONValue* words = o.find("words"))
            if (JSONValue::Array* list = words->ifArray(); list && !list->empty())
                if (const double* w0 = list->front().ifNumber(); w0 && *w0 >= 0) list->front() = JSONValue(*w0 + moved);
        run->x -= moved;
        run->w += moved;
        before = run;
    }
}
