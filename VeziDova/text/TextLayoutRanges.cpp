// From the stored text back to the laid-out line: a line's stored text, and
// where a range of it is drawn.

#include <algorithm>
#include <cmath>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Bidi.h"
#include "base/Utf.h"

namespace TextLayout {

namespace {

std::vector<const Run*> lineRuns(const Result& result, int64_t line) {
    std::vector<const Run*> runs;
    for (const Run& run : result.runsLocal)
        if (run.line == line) runs.push_back(&run);
    return runs;
}

// The x of every scalar boundary of a run's stored text, in stored order:
// each stored character takes the advance of the form it is drawn in (a
// lam-alef pair the ligature's advance, on the lam), reading from the run's
// start edge.
std::vector<double> storedBoundaries(const Run& run, AnnotFontResolver& fonts) {
    const std::string& stored = storedText(run);
    std::u16string units = base::utf8ToUtf16(stored);
    const std::u16string forms = base::bidi::shapeArabic(units);
    std::vector<char32_t> privateForms;
    if (run.embeddedFontId) privateForms = base::bidi::privateJoinedForms(units, forms);
    std::vector<double> advances;
    // A face that kerns moves each character's advance towards the next one, as the layout measured it.
    const bool kerns = run.embeddedFontId && fonts.embeddedFaceKerns(*run.embeddedFontId);
    char32_t before = 0;
    for (size_t i = 0; i < forms.size();) {
        const size_t at = i;
        char32_t c = forms[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < forms.size() && forms[i] >= 0xDC00 && forms[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (forms[i++] - 0xDC00);
        // A letter without presentation forms is drawn in its private joined
        // form where the face maps it, as the layout shaped it.
        if (!privateForms.empty() && privateForms[at] != 0 && fonts.embeddedFaceMaps(*run.embeddedFontId, privateForms[at]))
            c = privateForms[at];
        if (c == U'\t') c = U' ';
        double a = 0;
        if (c != base::bidi::kLigatureFiller) {
            a = run.embeddedFontId
                    ? fonts.embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, c, run.px)
                    : fonts.advance(run.fam, run.bold, run.italic, c, run.px);
        }
        if (kerns && !advances.empty()) advances.back() += fonts.embeddedKern(*run.embeddedFontId, before, c, run.px);
        before = c;
        advances.push_back(a);
    }
    double total = 0;
    for (const double a : advances) total += a;
    std::vector<double> xs{run.rtl ? run.lx + total : run.lx};
    double along = 0;
    for (const double a : advances) {
        along += a;
        xs.push_back(run.rtl ? run.lx + total - along : run.lx + along);
    }
    return xs;
}

// The scalar index of a byte offset of UTF-8 text (offsets inside a scalar
// count as its start).
size_t scalarIndex(std::string_view text, size_t offset) {
    size_t index = 0;
    size_t i = 0;
    while (i < text.size() && i < offset) {
        TextScalars::decode(text, i);
        if (i <= offset) ++index;
    }
    return index;
}

}  // namespace

std::string storedLineText(const Result& result, int64_t line) {
    std::vector<const Run*> runs = lineRuns(result, line);
    std::sort(runs.begin(), runs.end(), [](const Run* a, const Run* b) { return a->logicalBegin < b->logicalBegin; });
    std::string out;
    for (const Run* run : runs) out += storedText(*run);
    return out;
}

std::vector<std::pair<double, double>> logicalRangeExtents(const Result& result, int64_t line, int64_t begin,
                                                           int64_t end) {
    std::vector<std::pair<double, double>> pieces;
    if (begin >= end) return pieces;
    const auto fonts = AnnotFontResolver::shared();
    for (const Run* run : lineRuns(result, line)) {
        const int64_t from = std::max(begin, run->logicalBegin), to = std::min(end, run->logicalEnd);
        if (from >= to) continue;
        const std::vector<double> xs = storedBoundaries(*run, *fonts);
        const std::string& stored = storedText(*run);
        const size_t a = std::min(scalarIndex(stored, static_cast<size_t>(from - run->logicalBegin)), xs.size() - 1);
        const size_t b = std::min(scalarIndex(stored, static_cast<size_t>(to - run->logicalBegin)), xs.size() - 1);
        const double x0 = std::min(xs[a], xs[b]), x1 = std::max(xs[a], xs[b]);
        if (x1 > x0) pieces.emplace_back(x0, x1);
    }
    std::sort(pieces.begin(), pieces.end());
    // Pieces of neighbouring runs that meet are one.
    std::vector<std::pair<double, double>> merged;
    for (const auto& p : pieces) {
        if (!merged.empty() && std::abs(p.first - merged.back().second) < 1e-6) {
            merged.back().second = std::max(merged.back().second, p.second);
        } else {
            merged.push_back(p);
        }
    }
    return merged;
}

}  // namespace TextLayout
