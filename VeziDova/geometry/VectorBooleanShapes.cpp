/*
 * Turns annotations into geometry that can be tested and joined: rectangles and ellipses become a
 * centre, sizes and the cosine and sine of their rotation, while paths become command lists with
 * the rotation worked into the points. The inside tests undo that rotation for rectangles and
 * ellipses, and count windings over flattened rings for paths. Going the other way, ellipses are
 * rebuilt as cubic arcs, and toBezierAnnotation brings the supported kinds to one closed path
 * form. No state is shared between calls, so geometry built from an annotation has to be rebuilt
 * when that annotation changes.
 */
#include "VeziDova/geometry/VectorBooleanShapes.h"

#include <cctype>
#include <cmath>
#include <numbers>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/shapes/ShapeCenters.h"
#include "base/Uuid.h"

namespace VectorBoolean {

namespace {

// Lets command letters match in either case. An absent letter becomes an empty string, which
// matches no command and so draws nothing.
std::string upper(const std::optional<std::string>& s) {
    std::string out = s.value_or("");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

IdGenerator randomIds() { return [] { return base::randomUuid(); }; }

// Rotates (a, b) and then shifts it to the centre. At a quarter turn cosr is 0 and sinr is 1, so
// (a, 0) lands at (cx, cy + a).
CGPoint EllipseShapeData::place(double a, double b) const { return {cx + cosr * a - sinr * b, cy + sinr * a + cosr * b}; }

CGPoint EllipseShapeData::point(double theta) const {
    return {cx + rx * std::cos(theta) * cosr - ry * std::sin(theta) * sinr,
            cy + rx * std::cos(theta) * sinr + ry * std::sin(theta) * cosr};
}

// The sides keep their sign, which rectContains relies on to refuse negative ones. With x = 0, y =
// 0, w = 4, h = 2 and a quarter turn, the centre is (2, 1) and the corner (0, 0) moves to (3, -1).
RectShapeData rectShapeData(const Annotation& a) {
    RectShapeData r;
    r.x = a.xValue();
    r.y = a.yValue();
    r.w = a.wValue();
    r.h = a.hValue();
    const double angle = radians(a.rotationValue());
    r.cx = r.x + r.w * 0.5;
    r.cy = r.y + r.h * 0.5;
    r.cosr = std::cos(angle);
    r.sinr = std::sin(angle);
    r.corners = {CGPoint(r.x, r.y), CGPoint(r.x + r.w, r.y), CGPoint(r.x + r.w, r.y + r.h), CGPoint(r.x, r.y + r.h)};
    if (angle != 0) {
        for (CGPoint& p : r.corners) {
            const double dx = p.x - r.cx, dy = p.y - r.cy;
            p = {r.cx + dx * r.cosr - dy * r.sinr, r.cy + dx * r.sinr + dy * r.cosr};
        }
    }
    return r;
}

// A negative width or height still gives the right centre, and the absolute value makes the radii
// usable, so a mirrored box holds the same ellipse, unlike a rectangle with a negative side.
EllipseShapeData ellipseShapeData(const Annotation& a) {
    EllipseShapeData e;
    e.cx = a.xValue() + a.wValue() * 0.5;
    e.cy = a.yValue() + a.hValue() * 0.5;
    e.rx = std::abs(a.wValue() * 0.5);
    e.ry = std::abs(a.hValue() * 0.5);
    e.rot = radians(a.rotationValue());
    e.cosr = std::cos(e.rot);
    e.sinr = std::sin(e.rot);
    return e;
}

// Turns the point back into the rectangle's own axes and compares it with the half sides. A zero
// side passes the first check and still holds a strip 1e-6 wide on either side of its line.
bool rectContains(const RectShapeData& r, CGPoint p) {
    if (r.w < 0 || r.h < 0) return false;
    const double dx = p.x - r.cx, dy = p.y - r.cy;
    const double u = dx * r.cosr + dy * r.sinr;
    const double v = dy * r.cosr - dx * r.sinr;
    return -r.w / 2 - 1e-6 <= u && u <= r.w / 2 + 1e-6 && -r.h / 2 - 1e-6 <= v && v <= r.h / 2 + 1e-6;
}

bool ellipseContains(const EllipseShapeData& e, CGPoint p) {
    // Keeps the divisions by the radii below defined.
    if (e.rx == 0 || e.ry == 0) return false;
    const double dx = p.x - e.cx, dy = p.y - e.cy;
    const double u = dx * e.cosr + dy * e.sinr;
    const double v = dy * e.cosr - dx * e.sinr;
    // The tolerance applies to the squared radius, so it grows with the ellipse: about 0.0005 at a
    // radius of 1000.
    return (u / e.rx) * (u / e.rx) + (v / e.ry) * (v / e.ry) <= 1.000001;
}

bool polygonContains(CGPoint p, const std::vector<CGPoint>& polygon) { return PolygonMath::windingNumber(polygon, p) != 0; }

// A hole wound against its outer ring cancels it (1 - 1 = 0, outside); one wound the same way adds
// up to 2 and stays filled.
bool ringsContain(CGPoint p, const std::vector<std::vector<CGPoint>>& rings) {
    int winding = 0;
    for (const std::vector<CGPoint>& ring : rings) winding += PolygonMath::windingNumber(ring, p);
    return winding != 0;
}

// Rebuilds the geometry on every call, which for a path means flattening all its curves again;
// prepare the data once when testing many points.
bool shapeContains(const Annotation& a, CGPoint p) {
    if (a.type == "rect") return rectContains(rectShapeData(a), p);
    if (a.type == "ellipse") return ellipseContains(ellipseShapeData(a), p);
    if (a.type == "bezier") return ringsContain(p, bezierRings(a));
    return false;
}

// The result already includes the rotation, so it must not be turned again. Commands without a
// centre come back unturned.
std::vector<BezierCmd2> rotatedCommands(const Annotation& a) {
    std::vector<BezierCmd2> commands = a.commands.value_or(std::vector<BezierCmd2>{});
    if (!a.rotation || *a.rotation == 0) return commands;
    const std::optional<CGPoint> c = bezierCommandsCenter(commands);
    if (!c) return commands;
    const double angle = radians(*a.rotation);
    const double cs = std::cos(angle), sn = std::sin(angle);
    auto turn = [&](std::optional<double>& x, std::optional<double>& y) {
        if (!x || !y) return;
        // Both offsets are taken before x is overwritten, since the new y needs the old x as well.
        const double dx = *x - c->x, dy = *y - c->y;
        x = c->x + dx * cs - dy * sn;
        y = c->y + dx * sn + dy * cs;
    };
    for (BezierCmd2& cmd : commands) {
        turn(cmd.x, cmd.y);
        const std::string name = upper(cmd.cmd);
        if (name == "C" || name == "Q") turn(cmd.x1, cmd.y1);
        if (name == "C") turn(cmd.x2, cmd.y2);
    }
    return commands;
}

// Runs all subpaths together into one point list; use bezierRings where holes matter. Commands
// other than M, L, C and Q add no point.
std::vector<CGPoint> bezierPolygon(const Annotation& a) {
    std::vector<CGPoint> out;
    CGPoint cur(0, 0);
    for (const BezierCmd2& c : rotatedCommands(a)) {
        const std::string name = upper(c.cmd);
        const CGPoint end(c.x.value_or(0), c.y.value_or(0));
        if (name == "M" || name == "L") {
            out.push_back(end);
            cur = end;
        } else if (name == "C") {
            const CGPoint c1(c.x1.value_or(0), c.y1.value_or(0)), c2(c.x2.value_or(0), c.y2.value_or(0));
            // Starts at k = 1 because the curve's start was emitted by the command before; k = 16
            // gives t = 1, the end point.
            for (int k = 1; k <= 16; ++k) out.push_back(PolygonMath::cubicPoint(cur, c1, c2, end, k / 16.0));
            cur = end;
        } else if (name == "Q") {
            const CGPoint q(c.x1.value_or(0), c.y1.value_or(0));
            for (int k = 1; k <= 16; ++k) out.push_back(PolygonMath::quadPoint(cur, q, end, k / 16.0));
            cur = end;
        }
    }
    return out;
}

std::vector<std::vector<CGPoint>> bezierRings(const Annotation& a) {
    std::vector<std::vector<CGPoint>> rings;
    std::vector<CGPoint> ring;
    CGPoint cur(0, 0);
    for (const BezierCmd2& c : rotatedCommands(a)) {
        const std::string name = upper(c.cmd);
        const CGPoint end(c.x.value_or(0), c.y.value_or(0));
        if (name == "M") {
            if (!ring.empty()) rings.push_back(std::move(ring));
            ring = {end};
            cur = end;
        } else if (name == "L") {
            ring.push_back(end);
            cur = end;
        } else if (name == "C") {
            const CGPoint c1(c.x1.value_or(0), c.y1.value_or(0)), c2(c.x2.value_or(0), c.y2.value_or(0));
            for (int k = 1; k <= 16; ++k) ring.push_back(PolygonMath::cubicPoint(cur, c1, c2, end, k / 16.0));
            cur = end;
        } else if (name == "Q") {
            const CGPoint q(c.x1.value_or(0), c.y1.value_or(0));
            for (int k = 1; k <= 16; ++k) ring.push_back(PolygonMath::quadPoint(cur, q, end, k / 16.0));
            cur = end;
        }
    }
    // The last ring has no following "M" to store it.
    if (!ring.empty()) rings.push_back(std::move(ring));
    return rings;
}

bool rectEllipseRegionUnion(const RectShapeData& r, const EllipseShapeData& e, CGPoint p) {
    return rectContains(r, p) || ellipseContains(e, p);
}
// Outline points count as inside, so a point on the ellipse's edge falls to the shared region and
// not to this one. The three regions other than the union never overlap and together make up the
// union.
bool rectEllipseRegionRectOnly(const RectShapeData& r, const EllipseShapeData& e, CGPoint p) {
    return rectContains(r, p) && !ellipseContains(e, p);
}
bool rectEllipseRegionBoth(const RectShapeData& r, const EllipseShapeData& e, CGPoint p) {
    return rectContains(r, p) && ellipseContains(e, p);
}
bool rectEllipseRegionEllipseOnly(const RectShapeData& r, const EllipseShapeData& e, CGPoint p) {
    return ellipseContains(e, p) && !rectContains(r, p);
}

std::vector<BezierCmd2> ellipseArcCommands(const EllipseShapeData& e, double a0, double a1) {
    const double span = std::abs(a1 - a0);
    // A sweep that is not finite (or absurdly long) has no arc to draw.
    if (!(span <= 1e6)) return {};
    // A sweep of 3 radians gives ceil(1.91) = 2 curves of 1.5 each. A zero sweep still gives one
    // curve, with its points all in one place. The limit above also keeps the cast within int.
    const int n = std::max(1, static_cast<int>(std::ceil(span / (std::numbers::pi / 2))));
    std::vector<BezierCmd2> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Both angles are computed from a0 instead of being accumulated, so one curve's t1 is
        // exactly the next one's t0 and the joints meet.
        const double t0 = a0 + i * (a1 - a0) / n;
        const double t1 = a0 + (i + 1) * (a1 - a0) / n;
        // Handle length along the tangent for a unit circle: about 0.5523 for a quarter turn. It
        // turns negative when a1 is below a0, which points the handles along the reversed sweep.
        const double k = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
        const CGPoint c1 = e.place(e.rx * (std::cos(t0) - k * std::sin(t0)), e.ry * (std::sin(t0) + k * std::cos(t0)));
        const CGPoint c2 = e.place(e.rx * (std::cos(t1) + k * std::sin(t1)), e.ry * (std::sin(t1) - k * std::cos(t1)));
        const CGPoint end = e.place(e.rx * std::cos(t1), e.ry * std::sin(t1));
        out.push_back({"C", end.x, end.y, c1.x, c1.y, c2.x, c2.y});
    }
    return out;
}

Annotation closedBezier(const std::string& color, double size, std::vector<BezierCmd2> commands,
                        std::vector<BezierNode> nodes) {
    Annotation out;
    out.type = "bezier";
    out.color = color;
    out.size = size;
    out.fillColor = "transparent";
    out.closed = true;
    out.commands = std::move(commands);
    out.nodes = std::move(nodes);
    return out;
}

// For an unrotated box at the origin, 4 wide and 2 high, the nodes are (4, 1), (2, 2), (0, 1) and
// (2, 0), up to rounding. The arcs leave out their start point, so the "M" has to supply it.
Annotation ellipseToBezier(const Annotation& ellipse, const std::string& color, double size) {
    const EllipseShapeData e = ellipseShapeData(ellipse);
    const double pi = std::numbers::pi;
    std::vector<BezierCmd2> commands;
    const CGPoint start = e.point(0);
    commands.push_back({"M", start.x, start.y, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const double quarters[5] = {0, pi / 2, pi, 3 * pi / 2, 2 * pi};
    for (int q = 0; q < 4; ++q) {
        for (BezierCmd2& c : ellipseArcCommands(e, quarters[q], quarters[q + 1])) commands.push_back(std::move(c));
    }
    std::vector<BezierNode> nodes;
    for (int q = 0; q < 4; ++q) {
        const CGPoint p = e.point(quarters[q]);
        nodes.push_back({p.x, p.y, "smooth", std::nullopt, std::nullopt});
    }
    return closedBezier(color, size, std::move(commands), std::move(nodes));
}

// Where the rotation ends up depends on the kind. A path is copied with its rotation and other
// fields, and a rectangle gets unturned points plus the rotation field. An ellipse has the
// rotation in its points, so setting the field too would turn it twice.
std::optional<Annotation> toBezierAnnotation(const Annotation& a, const ShapeConversion::Style& style,
                                             const IdGenerator& newId) {
    if (!a.type) return std::nullopt;
    const std::string& type = *a.type;
    if (type == "bezier") {
        Annotation out = a;
        out.id = newId();
        out.color = style.color;
        out.size = style.size;
        out.fillColor = "transparent";
        out.closed = true;
        return out;
    }
    if (type == "rect") {
        BezierOutline outline = ShapeConversion::roundRectNodes(a.xValue(), a.yValue(), a.wValue(), a.hValue(), 0);
        Annotation out = closedBezier(style.color, style.size, std::move(outline.commands), std::move(outline.nodes));
        out.id = newId();
        out.rotation = a.rotation;
        return out;
    }
    if (type == "ellipse") {
        Annotation out = ellipseToBezier(a, style.color, style.size);
        out.id = newId();
        return out;
    }
    if (type == "polygon") {
        std::optional<Annotation> out = ShapeConversion::polygonToBezier(a, style);
        // An identifier is drawn only when the conversion gave a result.
        if (out) out->id = newId();
        return out;
    }
    return std::nullopt;
}

}  // namespace VectorBoolean
