#pragma once
// Inside the text layout: the styled runs of one box with their texts kept
// back to back in one buffer. A run is a byte range of that buffer and the
// index of its style, so reading markup, cutting runs into chunks, wrapping
// and merging move offsets instead of copying strings; texts become strings
// only where a result hands them out.
//
// The runs of one line always cover one unbroken range of the buffer (the
// markup reader appends text in reading order and nothing but a line break
// falls between two runs of a line), so a line's text, and the text of runs
// merged from neighbouring chunks, is a range too.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/text/RichMarkup.h"
#include "VeziDova/text/TextLayout.h"

namespace TextLayout::detail {

struct RunSpan {
    size_t begin = 0;  // byte offsets into RunText::text
    size_t end = 0;
    size_t style = 0;  // index into RunText::styles
    // The run's width when already measured as a whole (from 0, in text
    // order, as Measurer::width measures it); NaN when not.
    double width = std::numeric_limits<double>::quiet_NaN();
};

// The texts and styles the spans refer to. Styles are StyledRun values with
// empty texts; two indices may hold equal styles.
struct RunText {
    std::string text;
    std::vector<StyledRun> styles;
    // Every byte of the text is a character of its own (ASCII without CR),
    // so no text of it needs decoding or cluster rules.
    bool oneCharPerByte = false;
    // No scalar of the text joins a neighbour in a character. Then no range
    // of the text has one either: a range decodes every well-formed sequence
    // it holds just as the whole text does (a lead byte never continues a
    // sequence), and an ill-formed byte reads as U+FFFD, which joins nothing.
    bool scalarsAreCharacters = false;
    // Besides, the text is well-formed UTF-8 without CR, so the characters
    // of any range of it cut at character boundaries are its bytes that do
    // not continue a sequence.
    bool charactersAreLeadBytes = false;

    // Sets the flags above from the text.
    void classify();

    std::string_view textOf(const RunSpan& s) const {
        return std::string_view(text).substr(s.begin, s.end - s.begin);
    }
    const StyledRun& styleOf(const RunSpan& s) const { return styles[s.style]; }
    void clear() {
        text.clear();
        styles.clear();
        oneCharPerByte = false;
        scalarsAreCharacters = false;
        charactersAreLeadBytes = false;
    }
};

// Lines of spans: line i holds spans [lineEnds[i - 1], lineEnds[i]).
struct SpanLines {
    std::vector<RunSpan> spans;
    std::vector<size_t> lineEnds;
    std::vector<int64_t> paraOf;  // the paragraph of each line, where lines were wrapped
    // Directions the markup gives its paragraphs (a dir attribute on the p or
    // div that opens one), by paragraph index, in markup order.
    std::vector<std::pair<int64_t, ParagraphDirection>> directions;

    size_t lineCount() const { return lineEnds.size(); }
    std::span<const RunSpan> line(size_t i) const {
        const size_t from = i == 0 ? 0 : lineEnds[i - 1];
        return std::span<const RunSpan>(spans).subspan(from, lineEnds[i] - from);
    }
    // Closes the line being filled; the next spans start another.
    void endLine() { lineEnds.push_back(spans.size()); }
    bool openLineEmpty() const { return spans.size() == (lineEnds.empty() ? 0 : lineEnds.back()); }
    void clear() {
        spans.clear();
        lineEnds.clear();
        paraOf.clear();
        directions.clear();
    }
};

// The markup's lines (`lines` cleared first, every line closed); false when
// no run holds visible text. `text` is cleared first as well.
bool parseMarkupInto(const Model& model, std::string_view markup, RunText& text, SpanLines& lines);

// The public form of span lines, and back (texts appended in order).
RunLines toRunLines(const RunText& text, const SpanLines& lines);
void fromRunLines(const RunLines& lines, RunText& text, SpanLines& out);

// The text with every line-break convention turned into LF: the text itself
// when it has none, else a normalised copy kept in `storage`.
std::string_view normalizedLineBreaks(std::string_view text, std::string& storage);

// Whether two styles are the same for merging neighbouring runs.
inline bool sameStyle(const StyledRun& a, const StyledRun& b) {
    return a.color == b.color && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.sizePt == b.sizePt && a.script == b.script && a.face == b.face && a.faceName == b.faceName;
}

}  // namespace TextLayout::detail
