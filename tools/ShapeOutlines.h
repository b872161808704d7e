#pragma once
// The outline of a vector shape as polygons on the page, for checking and
// showing the results of the vector booleans: rotation applied, every curve
// cut into a fixed number of chords. Rectangles give their corners,
// ellipses the four cubic quarters the booleans draw them with, paths one
// ring per "M".

#include <cctype>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/geometry/PolygonMath.h"
#include "VeziDova/geometry/VectorBooleanShapes.h"
#include "VeziDova/layout/ShapeCenters.h"

namespace ShapeOutlines {

using Ring = std::vector<CGPoint>;

inline std::vector<Ring> pathRings(const std::vector<BezierCmd2>& commands, int chordsPerCurve) {
    std::vector<Ring> rings;
    Ring ring;
    CGPoint cur(0, 0);
    for (const BezierCmd2& c : commands) {
        std::string name = c.cmd.value_or("");
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const CGPoint end(c.x.value_or(0), c.y.value_or(0));
        if (name == "M") {
            if (ring.size() >= 3) rings.push_back(ring);
            ring = {end};
        } else if (name == "L") {
            ring.push_back(end);
        } else if (name == "C" || name == "Q") {
            const CGPoint q(c.x1.value_or(0), c.y1.value_or(0));
            CGPoint c1 = q, c2(c.x2.value_or(0), c.y2.value_or(0));
            if (name == "Q") {
                c1 = {cur.x + 2.0 / 3 * (q.x - cur.x), cur.y + 2.0 / 3 * (q.y - cur.y)};
                c2 = {end.x + 2.0 / 3 * (q.x - end.x), end.y + 2.0 / 3 * (q.y - end.y)};
            }
            // A curve whose controls sit on its ends is a straight line.
            const bool straight = c1 == cur && c2 == end;
            for (int k = straight ? chordsPerCurve : 1; k <= chordsPerCurve; ++k) {
                ring.push_back(PolygonMath::cubicPoint(cur, c1, c2, end, static_cast<double>(k) / chordsPerCurve));
            }
        } else {
            continue;
        }
        cur = end;
    }
    if (ring.size() >= 3) rings.push_back(ring);
    return rings;
}

inline std::vector<Ring> outline(const Annotation& a, int chordsPerCurve = 64) {
    if (a.type == "rect") {
        const auto r = VectorBoolean::rectShapeData(a);
        return {Ring(r.corners.begin(), r.corners.end())};
    }
    if (a.type == "ellipse") {
        return pathRings(*VectorBoolean::ellipseToBezier(a, "", 1).commands, chordsPerCurve);
    }
    if (a.type == "polygon") {
        Ring ring;
        if (!a.points) return {};
        for (const std::vector<double>& p : *a.points) {
            if (p.size() >= 2) ring.emplace_back(p[0], p[1]);
        }
        if (a.rotation && *a.rotation != 0) {
            if (const auto c = polygonPointsCenter(*a.points)) {
                const double t = *a.rotation * std::numbers::pi / 180, cs = std::cos(t), sn = std::sin(t);
                for (CGPoint& p : ring) {
                    const double dx = p.x - c->x, dy = p.y - c->y;
                    p = {c->x + cs * dx - sn * dy, c->y + sn * dx + cs * dy};
                }
            }
        }
        if (ring.size() < 3) return {};
        return {ring};
    }
    if (a.type == "bezier") return pathRings(VectorBoolean::rotatedCommands(a), chordsPerCurve);
    return {};
}

// Σ of the shoelace areas of the rings (clockwise on the page counts
// positive).
inline double shoelaceArea(const std::vector<Ring>& rings) {
    double area = 0;
    for (const Ring& r : rings) area += PolygonMath::signedArea(r);
    return area;
}

}  // namespace ShapeOutlines
