#include "base/Bidi.h"

#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>

#include <limits>
#include <memory>

#include "base/Utf.h"

namespace base::bidi {
namespace {

// ICU indexes text with int32_t.
bool fitsIcu(size_t n) { return n <= static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2); }

struct BidiDeleter {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiDeleter>;

const UChar* icu(std::u16string_view s) { return reinterpret_cast<const UChar*>(s.data()); }

UBiDiLevel levelOf(Direction d) { return d == Direction::rtl ? 1 : 0; }

template <typename F>
void forEachScalar16(std::u16string_view s, F&& f) {
    for (size_t i = 0; i < s.size();) {
        char32_t c = s[i++];
        if (U16_IS_LEAD(c) && i < s.size() && U16_IS_TRAIL(s[i])) c = U16_GET_SUPPLEMENTARY(c, s[i++]);
        if (!f(c)) return;
    }
}

}  // namespace

bool isRightToLeftScalar(char32_t c) {
    if (c < 0x0590) return false;
    // A letter in a private joined form reads as the letter.
    if (c >= 0xF0000) return letterOfPrivateJoinedForm(c).has_value();
    if (c <= 0x08FF) return true;
    // RLM, RLE, RLO, RLI and FSI (which may resolve to right-to-left).
    if (c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067 || c == 0x2068) return true;
    if (c >= 0xFB1D && c <= 0xFDFF) return true;
    if (c >= 0xFE70 && c <= 0xFEFE) return true;
    if (c >= 0x10800 && c <= 0x10FFF) return true;
    return c >= 0x1E800 && c <= 0x1EFFF;
}

bool hasRightToLeft(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Everything below U+0590 is left-to-right or neutral, and its UTF-8
        // lead bytes are below 0xD6; sequences led by 0xE1 and 0xE3 to 0xEE
        // (U+1000 to U+1FFF, U+3000 to U+EFFF: CJK among them) hold no
        // right-to-left scalar either and are stepped over whole.
        if (b < 0xD6) {
            ++i;
        } else if (b == 0xE1 || (b >= 0xE3 && b <= 0xEE)) {
            i += 3;
        } else if (isRightToLeftScalar(decodeUtf8(utf8, i))) {
            return true;
        }
    }
    return false;
}

bool hasRightToLeft(std::u16string_view text) {
    bool found = false;
    forEachScalar16(text, [&](char32_t c) {
        found = isRightToLeftScalar(c);
        return !found;
    });
    return found;
}

namespace {

bool isArabicLetterBlock(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF);
}

}  // namespace

bool hasArabic(std::string_view utf8) {
    // U+0600…U+06FF are the two-byte sequences led by 0xD8…0xDB, U+0750…
    // U+077F those of 0xDD 0x90…0xBF, U+08A0…U+08FF those of 0xE0 0xA2
    // 0xA0… and 0xE0 0xA3.
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xD8 && b <= 0xDB) return true;
        if (i + 1 >= utf8.size()) continue;
        const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
        if (b == 0xDD && b1 >= 0x90 && b1 <= 0xBF) return true;
        if (b == 0xE0 && i + 2 < utf8.size() &&
            ((b1 == 0xA2 && static_cast<unsigned char>(utf8[i + 2]) >= 0xA0) || b1 == 0xA3))
            return true;
    }
    return false;
}

bool hasArabic(std::u16string_view text) {
    for (const char16_t c : text) {
        if (isArabicLetterBlock(c)) return true;
    }
    return false;
}

namespace {

// Imported text's stand-in for a glyph its page drew without text, a
// character of the private-use plane B (U+100000…U+10FFFD), stands for a
// glyph of either direction: it is neutral, and takes the direction of the
// text around it (the letters of a right-to-left word it stands among), not
// the left-to-right class of private-use characters.
bool isStandIn(char32_t c) { return c >= 0x100000 && c <= 0x10FFFD; }

// The bidi class of a letter in a private joined form is the letter's, that
// of a stand-in neutral; every other character keeps its own.
UCharDirection U_CALLCONV privateCharacterClass(const void*, UChar32 c) {
    if (isStandIn(static_cast<char32_t>(c))) return U_OTHER_NEUTRAL;
    if (const auto letter = letterOfPrivateJoinedForm(static_cast<char32_t>(c)))
        return u_charDirection(static_cast<UChar32>(*letter));
    return static_cast<UCharDirection>(U_BIDI_CLASS_DEFAULT);
}

// Whether a text holds a private joined form or a stand-in.
bool hasPrivateCharacter(std::u16string_view text) {
    bool found = false;
    forEachScalar16(text, [&](char32_t c) {
        found = c >= 0xF0000 && (isStandIn(c) || letterOfPrivateJoinedForm(c).has_value());
        return !found;
    });
    return found;
}

// A bidi object that reads the classes of private characters as
// privateCharacterClass gives them, where the text holds any.
bool setPrivateClasses(UBiDi* bidi, std::u16string_view text) {
    if (!hasPrivateCharacter(text)) return true;
    UBiDiClassCallback* before = nullptr;
    const void* context = nullptr;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setClassCallback(bidi, privateCharacterClass, nullptr, &before, &context, &status);
    return U_SUCCESS(status);
}

}  // namespace

std::optional<Direction> firstStrongDirection(std::u16string_view text) {
    if (!fitsIcu(text.size())) return std::nullopt;
    if (hasPrivateCharacter(text)) {
        std::optional<Direction> first;
        forEachScalar16(text, [&](char32_t c) {
            if (isStandIn(c)) return true;
            const auto letter = c >= 0xF0000 ? letterOfPrivateJoinedForm(c) : std::nullopt;
            const UCharDirection d = u_charDirection(static_cast<UChar32>(letter ? *letter : c));
            if (d == U_LEFT_TO_RIGHT) first = Direction::ltr;
            if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) first = Direction::rtl;
            return !first;
        });
        return first;
    }
    switch (ubidi_getBaseDirection(icu(text), static_cast<int32_t>(text.size()))) {
        case UBIDI_LTR: return Direction::ltr;
        case UBIDI_RTL: return Direction::rtl;
        default: return std::nullopt;
    }
}

std::optional<Direction> firstStrongDirection(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            ++i;
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return Direction::ltr;
            continue;
        }
        char32_t c = decodeUtf8(utf8, i);
        if (isStandIn(c)) continue;
        if (c >= 0xF0000) c = letterOfPrivateJoinedForm(c).value_or(c);
        switch (u_charDirection(static_cast<UChar32>(c))) {
            case U_LEFT_TO_RIGHT: return Direction::ltr;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: return Direction::rtl;
            default: break;
        }
    }
    return std::nullopt;
}

std::vector<VisualRun> visualRuns(std::u16string_view line, Direction paragraph) {
    const bool rtl = paragraph == Direction::rtl;
    const std::vector<VisualRun> whole{{0, line.size(), rtl}};
    if (line.empty()) return {};
    if (!fitsIcu(line.size())) return whole;
    UErrorCode status = U_ZERO_ERROR;
    BidiPtr bidi(ubidi_openSized(static_cast<int32_t>(line.size()), 0, &status));
    if (U_FAILURE(status) || !bidi) return whole;
    if (!setPrivateClasses(bidi.get(), line)) return whole;
    ubidi_setPara(bidi.get(), icu(line), static_cast<int32_t>(line.size()), levelOf(paragraph), nullptr, &status);
    if (U_FAILURE(status)) return whole;
    const int32_t count = ubidi_countRuns(bidi.get(), &status);
    if (U_FAILURE(status) || count <= 0) return whole;
    std::vector<VisualRun> runs;
    runs.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        const UBiDiDirection d = ubidi_getVisualRun(bidi.get(), i, &start, &length);
        if (start < 0 || length <= 0) continue;
        runs.push_back({static_cast<size_t>(start), static_cast<size_t>(length), d == UBIDI_RTL});
    }
    return runs.empty() ? whole : runs;
}

std::u16string reverseForDisplay(std::u16string_view run) {
    if (run.empty() || !fitsIcu(run.size())) return std::u16string(run);
    std::u16string out(run.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ubidi_writeReverse(icu(run), static_cast<int32_t>(run.size()), reinterpret_cast<UChar*>(out.data()),
                           static_cast<int32_t>(out.size()), UBIDI_DO_MIRRORING, &status);
    if (U_FAILURE(status) || n < 0) return std::u16string(run);
    out.resize(static_cast<size_t>(n));
    return out;
}

namespace {

// Imported text reaches a glyph its page drew without any text (most often
// a mark, such as shadda with a vowel over it) through a character of the
// private-use plane B (U+100000…U+10FFFD). Like the mark it draws, it takes
// no part in joining: the text with each unit of such a character replaced
// by a fatha, which joining passes over, unit for unit.
std::u16string withStandInsAsMarks(std::u16string_view text) {
    std::u16string out(text);
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const char16_t lead = out[i], trail = out[i + 1];
        if (lead < 0xDBC0 || lead > 0xDBFF || trail < 0xDC00 || trail > 0xDFFF) continue;
        if (lead == 0xDBFF && trail >= 0xDFFE) continue;
        out[i] = out[i + 1] = 0x064E;
        ++i;
    }
    return out;
}

// The joined form of the letter at i of `read` (a text with its plane B
// stand-ins read as marks) by the joining types of its neighbours, marks
// passed over: none for a letter that stands alone, or that joins nothing.
std::optional<JoinedForm> joinedFormAt(std::u16string_view read, size_t i) {
    const auto type = [](char16_t c) { return u_getIntPropertyValue(c, UCHAR_JOINING_TYPE); };
    // The joining type of the nearest character that is not a mark, from i
    // on in the direction step; non-joining past either end.
    const auto neighbour = [&](int step) -> int32_t {
        for (ptrdiff_t k = ptrdiff_t(i) + step; k >= 0 && size_t(k) < read.size(); k += step) {
            const int32_t t = type(read[size_t(k)]);
            if (t != U_JT_TRANSPARENT) return t;
        }
        return U_JT_NON_JOINING;
    };
    const int32_t t = type(read[i]);
    if (t != U_JT_DUAL_JOINING && t != U_JT_RIGHT_JOINING) return std::nullopt;
    // Logical order: the character before joins on the letter's right.
    const int32_t before = neighbour(-1), after = neighbour(+1);
    const bool right = before == U_JT_DUAL_JOINING || before == U_JT_LEFT_JOINING || before == U_JT_JOIN_CAUSING;
    const bool left = t == U_JT_DUAL_JOINING &&
                      (after == U_JT_DUAL_JOINING || after == U_JT_RIGHT_JOINING || after == U_JT_JOIN_CAUSING);
    if (right && left) return JoinedForm::medial;
    if (right) return JoinedForm::final;
    if (left) return JoinedForm::initial;
    return std::nullopt;
}

// The presentation form Unicode gives a letter of U+0620…U+08FF in a joined
// form, 0 where it gives none. ICU's shaping leaves some letters that have
// forms as they are (veh, ڤ, among them), though it joins their neighbours
// to them; they take these.
char16_t presentationFormOf(char16_t letter, JoinedForm form) {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> out((0x08FF - 0x0600 + 1) * 4, 0);
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
        if (U_FAILURE(status) || nfkd == nullptr) return out;
        const auto fill = [&](UChar32 first, UChar32 last) {
            for (UChar32 c = first; c <= last; ++c) {
                JoinedForm f{};
                switch (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE)) {
                    case U_DT_FINAL: f = JoinedForm::final; break;
                    case U_DT_INITIAL: f = JoinedForm::initial; break;
                    case U_DT_MEDIAL: f = JoinedForm::medial; break;
                    default: continue;
                }
                UErrorCode st = U_ZERO_ERROR;
                const icu::UnicodeString letters = nfkd->normalize(icu::UnicodeString(c), st);
                if (U_FAILURE(st) || letters.length() != 1) continue;
                const char16_t l = letters.charAt(0);
                if (l < 0x0620 || l > 0x08FF) continue;
                char16_t& slot = out[size_t(l - 0x0600) * 4 + size_t(f)];
                if (slot == 0) slot = char16_t(c);
            }
        };
        fill(0xFB50, 0xFDFF);
        fill(0xFE70, 0xFEFC);
        return out;
    }();
    if (letter < 0x0620 || letter > 0x08FF) return 0;
    return table[size_t(letter - 0x0600) * 4 + size_t(form)];
}

}  // namespace

std::u16string shapeArabic(std::u16string_view text) {
    if (!hasArabic(text) || !fitsIcu(text.size())) return std::u16string(text);
    // ICU's fixed-length modes move letters about to make room for the
    // blanks lam-alef leaves (near the ligature or at an end), so the text is
    // shaped to its natural length and every ligature then given its filler
    // in the alef's own place: unit i of the result stands for unit i of
    // the text.
    // Shaped with every unit of a plane B stand-in read as a mark, so that
    // the letters around it join across it; the stand-in itself comes back
    // as it was.
    const std::u16string read = withStandInsAsMarks(text);
    std::u16string shaped(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_shapeArabic(icu(read), static_cast<int32_t>(read.size()), reinterpret_cast<UChar*>(shaped.data()),
                      static_cast<int32_t>(shaped.size()),
                      U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_GROW_SHRINK | U_SHAPE_TEXT_DIRECTION_LOGICAL, &status);
    if (U_FAILURE(status) || n < 0 || static_cast<size_t>(n) > text.size()) return std::u16string(text);
    shaped.resize(static_cast<size_t>(n));

    const auto isMark = [](char16_t c) { return u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK; };
    const auto isAlef = [](char16_t c) { return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627; };
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    for (size_t j = 0; j < shaped.size(); ++j) {
        if (i >= text.size()) return std::u16string(text);
        const char16_t c = shaped[j];
        if (c >= 0xFEF5 && c <= 0xFEFC) {
            // A ligature the text holds already (a PDF's glyph read by its
            // presentation form) stays as it is; the letters around it are
            // shaped all the same.
            if (text[i] >= 0xFEF5 && text[i] <= 0xFEFC) {
                out.push_back(text[i]);
                ++i;
                continue;
            }
            // lam, the marks on it (which ICU puts after the ligature), alef.
            if (text[i] != 0x0644) return std::u16string(text);
            out.push_back(c);
            ++i;
            while (i < text.size() && isMark(read[i])) {
                out.push_back(text[i++]);
                ++j;
            }
            if (i >= text.size() || !isAlef(text[i])) return std::u16string(text);
            out.push_back(kLigatureFiller);
            ++i;
            continue;
        }
        // A presentation form the text holds (a PDF's glyph read by its form)
        // is drawn as it is: ICU joins such forms again by their letters
        // (a final form with nothing before it becomes the isolated one), and
        // the letters around them are shaped all the same.
        if ((read[i] >= 0xFB50 && read[i] <= 0xFDFF) || (read[i] >= 0xFE70 && read[i] <= 0xFEFC)) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        // Marks stay combining marks: their spacing presentation forms would
        // stand beside the letter instead of over it.
        const bool form = (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
        if (c != read[i] && !(form && read[i] >= 0x0600 && read[i] <= 0x06FF)) return std::u16string(text);
        out.push_back(isMark(read[i]) ? text[i] : c);
        ++i;
    }
    if (i != text.size() || out.size() != text.size()) return std::u16string(text);
    for (size_t k = 0; k < out.size(); ++k) {
        if (out[k] != text[k] || text[k] < 0x0620 || text[k] > 0x08FF) continue;
        if (const std::optional<JoinedForm> form = joinedFormAt(read, k))
            if (const char16_t c = presentationFormOf(text[k], *form)) out[k] = c;
    }
    return out;
}

namespace {

constexpr char32_t kPrivateJoinedForms = 0xF0000;
constexpr char32_t kFirstJoiningLetter = 0x0620, kLastJoiningLetter = 0x08FF;
static_assert(kPrivateJoinedForms + (kLastJoiningLetter - 0x0600) * 4 + 3 == kLastPrivateJoinedForm);

}  // namespace

char32_t privateJoinedForm(char32_t letter, JoinedForm form) {
    if (letter < kFirstJoiningLetter || letter > kLastJoiningLetter) return 0;
    return kPrivateJoinedForms + (letter - 0x0600) * 4 + static_cast<char32_t>(form);
}

std::optional<char32_t> letterOfPrivateJoinedForm(char32_t c) {
    if (c < kPrivateJoinedForms || (c & 3) == 0) return std::nullopt;
    const char32_t letter = 0x0600 + (c - kPrivateJoinedForms) / 4;
    if (letter < kFirstJoiningLetter || letter > kLastJoiningLetter) return std::nullopt;
    return letter;
}

std::vector<char32_t> privateJoinedForms(std::u16string_view text, std::u16string_view shaped) {
    std::vector<char32_t> out(text.size(), 0);
    if (shaped.size() != text.size()) return out;
    const std::u16string read = withStandInsAsMarks(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (shaped[i] != c || c < kFirstJoiningLetter || c > kLastJoiningLetter) continue;
        if (const std::optional<JoinedForm> form = joinedFormAt(read, i)) out[i] = privateJoinedForm(c, *form);
    }
    return out;
}

bool isPresentationForm(char32_t c) { return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF); }

std::u16string presentationFormLetters(char32_t c) {
    std::u16string self;
    if (c >= 0x10000) {
        self.push_back(static_cast<char16_t>(U16_LEAD(c)));
        self.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    } else {
        self.push_back(static_cast<char16_t>(c));
    }
    if (!isPresentationForm(c)) return self;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) return self;
    const icu::UnicodeString letters = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
    if (U_FAILURE(status) || letters.isEmpty()) return self;
    // A form with no letters of its own (a space that stands for nothing) keeps itself.
    std::u16string out(reinterpret_cast<const char16_t*>(letters.getBuffer()), static_cast<size_t>(letters.length()));
    if (out.find_first_not_of(u' ') == std::u16string::npos) return self;
    return out;
}

char32_t mirrorImage(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
    return static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c)));
}

std::u16string visualToLogical(std::u16string_view visual, Direction paragraph, std::vector<size_t>* from) {
    const auto unchanged = [&] {
        if (from) {
            from->resize(visual.size());
            for (size_t i = 0; i < visual.size(); ++i) (*from)[i] = i;
        }
        return std::u16string(visual);
    };
    if (visual.empty() || !fitsIcu(visual.size())) return unchanged();
    UErrorCode status = U_ZERO_ERROR;
    BidiPtr bidi(ubidi_openSized(static_cast<int32_t>(visual.size()), 0, &status));
    if (U_FAILURE(status) || !bidi) return unchanged();
    if (!setPrivateClasses(bidi.get(), visual)) return unchanged();
    ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
    ubidi_setPara(bidi.get(), icu(visual), static_cast<int32_t>(visual.size()), levelOf(paragraph), nullptr, &status);
    if (U_FAILURE(status)) return unchanged();
    std::vector<int32_t> map(visual.size());
    ubidi_getVisualMap(bidi.get(), map.data(), &status);
    if (U_FAILURE(status)) return unchanged();
    std::u16string out(visual.size(), u'\0');
    std::vector<size_t> source(visual.size());
    for (size_t k = 0; k < visual.size(); ++k) {
        const int32_t i = map[k];
        if (i < 0 || static_cast<size_t>(i) >= visual.size()) return unchanged();
        source[k] = static_cast<size_t>(i);
        char16_t c = visual[source[k]];
        if ((ubidi_getLevelAt(bidi.get(), i) & 1) != 0 && !U16_IS_SURROGATE(c))
            c = static_cast<char16_t>(u_charMirror(c));
        out[k] = c;
    }
    // A surrogate pair reversed with its run is put back in order; the trail
    // of one pair before the lead of the next, as a left-to-right run has
    // them, is not one.
    for (size_t k = 0; k + 1 < out.size(); ++k) {
        if (U16_IS_TRAIL(out[k]) && U16_IS_LEAD(out[k + 1]) && source[k + 1] + 1 == source[k]) {
            std::swap(out[k], out[k + 1]);
            std::swap(source[k], source[k + 1]);
            ++k;
        }
    }
    if (from) *from = std::move(source);
    return out;
}

}  // namespace base::bidi
