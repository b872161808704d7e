#include "VeziDova/import/pdf/PDFActualText.h"

#include "VeziDova/import/pdf/PDFAnnotationAppearance.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"
#include "VeziDova/import/pdf/PDFTextReadingOrder.h"
#include "VeziDova/import/pdf/PDFTextShow.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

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

// A script sets some signs before the consonant they follow in its text
// (the vowel sign e, the medial ra), so a cluster's glyphs come in another
// order than its characters, often in strings of two fonts. Read in the
// strings' order its text would read as drawn, "ေစ" for "စေ". When every
// character has a glyph of its own and the glyphs are not in the text's
// order, the characters take the glyphs in the order they are drawn, the
// first character the first glyph: each string shows as many characters as
// it draws glyphs, the text reads in its order, and each character is drawn
// with the glyph the PDF drew in its place (the e sign's glyph under the
// consonant, in the face copy of that object). Whether that is so: the
// glyphs pair one to one with the characters and not in the text's order.
bool drawnOutOfTextOrder(const std::vector<size_t>& matched, size_t glyphs) {
    if (matched.size() != glyphs || std::is_sorted(matched.begin(), matched.end())) return false;
    std::vector<size_t> sorted = matched;
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (sorted[k] != k) return false;
    return true;
}

// A font may draw several signs of a cluster with one glyph of no advance
// (the medial ha with the vowel sign u under it, a stacked consonant under
// its virama), a glyph its ToUnicode map leaves out. Whether the characters
// and glyphs a span leaves unexplained are such signs, one after the other,
// and such a glyph: each of the signs is then drawn with that glyph, which
// drawn again where it stands adds no ink.
bool marksOfOneGlyph(const VecState::ActualTextLesson& lesson, const Unmatched& left,
                     const std::vector<bool>& noAdvance) {
    if (left.glyphs.size() != 1 || left.scalars.size() < 2) return false;
    const size_t k = left.glyphs.front();
    if (!lesson.glyphs[k].font || k >= noAdvance.size() || !noAdvance[k]) return false;
    for (size_t j = 1; j < left.scalars.size(); ++j)
        if (left.scalars[j] != left.scalars[j - 1] + 1) return false;
    // A sign the cluster holds twice (a consonant stacked under itself) is
    // drawn with another glyph where it stands first, and one face copy
    // draws a character one way only.
    for (const size_t i : left.scalars)
        if (std::count(lesson.scalars.begin(), lesson.scalars.end(), lesson.scalars[i]) > 1) return false;
    return true;
}

// Whether the glyph that draws the signs a span leaves unexplained stands in
// the drawing where they stand in the text: after the glyphs of the
// characters before them and before those of the characters after them. A
// reph (ra and virama) comes first in its cluster's text, and a writer that
// shapes the cluster itself draws it last, over the letters it follows. In a
// face at the advances the page sets, such a cluster is drawn with its glyphs
// in the page's order instead (carriedInDrawnOrder), each where the page
// sets it; drawn first, the reph would stand where the cluster starts.
bool drawnInTextOrderAround(const std::vector<size_t>& matched, const Unmatched& left) {
    if (left.glyphs.size() != 1 || left.scalars.empty()) return false;
    const size_t k = left.glyphs.front();
    for (size_t i = 0; i < matched.size(); ++i) {
        if (matched[i] == SIZE_MAX) continue;
        if (i < left.scalars.front() && matched[i] > k) return false;
        if (i > left.scalars.back() && matched[i] < k) return false;
    }
    return true;
}

// A consonant stacked under itself ("\u1002\u1039\u1002"): the writer
// draws the first with a glyph of its own and the virama with the second,
// stacked, with one glyph of no advance that its ToUnicode map leaves out,
// and shows that glyph last. A face copy draws a character one way only, so
// the virama and the consonant after it are drawn with that glyph in an
// object of their own (stackedTailRecord). Whether the characters and glyphs
// a span leaves unexplained are so: the virama and the consonant end the
// cluster, the consonant stands in it before, its glyph is the span's last
// and draws no advance, and what is left pairs one to one. `rest` is what
// is left.
bool stackedUnderItself(const VecState::ActualTextLesson& lesson, const Unmatched& left,
                        const std::vector<bool>& noAdvance, Unmatched& rest) {
    const size_t n = lesson.scalars.size(), k = lesson.glyphs.size();
    if (n < 3 || k < 2 || k > noAdvance.size() || !noAdvance[k - 1] || !lesson.glyphs[k - 1].font) return false;
    const char32_t virama = lesson.scalars[n - 2], consonant = lesson.scalars[n - 1];
    if (u_getCombiningClass(UChar32(virama)) != 9 || !(U_GET_GC_MASK(UChar32(consonant)) & U_GC_L_MASK)) return false;
    if (std::find(lesson.scalars.begin(), lesson.scalars.end() - 2, consonant) == lesson.scalars.end() - 2)
        return false;
    const auto has = [](const std::vector<size_t>& v, size_t x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    if (!has(left.scalars, n - 2) || !has(left.scalars, n - 1) || !has(left.glyphs, k - 1)) return false;
    rest = {};
    for (const size_t i : left.scalars)
        if (i < n - 2) rest.scalars.push_back(i);
    for (const size_t g : left.glyphs)
        if (g != k - 1) rest.glyphs.push_back(g);
    return rest.scalars.size() == rest.glyphs.size();
}

// A glyph may draw several signs of its cluster at an advance of its own
// (the vowel sign i with the anusvara over it, drawn before the consonant),
// a glyph its ToUnicode map gives no text (U+FFFD). Whether the characters
// and glyphs a span leaves unexplained are so: one glyph of an advance, two
// or more characters one after the other, each after the first with a
// glyph of no ink and no advance in the glyph's font (one the font's face
// draws the other signs of its conjuncts with), which they are then drawn
// with. Those glyphs, one per character after the first; none otherwise.
std::vector<uint16_t> blanksOfOneGlyph(const VecState::ActualTextLesson& lesson, const Unmatched& left,
                                       const std::vector<bool>& noAdvance) {
    if (left.glyphs.size() != 1 || left.scalars.size() < 2) return {};
    const size_t k = left.glyphs.front();
    const VecState::ActualTextGlyph& g = lesson.glyphs[k];
    if (!g.font || g.face.empty() || k >= noAdvance.size() || noAdvance[k]) return {};
    std::vector<uint16_t> out;
    for (size_t j = 1; j < left.scalars.size(); ++j) {
        if (left.scalars[j] != left.scalars[j - 1] + 1) return {};
        const char32_t c = lesson.scalars[left.scalars[j]];
        // One face copy draws a character one way only.
        if (std::count(lesson.scalars.begin(), lesson.scalars.end(), c) > 1) return {};
        const auto blank = g.font->blankOfScalar.find(c);
        if (blank == g.font->blankOfScalar.end()) return {};
        out.push_back(blank->second);
    }
    return out;
}

// A glyph of a mark: of no advance, or of so little (an asat a writer sets
// back by more than its width) that it stands on the letter before it.
bool isMarkWidth(double width) { return width >= 0 && width < 100; }

const double* shownWidth(const VecState& s, const std::string& font, uint32_t code) {
    const auto w = s.fonts->fontWidthMaps.find(font);
    return w != s.fonts->fontWidthMaps.end() && w->second ? w->second->find(code) : nullptr;
}

// The string that a string shown after the first `count` of a span starts
// set back from: the one before it, past strings of nothing but marks of no
// advance (a vowel sign lowered under its consonant, then a dot set back
// under both), which leave the pen where their letter ends.
size_t setBackReference(const VecState& s, const std::vector<VecState::ActualTextSpan::Shown>& shown, size_t count) {
    size_t k = count;
    while (k > 1) {
        const auto& before = shown[k - 1];
        const bool marksOnly =
            !before.codes.empty() && std::all_of(before.codes.begin(), before.codes.end(), [&](uint32_t c) {
                const double* width = shownWidth(s, before.start.textFontResource, c);
                return width && *width == 0;
            });
        if (!marksOnly) break;
        --k;
    }
    return k - 1;
}

// Whether every code of a shown string reads as the dotted circle a sign
// is shown on.
bool readsAsDottedCircle(const VecState& s, const VecState::ActualTextSpan::Shown& shown) {
    const auto map = s.fonts->fontUnicodeMaps.find(shown.start.textFontResource);
    if (map == s.fonts->fontUnicodeMaps.end() || !map->second || shown.codes.empty()) return false;
    return std::all_of(shown.codes.begin(), shown.codes.end(), [&](uint32_t code) {
        const std::string* text = map->second->find(code);
        return text && *text == "\u25CC";
    });
}

// Whether a span's text is nothing but marks that do not advance, white
// space aside.
bool onlyMarksOfNoAdvance(std::string_view text) {
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) return false;
        i += step.length;
        if (base::isWhiteSpaceOrNewline(step.scalar)) continue;
        if (!(U_GET_GC_MASK(UChar32(step.scalar)) & (U_GC_MN_MASK | U_GC_ME_MASK))) return false;
        any = true;
    }
    return any;
}

// How far each code of the span's string `k` is set back over the letter
// before it: by the moves of its array, and, for the marks it starts with, by
// where it starts back from where the string before it ends with a letter.
// A sign shown alone on the dotted circle before it is drawn apart from the
// circle, where the page sets it (as the page's lines are assembled): it is
// not set back from the circle's end as well.
std::vector<double> setBacksOf(const VecState& s, const VecState::ActualTextSpan& span, size_t k) {
    const auto& shown = span.shown[k];
    std::vector<double> out(shown.codes.size(), 0);
    if (shown.setBacks.size() == shown.codes.size()) out = shown.setBacks;
    if (shown.startSetBack == 0 || k == 0) return out;
    const auto& before = span.shown[setBackReference(s, span.shown, k)];
    if (before.codes.empty()) return out;
    if (readsAsDottedCircle(s, before) && onlyMarksOfNoAdvance(span.text)) return out;
    const auto widthOf = [&](const std::string& font, uint32_t code) { return shownWidth(s, font, code); };
    const double* last = widthOf(before.start.textFontResource, before.codes.back());
    if (!last || isMarkWidth(*last)) return out;
    for (size_t j = 0; j < shown.codes.size(); ++j) {
        const double* width = widthOf(shown.start.textFontResource, shown.codes[j]);
        if (!width || !isMarkWidth(*width)) break;
        out[j] += shown.startSetBack;
    }
    return out;
}

// Which string of the span each character of its text is drawn in. The
// characters a face draws already go with the glyph that draws them; the
// others with the span's remaining glyphs in their order when there are as
// many of each, else with the character before them, as white space does.
// The span is kept as a lesson for its faces. `beside` tells the strings
// that draw only glyphs beside the text (a dotted circle a mark is shown
// on), which keep what they read as; `whole`, whether every character was
// given a glyph that draws it.
// A glyph a string of the span draws after those of its characters that
// reads as no character of the span's text (the second half of a letter its
// font draws with two glyphs, U+1029, the second reading as U+101E), or
// before them (`leads`: the letter U+106F drawn as the glyph of U+101F and a
// sign of no advance set back over it, the span's character going with the
// sign).
struct SpanExtraGlyph {
    size_t string = 0;
    uint32_t code = 0;
    VecState::ActualTextGlyph glyph;
    bool leads = false;
};

std::vector<size_t> placeSpanText(VecState& s, const VecState::ActualTextSpan& span,
                                  const std::vector<char32_t>& scalars, std::vector<bool>& beside, bool& whole,
                                  std::vector<VecState::ActualTextGlyph>& drawnWith, bool& joinedMarks,
                                  std::vector<SpanExtraGlyph>& extras, std::optional<size_t>& stackedAt) {
    joinedMarks = false;
    extras.clear();
    stackedAt.reset();
    std::vector<uint32_t> codeOf;  // of each glyph
    VecState::ActualTextLesson lesson;
    std::vector<size_t> shownOf;  // the string each glyph was shown in
    bool atSetAdvances = !span.shown.empty();  // every string drawn in a face at the page's advances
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
            known ? pdfSetAdvanceFace(*s.fonts, font, at.textFontSize, at.textMatrix, at.textHorizontalScale) : nullptr;
        const std::string& drawnIn = setFace && setFace->face ? setFace->face->contentId : face->second->contentId;
        atSetAdvances = atSetAdvances && setFace && setFace->face;
        const std::vector<double> backs = setBacksOf(s, span, k);
        for (size_t j = 0; j < span.shown[k].codes.size(); ++j) {
            const uint32_t code = span.shown[k].codes[j];
            VecState::ActualTextGlyph g;
            if (known)
                if (const auto it = table->second->glyphOfCode.find(code); it != table->second->glyphOfCode.end())
                    g = {drawnIn, table->second, it->second, false, backs[j], code};
            lesson.glyphs.push_back(std::move(g));
            shownOf.push_back(k);
            codeOf.push_back(code);
        }
    }
    std::vector<size_t> letters;  // the index in `scalars` of each character the lesson holds
    for (size_t i = 0; i < scalars.size(); ++i)
        if (!base::isWhiteSpaceOrNewline(scalars[i])) {
            lesson.scalars.push_back(scalars[i]);
            letters.push_back(i);
        }
    size_t at = 0;
    std::vector<bool> noAdvance;  // of each glyph: its width in the PDF is 0
    std::vector<bool> ofMark;     // of each glyph: its width in the PDF is a mark's
    for (size_t k = 0; k < span.shown.size(); ++k) {
        const auto map = s.fonts->fontUnicodeMaps.find(span.shown[k].start.textFontResource);
        const auto widths = s.fonts->fontWidthMaps.find(span.shown[k].start.textFontResource);
        for (const uint32_t code : span.shown[k].codes) {
            const double* width =
                widths != s.fonts->fontWidthMaps.end() && widths->second ? widths->second->find(code) : nullptr;
            noAdvance.push_back(width && *width == 0);
            ofMark.push_back(width && isMarkWidth(*width));
            VecState::ActualTextGlyph& g = lesson.glyphs[at++];
            const std::string* own = map != s.fonts->fontUnicodeMaps.end() && map->second ? map->second->find(code)
                                                                                         : nullptr;
            if (!own || own->empty()) continue;
            const base::Utf8Step step = base::utf8Step(*own, 0);
            // U+FFFD: the writer knew no text for the glyph, which tells
            // nothing of where it stands.
            if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar) ||
                (step.scalar >= 0xE000 && step.scalar <= 0xF8FF) ||
                EmbeddedFontImport::isGlyphWithoutText(step.scalar) || step.scalar < 0x20 || step.scalar == 0xFFFD ||
                EmbeddedFontImport::isGlyphOfUnknownText(step.scalar))
                continue;
            g.besideText = std::find(lesson.scalars.begin(), lesson.scalars.end(), step.scalar) == lesson.scalars.end();
        }
    }
    std::vector<size_t> matched(lesson.scalars.size(), SIZE_MAX);
    const Unmatched left = unmatched(s, lesson, &matched);
    whole = left.scalars.size() == left.glyphs.size() &&
            std::all_of(left.glyphs.begin(), left.glyphs.end(), [&](size_t k) { return bool(lesson.glyphs[k].font); });
    // The glyphs the characters are drawn with: the lesson's, and blanks
    // for signs one glyph of theirs draws with another.
    std::vector<VecState::ActualTextGlyph> glyphs = lesson.glyphs;
    // A mark that draws a letter and its signs may be shown on a glyph
    // beside the text (a chart's kinzi on its dotted circle): the characters
    // are then those of the mark, the one glyph left once that one is set
    // aside, and the glyph beside is drawn with them.
    const Unmatched ofOne = [&] {
        if (left.scalars.size() == left.glyphs.size() || !blanksOfOneGlyph(lesson, left, noAdvance).empty())
            return left;
        Unmatched without = unmatchedAs(s, lesson, nullptr, true);
        if (without.glyphs.size() != 1 || !ofMark[without.glyphs.front()]) return left;
        return blanksOfOneGlyph(lesson, without, noAdvance).empty() ? left : without;
    }();
    if (left.scalars.size() == left.glyphs.size())
        for (size_t j = 0; j < left.scalars.size(); ++j) matched[left.scalars[j]] = left.glyphs[j];
    else if (const std::vector<uint16_t> blanks = blanksOfOneGlyph(lesson, ofOne, noAdvance); !blanks.empty()) {
        const size_t k = ofOne.glyphs.front();
        matched[ofOne.scalars.front()] = k;
        for (size_t j = 1; j < ofOne.scalars.size(); ++j) {
            matched[ofOne.scalars[j]] = glyphs.size();
            VecState::ActualTextGlyph blank = lesson.glyphs[k];
            blank.glyph = blanks[j - 1];
            blank.setBack = 0;
            blank.code.reset();
            glyphs.push_back(std::move(blank));
            shownOf.push_back(shownOf[k]);
        }
        whole = true;
    } else if (marksOfOneGlyph(lesson, left, noAdvance) && (!atSetAdvances || drawnInTextOrderAround(matched, left))) {
        for (const size_t i : left.scalars) matched[i] = left.glyphs.front();
        whole = joinedMarks = true;
    } else if (Unmatched rest; stackedUnderItself(lesson, left, noAdvance, rest)) {
        for (size_t j = 0; j < rest.scalars.size(); ++j) matched[rest.scalars[j]] = rest.glyphs[j];
        const size_t n = lesson.scalars.size();
        matched[n - 2] = matched[n - 1] = lesson.glyphs.size() - 1;
        whole = std::all_of(rest.glyphs.begin(), rest.glyphs.end(), [&](size_t k) { return bool(lesson.glyphs[k].font); });
        // Split off only where nothing follows them.
        if (whole && letters[n - 1] + 1 == scalars.size()) stackedAt = letters[n - 2];
    }
    std::vector<size_t> place(scalars.size(), SIZE_MAX);
    drawnWith.assign(scalars.size(), {});
    const bool inDrawnOrder = whole && drawnOutOfTextOrder(matched, glyphs.size());
    for (size_t j = 0; j < letters.size(); ++j) {
        const size_t k = inDrawnOrder ? j : matched[j];
        if (k == SIZE_MAX) continue;
        place[letters[j]] = shownOf[k];
        drawnWith[letters[j]] = glyphs[k];
    }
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
    // A glyph beside the text in a string that draws some of it, after them,
    // is part of the drawing: a dotted circle a sign is shown on comes in a
    // string of its own.
    if (whole && !inDrawnOrder) {
        std::vector<bool> used(lesson.glyphs.size(), false);
        for (const size_t k : matched)
            if (k < used.size()) used[k] = true;
        for (size_t j = 0; j < lesson.glyphs.size(); ++j) {
            if (used[j] || !lesson.glyphs[j].besideText || !lesson.glyphs[j].font) continue;
            bool before = false, after = false;
            for (size_t m = 0; m < lesson.glyphs.size(); ++m)
                if (used[m] && shownOf[m] == shownOf[j]) (m < j ? before : after) = true;
            if (before != after) extras.push_back({shownOf[j], codeOf[j], lesson.glyphs[j], after});
        }
    }
    if (!lesson.glyphs.empty() && !lesson.scalars.empty()) s.actualTextLessons.push_back(std::move(lesson));
    return place;
}

bool hasWhiteSpace(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) return true;
        if (base::isWhiteSpaceOrNewline(step.scalar)) return true;
        i += step.length;
    }
    return false;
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

// The span's text when its strings read as it does but for ligatures of
// Arabic letters that the layout's shaping joins again itself (lam and alef
// into the lam-alef form their context asks for): the text stores the
// letters written, and drawing them reaches the glyph the page drew.
// Nothing for any other difference: a Latin ligature ("ﬁ") is drawn only
// as the form the glyph stands for.
std::optional<std::u16string> lettersOfShapedLigatures(std::string_view decoded, std::string_view spanText) {
    const std::u16string read = base::utf8ToUtf16(decoded), wanted = base::utf8ToUtf16(spanText);
    std::u16string letters;
    bool ligature = false;
    for (const char16_t c : read) {
        if (U16_IS_SURROGATE(c) || !base::bidi::isPresentationForm(c)) {
            letters.push_back(c);
            continue;
        }
        const std::u16string of = base::bidi::presentationFormLetters(c);
        if (of.size() < 2 || base::bidi::shapeArabic(of).find(base::bidi::kLigatureFiller) == std::u16string::npos)
            return std::nullopt;
        letters += of;
        ligature = true;
    }
    if (!ligature || letters != wanted) return std::nullopt;
    return letters;
}

// A span whose one text object reads as a ligature of letters the layout
// joins itself takes the span's letters (lettersOfShapedLigatures).
void spellShapedLigatures(VecState& s, const VecState::ActualTextSpan& span) {
    const std::optional<std::u16string> letters = lettersOfShapedLigatures(span.decoded, span.text);
    if (!letters) return;
    JSONObject* only = nullptr;
    for (const VecState::ActualTextSpan::Shown& shown : span.shown)
        for (size_t j = shown.firstObject; j < std::min(shown.endObject, s.annots.size()); ++j) {
            const JSONValue* type = s.annots[j].find("type");
            if (!type || !type->ifString() || *type->ifString() != "text") continue;
            if (only) return;
            only = &s.annots[j];
        }
    const JSONValue* text = only ? only->find("text") : nullptr;
    if (!text || !text->ifString() || *text->ifString() != span.decoded) return;
    // A record's text stands in the order its glyphs are seen, as a glyph
    // of several characters gives them.
    only->set("text", JSONValue(pdfGlyphTextAsSeen(base::utf16ToUtf8(*letters))));
}

// Marks set back in a face at the advances the page sets (PDFSetAdvances.h)
// are drawn in copies of it at those advances too.
void withSetAdvancesOfFace(const VecState& s, PDFArabicDrawing::ClusterGlyphs& cluster) {
    for (const auto& [font, faces] : s.fonts->fontSetAdvanceFaces)
        for (const PDFSetAdvanceFace& f : faces)
            if (f.face && f.advanceOfGlyph && f.face->contentId == cluster.face) {
                cluster.setFace = f.face;
                cluster.setAdvances = f.advanceOfGlyph;
                return;
            }
}

// The glyphs the PDF drew a string's characters with, for the text object
// showing them: where its face draws one of them with another glyph, the
// object is drawn in a copy of the face that draws them as the PDF did
// (usePDFArabicForms).
void noteClusterGlyphs(VecState& s, JSONObject& record, const std::vector<char32_t>& scalars,
                       const std::vector<size_t>& place, const std::vector<VecState::ActualTextGlyph>& drawnWith,
                       size_t shown) {
    PDFArabicDrawing::ClusterGlyphs cluster;
    cluster.drawsClusters = true;
    for (size_t i = 0; i < scalars.size(); ++i) {
        if (place[i] != shown || base::isWhiteSpaceOrNewline(scalars[i])) continue;
        const VecState::ActualTextGlyph& g = drawnWith[i];
        if (!g.font || g.face.empty()) return;
        if (cluster.face.empty()) cluster.face = g.face, cluster.font = g.font;
        if (cluster.face != g.face) return;
        if (const auto [at, fresh] = cluster.glyphs.emplace(scalars[i], g.glyph); !fresh && at->second != g.glyph) return;
        const auto [at, fresh] = cluster.setBacks.emplace(scalars[i], g.setBack);
        if (!fresh && at->second != g.setBack) return;
    }
    std::erase_if(cluster.setBacks, [](const auto& e) { return e.second == 0; });
    if (cluster.glyphs.empty()) return;
    record.set(kClusterGlyphsKey, JSONValue(int64_t(s.arabicDrawing.clusters.size())));
    s.arabicDrawing.clusters.push_back(std::move(cluster));
}

// The object that draws a consonant stacked under the one before it (the
// virama and the consonant, `text`), split off the object `head` of the
// string that shows them: it starts where the head's glyphs end and takes
// no room, as the PDF draws its glyph (of no advance, moved back under the
// consonant by the set-back its face copy draws). Nothing when the head
// has no width of the PDF's to start from.
std::optional<JSONObject> stackedTailRecord(const JSONObject& head, std::string text) {
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const JSONValue* v = head.find(key);
        const double* n = v ? v->ifNumber() : nullptr;
        return n && std::isfinite(*n) ? std::optional<double>(*n) : std::nullopt;
    };
    const std::optional<double> w = number("w"), x = number("x"), y = number("y"), bx = number("baselineX"),
                                by = number("baselineY");
    const JSONValue* fitted = head.find("fitWidth");
    if (!w || !(*w > 2) || !x || !y || !bx || !by || !fitted || !fitted->ifBool() || !*fitted->ifBool()) return std::nullopt;
    const double theta = number("rotation").value_or(0) * std::numbers::pi / 180;
    const double dx = *w * std::cos(theta), dy = *w * std::sin(theta);
    JSONObject tail = head;
    tail.set("text", JSONValue(std::move(text)));
    tail.set("x", JSONValue(*x + dx));
    tail.set("y", JSONValue(*y + dy));
    tail.set("baselineX", JSONValue(*bx + dx));
    tail.set("baselineY", JSONValue(*by + dy));
    tail.set("w", JSONValue(2.0));
    tail.set("autoWidth", JSONValue(true));
    for (const char* key :
         {"fitWidth", "fitWidthExact", "noWrap", "kern", "gaps", "words", kClusterGlyphsKey, kNarrowRunWidthKey})
        tail.erase(key);
    return tail;
}

// Outside a span the marks of an array are drawn in the objects it gave
// that hold one of them after their first character (a mark that starts an
// object stands where the PDF sets it already). An object that draws other
// glyphs of its own already draws the marks in the same copy when the two
// agree; each such object gets a cluster of its own.
// With `leads`, the marks the string starts with are set back from where
// the string before it ends, and its first object is drawn from there: its
// first character is drawn moved back as well. Whether that object was
// given a copy.
bool noteSetBackMarksOnObjects(VecState& s, PDFArabicDrawing::ClusterGlyphs cluster, size_t firstObject, bool leads) {
    bool first = true, leadDrawn = false;
    for (size_t k = firstObject; k < s.annots.size(); ++k) {
        JSONObject& record = s.annots[k];
        const JSONValue* type = record.find("type");
        const JSONValue* text = record.find("text");
        if (!type || !type->ifString() || *type->ifString() != "text" || !text || !text->ifString()) continue;
        const bool lead = leads && first;
        first = false;
        bool holds = false;
        const std::string& t = *text->ifString();
        for (size_t i = t.empty() || lead ? 0 : base::utf8Step(t, 0).length; i < t.size() && !holds;) {
            const base::Utf8Step step = base::utf8Step(t, i);
            if (step.length == 0) break;
            holds = cluster.setBacks.count(step.scalar) != 0;
            i += step.length;
        }
        if (!holds) continue;
        PDFArabicDrawing::ClusterGlyphs own = cluster;
        if (const JSONValue* v = record.find(kClusterGlyphsKey)) {
            const int64_t* n = v->ifInteger();
            if (!n || *n < 0 || size_t(*n) >= s.arabicDrawing.clusters.size()) continue;
            const PDFArabicDrawing::ClusterGlyphs& drawn = s.arabicDrawing.clusters[size_t(*n)];
            if (drawn.mixed || drawn.face != own.face || drawn.font != own.font || drawn.setFace != own.setFace)
                continue;
            bool agrees = true;
            for (const auto& [c, g] : drawn.glyphs)
                if (const auto at = own.glyphs.find(c); at != own.glyphs.end() && at->second != g) agrees = false;
            for (const auto& [c, b] : drawn.setBacks)
                if (const auto at = own.setBacks.find(c); at != own.setBacks.end() && at->second != b) agrees = false;
            if (!agrees) continue;
            PDFArabicDrawing::ClusterGlyphs merged = drawn;
            merged.glyphs.insert(own.glyphs.begin(), own.glyphs.end());
            merged.setBacks.insert(own.setBacks.begin(), own.setBacks.end());
            own = std::move(merged);
        }
        record.set(kClusterGlyphsKey, JSONValue(int64_t(s.arabicDrawing.clusters.size())));
        s.arabicDrawing.clusters.push_back(std::move(own));
        leadDrawn |= lead;
    }
    return leadDrawn;
}

// The marks of a string set back over their letters, on the first text
// object it gave that names no glyphs yet: each mark, read as one character
// by its font's table, is drawn with its glyph moved as the PDF set it.
// Outside a span, a glyph without text that its encoding names reads so
// (PDFFontTables::fontEncodingReadings).
// With `leads` (outside a span), as noteSetBackMarksOnObjects; whether the
// first text object of the string was given a copy then.
bool noteSetBackMarks(VecState& s, const std::string& font, const VecState::GraphicsState& start,
                      const std::vector<uint32_t>& codes, const std::vector<double>& backs, size_t firstObject,
                      bool outsideSpan = false, bool leads = false) {
    if (backs.size() != codes.size() || std::all_of(backs.begin(), backs.end(), [](double b) { return b == 0; }))
        return false;
    const auto table = s.fonts->fontCodeGlyphs.find(font);
    const auto face = s.fonts->fontEmbeddedFont.find(font);
    const auto map = s.fonts->fontUnicodeMaps.find(font);
    if (table == s.fonts->fontCodeGlyphs.end() || !table->second || face == s.fonts->fontEmbeddedFont.end() ||
        !face->second || map == s.fonts->fontUnicodeMaps.end() || !map->second)
        return false;
    const PDFSetAdvanceFace* setFace =
        pdfSetAdvanceFace(*s.fonts, font, start.textFontSize, start.textMatrix, start.textHorizontalScale);
    const auto readings = s.fonts->fontEncodingReadings.find(font);
    const PDFCodeTextMap* readAs =
        outsideSpan && readings != s.fonts->fontEncodingReadings.end() ? readings->second.get() : nullptr;
    PDFArabicDrawing::ClusterGlyphs cluster;
    cluster.face = setFace && setFace->face ? setFace->face->contentId : face->second->contentId;
    cluster.font = table->second;
    for (size_t j = 0; j < codes.size(); ++j) {
        if (backs[j] == 0) continue;
        const std::string* own = readAs ? readAs->find(codes[j]) : nullptr;
        if (!own) own = map->second->find(codes[j]);
        const auto glyph = table->second->glyphOfCode.find(codes[j]);
        if (!own || own->empty() || glyph == table->second->glyphOfCode.end()) continue;
        const base::Utf8Step step = base::utf8Step(*own, 0);
        if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar)) continue;
        const auto [at, fresh] = cluster.glyphs.emplace(step.scalar, glyph->second);
        const auto [back, first] = cluster.setBacks.emplace(step.scalar, backs[j]);
        // One object draws a character one way only; outside a span,
        // set-backs within a step of each other draw the same copy.
        const auto stepOf = [](double b) { return std::lround(b / PDFArabicDrawing::ClusterGlyphs::kSetBackStep); };
        const bool otherBack = outsideSpan ? stepOf(back->second) != stepOf(backs[j]) : back->second != backs[j];
        if ((!fresh && at->second != glyph->second) || (!first && otherBack)) return false;
    }
    if (cluster.glyphs.empty()) return false;
    withSetAdvancesOfFace(s, cluster);
    // Marks the map reads as signs of their own (a writer that shapes its
    // text) keep to the first object; those it reads as other characters
    // (Ghostscript's maps read them as punctuation and Latin letters) are
    // drawn wherever the array's objects hold them.
    const bool readAsOthers = std::all_of(cluster.setBacks.begin(), cluster.setBacks.end(), [](const auto& e) {
        return (U_GET_GC_MASK(static_cast<UChar32>(e.first)) & U_GC_M_MASK) == 0;
    });
    if (outsideSpan && readAsOthers) return noteSetBackMarksOnObjects(s, std::move(cluster), firstObject, leads);
    for (size_t k = firstObject; k < s.annots.size(); ++k) {
        JSONObject& record = s.annots[k];
        const JSONValue* type = record.find("type");
        if (!type || !type->ifString() || *type->ifString() != "text") continue;
        if (record.find(kClusterGlyphsKey)) return false;
        record.set(kClusterGlyphsKey, JSONValue(int64_t(s.arabicDrawing.clusters.size())));
        s.arabicDrawing.clusters.push_back(std::move(cluster));
        return true;
    }
    return false;
}

size_t lettersOf(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) break;
        n += !base::isWhiteSpaceOrNewline(step.scalar);
        i += step.length;
    }
    return n;
}

// The span's text, or the same text decomposed where a font draws a
// character as the letter and the sign it is made of (U+1026 as U+1025 and
// U+102E), each with a glyph of its own: whether that is so, the
// decomposed text has as many characters as the span shows glyphs and the
// text has not. Each glyph then draws a character of its own, and no glyph
// is left out of the drawing.
std::string asDrawn(const VecState::ActualTextSpan& span) {
    size_t glyphs = 0;
    for (const auto& shown : span.shown) glyphs += shown.codes.size();
    if (lettersOf(span.text) == glyphs) return span.text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd) return span.text;
    const icu::UnicodeString u = nfd->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(span.text.data(), int32_t(span.text.size()))), status);
    std::string out;
    u.toUTF8String(out);
    return U_SUCCESS(status) && out != span.text && lettersOf(out) == glyphs ? out : span.text;
}

// The decomposed characters of a span placed as `scalars`, read again as
// the characters of `composed`: each keeps the glyph of its letter, and its
// signs are drawn with theirs through the characters that reach glyphs drawn
// without text. Whether every character could be read so.
bool recompose(const std::string& composed, std::vector<char32_t>& scalars, std::vector<size_t>& place,
               std::vector<VecState::ActualTextGlyph>& drawnWith) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd) return false;
    size_t j = 0;
    for (size_t i = 0; i < composed.size();) {
        const base::Utf8Step step = base::utf8Step(composed, i);
        if (step.length == 0) return false;
        i += step.length;
        while (j < scalars.size() && EmbeddedFontImport::isGlyphWithoutText(scalars[j])) ++j;
        icu::UnicodeString parts;
        const size_t n = nfd->getDecomposition(UChar32(step.scalar), parts) ? size_t(parts.countChar32()) : 1;
        if (j + n > scalars.size()) return false;
        if (n > 1) {
            scalars[j] = step.scalar;
            for (size_t k = j + 1; k < j + n; ++k) {
                const auto c = drawnWith[k].code ? EmbeddedFontImport::glyphWithoutTextCharacter(*drawnWith[k].code)
                                                 : std::nullopt;
                if (!c || place[k] != place[j]) return false;
                scalars[k] = *c;
            }
        }
        j += n;
    }
    return true;
}

// The string of the span one of whose codes the font's table gives the
// span's whole text; nothing when no code, or more than one, reads so.
std::optional<size_t> stringReadingAsSpan(const VecState& s, const VecState::ActualTextSpan& span) {
    std::optional<size_t> reader;
    for (size_t k = 0; k < span.shown.size(); ++k) {
        const auto map = s.fonts->fontUnicodeMaps.find(span.shown[k].start.textFontResource);
        if (map == s.fonts->fontUnicodeMaps.end() || !map->second) continue;
        for (const uint32_t code : span.shown[k].codes) {
            const std::string* own = map->second->find(code);
            if (!own || !sameText(*own, span.text)) continue;
            if (reader) return std::nullopt;
            reader = k;
        }
    }
    return reader;
}

// Whether every character of a span is a letter or sign of the scripts of
// India (Devanagari to Sinhala), at least one of them a sign.
bool indicClusterText(const std::vector<char32_t>& scalars) {
    bool sign = false;
    for (const char32_t c : scalars) {
        if (c < 0x0900 || c > 0x0DFF) return false;
        const int8_t kind = u_charType(UChar32(c));
        sign |= kind == U_NON_SPACING_MARK || kind == U_COMBINING_SPACING_MARK;
    }
    return sign;
}

// Whether string `k` of a span is marks of no advance shown where the string
// before it ends, on its line (the below-form of ra moved by Td under the
// letter the array before it ends with, a hair lower), in its font and size:
// from that letter's end back to its start, as the writer's shaping offsets
// the mark under it.
bool marksWhereStringBeforeEnds(const VecState& s, const VecState::ActualTextSpan& span, size_t k) {
    if (k == 0 || k >= span.shown.size()) return false;
    const auto& before = span.shown[k - 1];
    const auto& shown = span.shown[k];
    if (shown.codes.empty() || before.codes.empty() ||
        shown.start.textFontResource != before.start.textFontResource ||
        shown.start.textFontSize != before.start.textFontSize ||
        shown.start.textHorizontalScale != before.start.textHorizontalScale)
        return false;
    for (const uint32_t code : shown.codes) {
        const double* width = shownWidth(s, shown.start.textFontResource, code);
        if (!width || *width != 0) return false;
    }
    const CGAffineTransform& a = before.start.textMatrix;
    const CGAffineTransform& b = shown.start.textMatrix;
    const double unit = std::fabs(shown.start.textFontSize * shown.start.textHorizontalScale);
    if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d || !(unit > 0) || !std::isfinite(unit)) return false;
    const double across = (a.a * (b.ty - a.ty) - a.b * (b.tx - a.tx)) / std::max(a.a * a.a + a.b * a.b, 1e-12);
    const double* lastWidth = shownWidth(s, before.start.textFontResource, before.codes.back());
    const double letter = lastWidth && *lastWidth > 0 && std::isfinite(*lastWidth) ? *lastWidth / 1000 * unit : 0;
    const double along = reachFrom(a, b) - before.end;
    return along <= 0.05 * unit && along >= -std::max(letter, 0.05 * unit) && std::fabs(across) <= 0.15 * unit;
}

// A writer that shapes an Indic script itself draws a cluster with fewer
// glyphs than it has characters, and not in their order: the vowel sign i
// before its consonant, a reph after it, a conjunct as one glyph that its
// ToUnicode map leaves out or gives the text of another cluster. The span
// gives the cluster's text, but which glyph draws which of its characters
// no table tells. The characters then take the span's glyphs in the order
// they are drawn: the first character that occurs once in the text draws
// the first glyph, the next such character the next glyph, and every other
// character draws a glyph of its face that draws nothing and takes no room.
// The string reads as the span's text and shows the PDF's glyphs in the
// PDF's order, each where the page sets it. Each character goes with the
// string of the glyph it draws, or of the last glyph drawn before it.
// Whether that could be done: the text is such a cluster, every glyph is
// known, each glyph finds a character and every other character a blank.
bool carriedInDrawnOrder(const VecState& s, const VecState::ActualTextSpan& span, const std::vector<char32_t>& scalars,
                         std::vector<size_t>& place, std::vector<VecState::ActualTextGlyph>& drawnWith) {
    if (!indicClusterText(scalars)) return false;
    struct Drawn {
        size_t string = 0;
        VecState::ActualTextGlyph glyph;
    };
    std::vector<Drawn> glyphs;
    for (size_t k = 0; k < span.shown.size(); ++k) {
        const VecState::ActualTextSpan::Shown& shown = span.shown[k];
        const std::string& font = shown.start.textFontResource;
        const auto table = s.fonts->fontCodeGlyphs.find(font);
        const auto face = s.fonts->fontEmbeddedFont.find(font);
        if (table == s.fonts->fontCodeGlyphs.end() || !table->second || !table->second->program ||
            face == s.fonts->fontEmbeddedFont.end() || !face->second)
            return false;
        // In a face at the page's advances the glyphs are drawn in it, at
        // the advances the page sets them at; the blanks, which no code
        // shows, keep their advance of none.
        const PDFSetAdvanceFace* setFace = pdfSetAdvanceFace(*s.fonts, font, shown.start.textFontSize,
                                                             shown.start.textMatrix, shown.start.textHorizontalScale);
        if (setFace && (!setFace->face || !setFace->advanceOfGlyph)) return false;
        const std::string& drawnIn = setFace ? setFace->face->contentId : face->second->contentId;
        const std::vector<double> backs = setBacksOf(s, span, k);
        for (size_t j = 0; j < shown.codes.size(); ++j) {
            const auto it = table->second->glyphOfCode.find(shown.codes[j]);
            if (it == table->second->glyphOfCode.end()) return false;
            glyphs.push_back({k, {drawnIn, table->second, it->second, false, backs[j], shown.codes[j]}});
        }
    }
    if (glyphs.empty() || glyphs.size() > scalars.size()) return false;
    // The characters the face's clusters do not draw as nothing draw glyphs,
    // the first of them as many as there are glyphs (the others are drawn by
    // the face's spare blanks); the first others that occur once make up the
    // count.
    const auto& blanks = glyphs.front().glyph.font->blankOfScalar;
    const auto& spare = glyphs.front().glyph.font->spareBlanks;
    std::vector<bool> carries(scalars.size(), false);
    size_t carriers = 0;
    for (size_t i = 0; i < scalars.size(); ++i)
        if (!blanks.count(scalars[i]) || spare.count(scalars[i])) {
            const bool once = std::count(scalars.begin(), scalars.end(), scalars[i]) == 1;
            if (carriers < glyphs.size() && once) {
                carries[i] = true;
                ++carriers;
            } else if (!blanks.count(scalars[i])) {
                return false;
            }
        }
    for (size_t i = 0; i < scalars.size() && carriers < glyphs.size(); ++i)
        if (!carries[i] && std::count(scalars.begin(), scalars.end(), scalars[i]) == 1) {
            carries[i] = true;
            ++carriers;
        }
    if (carriers != glyphs.size()) return false;
    std::vector<size_t> carrier;  // the character drawing each glyph
    for (size_t i = 0; i < scalars.size(); ++i)
        if (carries[i]) carrier.push_back(i);
    std::vector<size_t> newPlace(scalars.size(), 0);
    std::vector<VecState::ActualTextGlyph> newDrawn(scalars.size());
    size_t next = 0;  // the next glyph to be given a character
    for (size_t i = 0; i < scalars.size(); ++i) {
        if (next < carrier.size() && carrier[next] == i) {
            newPlace[i] = glyphs[next].string;
            newDrawn[i] = glyphs[next].glyph;
            ++next;
            continue;
        }
        const Drawn& by = glyphs[next > 0 ? next - 1 : 0];
        const auto blank = by.glyph.font->blankOfScalar.find(scalars[i]);
        if (blank == by.glyph.font->blankOfScalar.end()) return false;
        newPlace[i] = by.string;
        newDrawn[i] = {by.glyph.face, by.glyph.font, blank->second, false, 0, std::nullopt};
    }
    // Marks of no advance shown where the string before them ends draw their
    // characters in that string's object: alone, they would make an object
    // of no width standing where what follows the span starts, and be read
    // after it.
    std::vector<size_t> into(span.shown.size());
    for (size_t k = 0; k < span.shown.size(); ++k) into[k] = marksWhereStringBeforeEnds(s, span, k) ? into[k - 1] : k;
    for (size_t& k : newPlace) k = into[k];
    place = std::move(newPlace);
    drawnWith = std::move(newDrawn);
    return true;
}

// The advance (thousandths of an em) of the .notdef glyph a code of the font
// draws; nothing when the code draws another glyph. A subset lacking a
// character is shown by glyph 0, which its ToUnicode map gives that
// character; the font's face draws such characters with copies of .notdef.
std::optional<double> notdefAdvanceOfCode(const VecState& s, const std::string& font, uint32_t code) {
    const auto table = s.fonts->fontCodeGlyphs.find(font);
    const auto map = s.fonts->fontUnicodeMaps.find(font);
    if (table == s.fonts->fontCodeGlyphs.end() || !table->second || table->second->glyphOfCode.count(code) ||
        map == s.fonts->fontUnicodeMaps.end() || !map->second)
        return std::nullopt;
    const std::string* own = map->second->find(code);
    if (!own || own->empty()) return std::nullopt;
    const base::Utf8Step step = base::utf8Step(*own, 0);
    if (step.length != own->size()) return std::nullopt;
    const auto& notdefs = table->second->glyphs.notdefAdvanceOfScalar;
    const auto it = notdefs.find(step.scalar);
    if (it == notdefs.end()) return std::nullopt;
    return it->second;
}

// LuaTeX shows each character a subset's face lacks by glyph 0 in a span of
// its own that gives the character, and its ToUnicode map gives glyph 0 the
// first such character of the document, so that every letter of "libpam"
// reads "l". Readers draw the .notdef box where the page sets it and read
// the span's text. When every glyph of a span is .notdef and the span gives
// one character for each, each string reads the characters of its glyphs
// (white space going with the character before it), and its face draws
// them with copies of .notdef at those glyphs' advances. Whether it was so.
bool spellNotdefGlyphs(VecState& s, const VecState::ActualTextSpan& span) {
    std::vector<char32_t> scalars;
    std::vector<std::string> characters;  // of each glyph, white space after it included
    std::string leading;
    for (size_t i = 0; i < span.text.size();) {
        const base::Utf8Step step = base::utf8Step(span.text, i);
        if (step.length == 0) return false;
        const std::string_view piece(span.text.data() + i, step.length);
        i += step.length;
        if (base::isWhiteSpaceOrNewline(step.scalar)) {
            (characters.empty() ? leading : characters.back()).append(piece);
            continue;
        }
        scalars.push_back(step.scalar);
        characters.emplace_back(piece);
    }
    if (scalars.empty()) return false;
    struct Spelled {
        JSONObject* record = nullptr;
        std::string text, face;
        std::shared_ptr<const PDFArabicGlyphs> font;
        std::vector<std::pair<char32_t, double>> notdefs;
    };
    std::vector<Spelled> spelled;
    size_t at = 0;
    for (const VecState::ActualTextSpan::Shown& shown : span.shown) {
        if (shown.codes.empty()) continue;
        const std::string& font = shown.start.textFontResource;
        const auto face = s.fonts->fontEmbeddedFont.find(font);
        if (face == s.fonts->fontEmbeddedFont.end() || !face->second) return false;
        Spelled out;
        // The string's one text object, drawn in the font's own face.
        for (size_t j = shown.firstObject; j < std::min(shown.endObject, s.annots.size()); ++j) {
            const JSONValue* type = s.annots[j].find("type");
            if (!type || !type->ifString() || *type->ifString() != "text") continue;
            if (out.record) return false;
            out.record = &s.annots[j];
        }
        const JSONValue* id = out.record ? out.record->find("embeddedFontId") : nullptr;
        if (!id || !id->ifString() || *id->ifString() != face->second->contentId) return false;
        out.face = face->second->contentId;
        for (const uint32_t code : shown.codes) {
            const std::optional<double> advance = notdefAdvanceOfCode(s, font, code);
            if (!advance || at >= scalars.size()) return false;
            out.notdefs.emplace_back(scalars[at], *advance);
            out.text += characters[at++];
        }
        out.font = s.fonts->fontCodeGlyphs.find(font)->second;  // known to notdefAdvanceOfCode
        spelled.push_back(std::move(out));
    }
    if (spelled.empty() || at != scalars.size()) return false;
    spelled.front().text.insert(0, leading);
    for (Spelled& string : spelled) {
        auto& face = s.arabicDrawing.faces.try_emplace(string.face, PDFArabicDrawing::Face{string.font, {}, {}, {}})
                         .first->second;
        if (!face.glyphs) face.glyphs = string.font;
        for (const auto& [c, advance] : string.notdefs) face.notdefs.try_emplace(c, advance);
        // Where its words and spaces lie was measured on what it read as.
        string.record->erase("gaps");
        string.record->erase("words");
        string.record->set("text", JSONValue(std::move(string.text)));
    }
    return true;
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
    if (span.shown.empty()) return;
    if (sameText(span.decoded, span.text)) {
        // The strings keep their text, and their marks their place.
        for (size_t k = 0; k < span.shown.size(); ++k)
            noteSetBackMarks(s, span.shown[k].start.textFontResource, span.shown[k].start, span.shown[k].codes,
                             setBacksOf(s, span, k), span.shown[k].firstObject);
        spellShapedLigatures(s, span);
        return;
    }
    if (spellNotdefGlyphs(s, span)) return;
    // Objects that others refer to by their place in the list stay where they are.
    const auto after = [&](size_t k) { return k >= span.firstObject; };
    if (std::any_of(s.annotGradients.begin(), s.annotGradients.end(), [&](const auto& e) { return after(e.first); }) ||
        std::any_of(s.lastShadingAnnotIndices.begin(), s.lastShadingAnnotIndices.end(), after))
        return;
    // A letter drawn as the letter and sign it is made of is placed as the
    // two, and read again as itself once each has its glyph.
    const std::string composed = span.text;
    span.text = asDrawn(span);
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
    std::vector<VecState::ActualTextGlyph> drawnWith;
    bool joinedMarks = false;
    std::vector<SpanExtraGlyph> extras;
    std::optional<size_t> stackedAt;
    std::vector<size_t> place =
        placeSpanText(s, span, scalars, beside, whole, drawnWith, joinedMarks, extras, stackedAt);
    if (!extras.empty()) stackedAt.reset();
    // Such a glyph is drawn after its string's characters (or before them,
    // in the order the string draws those before them), through the
    // character that reaches a glyph drawn without text: the text stays the
    // span's.
    std::map<size_t, size_t> leading;  // by string: the glyphs put before its characters so far
    for (const SpanExtraGlyph& extra : extras) {
        const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(extra.code);
        if (!c) continue;
        size_t at = scalars.size();
        if (extra.leads) {
            for (size_t i = 0; i < scalars.size(); ++i)
                if (place[i] == extra.string) {
                    at = i + leading[extra.string]++;
                    break;
                }
        } else {
            for (size_t i = scalars.size(); i-- > 0;)
                if (place[i] == extra.string) {
                    at = i + 1;
                    break;
                }
        }
        std::string utf8;
        base::appendUtf8(utf8, *c);
        span.text.insert(offsets[at], utf8);
        scalars.insert(scalars.begin() + std::ptrdiff_t(at), *c);
        offsets.insert(offsets.begin() + std::ptrdiff_t(at), offsets[at]);
        for (size_t k = at + 1; k < offsets.size(); ++k) offsets[k] += utf8.size();
        place.insert(place.begin() + std::ptrdiff_t(at), extra.string);
        drawnWith.insert(drawnWith.begin() + std::ptrdiff_t(at), extra.glyph);
    }
    // Characters no glyph of the span stands for would be drawn in another
    // face, where the PDF drew its own glyphs: the strings keep their text.
    // A writer may give a cluster's whole text to one of its glyphs and the
    // text of their own to the others, which read as that text and more
    // besides (a consonant twice): the string of that glyph shows the text.
    if (!whole) {
        if (span.text == composed && carriedInDrawnOrder(s, span, scalars, place, drawnWith)) {
            beside.assign(span.shown.size(), false);
        } else {
            const std::optional<size_t> reader = stringReadingAsSpan(s, span);
            if (!reader) return;
            place.assign(scalars.size(), *reader);
            beside.assign(span.shown.size(), false);
            drawnWith.assign(scalars.size(), {});
        }
    }
    if (span.text != composed) stackedAt.reset();
    if (span.text != composed && !recompose(composed, scalars, place, drawnWith)) {
        span.text = composed;
        return;
    }
    if (span.text != composed) {
        span.text.clear();
        offsets.clear();
        for (const char32_t c : scalars) {
            offsets.push_back(span.text.size());
            base::appendUtf8(span.text, c);
        }
        offsets.push_back(span.text.size());
    }
    const auto isText = [&](size_t k) {
        const JSONValue* type = s.annots[k].find("type");
        return type && type->ifString() && *type->ifString() == "text";
    };
    // Each string's first text object shows the characters its glyphs stand
    // for, where the string set them (its kerning kept); the others give way.
    std::vector<bool> drop(s.annots.size(), false);
    std::vector<std::pair<size_t, JSONObject>> tails;  // stacked tails, each after the object it follows
    VecState::GraphicsState now = std::move(s.gstate);
    for (size_t k = 0; k < span.shown.size(); ++k) {
        std::string text;
        size_t letters = 0;
        // A consonant stacked under itself, shown last by a string that
        // draws more before it, is drawn by an object of its own.
        std::optional<size_t> tailAt;
        if (stackedAt && place[*stackedAt] == k)
            for (size_t i = 0; i < *stackedAt && !tailAt; ++i)
                if (place[i] == k && !base::isWhiteSpaceOrNewline(scalars[i])) tailAt = stackedAt;
        for (size_t i = 0; i < (tailAt ? *tailAt : scalars.size()); ++i)
            if (place[i] == k) {
                text.append(span.text, offsets[i], offsets[i + 1] - offsets[i]);
                letters += !base::isWhiteSpaceOrNewline(scalars[i]);
            }
        std::vector<size_t> headPlace, tailPlace;
        if (tailAt) {
            headPlace = tailPlace = place;
            for (size_t i = 0; i < scalars.size(); ++i) (i < *tailAt ? tailPlace : headPlace)[i] = SIZE_MAX;
        }
        const std::vector<size_t>& drawnPlace = tailAt ? headPlace : place;
        const auto splitTail = [&](size_t head) -> std::optional<JSONObject> {
            if (!tailAt || s.budget->objectsExhausted()) return std::nullopt;
            std::optional<JSONObject> tail = stackedTailRecord(s.annots[head], span.text.substr(offsets[*tailAt]));
            if (!tail) return std::nullopt;
            noteClusterGlyphs(s, *tail, scalars, tailPlace, drawnWith, k);
            ++s.budget->objects;
            return tail;
        };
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
            // it read as, not on the span's text. Where one glyph draws
            // several signs, each glyph of a string of one word draws some
            // of its text as the PDF drew it, and the kerning inside it (the
            // glyph of the signs moved back under its consonant) stays.
            JSONObject& record = s.annots[*own];
            const JSONValue* read = record.find("text");
            const bool oneWord = joinedMarks && letters >= shown.codes.size() && read && read->ifString() &&
                                 !hasWhiteSpace(*read->ifString()) && !hasWhiteSpace(text);
            record.erase("gaps");
            record.erase("words");
            if (!oneWord) record.erase("kern");
            record.set("text", JSONValue(text));
            if (std::optional<JSONObject> tail = splitTail(*own)) {
                tails.emplace_back(*own, std::move(*tail));
            } else if (tailAt) {
                record.set("text", JSONValue(text + span.text.substr(offsets[*tailAt])));
                noteClusterGlyphs(s, record, scalars, place, drawnWith, k);
                continue;
            }
            noteClusterGlyphs(s, record, scalars, drawnPlace, drawnWith, k);
            continue;
        }
        if (text.empty()) continue;
        s.gstate = std::move(shown.start);
        const double direction = s.gstate.textFontSize < 0 ? -1 : 1;
        std::optional<double> advance;
        if (shown.end * direction > 0) advance = shown.end;
        const size_t before = s.annots.size();
        showPDFText(text, advance, s, nullptr, 0, nullptr);
        if (s.annots.size() == before + 1) {
            std::optional<JSONObject> tail = splitTail(before);
            if (tailAt && !tail) s.annots.back().set("text", JSONValue(text + span.text.substr(offsets[*tailAt])));
            noteClusterGlyphs(s, s.annots[before], scalars, tail || !tailAt ? drawnPlace : place, drawnWith, k);
            if (tail) s.annots.push_back(std::move(*tail));
        }
    }
    s.gstate = std::move(now);
    for (auto it = tails.rbegin(); it != tails.rend(); ++it) {
        s.annots.insert(s.annots.begin() + std::ptrdiff_t(it->first + 1), std::move(it->second));
        drop.insert(drop.begin() + std::ptrdiff_t(it->first + 1), false);
    }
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

namespace {

// A string about to be shown: outside a span its codes are counted for the
// face that draws them; a string of one code notes its glyph for the text
// operator showing it.
void countShownCodes(VecState& s, std::span<const uint8_t> bytes) {
    PDFArabicDrawing& drawing = s.arabicDrawing;
    const std::string& font = s.gstate.textFontResource;
    const PDFFontEntry& entry = s.textFont();
    const std::shared_ptr<const PDFArabicGlyphs>* table = entry.codeGlyphs;
    const size_t step = table && *table ? (*table)->codeBytes : entry.twoByte ? 2 : 1;
    const size_t codes = bytes.size() / step;
    drawing.codesShown += codes;
    if (!table || !*table) return;
    const std::shared_ptr<const EmbeddedFontImport::Extracted>* face = entry.embedded;
    const std::shared_ptr<const PDFCodeTextMap>* map = entry.unicodeMap;
    if (!face || !*face || !map || !*map) return;
    const PDFSetAdvanceFace* setFace =
        pdfSetAdvanceFace(*s.fonts, font, s.gstate.textFontSize, s.gstate.textMatrix, s.gstate.textHorizontalScale);
    const std::string& drawnIn = setFace && setFace->face ? setFace->face->contentId : (*face)->contentId;
    const auto codeAt = [&](size_t i) { return step == 2 ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i]; };
    if (codes == 1 && !setFace) {
        const auto glyph = (*table)->glyphOfCode.find(codeAt(0));
        const double* width = entry.widths && *entry.widths ? (*entry.widths)->find(codeAt(0)) : nullptr;
        if (glyph != (*table)->glyphOfCode.end() && width)
            drawing.lastShownCode = PDFArabicDrawing::Placed{drawnIn, glyph->second, *width, s.gstate.textMatrix,
                                                             s.gstate.textFontSize, s.gstate.textHorizontalScale};
    }
    if (s.actualText) return;
    auto at = drawing.codeUses.find(std::pair<const PDFArabicGlyphs*, std::string_view>(table->get(), drawnIn));
    if (at == drawing.codeUses.end()) at = drawing.codeUses.try_emplace({table->get(), drawnIn}).first;
    auto& uses = at->second;
    if (!uses.font) {
        uses.font = *table;
        uses.text = *map;
    }
    for (size_t i = 0; i + step <= bytes.size(); i += step) ++uses.uses[codeAt(i)];
}

// A text operator about to show its string: the glyph last shown alone, on
// this baseline at the same size and with nothing but its glyph moving the
// text on, moved on as far as this string starts from it.
void settlePlacedGlyph(VecState& s) {
    PDFArabicDrawing& drawing = s.arabicDrawing;
    if (!drawing.lastPlaced) return;
    const PDFArabicDrawing::Placed last = std::move(*drawing.lastPlaced);
    drawing.lastPlaced.reset();
    const CGAffineTransform& a = last.start;
    const CGAffineTransform& b = s.gstate.textMatrix;
    if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d || last.fontSize != s.gstate.textFontSize ||
        last.horizontalScale != s.gstate.textHorizontalScale || s.gstate.textCharSpacing != 0)
        return;
    const double unit = a.a * a.a + a.b * a.b;
    const double scale = last.fontSize * last.horizontalScale;
    if (!(unit > 0) || !(scale > 0) || !std::isfinite(unit) || !std::isfinite(scale)) return;
    const double along = ((b.tx - a.tx) * a.a + (b.ty - a.ty) * a.b) / unit;
    const double across = ((b.ty - a.ty) * a.a - (b.tx - a.tx) * a.b) / unit;
    if (!std::isfinite(along) || !(std::fabs(across) <= 0.02 * std::fabs(last.fontSize))) return;
    drawing.pendingPlaced = PDFArabicDrawing::PlacedMove{last.face, last.glyph, along / scale * 1000, last.width};
}

// The string now shown starts at the move settlePlacedGlyph measured. A mark
// (of no advance, or of the little one of an asat) is set back over the
// letter by a move of its own, which is not how far the letter reaches:
// the letter keeps its width, and the mark its set-back.
void countPlacedMove(VecState& s, std::span<const uint8_t> bytes) {
    PDFArabicDrawing& drawing = s.arabicDrawing;
    if (!drawing.pendingPlaced) return;
    const PDFArabicDrawing::PlacedMove move = std::move(*drawing.pendingPlaced);
    drawing.pendingPlaced.reset();
    const PDFFontEntry& entry = s.textFont();
    const size_t step = entry.twoByte ? 2 : 1;
    if (bytes.size() < step) return;
    const uint32_t code = step == 2 ? uint32_t(bytes[0]) << 8 | bytes[1] : bytes[0];
    const double* width = entry.widths && *entry.widths ? (*entry.widths)->find(code) : nullptr;
    if (width && isMarkWidth(*width)) return;
    auto& seen = drawing.placedAdvances[move.face][move.glyph];
    if (seen.size() < 4096) seen.emplace_back(move.advance, move.width);
}

}  // namespace

// How far the moves of a text array set each mark of no advance back from
// where the letter before it ends (thousandths of the size), by code; empty
// when it sets none back. A writer that shapes its text places each mark so
// (after a move back over its letter, or a further one for a mark stacked on
// another), while the layout draws a mark where the letter's advance ends.
std::vector<double> pdfMarkSetBacks(const VecState& s, const PDFArray& items) {
    std::vector<double> out;
    const PDFFontEntry& entry = s.textFont();
    const PDFCodeWidthMap* widths = entry.widths && *entry.widths ? entry.widths->get() : nullptr;
    // Character spacing moves a mark on from its letter as well; such text
    // is left as drawn.
    if (!widths || s.gstate.textCharSpacing != 0) return out;
    const size_t step = entry.twoByte ? 2 : 1;
    bool afterLetter = false, any = false;
    double moved = 0;  // since the letter's glyph ended, in thousandths of the size (more is further left)
    forEachPDFArrayStep(
        items, step,
        [&](double n) {
            if (afterLetter) moved += std::isfinite(n) ? n : 0;
        },
        [&](uint32_t code) {
            const double* width = widths->widthOf(code);
            if (width && isMarkWidth(*width) && afterLetter) {
                // A move of more than an em sets the mark elsewhere, not on its letter.
                const bool onLetter = moved > 0 && moved <= 1000;
                out.push_back(onLetter ? -moved : 0);
                any |= onLetter;
                return;
            }
            out.push_back(0);
            afterLetter = width && !isMarkWidth(*width);
            moved = 0;
        });
    if (!any) out.clear();
    return out;
}

std::optional<std::pair<char32_t, uint16_t>> pdfSetBackMarkReading(const VecState& s, uint32_t code) {
    const std::string& font = s.gstate.textFontResource;
    const auto table = s.fonts->fontCodeGlyphs.find(font);
    const auto face = s.fonts->fontEmbeddedFont.find(font);
    const auto map = s.fonts->fontUnicodeMaps.find(font);
    if (table == s.fonts->fontCodeGlyphs.end() || !table->second || face == s.fonts->fontEmbeddedFont.end() ||
        !face->second || map == s.fonts->fontUnicodeMaps.end() || !map->second)
        return std::nullopt;
    // As noteSetBackMarks reads a code outside a span.
    const auto readings = s.fonts->fontEncodingReadings.find(font);
    const std::string* own =
        readings != s.fonts->fontEncodingReadings.end() && readings->second ? readings->second->find(code) : nullptr;
    if (!own) own = map->second->find(code);
    const auto glyph = table->second->glyphOfCode.find(code);
    if (!own || own->empty() || glyph == table->second->glyphOfCode.end()) return std::nullopt;
    const base::Utf8Step step = base::utf8Step(*own, 0);
    if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar)) return std::nullopt;
    return std::pair<char32_t, uint16_t>(step.scalar, glyph->second);
}

void notePDFActualTextCodes(VecState& s, std::span<const uint8_t> bytes, const std::optional<std::string>& text) {
    countPlacedMove(s, bytes);
    countShownCodes(s, bytes);
    if (!s.actualText || s.actualText->shown.empty()) return;
    if (text) s.actualText->decoded += *text;
    auto& codes = s.actualText->shown.back().codes;
    const size_t step = s.textFont().twoByte ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step)
        codes.push_back(step == 2 ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i]);
}

namespace {

// Calls `onString` with each string a text operator shows, in order.
template <typename OnString>
void forEachShownString(const PDFArray* items, const std::string* bytes, OnString&& onString) {
    if (bytes) onString(*bytes);
    if (items)
        for (const PDFObj& item : *items)
            if (const std::string* b = item.asString()) onString(*b);
}

// The first and last codes a text operator shows.
std::optional<std::pair<uint32_t, uint32_t>> shownEnds(const VecState& s, const PDFArray* items,
                                                       const std::string* bytes) {
    const size_t step = s.textFont().twoByte ? 2 : 1;
    const auto codeAt = [&](const std::string& b, size_t i) {
        return step == 2 ? uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]) : uint32_t(uint8_t(b[i]));
    };
    std::optional<std::pair<uint32_t, uint32_t>> out;
    forEachShownString(items, bytes, [&](const std::string& b) {
        if (b.size() < step) return;
        const uint32_t last = codeAt(b, (b.size() / step - 1) * step);
        if (!out)
            out.emplace(codeAt(b, 0), last);
        else
            out->second = last;
    });
    return out;
}

// Outside a span, how far a string whose first code is `first` starts back
// from where the one shown before it ends with a letter, on its line at its
// size (thousandths of the size; less is further left): nothing when it
// does not start with a mark of no advance a copy of its face can draw so
// and the map reads as another character, or starts elsewhere than over
// that letter.
double startSetBackOutsideSpan(const VecState& s, uint32_t first) {
    if (!s.lastShownEnd || s.gstate.textCharSpacing != 0) return 0;
    const VecState::ShownEnd& before = *s.lastShownEnd;
    const double* width = shownWidth(s, s.gstate.textFontResource, first);
    if (!width || !isMarkWidth(*width)) return 0;
    const CGAffineTransform& b = s.gstate.textMatrix;
    const CGAffineTransform& m = before.ctm;
    const CGAffineTransform& n = s.gstate.ctm;
    const double unit = s.gstate.textFontSize * s.gstate.textHorizontalScale;
    // A CTM moved between the two (a q and cm around the mark's string)
    // changes only where the letter's end lies in the mark's text space. A
    // rise raises the mark over the letter; its object keeps that baseline.
    CGAffineTransform a = before.textMatrix;
    const double det = n.a * n.d - n.b * n.c;
    if (a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d || m.a != n.a || m.b != n.b || m.c != n.c || m.d != n.d ||
        before.fontSize != s.gstate.textFontSize || before.horizontalScale != s.gstate.textHorizontalScale ||
        !(unit > 0) || !std::isfinite(unit) || !(std::fabs(det) > 1e-12))
        return 0;
    if (m.tx != n.tx || m.ty != n.ty) {
        const double dx = m.tx - n.tx, dy = m.ty - n.ty;
        a.tx += (dx * n.d - dy * n.c) / det;
        a.ty += (dy * n.a - dx * n.b) / det;
        if (!std::isfinite(a.tx) || !std::isfinite(a.ty)) return 0;
    }
    const double across = (a.a * (b.ty - a.ty) - a.b * (b.tx - a.tx)) / std::max(a.a * a.a + a.b * a.b, 1e-12);
    const double back = reachFrom(a, b) / unit * 1000;
    // Within half a step of the letter's end the mark stands where it is
    // drawn already; further back than the letter is wide, it stands
    // elsewhere than over it.
    if (!(std::fabs(across) <= 0.01 * unit) || !(back <= -PDFArabicDrawing::ClusterGlyphs::kSetBackStep / 2) ||
        back < -before.letterWidth)
        return 0;
    // A mark the map reads as a sign of its own is a writer's that shapes
    // its text; the page's lines are assembled with its marks where it sets
    // them. Ghostscript's maps read them as punctuation and Latin letters.
    const auto reading = pdfSetBackMarkReading(s, first);
    if (!reading || (U_GET_GC_MASK(static_cast<UChar32>(reading->first)) & U_GC_M_MASK) != 0) return 0;
    return back;
}

}  // namespace

PDFActualTextShow::PDFActualTextShow(VecState& s, const PDFArray* items, const std::string* bytes)
    : s_(s), inSpan_(s.actualText.has_value()), codesBefore_(s.arabicDrawing.codesShown) {
    // An array that moves before its first string starts its glyphs
    // elsewhere than the text position: it tells no glyph's advance.
    if (items)
        for (const PDFObj& item : *items) {
            if (item.asNumber()) leads_ = true;
            else if (const std::string* bytes = item.asString(); bytes && !bytes->empty()) break;
            if (leads_) break;
        }
    s.arabicDrawing.pendingPlaced.reset();
    if (leads_) s.arabicDrawing.lastPlaced.reset();
    else settlePlacedGlyph(s);
    s.arabicDrawing.lastShownCode.reset();
    if (!inSpan_) {
        if (items) setBacks_ = pdfMarkSetBacks(s, *items);
        const auto ends = shownEnds(s, items, bytes);
        if (ends) lastCode_ = ends->second;
        // Marks a string starts with, set back from where the string before
        // it ends with a letter, are drawn over that letter as marks its
        // array sets back are: its first object starts where that string
        // ends, the marks drawn moved back in a copy of the face.
        if (ends) startSetBack_ = startSetBackOutsideSpan(s, ends->first);
        if (!setBacks_.empty() || startSetBack_ != 0) {
            start_ = s.gstate;
            firstObject_ = s.annots.size();
            const size_t step = s.textFont().twoByte ? 2 : 1;
            forEachShownString(items, bytes, [&](const std::string& b) {
                for (size_t i = 0; i + step <= b.size(); i += step)
                    codes_.push_back(step == 2 ? uint32_t(uint8_t(b[i])) << 8 | uint8_t(b[i + 1]) : uint8_t(b[i]));
            });
            if (setBacks_.size() != codes_.size()) setBacks_.assign(codes_.size(), 0);
        }
        return;
    }
    s.lastShownEnd.reset();
    // A string set back from where the one before it ends, on its line at
    // its size: the marks it starts with are set back so over that one's
    // last letter.
    double startSetBack = 0;
    if (!s.actualText->shown.empty() && s.gstate.textCharSpacing == 0) {
        const auto& before = s.actualText->shown[setBackReference(s, s.actualText->shown, s.actualText->shown.size())];
        const CGAffineTransform& a = before.start.textMatrix;
        const CGAffineTransform& b = s.gstate.textMatrix;
        const double unit = s.gstate.textFontSize * s.gstate.textHorizontalScale;
        if (a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d &&
            before.start.textFontSize == s.gstate.textFontSize &&
            before.start.textHorizontalScale == s.gstate.textHorizontalScale && unit > 0 && std::isfinite(unit)) {
            const double across = (a.a * (b.ty - a.ty) - a.b * (b.tx - a.tx)) / std::max(a.a * a.a + a.b * a.b, 1e-12);
            const double back = (reachFrom(a, b) - before.end) / unit * 1000;
            if (std::fabs(across) <= 0.01 * unit && back < 0 && back >= -1000) startSetBack = back;
        }
    }
    s.actualText->shown.push_back({s.gstate, 0, {}, {}, startSetBack, s.annots.size(), s.annots.size()});
    if (items) {
        s.actualText->shown.back().setBacks = pdfMarkSetBacks(s, *items);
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

// The first text object of the string, when it starts with the mark set
// back from where the string before it ends and can be drawn from there:
// upright on an unturned page.
JSONObject* PDFActualTextShow::leadObjectToMove() {
    if (s_.pageRotation != 0 || codes_.empty()) return nullptr;
    JSONObject* record = nullptr;
    for (size_t k = firstObject_; k < s_.annots.size() && !record; ++k) {
        const JSONValue* type = s_.annots[k].find("type");
        if (type && type->ifString() && *type->ifString() == "text") record = &s_.annots[k];
    }
    const JSONValue* text = record ? record->find("text") : nullptr;
    if (!text || !text->ifString() || text->ifString()->empty()) return nullptr;
    const auto reading = pdfSetBackMarkReading(s_, codes_.front());
    if (!reading || base::utf8Step(*text->ifString(), 0).scalar != reading->first) return nullptr;
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const JSONValue* v = record->find(key);
        const double* n = v ? v->ifNumber() : nullptr;
        return n && std::isfinite(*n) ? std::optional<double>(*n) : std::nullopt;
    };
    if (number("rotation").value_or(0) != 0) return nullptr;
    // The set-back along the baseline, on the page.
    const double along = -startSetBack_ / 1000 * start_.textFontSize * start_.textHorizontalScale;
    const auto onPage = [&](double x) {
        return s_.pageToLayoutPoint(CGPoint(x, 0).applying(start_.textMatrix).applying(start_.ctm));
    };
    const CGPoint p0 = onPage(0), p1 = onPage(along);
    leadMove_ = p1.x - p0.x;
    if (!(leadMove_ > 0) || std::fabs(p1.y - p0.y) > 1e-6 * leadMove_ || !number("x") || !number("baselineX") ||
        !number("w"))
        return nullptr;
    return record;
}

void PDFActualTextShow::moveLeadObject(JSONObject& record) {
    const auto number = [&](std::string_view key) {
        const JSONValue* v = record.find(key);
        const double* n = v ? v->ifNumber() : nullptr;
        return n ? *n : 0.0;
    };
    record.set("x", JSONValue(number("x") + leadMove_));
    record.set("baselineX", JSONValue(number("baselineX") + leadMove_));
    // As wide as the page sets it from there (the marks moved back take no
    // room in their copy).
    const double set =
        std::max((record.find(kNarrowRunWidthKey) ? number(kNarrowRunWidthKey) : number("w")) - leadMove_, 0.0);
    if (set < 2) {
        record.set("w", JSONValue(2.0));
        record.set(kNarrowRunWidthKey, JSONValue(set));
    } else {
        record.set("w", JSONValue(set));
        record.erase(kNarrowRunWidthKey);
    }
}

PDFActualTextShow::~PDFActualTextShow() {
    PDFArabicDrawing& drawing = s_.arabicDrawing;
    // A string of one glyph whose moves inside its array (a TJ's numbers)
    // set it nowhere but where it starts.
    if (!leads_ && drawing.codesShown == codesBefore_ + 1 && drawing.lastShownCode)
        drawing.lastPlaced = drawing.lastShownCode;
    drawing.lastShownCode.reset();
    if (!inSpan_) {
        if (!setBacks_.empty()) {
            JSONObject* lead = startSetBack_ != 0 ? leadObjectToMove() : nullptr;
            if (lead) {
                const std::vector<double> own = setBacks_;
                for (size_t j = 0; j < codes_.size(); ++j) {
                    const double* width = shownWidth(s_, start_.textFontResource, codes_[j]);
                    if (!width || !isMarkWidth(*width)) break;
                    setBacks_[j] += startSetBack_;
                }
                const size_t clustersBefore = s_.arabicDrawing.clusters.size();
                if (noteSetBackMarks(s_, start_.textFontResource, start_, codes_, setBacks_, firstObject_, true, true))
                    moveLeadObject(*lead);
                else if (s_.arabicDrawing.clusters.size() == clustersBefore)
                    // Drawn where the page sets it, the marks keep their own moves only.
                    noteSetBackMarks(s_, start_.textFontResource, start_, codes_, own, firstObject_, true);
            } else {
                noteSetBackMarks(s_, start_.textFontResource, start_, codes_, setBacks_, firstObject_, true);
            }
        }
        // Marks drawn over the letter before them leave its end where it
        // was: a further mark shown after them is set back over it as well.
        const bool marksOverLetter =
            startSetBack_ != 0 && !codes_.empty() && std::all_of(codes_.begin(), codes_.end(), [&](uint32_t code) {
                const double* width = shownWidth(s_, start_.textFontResource, code);
                return width && isMarkWidth(*width);
            });
        if (marksOverLetter) return;
        s_.lastShownEnd.reset();
        if (lastCode_)
            if (const double* width = shownWidth(s_, s_.gstate.textFontResource, *lastCode_);
                width && !isMarkWidth(*width))
                s_.lastShownEnd =
                    VecState::ShownEnd{s_.gstate.textMatrix,          s_.gstate.ctm,      s_.gstate.textFontSize,
                                       s_.gstate.textHorizontalScale, s_.gstate.textRise, *width};
        return;
    }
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
    auto& face = s.arabicDrawing.faces.try_emplace(g.face, PDFArabicDrawing::Face{g.font, {}, {}, {}}).first->second;
    if (!face.glyphs) face.glyphs = g.font;
    return face.forms.try_emplace(lesson.scalars[i], g.glyph).second;
}

// Whether a face of the lesson's glyphs draws `c` with some glyph.
bool reachedBySpan(const VecState& s, const VecState::ActualTextLesson& lesson, char32_t c) {
    for (const VecState::ActualTextGlyph& g : lesson.glyphs) {
        if (!g.font) continue;
        if (g.font->glyphs.glyphOfScalar.count(c)) return true;
        const auto face = s.arabicDrawing.faces.find(g.face);
        if (face != s.arabicDrawing.faces.end() && face->second.forms.count(c)) return true;
    }
    return false;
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

// Advances within this many thousandths of the size are one advance: the
// writer rounds its positions to tenths of a point.
constexpr double kPlacedRounding = 8;
// A glyph set more than this much closer or further than its width is set
// apart from the next (a word space) or back over it (a mark).
constexpr double kLargestPlacedCorrection = 150;

// A face whose glyphs the page shows one by one, each where the writer's
// shaping put it (a consonant kerned to the sign after it), draws a glyph
// at the advance the page moves on by after it when most of its uses agree
// on one (at least three, three quarters within rounding) and that is not
// its width: its words then reach as far as the page sets them.
void preferPlacedAdvances(PDFArabicDrawing& drawing, const std::string& faceId,
                          const std::shared_ptr<const PDFArabicGlyphs>& font,
                          const std::map<uint16_t, std::vector<std::pair<double, double>>>& placed) {
    if (!font) return;
    std::map<uint16_t, double> chosen;
    for (const auto& [glyph, seen] : placed) {
        if (seen.size() < 3) continue;
        std::vector<double> sorted;
        sorted.reserve(seen.size());
        for (const auto& [advance, width] : seen) sorted.push_back(advance);
        std::sort(sorted.begin(), sorted.end());
        double best = 0;
        size_t bestCount = 0;
        for (size_t a = 0, b = 0; a < sorted.size(); ++a) {
            while (b < sorted.size() && sorted[b] - sorted[a] <= kPlacedRounding) ++b;
            if (b - a > bestCount) bestCount = b - a, best = sorted[a + (b - a - 1) / 2];
        }
        if (double(bestCount) < 0.75 * double(seen.size())) continue;
        const double width = seen.front().second;
        if (!(best >= 0) || std::fabs(best - width) <= kPlacedRounding ||
            std::fabs(best - width) > kLargestPlacedCorrection)
            continue;
        chosen.emplace(glyph, best);
    }
    if (chosen.empty()) return;
    auto& face = drawing.faces.try_emplace(faceId, PDFArabicDrawing::Face{font, {}, {}, {}}).first->second;
    if (!face.glyphs) face.glyphs = font;
    face.advances = std::move(chosen);
}

// A script draws some characters with one glyph or another by where they
// stand (a vowel sign under a short consonant or beside a tall one), and a
// face reaches one glyph per character. Where the spans tell a character's
// glyph, the face draws it with the glyph the page draws it with most often,
// counted over the spans and the strings of one character per code; the
// glyph the face was handed on with gives way only to one drawn more often.
void preferMostDrawnGlyphs(VecState& s) {
    auto& drawing = s.arabicDrawing;
    std::map<std::string, std::shared_ptr<const PDFArabicGlyphs>> fontOfFace;
    std::map<std::string, std::set<char32_t>> told;  // the characters the spans tell, by face
    for (const VecState::ActualTextLesson& lesson : s.actualTextLessons) {
        std::vector<size_t> matched(lesson.scalars.size(), SIZE_MAX);
        const Unmatched left = unmatched(s, lesson, &matched);
        if (left.scalars.size() == left.glyphs.size())
            for (size_t j = 0; j < left.scalars.size(); ++j) matched[left.scalars[j]] = left.glyphs[j];
        for (size_t i = 0; i < lesson.scalars.size(); ++i) {
            if (matched[i] == SIZE_MAX) continue;
            const VecState::ActualTextGlyph& g = lesson.glyphs[matched[i]];
            if (!g.font || g.face.empty()) continue;
            ++drawing.drawnGlyphs[g.face][lesson.scalars[i]][g.glyph];
            told[g.face].insert(lesson.scalars[i]);
            fontOfFace.try_emplace(g.face, g.font);
        }
    }
    if (told.empty()) return;
    for (const auto& [key, counted] : drawing.codeUses) {
        if (!told.count(key.second)) continue;
        auto& drawn = drawing.drawnGlyphs[key.second];
        for (const auto& [code, uses] : counted.uses) {
            const auto glyph = counted.font->glyphOfCode.find(code);
            const std::string* own = counted.text ? counted.text->find(code) : nullptr;
            if (glyph == counted.font->glyphOfCode.end() || !own || own->empty()) continue;
            const base::Utf8Step step = base::utf8Step(*own, 0);
            if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar)) continue;
            if (const auto it = drawn.find(step.scalar); it != drawn.end()) it->second[glyph->second] += uses;
        }
    }
    for (const auto& [faceId, scalars] : told) {
        if (const auto placed = drawing.placedAdvances.find(faceId); placed != drawing.placedAdvances.end())
            preferPlacedAdvances(drawing, faceId, fontOfFace[faceId], placed->second);
        const auto font = fontOfFace.find(faceId);
        if (font == fontOfFace.end() || !font->second) continue;
        const auto& drawn = drawing.drawnGlyphs[faceId];
        for (const char32_t c : scalars) {
            const auto counts = drawn.find(c);
            const auto handedOn = font->second->glyphs.glyphOfScalar.find(c);
            if (counts == drawn.end() || handedOn == font->second->glyphs.glyphOfScalar.end()) continue;
            uint16_t best = handedOn->second;
            size_t bestUses = 0;
            if (const auto own = counts->second.find(best); own != counts->second.end()) bestUses = own->second;
            for (const auto& [glyph, uses] : counts->second)
                if (uses > bestUses) best = glyph, bestUses = uses;
            if (best == handedOn->second) continue;
            auto& face = drawing.faces.try_emplace(faceId, PDFArabicDrawing::Face{font->second, {}, {}, {}}).first->second;
            if (!face.glyphs) face.glyphs = font->second;
            face.forms[c] = best;
            face.replacing.insert(c);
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
    // A cluster may draw two characters with one glyph (a stacked consonant
    // under a virama, its text given with the consonant above): characters
    // the span's faces reach already, with a glyph the span used for another
    // of its characters, go with that glyph; the characters left pair with
    // the glyphs left as before.
    for (const VecState::ActualTextLesson& lesson : s.actualTextLessons) {
        const Unmatched left = unmatched(s, lesson, nullptr);
        if (left.scalars.size() <= left.glyphs.size()) continue;
        std::vector<size_t> unreached;
        for (const size_t i : left.scalars)
            if (!reachedBySpan(s, lesson, lesson.scalars[i])) unreached.push_back(i);
        if (unreached.empty() || unreached.size() != left.glyphs.size()) continue;
        for (size_t j = 0; j < unreached.size(); ++j) teach(s, lesson, unreached[j], left.glyphs[j]);
    }
    teachWithoutDoubt(s);
    preferMostDrawnGlyphs(s);
    s.actualTextLessons.clear();
    s.arabicDrawing.codeUses.clear();
    s.arabicDrawing.drawnGlyphs.clear();
    s.arabicDrawing.placedAdvances.clear();
}
