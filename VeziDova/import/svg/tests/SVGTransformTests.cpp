/*
 * Checks how SVG transform attribute text becomes a matrix, both by its components and by where it
 * sends points. Strings go through parse, and the result is compared with a tolerance or handed to
 * apply with a sample point. Argument-count rules are tested on make directly, without the text
 * parser in between. The cases are tables, so a new one is usually a new row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

#include "VeziDova/import/svg/SVGTransform.h"

namespace {

// Compares a, b, c, d, tx, ty in that order, so "component 4" in a failure means tx. The tolerance
// is needed because the sine and cosine of a right angle are not exact in floating point.
void expectNear(const CGAffineTransform& got, const CGAffineTransform& want, std::string_view what) {
    const double g[] = {got.a, got.b, got.c, got.d, got.tx, got.ty};
    const double w[] = {want.a, want.b, want.c, want.d, want.tx, want.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-12) << what << " component " << i;
}

// Unusable input costs only the function it belongs to. A stray number voids the function after
// it: "5 translate(3 4)" gives identity, while "translate(3 4) 7 scale(2)" keeps just the
// translate.
TEST(SVGTransform, TransformLists) {
    const double r = std::sqrt(0.5);
    const double t30 = std::tan(30 * 3.141592653589793 / 180);
    struct Case {
        std::optional<std::string_view> value;
        CGAffineTransform expected;
    };
    const Case cases[] = {
        {std::nullopt, CGAffineTransform::identity},
        {"", CGAffineTransform::identity},
        {"   \t", CGAffineTransform::identity},
        {"translate(10)", {1, 0, 0, 1, 10, 0}},
        {"translate(10,20)", {1, 0, 0, 1, 10, 20}},
        {"scale(2)", {2, 0, 0, 2, 0, 0}},
        {"scale(2 -3)", {2, 0, 0, -3, 0, 0}},
        {"rotate(90)", {0, 1, -1, 0, 0, 0}},
        {"rotate(45)", {r, r, -r, r, 0, 0}},
        {"rotate(90, 10)", {0, 1, -1, 0, 0, 0}},  // two numbers: about the origin
        {"rotate(90 10 10)", {0, 1, -1, 0, 20, 0}},
        {"skewX(30)", {1, 0, t30, 1, 0, 0}},
        {"skewY(30)", {1, t30, 0, 1, 0, 0}},
        {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
        {"matrix(1,0,0,1,5)", CGAffineTransform::identity},  // five numbers: skipped
        {"translate(1e1, 0)", {1, 0, 0, 1, 10, 0}},
        {"translate(10px 20px)", CGAffineTransform::identity},
        {"translate(10px 20)", {1, 0, 0, 1, 20, 0}},  // the unusable piece is dropped, the rest keep their order
        {"translate(1e999 5)", {1, 0, 0, 1, 5, 0}},
        {"foo(1) translate(3 4)", {1, 0, 0, 1, 3, 4}},
        {"Translate(3 4)", CGAffineTransform::identity},
        {"5 translate(3 4)", CGAffineTransform::identity},
        {"translate(3 4) 7 scale(2)", {1, 0, 0, 1, 3, 4}},
        {"translate(3 4", {1, 0, 0, 1, 3, 4}},
        {"translate (3 4)", {1, 0, 0, 1, 3, 4}},
        {"translate(3 4) scale", {1, 0, 0, 1, 3, 4}},
        {"translate(1,2),,scale(2)", {2, 0, 0, 2, 1, 2}},
        {"\xc3\xa9(1) translate(3 4)", {1, 0, 0, 1, 3, 4}},  // a name of other letters is skipped like any unknown one
    };
    for (const Case& c : cases) {
        // An absent attribute has no text to print, so failures show a label in its place.
        const std::string_view v = c.value ? *c.value : "(absent)";
        expectNear(SVGTransform::parse(c.value), c.expected, v);
    }
}

// Worked on (1,1): "translate(10,20) scale(2)" scales to (2,2) and then moves to (12,22). In the
// third row the scale gives (2,1), the rotation (-1,2) and the translate (4,7).
TEST(SVGTransform, RightmostFunctionAppliesFirst) {
    struct Case {
        std::string_view value;
        double x, y;
    };
    const Case cases[] = {
        {"translate(10,20) scale(2)", 12, 22},
        {"scale(2) translate(10,20)", 22, 42},
        {"translate(5 5) rotate(90) scale(2 1)", 4, 7},
        {"matrix(2 0 0 2 0 0) translate(1 1) skewX(45)", 6, 4},
    };
    for (const Case& c : cases) {
        const CGPoint p = SVGTransform::apply(SVGTransform::parse(c.value), 1, 1);
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.value;
        EXPECT_NEAR(p.y, c.y, 1e-12) << c.value;
    }
    // A rotation about a point keeps that point in place.
    const CGAffineTransform about = SVGTransform::parse("rotate(90 10 10)");
    // The matrix is {0, 1, -1, 0, 20, 0}, so x becomes 20 - y and y becomes the old x: (20,10)
    // lands on (10,20).
    const CGPoint moved = SVGTransform::apply(about, 20, 10);
    EXPECT_NEAR(moved.x, 10, 1e-12);
    EXPECT_NEAR(moved.y, 20, 1e-12);
    const CGPoint centre = SVGTransform::apply(about, 10, 10);
    EXPECT_NEAR(centre.x, 10, 1e-12);
    EXPECT_NEAR(centre.y, 10, 1e-12);
}

// Too few numbers or an unknown name yield nullopt, while surplus numbers are ignored.
TEST(SVGTransform, MakeNeedsItsArguments) {
    for (const std::string_view name : {"translate", "scale", "rotate", "skewX", "skewY", "matrix"})
        EXPECT_EQ(SVGTransform::make(name, {}), std::nullopt) << name;
    EXPECT_EQ(SVGTransform::make("matrix", {1, 2, 3, 4, 5}), std::nullopt);
    // Exact equality works here because the numbers are taken over without trigonometry.
    EXPECT_EQ(SVGTransform::make("matrix", {1, 2, 3, 4, 5, 6, 7}), CGAffineTransform(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(SVGTransform::make("shear", {1}), std::nullopt);
    EXPECT_EQ(SVGTransform::make("translate", {1, 2, 3}), CGAffineTransform::translation(1, 2));
}

}  // namespace
