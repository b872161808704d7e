#include "VeziDova/import/pdf/PDFPathShapes.h"

#include "VeziDova/geometry/BoxTree.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/import/pdf/PDFGradientFill.h"
#include "VeziDova/import/pdf/PDFPagePlacement.h"
#include "VeziDova/annot/LineDashStyle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory_resource>
#include <numeric>
#include <queue>
#include <span>

namespace {

double dist(CGPoint a, CGPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }
CGPoint mid(CGPoint a, CGPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

using Box = PolygonOutline::Extent;
Box boxOf(const std::vector<CGPoint>& pts) { return pdfPointExtent(pts); }

void dropClosingPoint(std::vector<CGPoint>& pts, size_t count) {
    if (pts.size() == count && dist(pts.front(), pts.back()) <= 0.001) pts.pop_back();
}

double shoelace(const std::vector<CGPoint>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const CGPoint u = p[i], v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

void setOpacity(JSONObject& o, const char* key, std::optional<double> v) {
    if (v && *v < 0.999) o.set(key, std::clamp(*v, 0.0, 1.0));
}

// Whether no two subpaths of two points or more have boxes that meet (the
// box of a curve's end and control points holds the curve). Such subpaths
// can neither nest nor cross, so each fills alone and none has a hole:
// hatching and dotted rules drawn as one path of thousands of small boxes
// need no ring analysis.
bool subpathsApart(const std::vector<VecState::Subpath>& path) {
    std::vector<BoxTree::Box> boxes;
    boxes.reserve(path.size());
    for (const auto& s : path) {
        if (s.points.size() < 2) continue;
        Box b = pdfPointExtent(s.points);
        for (const PathCommand& c : s.commands) {
            if (c.kind != PathCommand::Kind::curve) continue;
            for (const CGPoint& p : {c.control1, c.control2}) {
                b.minX = std::min(b.minX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxX = std::max(b.maxX, p.x);
                b.maxY = std::max(b.maxY, p.y);
            }
        }
        if (!std::isfinite(b.minX) || !std::isfinite(b.minY) || !std::isfinite(b.maxX) || !std::isfinite(b.maxY))
            return false;
        boxes.push_back({b.minX, b.minY, b.maxX, b.maxY});
    }
    if (boxes.size() < 2) return true;
    // Swept from left to right (edges that touch meet). The boxes still open
    // at a box's left edge all span that x; none of them met another when it
    // came, so their y spans are apart, and the box meets one of them exactly
    // when it meets the one with the greatest minY not above its maxY.
    std::vector<uint32_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return boxes[a].minX < boxes[b].minX; });
    // Every box opens at most once, so the open set's nodes come from one
    // arena that lives as long as the sweep: tens of thousands of glyph
    // boxes cost no allocation each.
    std::pmr::monotonic_buffer_resource arena;
    std::pmr::map<double, double> open(&arena);  // minY -> maxY
    // The open boxes by right edge, the nearest first.
    using Closing = std::pair<double, double>;  // maxX, minY
    std::vector<Closing> heap;
    heap.reserve(boxes.size());
    std::priority_queue<Closing, std::vector<Closing>, std::greater<>> closing(std::greater<>{}, std::move(heap));
    for (const uint32_t k : order) {
        const BoxTree::Box& b = boxes[k];
        while (!closing.empty() && closing.top().first < b.minX) {
            open.erase(closing.top().second);
            closing.pop();
        }
        auto above = open.upper_bound(b.maxY);
        if (above != open.begin() && std::prev(above)->second >= b.minY) return false;
        open.emplace_hint(above, b.minY, b.maxY);
        closing.push({b.maxX, b.minY});
    }
    return true;
}

}  // namespace

PolygonOutline::Extent pdfPointExtent(const std::vector<CGPoint>& points) {
    if (points.empty()) return {0, 0, 0, 0};
    return PolygonOutline::extent(points);
}

double pdfStrokeAlpha(const VecState& state) {
    double a = state.gstate.strokeAlpha;
    for (const auto& f : state.formAlphaStack) a *= f.stroke;
    return std::clamp(a, 0.0, 1.0);
}

double pdfCTMScale(const VecState& state) {
    const auto& m = state.gstate.ctm;
    const double s = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
    return s >= 0.0001 ? s : 0.0001;
}

double pdfStrokeSize(const VecState& state, double scale) {
    // Readers draw a zero width as one device pixel: at the 288 dpi pages
    // are compared at that is a quarter point, and below it a quarter point
    // is drawn as that same pixel. Any other width is the file's own, thin
    // as it may be, so that it is drawn and written back as set.
    const double size = state.gstate.lineWidth * scale;
    return std::isfinite(size) && size > 0 ? size : kPDFThinnestLineWidth;
}

bool pdfSubpathHasCurve(const VecState::Subpath& s) {
    return std::any_of(s.commands.begin(), s.commands.end(),
                       [](const PathCommand& c) { return c.kind == PathCommand::Kind::curve; });
}

bool pdfIsAxisAlignedRectRing(const std::vector<CGPoint>& ring) {
    if (ring.size() <= 2) return false;
    const Box b = boxOf(ring);
    const double w = b.maxX - b.minX, h = b.maxY - b.minY;
    if (!(w > 1e-6) || !(h > 1e-6)) return false;
    return std::fabs(std::fabs(shoelace(ring)) - w * h) < 0.001 * w * h;
}

bool pdfDashStyleKeepsPattern(std::span<const double> pattern, std::span<const double> style) {
    if (pattern.empty() || style.empty()) return false;
    // Over a period of both (an odd array repeats with dashes and gaps
    // swapped), every dash and gap within a sixth of the PDF's, or a tenth of
    // a unit.
    const size_t period = std::lcm(pattern.size(), style.size());
    if (period > 64) return false;
    for (size_t k = 0; k < period; ++k) {
        const double want = pattern[k % pattern.size()], got = style[k % style.size()];
        if (!(std::fabs(got - want) <= std::max(want / 6, 0.1))) return false;
    }
    return true;
}

namespace {

// How far a style's dashes and gaps lie from the PDF's over a period of
// both: the sum of the differences against the sum of the PDF's lengths.
std::optional<double> dashDistance(std::span<const double> pattern, std::span<const double> style) {
    if (pattern.empty() || style.empty()) return std::nullopt;
    const size_t period = std::lcm(pattern.size(), style.size());
    if (period > 64) return std::nullopt;
    double off = 0, total = 0;
    for (size_t k = 0; k < period; ++k) {
        off += std::fabs(style[k % style.size()] - pattern[k % pattern.size()]);
        total += pattern[k % pattern.size()];
    }
    return total > 0 ? std::optional(off / total) : std::nullopt;
}

// The style named by the ratio of the first dash to the width, or, among
// the dot and dash styles, the one whose lengths come nearest the PDF's.
// The dots keep their least lengths under thin lines, where the ratio alone
// takes a 1 pt dot 3 pt apart under a 0.4 pt line for a short dash, drawn
// 1.2 pt long and 0.9 pt apart.
std::optional<std::string> nearestDashStyle(std::span<const double> pattern, double size) {
    std::optional<std::string> name = LineDashStyle::styleName(pattern, size);
    if (!name || *name == "dashDot") return name;
    const auto drawn = LineDashStyle::dashPattern(*name, size);
    std::optional<double> best = drawn ? dashDistance(pattern, *drawn) : std::nullopt;
    if (!best) return name;
    for (const char* other : {"fineDot", "dot", "shortDash", "longDash"}) {
        const auto candidate = LineDashStyle::dashPattern(other, size);
        const std::optional<double> d = candidate ? dashDistance(pattern, *candidate) : std::nullopt;
        if (d && *d < *best) {
            best = d;
            name = other;
        }
    }
    return name;
}

// The pattern as its shortest repeat: [1 3 1 3] is the dot [1 3], not a
// dash and a dot, and is named as the dot.
std::vector<double> shortestDashPeriod(const std::vector<double>& pattern) {
    const size_t n = pattern.size();
    for (size_t period = 1; period < n; ++period) {
        if (n % period) continue;
        bool repeats = true;
        for (size_t k = period; k < n && repeats; ++k)
            repeats = std::fabs(pattern[k] - pattern[k % period]) <= 1e-6 * std::max(1.0, std::fabs(pattern[k]));
        if (repeats) return {pattern.begin(), pattern.begin() + std::ptrdiff_t(period)};
    }
    return pattern;
}

// Whether round or square caps, which reach half the width beyond each
// end of a dash, close every gap of the pattern: the line then shows solid.
bool capsCloseEveryGap(std::vector<double> pattern, int lineCap, double width) {
    if (lineCap == 0 || pattern.empty() || !(width > 0)) return false;
    if (pattern.size() % 2) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    for (size_t k = 1; k < pattern.size(); k += 2)
        if (pattern[k] > width) return false;
    return true;
}

// The dashes and gaps as a capped line shows them: round and square caps
// add half the width at each end of every dash and take it from the gaps.
// The styles are drawn with flat ends, so they are matched against these.
std::vector<double> dashesAsCapped(std::vector<double> pattern, int lineCap, double width) {
    if (lineCap == 0 || pattern.empty() || !(width > 0)) return pattern;
    if (pattern.size() % 2) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    for (size_t k = 0; k < pattern.size(); ++k)
        pattern[k] = k % 2 ? std::max(pattern[k] - width, 0.0) : pattern[k] + width;
    return pattern;
}

}  // namespace

std::optional<std::string> pdfDashStyle(const VecState& state, double scale, double size) {
    if (!state.gstate.dashPattern) return std::nullopt;
    std::vector<double> scaled = shortestDashPeriod(*state.gstate.dashPattern);
    for (double& d : scaled) d *= scale;
    if (capsCloseEveryGap(scaled, state.gstate.lineCap, size)) return std::nullopt;
    std::vector<double> shown = dashesAsCapped(std::move(scaled), state.gstate.lineCap, size);
    // The styles' least lengths are design pixels: they are matched where the
    // placed page draws them, not in PDF points.
    for (double& d : shown) d *= kImportedPageUnitScale;
    const double drawnWidth = size * kImportedPageUnitScale;
    auto name = nearestDashStyle(shown, drawnWidth);
    // A line keeps only a dash style, whose lengths follow its width: dashes
    // the styles cannot draw are drawn in the nearest one, and named.
    const auto drawn = name ? LineDashStyle::dashPattern(*name, drawnWidth) : std::nullopt;
    if (state.caches && (!drawn || !pdfDashStyleKeepsPattern(shown, *drawn)))
        state.caches->report.add(ImportOmissionKind::unsupportedContent, "dash pattern");
    return name;
}

void pdfSetDash(JSONObject& o, const VecState& state, double scale, double size) {
    if (const auto name = pdfDashStyle(state, scale, size)) o.set("lineDash", *name);
}

std::optional<JSONObject> emitPDFArrowLine(const VecState& state) {
    const auto& path = state.path;
    if (path.empty() || path.size() > 2 || pdfSubpathHasCurve(path[0])) return std::nullopt;
    std::vector<CGPoint> body = path[0].points;
    dropClosingPoint(body, 5);
    if (body.size() != 4) return std::nullopt;
    double L[4];
    for (size_t k = 0; k < 4; ++k) L[k] = dist(body[k], body[(k + 1) % 4]);
    size_t o = 0;
    for (size_t k = 1; k < 4; ++k)
        if (L[k] < L[o]) o = k;
    const size_t t = (o + 2) % 4;
    const double u = L[o], v = L[t];
    if (!(u > 0.0001) || !(v > 0.0001) || !(std::fabs(u - v) < 0.5 * std::max(u, v))) return std::nullopt;
    const CGPoint A = mid(body[o], body[(o + 1) % 4]), B = mid(body[t], body[(t + 1) % 4]);
    const double T = (u + v) / 2;
    if (!(dist(A, B) > 4 * T)) return std::nullopt;
    JSONObject out;
    CGPoint start = B, end = A;
    std::optional<std::string> arrowSize;
    if (path.size() == 2) {
        if (pdfSubpathHasCurve(path[1])) return std::nullopt;
        std::vector<CGPoint> head = path[1].points;
        dropClosingPoint(head, 4);
        if (head.size() != 3) return std::nullopt;
        const CGPoint C{(head[0].x + head[1].x + head[2].x) / 3, (head[0].y + head[1].y + head[2].y) / 3};
        if (dist(C, A) < dist(C, B)) {
            end = A;
            start = B;
        } else {
            end = B;
            start = A;
        }
        const double longest = std::max({dist(head[0], head[1]), dist(head[1], head[2]), dist(head[2], head[0])});
        const double r = longest / (T <= 0.0001 ? 0.0001 : T);
        arrowSize = r > 10 ? "large" : r > 5 ? "medium" : "small";
    }
    const CGPoint s = state.pageToLayoutPoint(start), e = state.pageToLayoutPoint(end);
    out.set("type", arrowSize ? "arrow" : "line");
    out.set("x", s.x);
    out.set("y", s.y);
    out.set("x2", e.x);
    out.set("y2", e.y);
    out.set("color", pdfHexColor(state.gstate.fillColor));
    // The bar's own thickness, as thin as the file fills it.
    out.set("size", T);
    out.set("fillColor", "transparent");
    if (arrowSize) {
        out.set("arrowHead", "end");
        out.set("arrowStyle", "classic");
        out.set("arrowSize", *arrowSize);
    }
    setOpacity(out, "strokeOpacity", std::clamp(state.effectiveFillAlpha(), 0.0, 1.0));
    return out;
}

std::optional<std::vector<PathFillRegions::Region>> pdfFillRegions(bool evenOdd, const VecState& state) {
    if (subpathsApart(state.path)) return std::nullopt;
    std::vector<PathFillRegions::Ring> rings;
    for (const auto& s : state.path) {
        if (s.points.size() < 2) continue;
        PathFillRegions::Ring ring;
        for (const PathCommand& c : s.commands) {
            if (c.kind == PathCommand::Kind::line) ring.commands.push_back(PathFillRegions::Cmd::line(c.point));
            if (c.kind == PathCommand::Kind::curve)
                ring.commands.push_back(PathFillRegions::Cmd::curve(c.control1, c.control2, c.point));
        }
        if (ring.commands.size() < 2) continue;
        ring.flattened = PolygonIntersect::cleanRing(flattenSubpath(s.points, s.commands));
        if (ring.flattened.size() < 3) continue;
        ring.start = s.points.front();
        rings.push_back(std::move(ring));
    }
    if (rings.size() < 2) return std::nullopt;
    auto regions = PathFillRegions::fillRegions(rings, evenOdd);
    if (regions.empty()) return std::nullopt;
    return regions;
}

void emitPDFFillRegion(const PathFillRegions::Region& region, VecState& state) {
    const PathFillRegions::Ring joined = PathFillRegions::bridgeHoles(region);
    const double alpha = std::clamp(state.effectiveFillAlpha(), 0.0, 1.0);
    const std::string fill = alpha > 0.001 ? pdfHexColor(state.gstate.fillColor) : "transparent";
    const auto& shading = state.gstate.fillShading;
    if (fill == "transparent" && !shading) return;
    const std::optional<double> fillOpacity = alpha < 0.999 ? std::optional<double>(alpha) : std::nullopt;
    if (const auto pieces = clipPDFPolygon(joined.flattened, state)) {
        for (const auto& piece : *pieces)
            emitPDFRectShape(piece, "transparent", fill, 0, fillOpacity, std::nullopt, shading, state);
        return;
    }
    bool curved = false;
    JSONValue::Array commands{pdfLayoutCommand(state, 'M', joined.start)};
    for (const auto& c : joined.commands) {
        const bool curve = c.kind == PathFillRegions::Cmd::Kind::curve;
        curved = curved || curve;
        commands.push_back(pdfLayoutCommand(state, curve ? 'C' : 'L', c.end, c.c1, c.c2));
    }
    const auto layout = state.pageToLayoutPoints(joined.flattened);
    const Box b = boxOf(layout);
    std::optional<JSONObject> gradient;
    if (shading) gradient = pdfGradientFill(state, b.minX, b.minY, b.maxX, b.maxY);
    JSONObject o;
    if (curved) {
        o.set("type", "bezier");
        o.set("commands", std::move(commands));
    } else {
        o.set("type", "polygon");
        o.set("points", pdfLayoutPointList(layout));
    }
    o.set("color", "transparent");
    o.set("size", 0);
    o.set("closed", true);
    o.set("fillColor", fill);
    setOpacity(o, "fillOpacity", fillOpacity);
    if (gradient) o.set("fillGradient", std::move(*gradient));
    if (state.softMaskProbe && shading) state.annotGradients[state.annots.size()] = *shading;
    state.annots.push_back(std::move(o));
}

void emitPDFPathShape(VecState& state) {
    const double alpha = pdfStrokeAlpha(state);
    if (!(alpha > 0.001)) return;
    const std::string color = pdfHexColor(state.gstate.strokeColor);
    const double scale = pdfCTMScale(state);
    const double size = pdfStrokeSize(state, scale);
    for (const auto& s : state.path) {
        if (s.points.size() < 2) continue;
        JSONObject o;
        if (!pdfSubpathHasCurve(s)) {
            o.set("type", "polygon");
            o.set("points", pdfLayoutPointList(state.pageToLayoutPoints(s.points)));
        } else {
            o.set("type", "bezier");
            o.set("commands", pdfLayoutCommands(state, s));
        }
        o.set("color", color);
        o.set("size", size);
        // The fill closes an open subpath; its stroke runs as the path stands.
        o.set("closed", s.closed);
        o.set("fillColor", "transparent");
        pdfSetDash(o, state, scale, size);
        setOpacity(o, "strokeOpacity", alpha);
        state.annots.push_back(std::move(o));
    }
}

void emitPDFRectShape(const std::vector<CGPoint>& points, const std::string& color, const std::string& fillColor,
                      double size, std::optional<double> fillOpacity, std::optional<double> strokeOpacity,
                      const std::optional<ImportedGradient>& gradient, VecState& state) {
    const auto layout = state.pageToLayoutPoints(points);
    if (layout.size() < 3) return;
    const Box b = boxOf(layout);
    std::optional<JSONObject> form;
    if (gradient) form = pdfGradientFill(state, *gradient, b.minX, b.minY, b.maxX, b.maxY);
    const bool isRect = layout.size() == 4 && std::all_of(layout.begin(), layout.end(), [&](const CGPoint& p) {
        return (std::fabs(p.x - b.minX) < 0.5 || std::fabs(p.x - b.maxX) < 0.5) &&
               (std::fabs(p.y - b.minY) < 0.5 || std::fabs(p.y - b.maxY) < 0.5);
    });
    JSONObject o;
    if (isRect) {
        o.set("type", "rect");
        o.set("x", b.minX);
        o.set("y", b.minY);
        o.set("w", b.maxX - b.minX);
        o.set("h", b.maxY - b.minY);
    } else {
        o.set("type", "polygon");
        o.set("points", pdfLayoutPointList(layout));
        o.set("closed", true);
    }
    o.set("color", color);
    o.set("size", size);
    o.set("fillColor", fillColor);
    setOpacity(o, "fillOpacity", fillOpacity);
    setOpacity(o, "strokeOpacity", strokeOpacity);
    if (form) o.set("fillGradient", std::move(*form));
    if (state.softMaskProbe && state.gstate.fillShading)
        state.annotGradients[state.annots.size()] = *state.gstate.fillShading;
    state.annots.push_back(std::move(o));
}

namespace {

double segmentDistance(CGPoint p, CGPoint a, CGPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Where segment a-b crosses segment c-d, as a fraction of a-b strictly
// inside (0, 1); nothing for parallel segments, whose overlap only ever
// runs along an edge.
std::optional<double> crossingAt(CGPoint a, CGPoint b, CGPoint c, CGPoint d) {
    const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const double denom = rx * sy - ry * sx;
    if (!(std::fabs(denom) > 1e-12 * (std::fabs(rx * sy) + std::fabs(ry * sx)))) return std::nullopt;
    const double t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denom;
    const double u = ((c.x - a.x) * ry - (c.y - a.y) * rx) / denom;
    if (!(t > 0 && t < 1 && u >= 0 && u <= 1)) return std::nullopt;
    return t;
}

bool boxesMeet(const CGRect& a, const CGRect& b) {
    return !(a.maxX() < b.minX() || b.maxX() < a.minX() || a.maxY() < b.minY() || b.maxY() < a.minY());
}

}  // namespace

std::optional<PDFPolylineCut> clipPDFPolyline(const std::vector<CGPoint>& points, bool closed,
                                              const std::vector<PDFClipRing>& rings, double reach) {
    if (points.size() < 2) return PDFPolylineCut{true, {}};
    std::vector<CGPoint> line = points;
    if (closed && !(line.front() == line.back())) line.push_back(line.front());
    uint64_t work = 0;
    for (const PDFClipRing& ring : rings) work += uint64_t(ring.points.size());
    if (work * uint64_t(line.size()) > kMostPolylineClipSteps) return std::nullopt;
    // A point counts as shown inside a ring, or within the stroke's half
    // width of one's edge: a border drawn on the clip's own edge is kept
    // whole, not cut to pieces by the two flattenings of one curve.
    auto shown = [&](CGPoint p) {
        for (const PDFClipRing& ring : rings) {
            if (p.x < ring.box.minX() - reach || p.x > ring.box.maxX() + reach || p.y < ring.box.minY() - reach ||
                p.y > ring.box.maxY() + reach)
                continue;
            if (PolygonIntersect::pointInPolygon(p, ring.points)) return true;
            const size_t n = ring.points.size();
            for (size_t e = 0; e < n; ++e)
                if (segmentDistance(p, ring.points[e], ring.points[(e + 1) % n]) <= reach) return true;
        }
        return false;
    };
    std::vector<std::vector<CGPoint>> runs;
    std::vector<CGPoint> run;
    bool cut = false;
    std::vector<double> at;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const CGPoint a = line[i], b = line[i + 1];
        const CGRect segBox = PolygonClip::boundingRect({a, b});
        at.assign({0.0, 1.0});
        for (const PDFClipRing& ring : rings) {
            if (!boxesMeet(segBox, ring.box)) continue;
            const size_t n = ring.points.size();
            for (size_t e = 0; e < n; ++e)
                if (const auto t = crossingAt(a, b, ring.points[e], ring.points[(e + 1) % n])) at.push_back(*t);
        }
        std::sort(at.begin(), at.end());
        auto pointAt = [&](double t) { return CGPoint(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)); };
        for (size_t j = 0; j + 1 < at.size(); ++j) {
            if (!(at[j + 1] > at[j])) continue;
            const CGPoint from = pointAt(at[j]), to = at[j + 1] >= 1 ? b : pointAt(at[j + 1]);
            if (shown(pointAt((at[j] + at[j + 1]) / 2))) {
                if (run.empty()) run.push_back(at[j] <= 0 ? a : from);
                run.push_back(to);
            } else {
                cut = true;
                if (run.size() >= 2) runs.push_back(std::move(run));
                run.clear();
            }
        }
    }
    if (!cut) return PDFPolylineCut{true, {}};
    if (run.size() >= 2) runs.push_back(std::move(run));
    // A closed outline cut open at its start runs on through it.
    if (closed && runs.size() >= 2 && runs.front().front() == line.front() && runs.back().back() == line.back()) {
        std::vector<CGPoint> joined = std::move(runs.back());
        joined.insert(joined.end(), runs.front().begin() + 1, runs.front().end());
        runs.front() = std::move(joined);
        runs.pop_back();
    }
    return PDFPolylineCut{false, std::move(runs)};
}

std::optional<std::vector<std::vector<CGPoint>>> clipPDFPolygon(const std::vector<CGPoint>& polygon,
                                                                const VecState& state) {
    const auto& clip = state.gstate.clip;
    if (!clip) return std::nullopt;
    if (clip->empty()) return std::vector<std::vector<CGPoint>>{};
    const PDFClipRings rings = state.clipRings();
    if (!rings || rings->empty()) return std::nullopt;
    const CGRect subject = PolygonClip::boundingRect(polygon);
    // A shape drawn to fill a box exactly (a scatter plot's marker, a form
    // whose box is the marker's own square) reaches the clip's edge by two
    // routes: its flattened curve and the box's corners, each mapped to the
    // page with its own rounding. The curve may then end a few units in the
    // last place past the edge; that far out it is inside, and keeps its
    // curves instead of being cut into a polygon of its flattened points.
    auto contains = [&](const CGRect& r) {
        const double slack =
            1e-9 * std::max({1.0, std::fabs(r.minX()), std::fabs(r.maxX()), std::fabs(r.minY()), std::fabs(r.maxY())});
        return subject.minX() >= r.minX() - slack && subject.minY() >= r.minY() - slack &&
               r.maxX() + slack >= subject.maxX() && r.maxY() + slack >= subject.maxY();
    };
    auto overlaps = [&](const CGRect& r) {
        return !(r.maxX() < subject.minX() || subject.maxX() < r.minX() || r.maxY() < subject.minY() ||
                 subject.maxY() < r.minY());
    };
    for (const PDFClipRing& ring : *rings)
        if (ring.axisAlignedRect && contains(ring.box)) return std::nullopt;
    // A polygon inside a ring lies inside its box: only those rings are walked.
    for (const PDFClipRing& ring : *rings) {
        if (!contains(ring.box)) continue;
        if (std::all_of(polygon.begin(), polygon.end(),
                        [&](const CGPoint& p) { return PolygonIntersect::pointInPolygon(p, ring.points); }))
            return std::nullopt;
    }
    std::vector<std::vector<CGPoint>> out;
    for (const PDFClipRing& ring : *rings) {
        // A ring whose box misses the polygon's cuts nothing out of it.
        if (!overlaps(ring.box)) continue;
        if (ring.convex) {
            auto piece = PolygonClip::clip(polygon, ring.points);
            if (piece.size() >= 3) out.push_back(std::move(piece));
        } else {
            for (auto& piece : PolygonIntersect::intersect(polygon, ring.points))
                if (piece.size() > 2) out.push_back(std::move(piece));
        }
    }
    return out;
}

std::optional<CGRect> pdfTwoArcEllipse(const std::vector<PathCommand>& cmds) {
    if (cmds.size() != 3 || cmds[0].kind != PathCommand::Kind::move || cmds[1].kind != PathCommand::Kind::curve ||
        cmds[2].kind != PathCommand::Kind::curve)
        return std::nullopt;
    const CGPoint S = cmds[0].point, c1 = cmds[1].control1, c2 = cmds[1].control2, E1 = cmds[1].point;
    const CGPoint c3 = cmds[2].control1, c4 = cmds[2].control2, E2 = cmds[2].point;
    const Box b = boxOf({S, c1, c2, E1, c3, c4, E2});
    const double tau = std::max(0.0025 * std::max(b.maxX - b.minX, b.maxY - b.minY), 1e-5);
    auto near = [tau](double a, double c) { return std::fabs(a - c) <= tau; };
    if (!near(E2.x, S.x) || !near(E2.y, S.y)) return std::nullopt;
    auto bulges = [&](double m, double d1, double d3) -> std::optional<std::pair<double, double>> {
        if (!(std::fabs(d3) > tau) || !(d1 * d3 < 0) || !(std::fabs(d1) > tau)) return std::nullopt;
        if (!(std::fabs(std::fabs(d1) - std::fabs(d3)) <= std::max(2 * tau, 0.025 * std::max(std::fabs(d1), std::fabs(d3)))))
            return std::nullopt;
        const double a = m + 0.75 * d1, c = m + 0.75 * d3;
        return std::pair{std::min(a, c), std::fabs(a - c)};
    };
    if (std::fabs(E1.x - S.x) > tau && near(E1.y, S.y) && near(c1.x, S.x) && near(c2.x, E1.x) && near(c1.y, c2.y) &&
        near(c3.x, E1.x) && near(c4.x, S.x) && near(c3.y, c4.y)) {
        const double m = (S.y + E1.y) / 2;
        const auto yb = bulges(m, c1.y - m, c3.y - m);
        const double w = std::fabs(E1.x - S.x);
        if (!yb || !(w > tau) || !(yb->second > tau)) return std::nullopt;
        return CGRect(std::min(S.x, E1.x), yb->first, w, yb->second);
    }
    if (std::fabs(E1.y - S.y) > tau && near(E1.x, S.x) && near(c1.y, S.y) && near(c2.y, E1.y) && near(c1.x, c2.x) &&
        near(c3.y, E1.y) && near(c4.y, S.y) && near(c3.x, c4.x)) {
        const double m = (S.x + E1.x) / 2;
        const auto xb = bulges(m, c1.x - m, c3.x - m);
        const double h = std::fabs(E1.y - S.y);
        if (!xb || !(xb->second > tau) || !(h > tau)) return std::nullopt;
        return CGRect(xb->first, std::min(S.y, E1.y), xb->second, h);
    }
    return std::nullopt;
}

std::optional<CGRect> pdfEllipseLayoutRect(bool closedOrFill, bool hasCurve, const VecState& state,
                                           const std::vector<PathCommand>& commands) {
    if (!closedOrFill || !hasCurve) return std::nullopt;
    const auto r = pdfTwoArcEllipse(commands);
    if (!r) return std::nullopt;
    const CGPoint a = state.pageToLayoutPoint({r->minX(), r->minY()});
    const CGPoint b = state.pageToLayoutPoint({r->maxX(), r->maxY()});
    return CGRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

std::optional<std::pair<CGRect, double>> pdfRectFrame(const std::vector<CGPoint>& pts) {
    constexpr double e = 0.01;
    const size_t n = pts.size();
    if (n < 10) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
        const CGPoint a = pts[i], b = pts[(i + 1) % n];
        if (!(std::fabs(a.x - b.x) <= e) && !(std::fabs(a.y - b.y) <= e)) return std::nullopt;
    }
    const Box b = boxOf(pts);
    const double midX = (b.minX + b.maxX) / 2, midY = (b.minY + b.maxY) / 2;
    std::optional<double> innerLeft, innerRight, innerBottom, innerTop;
    for (const CGPoint& p : pts) {
        if (p.x > b.minX + e && p.x < midX - e && (!innerLeft || p.x > *innerLeft)) innerLeft = p.x;
        if (p.x > midX + e && p.x < b.maxX - e && (!innerRight || p.x < *innerRight)) innerRight = p.x;
        if (p.y > b.minY + e && p.y < midY - e && (!innerBottom || p.y > *innerBottom)) innerBottom = p.y;
        if (p.y > midY + e && p.y < b.maxY - e && (!innerTop || p.y < *innerTop)) innerTop = p.y;
    }
    if (!innerLeft || !innerRight || !innerBottom || !innerTop) return std::nullopt;
    if (!(b.maxX - b.minX > 0.04) || !(b.maxY - b.minY > 0.04)) return std::nullopt;
    const double insets[] = {*innerLeft - b.minX, b.maxX - *innerRight, *innerBottom - b.minY, b.maxY - *innerTop};
    const double X = (insets[0] + insets[1] + insets[2] + insets[3]) / 4;
    if (!(X > e)) return std::nullopt;
    const double tol = std::max(0.15 * X, e);
    for (double inset : insets)
        if (!(std::fabs(inset - X) <= tol)) return std::nullopt;
    const CGPoint corners[] = {{b.minX, b.minY},         {b.maxX, b.minY},          {b.maxX, b.maxY},
                               {b.minX, b.maxY},         {*innerLeft, *innerBottom}, {*innerRight, *innerBottom},
                               {*innerRight, *innerTop}, {*innerLeft, *innerTop}};
    for (const CGPoint& c : corners) {
        const bool found = std::any_of(pts.begin(), pts.end(), [&](const CGPoint& p) {
            return std::fabs(p.x - c.x) <= e && std::fabs(p.y - c.y) <= e;
        });
        if (!found) return std::nullopt;
    }
    return std::pair{CGRect(b.minX + X / 2, b.minY + X / 2, b.maxX - b.minX - X, b.maxY - b.minY - X), X};
}
