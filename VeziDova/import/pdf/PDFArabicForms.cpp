#include "VeziDova/import/pdf/PDFArabicForms.h"

#include "VeziDova/import/pdf/PDFSetAdvances.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>

namespace {

// Where the text position lies along the text's x axis, in text space units.
double penOf(const VecState& s) {
    const CGAffineTransform& m = s.gstate.textMatrix;
    const double length = std::hypot(m.a, m.b);
    if (!(length > 0) || !std::isfinite(length)) return 0;
    return (m.tx * m.a + m.ty * m.b) / length;
}

// Where the text position lies across the text's x axis, in text space units.
double perpOf(const VecState& s) {
    const CGAffineTransform& m = s.gstate.textMatrix;
    const double length = std::hypot(m.a, m.b);
    if (!(length > 0) || !std::isfinite(length)) return 0;
    return (m.ty * m.a - m.tx * m.b) / length;
}

// A move between two letters wider than this share of the size is a word
// space (pdfRunsSeparatedBySpace).
constexpr double kWordSpaceMove = 0.1;

// The presentation forms of Arabic letters, marks and ligatures.
bool isArabicPresentationForm(char32_t c) { return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC); }

bool isMark(char32_t c) { return u_charType(UChar32(c)) == U_NON_SPACING_MARK; }

// The Arabic blocks, whose letters the font's tables give by their forms.
bool isArabicLetterOrMark(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF);
}

// The word given to the glyph that started it joins the letters when as many
// glyphs were drawn as it has letters and marks: drawn left to right by a
// writer that shapes it, the word comes last character first, each mark
// before its letter.
void takeWordOfGlyphs(PDFArabicDrawing& drawing) {
    if (drawing.word.empty()) return;
    const std::u32string drawn(drawing.word.rbegin(), drawing.word.rend());
    // A lam and the alef after it may be drawn as one glyph, the ligature.
    const auto isAlef = [](char32_t c) { return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627; };
    size_t ligatures = 0;
    for (size_t k = 0; k + 1 < drawn.size(); ++k) ligatures += isAlef(drawn[k]) && drawn[k + 1] == 0x0644;
    const auto& glyphs = drawing.wordGlyphs;
    const auto take = [&](char32_t c, uint16_t g) {
        drawing.letters.emplace_back(c, g);
        drawing.letterStrings.push_back(drawing.wordString);
        drawing.letterArrayStrings.push_back(drawing.wordArrayString);
        drawing.letterStarts.push_back(NAN);
    };
    if (drawn.size() == glyphs.size()) {
        for (size_t i = 0; i < drawn.size(); ++i) take(drawn[i], glyphs[i]);
    } else if (ligatures > 0 && drawn.size() == glyphs.size() + ligatures) {
        for (size_t k = 0, g = 0; k < drawn.size(); ++k, ++g) {
            take(drawn[k], glyphs[g]);
            if (k + 1 < drawn.size() && isAlef(drawn[k]) && drawn[k + 1] == 0x0644) take(drawn[++k], glyphs[g]);
        }
    }
    drawing.word.clear();
    drawing.wordGlyphs.clear();
}

// The string shown last learns the text objects it gave the page: those
// that no span has given glyphs of its own already. A string of a text array
// gives the page no object of its own while the array goes on (`arrayGoesOn`):
// its glyphs are handed back, for the array's later strings to add theirs to.
std::optional<size_t> tagShownObjects(PDFArabicDrawing& drawing, std::vector<JSONObject>& annots,
                                      bool arrayGoesOn = false) {
    if (!drawing.stringCluster) return std::nullopt;
    const size_t cluster = *drawing.stringCluster;
    drawing.stringCluster.reset();
    if (arrayGoesOn && annots.size() == drawing.stringFirstObject) return cluster;
    for (size_t k = drawing.stringFirstObject; k < annots.size(); ++k) {
        JSONObject& o = annots[k];
        const JSONValue* type = o.find("type");
        if (!type || !type->ifString() || *type->ifString() != "text" || o.find(kClusterGlyphsKey)) continue;
        o.set(kClusterGlyphsKey, JSONValue(int64_t(cluster)));
    }
    return std::nullopt;
}

// Every glyph the PDF drew for a letter of the word reaches the text object
// of the string that drew it, under the form the layout asks for.
void noteStringGlyph(PDFArabicDrawing& drawing, size_t letter, char32_t form) {
    if (letter >= drawing.letterStrings.size() || drawing.letterStrings[letter] >= drawing.clusters.size()) return;
    PDFArabicDrawing::ClusterGlyphs& cluster = drawing.clusters[drawing.letterStrings[letter]];
    const uint16_t glyph = drawing.letters[letter].second;
    if (const auto [at, fresh] = cluster.glyphs.emplace(form, glyph); !fresh && at->second != glyph)
        cluster.contestedForms.insert(form);
    if (letter >= drawing.letterArrayStrings.size()) return;
    const size_t string = drawing.letterArrayStrings[letter];
    if (const auto [at, fresh] = cluster.glyphsOfString[string].emplace(form, glyph); !fresh && at->second != glyph)
        cluster.contestedOfString[string].insert(form);
}

// A face reaches one glyph per character, and a page may draw a letter with
// several glyphs of one font (a script face's swash forms, each given the
// letter by the font's ToUnicode map): the objects a string shows are drawn
// in a copy of the face that reaches the glyphs it drew its characters with
// (usePDFArabicForms). `cluster` learns the glyph of each character of the
// string, but for Arabic letters, which take their glyphs by their forms
// (endPDFArabicWord); whether the string drew any character with another
// glyph than the face reaches; none when the string's glyphs are not
// judged so. A span's own text tells its glyphs itself.
std::optional<bool> noteVariantGlyphs(VecState& s, std::span<const uint8_t> bytes,
                                      PDFArabicDrawing::ClusterGlyphs& cluster) {
    if (s.actualText) return std::nullopt;
    const PDFFontEntry& entry = s.textFont();
    const std::shared_ptr<const PDFArabicGlyphs>* table = entry.codeGlyphs;
    if (!table || !*table || (*table)->variantOfCode.empty() || !entry.embedded || !*entry.embedded ||
        !entry.unicodeMap || !*entry.unicodeMap || (*entry.embedded)->contentId != cluster.face)
        return std::nullopt;
    // Text set at a size where the page moves its glyphs on by other
    // advances is drawn in a face of its own.
    if (pdfSetAdvanceFace(*s.fonts, s.gstate.textFontResource, s.gstate.textFontSize, s.gstate.textMatrix,
                          s.gstate.textHorizontalScale))
        return std::nullopt;
    const PDFArabicGlyphs& glyphs = **table;
    const size_t step = glyphs.codeBytes;
    bool variant = false;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        const uint32_t code = step == 2 ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i];
        char32_t c = 0;
        uint16_t glyph = 0;
        if (const auto v = glyphs.variantOfCode.find(code); v != glyphs.variantOfCode.end()) {
            std::tie(c, glyph) = v->second;
        } else {
            const auto g = glyphs.glyphOfCode.find(code);
            const std::string* text = (*entry.unicodeMap)->find(code);
            if (g == glyphs.glyphOfCode.end() || !text || text->empty()) continue;
            const base::Utf8Step one = base::utf8Step(*text, 0);
            if (one.length != text->size() || base::isWhiteSpaceOrNewline(one.scalar)) continue;
            c = one.scalar;
            glyph = g->second;
        }
        if (isArabicLetterOrMark(c)) continue;
        variant |= glyphs.variantOfCode.count(code) > 0;
        if (const auto [at, fresh] = cluster.glyphs.emplace(c, glyph); !fresh && at->second != glyph)
            cluster.mixed = true;
    }
    return variant;
}

// Whether a string of the font in force shows a character of white space.
bool showsWhiteSpace(const VecState& s, std::span<const uint8_t> bytes) {
    const PDFFontEntry& entry = s.textFont();
    if (!entry.unicodeMap || !*entry.unicodeMap) return false;
    const size_t step = entry.twoByte ? 2 : 1;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        const uint32_t code = step == 2 ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : bytes[i];
        const std::string* text = (*entry.unicodeMap)->find(code);
        if (text && !text->empty() && base::isWhiteSpaceOrNewline(base::utf8Step(*text, 0).scalar)) return true;
    }
    return false;
}

}  // namespace

void endPDFArabicWord(PDFArabicDrawing& drawing) {
    takeWordOfGlyphs(drawing);
    auto& letters = drawing.letters;
    const auto face = drawing.faces.find(drawing.face);
    if (!letters.empty() && face != drawing.faces.end()) {
        // Drawn left to right, the word's letters read the other way.
        std::u16string units;
        units.reserve(letters.size());
        for (auto it = letters.rbegin(); it != letters.rend(); ++it) units.push_back(char16_t(it->first));
        const std::u16string forms = base::bidi::shapeArabic(units);
        // A joined letter that has no presentation forms reaches its glyph
        // through the private form the layout asks for.
        const std::vector<char32_t> privateForms = base::bidi::privateJoinedForms(units, forms);
        if (forms.size() == units.size()) {
            for (size_t i = 0; i < units.size(); ++i) {
                const char32_t form = privateForms[i] != 0 ? privateForms[i] : char32_t(forms[i]);
                // A lam-alef ligature is drawn from two glyphs of the PDF's,
                // unless its lam and alef were given one. A letter with no
                // joined forms is drawn as itself, which the face reaches
                // already unless the word was given to one glyph.
                const uint16_t glyph = letters[letters.size() - 1 - i].second;
                if (form == base::bidi::kLigatureFiller) continue;
                if (form >= 0xFEF5 && form <= 0xFEFC) {
                    size_t alef = i + 1;  // past the marks on the lam
                    while (alef < units.size() && forms[alef] != base::bidi::kLigatureFiller) ++alef;
                    if (alef >= units.size()) continue;
                    const size_t alefAt = letters.size() - 1 - alef, lamAt = letters.size() - 1 - i;
                    const uint16_t alefGlyph = letters[alefAt].second;
                    if (alefGlyph != glyph) {
                        double lamStart = NAN;
                        if (alefAt < drawing.letterStarts.size() && lamAt < drawing.letterStarts.size())
                            lamStart = (drawing.letterStarts[lamAt] - drawing.letterStarts[alefAt]) * 1000;
                        face->second.ligatures.try_emplace(form, PDFArabicDrawing::Face::Ligature{alefGlyph, glyph, lamStart});
                        continue;
                    }
                }
                noteStringGlyph(drawing, letters.size() - 1 - i, form);
                // Such a letter drawn alone shows the glyph the letter
                // itself stands for, whichever glyph the face was handed.
                const int32_t joining = u_getIntPropertyValue(UChar32(units[i]), UCHAR_JOINING_TYPE);
                const bool aloneWithoutForms = privateForms[i] == 0 && forms[i] == units[i] &&
                                               (joining == U_JT_DUAL_JOINING || joining == U_JT_RIGHT_JOINING) &&
                                               base::bidi::privateJoinedForm(units[i], base::bidi::JoinedForm::final) != 0;
                if (face->second.forms.try_emplace(form, glyph).second && aloneWithoutForms)
                    face->second.replacing.insert(form);
            }
        }
    }
    letters.clear();
    drawing.letterStrings.clear();
    drawing.letterArrayStrings.clear();
    drawing.letterStarts.clear();
    drawing.face.clear();
}

bool pdfArabicArrayDrawsFormsTwoWays(const PDFArabicDrawing& drawing) {
    if (!drawing.stringCluster || *drawing.stringCluster >= drawing.clusters.size()) return false;
    const size_t index = *drawing.stringCluster;
    const PDFArabicDrawing::ClusterGlyphs& cluster = drawing.clusters[index];
    if (!cluster.contestedForms.empty()) return true;
    // The word still being gathered, its letters in the forms it will be
    // given once it ends (endPDFArabicWord).
    const auto& letters = drawing.letters;
    if (letters.empty() || drawing.letterStrings.size() != letters.size()) return false;
    std::u16string units;
    units.reserve(letters.size());
    for (auto it = letters.rbegin(); it != letters.rend(); ++it) units.push_back(char16_t(it->first));
    const std::u16string forms = base::bidi::shapeArabic(units);
    if (forms.size() != units.size()) return false;
    const std::vector<char32_t> privateForms = base::bidi::privateJoinedForms(units, forms);
    std::map<char32_t, uint16_t> seen;
    for (size_t i = 0; i < units.size(); ++i) {
        const size_t at = letters.size() - 1 - i;
        if (drawing.letterStrings[at] != index || forms[i] == base::bidi::kLigatureFiller ||
            (forms[i] >= 0xFEF5 && forms[i] <= 0xFEFC))
            continue;
        const char32_t form = i < privateForms.size() && privateForms[i] != 0 ? privateForms[i] : char32_t(forms[i]);
        const uint16_t glyph = letters[at].second;
        if (const auto known = cluster.glyphs.find(form); known != cluster.glyphs.end() && known->second != glyph)
            return true;
        if (const auto [known, fresh] = seen.emplace(form, glyph); !fresh && known->second != glyph) return true;
    }
    return false;
}

void notePDFArabicShow(VecState& s, std::span<const uint8_t> bytes) {
    PDFArabicDrawing& drawing = s.arabicDrawing;
    const std::optional<size_t> carried = tagShownObjects(drawing, s.annots, drawing.arrayStringsShown > 0);
    const std::string& name = s.gstate.textFontResource;
    const auto font = s.fonts->fontArabicGlyphs.find(name);
    const auto face = s.fonts->fontEmbeddedFont.find(name);
    if (font == s.fonts->fontArabicGlyphs.end() || !font->second || face == s.fonts->fontEmbeddedFont.end() ||
        !face->second) {
        if (!drawing.letters.empty()) endPDFArabicWord(drawing);
        if (face == s.fonts->fontEmbeddedFont.end() || !face->second) return;
        PDFArabicDrawing::ClusterGlyphs cluster{
            face->second->contentId, s.textFont().codeGlyphs ? *s.textFont().codeGlyphs : nullptr, {}, {}};
        const std::optional<bool> variant = noteVariantGlyphs(s, bytes, cluster);
        // The array's object is drawn with the glyphs of all its strings,
        // as long as each character keeps one glyph in them and each glyph
        // one character (the copy's text is read back from its glyphs).
        if (carried && variant && !cluster.mixed && drawing.clusters[*carried].face == cluster.face &&
            drawing.clusters[*carried].font == cluster.font && !showsWhiteSpace(s, bytes)) {
            std::map<char32_t, uint16_t> glyphs = drawing.clusters[*carried].glyphs;
            std::map<uint16_t, char32_t> characters;
            bool oneEach = true;
            for (const auto& [c, glyph] : glyphs) characters.emplace(glyph, c);
            for (const auto& [c, glyph] : cluster.glyphs) {
                if (const auto [at, fresh] = glyphs.emplace(c, glyph); !fresh && at->second != glyph) oneEach = false;
                if (const auto [at, fresh] = characters.emplace(glyph, c); !fresh && at->second != c) oneEach = false;
            }
            if (oneEach) {
                drawing.clusters[*carried].glyphs = std::move(glyphs);
                drawing.stringCluster = carried;
                return;
            }
        }
        if (!variant.value_or(false) || cluster.mixed || !cluster.font) return;
        drawing.stringCluster = drawing.clusters.size();
        drawing.stringFirstObject = s.annots.size();
        drawing.clusters.push_back(std::move(cluster));
        return;
    }
    const PDFArabicGlyphs& glyphs = *font->second;
    const std::string& id = face->second->contentId;
    const size_t step = glyphs.codeBytes;
    const auto codeAt = [&](size_t i) {
        uint32_t code = 0;
        for (size_t k = 0; k < step; ++k) code = code << 8 | bytes[i + k];
        return code;
    };
    // Marks are set over the letter before them, wherever the PDF moves to
    // draw them.
    bool marksOnly = true;
    for (size_t i = 0; i + step <= bytes.size() && marksOnly; i += step) {
        const auto letter = glyphs.letterOfCode.find(codeAt(i));
        marksOnly = letter != glyphs.letterOfCode.end() &&
                    u_charType(UChar32(letter->second.first)) == U_NON_SPACING_MARK;
    }
    // A string that starts back along the line (a line below, or glyphs drawn
    // right to left) starts another word, as does one on another line. The
    // first string of a text array starts after the moves before it: where
    // a writer shows a word's glyphs in reading order, each moved back to
    // the left of the one before, its first glyph was taken for a word of
    // its own, drawn in its form alone (an isolated teh after an alef drawn
    // as the initial one).
    const CGAffineTransform& matrix = s.gstate.textMatrix;
    const double lead = std::isfinite(drawing.leadingMove) ? drawing.leadingMove * std::hypot(matrix.a, matrix.b) : 0;
    const double pen = penOf(s) + lead, across = perpOf(s);
    const double slack = 0.01 * std::max(std::fabs(s.gstate.textFontSize), 1.0);
    const double em = std::fabs(s.gstate.textFontSize) * std::hypot(s.gstate.textMatrix.a, s.gstate.textMatrix.b);
    const bool newLine = std::isfinite(em) && std::fabs(across - drawing.across) > 0.5 * em;
    // A text array that sets the word apart from the glyphs before it, as the
    // text reads a word space between letters, starts another word: joined
    // across the space, the letters either side would take the wrong forms.
    const bool setApart = !drawing.shownBackwards && std::isfinite(drawing.moveBefore) &&
                          drawing.moveBefore > kWordSpaceMove * std::fabs(s.gstate.textFontSize);
    if (drawing.face != id || (!marksOnly && (pen < drawing.pen - slack || newLine || setApart)))
        endPDFArabicWord(drawing);
    drawing.faces.try_emplace(id, PDFArabicDrawing::Face{font->second, {}, {}, {}});
    drawing.face = id;
    if (!marksOnly) {
        drawing.pen = pen;
        drawing.across = across;
    }
    // The strings of a text array give the page one object (a line whose
    // words are strings of their own), drawn with the glyphs all of them
    // drew, not only the last one's.
    const bool goesOn = carried && drawing.clusters[*carried].face == id &&
                        drawing.clusters[*carried].font == font->second;
    if (!goesOn) {
        drawing.clusters.push_back({id, font->second, {}, {}});
        drawing.stringFirstObject = s.annots.size();
    }
    const size_t cluster = goesOn ? *carried : drawing.clusters.size() - 1;
    drawing.stringCluster = cluster;
    // Its other letters may be drawn in variants of their own.
    if (PDFArabicDrawing::ClusterGlyphs other{id, font->second, {}, {}};
        noteVariantGlyphs(s, bytes, other).value_or(false) && !other.mixed) {
        PDFArabicDrawing::ClusterGlyphs& into = drawing.clusters[cluster];
        for (const auto& [c, g] : other.glyphs)
            if (const auto [at, fresh] = into.glyphs.emplace(c, g); !fresh && at->second != g) into.mixed = true;
    }
    size_t frontAt = 0;  // where the string's next letter goes when it is shown backwards
    // Where each glyph starts, in ems of the size, as the widths and the
    // spacing move the pen on through the string.
    const PDFFontEntry& entry = s.textFont();
    const PDFCodeWidthMap* widths = entry.widths && *entry.widths ? entry.widths->get() : nullptr;
    const double spacing = s.gstate.textFontSize != 0 ? s.gstate.textCharSpacing / s.gstate.textFontSize : NAN;
    double start = em > 0 && s.gstate.textHorizontalScale == 1 && s.gstate.textWordSpacing == 0 ? pen / em : NAN;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        const uint32_t code = codeAt(i);
        const double glyphStart = std::isfinite(start) && std::isfinite(spacing) ? start : NAN;
        const double* width = widths ? widths->widthOf(code) : nullptr;
        start = width ? start + *width / 1000 + spacing : NAN;
        if (const auto letter = glyphs.letterOfCode.find(code); letter != glyphs.letterOfCode.end()) {
            takeWordOfGlyphs(drawing);
            auto& letters = drawing.letters;
            // A mark drawn after its letter (in a string of its own, set back
            // over the letter) goes before it, and before the marks already
            // there, as a writer that shapes the word draws it: read right to
            // left, each letter comes before its marks, in the order drawn.
            size_t at = letters.size();
            if (drawing.shownBackwards) {
                at = frontAt++;
            } else if (marksOnly && isMark(letter->second.first)) {
                while (at > 0 && isMark(letters[at - 1].first)) --at;
                if (at > 0) --at;
                while (at > 0 && isMark(letters[at - 1].first)) --at;
            }
            letters.insert(letters.begin() + std::ptrdiff_t(at), letter->second);
            drawing.letterStrings.insert(drawing.letterStrings.begin() + std::ptrdiff_t(at), cluster);
            if (drawing.letterArrayStrings.size() + 1 == letters.size())
                drawing.letterArrayStrings.insert(drawing.letterArrayStrings.begin() + std::ptrdiff_t(at),
                                                  drawing.arrayStringsShown);
            else
                drawing.letterArrayStrings.clear();
            if (drawing.letterStarts.size() + 1 == letters.size())
                drawing.letterStarts.insert(drawing.letterStarts.begin() + std::ptrdiff_t(at), glyphStart);
            else
                drawing.letterStarts.assign(letters.size(), NAN);
        } else if (const auto word = glyphs.wordOfCode.find(code); word != glyphs.wordOfCode.end()) {
            takeWordOfGlyphs(drawing);
            drawing.wordString = cluster;
            drawing.wordArrayString = drawing.arrayStringsShown;
            drawing.word = word->second.first;
            drawing.wordGlyphs.assign(1, word->second.second);
        } else if (const auto silent = glyphs.glyphOfSilentCode.find(code);
                   !drawing.word.empty() && silent != glyphs.glyphOfSilentCode.end()) {
            drawing.wordGlyphs.push_back(silent->second);
        } else {
            endPDFArabicWord(drawing);
            drawing.face = id;
        }
    }
}

namespace {

// Moves within this many thousandths of the size are one advance: the writer
// rounds its moves to whole thousandths, and the glyphs' places to its pixels.
constexpr double kBackwardRounding = 4;
// A move back over a glyph that sets it more than this much closer or
// further than its width says nothing of its advance (a word set apart, a
// mark set over its letter).
constexpr double kLargestBackwardCorrection = 150;
// Moves kept per glyph: enough to tell a writer's habit.
constexpr size_t kMostBackwardUses = 4096;

// The advance most of a glyph's uses agree on: all at one size (another
// size rounds to other pixels), three quarters of them within rounding of
// one another, their mean; nothing where they do not agree.
std::optional<double> agreedAdvance(const std::vector<PDFArabicDrawing::SetAdvance>& uses) {
    if (uses.empty()) return std::nullopt;
    const double size = uses.front().size;
    if (std::any_of(uses.begin(), uses.end(), [size](const auto& u) { return u.size != size; })) return std::nullopt;
    std::vector<double> sorted;
    sorted.reserve(uses.size());
    for (const auto& u : uses) sorted.push_back(u.advance);
    std::sort(sorted.begin(), sorted.end());
    size_t bestFrom = 0, bestCount = 0;
    for (size_t a = 0, b = 0; a < sorted.size(); ++a) {
        while (b < sorted.size() && sorted[b] - sorted[a] <= kBackwardRounding) ++b;
        if (b - a > bestCount) bestFrom = a, bestCount = b - a;
    }
    if (double(bestCount) < 0.75 * double(uses.size())) return std::nullopt;
    double sum = 0;
    for (size_t k = bestFrom; k < bestFrom + bestCount; ++k) sum += sorted[k];
    return sum / double(bestCount);
}

// The advance each glyph of a face is set at where the page's arrays drawn
// right to left agree on one: three uses or more, all at one size (another
// size rounds to other pixels), three quarters of them within rounding of
// one advance that is not the glyph's width.
std::map<uint16_t, double> backwardAdvancesOf(
    const std::map<uint16_t, std::vector<PDFArabicDrawing::SetAdvance>>& seen) {
    std::map<uint16_t, double> out;
    for (const auto& [glyph, uses] : seen) {
        if (uses.size() < 3) continue;
        const std::optional<double> agreed = agreedAdvance(uses);
        if (!agreed) continue;
        const double advance = *agreed, width = uses.front().width;
        if (!(advance > 0) || std::fabs(advance - width) <= kBackwardRounding ||
            std::fabs(advance - width) > kLargestBackwardCorrection)
            continue;
        out.emplace(glyph, advance);
    }
    return out;
}

// The glyphs, embedded face and widths of the font the text is shown in,
// where it is one whose Arabic glyphs the page draws by themselves.
struct ArabicTextFont {
    const PDFArabicGlyphs* glyphs;
    const EmbeddedFontImport::Extracted* face;
    const PDFCodeWidthMap* widths;
};

std::optional<ArabicTextFont> arabicTextFont(VecState& s) {
    const auto font = s.fonts->fontArabicGlyphs.find(s.gstate.textFontResource);
    const PDFFontEntry& entry = s.textFont();
    if (font == s.fonts->fontArabicGlyphs.end() || !font->second || !entry.embedded || !*entry.embedded ||
        !entry.widths || !*entry.widths)
        return std::nullopt;
    return ArabicTextFont{font->second.get(), entry.embedded->get(), entry.widths->get()};
}

}  // namespace

void notePDFArabicBackwardArray(VecState& s, const PDFArray& items) {
    const auto& g = s.gstate;
    if (g.textCharSpacing != 0 || g.textWordSpacing != 0 || g.textHorizontalScale != 1 || !(g.textFontSize > 0) ||
        s.actualText)
        return;
    const std::optional<ArabicTextFont> font = arabicTextFont(s);
    if (!font) return;
    const EmbeddedFontImport::Extracted& face = *font->face;
    const PDFCodeWidthMap& widths = *font->widths;
    const double size = g.textFontSize * std::hypot(g.textMatrix.a, g.textMatrix.b);
    if (!std::isfinite(size) || !(size > 0)) return;
    const PDFArabicGlyphs& glyphs = *font->glyphs;
    const size_t step = glyphs.codeBytes;
    auto& seen = s.arabicDrawing.backwardAdvances[face.contentId];
    // The width of the last letter drawn and the moves since; none after
    // anything else, or a glyph of no advance (a mark, placed by moves of its own).
    std::optional<double> lastWidth;
    double moved = 0;
    forEachPDFArrayStep(
        items, step, [&](double n) { moved += std::isfinite(n) ? n : NAN; },
        [&](uint32_t code) {
            const auto letter = glyphs.letterOfCode.find(code);
            const double* width = widths.widthOf(code);
            const bool drawn = letter != glyphs.letterOfCode.end() && width && *width > 0;
            if (drawn && lastWidth && std::isfinite(moved)) {
                // Moved back from where the last glyph ends to where this one
                // starts: as far as this one reaches, its advance.
                const double advance = moved - *lastWidth;
                auto& uses = seen[letter->second.second];
                if (advance > 0 && std::fabs(advance - *width) <= kLargestBackwardCorrection &&
                    uses.size() < kMostBackwardUses)
                    uses.push_back({std::round(size * 100) / 100, advance, *width});
            }
            lastWidth = drawn ? std::optional<double>(*width) : std::nullopt;
            moved = 0;
        });
}

void notePDFArabicSpacedArray(VecState& s, const PDFArray& items) {
    const auto& g = s.gstate;
    if (g.textCharSpacing == 0 || g.textWordSpacing != 0 || g.textHorizontalScale != 1 || !(g.textFontSize > 0) ||
        s.actualText)
        return;
    const std::optional<ArabicTextFont> font = arabicTextFont(s);
    if (!font) return;
    // The spacing after each glyph, in thousandths of the size.
    const double spacing = g.textCharSpacing / g.textFontSize * 1000;
    const double size = g.textFontSize * std::hypot(g.textMatrix.a, g.textMatrix.b);
    if (!std::isfinite(spacing) || !std::isfinite(size) || !(size > 0)) return;
    const PDFArabicGlyphs& glyphs = *font->glyphs;
    const PDFCodeWidthMap& widths = *font->widths;
    // Each glyph shown and the moves after it, up to the next glyph.
    struct Shown {
        std::optional<uint16_t> letter;
        double width = 0, moved = 0;
    };
    std::vector<Shown> shown;
    forEachPDFArrayStep(
        items, glyphs.codeBytes,
        [&](double n) {
            if (!shown.empty()) shown.back().moved += std::isfinite(n) ? n : NAN;
        },
        [&](uint32_t code) {
            const auto letter = glyphs.letterOfCode.find(code);
            const double* width = widths.widthOf(code);
            Shown step;
            if (letter != glyphs.letterOfCode.end() && width && *width > 0) {
                step.letter = letter->second.second;
                step.width = *width;
            }
            shown.push_back(step);
        });
    if (shown.size() < 3) return;
    // Only where the moves take the spacing back after most of the glyphs
    // and leave it after some.
    size_t takenBack = 0, left = 0;
    for (size_t k = 0; k + 1 < shown.size(); ++k) {
        if (!std::isfinite(shown[k].moved)) return;
        const bool back = shown[k].moved != 0 && std::fabs(shown[k].moved - spacing) <= kBackwardRounding;
        takenBack += back;
        left += shown[k].moved == 0;
    }
    if (left == 0 || 2 * takenBack < shown.size() - 1) return;
    auto& seen = s.arabicDrawing.spacedAdvances[font->face->contentId];
    for (size_t k = 0; k + 1 < shown.size(); ++k) {
        if (!shown[k].letter) continue;
        auto& uses = seen[*shown[k].letter];
        if (uses.size() < kMostBackwardUses)
            uses.push_back({std::round(size * 100) / 100, shown[k].width + spacing - shown[k].moved, shown[k].width});
    }
}

namespace {

// The advance each glyph of a face is set at where the page's spaced arrays
// agree on one: all at one size, three quarters of the uses within rounding
// of one advance that is not the glyph's width. The page tells it by the
// spacing it leaves, so that one use tells it too.
std::map<uint16_t, double> spacedAdvancesOf(const std::map<uint16_t, std::vector<PDFArabicDrawing::SetAdvance>>& seen) {
    std::map<uint16_t, double> out;
    for (const auto& [glyph, uses] : seen) {
        if (uses.empty()) continue;
        const std::optional<double> agreed = agreedAdvance(uses);
        if (!agreed) continue;
        const double advance = *agreed, width = uses.front().width;
        if (!(advance >= 0) || std::fabs(advance - width) <= kBackwardRounding) continue;
        out.emplace(glyph, advance);
    }
    return out;
}

// A copy of a face that draws some characters with other glyphs than the
// face does, and the glyph every character drawn in it is drawn with.
// A glyph as the PDF drew it: the glyph, and how far it set it back from
// where the pen stands (thousandths of an em, in steps of kSetBackStep).
using DrawnGlyph = std::pair<uint16_t, int>;
struct FaceVariant {
    std::map<char32_t, DrawnGlyph> relied, overrides;
    std::vector<JSONObject*> objects;
    // How the glyphs of `relied` are reached: through the character that
    // stands for a glyph without text (kStandIn), through a character
    // (kCharacter), or both.
    std::map<uint16_t, uint8_t> reachedBy{};
};
constexpr uint8_t kStandIn = 1, kCharacter = 2;
uint8_t reachKind(char32_t c) { return EmbeddedFontImport::isGlyphWithoutText(c) ? kStandIn : kCharacter; }

// No face gets more copies than this; objects that would need another are
// drawn in the face. A face that picks the glyph of a joined form by the
// letters around it draws hardly two lines of a page alike, so a page's
// lines may need a copy each. Marks set back by moves of their own differ
// from one letter to the next, so copies for them may be more.
constexpr size_t kMostFaceVariants = 40;
constexpr size_t kMostSetBackFaceVariants = 96;
// A line of an Indic script shows a letter both plain and inside the
// clusters the PDF draws with glyphs of their own, so its runs, and the
// spans that say what a cluster's glyphs read as, are drawn in copies that
// draw some letters as nothing: a page of such lines needs more.
constexpr size_t kMostClusterFaceVariants = 96;
// Set-backs within this many thousandths of an em draw the same copy of a
// mark: a tenth of a point at the sizes of running text.
constexpr double kSetBackStep = PDFArabicDrawing::ClusterGlyphs::kSetBackStep;

// A copy of the font's program made for some of the page's objects, set
// at the advances of the face at set advances they are drawn in and kerned
// by its pairs; the copy as it is when those do not apply.
// The pairs kerned with a cluster's glyph are kerned with the copies that
// share its advance: before the cluster with its carrier's copy, after it
// with the cluster's last glyph (the copy, or the blank of its last
// character where no other cluster ends so with another kerning).
void kernSharedCopies(const PDFArabicGlyphs& table, std::map<std::pair<uint16_t, uint16_t>, double>& kerns) {
    if (table.sharedCopyOf.empty() || kerns.empty()) return;
    std::multimap<uint16_t, uint16_t> copiesOf;
    for (const auto& [copy, of] : table.sharedCopyOf) copiesOf.emplace(of.first, copy);
    std::map<uint16_t, uint16_t> lastOf;  // copy → the glyph the cluster ends with
    for (const auto& [code, cluster] : table.clusterOfCode) {
        if (!cluster.shared) continue;
        uint16_t last = *cluster.shared;
        bool past = false;
        for (const char32_t c : cluster.text) {
            if (c == cluster.carrier) past = true;
            else if (const auto b = table.shareOfScalar.find(c); past && b != table.shareOfScalar.end()) last = b->second;
        }
        lastOf.emplace(*cluster.shared, last);
    }
    std::map<std::pair<uint16_t, uint16_t>, double> added;
    std::set<std::pair<uint16_t, uint16_t>> clashing;
    const auto add = [&](std::pair<uint16_t, uint16_t> pair, double em) {
        if (kerns.count(pair)) return;
        const auto [at, fresh] = added.emplace(pair, em);
        if (!fresh && at->second != em) clashing.insert(pair);
    };
    for (const auto& [pair, em] : kerns) {
        for (auto [k, end] = copiesOf.equal_range(pair.second); k != end; ++k) add({pair.first, k->second}, em);
        for (auto [k, end] = copiesOf.equal_range(pair.first); k != end; ++k)
            if (const auto last = lastOf.find(k->second); last != lastOf.end()) add({last->second, pair.second}, em);
    }
    for (const auto& pair : clashing) added.erase(pair);
    kerns.merge(added);
}

std::shared_ptr<const EmbeddedFontImport::Extracted> atSetAdvances(
    const EmbeddedFontImport::Extracted& copy, const PDFArabicDrawing::ClusterGlyphs& cluster) {
    // The copies that share a cluster's advance give up to its other
    // characters what they gave at the face's own advances.
    std::map<uint16_t, double> advances = *cluster.setAdvances;
    if (cluster.font)
        for (const auto& [shared, of] : cluster.font->sharedCopyOf)
            if (const auto set = cluster.setAdvances->find(of.first); set != cluster.setAdvances->end())
                advances[shared] = std::max(set->second - of.second, 0.0);
    std::optional<EmbeddedFontImport::Extracted> set = EmbeddedFontImport::withGlyphAdvances(copy, advances);
    std::map<std::pair<uint16_t, uint16_t>, double> kerns;
    for (const auto& [pair, em] : EmbeddedFontImport::setPairKerning(cluster.setFace->data)) kerns[pair] = em * 1000;
    if (cluster.font) kernSharedCopies(*cluster.font, kerns);
    if (!kerns.empty())
        if (auto kerned = EmbeddedFontImport::withPairKerning(set ? *set : copy, kerns)) set = std::move(kerned);
    if (!set) return std::make_shared<const EmbeddedFontImport::Extracted>(copy);
    return std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*set));
}

// What a copy made for some objects must draw of the Arabic letters: the
// characters of their strings and those they decompose into (an accented
// letter the layout draws from its letter and its mark), and the forms the
// layout asks for where it joins their letters.
struct ObjectsCharacters {
    std::set<char32_t> characters, forms;
    // Letters that may join a neighbour outside the object (a line the
    // layout joins of several objects' texts), and those a lam-alef
    // ligature was made of: any of their forms may be asked for.
    std::set<char32_t> anyForm;
};

ObjectsCharacters charactersOfObjects(const std::vector<JSONObject*>& objects, const icu::Normalizer2* nfkd) {
    ObjectsCharacters out;
    const auto add = [&](std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            const base::Utf8Step step = base::utf8Step(text, i);
            if (step.length == 0) break;
            i += step.length;
            out.characters.insert(step.scalar);
        }
    };
    const auto passedOver = [](char16_t c) {
        return u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE) == U_JT_TRANSPARENT || U16_IS_SURROGATE(c) ||
               base::isWhiteSpaceOrNewline(c);
    };
    // The forms shaping gives each letter of the text, read either way.
    const auto shape = [&](std::u16string units) {
        const std::u16string forms = base::bidi::shapeArabic(units);
        const std::vector<char32_t> privateForms = base::bidi::privateJoinedForms(units, forms);
        if (forms.size() != units.size()) return false;
        for (size_t i = 0; i < units.size(); ++i) {
            if (forms[i] == base::bidi::kLigatureFiller) continue;
            out.forms.insert(char32_t(forms[i]));
            if (privateForms.size() == units.size() && privateForms[i] != 0) out.forms.insert(privateForms[i]);
            if (forms[i] >= 0xFEF5 && forms[i] <= 0xFEFC) {
                out.anyForm.insert(units[i]);
                for (size_t k = i + 1; k < units.size() && k <= i + 8; ++k) out.anyForm.insert(units[k]);
            }
        }
        return true;
    };
    for (const JSONObject* o : objects)
        for (const auto& [key, value] : *o) {
            const std::string* text = value.ifString();
            if (!text) continue;
            add(*text);
            const std::u16string units = base::utf8ToUtf16(*text);
            if (!base::bidi::hasArabic(*text)) continue;
            std::u16string reversed(units.rbegin(), units.rend());
            if (!shape(units) || !shape(reversed)) out.anyForm.insert(units.begin(), units.end());
            size_t first = 0, last = units.size();
            while (first < units.size() && passedOver(units[first])) ++first;
            while (last > first && passedOver(units[last - 1])) --last;
            if (first < units.size()) out.anyForm.insert(units[first]);
            if (last > first) out.anyForm.insert(units[last - 1]);
        }
    if (!nfkd) return out;
    const std::set<char32_t> held = out.characters;
    for (const char32_t c : held) {
        icu::UnicodeString d;
        if (!nfkd->getDecomposition(UChar32(c), d)) continue;
        std::string bytes;
        d.toUTF8String(bytes);
        add(bytes);
    }
    return out;
}

// Whether a copy made for objects of `drawn` may leave out its character
// `c`: an Arabic letter or mark none of them holds, a joined form of a
// letter the layout does not ask for in them, a ligature or a mark's form
// made of a character none of them holds. Every other character stays.
bool undrawnArabic(char32_t c, const ObjectsCharacters& drawn, const icu::Normalizer2* nfkd) {
    if (drawn.characters.count(c) || drawn.forms.count(c)) return false;
    if (const std::optional<char32_t> letter = base::bidi::letterOfPrivateJoinedForm(c))
        return !drawn.anyForm.count(*letter);
    if (c == 0x0640) return false;  // the tatweel stretches any joined word
    if (isArabicLetterOrMark(c)) {
        const int8_t type = u_charType(UChar32(c));
        return type == U_OTHER_LETTER || type == U_MODIFIER_LETTER || type == U_NON_SPACING_MARK;
    }
    if (!isArabicPresentationForm(c) || !nfkd) return false;
    icu::UnicodeString d;
    if (!nfkd->getDecomposition(UChar32(c), d)) return false;
    std::vector<char32_t> parts;
    for (int32_t i = 0; i < d.length();) {
        const UChar32 part = d.char32At(i);
        i += U16_LENGTH(part);
        if (part != 0x0020 && part != 0x0640) parts.push_back(char32_t(part));
    }
    // A joined form of one letter: only where the layout may ask for it.
    if (parts.size() == 1 && u_charType(UChar32(parts.front())) == U_OTHER_LETTER)
        return !drawn.anyForm.count(parts.front());
    return std::any_of(parts.begin(), parts.end(), [&](char32_t p) { return !drawn.characters.count(p); });
}

// A copy of a face made for some of the page's objects holds the outlines
// of the glyphs they can draw alone, under their numbers in the face: a
// face of many glyphs is copied for many lines of a page, and each copy
// held every outline of it. Only a face of Arabic letters is cut so: it
// leaves out the letters and forms its objects do not hold or ask for, the
// glyphs drawn without text they do not show, and the glyphs no character
// reaches. Every other character (marks' spacing forms, small capitals,
// figures) stays, each drawing the glyph it drew at its advance, and so do
// the pairs the import kerned and every table that names glyphs by number.
// The copy as it is when the cut does not keep all that.
std::shared_ptr<const EmbeddedFontImport::Extracted> withGlyphsOfObjectsOnly(
    std::shared_ptr<const EmbeddedFontImport::Extracted> copy, const std::vector<JSONObject*>& objects) {
    const auto cmap = EmbeddedFontImport::unicodeGlyphs(copy->data);
    if (!cmap || EmbeddedFontImport::tableData(copy->data, "glyf") == std::nullopt) return copy;
    const auto kerning = EmbeddedFontImport::setPairKerning(copy->data);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) nfkd = nullptr;
    const ObjectsCharacters drawn = charactersOfObjects(objects, nfkd);
    std::set<char32_t> kept;
    bool arabic = false;
    for (const auto& [c, g] : *cmap) {
        arabic |= isArabicLetterOrMark(c) || isArabicPresentationForm(c) ||
                  base::bidi::letterOfPrivateJoinedForm(c).has_value();
        // The glyphs the page drew without text that none of the objects
        // draws (other joined forms of the face's letters) go too.
        if (undrawnArabic(c, drawn, nfkd) || (EmbeddedFontImport::isGlyphWithoutText(c) && !drawn.characters.count(c)))
            continue;
        // A character of .notdef would leave the cut's map.
        if (g == 0) return copy;
        kept.insert(c);
    }
    if (!arabic || kept.empty()) return copy;
    std::optional<EmbeddedFontImport::Extracted> small = EmbeddedFontImport::withOnlyOutlinesOf(*copy, kept);
    if (!small) return copy;
    // Each character kept draws its glyph, under its number, at its advance.
    std::map<char32_t, uint16_t> mapped;
    for (const char32_t c : kept) mapped.emplace(c, cmap->at(c));
    const auto before = EmbeddedFontImport::glyphAdvanceUnits(*copy);
    const auto after = EmbeddedFontImport::glyphAdvanceUnits(*small);
    if (EmbeddedFontImport::unicodeGlyphs(small->data) != mapped || !before || !after ||
        EmbeddedFontImport::setPairKerning(small->data) != kerning)
        return copy;
    for (const auto& [c, g] : mapped)
        if (g >= before->advances.size() || g >= after->advances.size() || before->advances[g] != after->advances[g])
            return copy;
    if (small->data.size() >= copy->data.size()) return copy;
    return std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*small));
}

}  // namespace

void usePDFArabicForms(PDFArabicDrawing& drawing, std::vector<JSONObject>& annots,
                       std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>>& faces) {
    tagShownObjects(drawing, annots);
    endPDFArabicWord(drawing);
    // Glyphs the page sets at advances of their own where it draws its words
    // right to left are drawn so in the face with the forms, unless the
    // glyphs it shows alone told theirs already.
    for (const auto& [id, seen] : drawing.backwardAdvances) {
        const auto face = drawing.faces.find(id);
        if (face == drawing.faces.end()) continue;
        for (const auto& [glyph, advance] : backwardAdvancesOf(seen)) face->second.advances.try_emplace(glyph, advance);
    }
    drawing.backwardAdvances.clear();
    for (const auto& [id, seen] : drawing.spacedAdvances) {
        const auto face = drawing.faces.find(id);
        if (face == drawing.faces.end()) continue;
        for (const auto& [glyph, advance] : spacedAdvancesOf(seen)) face->second.advances.try_emplace(glyph, advance);
    }
    drawing.spacedAdvances.clear();
    // The objects whose characters the PDF drew with glyphs it named, by face.
    std::map<std::string, std::vector<std::pair<JSONObject*, const PDFArabicDrawing::ClusterGlyphs*>>> clustered;
    // The characters each face of the page reaches, read when asked.
    std::map<std::string, std::optional<std::map<char32_t, uint16_t>>> reachedByFace;
    const auto reachesAll = [&](const std::string& id, const std::map<char32_t, uint16_t>& glyphs) {
        auto at = reachedByFace.find(id);
        if (at == reachedByFace.end()) {
            std::optional<std::map<char32_t, uint16_t>> read;
            for (const auto& f : faces)
                if (f && f->contentId == id) {
                    read = EmbeddedFontImport::unicodeGlyphs(f->data);
                    break;
                }
            at = reachedByFace.emplace(id, std::move(read)).first;
        }
        if (!at->second) return true;
        return std::all_of(glyphs.begin(), glyphs.end(), [&](const auto& cg) { return at->second->count(cg.first); });
    };
    // Objects drawn in another copy of the font than the one whose glyphs
    // the PDF named (a copy of it spaced by the character spacing), which
    // does not reach some of their characters (a span's text, read in
    // another case than the font's map gives its glyphs): drawn so they
    // would show other faces' letters; they go with the glyphs named.
    std::vector<std::pair<JSONObject*, const std::string*>> unreached;
    // The glyphs of the objects of lines parted into their words: the forms
    // their own strings drew, and the array's other glyphs.
    std::deque<PDFArabicDrawing::ClusterGlyphs> ownGlyphs;
    const auto glyphsOfStrings = [&](const PDFArabicDrawing::ClusterGlyphs& c,
                                     const JSONObject& o) -> const PDFArabicDrawing::ClusterGlyphs& {
        const JSONValue* first = o.find(kClusterFirstStringKey);
        const JSONValue* last = o.find(kClusterLastStringKey);
        const int64_t* from = first ? first->ifInteger() : nullptr;
        const int64_t* to = last ? last->ifInteger() : nullptr;
        if (!from || !to || *from < 0 || *to < *from || c.glyphsOfString.empty()) return c;
        PDFArabicDrawing::ClusterGlyphs& own = ownGlyphs.emplace_back(c);
        own.contestedForms.clear();
        own.glyphsOfString.clear();
        own.contestedOfString.clear();
        for (const auto& [string, forms] : c.glyphsOfString)
            for (const auto& [form, glyph] : forms) own.glyphs.erase(form);
        std::map<char32_t, uint16_t> forms;
        for (auto at = c.glyphsOfString.lower_bound(size_t(*from));
             at != c.glyphsOfString.end() && at->first <= size_t(*to); ++at) {
            for (const auto& [form, glyph] : at->second)
                if (const auto [known, fresh] = forms.emplace(form, glyph); !fresh && known->second != glyph)
                    own.contestedForms.insert(form);
            if (const auto contested = c.contestedOfString.find(at->first); contested != c.contestedOfString.end())
                own.contestedForms.insert(contested->second.begin(), contested->second.end());
        }
        own.glyphs.merge(forms);
        return own;
    };
    for (JSONObject& o : annots) {
        const JSONValue* v = o.find(kClusterGlyphsKey);
        if (!v) continue;
        const int64_t* k = v->ifInteger();
        const JSONValue* f = o.find("embeddedFontId");
        if (k && *k >= 0 && size_t(*k) < drawing.clusters.size() && f && f->ifString()) {
            const PDFArabicDrawing::ClusterGlyphs& c = glyphsOfStrings(drawing.clusters[size_t(*k)], o);
            if (c.font && c.font->program && !c.mixed && !c.glyphs.empty()) {
                if (*f->ifString() == c.face) {
                    clustered[c.face].emplace_back(&o, &c);
                } else if (!c.setFace && !c.face.empty() && !reachesAll(*f->ifString(), c.glyphs)) {
                    clustered[c.face].emplace_back(&o, &c);
                    unreached.emplace_back(&o, &c.face);
                }
            }
        }
        o.erase(kClusterGlyphsKey);
        o.erase(kClusterFirstStringKey);
        o.erase(kClusterLastStringKey);
    }
    // Such an object whose characters the font's own face draws as named is drawn in that face.
    for (const auto& [o, face] : unreached) o->set("embeddedFontId", *face);
    std::map<std::string, std::string> renamed;
    std::vector<std::pair<JSONObject*, std::string>> inVariants;
    std::set<std::string> ids;
    for (const auto& [id, face] : drawing.faces) ids.insert(id);
    for (const auto& [id, objects] : clustered) ids.insert(id);
    for (const std::string& id : ids) {
        const auto known = drawing.faces.find(id);
        PDFArabicDrawing::Face face;
        if (known != drawing.faces.end()) face = known->second;
        const auto objects = clustered.find(id);
        if (!face.glyphs && objects != clustered.end()) face.glyphs = objects->second.front().second->font;
        if (!face.glyphs || !face.glyphs->program) continue;
        EmbeddedFontImport::TextGlyphs merged = face.glyphs->glyphs;
        bool added = false;
        // A ligature the face does not reach is drawn with a glyph of the
        // alef and the lam the page drew it with, side by side.
        const EmbeddedFontImport::Extracted* program = face.glyphs->program.get();
        std::optional<EmbeddedFontImport::Extracted> joined;
        {
            std::vector<char32_t> ligatures;
            std::vector<std::vector<std::pair<uint16_t, double>>> parts;
            for (const auto& [form, ligature] : face.ligatures) {
                if (merged.glyphOfScalar.count(form) || face.forms.count(form)) continue;
                ligatures.push_back(form);
                parts.push_back({{ligature.alef, 0.0}, {ligature.lam, ligature.lamAt}});
            }
            if (!parts.empty()) joined = EmbeddedFontImport::withJoinedGlyphs(*program, parts);
            if (joined) {
                for (size_t k = 0; k < ligatures.size(); ++k)
                    merged.glyphOfScalar[ligatures[k]] = uint16_t(program->numGlyphs + int(k));
                program = &*joined;
                added = true;
            }
        }
        for (const auto& [form, glyph] : face.forms) {
            const auto [at, fresh] = merged.glyphOfScalar.try_emplace(form, glyph);
            if (fresh) {
                added = true;
            } else if (at->second != glyph && face.replacing.count(form)) {
                at->second = glyph;
                added = true;
            }
        }
        for (const auto& [c, advance] : face.notdefs)
            if (!merged.glyphOfScalar.count(c) &&
                merged.notdefAdvanceOfScalar.size() < EmbeddedFontImport::kMostNotdefCharacters)
                added |= merged.notdefAdvanceOfScalar.try_emplace(c, advance).second;
        const auto build = [&](const EmbeddedFontImport::TextGlyphs& glyphs,
                               const EmbeddedFontImport::Extracted* grown =
                                   nullptr) -> std::shared_ptr<const EmbeddedFontImport::Extracted> {
            auto rebuilt = EmbeddedFontImport::withTextGlyphs(grown ? *grown : *program, glyphs);
            if (!rebuilt) return nullptr;
            if (!face.advances.empty())
                if (auto placed = EmbeddedFontImport::withGlyphAdvances(*rebuilt, face.advances))
                    rebuilt = std::move(placed);
            return std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*rebuilt));
        };
        // The pairs the page kerns, which the face was given: the face
        // rebuilt in its place, and its copies, draw them too (read only
        // where the face is rebuilt or copied).
        std::map<std::pair<uint16_t, uint16_t>, double> kerning;
        if (added || !face.advances.empty() || objects != clustered.end())
            for (const auto& f : faces)
                if (f && f->contentId == id) {
                    for (const auto& [pair, em] : EmbeddedFontImport::setPairKerning(f->data))
                        kerning.emplace(pair, em * 1000);
                    break;
                }
        // A pair with a glyph the page drew for a joined form is left out:
        // the layout sets that glyph where the script's shaping puts it,
        // and what the page moved it by was that placement, not kerning.
        std::set<uint16_t> formGlyphs;
        for (const auto& [form, glyph] : face.forms) formGlyphs.insert(glyph);
        std::erase_if(kerning, [&](const auto& pair) {
            return formGlyphs.count(pair.first.first) || formGlyphs.count(pair.first.second);
        });
        kernSharedCopies(*face.glyphs, kerning);
        if (added || !face.advances.empty()) {
            if (auto shared = build(merged)) {
                if (!kerning.empty())
                    if (auto kerned = EmbeddedFontImport::withPairKerning(*shared, kerning))
                        shared = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*kerned));
                for (auto& f : faces)
                    if (f && f->contentId == id) f = shared;
                renamed[id] = shared->contentId;
            }
        }
        if (objects == clustered.end()) continue;
        // A script draws a character in another form where it stands
        // elsewhere in its cluster, and a face reaches one glyph for it: an
        // object of such characters is drawn in a copy of the face that
        // reaches the glyphs the PDF drew, shared by the objects that agree.
        std::vector<FaceVariant> variants;
        // Objects drawn in a face at the advances the page sets have their
        // copies set at those advances and kerned as that face is.
        const PDFArabicDrawing::ClusterGlyphs* setFace = nullptr;
        for (const auto& [object, cluster] : objects->second)
            if (cluster->setFace && cluster->setAdvances) {
                setFace = cluster;
                break;
            }
        for (const auto& [object, cluster] : objects->second) {
            std::map<char32_t, DrawnGlyph> drawn;
            bool differs = false, setBack = false;
            for (const auto& [c, g] : cluster->glyphs) {
                if (cluster->contestedForms.count(c)) continue;
                const auto back = cluster->setBacks.find(c);
                const int step = back == cluster->setBacks.end() ? 0 : int(std::lround(back->second / kSetBackStep));
                drawn.emplace(c, DrawnGlyph{g, step});
                const auto at = merged.glyphOfScalar.find(c);
                differs |= at == merged.glyphOfScalar.end() || at->second != g || step != 0;
                setBack |= step != 0;
            }
            if (!differs) continue;
            // The object's other characters are drawn as the face draws
            // them: a copy that draws one of them with another glyph (a
            // letter drawn as nothing inside a conjunct) is not the object's.
            std::map<char32_t, DrawnGlyph> plain;
            if (const JSONValue* t = object->find("text"); t && t->ifString())
                for (size_t i = 0; i < t->ifString()->size();) {
                    const base::Utf8Step step = base::utf8Step(*t->ifString(), i);
                    if (step.length == 0) break;
                    i += step.length;
                    if (drawn.count(step.scalar) || base::isWhiteSpaceOrNewline(step.scalar)) continue;
                    if (const auto at = merged.glyphOfScalar.find(step.scalar); at != merged.glyphOfScalar.end())
                        plain.emplace(step.scalar, DrawnGlyph{at->second, 0});
                }
            const auto agrees = [](const FaceVariant& v, const std::map<char32_t, DrawnGlyph>& glyphs) {
                return std::all_of(glyphs.begin(), glyphs.end(), [&](const auto& cg) {
                    const auto at = v.relied.find(cg.first);
                    return at == v.relied.end() || at->second == cg.second;
                });
            };
            // A glyph drawn through the character that stands for a glyph
            // without text (a dotted circle a sign is shown on) gives the
            // text of any other character that draws it in the same copy:
            // a copy draws such a glyph one way only.
            const auto standsInAlike = [](const FaceVariant& v, const std::map<char32_t, DrawnGlyph>& glyphs) {
                return std::all_of(glyphs.begin(), glyphs.end(), [&](const auto& cg) {
                    const auto at = v.reachedBy.find(cg.second.first);
                    return at == v.reachedBy.end() || (at->second & ~reachKind(cg.first)) == 0;
                });
            };
            const auto fits = [&](const FaceVariant& v) {
                return agrees(v, drawn) && agrees(v, plain) && standsInAlike(v, drawn) && standsInAlike(v, plain);
            };
            auto v = std::find_if(variants.begin(), variants.end(), fits);
            if (v == variants.end()) {
                const size_t most = setBack                  ? kMostSetBackFaceVariants
                                    : cluster->drawsClusters ? kMostClusterFaceVariants
                                                             : kMostFaceVariants;
                if (variants.size() >= most) continue;
                variants.emplace_back();
                v = std::prev(variants.end());
            }
            for (const auto& [c, g] : drawn) {
                v->relied[c] = g;
                v->reachedBy[g.first] |= reachKind(c);
                const auto at = merged.glyphOfScalar.find(c);
                if (at == merged.glyphOfScalar.end() || at->second != g.first || g.second != 0) v->overrides[c] = g;
            }
            for (const auto& [c, g] : plain) v->reachedBy[g.first] |= reachKind(c);
            v->relied.merge(plain);
            v->objects.push_back(object);
        }
        for (const FaceVariant& v : variants) {
            EmbeddedFontImport::TextGlyphs glyphs = merged;
            // Marks set back are drawn with copies of their glyphs, moved so,
            // after the face's last glyph.
            std::vector<std::pair<uint16_t, double>> copies;
            std::map<DrawnGlyph, uint16_t> copyOf;
            const int numGlyphs = program->numGlyphs;
            for (const auto& [c, g] : v.overrides) {
                if (g.second == 0) continue;
                if (copyOf.emplace(g, uint16_t(numGlyphs + int(copies.size()))).second)
                    copies.emplace_back(g.first, g.second * kSetBackStep);
            }
            std::optional<EmbeddedFontImport::Extracted> shifted;
            // A mark set back over its letter leaves the pen where it ends,
            // not where its own advance would: the writer places what
            // follows from there.
            if (!copies.empty())
                shifted = EmbeddedFontImport::withShiftedGlyphCopies(*program, copies, true);
            for (const auto& [c, g] : v.overrides)
                glyphs.glyphOfScalar[c] = shifted && g.second != 0 ? copyOf.at(g) : g.first;
            auto shared = build(glyphs, shifted ? &*shifted : nullptr);
            // A copy of a face at set advances takes them and its kerning
            // together; any other copy, the pairs the page kerns, but for
            // one that draws marks set back: what the page moves them by is
            // drawn by the moved copies of their glyphs, not by kerning.
            if (shared && setFace) shared = atSetAdvances(*shared, *setFace);
            if (!shared) continue;
            if (!setFace && copies.empty() && !kerning.empty())
                if (auto kerned = EmbeddedFontImport::withPairKerning(*shared, kerning))
                    shared = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*kerned));
            shared = withGlyphsOfObjectsOnly(std::move(shared), v.objects);
            faces.push_back(shared);
            for (JSONObject* o : v.objects) inVariants.emplace_back(o, shared->contentId);
        }
    }
    drawing.faces.clear();
    drawing.clusters.clear();
    if (!renamed.empty())
        for (JSONObject& o : annots) {
            JSONValue* v = o.find("embeddedFontId");
            const std::string* id = v ? v->ifString() : nullptr;
            if (!id) continue;
            if (const auto it = renamed.find(*id); it != renamed.end()) o.set("embeddedFontId", it->second);
        }
    for (const auto& [o, id] : inVariants) o->set("embeddedFontId", id);
}
