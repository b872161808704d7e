/*
 * Breaks text into lines and measures sizes, widths, font metrics and line tops for it. Plain text
 * is normalized to LF, split into paragraphs and wrapped as byte ranges; markup is parsed into
 * styled spans of one shared buffer and wrapped by a line builder that merges neighbours of equal
 * style. Arabic is wrapped in its joined forms, and the public functions cut their results from
 * the stored letters again. Those functions create a measurer and scratch of their own for a call,
 * while the detail overloads work on ones handed in, whose spans mean nothing without the text
 * buffer they index.
 */
#include "VeziDova/text/LineBreaking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/text/TextMeasure.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout {

namespace {

// Calls f(offset, paragraph) for each piece of the text between LFs.
template <typename F>
void forEachParagraph(std::string_view text, F&& f) {
    // The piece after the last LF is passed on too, even when it is empty, so f runs at least
    // once. "a\n\nb" gives (0, "a"), (2, ""), (3, "b"), and empty text gives one empty paragraph.
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            f(start, text.substr(start));
            return;
        }
        f(start, text.substr(start, nl - start));
        start = nl + 1;
    }
}

// The NaN test comes first because std::max(NaN, 12.0) returns the NaN, and each later "fits"
// comparison with it would be false. Infinity passes through and means no wrapping, unlike in
// boxWidth, which turns it into 2.
double wrapLimit(double w) { return std::isnan(w) ? 12.0 : std::max(w, 12.0); }

// A box width: at least 2, and 2 for a width that is no usable number.
double boxWidth(double w) { return std::isfinite(w) ? std::max(w, 2.0) : 2.0; }

// Marks a run whose width was not measured as one piece. NaN compares unequal even to itself, so
// test for it with std::isnan and not with ==.
constexpr double kUnknownWidth = std::numeric_limits<double>::quiet_NaN();

// Builds the runs of lines from their chunks in order. A chunk in the style
// of the run before it extends that run (chunks of a line follow each other
// in the buffer); white space after a line's last other chunk is dropped
// when the line is closed.
class LineBuilder {
public:
    // Both references must outlive the builder. The text may grow meanwhile, as in mergeChunkRuns,
    // but a style already compared must keep its value at its index, because same() remembers
    // answers by index.
    LineBuilder(const detail::RunText& text, detail::SpanLines& out) : text_(text), out_(out) {}

    bool empty() const { return count_ == 0; }

    // Lines were added to `out` past the builder: the next line starts here.
    void restart() { count_ = solidCount_ = 0; }

    // A chunk of `width`: a run made of one chunk keeps it as its own width.
    [[gnu::always_inline]] void add(size_t begin, size_t end, size_t style, bool space, double width) {
        // The count_ test keeps a chunk from extending the last run of the line before, which is
        // still at the back of out_.spans. The index comparison is the cheap case; same() looks at
        // the style values.
        if (count_ != 0 && (out_.spans.back().style == style || same(out_.spans.back().style, style))) {
            detail::RunSpan& last = out_.spans.back();
            last.end = end;
            // The sum of two chunk widths is not stored. For "ab" of width 10 followed by a space,
            // the run becomes unknown here, but solidWidth_ still holds 10 and close() restores it
            // when the space is dropped.
            last.width = kUnknownWidth;
        } else {
            out_.spans.push_back({begin, end, style, width});
            ++count_;
        }
        // Remembers the state after this chunk, so that close() can go back to it however many
        // white space chunks follow.
        if (!space) {
            solidCount_ = count_;
            solidEnd_ = end;
            solidWidth_ = out_.spans.back().width;
        }
    }

    // Ends the line even when nothing was added, which records an empty line. Each call adds one
    // line end and one paraOf entry, so the two lists stay parallel.
    void close(int64_t para) {
        // Spans that hold nothing but trailing white space are removed whole; the last one left
        // may still have white space merged into its end, so its end and width are set back as
        // well.
        if (solidCount_ != count_) out_.spans.resize(out_.spans.size() - (count_ - solidCount_));
        if (solidCount_ != 0) {
            out_.spans.back().end = solidEnd_;
            out_.spans.back().width = solidWidth_;
        }
        out_.endLine();
        out_.paraOf.push_back(para);
        count_ = solidCount_ = 0;
    }

private:
    // Whether two different style indices hold the same style. A text has
    // few styles, and neighbouring chunks keep meeting the same pairs: the
    // answers for the first eight styles are remembered.
    bool same(size_t a, size_t b) {
        // Eight times eight pairs fill the 64 bits exactly: the pair (1, 2) has bit 10 and (2, 1)
        // has bit 17. A higher index would shift out of range, so those pairs are compared each
        // time.
        if (a < 8 && b < 8) {
            const uint64_t bit = uint64_t{1} << (a * 8 + b);
            if ((known_ & bit) == 0) {
                known_ |= bit;
                if (detail::sameStyle(text_.styles[a], text_.styles[b])) equal_ |= bit;
            }
            return (equal_ & bit) != 0;
        }
        return detail::sameStyle(text_.styles[a], text_.styles[b]);
    }

    const detail::RunText& text_;
    detail::SpanLines& out_;
    size_t count_ = 0;       // spans of the line being built
    size_t solidCount_ = 0;  // of them, up to the last chunk that is not white space
    size_t solidEnd_ = 0;    // where that chunk ends
    double solidWidth_ = 0;  // the width of its run up to there
    uint64_t known_ = 0;  // bit a * 8 + b: styles a and b compared
    uint64_t equal_ = 0;  // and found the same
};

// Adds the advances one by one onto start instead of adding a subtotal, since floating-point sums
// depend on the order and a grown line has to measure the same as a line summed in one go.
double sumRange(const std::vector<double>& adv, size_t from, size_t to, double start) {
    for (size_t k = from; k < to; ++k) start += adv[k];
    return start;
}

// Whether a line may end after the hyphen c, between prev and next: a
// hyphen inside a word ("directly-applied"), not one that signs a number
// ("-5", "10-20" keeps "-20" whole only before a digit) or stands alone.
bool breaksAfterHyphen(char32_t prev, char32_t c, char32_t next) {
    // A prev of 0 means the hyphen opens the text, so "-5" does not break. In "a--b" the first
    // hyphen has another after it and does not break, the second one does; "a-b" breaks, "10-20"
    // does not.
    if (c != U'-' && c != U'\u2010') return false;
    const auto solid = [](char32_t x) { return x != 0 && x != U' ' && !TextScalars::isWhiteSpace(x); };
    const bool digit = next >= U'0' && next <= U'9';
    return solid(prev) && solid(next) && !digit && next != U'-' && next != U'\u2010';
}

// Calls f(begin, end) for the parts of a stretch without white space that a
// line may end after: the stretch whole unless it holds a hyphen that breaks.
template <typename F>
void forEachHyphenPart(std::string_view text, F&& f) {
    // Without either hyphen the stretch needs no decoding. The parts handed on cover the stretch
    // without gaps: "well-known" gives [0, 5) and [5, 10).
    if (text.find('-') == std::string_view::npos && text.find("\u2010") == std::string_view::npos) {
        f(size_t{0}, text.size());
        return;
    }
    size_t partStart = 0;
    char32_t prev = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = TextScalars::decode(text, i);
        if (i < text.size()) {
            // Decoding moves its index, so the look ahead uses a copy and leaves i at the next
            // character. A hyphen at the very end is not tested, which keeps the last part from
            // being empty.
            size_t ahead = i;
            if (breaksAfterHyphen(prev, c, TextScalars::decode(text, ahead))) {
                f(partStart, i);
                partStart = i;
            }
        }
        prev = c;
    }
    f(partStart, text.size());
}

// Calls emit(begin, end) with the byte range of each line of a plain
// paragraph wrapped to `limit` (nothing for an empty paragraph). Lines break
// at spaces and after hyphens inside words; only a piece wider than the
// limit on its own is cut between characters.
template <typename Emit>
void wrapParagraphRanges(detail::Measurer& m, bool bold, bool italic, double px, std::string_view paragraph,
                         double limit, Emit&& emit) {
    // The caller has to supply the line of an empty paragraph, as wrapPlainRanges does.
    if (paragraph.empty()) return;
    // Every width below is a running sum of per-scalar advances in text order,
    // which is exactly how the resolver measures a whole string; so growing
    // candidates cost one addition per character instead of a re-measure.
    std::vector<double> adv;
    adv.reserve(paragraph.size());
    m.selectFace(std::nullopt);
    m.advances(paragraph, bold, italic, px, adv);
    double space = 0;
    m.forEachAdvance(" ", bold, italic, px, [&](double v) { space = v; });

    // Pieces a line may end after: words between spaces, and the parts of a
    // hyphenated word, which follow their part before without a space.
    struct Word {
        size_t begin;  // byte range in the paragraph
        size_t end;
        size_t first;  // scalar index range into adv
        size_t last;
        bool joined;   // continues the piece before it
    };
    // "ab-cd e" gives bytes [0, 3), then [3, 5) joined, then [6, 7). Byte and scalar ranges are
    // kept side by side because lines are cut by bytes while adv has one entry per scalar.
    std::vector<Word> words;
    {
        size_t i = 0;
        size_t scalar = 0;
        size_t wordStart = 0;
        size_t wordScalar = 0;
        bool joined = false;
        char32_t prev = 0;
        while (i < paragraph.size()) {
            const size_t at = i;
            const char32_t c = TextScalars::decode(paragraph, i);
            // Just U+0020 separates words here; a tab stays inside its word. Two spaces in a row
            // put an empty word between them, which still adds one space width to the line, and a
            // trailing space gives an empty last word.
            if (c == ' ') {
                words.push_back({wordStart, at, wordScalar, scalar, joined});
                wordStart = i;
                wordScalar = scalar + 1;
                joined = false;
            } else if (i < paragraph.size()) {
                size_t ahead = i;
                if (breaksAfterHyphen(prev, c, TextScalars::decode(paragraph, ahead))) {
                    words.push_back({wordStart, i, wordScalar, scalar + 1, joined});
                    wordStart = i;
                    wordScalar = scalar + 1;
                    joined = true;
                }
            }
            prev = c;
            ++scalar;
        }
        words.push_back({wordStart, paragraph.size(), wordScalar, scalar, joined});
    }
    // The advances list and the decoded scalars agree in count; should a font
    // function misbehave, measure nothing rather than read past the list.
    if (adv.size() < words.back().last) adv.resize(words.back().last, 0.0);

    // The line being filled is always one range of the paragraph: words are
    // one space apart, and it grows only by the word that follows it.
    size_t curBegin = 0;
    // Equal begin and end mean that no line is open. An empty word at a line start leaves it so,
    // which drops leading spaces and the spaces left over at a wrap.
    size_t curEnd = 0;
    double currentW = 0;
    // With a limit of 50, a space of 5 and "ab-" 20, "cd" 20, "e" 8 wide, the line grows to 20 and
    // to 40; "e" would make 40 + 5 + 8 = 53, so "ab-cd" is emitted and "e" opens the next line.
    for (const Word& word : words) {
        const bool empty = curEnd == curBegin;
        const double wordW = sumRange(adv, word.first, word.last, 0.0);
        const double candidateW =
            empty ? wordW : sumRange(adv, word.first, word.last, currentW + (word.joined ? 0.0 : space));
        if (candidateW <= limit) {
            if (empty) curBegin = word.begin;
            curEnd = word.end;
            currentW = candidateW;
            continue;
        }
        if (!empty) emit(curBegin, curEnd);
        if (wordW <= limit) {
            curBegin = word.begin;
            curEnd = word.end;
            currentW = wordW;
            continue;
        }
        // The word is wider than a whole line, so it is cut. With characters 10 wide and a limit
        // of 35, eight of them give pieces of three and three, and the last two stay open as the
        // current line.
        size_t pieceBegin = word.begin;
        size_t pieceEnd = word.begin;
        double pieceW = 0;
        size_t scalar = word.first;
        const std::string_view wordText = paragraph.substr(word.begin, word.end - word.begin);
        TextScalars::forEachCharacter(wordText, [&](std::string_view ch) {
            // One character may consist of several scalars, such as a letter with a combining
            // mark. Their advances are taken together so that a cut cannot fall between them and
            // scalar stays in step with adv.
            size_t count = 0;
            TextScalars::forEachScalar(ch, [&](char32_t) { ++count; });
            const size_t from = scalar;
            scalar += count;
            const size_t chBegin = word.begin + static_cast<size_t>(ch.data() - wordText.data());
            const size_t chEnd = chBegin + ch.size();
            // The first character of the word is taken without a width test. A character wider
            // than the limit therefore gets a line of its own, and no empty piece is emitted.
            if (pieceEnd == pieceBegin) {
                pieceBegin = chBegin;
                pieceEnd = chEnd;
                pieceW = sumRange(adv, from, scalar, 0.0);
                return;
            }
            const double grown = sumRange(adv, from, scalar, pieceW);
            if (grown > limit) {
                emit(pieceBegin, pieceEnd);
                pieceBegin = chBegin;
                pieceEnd = chEnd;
                pieceW = sumRange(adv, from, scalar, 0.0);
            } else {
                pieceEnd = chEnd;
                pieceW = grown;
            }
        });
        // The last piece becomes the line being filled, so the next word can still join it if it
        // fits.
        curBegin = pieceBegin;
        curEnd = pieceEnd;
        currentW = pieceW;
    }
    if (curEnd != curBegin) emit(curBegin, curEnd);
}

// Plain text wrapped to `width`, as ranges of `normalized` (the text with
// LF line breaks), one per line, with each line's paragraph.
template <typename Emit>
void wrapPlainRanges(detail::Measurer& m, const Model& model, std::string_view normalized, double size, double width,
                     Emit&& emit) {
    const double limit = wrapLimit(width);
    const double px = size * pxPerPt;
    int64_t para = 0;
    forEachParagraph(normalized, [&](size_t offset, std::string_view paragraph) {
        // A paragraph that is empty or holds only spaces emits nothing. It still gets one empty
        // range at its start, so that it keeps a line and its number in the count.
        bool any = false;
        wrapParagraphRanges(m, model.bold, model.italic, px, paragraph, limit, [&](size_t begin, size_t end) {
            emit(offset + begin, offset + end, para);
            any = true;
        });
        if (!any) emit(offset, offset, para);
        ++para;
    });
}

// The lines' texts as stored: shaped Arabic goes back to its letters.
PlainLines toPlainLines(std::string_view text, const detail::SpanLines& lines, const detail::ShapedOrigin& shaped) {
    // Expects one span per line, as plainSpanLines lays them down. The texts are copied, so the
    // result does not depend on the scratch buffers.
    PlainLines out;
    out.lines.reserve(lines.spans.size());
    const std::string_view stored = shaped.active ? std::string_view(shaped.stored) : text;
    for (const detail::RunSpan& span : lines.spans) {
        // The spans index the shaped text, whose length can differ from the stored one, so both
        // ends are mapped before anything is cut.
        const size_t b = shaped.storedOffset(span.begin), e = shaped.storedOffset(span.end);
        out.lines.emplace_back(stored.substr(b, e - b));
    }
    out.paraOf = lines.paraOf;
    return out;
}

// The widest line, rounded up so that a box of this width holds it without wrapping; 0 when there
// are no lines.
double naturalRuns(detail::Measurer& m, const RunLines& lines) {
    double widest = 0;
    for (const auto& line : lines) {
        double sum = 0;
        for (const StyledRun& run : line) sum += m.run(run);
        widest = std::max(widest, sum);
    }
    return std::ceil(widest);
}

// The default shaped is inactive and leaves the run texts as they are. Otherwise k pairs the runs
// with the spans in order, which relies on detail::toRunLines giving one run per span.
WrappedRunLines toWrapped(const detail::RunText& text, const detail::SpanLines& lines,
                          const detail::ShapedOrigin& shaped = {}) {
    WrappedRunLines out;
    out.lines = detail::toRunLines(text, lines);
    if (shaped.active) {
        size_t k = 0;
        for (auto& line : out.lines)
            for (StyledRun& run : line) {
                const detail::RunSpan& span = lines.spans[k++];
                const size_t b = shaped.storedOffset(span.begin), e = shaped.storedOffset(span.end);
                run.text = shaped.stored.substr(b, e - b);
            }
    }
    out.paraOf = lines.paraOf;
    return out;
}

}  // namespace

double measureRun(const Model& model, const StyledRun& run) {
    detail::Measurer m(model);
    return m.run(run);
}

std::vector<std::string> whitespaceChunks(std::string_view text) {
    std::vector<std::string> out;
    detail::Measurer::forEachChunk(text, [&](std::string_view chunk, bool) { out.emplace_back(chunk); });
    return out;
}

// Puts the pieces into one buffer, each with its own style entry, and lets LineBuilder merge
// neighbours whose styles are equal. Nothing is measured here, so the widths are left unknown.
std::vector<StyledRun> mergeChunkRuns(const std::vector<ChunkPiece>& pieces) {
    detail::RunText text;
    detail::SpanLines merged;
    LineBuilder line(text, merged);
    for (const ChunkPiece& p : pieces) {
        const size_t at = text.text.size();
        text.text.append(p.chunk);
        const StyledRun& r = p.run;
        text.styles.push_back({std::string(), r.color, r.bold, r.italic, r.underline, r.sizePt, r.script});
        // White space is passed as solid too; otherwise close() would drop it from the end.
        // Without pieces, close() still records one empty line, so front() below has something to
        // return.
        line.add(at, text.text.size(), text.styles.size() - 1, false, kUnknownWidth);
    }
    line.close(0);
    RunLines lines = detail::toRunLines(text, merged);
    return std::move(lines.front());
}

WrappedRunLines wrapRunLines(const Model& model, const RunLines& paragraphs) {
    detail::Measurer m(model);
    detail::RunText text;
    detail::SpanLines spans;
    detail::fromRunLines(paragraphs, text, spans);
    detail::SpanLines wrapped;
    std::vector<detail::RunSpan> joined;
    detail::wrapSpans(m, model, text, spans, wrapped, joined);
    return toWrapped(text, wrapped);
}

// Gives nothing when the model has no markup or it does not parse; plainLines covers the plain
// text.
std::optional<WrappedRunLines> runLines(const Model& model) {
    detail::Measurer m(model);
    detail::LayoutScratch s;
    if (!detail::markupLines(m, model, s)) return std::nullopt;
    return toWrapped(s.text, s.lines, s.bidi.shaped);
}

PlainLines plainLines(const Model& model, double size) {
    detail::Measurer m(model);
    detail::LayoutScratch s;
    detail::plainSpanLines(m, model, size, s);
    return toPlainLines(s.text.text, s.lines, s.bidi.shaped);
}

// Wraps the text given instead of model.text, from which it takes just the style. It does no
// Arabic shaping, and autoWidth and noWrap play no part.
PlainLines wrapPlainText(const Model& model, std::string_view text, double size, double width) {
    detail::Measurer m(model);
    // The normalized view may point into this string, so it has to live until the lines are copied
    // out.
    std::string storage;
    const std::string_view normalized = detail::normalizedLineBreaks(text, storage);
    PlainLines out;
    wrapPlainRanges(m, model, normalized, size, width, [&](size_t begin, size_t end, int64_t para) {
        out.lines.emplace_back(normalized.substr(begin, end - begin));
        out.paraOf.push_back(para);
    });
    return out;
}

// The limit is in pixels and applies as given, without the minimum of 12 that wrapPlainText keeps.
// Line feeds are not looked for, and an empty paragraph gives an empty list, not one empty line.
std::vector<std::string> wrapPlainParagraph(const Model& model, std::string_view paragraph, double size, double limit) {
    detail::Measurer m(model);
    std::vector<std::string> out;
    wrapParagraphRanges(m, model.bold, model.italic, size * pxPerPt, paragraph, limit,
                        [&](size_t begin, size_t end) { out.emplace_back(paragraph.substr(begin, end - begin)); });
    return out;
}

double naturalPlainWidth(const Model& model, double size) {
    detail::Measurer m(model);
    return detail::naturalPlainWidth(m, model, size);
}

double naturalRunsWidth(const Model& model, const RunLines& lines) {
    detail::Measurer m(model);
    return naturalRuns(m, lines);
}

// Starts at 1, so text without runs, or with smaller sizes, gives 1.
double maxRunSize(const RunLines& lines) {
    double size = 1;
    for (const auto& line : lines) {
        for (const StyledRun& run : line) size = std::max(size, run.sizePt);
    }
    return size;
}

SizeAndWidth sizeAndWidth(const Model& model) {
    detail::Measurer m(model);
    detail::LayoutScratch s;
    const bool markup = detail::markupLines(m, model, s);
    return detail::sizeAndWidth(m, model, markup ? &s : nullptr);
}

AscentDescent fontMetrics(const Model& model, double px) {
    auto resolver = AnnotFontResolver::shared();
    return detail::fontMetrics(*resolver, model, px);
}

// In "pt" mode the model's own value counts first, then 1.2 times its size (12 for 10 pt), then
// 19.2, which is 1.2 times the 16 that plainSizeOf falls back to. The result is at least 1 pt.
// Other modes give a multiplier, 1 when none above 0 is set.
LineSpacing effectiveLineSpacing(const Model& model) {
    if (model.lineSpacingMode && *model.lineSpacingMode == "pt") {
        double value;
        if (model.lineSpacingPt && *model.lineSpacingPt > 0) {
            value = *model.lineSpacingPt;
        } else if (model.sizePt > 0) {
            value = 1.2 * model.sizePt;
        } else {
            value = 19.2;
        }
        return {"pt", value >= 1 ? value : 1.0};
    }
    if (model.lineSpacing && *model.lineSpacing > 0) return {"mult", *model.lineSpacing};
    return {"mult", 1};
}

// An entry with an empty mode counts as not set. detail::lineTops applies the same rule in its
// spacingOf, so a change here belongs there too.
LineSpacing paragraphLineSpacing(const Model& model, int64_t paragraph) {
    if (model.paraLineSpacing) {
        const auto it = model.paraLineSpacing->find(paragraph);
        if (it != model.paraLineSpacing->end() && !it->second.mode.empty()) return it->second;
    }
    return effectiveLineSpacing(model);
}

LineTopsRecord lineTops(const Model& model, double size, size_t lineCount, const std::vector<int64_t>& paraOf) {
    detail::Measurer m(model);
    return detail::lineTops(m, model, size, lineCount, paraOf);
}

namespace detail {

namespace {

// The negated tests catch NaN as well as zero and negative values. At 20 px the substitutes are
// 15.6 and 4.4, which together make up the full size.
AscentDescent withFallbacks(AscentDescent ad, double px) {
    if (!(ad.ascent > 0)) ad.ascent = 0.78 * px;
    if (!(ad.descent > 0)) ad.descent = 0.22 * px;
    return ad;
}

}  // namespace

// An embedded face that reports unusable metrics gets the fixed shares of px, not the metrics of
// the system font; that font is asked only when the resolver has no answer for the embedded one.
AscentDescent fontMetrics(AnnotFontResolver& resolver, const Model& model, double px) {
    std::optional<AscentDescent> embedded;
    if (model.embeddedFontId) embedded = resolver.embeddedAscentDescent(*model.embeddedFontId, px);
    return withFallbacks(embedded ? *embedded : resolver.ascentDescent(model.mono ? 2 : 0, model.bold, model.italic, px),
                         px);
}

// Follows the same rule as the overload above, but asks the measurer for the system font. Both
// have to change together.
AscentDescent fontMetrics(Measurer& m, const Model& model, double px) {
    std::optional<AscentDescent> embedded;
    if (model.embeddedFontId) embedded = m.resolver().embeddedAscentDescent(*model.embeddedFontId, px);
    return withFallbacks(embedded ? *embedded : m.ascentDescent(model.bold, model.italic, px), px);
}

double plainSizeOf(const Model& model) {
    return std::isfinite(model.sizePt) && model.sizePt > 0 ? model.sizePt : 16.0;
}

bool markupLines(Measurer& m, const Model& model, LayoutScratch& s) {
    // Cleared before the early returns, because a scratch used again would otherwise apply the
    // shaping and directions of an earlier text to this one.
    s.bidi.shaped.clear();
    s.markupDirections.clear();
    if (!model.html || model.html->empty() || !looksLikeMarkup(*model.html)) return false;
    if (!parseMarkupInto(model, *model.html, s.text, s.parsed)) return false;
    s.markupDirections.assign(s.parsed.directions.begin(), s.parsed.directions.end());
    // Arabic is measured, wrapped and drawn in its joined forms.
    s.text.classify();
    // Pure single-byte text cannot hold Arabic, so the search is skipped for it. Shaping rewrites
    // the text, which is why it is classified again afterwards.
    if (!s.text.oneCharPerByte && base::bidi::hasArabic(s.text.text)) {
        AnnotFontResolver& fonts = m.resolver();
        shapeParagraphs(
            s.text, s.parsed, s.bidi,
            [&](const std::string& face, char32_t form) { return fonts.embeddedFaceMaps(face, form); },
            model.embeddedFontId);
        s.text.classify();
    }
    if (model.noWrap || model.autoWidth) {
        // Without wrapping the paragraphs already are the lines, so they are swapped in without a
        // copy and line i belongs to paragraph i. s.parsed then holds whatever s.lines held
        // before.
        std::swap(s.lines, s.parsed);
        s.lines.paraOf.resize(s.lines.lineCount());
        for (size_t i = 0; i < s.lines.paraOf.size(); ++i) s.lines.paraOf[i] = static_cast<int64_t>(i);
        return true;
    }
    wrapSpans(m, model, s.text, s.parsed, s.lines, s.joined);
    return true;
}

// The spans put into out are ranges of text, which is not const because runs that do not adjoin
// are copied to its end. joined is scratch whose memory serves again.
void wrapSpans(Measurer& m, const Model& model, RunText& text, const SpanLines& paragraphs, SpanLines& out,
               std::vector<RunSpan>& joined) {
    out.clear();
    // Text without paragraphs still gives one empty line, so the result has at least one.
    if (paragraphs.lineCount() == 0) {
        out.endLine();
        out.paraOf.push_back(0);
        return;
    }
    const double limit = wrapLimit(model.w);
    LineBuilder line(text, out);
    for (size_t i = 0; i < paragraphs.lineCount(); ++i) {
        const auto para = static_cast<int64_t>(i);
        std::span<const RunSpan> runs = paragraphs.line(i);
        if (runs.empty()) {
            line.close(para);
            continue;
        }
        // The runs of a paragraph follow each other in the buffer (as the
        // markup reader and fromRunLines lay them down), which lets a line's
        // runs be ranges. Should they not, their texts are joined anew.
        for (size_t k = 1; k < runs.size(); ++k) {
            if (runs[k].begin == runs[k - 1].end) continue;
            joined.clear();
            for (const RunSpan& run : runs) {
                // Appending can move the buffer that textOf points into, so the text is copied out
                // first.
                const std::string copy(text.textOf(run));
                const size_t at = text.text.size();
                text.text.append(copy);
                joined.push_back({at, text.text.size(), run.style});
            }
            text.classify();
            runs = joined;
            break;
        }
        // Greedy filling: white space never starts a line, and white space
        // that would overflow ends it (and is dropped).
        bool anyChunk = false;
        double running = 0;
        // With a limit of 100 and chunks "aaa" 40, space 5, "bbb" 40, space 5, "cc" 30, running
        // reaches 90. "cc" would make 120, so the line closes as "aaa bbb" without its last space,
        // and "cc" starts the next one at 30.
        auto chunk = [&](size_t begin, size_t end, size_t style, bool space, double w) {
            anyChunk = true;
            if (space) {
                if (line.empty()) return;
                running += w;
                if (running <= limit) {
                    line.add(begin, end, style, true, w);
                } else {
                    line.close(para);
                    running = 0;
                }
            } else if (line.empty() || running + w <= limit) {
                line.add(begin, end, style, false, w);
                running += w;
            } else {
                line.close(para);
                line.add(begin, end, style, false, w);
                running = w;
            }
        };
        for (const RunSpan& run : runs) {
            const StyledRun& style = text.styleOf(run);
            const std::string_view runText = text.textOf(run);
            const double px = runPixelSize(style);
            m.selectFace(style.face);
            // The table is indexed by byte value, so it serves only while each byte is one
            // character; a null table also leads to the general path below.
            const double* advances =
                text.oneCharPerByte ? m.asciiAdvances(runText, style.bold, style.italic, px) : nullptr;
            if (advances != nullptr) {
                // ASCII: chunks and their widths straight from the advance table.
                const auto* p = reinterpret_cast<const unsigned char*>(text.text.data());
                size_t at = run.begin;
                while (at < run.end) {
                    const size_t begin = at;
                    const bool space = TextScalars::isAsciiWhiteSpace(p[at]);
                    double w = 0;
                    do {
                        w += advances[p[at]];
                        ++at;
                    } while (at < run.end && TextScalars::isAsciiWhiteSpace(p[at]) == space);
                    if (space) {
                        chunk(begin, at, run.style, true, w);
                        continue;
                    }
                    const std::string_view solid = std::string_view(text.text).substr(begin, at - begin);
                    forEachHyphenPart(solid, [&](size_t from, size_t to) {
                        // A stretch without a break keeps the width already summed; its parts are
                        // summed on their own.
                        double part = 0;
                        for (size_t k = begin + from; k < begin + to; ++k) part += advances[p[k]];
                        chunk(begin + from, begin + to, run.style, false, to - from == solid.size() ? w : part);
                    });
                }
                continue;
            }
            m.forEachMeasuredChunk(
                runText, style.bold, style.italic, px,
                [&](std::string_view piece, bool space, double w) {
                    // The offset comes from the distance between pointers, so the pieces must be
                    // views into runText and not copies.
                    const size_t begin = run.begin + static_cast<size_t>(piece.data() - runText.data());
                    if (space) {
                        chunk(begin, begin + piece.size(), run.style, true, w);
                        return;
                    }
                    forEachHyphenPart(piece, [&](size_t from, size_t to) {
                        const double part = to - from == piece.size()
                                                ? w
                                                : m.width(piece.substr(from, to - from), style.bold, style.italic, px);
                        chunk(begin + from, begin + to, run.style, false, part);
                    });
                },
                text.scalarsAreCharacters);
        }
        // True when all the runs are empty. Keeping their spans keeps the style of the empty line,
        // so maxSpanSize still counts its size.
        if (!anyChunk) {
            // Runs without text stay as they are.
            out.spans.insert(out.spans.end(), runs.begin(), runs.end());
            out.endLine();
            out.paraOf.push_back(para);
            line.restart();
            continue;
        }
        // Nothing is open here when overflowing white space has just closed the line. The second
        // branch gives the output its first line when the opening paragraph held only white space.
        if (!line.empty()) {
            line.close(para);
        } else if (out.lineCount() == 0) {
            line.close(para);
        }
    }
}

// Measures each span's text afresh and leaves RunSpan::width alone, since it may be unknown for
// merged runs. The face has to be selected before each measurement because spans can differ in it.
double naturalSpanWidth(Measurer& m, const RunText& text, const SpanLines& lines) {
    double widest = 0;
    for (size_t i = 0; i < lines.lineCount(); ++i) {
        double sum = 0;
        for (const RunSpan& span : lines.line(i)) {
            const StyledRun& style = text.styleOf(span);
            m.selectFace(style.face);
            sum += m.width(text.textOf(span), style.bold, style.italic, runPixelSize(style));
        }
        widest = std::max(widest, sum);
    }
    return std::ceil(widest);
}

double maxSpanSize(const RunText& text, const SpanLines& lines) {
    double size = 1;
    for (const RunSpan& span : lines.spans) size = std::max(size, text.styleOf(span).sizePt);
    return size;
}

// A null markup means plain text. With autoWidth the lines in the scratch are unwrapped, so their
// widest is the natural width. The box may be narrower than the wrapping limit: a width of 5 stays
// 5 here, while lines wrap at 12.
SizeAndWidth sizeAndWidth(Measurer& m, const Model& model, const LayoutScratch* markup) {
    if (markup != nullptr) {
        const double width = model.autoWidth ? naturalSpanWidth(m, markup->text, markup->lines) : model.w;
        return {maxSpanSize(markup->text, markup->lines), boxWidth(width)};
    }
    const double size = std::max(plainSizeOf(model), 1.0);
    const double width = model.autoWidth ? naturalPlainWidth(m, model, size) : model.w;
    return {size, boxWidth(width)};
}

// Measures the joined Arabic forms, as plainSpanLines does when it wraps; the stored letters could
// have other widths.
double naturalPlainWidth(Measurer& m, const Model& model, double size) {
    std::string storage;
    std::string shapedStorage;
    PrivateFormDrawn drawn;
    if (model.embeddedFontId) {
        AnnotFontResolver& fonts = m.resolver();
        drawn = [&](size_t, char32_t form) { return fonts.embeddedFaceMaps(*model.embeddedFontId, form); };
    }
    const std::string_view normalized =
        shapedPlainText(normalizedLineBreaks(model.text, storage), shapedStorage, drawn);
    const double px = size * pxPerPt;
    double widest = 0;
    m.selectFace(std::nullopt);
    forEachParagraph(normalized, [&](size_t, std::string_view para) {
        widest = std::max(widest, m.width(para, model.bold, model.italic, px));
    });
    return std::ceil(widest);
}

void plainSpanLines(Measurer& m, const Model& model, double size, LayoutScratch& s) {
    s.text.clear();
    s.lines.clear();
    s.bidi.shaped.clear();
    const std::string_view normalized = normalizedLineBreaks(model.text, s.normalized);
    // The spans index s.text, so the normalized text is copied there before any range is made.
    s.text.text.assign(normalized);
    s.text.classify();
    if (!s.text.oneCharPerByte && base::bidi::hasArabic(s.text.text)) {
        // Each paragraph is a segment of its own, so letters are not joined across a line break.
        std::vector<ByteRange>& paragraphs = s.bidi.segments;
        paragraphs.clear();
        forEachParagraph(s.text.text, [&](size_t offset, std::string_view paragraph) {
            paragraphs.push_back({offset, offset + paragraph.size()});
        });
        PrivateFormDrawn drawn;
        if (model.embeddedFontId) {
            AnnotFontResolver& fonts = m.resolver();
            drawn = [&](size_t, char32_t form) { return fonts.embeddedFaceMaps(*model.embeddedFontId, form); };
        }
        if (shapeSegments(s.text.text, paragraphs, s.bidi.shaped, s.bidi.toShaped, s.bidi, drawn)) s.text.classify();
    }
    // The only style of the text, at index 0, which the spans emitted below refer to.
    s.text.styles.push_back({std::string(), model.color, model.bold, model.italic, model.underline, size, model.script});
    auto emit = [&](size_t begin, size_t end, int64_t para) {
        s.lines.spans.push_back({begin, end, 0});
        s.lines.endLine();
        s.lines.paraOf.push_back(para);
    };
    if (model.noWrap) {
        int64_t para = 0;
        forEachParagraph(s.text.text, [&](size_t offset, std::string_view paragraph) {
            emit(offset, offset + paragraph.size(), para++);
        });
        return;
    }
    // The natural width is taken at the model's own size, the lines at size. When the two agree, a
    // widest paragraph of 100.4 gives 101 and stays on one line; at a larger size it may wrap.
    const double width = model.autoWidth ? naturalPlainWidth(m, model, plainSizeOf(model)) : model.w;
    wrapPlainRanges(m, model, s.text.text, size, boxWidth(width), emit);
}

LineTopsRecord lineTops(Measurer& m, const Model& model, double size, size_t lineCount,
                        const std::vector<int64_t>& paraOf) {
    const double px = size * pxPerPt;
    const AscentDescent ad = fontMetrics(m, model, px);
    const double natural = std::max(ad.ascent + ad.descent, 2.0);
    LineTopsRecord rec;
    rec.ascent = ad.ascent;
    rec.descent = ad.descent;
    rec.lineTops.reserve(std::max<size_t>(lineCount, 1));
    // The first line starts at 0, even for a lineCount of 0, so lineTops.back() below has a value.
    rec.lineTops.push_back(0);
    if (lineCount >= 2) {
        const double basePitch = std::max(natural, 0.82 * px);
        const LineSpacing whole = effectiveLineSpacing(model);
        auto spacingOf = [&](int64_t para) -> const LineSpacing& {
            if (model.paraLineSpacing) {
                const auto it = model.paraLineSpacing->find(para);
                if (it != model.paraLineSpacing->end() && !it->second.mode.empty()) return it->second;
            }
            return whole;
        };
        auto spaceOf = [](const std::optional<std::map<int64_t, double>>& map, int64_t para) {
            if (!map) return 0.0;
            const auto it = map->find(para);
            return it == map->end() ? 0.0 : it->second;
        };
        for (size_t g = 0; g + 1 < lineCount; ++g) {
            // A line that paraOf does not cover counts as a paragraph of its own, numbered by its
            // index.
            const int64_t cur = g < paraOf.size() ? paraOf[g] : static_cast<int64_t>(g);
            const int64_t next = g + 1 < paraOf.size() ? paraOf[g + 1] : static_cast<int64_t>(g + 1);
            // The distance between two lines follows the spacing of the lower one's paragraph.
            const LineSpacing& spacing = spacingOf(next);
            double pitch;
            if (spacing.mode == "pt") {
                pitch = std::isnan(spacing.value) ? 2.0 : std::max(spacing.value * pxPerPt, 2.0);
            } else {
                pitch = std::isnan(spacing.value) ? spacing.value : std::max(spacing.value, 0.1) * basePitch;
            }
            // Catches the NaN passed on above and an infinite value, so that one bad spacing does
            // not spoil the tops of all lines after it.
            if (!std::isfinite(pitch) || !(pitch > 0)) pitch = basePitch;
            double extra = 0;
            // Wrapped lines of one paragraph get no extra space. Between paragraphs both amounts
            // add up: with a pitch of 30, 4 after and 6 before, the next top lies 40 lower. The
            // sum is what gets tested, so 5 and -2 give 3.
            if (next != cur) {
                extra = spaceOf(model.paraSpaceAfter, cur) + spaceOf(model.paraSpaceBefore, next);
                // Negative spacing is ignored, and so is one that is no usable number.
                if (!std::isfinite(extra) || extra < 0) extra = 0;
            }
            rec.lineTops.push_back(rec.lineTops[g] + pitch + extra);
        }
    }
    // Half of what the size exceeds the natural height by: 2 for 20 px and a height of 16, and 0
    // when the font is taller than its size. blockHeight does not include it.
    rec.topInset = std::max((px - natural) * 0.5, 0.0);
    rec.blockHeight = natural + rec.lineTops.back();
    return rec;
}

}  // namespace detail

}  // namespace TextLayout
