#pragma once
// Stored gradients written short, and resolved over the one box the gradient
// tests use: 100 × 50 at the origin, on a page 200 high.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "VeziDova/annot/ResolvedGradient.h"
#include "VeziDova/model/Gradient.h"

namespace gradienttest {

using RG = PDFGradientBuilder::ResolvedGradient;

inline GradientStop stop(double pos, const char* color, std::optional<double> opacity = std::nullopt) {
    GradientStop s;
    s.pos = pos;
    s.color = color;
    s.opacity = opacity;
    return s;
}

inline Gradient linear(std::vector<GradientStop> stops, std::optional<double> angle = std::nullopt) {
    Gradient g;
    g.angle = angle;
    g.stops = std::move(stops);
    return g;
}

inline RG resolved(const Gradient& g, double rotation = 0) {
    auto r = PDFGradientBuilder::resolve(g, 0, 0, 100, 50, rotation, 200);
    EXPECT_TRUE(r.has_value());
    return r.value_or(RG{});
}

}  // namespace gradienttest
