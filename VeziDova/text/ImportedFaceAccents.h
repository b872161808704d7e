#pragma once
// Accented letters of imported text that the imported face has no glyph for,
// drawn from that face's own letter and accent. TeX and other writers whose
// fonts hold no accented letters draw one as the letter with the accent glyph
// moved over it; the import reads the pair as the accented character, which
// a subset then lacks. Measuring and drawing both take such a character as
// its letter with the accent set over it, so that it keeps the face it was
// set in and the width the letter gives it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ImportedFaceAccents {

// A character as a letter of the face and an accent of the face.
struct Parts {
    char32_t base = 0;
    char32_t accent = 0;
    bool operator==(const Parts&) const = default;
};

// The parts of `scalar` among the characters `has` says the face draws:
// the canonical decomposition into one letter and one mark, the mark as one
// of its spacing forms or itself; i and j under a mark above become the
// dotless letters when the face has them. Nothing when `has(scalar)` (the
// face draws it itself) or when a part is missing.
std::optional<Parts> parts(char32_t scalar, const std::function<bool(char32_t)>& has);
// The same for a letter followed by a combining mark the face lacks (two
// scalars), or for one scalar as above.
std::optional<Parts> parts(std::u32string_view text, const std::function<bool(char32_t)>& has);

// Where the accent goes over (or under) the letter drawn at the pen, in ems:
// centred over the letter, and raised by as much as the letter stands above
// the face's x-height when the mark goes above.
struct Placement {
    Parts parts;
    double accentX = 0;  // from the pen
    double accentY = 0;  // up from the baseline
    double advance = 0;  // the letter's
};

// The placement for `text` (one scalar, or a letter and its mark, as parts
// takes them) in the registered face of `contentId`; nothing when the face
// draws the text itself or lacks a part.
std::optional<Placement> placement(const std::string& contentId, std::u32string_view text);

}  // namespace ImportedFaceAccents
