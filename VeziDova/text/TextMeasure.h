#pragma once
// Inside the text layout: measuring in a model's family and embedded font
// through one shared resolver fetched once per layout, and the steps of line
// breaking that the layout core runs with it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/AdvanceHash.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/RunText.h"
#include "VeziDova/text/TextBidi.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout::detail {

// The advances one thread has asked of a resolver, per style (or embedded
// font) and size (the resolver's advance size key). A layout measures the same characters many times
// (natural width, wrapping, positioning) and layouts repeat; answering from
// here spares a trip through the resolver's lock. The values are the
// resolver's own (its measurements are deterministic), so widths summed from
// them equal its textWidth exactly.
struct MemoScalarTraits {
    static uint64_t hash(char32_t c) { return advanceHashMix(c); }
    // Only scalars beyond ASCII are stored.
    static char32_t empty() { return 0; }
};

struct MemoTable {
    uint16_t style = 0;
    int64_t pxKey = 0;
    std::string embedded;
    double ascii[128];
    AdvanceHash<char32_t, MemoScalarTraits> other;
};

// The sum of the advances of an ASCII text from 0 in text order, out of line
// and free of calls so that the sum stays in a register. `advances` is a
// memo's ASCII table, NaN where a byte is not measured yet: false (and `sum`
// unspecified) when the text holds such a byte.
bool sumAsciiAdvances(const double* advances, std::string_view text, double& sum);

class Measurer {
public:
    explicit Measurer(const Model& model);
    ~Measurer();
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    int family() const { return family_; }
    AnnotFontResolver& resolver() { return *resolver_; }

    // The resolver's ascent and descent of the model's system family.
    AscentDescent ascentDescent(bool bold, bool italic, double px);

    template <typename F>
    void forEachAdvance(std::string_view text, bool bold, bool italic, double px, F&& f) {
        MemoTable* t = memoFor(bold, italic, px);
        size_t i = 0;
        if (t == nullptr) {
            if (kerns_) return forEachKernedAdvance(text, bold, italic, px, f);
            while (i < text.size()) f(measure(TextScalars::decode(text, i), bold, italic, px));
            return;
        }
        while (i < text.size()) {
            const auto b = static_cast<unsigned char>(text[i]);
            const char32_t c = b < 0x80 ? (++i, char32_t(b)) : TextScalars::decode(text, i);
            f(memoAdvance(*t, c, bold, italic, px));
        }
    }

    double width(std::string_view text, bool bold, bool italic, double px) {
        double sum = 0;
        forEachAdvance(text, bold, italic, px, [&](double v) { sum += v; });
        return sum;
    }

    void advances(std::string_view text, bool bold, bool italic, double px, std::vector<double>& out) {
        forEachAdvance(text, bold, italic, px, [&](double v) { out.push_back(v); });
    }

    double run(const StyledRun& r) {
        selectFace(r.face);
        return width(r.text, r.bold, r.italic, runPixelSize(r));
    }

    // Measures in `face` where one is given, else in the model's embedded
    // face, until the next call.
    void selectFace(const std::optional<std::string>& face) {
        if (!face && embedded_ == modelFace_) return;
        // drawingFace, compared before it is copied: runs of one face follow
        // each other, and a content id is too long to copy without the heap.
        static const std::optional<std::string> kSystemFace;
        const std::optional<std::string>& wanted = !face ? modelFace_ : face->empty() ? kSystemFace : face;
        if (wanted == embedded_) return;
        embedded_ = wanted;
        kerning_ = embedded_ ? resolver_->embeddedPairKerning(*embedded_) : nullptr;
        kerns_ = kerning_ != nullptr;
        recentCount_ = 0;
    }

    // Calls f(chunk, isSpace, width) for each maximal stretch of white space or
    // of other characters, the width measured as width() would measure it.
    // `scalarsAreCharacters` tells that no scalar of the text is known to
    // join a neighbour.
    template <typename F>
    void forEachMeasuredChunk(std::string_view text, bool bold, bool italic, double px, F&& f,
                              bool scalarsAreCharacters = false) {
        if (text.empty()) return;
        MemoTable* memo = memoFor(bold, italic, px);
        if (memo == nullptr || (!scalarsAreCharacters && !TextScalars::scalarsAreCharacters(text))) {
            forEachChunk(text, [&](std::string_view chunk, bool space) { f(chunk, space, width(chunk, bold, italic, px)); });
            return;
        }
        // One character per scalar (CR LF is one, but both are white space),
        // so each scalar's own White_Space decides where chunks end.
        MemoTable& t = *memo;
        size_t start = 0;
        double w = 0;
        bool space = TextScalars::isWhiteSpace(TextScalars::firstScalar(text));
        size_t i = 0;
        while (i < text.size()) {
            const size_t at = i;
            const auto b = static_cast<unsigned char>(text[i]);
            const char32_t c = b < 0x80 ? (++i, char32_t(b)) : TextScalars::decode(text, i);
            const bool s = TextScalars::isWhiteSpace(c);
            if (s != space) {
                f(text.substr(start, at - start), space, w);
                start = at;
                space = s;
                w = 0;
            }
            w += memoAdvance(t, c, bold, italic, px);
        }
        f(text.substr(start), space, w);
    }

    // The memo's advances of the ASCII bytes, measured for every byte of the
    // (ASCII) text; null without a memo or for a size that measures nothing.
    const double* asciiAdvances(std::string_view text, bool bold, bool italic, double px) {
        MemoTable* t = memoFor(bold, italic, px);
        if (t == nullptr) return nullptr;
        ensureAscii(*t, text, bold, italic, px);
        return t->ascii;
    }

    // width() of a text known to be ASCII.
    double asciiWidth(std::string_view text, bool bold, bool italic, double px) {
        MemoTable* t = memoFor(bold, italic, px);
        if (t == nullptr) return width(text, bold, italic, px);
        double sum = 0;
        if (sumAsciiAdvances(t->ascii, text, sum)) return sum;
        ensureAscii(*t, text, bold, italic, px);
        sumAsciiAdvances(t->ascii, text, sum);
        return sum;
    }

    // The maximal stretches of white space (characters whose first scalar is
    // White_Space) and of other characters, in order.
    template <typename F>
    static void forEachChunk(std::string_view text, F&& f) {
        size_t start = 0;
        size_t end = 0;
        bool space = false;
        bool any = false;
        TextScalars::forEachCharacter(text, [&](std::string_view ch) {
            const bool s = TextScalars::isWhiteSpace(TextScalars::firstScalar(ch));
            const size_t at = static_cast<size_t>(ch.data() - text.data());
            if (any && s != space) {
                f(text.substr(start, end - start), space);
                start = at;
            }
            any = true;
            space = s;
            end = at + ch.size();
        });
        if (any) f(text.substr(start, end - start), space);
    }

private:
    struct Recent {
        double px;
        bool bold;
        bool italic;
        MemoTable* table;
    };

    MemoTable& lookUp(uint16_t style, int64_t pxKey);
    MemoTable& lookUpHashed(uint16_t style, int64_t pxKey);
    void noteEntry();

    double memoAdvance(MemoTable& t, char32_t c, bool bold, bool italic, double px) {
        if (c < 0x80) {
            const double v = t.ascii[c];
            if (!std::isnan(v)) return v;
        } else if (const double* hit = t.other.find(c)) {
            return *hit;
        }
        return memoMiss(t, c, bold, italic, px);
    }
    double memoMiss(MemoTable& t, char32_t c, bool bold, bool italic, double px);

    // Fills the memo's entries for the bytes of an ASCII text.
    void ensureAscii(MemoTable& t, std::string_view text, bool bold, bool italic, double px) {
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (std::isnan(t.ascii[b])) memoMiss(t, b, bold, italic, px);
        }
    }

    // The memo table of a style and size; null without a memo or for a size
    // that measures nothing. A layout uses few styles and sizes: those it
    // asked for are found again without hashing.
    MemoTable* memoFor(bool bold, bool italic, double px) {
        // A face that kerns measures a character by the one after it, which
        // a memo of characters cannot answer.
        if (kerns_) return nullptr;
        return ownAdvanceMemo(bold, italic, px);
    }
    // The memo of the characters' own advances, kerning left out.
    MemoTable* ownAdvanceMemo(bool bold, bool italic, double px) {
        if (memo_ == nullptr) return nullptr;
        for (size_t k = 0; k < recentCount_; ++k) {
            const Recent& r = recent_[k];
            if (r.px == px && r.bold == bold && r.italic == italic) return r.table;
        }
        const auto pk = AnnotFontResolver::advanceSizeKey(px);
        if (!pk) return nullptr;
        MemoTable* t = &lookUp(AnnotFontResolver::styleKey(family_, bold, italic), *pk);
        if (recentCount_ < recent_.size()) recent_[recentCount_++] = {px, bold, italic, t};
        return t;
    }

    // The advances of a face that kerns, as the resolver's embeddedAdvances
    // gives them: each moved by the kerning towards the character after it.
    // The characters' own advances come from the memo and the kerning from
    // the face's table fetched with the face, as embeddedKern answers it.
    template <typename F>
    void forEachKernedAdvance(std::string_view text, bool bold, bool italic, double px, F&& f) {
        MemoTable* t = ownAdvanceMemo(bold, italic, px);
        const bool sized = std::isfinite(px);
        std::optional<double> pending;
        char32_t before = 0;
        size_t i = 0;
        while (i < text.size()) {
            const char32_t c = TextScalars::decode(text, i);
            const double v = t ? memoAdvance(*t, c, bold, italic, px) : measure(c, bold, italic, px);
            if (pending) {
                const auto it = sized ? kerning_->find(uint64_t{before} << 32 | c) : kerning_->end();
                f(*pending + (it == kerning_->end() ? 0 : it->second * px));
            }
            pending = v;
            before = c;
        }
        if (pending) f(*pending);
    }

    double measure(char32_t c, bool bold, bool italic, double px) {
        // A typed tab is drawn as a space (no font has a glyph for it), so it
        // takes a space's room.
        if (c == U'\t') c = U' ';
        // A soft hyphen takes no room: it shows only where a line ends on it.
        if (c == U'\u00AD') return 0;
        if (embedded_) return resolver_->embeddedAdvance(*embedded_, family_, bold, italic, c, px);
        return resolver_->advance(family_, bold, italic, c, px);
    }

    std::shared_ptr<AnnotFontResolver> resolver_;
    int family_;
    std::optional<std::string> modelFace_;
    std::optional<std::string> embedded_;  // the face measured in now
    bool kerns_ = false;                   // whether that face kerns pairs of characters
    std::shared_ptr<const AnnotFontResolver::PairKerning> kerning_;  // its kerning, when it does
    struct ThreadMemo* memo_ = nullptr;
    // The few styles and sizes of one layout, found without hashing.
    std::array<Recent, 8> recent_{};
    size_t recentCount_ = 0;
};

// The working buffers of one layout.
struct LayoutScratch {
    RunText text;
    SpanLines parsed;  // the markup's paragraphs
    std::vector<std::pair<int64_t, ParagraphDirection>> markupDirections;  // as SpanLines::directions
    SpanLines lines;   // the lines laid out
    std::vector<RunSpan> joined;
    std::vector<double> widths;
    std::vector<std::optional<RGBA>> styleColors;
    std::string lineText;
    std::string normalized;
    BidiScratch bidi;
    std::vector<std::string> pieceTexts;
};

// The calling thread's scratch buffers, or fresh ones while another layout of
// the thread holds them. Buffers that grew large on a huge text are let go
// when returned.
class ScratchLease {
public:
    ScratchLease();
    ~ScratchLease();
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    LayoutScratch& operator*() { return *scratch_; }
    LayoutScratch* operator->() { return scratch_; }

private:
    LayoutScratch* scratch_;
    std::unique_ptr<LayoutScratch> own_;
};

// The model's size for plain text: its sizePt when a usable positive number,
// else 16 (not raised to 1).
double plainSizeOf(const Model& model);

// Ascent and descent with the fallbacks of 0.78 and 0.22 of the pixel size.
AscentDescent fontMetrics(AnnotFontResolver& resolver, const Model& model, double px);
// The same through a measurer, which remembers the last answer.
AscentDescent fontMetrics(Measurer& m, const Model& model, double px);

// The model's markup as lines in s.text and s.lines, with s.lines.paraOf
// (wrapped unless noWrap or autoWidth); false when the model has no markup
// with visible text.
bool markupLines(Measurer& m, const Model& model, LayoutScratch& s);
// `joined` is scratch for paragraphs whose runs do not follow each other in
// the buffer.
void wrapSpans(Measurer& m, const Model& model, RunText& text, const SpanLines& paragraphs, SpanLines& out,
               std::vector<RunSpan>& joined);
double naturalSpanWidth(Measurer& m, const RunText& text, const SpanLines& lines);
double maxSpanSize(const RunText& text, const SpanLines& lines);
// `markup` is the lines of markupLines, or null for plain text.
SizeAndWidth sizeAndWidth(Measurer& m, const Model& model, const LayoutScratch* markup);
// The model's plain text as lines in s.text and s.lines (one span each, in
// one style of the model at `size`), with s.lines.paraOf.
void plainSpanLines(Measurer& m, const Model& model, double size, LayoutScratch& s);
double naturalPlainWidth(Measurer& m, const Model& model, double size);
LineTopsRecord lineTops(Measurer& m, const Model& model, double size, size_t lineCount,
                        const std::vector<int64_t>& paraOf);

}  // namespace TextLayout::detail
