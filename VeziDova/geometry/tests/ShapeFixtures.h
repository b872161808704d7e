/*
 * Builds Annotation values in one expression, setting only the geometry, the type and, for
 * polygons and paths, the closed flag. Stroke, fill, size and id stay as a new Annotation has
 * them, so tests add those themselves. The path command builders produce the entries that bezier()
 * takes.
 */
#pragma once
// Small builders of the layout shapes the geometry tests feed in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/Annotation.h"

namespace ShapeFixtures {

// The type is not checked, so tests can also build kinds that the booleans refuse. An absent
// rotation stays distinct from 0.
inline Annotation box(const std::string& type, double x, double y, double w, double h,
                      std::optional<double> rotation = std::nullopt) {
    Annotation a;
    a.type = type;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.rotation = rotation;
    return a;
}

inline Annotation rect(double x, double y, double w, double h, std::optional<double> rotation = std::nullopt) {
    return box("rect", x, y, w, h, rotation);
}

inline Annotation ellipse(double x, double y, double w, double h, std::optional<double> rotation = std::nullopt) {
    return box("ellipse", x, y, w, h, rotation);
}

// Points are plain number lists, so a test can pass malformed ones such as {5}.
inline Annotation polygon(std::vector<std::vector<double>> points, bool closed = true) {
    Annotation a;
    a.type = "polygon";
    a.points = std::move(points);
    a.closed = closed;
    return a;
}

inline BezierCmd2 move(double x, double y) { return {"M", x, y, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }
inline BezierCmd2 line(double x, double y) { return {"L", x, y, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }
// Takes the control points first, but BezierCmd2 stores the end point first. All are doubles, so a
// mixed-up order would still compile.
inline BezierCmd2 cubic(double x1, double y1, double x2, double y2, double x, double y) {
    return {"C", x, y, x1, y1, x2, y2};
}
inline BezierCmd2 quad(double x1, double y1, double x, double y) {
    return {"Q", x, y, x1, y1, std::nullopt, std::nullopt};
}

inline Annotation bezier(std::vector<BezierCmd2> commands, bool closed = true) {
    Annotation a;
    a.type = "bezier";
    a.commands = std::move(commands);
    a.closed = closed;
    return a;
}

}  // namespace ShapeFixtures
