#pragma once
// Right-to-left text over ICU: the Unicode Bidirectional Algorithm (UAX #9)
// for the visual order of one line, and Arabic letters in their joined
// forms. The program measures a string as the sum of its characters'
// advances and shapes nothing else, so both work on characters: reordering
// only moves them, and Arabic shaping puts each letter's contextual form
// (a presentation-form character with an advance of its own) in the
// letter's place, keeping the text's length.
//
// Text is UTF-16, as ICU reads it; the UTF-8 tests read ill-formed bytes as
// U+FFFD. Every function is safe on any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::bidi {

enum class Direction : uint8_t { ltr, rtl };

// Whether a scalar belongs to the right-to-left blocks (Hebrew, Arabic and
// the other scripts of the bidi classes R and AL, their presentation forms)
// or is a control that starts right-to-left text. A text without any such
// scalar reads left to right in a left-to-right paragraph.
bool isRightToLeftScalar(char32_t c);
bool hasRightToLeft(std::string_view utf8);
bool hasRightToLeft(std::u16string_view text);

// Whether a text holds Arabic letters (U+0600…U+06FF, and the letters of
// other languages in U+0750…U+077F and U+08A0…U+08FF) for shaping to join.
bool hasArabic(std::string_view utf8);
bool hasArabic(std::u16string_view text);

// The direction of the first strong character (bidi class L, or R and AL);
// nothing when the text has none.
std::optional<Direction> firstStrongDirection(std::u16string_view text);
std::optional<Direction> firstStrongDirection(std::string_view utf8);

// One directional run of a line: `start` and `length` in UTF-16 units of the
// line as stored (logical order).
struct VisualRun {
    size_t start = 0;
    size_t length = 0;
    bool rtl = false;
    bool operator==(const VisualRun&) const = default;
};

// The runs of one line, left to right on the screen, with the levels of a
// paragraph of the given direction (trailing white space takes the
// paragraph's direction, rule L1). A line ICU cannot take (beyond 2^31
// units, or a failure) comes back as one run in the paragraph's direction.
std::vector<VisualRun> visualRuns(std::u16string_view line, Direction paragraph);

// The characters of a right-to-left run in the order they are drawn from
// left to right: reversed, combining marks included, and every character
// with a mirror image (paired brackets, < and >) replaced by it. A mark thus
// stands before its base and, taking no room, is drawn at the base's left
// edge, where the marks of right-to-left faces are drawn from (their ink lies
// to the right of their origin); a PDF written in this order reads back with
// each mark after its letter.
std::u16string reverseForDisplay(std::u16string_view run);

// Stands in the alef's place after shaping joined a lam and an alef into one
// ligature; a noncharacter, so it never occurs in text. Callers drop it.
inline constexpr char16_t kLigatureFiller = 0xFFFF;

// The Arabic letters of a text (in logical order) replaced by their
// contextual presentation forms; lam-alef becomes the ligature followed by
// kLigatureFiller. Everything else is unchanged, and the result has the
// text's length, unit for unit. A character of the private-use plane B
// (imported text's stand-in for a glyph drawn without text) is passed over
// like a mark. Text ICU cannot take comes back unchanged.
std::u16string shapeArabic(std::u16string_view text);

// The letters of other languages that Arabic script writes (in U+0620…
// U+08FF: ڞ, ݥ, ࢯ and the like) have no presentation forms of their own. A
// face that draws them joined (a face rebuilt from the glyphs an imported
// page drew) reaches the glyph of each joined form through a private code
// point standing for that letter in that form, which the layout asks for
// only where the face maps it; the text itself keeps the letter.
enum class JoinedForm : uint8_t { final = 1, initial = 2, medial = 3 };

// The private code point of a letter in a joined form (in U+F0000…
// kLastPrivateJoinedForm); 0 for a character outside U+0620…U+08FF.
inline constexpr char32_t kLastPrivateJoinedForm = 0xF0BFF;
char32_t privateJoinedForm(char32_t letter, JoinedForm form);

// The letter a private joined form stands for; nothing for any other scalar.
std::optional<char32_t> letterOfPrivateJoinedForm(char32_t c);

// For each unit of a text in logical order and `shaped`, what shapeArabic
// made of it: the private joined form of each letter that shaping left as it
// was and that joins a neighbour (by the letters' joining types, marks
// and plane B stand-ins passed over), 0 for every other unit.
std::vector<char32_t> privateJoinedForms(std::u16string_view text, std::u16string_view shaped);

// Whether a scalar is a presentation form: a joined form of an Arabic
// letter or ligature (U+FB50…U+FDFF, U+FE70…U+FEFF), a Hebrew letter with
// its point (U+FB1D…U+FB4F).
bool isPresentationForm(char32_t c);

// The characters a presentation form stands for, as text stores them (its
// compatibility composition: the lam-alef ligature gives lam and alef); the
// scalar itself for any other character.
std::u16string presentationFormLetters(char32_t c);

// The character a right-to-left run draws in a character's place: its
// mirror image (of a paired bracket, < and >), else the character itself.
char32_t mirrorImage(char32_t c);

// Visual-order text (as a PDF page draws it, left to right) back in logical
// order: the inverse of reordering a line of the given paragraph direction,
// with mirrored brackets turned back. `from`, when given, receives for every
// unit of the result the index of the unit of `visual` it came from. Text
// ICU cannot take comes back unchanged.
std::u16string visualToLogical(std::u16string_view visual, Direction paragraph, std::vector<size_t>* from = nullptr);

}  // namespace base::bidi
