#pragma once
// The small HTML-like markup of rich text (the `html` field of text objects
// and shapes): runs in b, i, u, sup, sub, span and font elements with inline
// CSS, lines separated by br, div or p. The reader is tolerant by design: it
// never fails, every unknown tag is a neutral container that can still carry
// style attributes, and white space is kept as written.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/text/TextLayout.h"

namespace TextLayout {

// One token of the markup: raw text (references not yet decoded), an opening
// tag with lower-cased name and attributes, or a closing tag.
struct Tok {
    enum class Kind { text, open, close };
    Kind kind = Kind::text;
    std::string text;  // the raw text, or the tag name
    std::map<std::string, std::string> attrs;
    bool operator==(const Tok&) const = default;
};

using MarkupAttributes = std::map<std::string, std::string>;
using RunLines = std::vector<std::vector<StyledRun>>;

// The seven named character references and their replacements.
extern const std::array<std::pair<std::string_view, std::string_view>, 7> namedEntities;

// Whether a text holds one of the tag openers of the markup (not merely the
// start of a longer word such as "<bx").
bool looksLikeMarkup(std::string_view text);

// Character references decoded in one left-to-right pass: a replacement is
// never read again, so "&amp;#65;" stays "&#65;". A malformed numeric
// reference (no number, beyond U+10FFFF, a surrogate, or U+0000) stays as
// written and ends the decoding of numeric references after it.
std::string decodeEntities(std::string_view text);

std::vector<Tok> tokenizeMarkup(std::string_view markup);

// The attributes of an open tag, from the text after its name.
MarkupAttributes parseTagAttributes(std::string_view text);

// A CSS length in points: "12pt" → 12; pixels otherwise ("16px" and "16" → 12).
std::optional<double> parseFontSizePt(std::string_view value);

// Applies the style, data-us, data-face, data-face-name and (for font) color
// attributes of a tag.
void applyStyleAttributes(StyledRun& style, std::string_view tagName, const MarkupAttributes& attrs);

// The markup as lines of styled runs; nothing when it holds no visible text.
std::optional<RunLines> parseMarkupRuns(const Model& model, std::string_view markup);

}  // namespace TextLayout
