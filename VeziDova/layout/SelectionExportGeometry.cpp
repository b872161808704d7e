/*
 * Works out what a selection export covers. The selected objects are copied out of the active
 * page, and exportBounds then joins their boxes, each annotation widened by its ink margin. A lone
 * image can take its own box through singleImageRect instead, and the page size is computed
 * independently of the selection.
 */
#include "VeziDova/layout/SelectionExportGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "VeziDova/annot/AnnotBBoxGeneral.h"
#include "VeziDova/layout/ImagePixelSize.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutSheetGeom.h"

namespace SelectionExportGeometry {
namespace {

int64_t wholePixels(double extent) {
    const double c = std::ceil(extent);
    // Written as a negated comparison so that NaN also gives 1; the upper limit is applied before
    // the cast, which would be undefined for a huge value.
    if (!(c >= 1)) return 1;
    return int64_t(std::min(c, double(kMaxBoundsPixels)));
}

constexpr double kPadLeft = 29, kPadTop = 0, kPadRight = 0, kPadBottom = 45;

// A NaN edge leaves the box as it was, because std::min and std::max return their first argument
// when the comparison is false; the accumulated value must therefore stay first.
void unite(Bounds& acc, double l, double t, double r, double b) {
    acc.L = std::min(acc.L, l);
    acc.T = std::min(acc.T, t);
    acc.R = std::max(acc.R, r);
    acc.B = std::max(acc.B, b);
}

}  // namespace

int64_t Bounds::pixelWidth() const { return wholePixels(R - L); }

int64_t Bounds::pixelHeight() const { return wholePixels(B - T); }

double glossMargin(const std::optional<Gloss>& gloss) {
    if (!gloss) return 0;
    if (!gloss->sizePt) return 4;
    const double m = *gloss->sizePt * (4.0 / 3.0);
    if (!std::isfinite(m) || m < 0) return 0;
    return m;
}

double strokeGlossMargin(std::optional<double> lineWidth, const std::optional<Gloss>& gloss) {
    double stroke = 2;
    // A width of 10 gives 5, while a width of 3 gives 2 rather than 1.5.
    if (lineWidth && std::isfinite(*lineWidth)) stroke = std::max(*lineWidth / 2, 2.0);
    return stroke + glossMargin(gloss);
}

double inkMargin(const Annotation& a) {
    const std::string_view type = a.type ? std::string_view(*a.type) : std::string_view();
    if (type == "image" || type == "pdf") return glossMargin(a.gloss);
    return strokeGlossMargin(a.size, a.gloss);
}

std::optional<Selection> selectedObjects(const LayoutDoc& doc) {
    const Layout& page = doc.activePage();
    const std::vector<std::string>& ids = page.selSetList();
    if (ids.empty()) return std::nullopt;
    // The set serves only for lookup; walking the page's own lists below is what keeps the drawing
    // order.
    const std::unordered_set<std::string> selected(ids.begin(), ids.end());
    Selection s;
    for (const PlotItem& p : page.itemsList())
        if (p.id && selected.count(*p.id)) s.items.push_back(p);
    for (const Annotation& a : page.annotsList())
        if (a.id && selected.count(*a.id)) s.annots.push_back(a);
    // Ids can be selected without matching anything on the page, which counts as no selection.
    if (s.items.empty() && s.annots.empty()) return std::nullopt;
    return s;
}

std::vector<Annotation> selectedAnnotations(const LayoutDoc& doc) {
    std::optional<Selection> s = selectedObjects(doc);
    return s ? std::move(s->annots) : std::vector<Annotation>{};
}

// With w 370 and h 310 at the origin, the plot area is 300 × 250, cut to a square of 250 and
// centred, so it starts at (85, 8). The default pads then give left 56, top 8, right 335 and
// bottom 303.
Bounds plotFrameBounds(const PlotItem& p) {
    double pw = p.w ? *p.w - 70 : 150;
    double ph = p.h ? *p.h - 60 : 170;
    double ox = 60, oy = 8;
    if (p.freeAspect.value_or(false)) {
        pw = std::max(pw, 10.0);
        ph = std::max(ph, 10.0);
    } else {
        const double side = std::max(std::min(pw, ph), 10.0);
        ox = (pw - side) / 2 + 60;
        oy = (ph - side) / 2 + 8;
        pw = ph = side;
    }
    const FramePad pad = p.framePad.value_or(FramePad{});
    const double ax = p.x.value_or(0) + ox, ay = p.y.value_or(0) + oy;
    return {ax - pad.left.value_or(kPadLeft), ay - pad.top.value_or(kPadTop), ax + pw + pad.right.value_or(kPadRight),
            ay + ph + pad.bottom.value_or(kPadBottom)};
}

std::optional<Bounds> exportBounds(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starts inside out, so the first box replaces every edge; if no box is added, the infinities
    // remain and the check at the end returns nothing.
    Bounds acc{kInf, kInf, -kInf, -kInf};
    for (const PlotItem& p : items) {
        const Bounds f = plotFrameBounds(p);
        unite(acc, f.L, f.T, f.R, f.B);
    }
    for (const Annotation& a : annots) {
        const std::optional<AnnotBBoxGeneral::Bounds> g = AnnotBBoxGeneral::designBounds(a);
        if (!g) continue;
        const double m = inkMargin(a);
        unite(acc, g->minX - m, g->minY - m, g->maxX + m, g->maxY + m);
    }
    if (!std::isfinite(acc.L) || !std::isfinite(acc.T) || !std::isfinite(acc.R) || !std::isfinite(acc.B))
        return std::nullopt;
    return acc;
}

std::optional<CGRect> singleImageRect(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots) {
    if (!items.empty() || annots.size() != 1) return std::nullopt;
    const Annotation& a = annots.front();
    if (a.type != "image") return std::nullopt;
    std::optional<std::string_view> url;
    if (a.dataUrl) url = std::string_view(*a.dataUrl);
    if (!ImagePixelSize::ofDataURL(url)) return std::nullopt;
    // A glow is tolerated only with a size of zero or less; one without a size still counts as 4
    // pixels in glossMargin.
    if (a.gloss && !(a.gloss->sizePt && *a.gloss->sizePt * 4 / 3 <= 0)) return std::nullopt;
    const double w = a.w.value_or(0), h = a.h.value_or(0);
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    return CGRect(a.x.value_or(0), a.y.value_or(0), w, h);
}

CGRect pageSizeAtPrintScale(std::optional<std::string_view> paper, std::optional<double> printScale) {
    // A print scale that is not a number counts as absent: it would make
    // the page NaN.
    double scale = printScale && !std::isnan(*printScale) ? *printScale : 100;
    // A factor of 0.5 becomes 200 percent and halves the page. Zero and negative values are raised
    // to 0.01, giving 10000, which the limit below cuts to 500.
    if (scale <= 5) scale = std::round(100 / std::max(scale, 0.01));
    if (scale < 10)
        scale = 10;
    else if (scale >= 500)
        scale = 500;
    const CGSize sheet = LayoutSheetGeom::sheetSize(paper);
    return CGRect(0, 0, std::round(sheet.width * 100 / scale), std::round(sheet.height * 100 / scale));
}

}  // namespace SelectionExportGeometry
