#include "VeziDova/import/pdf/PDFActualText.h"

#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/PDFTextShow.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

namespace {

// How far the text position lies from `start`'s along its x axis, in the
// text space units a shown string advances by.
double reachFrom(const CGAffineTransform& start, const CGAffineTransform& now) {
    const double unit = start.a * start.a + start.b * start.b;
    if (!(unit > 0) || !std::isfinite(unit)) return 0;
    const double along = ((now.tx - start.tx) * start.a + (now.ty - start.ty) * start.b) / unit;
    return std::isfinite(along) ? along : 0;
}

// Whether a glyph of a span draws `c` in its face, as handed on or as
// the page's spans taught it.
bool drawsAlready(const VecState& s, const VecState::ActualTextGlyph& g, char32_t c) {
    if (!g.font) return false;
    if (const auto it = g.font->glyphs.glyphOfScalar.find(c); it != g.font->glyphs.glyphOfScalar.end())
        return it->second == g.glyph;
    const auto face = s.arabicDrawing.faces.find(g.face);
    if (face == s.arabicDrawing.faces.end()) return false;
    const auto it = face->second.forms.find(c);
    return it != face->second.forms.end() && it->second == g.glyph;
}

// The characters of a lesson that no glyph of it draws yet (their indices),
// and the glyphs left over (theirs).
struct Unmatched {
    std::vector<size_t> scalars, glyphs;
};

Unmatched unmatchedAs(const VecState& s, const VecState::ActualTextLesson& lesson, std::vector<size_t>* matchedTo,
                      bool leaveBeside) {
    Unmatched out;
    std::vector<bool> used(lesson.glyphs.size(), false);
    for (size_t i = 0; i < lesson.scalars.size(); ++i) {
        bool found = false;
        for (size_t k = 0; k < lesson.glyphs.size() && !found; ++k)
            if (!used[k] && drawsAlready(s, lesson.glyphs[k], lesson.scalars[i])) {
                used[k] = found = true;
                if (matchedTo) (*matchedTo)[i] = k;
            }
        if (!found) out.scalars.push_back(i);
    }
    for (size_t k = 0; k < lesson.glyphs.size(); ++k)
        if (!used[k] && !(leaveBeside && lesson.glyphs[k].besideText)) out.glyphs.push_back(k);
    return out;
}

// As unmatchedAs; glyphs drawn beside the text are left out only where the
// characters and glyphs left do not pair up otherwise.
Unmatched unmatched(const VecState& s, const VecState::ActualTextLesson& lesson, std::vector<size_t>* matchedTo) {
    Unmatched left = unmatchedAs(s, lesson, matchedTo, false);
    if (left.scalars.size() == left.glyphs.size()) return left;
    Unmatched without = unmatchedAs(s, lesson, nullptr, true);
    if (without.scalars.size() == without.glyphs.size()) return without;
    return left;
}

// Which string of the span each character of its text is drawn in. The
// characters a face draws already go with the glyph that draws them; the
// others with the span's remaining glyphs in their order when there are as
// many of each, else with the character before them, as white space does.
// The span is kept as a lesson for its faces. `beside` tells the strings
// that draw only glyphs beside the text (a dotted circle a mark is shown
// on), which keep what they read as; `whole`, whether every character was
// given a glyph that draws it.
std::vector<size_t> placeSpanText(VecState& s, const VecState::ActualTextSpan& span,
                                  const std::vector<char32_t>& scalars, std::vector<bool>& beside, bool& whole) {
    VecState::ActualTextLesson lesson;
    std::vector<size_t> shownOf;  // the string each glyph was shown in
    for (size_t k = 0; k < span.shown.size(); ++k) {
        const std::string& font = span.shown[k].start.textFontResource;
        const auto table = s.fonts->fontCodeGlyphs.find(font);
        const auto face = s.fonts->fontEmbeddedFont.find(font);
        const bool known = table != s.fonts->fontCodeGlyphs.end() && table->second &&
                           face != s.fonts->fontEmbeddedFont.end() && face->second;
        // The face the string is drawn in: at some sizes one with the
        // advances the page sets its glyphs at.
        const auto& at = span.shown[k].start;
        const PDFSetAdvanceFace* setFace =
            known ? pdfSetAdvanceFace(*s.fonts, font, at.textFontSize, at.textMatrix) : nullptr;
        const std::string& drawnIn = setFace && setFace->face ? setFace->face->contentId : face->second->contentId;
        for (const uint32_t code : span.shown[k].codes) {
            VecState::ActualTextGlyph g;
            if (known)
                if (const auto it = table->second->glyphOfCode.find(code); it != table->second->glyphOfCode.end())
                    g = {drawnIn, table->second, it->second, false};
            lesson.glyphs.push_back(std::move(g));
            shownOf.push_back(k);
        }
    }
    std::vector<size_t> letters;  // the index in `scalars` of each character the lesson holds
    for (size_t i = 0; i < scalars.size(); ++i)
        if (!base::isWhiteSpaceOrNewline(scalars[i])) {
            lesson.scalars.push_back(scalars[i]);
            letters.push_back(i);
        }
    size_t at = 0;
    for (size_t k = 0; k < span.shown.size(); ++k) {
        const auto map = s.fonts->fontUnicodeMaps.find(span.shown[k].start.textFontResource);
        for (const uint32_t code : span.shown[k].codes) {
            VecState::ActualTextGlyph& g = lesson.glyphs[at++];
            const std::string* own = map != s.fonts->fontUnicodeMaps.end() && map->second ? map->second->find(code)
                                                                                         : nullptr;
            if (!own || own->empty()) continue;
            const base::Utf8Step step = base::utf8Step(*own, 0);
            if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar) ||
                (step.scalar >= 0xE000 && step.scalar <= 0xF8FF) || step.scalar < 0x20)
                continue;
            g.besideText = std::find(lesson.scalars.begin(), lesson.scalars.end(), step.scalar) == lesson.scalars.end();
        }
    }
    std::vector<size_t> matched(lesson.scalars.size(), SIZE_MAX);
    const Unmatched left = unmatched(s, lesson, &matched);
    whole = left.scalars.size() == left.glyphs.size() &&
            std::all_of(left.glyphs.begin(), left.glyphs.end(), [&](size_t k) { return bool(lesson.glyphs[k].font); });
    if (left.scalars.size() == left.glyphs.size())
        for (size_t j = 0; j < left.scalars.size(); ++j) matched[left.scalars[j]] = left.glyphs[j];
    std::vector<size_t> place(scalars.size(), SIZE_MAX);
    for (size_t j = 0; j < letters.size(); ++j)
        if (matched[j] != SIZE_MAX) place[letters[j]] = shownOf[matched[j]];
    for (size_t i = 0; i < scalars.size(); ++i)
        if (place[i] == SIZE_MAX) place[i] = i > 0 ? place[i - 1] : 0;
    beside.assign(span.shown.size(), false);
    for (size_t k = 0; k < span.shown.size(); ++k) {
        bool only = false;
        for (size_t j = 0; j < lesson.glyphs.size(); ++j) {
            if (shownOf[j] != k) continue;
            only = lesson.glyphs[j].besideText;
            if (!only) break;
        }
        beside[k] = only && std::find(place.begin(), place.end(), k) == place.end();
    }
    if (!lesson.glyphs.empty() && !lesson.scalars.empty()) s.actualTextLessons.push_back(std::move(lesson));
    return place;
}

// Whether two texts read the same, compatibility forms (a ligature glyph's
// "ﬁ" for "fi") and white space aside.
bool sameText(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !nfkc) return a == b;
    const auto folded = [&](std::string_view t) {
        icu::UnicodeString u = nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), int32_t(t.size()))), status);
        std::string out;
        u.toUTF8String(out);
        std::string kept;
        for (size_t i = 0; i < out.size();) {
            const base::Utf8Step step = base::utf8Step(out, i);
            if (step.length == 0) break;
            if (!base::isWhiteSpaceOrNewline(step.scalar)) kept.append(out, i, step.length);
            i += step.length;
        }
        return kept;
    };
    const std::string x = folded(a), y = folded(b);
    return U_SUCCESS(status) && x == y;
}

}  // namespace

void beginPDFMarkedContent(const PDFRun& run, bool withProperties) {
    VecState& s = run.state;
    ++s.markedContentDepth;
    if (!withProperties || s.actualText || run.scanner.stack.size() < 2) return;
    // Only a dictionary in the content itself: properties named from the
    // resources carry structure, not a span's text.
    const PDFObj& properties = run.scanner.stack.back();
    const PDFDict* dict = properties.dictionary();
    if (!dict || !run.scanner.stack[run.scanner.stack.size() - 2].isName()) return;
    const PDFObj actual = run.doc.resolve(dict->get("ActualText"));
    const std::string* bytes = actual.asString();
    if (!bytes) return;
    std::string text = pdfTextStringToUtf8(*bytes);
    // An empty or blank text would leave the glyphs with nothing to draw.
    if (base::trimWhiteSpaceAndNewlines(text).empty()) return;
    s.actualText = VecState::ActualTextSpan{s.markedContentDepth, std::move(text), {}, s.annots.size(), {}};
}

void endPDFMarkedContent(VecState& s) {
    if (s.markedContentDepth <= 0) return;
    if (s.actualText && s.actualText->depth == s.markedContentDepth) closePDFActualText(s);
    --s.markedContentDepth;
}

void closePDFActualText(VecState& s) {
    if (!s.actualText) return;
    VecState::ActualTextSpan span = std::move(*s.actualText);
    s.actualText.reset();
    if (span.shown.empty() || sameText(span.decoded, span.text)) return;
    // Objects that others refer to by their place in the list stay where they are.
    const auto after = [&](size_t k) { return k >= span.firstObject; };
    if (std::any_of(s.annotGradients.begin(), s.annotGradients.end(), [&](const auto& e) { return after(e.first); }) ||
        std::any_of(s.lastShadingAnnotIndices.begin(), s.lastShadingAnnotIndices.end(), after))
        return;
    std::vector<char32_t> scalars;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < span.text.size();) {
        const base::Utf8Step step = base::utf8Step(span.text, i);
        if (step.length == 0) break;
        scalars.push_back(step.scalar);
        offsets.push_back(i);
        i += step.length;
    }
    offsets.push_back(span.text.size());
    std::vector<bool> beside;
    bool whole = false;
    const std::vector<size_t> place = placeSpanText(s, span, scalars, beside, whole);
    // Characters no glyph of the span stands for would be drawn in another
    // face, where the PDF drew its own glyphs: the strings keep their text.
    if (!whole) return;
    const auto isText = [&](size_t k) {
        const JSONValue* type = s.annots[k].find("type");
        return type && type->ifString() && *type->ifString() == "text";
    };
    // Each string's first text object shows the characters its glyphs stand
    // for, where the string set them (its kerning kept); the others give way.
    std::vector<bool> drop(s.annots.size(), false);
    VecState::GraphicsState now = std::move(s.gstate);
    for (size_t k = 0; k < span.shown.size(); ++k) {
        std::string text;
        for (size_t i = 0; i < scalars.size(); ++i)
            if (place[i] == k) text.append(span.text, offsets[i], offsets[i + 1] - offsets[i]);
        VecState::ActualTextSpan::Shown& shown = span.shown[k];
        if (beside[k]) continue;
        std::optional<size_t> own;
        for (size_t j = shown.firstObject; j < std::min(shown.endObject, drop.size()); ++j) {
            if (!isText(j)) continue;
            if (own || text.empty()) drop[j] = true;
            else own = j;
        }
        if (own) {
            // Where the string's words and spaces lie was measured on what
            // it read as, not on the span's text.
            JSONObject& record = s.annots[*own];
            record.erase("gaps");
            record.erase("words");
            record.erase("kern");
            record.set("text", JSONValue(text));
            continue;
        }
        if (text.empty()) continue;
        s.gstate = std::move(shown.start);
        const double direction = s.gstate.textFontSize < 0 ? -1 : 1;
        std::optional<double> advance;
        if (shown.end * direction > 0) advance = shown.end;
        showPDFText(text, advance, s, nullptr, 0, nullptr);
    }
    s.gstate = std::move(now);
    size_t kept = span.firstObject;
    for (size_t k = span.firstObject; k < s.annots.size(); ++k) {
        if (k < drop.size() && drop[k]) {
            if (s.budget->objects > 0) --s.budget->objects;
            continue;
        }
        if (kept != k) s.annots[kept] = std::move(s.annots[k]);
        ++kept;
    }
    if (kept < s.annots.size()) s.annots.erase(s.annots.begin() + std::ptrdiff_t(kept), s.annots.end());
}

void notePDFActualTextCodes(VecState& s, std::span<const uint8_t> bytes, const std::optional<std::string>& text) {
    if (!s.actualText || s.actualText->shown.empty()) return;
    if (text) s.actualText->decoded += *text;
    auto& codes = s.actualText->shown.back().codes;
    const size_t step = s.fonts->fontTwoByte.count(s.gstate.textFontResource) ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step)
        codes.push_back(step == 2 ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i]);
}

PDFActualTextShow::PDFActualTextShow(VecState& s, const PDFArray* items) : s_(s), inSpan_(s.actualText.has_value()) {
    if (!inSpan_) return;
    s.actualText->shown.push_back({s.gstate, 0, {}, s.annots.size(), s.annots.size()});
    if (items) {
        double lead = 0;
        for (const PDFObj& item : *items) {
            if (const auto n = item.asNumber()) lead += *n / -1000 * s.gstate.textFontSize * s.gstate.textHorizontalScale;
            else if (const std::string* bytes = item.asString(); bytes && !bytes->empty()) break;
        }
        CGAffineTransform& m = s.actualText->shown.back().start.textMatrix;
        if (std::isfinite(lead)) {
            m.tx += lead * m.a;
            m.ty += lead * m.b;
        }
    }
}

PDFActualTextShow::~PDFActualTextShow() {
    if (!inSpan_) return;
    if (!s_.actualText || s_.actualText->shown.empty()) return;
    auto& shown = s_.actualText->shown.back();
    shown.end = reachFrom(shown.start.textMatrix, s_.gstate.textMatrix);
    shown.endObject = s_.annots.size();
}

namespace {

// Teaches the face of a lesson's glyph `k` its character `i`; whether that
// was news to it.
bool teach(VecState& s, const VecState::ActualTextLesson& lesson, size_t i, size_t k) {
    const VecState::ActualTextGlyph& g = lesson.glyphs[k];
    if (!g.font || g.face.empty()) return false;
    auto& face = s.arabicDrawing.faces.try_emplace(g.face, PDFArabicDrawing::Face{g.font, {}}).first->second;
    if (!face.glyphs) face.glyphs = g.font;
    return face.forms.try_emplace(lesson.scalars[i], g.glyph).second;
}

// Lessons that leave one character and one glyph unexplained teach that
// character, again while they teach anything: what one span teaches may
// explain another's.
void teachWithoutDoubt(VecState& s) {
    bool taught = true;
    for (int pass = 0; pass < 8 && taught; ++pass) {
        taught = false;
        for (const VecState::ActualTextLesson& lesson : s.actualTextLessons) {
            const Unmatched left = unmatched(s, lesson, nullptr);
            if (left.scalars.size() == 1 && left.glyphs.size() == 1)
                taught |= teach(s, lesson, left.scalars.front(), left.glyphs.front());
        }
    }
}

}  // namespace

void learnPDFActualTextGlyphs(VecState& s) {
    teachWithoutDoubt(s);
    // Then as many characters as glyphs left: in their order, which is the
    // order a script draws them in unless it sets a vowel before its
    // consonant, and such a consonant is mostly known by then.
    for (const VecState::ActualTextLesson& lesson : s.actualTextLessons) {
        const Unmatched left = unmatched(s, lesson, nullptr);
        if (left.scalars.size() != left.glyphs.size()) continue;
        for (size_t j = 0; j < left.scalars.size(); ++j) teach(s, lesson, left.scalars[j], left.glyphs[j]);
    }
    teachWithoutDoubt(s);
    s.actualTextLessons.clear();
}
