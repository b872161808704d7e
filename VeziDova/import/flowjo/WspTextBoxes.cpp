// FlowJo layout texts ("StyledText" with HTML in its "Content", often escaped
// several times, with placeholders stored as percent-encoded input elements)
// as plain-text text boxes.

#include <algorithm>
#include <cstring>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "base/Unicode.h"
#include "base/Utf.h"

namespace WspConverter {

namespace {

// Turns FlowJo annotation markup into JSON text boxes. The markup is unescaped, placeholder inputs
// are resolved, leftover inputs and undersized font spans are dropped, and only then are line
// breaks converted and tags stripped. Size, colour, bold and italic are read from the markup as it
// stood before stripping, because the plain text no longer carries them. The scanners share one
// scheme: a copied offset marks the end of the input already emitted, text between matches is
// appended verbatim, and the tail follows the loop. State passed in by the caller holds the base
// font size, the grid scale and the keys of boxes already made, so the order of calls affects the
// result.
constexpr std::string_view kFontSize = "font-size:\\s*(\\d+)";
constexpr int64_t kDefaultTextSize = 14;
constexpr int64_t kMinTextSize = 6;

// Folds ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unchanged.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text side is folded, so lowerWord has to be lower case already or it can never match. A
// word that would run past the end of the text is a mismatch, which lets callers probe close to
// the end without a check of their own.
bool equalsCaseless(std::string_view text, size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > text.size()) return false;
    for (size_t k = 0; k < lowerWord.size(); ++k)
        if (asciiLower(text[at + k]) != lowerWord[k]) return false;
    return true;
}

// Replacements are not scanned again: the search resumes after the matched input, so one call
// cannot expand its own output. The search word must not be empty, because a hit advances by its
// length.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to, bool caseless) {
    std::string lowerFrom(from);
    std::transform(lowerFrom.begin(), lowerFrom.end(), lowerFrom.begin(), asciiLower);
    std::string out;
    size_t copied = 0;
    // The sum on the left avoids subtracting sizes, which would wrap around for a text shorter
    // than the search word.
    for (size_t i = 0; i + from.size() <= text.size();) {
        const bool hit = caseless ? equalsCaseless(text, i, lowerFrom) : text.compare(i, from.size(), from) == 0;
        if (!hit) {
            ++i;
            continue;
        }
        out.append(text.substr(copied, i - copied));
        out.append(to);
        i += from.size();
        copied = i;
    }
    out.append(text.substr(copied));
    return out;
}

// A character reference as its character; the reference as written when the
// number does not parse or names no Unicode scalar value.
std::string characterOf(const MatchGroups& g, int base) {
    const std::optional<int64_t> cp = FlowJoText::parseInteger(g[1], base);
    if (!cp || *cp < 0 || *cp >= 0x110000 || (*cp >= 0xD800 && *cp <= 0xDFFF)) return g[0];
    std::string out;
    base::appendUtf8(out, static_cast<char32_t>(*cp));
    return out;
}

// The first occurrence of a byte at or after a position. Scanners ask with
// rising positions, many of them inside one stretch without the byte; the
// answer found for the first is the answer for all of them.
class ForwardFinder {
public:
    // Keeps a view, not a copy, so the text has to outlive the finder.
    ForwardFinder(std::string_view text, char c) : text_(text), c_(c) {}
    size_t next(size_t q) {
        // The cached answer holds for positions from from_ up to found_. In "ab>cd", next(0) finds
        // 2, next(1) returns 2 without a search, and next(3) searches again. A failed search
        // stores npos, the largest size_t, so it also answers all later positions. A position
        // before from_ is searched afresh, so falling positions cost time but stay correct.
        if (!(known_ && q >= from_ && q <= found_)) {
            from_ = q;
            found_ = q < text_.size() ? text_.find(c_, q) : std::string_view::npos;
            known_ = true;
        }
        return found_;
    }

private:
    std::string_view text_;
    char c_;
    bool known_ = false;
    size_t from_ = 0;
    size_t found_ = 0;
};

bool wordBoundaryBefore(std::string_view text, size_t at) {
    // At positions where the next character is a word character: a boundary
    // exactly when the one before is not.
    return at == 0 || !FlowJoText::isWordChar(FlowJoText::codePointBefore(text, at));
}

// The end of the text counts as a non-word position, so a tag name that is cut off right there
// still ends on a boundary.
bool nonWordAt(std::string_view text, size_t at) {
    return at >= text.size() || !FlowJoText::isWordChar(FlowJoText::codePointAt(text, at).first);
}

// Positions of "<input" followed by a word boundary, from `from` on.
size_t nextInputTag(std::string_view text, size_t from) {
    while (from < text.size()) {
        const size_t lt = text.find('<', from);
        if (lt == std::string_view::npos) return lt;
        // The offset 6 is the length of "<input". The boundary check rejects longer names such as
        // "<inputs".
        if (equalsCaseless(text, lt + 1, "input") && nonWordAt(text, lt + 6)) return lt;
        from = lt + 1;
    }
    return std::string_view::npos;
}

// Text made up only of the given characters, or empty text, gives an empty string.
std::string trimmed(std::string_view s, std::string_view chars) {
    const size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(chars) - first + 1));
}

}  // namespace

// ---- linear scanners ------------------------------------------------------------

std::string replaceInputPlaceholders(std::string_view text,
                                     const std::function<std::string(const MatchGroups&)>& transform) {
    // Lower case as equalsCaseless requires. The first seven characters are the attribute name,
    // the equals sign and the opening quote; the value proper begins at %3c.
    constexpr std::string_view kValue = "value=\"%3c";
    std::string out;
    size_t copied = 0;
    ForwardFinder gt(text, '>');
    ForwardFinder quote(text, '"');
    // Candidates (value=" then %3C, after a word boundary) of the stretch
    // before the '>' at stretchEnd, ascending.
    size_t stretchEnd = std::string_view::npos;
    size_t scannedFrom = 0;
    std::vector<size_t> candidates;
    for (size_t s = nextInputTag(text, 0); s != std::string_view::npos; s = nextInputTag(text, s + 1)) {
        const size_t g1 = gt.next(s + 6);
        if (g1 == std::string_view::npos) break;  // no '>' ever again: nothing can match
        // Input tags that share the same next '>' also share the candidate list, so it is rebuilt
        // only when that '>' changes. Candidates that lie before a later tag of the same stretch
        // are excluded by the position test in the loop below.
        if (g1 != stretchEnd) {
            stretchEnd = g1;
            scannedFrom = s + 6;
            candidates.clear();
            // A failed find gives npos, which is not below g1, so the loop ends without a separate
            // test.
            for (size_t v = text.find('v', scannedFrom); v < g1; v = text.find('v', v + 1)) {
                if (equalsCaseless(text, v, kValue) && wordBoundaryBefore(text, v)) candidates.push_back(v);
            }
            // Upper-case V as well: the pattern ignores case.
            for (size_t v = text.find('V', scannedFrom); v < g1; v = text.find('V', v + 1)) {
                if (equalsCaseless(text, v, kValue) && wordBoundaryBefore(text, v)) candidates.push_back(v);
            }
            // The two searches are ascending on their own but not together, and the reverse walk
            // below relies on one ascending order.
            std::sort(candidates.begin(), candidates.end());
        }
        // The greedy [^>]* tries the rightmost candidate first; when its value
        // finds no closing quote or no '>' after it, the one before it takes
        // the rightmost one's quote and the stretch's own '>'.
        std::optional<MatchGroups> groups;
        size_t end = 0;
        for (auto it = candidates.rbegin(); it != candidates.rend() && *it > s + 6 && !groups; ++it) {
            const size_t v = *it;
            const size_t q = quote.next(v + kValue.size());
            if (q == std::string_view::npos) continue;
            // With the closing quote before the stretch's '>', the tag ends there. Otherwise that
            // '>' belongs to the value, as in value="%3Ca>b", and the tag ends at the first '>'
            // after the quote.
            const size_t g2 = q < g1 ? g1 : gt.next(q + 1);
            if (g2 == std::string_view::npos) continue;
            // Group 0 is the whole tag. Group 1 starts 7 characters into the candidate, so it
            // keeps the leading %3C and stops before the closing quote.
            groups = MatchGroups{std::string(text.substr(s, g2 + 1 - s)), std::string(text.substr(v + 7, q - v - 7))};
            end = g2 + 1;
        }
        if (!groups) continue;
        out.append(text.substr(copied, s - copied));
        out += transform(*groups);
        copied = end;
        // The loop step adds one, so the next search starts exactly at the end of the replaced
        // tag.
        s = end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string removeBareInputs(std::string_view text) {
    std::string out;
    size_t copied = 0;
    ForwardFinder gt(text, '>');
    for (size_t s = nextInputTag(text, 0); s != std::string_view::npos; s = nextInputTag(text, s + 1)) {
        const size_t g = gt.next(s + 6);
        if (g == std::string_view::npos) break;
        // The tag stays, and the search goes on one character after its '<'. The offset g + 1 is
        // at most the text length, which compare accepts.
        if (text.compare(g + 1, 2, "</") == 0) continue;  // an element with content, not a bare input
        out.append(text.substr(copied, s - copied));
        copied = g + 1;
        s = g;
    }
    out.append(text.substr(copied));
    return out;
}

// Removes a '<' with everything up to the next '>', provided at least one character lies between
// them. An empty pair "<>" stays as text, and so does a '<' that no '>' follows.
std::string removeTags(std::string_view text) {
    std::string out;
    size_t copied = 0;
    for (size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
        if (p + 1 >= text.size() || text[p + 1] == '>') continue;
        const size_t g = text.find('>', p + 1);
        if (g == std::string_view::npos) break;
        out.append(text.substr(copied, p - copied));
        copied = g + 1;
        p = g;
    }
    out.append(text.substr(copied));
    return out;
}

std::string replaceFontSpans(std::string_view text, const std::function<std::string(const MatchGroups&)>& transform) {
    std::string out;
    size_t copied = 0;
    size_t s = 0;
    while (true) {
        for (s = text.find('<', s); s != std::string_view::npos && !equalsCaseless(text, s + 1, "font");)
            s = text.find('<', s + 1);
        if (s == std::string_view::npos) break;
        // The offset 5 is the length of "<font".
        const size_t g1 = text.find('>', s + 5);
        if (g1 == std::string_view::npos) break;
        // The lazy middle ends at the first closing tag; without one no later
        // span can close either.
        size_t close = g1 + 1;
        while ((close = text.find('<', close)) != std::string_view::npos && !equalsCaseless(text, close, "</font>"))
            ++close;
        if (close == std::string_view::npos) break;
        // Group 0 is the whole span, 1 the opening tag, 2 the content and 3 the closing tag, which
        // is 7 characters long. dropSmallFontSpan depends on this order.
        const MatchGroups groups{std::string(text.substr(s, close + 7 - s)), std::string(text.substr(s, g1 + 1 - s)),
                                 std::string(text.substr(g1 + 1, close - g1 - 1)), std::string(text.substr(close, 7))};
        out.append(text.substr(copied, s - copied));
        out += transform(groups);
        copied = close + 7;
        s = copied;
    }
    out.append(text.substr(copied));
    return out;
}

// ---- text boxes --------------------------------------------------------------------

std::string decodeAnnotationHtml(std::string_view text) {
    std::string s = replaceMatches(text, "&#x([0-9a-fA-F]+);", [](const MatchGroups& g) { return characterOf(g, 16); });
    s = replaceMatches(s, "&#(\\d+);", [](const MatchGroups& g) { return characterOf(g, 10); });
    s = replaceAll(s, "&lt;", "<", true);
    s = replaceAll(s, "&gt;", ">", true);
    s = replaceAll(s, "&quot;", "\"", true);
    s = replaceAll(s, "&nbsp;", " ", true);
    // Has to come last: &amp;lt; becomes &lt; here and stays so until the next call. Done earlier,
    // it would undo two levels at once.
    return replaceAll(s, "&amp;", "&", false);
}

std::string extractAnnotationInputs(std::string_view text, std::string_view sampleName) {
    // Two passes undo two levels: &amp;lt;p&amp;gt; becomes &lt;p&gt; and then a real p tag, which
    // the tag scanners can see.
    std::string s = decodeAnnotationHtml(decodeAnnotationHtml(text));
    // Has to run before removeBareInputs, which would delete the placeholders unresolved.
    s = replaceInputPlaceholders(s, [&](const MatchGroups& g) {
        std::optional<std::string> value = FlowJoText::percentDecode(g[1]);
        if (value) {
            std::replace(value->begin(), value->end(), '+', ' ');
        } else {
            // A value that cannot be decoded is tested in its raw form.
            value = g[1];
        }
        // Placeholders other than Anno elements vanish. An Anno element becomes the sample name
        // without its .fcs ending, so an empty sample name makes it vanish too.
        if (!firstMatchGroups(*value, "^<Anno\\b")) return std::string();
        return replaceMatches(sampleName, "\\.fcs$", [](const MatchGroups&) { return std::string(); });
    });
    s = removeBareInputs(s);
    s = replaceMatches(s, "[\\r\\n\\t]+", [](const MatchGroups&) { return std::string(" "); });
    s = replaceMatches(s, "  +", [](const MatchGroups&) { return std::string(" "); });
    return trimmed(s, " \t");
}

// Collects group 1 of the matches in text order. Numbers that do not parse are skipped, and a
// pattern without a group gives an empty list.
std::vector<int64_t> allGroupInts(std::string_view pattern, std::string_view text) {
    std::vector<int64_t> values;
    forEachMatch(text, pattern, [&](const MatchGroups& g) {
        if (g.size() > 1)
            if (const std::optional<int64_t> v = FlowJoText::parseInteger(g[1], 10)) values.push_back(*v);
    });
    return values;
}

std::string dropSmallFontSpan(const MatchGroups& groups, int64_t largest) {
    const std::optional<MatchGroups> size = firstMatchGroups(groups[1], kFontSize);
    const std::optional<int64_t> n = size ? FlowJoText::parseInteger((*size)[1], 10) : std::nullopt;
    // The division is integral: with a largest size of 15 the limit is 7, so a size 6 span goes
    // with its text and a size 7 span stays. A span whose opening tag states no readable size is
    // kept.
    if (n && *n < largest / 2) return std::string();
    return groups[0];
}

// Accepts six digits as they are and eight digits with alpha first: #80FF0000 becomes #FF0000.
// Zero alpha, other lengths and a missing '#' give no colour, which the caller writes as
// transparent.
std::optional<std::string> fillColorOf(const WXNode& styledText) {
    const std::string_view fill = styledText.attr("fill").value_or("");
    if (fill.empty() || fill[0] != '#') return std::nullopt;
    const std::string_view hex = fill.substr(1);
    if (hex.size() == 6) return "#" + std::string(hex);
    if (hex.size() != 8) return std::nullopt;
    const std::optional<int64_t> alpha = FlowJoText::parseInteger(hex.substr(0, 2), 16);
    if (alpha && *alpha == 0) return std::nullopt;
    return "#" + std::string(hex.substr(2));
}

// Gives no box without a Content element, for fjml markup, for text that is empty after cleaning
// and for a repeated box. The counter moves only when a box is really built, so skipped elements
// leave no gaps in the ids.
std::optional<JSONObject> convertStyledText(const WXNode& styledText, LayoutTextState& layout, int64_t& counter) {
    const WXNode* content = styledText.firstDescendant("Content");
    if (!content) return std::nullopt;
    const std::string_view markup = content->text();
    if (textMatches(markup, "fjml")) {
        // Zero means not set yet, so the first fjml content with a readable size decides, raised
        // to 6 if smaller. The markup itself never becomes a box.
        if (layout.baseFontSize == 0) {
            const std::optional<MatchGroups> m = firstMatchGroups(markup, kFontSize);
            if (const std::optional<int64_t> n = m ? FlowJoText::parseInteger((*m)[1], 10) : std::nullopt)
                layout.baseFontSize = std::max(kMinTextSize, *n);
        }
        return std::nullopt;
    }

    std::string s0 = extractAnnotationInputs(markup, "");
    const std::vector<int64_t> sizes = allGroupInts(kFontSize, s0);
    const int64_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    if (largest > 0 && std::any_of(sizes.begin(), sizes.end(), [&](int64_t v) { return v < largest / 2; }))
        s0 = replaceFontSpans(s0, [&](const MatchGroups& g) { return dropSmallFontSpan(g, largest); });

    // Paragraph ends and breaks have to become newlines before removeTags, which would delete them
    // without a trace and join the lines.
    std::string plain = replaceAll(s0, "</p>", "\n", true);
    plain = replaceAll(plain, "<br>", "\n", true);
    plain = replaceAll(plain, "<br/>", "\n", true);
    plain = removeTags(plain);
    plain = replaceMatches(plain, "[^\\S\\n]+", [](const MatchGroups&) { return std::string(" "); });
    // Blanks around newlines go first, so that lines holding only blanks collapse into adjacent
    // newlines. The next step can then reduce three or more of them to a single blank line.
    plain = replaceMatches(plain, "[ \\t]*\\n[ \\t]*", [](const MatchGroups&) { return std::string("\n"); });
    plain = replaceMatches(plain, "\\n{3,}", [](const MatchGroups&) { return std::string("\n\n"); });
    plain = trimmed(plain, " \t\r\n");
    if (plain.empty()) return std::nullopt;

    const double x = styledText.attrDouble("x");
    const double y = styledText.attrDouble("y");
    const double cell = 6 * layout.scale;
    const std::vector<size_t> boundaries = base::graphemeBoundaries(plain);
    // At most eight graphemes enter the key, clamped to the last boundary for shorter text.
    // Cutting at a boundary keeps a multi-byte character whole.
    const size_t prefixEnd = boundaries[std::min<size_t>(8, boundaries.size() - 1)];
    // Positions become pixels (4/3 per point) and then grid cells. With scale 1 a cell is 6
    // pixels: x of 9 points is 12 pixels and cell 2, and 10 points is 13.3 pixels and also cell 2.
    // Boxes in the same cell that begin alike count as one, and the first is kept.
    const std::string key = std::to_string(FlowJoText::roundToInteger(x * 4.0 / 3.0 / cell)) + "," +
                            std::to_string(FlowJoText::roundToInteger(y * 4.0 / 3.0 / cell)) + "," +
                            plain.substr(0, prefixEnd);
    if (!layout.keys.insert(key).second) return std::nullopt;

    // Without a positive size in the markup the size is 14; a stated size of 4 is raised to 6.
    const int64_t size = std::max(largest >= 1 ? largest : kDefaultTextSize, kMinTextSize);
    const std::optional<MatchGroups> colour =
        firstMatchGroups(s0, "color\\s*[:=]\\s*[\"']?(#[0-9a-fA-F]{3,8})\\b");
    // Numeric weights from 600 up count as bold. The short tag needs '>' or whitespace right after
    // the b, so br and body tags do not match.
    const bool bold = textMatches(s0, "font-weight\\s*:\\s*(bold|[6-9]\\d0)") || textMatches(s0, "<b[>\\s]");
    const bool italic = textMatches(s0, "font-style\\s*:\\s*italic") || textMatches(s0, "<i[>\\s]");

    JSONObject box;
    box.set("id", "a" + std::to_string(counter++));
    box.set("type", "text");
    box.set("x", FlowJoText::pointsToPixels(x));
    box.set("y", FlowJoText::pointsToPixels(y));
    box.set("w", std::max<int64_t>(FlowJoText::pointsToPixels(styledText.attrDouble("width")), 1));
    box.set("autoWidth", true);
    box.set("fillColor", fillColorOf(styledText).value_or("transparent"));
    box.set("html", JSONValue::null());
    box.set("text", plain);
    box.set("size", size);
    box.set("color", colour ? (*colour)[1] : std::string("#000000"));
    box.set("bold", bold);
    box.set("italic", italic);
    box.set("rotation", 0);
    box.set("textAlign", "left");
    return box;
}

}  // namespace WspConverter
