/*
 * Reads an SVG document and returns its shapes and text as a flat list of layout records. One walk
 * down the parsed tree carries the inherited paint and the accumulated transform; elements that
 * convert are appended in document order, and a path of several subpaths can give several records.
 * The entry points for a single element share the same converters, but find the paint by looking
 * up through the ancestors and take the transform from their caller. Transforms are composed
 * innermost first, so a point passes through its own element's transform before those further out.
 */
#include "VeziDova/import/svg/SVGImport.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/import/svg/SVGColor.h"
#include "VeziDova/import/svg/SVGGradientPaint.h"
#include "VeziDova/import/svg/SVGPathData.h"
#include "VeziDova/import/svg/SVGTransform.h"
#include "base/NumberFormat.h"
#include "base/WhiteSpace.h"

namespace SVGImport {

namespace {

constexpr double kPi = 3.141592653589793;

const SVGElement::TagSet& convertedTags() {
    static const SVGElement::TagSet tags = {"rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "text"};
    return tags;
}

// Elements below these are still walked but give no records: the flag travels down in Inherited,
// and nothing beneath can clear it.
const SVGElement::TagSet& nonRenderedContainers() {
    static const SVGElement::TagSet tags = {"defs", "clipPath", "mask", "pattern", "symbol", "marker"};
    return tags;
}

std::optional<double> numberAttribute(const SVGElement& element, std::string_view name) {
    const std::optional<std::string> v = element.attribute(name);
    return v ? SVGStyleResolver::parseNumber(*v) : std::nullopt;
}

double numberOrZero(const SVGElement& element, std::string_view name) {
    return numberAttribute(element, name).value_or(0.0);
}

// The pieces of a list that convert, in order.
std::vector<double> numbersOf(const std::vector<std::string>& pieces) {
    std::vector<double> out;
    for (const std::string& p : pieces)
        if (const auto v = SVGColor::decimalNumber(p)) out.push_back(*v);
    return out;
}

// May hold fewer than four numbers, or none, so callers check the count before they index into it.
std::vector<double> viewBoxNumbers(const SVGElement& element) {
    const std::optional<std::string> viewBox = element.attribute("viewBox");
    if (!viewBox) return {};
    return numbersOf(splitNumberList(SVGColor::trimSpacesAndTabs(*viewBox)));
}

// The direction of the mapped x axis, so translation and a positive uniform scale do not change
// it: a = 0 and b = 1 give 90.
double rotationDegrees(const CGAffineTransform& t) { return std::atan2(t.b, t.a) * 180.0 / kPi; }

// A run of separators counts as one and no empty piece is returned: "1, 2" split at spaces and
// commas gives "1" and "2". Empty text gives an empty list.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The inherited properties an element is drawn with.
struct Paint {
    std::string stroke;
    std::string fill;
    double width = 1;
    double fontSize = 12;
    bool evenOdd = false;
    // The fill's gradient, when it names one with stops.
    std::optional<SVGGradientPaint::Paint> fillGradient;
};

// Looks each property up through the ancestors, for the entry points that convert one element
// without a walk. The gradient is left empty, so their records carry flat colours only.
Paint paintOf(const SVGElement& element) {
    const auto rule = SVGStyleResolver::inheritedValue(element, "fill-rule");
    return {SVGStyleResolver::stroke(element), SVGStyleResolver::fill(element), SVGStyleResolver::strokeWidth(element),
            SVGStyleResolver::fontSize(element), rule && *rule == "evenodd", std::nullopt};
}

// Stroke, fill and line width as every shape but the line and text takes them.
void setPaint(Annotation& a, const Paint& paint) {
    a.color = paint.stroke;
    a.fillColor = paint.fill;
    a.size = paint.width;
}

// Callers whose points are already in layout coordinates pass the identity, which keeps a
// transform from being applied twice.
std::vector<std::vector<double>> pointPairs(const std::vector<CGPoint>& points, const CGAffineTransform& t) {
    std::vector<std::vector<double>> out;
    out.reserve(points.size());
    for (const CGPoint& p : points) {
        const CGPoint q = p.applying(t);
        out.push_back({q.x, q.y});
    }
    return out;
}

Annotation polygonRecord(const Paint& paint, std::vector<std::vector<double>> points, bool closed) {
    Annotation a;
    a.type = "polygon";
    a.points = std::move(points);
    a.closed = closed;
    setPaint(a, paint);
    return a;
}

// The filled area of several subpaths: the stored polygon has no fill rule,
// so each region of the path's rule becomes one ring with its holes bridged
// into it.
std::vector<Annotation> fillRegionRecords(const std::vector<SVGPathData::Subpath>& subpaths, const Paint& paint) {
    std::vector<PathFillRegions::Ring> rings;
    for (const SVGPathData::Subpath& sub : subpaths) {
        PathFillRegions::Ring ring;
        // The size is tested after cleaning, because it is the cleaned ring that has to enclose an
        // area.
        ring.flattened = PolygonIntersect::cleanRing(sub.points);
        if (ring.flattened.size() < 3) continue;
        ring.start = ring.flattened.front();
        // The first point is the ring's start, so the line commands begin with the second: four
        // points give three commands.
        for (size_t i = 1; i < ring.flattened.size(); ++i)
            ring.commands.push_back(PathFillRegions::Cmd::line(ring.flattened[i]));
        rings.push_back(std::move(ring));
    }
    std::vector<Annotation> out;
    for (const PathFillRegions::Region& region : PathFillRegions::fillRegions(rings, paint.evenOdd)) {
        const PathFillRegions::Ring joined = PathFillRegions::bridgeHoles(region);
        if (joined.flattened.size() < 3) continue;
        Annotation a = polygonRecord(paint, pointPairs(joined.flattened, CGAffineTransform::identity), true);
        // The joined ring contains the bridges to its holes, and a stroke here would draw them.
        // pathRecords adds the outlines as records of their own.
        a.color = "transparent";
        out.push_back(std::move(a));
    }
    return out;
}

// The transform is applied to the points once, up front; everything after that works in layout
// coordinates. A single subpath becomes one record with both fill and stroke. Several become fill
// records followed by outline records, and that order puts the outlines on top: two nested
// squares, filled even-odd and stroked, give one bridged fill record and then two outlines.
std::vector<Annotation> pathRecords(std::string_view d, const CGAffineTransform& t, const Paint& paint) {
    std::vector<SVGPathData::Subpath> subpaths = SVGPathData::subpaths(d);
    for (SVGPathData::Subpath& sub : subpaths)
        for (CGPoint& p : sub.points) p = p.applying(t);
    if (subpaths.empty()) return {};
    if (subpaths.size() == 1)
        return {polygonRecord(paint, pointPairs(subpaths[0].points, CGAffineTransform::identity), subpaths[0].closed)};
    std::vector<Annotation> out;
    if (paint.fill != "transparent") out = fillRegionRecords(subpaths, paint);
    // The outline of every subpath on its own, over the fill: bridges are
    // never stroked.
    if (paint.stroke != "transparent" || paint.fill == "transparent")
        for (const SVGPathData::Subpath& sub : subpaths) {
            // Also reached when the path has neither fill nor stroke, so such a path still gives
            // records, transparent ones, instead of disappearing from the result.
            Annotation a = polygonRecord(paint, pointPairs(sub.points, CGAffineTransform::identity), sub.closed);
            a.fillColor = "transparent";
            out.push_back(std::move(a));
        }
    return out;
}

// Coordinates past what a double holds (a huge number under a scaling
// transform) would leave the object nowhere on the page.
bool allFinite(const Annotation& a) {
    // A field that is not set passes; only values that are present have to be finite.
    for (const auto& v : {a.x, a.y, a.w, a.h, a.x2, a.y2, a.rotation, a.size})
        if (v && !std::isfinite(*v)) return false;
    if (a.points)
        for (const auto& p : *a.points)
            for (const double c : p)
                if (!std::isfinite(c)) return false;
    return true;
}

void appendPair(std::string& out, double x, double y) {
    base::appendShortest(out, x);
    out += ',';
    base::appendShortest(out, y);
}

// Square corners give a "rect" record; rounded ones are written out as path data and come back
// from pathRecords as a closed polygon. A missing height, or a width or height that is not above
// 0, gives nothing.
std::optional<Annotation> rectWith(const SVGElement& element, const CGAffineTransform& t, const Paint& paint) {
    const double x = numberOrZero(element, "x");
    const double y = numberOrZero(element, "y");
    const double w = numberOrZero(element, "width");
    const std::optional<double> height = numberAttribute(element, "height");
    if (!height) return std::nullopt;
    const double h = *height;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const std::optional<double> rxAttr = numberAttribute(element, "rx");
    const std::optional<double> ryAttr = numberAttribute(element, "ry");
    // A radius given alone stands for the other as well, and only then is each held to half of its
    // own side. A rect of 10 by 40 with just rx="8" starts with 8 and 8 and ends with 5 and 8.
    // Negative radii become 0.
    const double rx = rxAttr.value_or(ryAttr.value_or(0.0));
    const double ry = ryAttr.value_or(rxAttr.value_or(0.0));
    const double rxc = std::min(rx > 0 ? rx : 0.0, w / 2);
    const double ryc = std::min(ry > 0 ? ry : 0.0, h / 2);
    if (rxc == 0 && ryc == 0) {
        // A mirroring transform swaps the corners, hence the smaller coordinate and the absolute
        // difference: x from 10 to 30 under scale(-1, 1) gives x = -30 and w = 20, not a negative
        // width.
        const CGPoint p1 = CGPoint(x, y).applying(t);
        const CGPoint p2 = CGPoint(x + w, y + h).applying(t);
        Annotation a;
        a.type = "rect";
        a.x = std::min(p1.x, p2.x);
        a.y = std::min(p1.y, p2.y);
        a.w = std::abs(p2.x - p1.x);
        a.h = std::abs(p2.y - p1.y);
        setPaint(a, paint);
        return a;
    }
    std::string d = "M ";
    // The flags ask for the small arc in the positive-angle direction, which is clockwise with y
    // pointing down. That has to match the order in which the sides are drawn below: top, right,
    // bottom, left.
    auto arcTo = [&](double ex, double ey) {
        d += " A ";
        appendPair(d, rxc, ryc);
        d += " 0 0 1 ";
        appendPair(d, ex, ey);
    };
    auto lineTo = [&](double ex, double ey) {
        d += " L ";
        appendPair(d, ex, ey);
    };
    appendPair(d, x + rxc, y);
    lineTo(x + w - rxc, y);
    arcTo(x + w, y + ryc);
    lineTo(x + w, y + h - ryc);
    arcTo(x + w - rxc, y + h);
    lineTo(x + rxc, y + h);
    arcTo(x, y + h - ryc);
    lineTo(x, y + ryc);
    arcTo(x + rxc, y);
    d += " Z";
    // The text holds a single "M", so it is one subpath and the first record is the whole shape.
    std::vector<Annotation> records = pathRecords(d, t, paint);
    if (records.empty()) return std::nullopt;
    return std::move(records.front());
}

// The centre and one point on each axis are mapped and the half-axes measured between them, which
// puts the scale into the size and leaves the turn to the rotation field. A circle of r = 5 at
// (10, 10) under scale(2) gets its centre at (20, 20), w = h = 20 and x = y = 10.
std::optional<Annotation> ellipseWith(const SVGElement& element, const CGAffineTransform& t,
                                      std::string_view rxAttribute, std::string_view ryAttribute, const Paint& paint) {
    const double cx = numberOrZero(element, "cx");
    const double cy = numberOrZero(element, "cy");
    const double rx = numberOrZero(element, rxAttribute);
    const std::optional<double> ryValue = numberAttribute(element, ryAttribute);
    if (!ryValue) return std::nullopt;
    const double ry = *ryValue;
    if (!(rx > 0) || !(ry > 0)) return std::nullopt;
    const CGPoint c = CGPoint(cx, cy).applying(t);
    const CGPoint px = CGPoint(cx + rx, cy).applying(t);
    const CGPoint py = CGPoint(cx, cy + ry).applying(t);
    const double w = 2 * std::hypot(px.x - c.x, px.y - c.y);
    const double h = 2 * std::hypot(py.x - c.x, py.y - c.y);
    // Tested again after mapping, because a transform such as scale(1, 0) flattens a valid
    // ellipse.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    Annotation a;
    a.type = "ellipse";
    a.x = c.x - w / 2;
    a.y = c.y - h / 2;
    a.w = w;
    a.h = h;
    a.rotation = rotationDegrees(t);
    setPaint(a, paint);
    return a;
}

std::optional<Annotation> lineWith(const SVGElement& element, const CGAffineTransform& t, const Paint& paint) {
    const CGPoint p1 = CGPoint(numberOrZero(element, "x1"), numberOrZero(element, "y1")).applying(t);
    const CGPoint p2 = CGPoint(numberOrZero(element, "x2"), numberOrZero(element, "y2")).applying(t);
    Annotation a;
    a.type = "line";
    a.x = p1.x;
    a.y = p1.y;
    a.x2 = p2.x;
    a.y2 = p2.y;
    // A line has no area, so setPaint is not used and the fill colour stays unset.
    a.color = paint.stroke;
    a.size = paint.width;
    return a;
}

std::optional<Annotation> polyWith(const SVGElement& element, const CGAffineTransform& t, bool closed,
                                   const Paint& paint) {
    const std::optional<std::string> text = element.attribute("points");
    if (!text) return std::nullopt;
    // A piece that does not convert keeps its slot, empty, so that the pairs after it stay
    // aligned: "0,0 x,5 10,10" loses only its middle point.
    std::vector<std::optional<double>> numbers;
    for (const std::string& piece : splitCoordinateList(SVGColor::trimSpacesAndTabs(*text)))
        numbers.push_back(SVGColor::decimalNumber(piece));
    std::vector<CGPoint> points;
    // A last number without a partner is left out.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2)
        if (numbers[i] && numbers[i + 1]) points.emplace_back(*numbers[i], *numbers[i + 1]);
    if (points.size() < 2) return std::nullopt;
    return polygonRecord(paint, pointPairs(points, t), closed);
}

// Keeps only the first record, as there is one result to return. appendRecords calls pathRecords
// itself so that it gets them all.
std::optional<Annotation> pathWith(const SVGElement& element, const CGAffineTransform& t, const Paint& paint) {
    const std::optional<std::string> d = element.attribute("d");
    if (!d) return std::nullopt;
    std::vector<Annotation> records = pathRecords(*d, t, paint);
    if (records.empty()) return std::nullopt;
    return std::move(records.front());
}

std::optional<Annotation> textWith(const SVGElement& element, const CGAffineTransform& t, const Paint& paint) {
    // The text of nested elements is joined into this one string, so a text element gives a single
    // record.
    const std::string content = element.textContent();
    const std::string_view text = base::trimWhiteSpaceAndNewlines(content);
    if (text.empty()) return std::nullopt;
    const CGPoint p = CGPoint(numberOrZero(element, "x"), numberOrZero(element, "y")).applying(t);
    const double size = std::max(paint.fontSize, 6.0);
    Annotation a;
    a.type = "text";
    a.text = std::string(text);
    a.x = p.x;
    // SVG places text by its baseline and the record by its top, taken as 0.85 of the size higher:
    // a baseline at 40 with size 20 gives 23. The result is held at 0 or more.
    a.y = std::max(p.y - 0.85 * size, 0.0);
    a.w = 2;
    a.autoWidth = true;
    a.textAlign = "left";
    a.size = size;
    // SVG paints letters with the fill, so the fill becomes the record's main colour and the
    // stroke is not used.
    a.color = paint.fill;
    a.fillColor = "transparent";
    a.rotation = rotationDegrees(t);
    return a;
}

// The walk asks convertedTags before it gets here, so a new tag has to be added in both places to
// appear in an import.
std::optional<Annotation> convertWith(const SVGElement& element, const CGAffineTransform& t, const Paint& paint) {
    const std::string& tag = element.tag;
    if (tag == "rect") return rectWith(element, t, paint);
    if (tag == "circle") return ellipseWith(element, t, "r", "r", paint);
    if (tag == "ellipse") return ellipseWith(element, t, "rx", "ry", paint);
    if (tag == "line") return lineWith(element, t, paint);
    if (tag == "polyline") return polyWith(element, t, false, paint);
    if (tag == "polygon") return polyWith(element, t, true, paint);
    if (tag == "path") return pathWith(element, t, paint);
    if (tag == "text") return textWith(element, t, paint);
    return std::nullopt;
}

// An element's `transform`, after the viewport mapping of a nested `svg`.
CGAffineTransform ownTransform(const SVGElement& element, const SVGElement& root) {
    const std::optional<std::string> attr = element.attribute("transform");
    CGAffineTransform own = SVGTransform::parse(attr ? std::optional<std::string_view>(*attr) : std::nullopt);
    // The content of a nested svg is in viewBox units, so the viewport mapping has to act on it
    // before the element's own transform. The root is left out because importDocument deals with
    // its viewBox through the starting transform.
    if (element.tag == "svg" && &element != &root) own = viewportTransform(element).concatenating(own);
    return own;
}

// What an element takes from its ancestors, resolved once per element on
// the way down. Looking each property up from every element to the root
// instead costs a document of deep groups time in the square of its size.
// The values are those of the resolver's lookups: the nearest declaration
// decides, `style` before the attribute.
struct Inherited {
    // What the root starts from when it declares nothing: no stroke, a black fill, width 1 and
    // font size 12.
    Paint paint{"transparent", "#000000", 1, 12, false, std::nullopt};
    // Can be turned off again further down, by an element that declares itself visible inside a
    // hidden group; nonRendered can not.
    bool invisible = false;
    bool nonRendered = false;
    CGAffineTransform transform;
};

// Looks at this element only. In the walk, inheritance comes from the copied Inherited value
// instead.
std::optional<std::string> declared(const SVGElement& element, std::string_view name) {
    if (auto v = SVGStyleResolver::styleValue(element, name)) return v;
    return element.attribute(name);
}

// A paint value: a gradient reference gives its first stop's colour (the
// gradient itself goes on the record where it can be held).
std::string paintColor(const std::string& value, const SVGGradientPaint::IdIndex& ids) {
    // flatColor answers only for references; a plain colour falls through to the colour parser.
    if (auto c = SVGGradientPaint::flatColor(value, ids)) return *c;
    return SVGColor::resolve(value);
}

// The box a record's gradient spans, in layout coordinates.
std::optional<std::array<double, 4>> recordBox(const Annotation& a) {
    if (a.points) {
        // Starting from the infinities makes an empty point list fail the comparison below, so it
        // gives no box.
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const auto& p : *a.points) {
            if (p.size() < 2) continue;
            x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
            y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
        }
        if (x0 <= x1 && y0 <= y1) return std::array<double, 4>{x0, y0, x1, y1};
        return std::nullopt;
    }
    if (a.x && a.y && a.w && a.h) return std::array<double, 4>{*a.x, *a.y, *a.x + *a.w, *a.y + *a.h};
    return std::nullopt;
}

void appendRecords(const SVGElement& element, const CGAffineTransform& t, const Paint& paint,
                   const SVGGradientPaint::IdIndex& ids, std::vector<Annotation>& out) {
    std::vector<Annotation> records;
    if (element.tag == "path") {
        // Paths do not go through convertWith, which returns one record at most.
        if (const std::optional<std::string> d = element.attribute("d")) records = pathRecords(*d, t, paint);
    } else if (auto a = convertWith(element, t, paint)) {
        records.push_back(std::move(*a));
    }
    for (Annotation& a : records) {
        if (!allFinite(a)) continue;
        // The outline records of a path with several subpaths had their fill set to transparent,
        // so for a visible fill this comparison keeps the gradient off them. When there is no box,
        // or layoutGradient gives nothing, the record keeps its flat colour, the gradient's first
        // stop.
        if (paint.fillGradient && a.type != "text" && a.type != "line" && a.fillColor == paint.fill)
            if (const auto box = recordBox(a))
                a.fillGradient = SVGGradientPaint::layoutGradient(*paint.fillGradient, ids, t, (*box)[0], (*box)[1],
                                                                  (*box)[2], (*box)[3]);
        out.push_back(std::move(a));
    }
}

void walk(const SVGElement& element, const SVGElement& root, const SVGGradientPaint::IdIndex& ids,
          const Inherited& outer, std::vector<Annotation>& out) {
    // A copy, so what this element declares reaches its descendants but not its siblings.
    Inherited here = outer;
    if (const auto v = declared(element, "stroke")) here.paint.stroke = paintColor(*v, ids);
    if (const auto v = declared(element, "fill")) {
        here.paint.fill = paintColor(*v, ids);
        // Set together with the flat colour: a plain colour resolves to no gradient, which clears
        // one inherited from an ancestor.
        here.paint.fillGradient = SVGGradientPaint::resolve(*v, ids);
    }
    // A declared value other than "evenodd" puts the nonzero rule back. Likewise, a stroke width
    // or font size that does not parse falls back to 1 or 12, not to the inherited number.
    if (const auto v = declared(element, "fill-rule")) here.paint.evenOdd = *v == "evenodd";
    if (const auto v = declared(element, "stroke-width"))
        here.paint.width = SVGStyleResolver::parseNumber(*v).value_or(1.0);
    if (const auto v = declared(element, "font-size"))
        here.paint.fontSize = SVGStyleResolver::parseNumber(*v).value_or(12.0);
    if (const auto v = declared(element, "visibility")) here.invisible = *v == "hidden" || *v == "collapse";
    here.nonRendered = outer.nonRendered || nonRenderedContainers().contains(element.tag);
    // The own transform acts first, then the outer ones: inside a scale(2) group, translate(10, 0)
    // takes x = 1 to 11 and then to 22.
    here.transform = ownTransform(element, root).concatenating(outer.transform);
    if (convertedTags().contains(element.tag) && !here.nonRendered && !here.invisible &&
        declared(element, "display") != "none")
        appendRecords(element, here.transform, here.paint, ids, out);
    // The nesting is capped when the document is parsed.
    for (const SVGElement::Part& part : element.parts)
        if (const auto* child = std::get_if<SVGElementRef>(&part)) walk(**child, root, ids, here, out);
}

}  // namespace

std::vector<std::string> splitNumberList(std::string_view text) { return split(text, " ,"); }

// Tabs and line breaks separate as well, because long point lists are often wrapped over several
// lines.
std::vector<std::string> splitCoordinateList(std::string_view text) { return split(text, " ,\t\n\r"); }

std::vector<Annotation> importDocument(std::string_view bytes) {
    const SVGElementRef root = SVGDOMParser::parse(bytes);
    // Whatever the parser refuses gives an empty list, the same as a document with nothing to
    // convert.
    if (!root) return {};
    CGAffineTransform base = CGAffineTransform::identity;
    // Only the origin of the root's viewBox is used: "10 20 100 50" moves everything by (-10,
    // -20). Its size is not applied, so one user unit stays one layout unit.
    if (const std::vector<double> viewBox = viewBoxNumbers(*root); viewBox.size() >= 2)
        base = CGAffineTransform::translation(-viewBox[0], -viewBox[1]);
    std::vector<Annotation> out;
    Inherited start;
    start.transform = base;
    // The index and the gradients found through it point into the tree, which `root` keeps alive.
    // The temporary index itself lives until the walk returns.
    walk(*root, *root, SVGGradientPaint::indexIds(*root), start, out);
    return out;
}

// Gives one element the transform that the walk reaches on the way down, provided `base` is the
// same.
CGAffineTransform elementTransform(const SVGElement& element, const SVGElement& root, const CGAffineTransform& base) {
    // Walks up instead of recursing: each element's own transform is put
    // after those of the elements below it.
    CGAffineTransform total = CGAffineTransform::identity;
    const SVGElement* at = &element;
    std::shared_ptr<const SVGElement> keep;
    while (at) {
        total = total.concatenating(ownTransform(*at, root));
        // The root's own transform has been added by now. An element that is not below `root` ends
        // the loop when it runs out of parents.
        if (at == &root) break;
        // The parent link is weak, so a strong reference has to be held for as long as `at` points
        // to that parent.
        keep = at->parent.lock();
        at = keep.get();
    }
    return total.concatenating(base);
}

// Maps the content of a nested svg into the coordinates around it. Without a usable viewBox that
// is just the offset by x and y.
CGAffineTransform viewportTransform(const SVGElement& element) {
    const double x = numberOrZero(element, "x");
    const double y = numberOrZero(element, "y");
    const CGAffineTransform offset = CGAffineTransform::translation(x, y);
    if (!element.attribute("viewBox")) return offset;
    const std::vector<double> viewBox = viewBoxNumbers(element);
    // Width and height are divided by below, so they have to be above 0.
    if (viewBox.size() < 4 || !(viewBox[2] > 0) || !(viewBox[3] > 0)) return offset;
    const double minX = viewBox[0], minY = viewBox[1];
    // A missing width or height takes the viewBox's own, which makes the scale on that axis 1.
    const double w = numberAttribute(element, "width").value_or(viewBox[2]);
    const double h = numberAttribute(element, "height").value_or(viewBox[3]);
    const double sx = w / viewBox[2];
    const double sy = h / viewBox[3];
    // With x = 10, width 200 and viewBox "5 0 100 50", sx is 2 and the x offset 10 - 5 * 2 = 0, so
    // the viewBox's left edge at 5 lands on 10.
    return {sx, 0, 0, sy, x - minX * sx, y - minY * sy};
}

// Takes the complete transform from the caller, for example from elementTransform. Visibility,
// display and enclosing containers are not consulted, and a path of several subpaths gives only
// its first record.
std::optional<Annotation> convertElement(const SVGElement& element, const CGAffineTransform& t) {
    return convertWith(element, t, paintOf(element));
}

// The tag is not checked, here or in the entry points below; the element is read as the shape the
// caller asks for.
std::optional<Annotation> convertRect(const SVGElement& element, const CGAffineTransform& t) {
    return rectWith(element, t, paintOf(element));
}

// For a circle both names are "r", as convertWith passes them.
std::optional<Annotation> convertEllipse(const SVGElement& element, const CGAffineTransform& t,
                                         std::string_view rxAttribute, std::string_view ryAttribute) {
    return ellipseWith(element, t, rxAttribute, ryAttribute, paintOf(element));
}

std::optional<Annotation> convertLine(const SVGElement& element, const CGAffineTransform& t) {
    return lineWith(element, t, paintOf(element));
}

std::optional<Annotation> convertPoly(const SVGElement& element, const CGAffineTransform& t, bool closed) {
    return polyWith(element, t, closed, paintOf(element));
}

std::optional<Annotation> convertPath(const SVGElement& element, const CGAffineTransform& t) {
    return pathWith(element, t, paintOf(element));
}

std::optional<Annotation> convertText(const SVGElement& element, const CGAffineTransform& t) {
    return textWith(element, t, paintOf(element));
}
}  // namespace SVGImport
