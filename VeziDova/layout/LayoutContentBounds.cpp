/*
 * Measures how far a page's content reaches, without laying out text. compute gathers plot item
 * boxes and object boxes, each grown by its margin, into one running union and gives up when no
 * finite, properly ordered box results. The cached variant joins that box with the sheet and keeps
 * the answer in a state the caller owns, together with the revisions and paper size it was
 * computed for.
 */
#include "VeziDova/layout/LayoutContentBounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "base/Unicode.h"

namespace LayoutContentBounds {
namespace {

// The text estimate: n is the number of lines plus one, m the longest line
// in user-perceived characters.
Box textEstimate(const Annotation& a) {
    // A size of 12 gives a line height of 16, the same as the default for an unset size.
    const double lineHeight = a.size ? *a.size * 4 / 3 : kDefaultLineHeight;
    const std::string_view text = a.text ? std::string_view(*a.text) : std::string_view();
    const std::vector<size_t> cuts = base::graphemeBoundaries(text);
    int64_t lines = 1, longest = 0, current = 0;
    // Neighbouring cuts enclose one character. Comparing k + 1 instead of subtracting from the
    // size keeps an empty list from wrapping around.
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        if (text.substr(cuts[k], cuts[k + 1] - cuts[k]) == "\n") {
            ++lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    ++lines;
    const double x = a.x.value_or(0), y = a.y.value_or(0);
    const double width = a.w ? *a.w : lineHeight * static_cast<double>(longest);
    const double top = y - lineHeight;
    // Each character counts as one line height wide and each line as two high. For "ab\ncde" at
    // size 12, longest is 3 and lines is 3, so the box ends at x + 48 + 16 and is 96 high.
    const double right = x + width + lineHeight, bottom = top + 2 * lineHeight * static_cast<double>(lines);
    if (!(a.rotation && *a.rotation != 0)) return {x, top, right, bottom};
    const CGPoint corners[] = {{x, top}, {right, top}, {right, bottom}, {x, bottom}};
    return AnnotBBoxGeneral::turnedBounds(corners, {x, y}, *a.rotation);
}

struct Running {
    // The limits start inverted so that the first finite value replaces them. Whatever is still
    // infinite at the end tells compute that nothing was found on that side.
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    // Each coordinate on its own: one that is not finite is left out.
    void take(double x0, double y0, double x1, double y1) {
        if (std::isfinite(x0)) minX = std::min(minX, x0);
        if (std::isfinite(y0)) minY = std::min(minY, y0);
        if (std::isfinite(x1)) maxX = std::max(maxX, x1);
        if (std::isfinite(y1)) maxY = std::max(maxY, y1);
    }
};

}  // namespace

std::optional<Box> objectBounds(const Annotation& a) {
    if (!a.type) return std::nullopt;
    const std::string& type = *a.type;
    if (type == "text") return textEstimate(a);
    // The other kinds are measured as their design bounds are.
    if (type == "rect" || type == "ellipse" || type == "polygon" || type == "bezier" || type == "line" ||
        type == "arrow" || type == "image" || type == "pdf")
        return AnnotBBoxGeneral::designBounds(a);
    return std::nullopt;
}

std::optional<CGRect> compute(const SharedList<PlotItem>& items, const SharedList<Annotation>& annots) {
    Running r;
    for (const PlotItem& p : items) {
        // Unset fields count as 0, so an item without any still covers -96 to 96 on both axes.
        const double x = p.x.value_or(0), y = p.y.value_or(0), w = p.w.value_or(0), h = p.h.value_or(0);
        r.take(x - kItemMargin, y - kItemMargin, x + w + kItemMargin, y + h + kItemMargin);
    }
    for (const Annotation& a : annots) {
        const std::optional<Box> b = objectBounds(a);
        if (!b) continue;
        // Stroke and glow as an exported selection grows them.
        const double e = SelectionExportGeometry::strokeGlossMargin(a.size, a.gloss);
        // The margin applies to all four sides, because stroke and glow spread outwards from the
        // outline in every direction.
        r.take(b->minX - e, b->minY - e, b->maxX + e, b->maxY + e);
    }
    if (!std::isfinite(r.minX) || !std::isfinite(r.minY) || !std::isfinite(r.maxX) || !std::isfinite(r.maxY))
        return std::nullopt;
    // Finite sides can still be crossed: a lone item with w -300 runs from x - 96 to x - 204,
    // which counts as no content.
    if (r.minX > r.maxX || r.minY > r.maxY) return std::nullopt;
    return CGRect(r.minX, r.minY, r.maxX - r.minX, r.maxY - r.minY);
}

}  // namespace LayoutContentBounds

namespace LayoutContentBoundsCache {

CGRect bounds(State& state, const LayoutDoc& doc, double paperWidth, double paperHeight) {
    const CGSize paper(paperWidth, paperHeight);
    // An empty stored box is computed again even when revisions and paper match.
    if (state.rect && !state.rect->isEmpty() && state.annotationRevision == doc.annotationRevision() &&
        state.itemRevision == doc.itemRevision() && state.paper == paper)
        return *state.rect;
    CGRect rect(0, 0, paperWidth, paperHeight);
    const Layout& page = doc.activePage();
    if (const std::optional<CGRect> content = LayoutContentBounds::compute(page.itemsList(), page.annotsList())) {
        // The sheet is always part of the result. On a sheet 794 wide, content from -50 to 300
        // gives x0 -50 and a width of 844.
        const double x0 = std::min(rect.minX(), content->minX()), y0 = std::min(rect.minY(), content->minY());
        const double x1 = std::max(rect.maxX(), content->maxX()), y1 = std::max(rect.maxY(), content->maxY());
        rect = CGRect(x0, y0, x1 - x0, y1 - y0);
    }
    // The box and the values it depends on are stored together, since the test above compares them
    // as one key.
    state.rect = rect;
    state.annotationRevision = doc.annotationRevision();
    state.itemRevision = doc.itemRevision();
    state.paper = paper;
    return rect;
}

}  // namespace LayoutContentBoundsCache
