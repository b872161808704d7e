// The adjust handles of a parametric shape as drawn and hit: turned with the
// object in single precision, hit within a square, and none once the outline
// no longer reads back.

#include "VeziDova/annot/ParametricShapeHandles.h"

#include <gtest/gtest.h>

#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;

TEST(ParametricShapeEdit, NodeEditedShapeHasNoHandlesToHit) {
    Annotation rr = bezierShape("roundrect", BracketGeometry::roundRectOutline(0, 0, 100, 40, 10));
    EXPECT_FALSE(ParametricShapeEdit::handles(rr).empty());
    *(*rr.commands)[3].x += 4;
    EXPECT_TRUE(ParametricShapeEdit::handles(rr).empty());
    EXPECT_FALSE(ParametricShapeEdit::handleHit(rr, 20, 0, 100));
}

TEST(ParametricShapeEdit, HandlesTurnWithTheObject) {
    Annotation block = polygonShape("blockarrow", BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3));
    const auto still = ParametricShapeEdit::handles(block);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[0], (ParametricShapeEdit::PlacedHandle{{0, 30}, "shaft"}));

    // 90 degrees about the centre of the bounds (100, 50), in single precision.
    block.rotation = 90;
    const auto turned = ParametricShapeEdit::handles(block);
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(turned[0].id, "shaft");
    EXPECT_FLOAT_EQ(static_cast<float>(turned[0].position.x), 120.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(turned[0].position.y), -50.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(turned[1].position.x), 150.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(turned[1].position.y), 90.0f);

    // A rotation too small for a float is none.
    block.rotation = 1e-50;
    EXPECT_EQ(ParametricShapeEdit::handles(block), still);
}

TEST(ParametricShapeEdit, HitTestIsASquare) {
    const Annotation block = polygonShape("blockarrow", BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3));
    EXPECT_EQ(ParametricShapeEdit::handleHit(block, 4, 34, 4), "shaft");
    EXPECT_FALSE(ParametricShapeEdit::handleHit(block, 4.1, 30, 4));
    EXPECT_FALSE(ParametricShapeEdit::handleHit(block, 0, 25.9, 4));
    EXPECT_EQ(ParametricShapeEdit::handleHit(block, 137, 3, 4), "head");
    // Overlapping handles resolve to the earlier one.
    EXPECT_EQ(ParametricShapeEdit::handleHit(block, 70, 15, 200), "shaft");
}

}  // namespace
