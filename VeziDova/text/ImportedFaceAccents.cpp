/*
 * Splits an accented character into a letter and an accent the face does hold, and works out where
 * the accent goes. find does the splitting for both entry points: parts passes on the caller's
 * test for available characters, while placement supplies one that looks up outlines in the
 * registered face. placement then derives the offsets from the advances and ink boxes of the two
 * glyphs.
 */
#include "VeziDova/text/ImportedFaceAccents.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "VeziDova/text/ImportedFaceOutlines.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace ImportedFaceAccents {

namespace {

// The spacing forms a face may hold a combining mark as, most usual first.
struct MarkForms {
    char32_t mark;
    char32_t forms[2];  // 0 where there is no second
};
constexpr MarkForms kMarkForms[] = {
    {U'\u0300', {U'\u0060', U'\u02CB'}}, {U'\u0301', {U'\u00B4', U'\u02CA'}}, {U'\u0302', {U'\u02C6', U'\u005E'}},
    {U'\u0303', {U'\u02DC', U'\u007E'}}, {U'\u0304', {U'\u00AF', U'\u02C9'}}, {U'\u0306', {U'\u02D8', 0}},
    {U'\u0307', {U'\u02D9', 0}},         {U'\u0308', {U'\u00A8', 0}},         {U'\u030A', {U'\u02DA', 0}},
    {U'\u030B', {U'\u02DD', 0}},         {U'\u030C', {U'\u02C7', 0}},         {U'\u0327', {U'\u00B8', 0}},
    {U'\u0328', {U'\u02DB', 0}},
};

// Combining class 230 is Unicode's class for marks above; cedilla and ogonek have 202 and so do
// not count.
bool above(char32_t mark) { return u_getCombiningClass(static_cast<UChar32>(mark)) >= 230; }

// Starts inside out, from +infinity to -infinity, so the first point added sets all four sides and
// a box without points reports itself empty. y0 copies x0 and must stay declared after it.
struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    bool empty() const { return !(x1 >= x0); }
};

Box inkBox(const ImportedFaceOutlines::Glyph& g) {
    Box b;
    const auto add = [&](double x, double y) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
    };
    using Kind = ImportedFaceOutlines::Segment::Kind;
    for (const ImportedFaceOutlines::Segment& s : g.segments) {
        if (s.kind == Kind::close) continue;
        // A curve lies within its control points.
        if (s.kind == Kind::cubic) {
            add(s.x1, s.y1);
            add(s.x2, s.y2);
        }
        add(s.x, s.y);
    }
    return b;
}

// Keeps the combining mark next to the chosen form, because a spacing form such as U+00B4 has
// combining class 0 and cannot tell placement that the accent goes above.
struct Found {
    Parts parts;
    char32_t mark = 0;
};

std::optional<Found> find(std::u32string_view text, const std::function<bool(char32_t)>& has) {
    std::vector<char32_t> pieces;
    if (text.size() == 1) {
        if (has(text[0])) return std::nullopt;
        std::string one;
        base::appendUtf8(one, text[0]);
        const std::string nfd = base::toNFD(one);
        // Reading stops at three pieces, enough to reject the character. U+00E9 gives e and U+0301
        // and passes; U+1EBF gives e and two marks and is refused.
        for (size_t i = 0; i < nfd.size() && pieces.size() < 3;) pieces.push_back(base::decodeUtf8(nfd, i));
    } else if (text.size() == 2) {
        // A letter and a mark of its own that the face lacks.
        if (has(text[1])) return std::nullopt;
        pieces.assign(text.begin(), text.end());
    }
    // The size test comes first because the other two index the pieces. The mark test also refuses
    // pairs that are no accented letter, such as a Hangul syllable that decomposes into two jamo.
    if (pieces.size() != 2 || !(U_GET_GC_MASK(static_cast<UChar32>(pieces[1])) & U_GC_MN_MASK) ||
        (U_GET_GC_MASK(static_cast<UChar32>(pieces[0])) & U_GC_M_MASK))
        return std::nullopt;
    const char32_t mark = pieces[1];
    char32_t letter = pieces[0];
    // A mark over i or j takes the place of its dot.
    if (above(mark) && (letter == U'i' || letter == U'j')) {
        const char32_t dotless = letter == U'i' ? U'\u0131' : U'\u0237';
        // Without the dotless form the dotted letter is kept.
        if (has(dotless)) letter = dotless;
    }
    if (!has(letter)) return std::nullopt;
    for (const MarkForms& m : kMarkForms) {
        if (m.mark != mark) continue;
        for (const char32_t form : m.forms)
            if (form && has(form)) return Found{{letter, form}, mark};
    }
    // The combining glyph is the last choice. It can only succeed for a single scalar, since a
    // pair whose mark the face holds was refused at the top.
    if (has(mark)) return Found{{letter, mark}, mark};
    return std::nullopt;
}

}  // namespace

std::optional<Parts> parts(char32_t scalar, const std::function<bool(char32_t)>& has) {
    return parts(std::u32string_view(&scalar, 1), has);
}

std::optional<Parts> parts(std::u32string_view text, const std::function<bool(char32_t)>& has) {
    const std::optional<Found> found = find(text, has);
    if (!found) return std::nullopt;
    return found->parts;
}

std::optional<Placement> placement(const std::string& contentId, std::u32string_view text) {
    const auto glyph = [&](char32_t c) { return ImportedFaceOutlines::glyph(contentId, c); };
    const std::optional<Found> found = find(text, [&](char32_t c) { return glyph(c).has_value(); });
    if (!found) return std::nullopt;
    const std::optional<ImportedFaceOutlines::Glyph> letter = glyph(found->parts.base),
                                                     accent = glyph(found->parts.accent);
    if (!letter || !accent) return std::nullopt;
    const Box lb = inkBox(*letter), ab = inkBox(*accent);
    // Centring by advance: a letter of 0.5 em and an accent of 0.3 em give accentX 0.1. Centring
    // by ink, for an accent without advance: letter ink centred at 0.25 and accent ink at -0.25
    // give 0.5. If either box is empty there, accentX stays 0.
    Placement out{found->parts, 0, 0, letter->advanceEm};
    // A spacing accent is drawn centred on its own advance, as the letter on
    // its; a combining one by its ink.
    if (accent->advanceEm > 0)
        out.accentX = (letter->advanceEm - accent->advanceEm) / 2;
    else if (!lb.empty() && !ab.empty())
        out.accentX = (lb.x0 + lb.x1) / 2 - (ab.x0 + ab.x1) / 2;
    if (above(found->mark) && !lb.empty()) {
        // Accents above are drawn for letters of the x-height: over a taller
        // letter they go up by the difference.
        for (const char32_t probe : {U'x', U'v', U'z', U'u', U'o', U'n', U'm', U'r', U's', U'a', U'c', U'e'}) {
            // The first of these letters that the face holds with ink supplies the x-height; if
            // there is none, accentY stays 0.
            const std::optional<ImportedFaceOutlines::Glyph> g = glyph(probe);
            if (!g) continue;
            const Box b = inkBox(*g);
            if (b.empty()) continue;
            // A letter reaching 0.7 over an x-height of 0.45 raises the accent by 0.25. The floor
            // of 0 keeps it from sinking onto a shorter letter.
            out.accentY = std::max(0.0, lb.y1 - b.y1);
            break;
        }
    }
    if (!std::isfinite(out.accentX) || !std::isfinite(out.accentY) || !std::isfinite(out.advance)) return std::nullopt;
    return out;
}

}  // namespace ImportedFaceAccents
