/*
 * Builders turn short literals into commands, nodes and Annotation objects, and the expect
 * functions hold a result against the wanted values. They check list sizes first and then walk
 * both lists by index. An optional coordinate that is absent stays distinct from 0 on both sides.
 * A fatal check ends just the helper it stands in, so the calling test runs on after it.
 */
#pragma once
// Short ways to write path commands, nodes and points in the shape tests, and
// comparisons that say which command or coordinate differs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/shapes/BezierNodeBuilder.h"
#include "geometry2d/CoreGraphics.h"

namespace ShapeTest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The control fields stay absent, not 0, so a result that carries control points on a move or line
// fails in expectNear even when they are 0.
inline BezierCmd2 M(double x, double y) { return {"M", x, y, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }
inline BezierCmd2 L(double x, double y) { return {"L", x, y, std::nullopt, std::nullopt, std::nullopt, std::nullopt}; }
// The end point comes first, unlike SVG path text: "C 1 2 3 4 5 6" is written C(5, 6, 1, 2, 3, 4).
inline BezierCmd2 C(double x, double y, double x1, double y1, double x2, double y2) { return {"C", x, y, x1, y1, x2, y2}; }

inline BezierNode node(double x, double y, std::optional<std::string> mode = std::nullopt,
                       std::optional<std::vector<double>> in = std::nullopt,
                       std::optional<std::vector<double>> out = std::nullopt) {
    return {x, y, std::move(mode), std::move(in), std::move(out)};
}

// A parametric shape object: its kind and outline, stored as the given type.
inline Annotation polygonShape(const char* kind, std::vector<std::vector<double>> points,
                               const char* type = "polygon") {
    Annotation a;
    a.type = type;
    a.shapeKind = kind;
    a.closed = true;
    a.points = std::move(points);
    return a;
}

// Unlike polygonShape, this leaves closed at its default.
inline Annotation bezierShape(const char* kind, std::vector<BezierCmd2> commands, const char* type = "bezier") {
    Annotation a;
    a.type = type;
    a.shapeKind = kind;
    a.commands = std::move(commands);
    return a;
}

inline Annotation bezierShape(const char* kind, const BezierOutline& outline) {
    Annotation a = bezierShape(kind, outline.commands);
    a.nodes = outline.nodes;
    return a;
}

inline std::vector<std::vector<double>> pointList(const std::vector<CGPoint>& points) {
    std::vector<std::vector<double>> out;
    for (const CGPoint& p : points) out.push_back({p.x, p.y});
    return out;
}

// std::to_string keeps six decimals, so values 1e-8 apart can read the same here although they
// fail a tolerance of 1e-9.
inline std::string describe(const std::optional<double>& v) { return v ? std::to_string(*v) : "absent"; }

inline std::string describe(const BezierCmd2& c) {
    return c.cmd.value_or("?") + " (" + describe(c.x) + ", " + describe(c.y) + ") c1 (" + describe(c.x1) + ", " +
           describe(c.y1) + ") c2 (" + describe(c.x2) + ", " + describe(c.y2) + ")";
}

inline void expectNear(const std::optional<double>& got, const std::optional<double>& want, double tol,
                       const std::string& what) {
    // Stopping here keeps *want from being read when just got holds a value.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (got) {
        // NaN on either side fails, even against NaN, because the difference is then never within
        // tol.
        EXPECT_NEAR(*got, *want, tol) << what;
    }
}

// Same letters, same present fields, every coordinate within tol.
inline void expectCommandsNear(const std::vector<BezierCmd2>& got, const std::vector<BezierCmd2>& want,
                               double tol = 1e-9) {
    // The loop indexes want by the size of got, so unequal lengths must end the comparison first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string what = "command " + std::to_string(i) + ": got " + describe(got[i]) + ", want " +
                                 describe(want[i]);
        EXPECT_EQ(got[i].cmd, want[i].cmd) << what;
        expectNear(got[i].x, want[i].x, tol, what);
        expectNear(got[i].y, want[i].y, tol, what);
        expectNear(got[i].x1, want[i].x1, tol, what);
        expectNear(got[i].y1, want[i].y1, tol, what);
        expectNear(got[i].x2, want[i].x2, tol, what);
        expectNear(got[i].y2, want[i].y2, tol, what);
    }
}

inline void expectPointsNear(const std::vector<std::vector<double>>& got, const std::vector<CGPoint>& want,
                             double tol = 1e-9) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Numbers after the first two in a point are not compared.
        ASSERT_GE(got[i].size(), 2u) << "point " << i;
        EXPECT_NEAR(got[i][0], want[i].x, tol) << "point " << i;
        EXPECT_NEAR(got[i][1], want[i].y, tol) << "point " << i;
    }
}

// Every present coordinate of every command is finite.
inline bool allFinite(const std::vector<BezierCmd2>& commands) {
    // Absent coordinates are skipped and an empty list passes, so true does not show that there
    // were commands.
    for (const BezierCmd2& c : commands)
        for (const std::optional<double>* v : {&c.x, &c.y, &c.x1, &c.y1, &c.x2, &c.y2})
            if (*v && !std::isfinite(**v)) return false;
    return true;
}

}  // namespace ShapeTest
