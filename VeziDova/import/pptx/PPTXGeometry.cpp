// Shape frames, group transforms, preset and custom outlines.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/import/pptx/OrvPPTXImport.h"

namespace X = PPTXXml;

namespace {

constexpr double kEmuPerPoint = 12700;
constexpr double kPi = std::numbers::pi;
constexpr double kKappa = 0.5522847498;
// An arc is drawn in quarter turns; a sweep that would need more segments
// than this is no drawable outline but a hostile number.
constexpr double kMaxArcSegments = 64;

using Dict = OrvPPTXImport::Dict;
using Adjust = std::map<std::string, double>;

JSONValue::Array pointPair(CGPoint p) { return JSONValue::Array{JSONValue(p.x), JSONValue(p.y)}; }

struct PathBuilder {
    const ShapeXfrm& box;
    const CGAffineTransform& t;
    JSONValue::Array commands;

    CGPoint place(double x, double y) const { return box.place(x, y, t); }
    void move(double x, double y) {
        const CGPoint p = place(x, y);
        Dict c;
        c.set("cmd", "M");
        c.set("x", p.x);
        c.set("y", p.y);
        commands.emplace_back(std::move(c));
    }
    void line(double x, double y) {
        const CGPoint p = place(x, y);
        Dict c;
        c.set("cmd", "L");
        c.set("x", p.x);
        c.set("y", p.y);
        commands.emplace_back(std::move(c));
    }
    void curve(double x1, double y1, double x2, double y2, double x, double y) {
        const CGPoint p1 = place(x1, y1), p2 = place(x2, y2), p = place(x, y);
        Dict c;
        c.set("cmd", "C");
        c.set("x1", p1.x);
        c.set("y1", p1.y);
        c.set("x2", p2.x);
        c.set("y2", p2.y);
        c.set("x", p.x);
        c.set("y", p.y);
        commands.emplace_back(std::move(c));
    }
    // The elliptic arc about (cx, cy) from a0 through sweep; false when the
    // sweep is not a number or needs an unreasonable count of segments.
    bool arc(double cx, double cy, double rx, double ry, double a0, double sweep) {
        if (!std::isfinite(a0) || !std::isfinite(sweep)) return false;
        const double count = std::max(1.0, std::ceil(std::abs(sweep) / (kPi / 2)));
        if (!(count <= kMaxArcSegments)) return false;
        const int n = static_cast<int>(count);
        const double delta = sweep / n;
        for (int i = 0; i < n; ++i) {
            const double s = a0 + delta * i, e = s + delta;
            const double k = 4.0 / 3.0 * std::tan((e - s) / 4);
            const double p0x = cx + rx * std::cos(s), p0y = cy + ry * std::sin(s);
            const double p3x = cx + rx * std::cos(e), p3y = cy + ry * std::sin(e);
            curve(p0x + k * -rx * std::sin(s), p0y + k * ry * std::cos(s), p3x + k * rx * std::sin(e),
                  p3y + k * -ry * std::cos(e), p3x, p3y);
        }
        return true;
    }
};

Dict bezierObject(JSONValue::Array commands, const std::string& stroke, double width, bool closed,
                  const std::string& fill) {
    Dict d;
    d.set("type", "bezier");
    d.set("commands", std::move(commands));
    d.set("color", stroke);
    d.set("size", width);
    d.set("closed", closed);
    d.set("fillColor", fill);
    return d;
}

Dict polygonObject(const std::vector<CGPoint>& points, const std::string& stroke, double width, bool closed,
                   const std::string& fill) {
    JSONValue::Array list;
    list.reserve(points.size());
    for (const CGPoint& p : points) list.emplace_back(pointPair(p));
    Dict d;
    d.set("type", "polygon");
    d.set("points", std::move(list));
    d.set("color", stroke);
    d.set("size", width);
    d.set("closed", closed);
    d.set("fillColor", fill);
    return d;
}

std::optional<double> adjustValue(const Adjust& adjust, const char* name) {
    const auto found = adjust.find(name);
    if (found == adjust.end() || !std::isfinite(found->second)) return std::nullopt;
    return found->second;
}

std::vector<CGPoint> placed(const ShapeXfrm& box, const CGAffineTransform& t, const std::vector<CGPoint>& local) {
    std::vector<CGPoint> out;
    out.reserve(local.size());
    for (const CGPoint& p : local) out.push_back(box.place(p.x, p.y, t));
    return out;
}

std::string resolvePresetName(const std::string& prst) {
    static const std::map<std::string, std::string, std::less<>> aliases{
        {"flowChartProcess", "rect"},
        {"flowChartPredefinedProcess", "rect"},
        {"flowChartInternalStorage", "rect"},
        {"flowChartAlternateProcess", "rect"},
        {"flowChartDecision", "diamond"},
        {"flowChartInputOutput", "parallelogram"},
        {"flowChartManualInput", "parallelogram"},
        {"flowChartPreparation", "hexagon"},
        {"flowChartExtract", "triangle"},
        {"flowChartMerge", "triangle"},
        {"flowChartManualOperation", "trapezoid"}};
    const auto found = aliases.find(prst);
    return found == aliases.end() ? prst : found->second;
}

}  // namespace

CGPoint ShapeXfrm::place(double px, double py, const CGAffineTransform& t) const {
    const double cx = x + w / 2, cy = y + h / 2;
    const double theta = rot * kPi / 180;
    const double dx = (px - cx) * (flipH ? -1 : 1);
    const double dy = (py - cy) * (flipV ? -1 : 1);
    const double qx = cx + dx * std::cos(theta) - dy * std::sin(theta);
    const double qy = cy + dx * std::sin(theta) + dy * std::cos(theta);
    return {t.a * qx + t.c * qy + t.tx, t.b * qx + t.d * qy + t.ty};
}

std::optional<ShapeXfrm> OrvPPTXImport::readShapeXfrm(pugi::xml_node spPr) {
    return readXfrm(X::firstChild(spPr, "xfrm"));
}

std::optional<ShapeXfrm> OrvPPTXImport::readXfrm(pugi::xml_node xfrm) {
    const pugi::xml_node off = X::firstChild(xfrm, "off");
    const pugi::xml_node ext = X::firstChild(xfrm, "ext");
    if (!xfrm || !off || !ext) return std::nullopt;
    const auto x = X::numberAttribute(off, "x"), y = X::numberAttribute(off, "y");
    const auto cx = X::numberAttribute(ext, "cx"), cy = X::numberAttribute(ext, "cy");
    if (!x || !y || !cx || !cy) return std::nullopt;
    ShapeXfrm box;
    box.x = *x / kEmuPerPoint;
    box.y = *y / kEmuPerPoint;
    box.w = *cx / kEmuPerPoint;
    box.h = *cy / kEmuPerPoint;
    box.rot = X::numberAttribute(xfrm, "rot").value_or(0) / 60000;
    box.flipH = X::attribute(xfrm, "flipH").value_or("0") == "1";
    box.flipV = X::attribute(xfrm, "flipV").value_or("0") == "1";
    return box;
}

CGAffineTransform OrvPPTXImport::groupTransform(pugi::xml_node grpSp, const CGAffineTransform& p) {
    const pugi::xml_node xfrm = X::firstChild(X::firstChild(grpSp, "grpSpPr"), "xfrm");
    const pugi::xml_node off = X::firstChild(xfrm, "off"), ext = X::firstChild(xfrm, "ext");
    const pugi::xml_node chOff = X::firstChild(xfrm, "chOff"), chExt = X::firstChild(xfrm, "chExt");
    const auto ox = X::numberAttribute(off, "x"), oy = X::numberAttribute(off, "y");
    const auto ex = X::numberAttribute(ext, "cx"), ey = X::numberAttribute(ext, "cy");
    const auto cox = X::numberAttribute(chOff, "x"), coy = X::numberAttribute(chOff, "y");
    const auto cex = X::numberAttribute(chExt, "cx"), cey = X::numberAttribute(chExt, "cy");
    if (!ox || !oy || !ex || !ey || !cox || !coy || !cex || !cey || *cex == 0 || *cey == 0) return p;
    const double sx = *ex / *cex, sy = *ey / *cey;
    const double t0x = (*ox - *cox * sx) / kEmuPerPoint, t0y = (*oy - *coy * sy) / kEmuPerPoint;
    const double rotDeg = X::numberAttribute(xfrm, "rot").value_or(0) / 60000;
    const bool flipH = X::attribute(xfrm, "flipH").value_or("0") == "1";
    const bool flipV = X::attribute(xfrm, "flipV").value_or("0") == "1";
    CGAffineTransform l;
    if (std::abs(rotDeg) <= 0.001 && !flipH && !flipV) {
        l = {sx, 0, 0, sy, t0x, t0y};
    } else {
        const double fh = flipH ? -1 : 1, fv = flipV ? -1 : 1;
        const double th = rotDeg * kPi / 180, cs = std::cos(th), sn = std::sin(th);
        const double cx = (*ox + *ex / 2) / kEmuPerPoint, cy = (*oy + *ey / 2) / kEmuPerPoint;
        l = {fh * sx * cs, fh * sx * sn, -fv * sy * sn, fv * sy * cs,
             cx + fh * cs * (t0x - cx) - fv * sn * (t0y - cy), cy + fh * sn * (t0x - cx) + fv * cs * (t0y - cy)};
    }
    const CGAffineTransform out{p.a * l.a + p.c * l.b,         p.b * l.a + p.d * l.b,
                                p.a * l.c + p.c * l.d,         p.b * l.c + p.d * l.d,
                                p.a * l.tx + p.c * l.ty + p.tx, p.b * l.tx + p.d * l.ty + p.ty};
    // Sizes that overflow leave the enclosing placement in force.
    for (const double v : {out.a, out.b, out.c, out.d, out.tx, out.ty})
        if (!std::isfinite(v)) return p;
    // A mirrored group has b = -0, which would turn its pictures and text by
    // -180 degrees where +180 is meant.
    auto unsigned0 = [](double v) { return v == 0 ? 0.0 : v; };
    return {unsigned0(out.a), unsigned0(out.b), unsigned0(out.c), unsigned0(out.d), unsigned0(out.tx), unsigned0(out.ty)};
}

std::map<std::string, double> OrvPPTXImport::evaluateGuides(pugi::xml_node prstGeom) {
    std::map<std::string, double> out;
    for (const pugi::xml_node gd : X::children(X::firstChild(prstGeom, "avLst"), "gd")) {
        const auto name = X::attribute(gd, "name"), fmla = X::attribute(gd, "fmla");
        if (!name || !fmla) continue;
        std::vector<std::string_view> words;
        std::string_view rest = *fmla;
        while (!rest.empty()) {
            const size_t space = rest.find(' ');
            if (space != 0) words.push_back(rest.substr(0, space));
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
        if (words.size() < 2 || words[0] != "val") continue;
        if (const auto v = X::number(words[1])) out[*name] = *v;
    }
    return out;
}

Dict OrvPPTXImport::ellipseBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                                  double strokeWidth, const std::string& fill) {
    PathBuilder b{box, t, {}};
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2, rx = box.w / 2, ry = box.h / 2;
    const double kx = kKappa * rx, ky = kKappa * ry;
    b.move(cx + rx, cy);
    b.curve(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    b.curve(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    b.curve(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    b.curve(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
}

Dict OrvPPTXImport::roundRectBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                                    double strokeWidth, const std::string& fill, const Adjust& adjust) {
    std::optional<double> a = adjustValue(adjust, "adj");
    if (!a) a = adjustValue(adjust, "adj1");
    const double fraction = a ? std::clamp(*a / 100000, 0.0, 0.5) : 0.16667;
    const double x = box.x, y = box.y, w = box.w, h = box.h;
    const double r = fraction * std::min(w, h), k = kKappa * r;
    PathBuilder b{box, t, {}};
    b.move(x + r, y);
    b.line(x + w - r, y);
    b.curve(x + w - r + k, y, x + w, y + r - k, x + w, y + r);
    b.line(x + w, y + h - r);
    b.curve(x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h);
    b.line(x + r, y + h);
    b.curve(x + r - k, y + h, x, y + h - r + k, x, y + h - r);
    b.line(x, y + r);
    b.curve(x, y + r - k, x + r - k, y, x + r, y);
    return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
}

std::optional<Dict> OrvPPTXImport::arcBezier(const std::string& prst, const ShapeXfrm& box,
                                             const CGAffineTransform& t, const Adjust& adjust,
                                             const std::string& stroke, double strokeWidth,
                                             const std::string& fill) {
    const double toRad = kPi / 180 / 60000;
    double a0 = adjustValue(adjust, "adj1").value_or(16200000) * toRad;
    double a1 = adjustValue(adjust, "adj2").value_or(0) * toRad;
    if (adjust.empty()) a0 = 270 * kPi / 180, a1 = 0;
    if (a1 < a0) a1 += 2 * kPi;
    if (std::abs(a1 - a0) < 1e-9) a1 = a0 + 2 * kPi;
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2, rx = box.w / 2, ry = box.h / 2;
    PathBuilder b{box, t, {}};
    b.move(cx + rx * std::cos(a0), cy + ry * std::sin(a0));
    if (!b.arc(cx, cy, rx, ry, a0, a1 - a0)) return std::nullopt;
    if (prst == "pie") {
        b.line(cx, cy);
        return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
    }
    if (prst == "chord") return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
    return bezierObject(std::move(b.commands), stroke, strokeWidth, false, "transparent");
}

std::optional<Dict> OrvPPTXImport::ringArcBezier(const std::string& prst, const ShapeXfrm& box,
                                                 const CGAffineTransform& t, const Adjust& adjust,
                                                 const std::string& stroke, double strokeWidth,
                                                 const std::string& fill) {
    const double toRad = kPi / 180 / 60000;
    double start = 0, end = 2 * kPi, thickness = 25000;
    if (prst == "blockArc") {
        start = adjustValue(adjust, "adj1").value_or(10800000) * toRad;
        end = adjustValue(adjust, "adj2").value_or(0) * toRad;
        if (adjust.empty()) start = kPi, end = 0;
        if (end < start) end += 2 * kPi;
        thickness = adjustValue(adjust, "adj3").value_or(25000);
    } else {
        std::optional<double> a = adjustValue(adjust, "adj");
        if (!a) a = adjustValue(adjust, "adj1");
        thickness = a.value_or(25000);
    }
    const double q = std::clamp(1 - thickness / 100000, 0.0, 0.999);
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2, rx = box.w / 2, ry = box.h / 2;
    PathBuilder b{box, t, {}};
    b.move(cx + rx * std::cos(start), cy + ry * std::sin(start));
    if (!b.arc(cx, cy, rx, ry, start, end - start)) return std::nullopt;
    b.line(cx + q * rx * std::cos(end), cy + q * ry * std::sin(end));
    if (!b.arc(cx, cy, q * rx, q * ry, end, start - end)) return std::nullopt;
    return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
}

Dict OrvPPTXImport::heartBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                                double strokeWidth, const std::string& fill) {
    PathBuilder b{box, t, {}};
    auto fx = [&](double f) { return box.x + f * box.w; };
    auto fy = [&](double f) { return box.y + f * box.h; };
    b.move(fx(0.5), fy(0.22));
    b.curve(fx(0.42), fy(0.02), fx(0), fy(0.06), fx(0), fy(0.36));
    b.curve(fx(0), fy(0.6), fx(0.28), fy(0.78), fx(0.5), fy(1));
    b.curve(fx(0.72), fy(0.78), fx(1), fy(0.6), fx(1), fy(0.36));
    b.curve(fx(1), fy(0.06), fx(0.58), fy(0.02), fx(0.5), fy(0.22));
    return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
}

Dict OrvPPTXImport::cloudBezier(const ShapeXfrm& box, const CGAffineTransform& t, const std::string& stroke,
                                double strokeWidth, const std::string& fill) {
    PathBuilder b{box, t, {}};
    const double cx = box.x + box.w / 2, cy = box.y + box.h / 2, rx = box.w / 2, ry = box.h / 2;
    const double bx = 0.72 * rx, by = 0.72 * ry;
    b.move(cx + bx * std::cos(-kPi / 2), cy + by * std::sin(-kPi / 2));
    for (int i = 0; i < 9; ++i) {
        const double a0 = 2 * kPi * i / 9 - kPi / 2, a1 = 2 * kPi * (i + 1) / 9 - kPi / 2, am = (a0 + a1) / 2;
        const CGPoint p0{cx + bx * std::cos(a0), cy + by * std::sin(a0)};
        const CGPoint p1{cx + bx * std::cos(a1), cy + by * std::sin(a1)};
        const CGPoint peak{cx + rx * std::cos(am), cy + ry * std::sin(am)};
        const CGPoint q{2 * peak.x - (p0.x + p1.x) / 2, 2 * peak.y - (p0.y + p1.y) / 2};
        b.curve(p0.x + 2.0 / 3 * (q.x - p0.x), p0.y + 2.0 / 3 * (q.y - p0.y), p1.x + 2.0 / 3 * (q.x - p1.x),
                p1.y + 2.0 / 3 * (q.y - p1.y), p1.x, p1.y);
    }
    return bezierObject(std::move(b.commands), stroke, strokeWidth, true, fill);
}

std::vector<CGPoint> OrvPPTXImport::blockArrowPoints(const std::string& prst, const ShapeXfrm& box,
                                                     const Adjust& adjust) {
    auto fraction = [&](const char* name) {
        const std::optional<double> v = adjustValue(adjust, name);
        return v ? std::clamp(*v / 100000, 0.01, 0.99) : 0.5;
    };
    const double f = fraction("adj1"), g = fraction("adj2");
    const double x = box.x, y = box.y, w = box.w, h = box.h;
    if (prst == "downArrow" || prst == "upArrow") {
        const double m = f * w, l = x + (w - m) / 2, r = x + (w + m) / 2, t = g * h;
        if (prst == "downArrow")
            return {{l, y}, {r, y}, {r, y + h - t}, {x + w, y + h - t}, {x + w / 2, y + h}, {x, y + h - t}, {l, y + h - t}};
        return {{l, y + h}, {r, y + h}, {r, y + t}, {x + w, y + t}, {x + w / 2, y}, {x, y + t}, {l, y + t}};
    }
    const double m = f * h, t = y + (h - m) / 2, b = y + (h + m) / 2, o = g * w;
    if (prst == "leftArrow") {
        const double u = x + o;
        return {{x + w, t}, {u, t}, {u, y}, {x, y + h / 2}, {u, y + h}, {u, b}, {x + w, b}};
    }
    const double u = x + w - o;
    return {{x, t}, {u, t}, {u, y}, {x + w, y + h / 2}, {u, y + h}, {u, b}, {x, b}};
}

OrvPPTXImport::DictList OrvPPTXImport::presetGeometry(const std::string& prstIn, const ShapeXfrm& box,
                                                      const CGAffineTransform& t, const std::string& stroke,
                                                      double strokeWidth, const std::string& fill,
                                                      const Adjust& adjust) {
    const std::string prst = resolvePresetName(prstIn);
    const double x = box.x, y = box.y, w = box.w, h = box.h, cx = x + w / 2, cy = y + h / 2;
    const bool axisAligned =
        std::abs(box.rot) < 0.01 && !box.flipH && !box.flipV && std::abs(t.b) < 1e-9 && std::abs(t.c) < 1e-9;
    auto boxObject = [&](const char* type) {
        const CGPoint p1{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
        const CGPoint p2{t.a * (x + w) + t.c * (y + h) + t.tx, t.b * (x + w) + t.d * (y + h) + t.ty};
        Dict d;
        d.set("type", type);
        d.set("x", std::min(p1.x, p2.x));
        d.set("y", std::min(p1.y, p2.y));
        d.set("w", std::abs(p2.x - p1.x));
        d.set("h", std::abs(p2.y - p1.y));
        d.set("color", stroke);
        d.set("size", strokeWidth);
        d.set("fillColor", fill);
        return d;
    };
    auto closed = [&](const std::vector<CGPoint>& local) {
        return DictList{polygonObject(placed(box, t, local), stroke, strokeWidth, true, fill)};
    };
    auto open = [&](const std::vector<CGPoint>& local) {
        return polygonObject(placed(box, t, local), stroke, strokeWidth, false, fill);
    };
    auto maybe = [](std::optional<Dict> d) { return d ? DictList{std::move(*d)} : DictList{}; };

    if (prst == "ellipse" || prst == "circle") {
        if (axisAligned) return {boxObject("ellipse")};
        return {ellipseBezier(box, t, stroke, strokeWidth, fill)};
    }
    if (prst == "flowChartConnector" || prst == "flowChartOffpageConnector")
        return {ellipseBezier(box, t, stroke, strokeWidth, fill)};
    if (prst == "roundRect") return {roundRectBezier(box, t, stroke, strokeWidth, fill, adjust)};
    if (prst == "flowChartTerminator") return {roundRectBezier(box, t, stroke, strokeWidth, fill, {})};
    if (prst == "line" || prst == "straightConnector1") {
        double sx = x, ex = x + w, sy = y, ey = y + h;
        if (box.flipH) std::swap(sx, ex);
        if (box.flipV) std::swap(sy, ey);
        const CGPoint s{t.a * sx + t.c * sy + t.tx, t.b * sx + t.d * sy + t.ty};
        const CGPoint e{t.a * ex + t.c * ey + t.tx, t.b * ex + t.d * ey + t.ty};
        Dict d;
        d.set("type", "line");
        d.set("x", s.x);
        d.set("y", s.y);
        d.set("x2", e.x);
        d.set("y2", e.y);
        d.set("color", stroke == "transparent" ? std::string("#000000") : stroke);
        d.set("size", std::max(strokeWidth, 0.5));
        return {std::move(d)};
    }
    if (prst == "triangle") return closed({{cx, y}, {x + w, y + h}, {x, y + h}});
    if (prst == "rtTriangle") return closed({{x, y}, {x, y + h}, {x + w, y + h}});
    if (prst == "diamond") return closed({{cx, y}, {x + w, cy}, {cx, y + h}, {x, cy}});
    if (prst == "parallelogram") {
        const double o = 0.25 * std::min(w, h);
        return closed({{x + o, y}, {x + w, y}, {x + w - o, y + h}, {x, y + h}});
    }
    if (prst == "trapezoid") {
        const double o = 0.25 * w;
        return closed({{x + o, y}, {x + w - o, y}, {x + w, y + h}, {x, y + h}});
    }
    static const std::map<std::string, int, std::less<>> polygons{{"pentagon", 5}, {"hexagon", 6},  {"heptagon", 7},
                                                                  {"octagon", 8},  {"decagon", 10}, {"dodecagon", 12}};
    if (const auto found = polygons.find(prst); found != polygons.end()) {
        std::vector<CGPoint> local;
        for (int i = 0; i < found->second; ++i) {
            const double a = 2 * kPi * i / found->second - kPi / 2;
            local.push_back({cx + w / 2 * std::cos(a), cy + h / 2 * std::sin(a)});
        }
        return closed(local);
    }
    static const std::map<std::string, int, std::less<>> stars{{"star4", 4},   {"star5", 5},   {"star6", 6},
                                                               {"star7", 7},   {"star8", 8},   {"star10", 10},
                                                               {"star12", 12}, {"star16", 16}, {"star24", 24},
                                                               {"star32", 32}};
    if (const auto found = stars.find(prst); found != stars.end()) {
        std::optional<double> a = adjustValue(adjust, "adj");
        if (!a) a = adjustValue(adjust, "adj1");
        const double q = a ? std::clamp(*a / 50000, 0.01, 0.99) : 0.38196;
        const int k = found->second;
        std::vector<CGPoint> local;
        for (int i = 0; i < 2 * k; ++i) {
            const double angle = i * kPi / k - kPi / 2, r = i % 2 == 0 ? 1 : q;
            local.push_back({cx + r * w / 2 * std::cos(angle), cy + r * h / 2 * std::sin(angle)});
        }
        return closed(local);
    }
    if (prst == "downArrow" || prst == "upArrow" || prst == "leftArrow" || prst == "rightArrow")
        return closed(blockArrowPoints(prst, box, adjust));
    if (prst == "leftBracket") return {open({{x + w, y}, {x, y}, {x, y + h}, {x + w, y + h}})};
    if (prst == "rightBracket") return {open({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
    if (prst == "bracketPair")
        return {open({{x + 0.25 * w, y}, {x, y}, {x, y + h}, {x + 0.25 * w, y + h}}),
                open({{x + 0.75 * w, y}, {x + w, y}, {x + w, y + h}, {x + 0.75 * w, y + h}})};
    if (prst == "leftBrace")
        return {open({{x + w, y}, {cx, y}, {cx, y + 0.45 * h}, {x, cy}, {cx, y + 0.55 * h}, {cx, y + h}, {x + w, y + h}})};
    if (prst == "rightBrace")
        return {open({{x, y}, {cx, y}, {cx, y + 0.45 * h}, {x + w, cy}, {cx, y + 0.55 * h}, {cx, y + h}, {x, y + h}})};
    if (prst == "bracePair") {
        auto side = [&](double f0, double f1, double f2) {
            return open({{x + f0 * w, y},
                         {x + f1 * w, y},
                         {x + f1 * w, y + 0.45 * h},
                         {x + f2 * w, cy},
                         {x + f1 * w, y + 0.55 * h},
                         {x + f1 * w, y + h},
                         {x + f0 * w, y + h}});
        };
        return {side(0.3, 0.12, 0), side(0.7, 0.88, 1)};
    }
    if (prst == "arc" || prst == "pie" || prst == "chord")
        return maybe(arcBezier(prst, box, t, adjust, stroke, strokeWidth, fill));
    if (prst == "blockArc" || prst == "donut" || prst == "noSmoking")
        return maybe(ringArcBezier(prst, box, t, adjust, stroke, strokeWidth, fill));
    if (prst == "heart") return {heartBezier(box, t, stroke, strokeWidth, fill)};
    if (prst == "cloud" || prst == "cloudCallout") return {cloudBezier(box, t, stroke, strokeWidth, fill)};
    if (axisAligned) return {boxObject("rect")};
    return closed({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

std::optional<OrvPPTXImport::DictList> OrvPPTXImport::customGeometry(pugi::xml_node custGeom, const ShapeXfrm& box,
                                                                     const CGAffineTransform& t,
                                                                     const std::string& stroke, double strokeWidth,
                                                                     const std::string& fill) {
    const pugi::xml_node pathList = X::firstChild(custGeom, "pathLst");
    if (!pathList) return std::nullopt;
    DictList out;
    for (const pugi::xml_node path : X::children(pathList, "path")) {
        const double pw = X::numberAttribute(path, "w").value_or(box.w * kEmuPerPoint);
        const double ph = X::numberAttribute(path, "h").value_or(box.h * kEmuPerPoint);
        const double kx = pw != 0 ? box.w / pw : 0, ky = ph != 0 ? box.h / ph : 0;
        const std::string pathFill = X::attribute(path, "fill").value_or("norm") == "none" ? "transparent" : fill;
        const bool stroked = X::attribute(path, "stroke").value_or("1") != "0";
        PathBuilder b{box, t, {}};
        std::vector<CGPoint> points;
        std::optional<CGPoint> current;
        bool curved = false, closedPath = false;
        auto pt = [](pugi::xml_node p) -> std::optional<CGPoint> {
            const auto x = X::numberAttribute(p, "x"), y = X::numberAttribute(p, "y");
            if (!x || !y) return std::nullopt;
            return CGPoint{*x, *y};
        };
        auto bx = [&](double px) { return box.x + px * kx; };
        auto by = [&](double py) { return box.y + py * ky; };
        for (const pugi::xml_node cmd : X::elementChildren(path)) {
            const std::string_view name = X::localName(cmd.name());
            const std::vector<pugi::xml_node> pts = X::children(cmd, "pt");
            if (name == "moveTo" || name == "lnTo") {
                if (name == "lnTo" && !current) continue;
                const std::optional<CGPoint> p = pts.empty() ? std::nullopt : pt(pts[0]);
                if (!p) continue;
                if (name == "moveTo") b.move(bx(p->x), by(p->y));
                else b.line(bx(p->x), by(p->y));
                points.push_back(box.place(bx(p->x), by(p->y), t));
                current = p;
            } else if (name == "cubicBezTo") {
                if (pts.size() < 3 || !current) continue;
                const auto p1 = pt(pts[0]), p2 = pt(pts[1]), p3 = pt(pts[2]);
                if (!p1 || !p2 || !p3) continue;
                b.curve(bx(p1->x), by(p1->y), bx(p2->x), by(p2->y), bx(p3->x), by(p3->y));
                current = p3;
                curved = true;
            } else if (name == "quadBezTo") {
                if (pts.size() < 2 || !current) continue;
                const auto p1 = pt(pts[0]), p2 = pt(pts[1]);
                if (!p1 || !p2) continue;
                const CGPoint c = box.place(bx(p1->x), by(p1->y), t), e = box.place(bx(p2->x), by(p2->y), t);
                Dict q;
                q.set("cmd", "Q");
                q.set("x1", c.x);
                q.set("y1", c.y);
                q.set("x", e.x);
                q.set("y", e.y);
                b.commands.emplace_back(std::move(q));
                current = p2;
                curved = true;
            } else if (name == "arcTo") {
                if (!current) continue;
                const auto wR = X::numberAttribute(cmd, "wR"), hR = X::numberAttribute(cmd, "hR");
                const auto stAng = X::numberAttribute(cmd, "stAng"), swAng = X::numberAttribute(cmd, "swAng");
                if (!wR || !hR || !stAng || !swAng) continue;
                const double a = *stAng / 60000 * kPi / 180, sweep = *swAng / 60000 * kPi / 180;
                const double ccx = current->x - *wR * std::cos(a), ccy = current->y - *hR * std::sin(a);
                // Built in path units, then placed point by point.
                ShapeXfrm unit;
                PathBuilder raw{unit, CGAffineTransform::identity, {}};
                if (!raw.arc(ccx, ccy, *wR, *hR, a, sweep)) continue;
                for (const JSONValue& v : raw.commands) {
                    const JSONObject& c = *v.ifObject();
                    auto n = [&](const char* k) { return *c.find(k)->ifNumber(); };
                    b.curve(bx(n("x1")), by(n("y1")), bx(n("x2")), by(n("y2")), bx(n("x")), by(n("y")));
                }
                current = CGPoint{ccx + *wR * std::cos(a + sweep), ccy + *hR * std::sin(a + sweep)};
                curved = true;
            } else if (name == "close") {
                closedPath = true;
            }
        }
        if (b.commands.size() < 2) continue;
        const std::string color = stroked ? stroke : std::string("transparent");
        const double size = stroked ? strokeWidth : 0;
        if (curved) {
            out.push_back(bezierObject(std::move(b.commands), color, size, closedPath, pathFill));
        } else {
            out.push_back(polygonObject(points, color, size, closedPath, pathFill));
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}
