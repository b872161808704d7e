/*
 * Moves and scales blocks of annotations from imported coordinates to their target.
 * placeAnnotations measures the block with boundsOfAnnotations, turns the caller's scale and the
 * fit box into one factor and rewrites the annotations with it, while the page functions skip the
 * measuring and scale from the page origin. Two factors travel side by side: s drives positions
 * and box sizes, f drives stroke widths, font sizes and point spacings. No state is kept between
 * calls.
 */
#include "VeziDova/layout/ImportPlacement.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/layout/ImageFillTiling.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "geometry2d/Extent.h"

namespace ImportPlacement {

namespace {

constexpr double kMinScale = 0.01;
constexpr double kMinStrokePt = 0.5;
constexpr double kMinSpacingPt = 1;

// The block's extent over finite points only.
class BoundsAccumulator {
public:
    void add(double x, double y) {
        // A point with one bad coordinate is dropped whole, so a NaN or infinity cannot spoil the
        // union.
        if (std::isfinite(x) && std::isfinite(y)) extent_.add(x, y);
    }
    // A path command may leave coordinates unset. Half a pair is skipped, because reading it as 0
    // would stretch the block towards the origin.
    void add(const std::optional<double>& x, const std::optional<double>& y) {
        if (x && y) add(*x, *y);
    }
    std::optional<BlockBounds> result() const {
        if (!extent_.any) return std::nullopt;
        return BlockBounds{extent_.minX, extent_.minY, extent_.maxX, extent_.maxY};
    }

private:
    Extent<double> extent_;
};

bool isCurveCommand(const BezierCmd2& c) { return c.cmd == "C" || c.cmd == "c"; }

void addAnnotation(BoundsAccumulator& acc, const Annotation& a) {
    if (!a.type) return;
    const std::string& type = *a.type;
    const double x = a.x.value_or(0);
    const double y = a.y.value_or(0);
    if (type == "line" || type == "arrow") {
        acc.add(x, y);
        acc.add(a.x2.value_or(0), a.y2.value_or(0));
    } else if (type == "rect" || type == "ellipse" || type == "image" || type == "pdf") {
        acc.add(x, y);
        // The opposite corner goes in as a plain point, so a negative width works too: x 100 with
        // w -30 spans 70 to 100.
        acc.add(x + a.w.value_or(0), y + a.h.value_or(0));
    } else if (type == "polygon") {
        if (!a.points) return;
        for (const std::vector<double>& p : *a.points)
            if (p.size() >= 2) acc.add(p[0], p[1]);
    } else if (type == "bezier") {
        if (!a.commands) return;
        for (const BezierCmd2& c : *a.commands) {
            acc.add(c.x, c.y);
            if (!isCurveCommand(c)) continue;
            // A Bézier curve stays inside the hull of its end and control points, so adding the
            // control points encloses the curve, though the box may be larger than the drawn
            // shape.
            acc.add(c.x1, c.y1);
            acc.add(c.x2, c.y2);
        }
    } else if (type == "text") {
        acc.add(x, y);
        // A text's extent depends on its layout, so it is laid out here, and the box is taken from
        // (x, y) as its top-left corner.
        const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
        acc.add(x + laid.w, y + laid.bh);
    }
}

struct BlockMap {
    double left, top, s, tx, ty;
    // With left 100, s 0.5 and tx 20, a v of 140 maps to 20 + 40 × 0.5 = 40.
    double x(double v) const { return tx + (v - left) * s; }
    double y(double v) const { return ty + (v - top) * s; }
    // Fields held inline and fields held apart alike.
    template <class Optional>
    void mapX(Optional& v) const {
        // An unset coordinate stays unset instead of gaining a value.
        if (v) v = x(*v);
    }
    template <class Optional>
    void mapY(Optional& v) const {
        if (v) v = y(*v);
    }
    // A handle or point given as a list whose first two numbers are x and y;
    // shorter lists stay as they are.
    void mapPair(std::vector<double>& p) const {
        if (p.size() < 2) return;
        p = {x(p[0]), y(p[1])};
    }
};

}  // namespace

std::optional<BlockBounds> boundsOfAnnotations(const std::vector<Annotation>& annotations) {
    BoundsAccumulator acc;
    for (const Annotation& a : annotations) addAnnotation(acc, a);
    return acc.result();
}

Annotation transformAnnotation(Annotation a, double left, double top, double s, double tx, double ty, double f) {
    transformAnnotationInPlace(a, left, top, s, tx, ty, f);
    return a;
}

void transformAnnotationInPlace(Annotation& a, double left, double top, double s, double tx, double ty, double f) {
    const BlockMap map{left, top, s, tx, ty};
    map.mapX(a.x);
    map.mapX(a.x2);
    // The baseline moves along with the text, because the text step at the end derives x and y
    // from it.
    map.mapX(a.baselineX);
    map.mapY(a.y);
    map.mapY(a.y2);
    map.mapY(a.baselineY);
    // Width and height are lengths, so they take the scale without the offset.
    if (a.w) a.w = *a.w * s;
    if (a.h) a.h = *a.h * s;
    if (a.type == "image") ImageFillTiling::scaleWithBox(a, s);
    if (a.points)
        for (std::vector<double>& p : *a.points) map.mapPair(p);
    if (a.commands) {
        for (BezierCmd2& c : *a.commands) {
            map.mapX(c.x);
            map.mapX(c.x1);
            map.mapX(c.x2);
            map.mapY(c.y);
            map.mapY(c.y1);
            map.mapY(c.y2);
        }
    }
    // Nodes move with the commands; left behind, the first node edit would
    // rebuild the path at its imported position.
    if (a.nodes) {
        for (BezierNode& n : *a.nodes) {
            map.mapX(n.x);
            map.mapY(n.y);
            if (n.inCtrl) map.mapPair(*n.inCtrl);
            if (n.outCtrl) map.mapPair(*n.outCtrl);
        }
    }
    // Shrinking to fit stops at half a point, but a line or a text the file
    // sets thinner keeps its own size: a floor that thickened it would be
    // drawn, and written back, several times as heavy as the file has it.
    if (a.size) a.size = std::max(*a.size * f, *a.size > 0 ? std::min(*a.size, kMinStrokePt) : kMinStrokePt);
    if (a.lineSpacingPt) a.lineSpacingPt = std::max(*a.lineSpacingPt * f, kMinSpacingPt);
    if (a.paraLineSpacing) {
        for (ParaSpacing& p : *a.paraLineSpacing)
            if (p.mode == "pt" && p.value) p.value = std::max(*p.value * f, kMinSpacingPt);
    }
    // This has to come last, since the origin is derived from the annotation as it now stands,
    // with baseline, size and spacing already changed. Without a result the plainly mapped x and y
    // remain.
    if (a.type == "text") {
        if (const std::optional<CGPoint> origin = TextLayout::firstBaselineOrigin(a)) {
            a.x = origin->x;
            a.y = origin->y;
        }
    }
}

std::vector<Annotation> placeAnnotations(std::vector<Annotation> annotations, double x, double y,
                                         const std::optional<FitWithin>& fit, double scale) {
    if (annotations.empty()) return annotations;
    const std::optional<BlockBounds> bounds = boundsOfAnnotations(annotations);
    if (!bounds) return annotations;
    double f = 1;
    if (fit) {
        // The floor of 1 keeps a flat block, such as one horizontal line, from causing a division
        // by zero.
        const double bw = std::max(bounds->right - bounds->left, 1.0);
        const double bh = std::max(bounds->bottom - bounds->top, 1.0);
        // A 400 × 200 block in a 200 × 150 box gives min(0.5, 0.75, 1) = 0.5. An unset side yields
        // 1 and so does not limit.
        f = std::min({fit->w.value_or(bw) / bw, fit->h.value_or(bh) / bh, 1.0});
    }
    const double s = std::max(kMinScale, scale) * f;  // a NaN scale takes the minimum too
    for (Annotation& a : annotations) transformAnnotationInPlace(a, bounds->left, bounds->top, s, x, y, f);
    return annotations;
}

std::vector<Annotation> scalePageAnnotations(std::vector<Annotation> annotations, double scale) {
    const double s = std::max(kMinScale, scale);
    // With corner and target both at 0, each coordinate is simply multiplied by s. An f of 1 keeps
    // strokes and font sizes from following the page scale.
    for (Annotation& a : annotations) transformAnnotationInPlace(a, 0, 0, s, 0, 0, 1);
    return annotations;
}

SharedList<Annotation> scalePageAnnotationList(SharedList<Annotation> annotations, double scale) {
    const double s = std::max(kMinScale, scale);
    for (size_t i = 0; i < annotations.size(); ++i)
        transformAnnotationInPlace(annotations.mutableAt(i), 0, 0, s, 0, 0, 1);
    return annotations;
}

}  // namespace ImportPlacement
