// The shape kinds with their toolbar names, refitting a resized shape, the
// adjust handles of each kind, and the edit edge band.

#include "VeziDova/shapes/ParametricShape.h"

#include <gtest/gtest.h>

#include "base/AppLocalization.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/EditEdgeBand.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"
#include "VeziDova/shapes/tests/ShapeTestSupport.h"

namespace {

using namespace ShapeTest;
using ParametricShapeEdit::HandleSpec;

// Builds annotations from the geometry outlines, applies one shape operation and reads the
// parameters back with the matching geometry, so most expectations are parameters and not raw
// coordinates. A shape counts as parametric while its points or commands still fit its kind;
// refitting and handles both depend on that read-back. The language override is shared static
// state: the fixture changes it and clears it after the test, which keeps a forced language out of
// later tests.
class LocalizationMode : public ::testing::Test {
protected:
    void use(bool japanese) {
        // The override is written before the reset, so text looked up afterwards is resolved under
        // the new language.
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        // An empty override is not the same as false: false still forces English, as the second
        // half of the names test relies on.
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
    }
};

TEST(ParametricShapeKinds, ToolbarOrderAndPolygonKinds) {
    // The order is part of the contract: the names test pairs its lists with this one by index.
    EXPECT_EQ(ParametricShape::allKinds(),
              (std::vector<std::string>{"blockarrow", "doublearrow", "bentarrow", "elbowarrow", "uturnarrow",
                                        "roundrect", "bracket", "brace"}));
    // The bent and U-turn arrows are absent although they are arrows, because their outlines are
    // Bézier paths.
    EXPECT_EQ(ParametricShape::polygonKinds(), (std::set<std::string, std::less<>>{"blockarrow", "doublearrow",
                                                                                    "elbowarrow"}));
    // Compares addresses, not contents: each call must return a reference to the same list, so
    // references to its elements outlive the call.
    EXPECT_EQ(&ParametricShape::allKinds(), &ParametricShape::allKinds());  // built once
}

TEST_F(LocalizationMode, NamesAndTooltipsInBothLanguages) {
    use(true);
    // Runs parallel to allKinds(). The loop ends at this list's size, so a new kind needs its name
    // here at the same index.
    const std::vector<std::string> japanese{"ブロック矢印", "両側ブロック矢印", "曲がった矢印", "直角の曲がった矢印",
                                            "Uターン矢印",  "角丸四角形",       "大括弧 [",     "中括弧 {"};
    for (size_t i = 0; i < japanese.size(); ++i) {
        const std::string& kind = ParametricShape::allKinds()[i];
        EXPECT_EQ(ParametricShape::displayName(kind), japanese[i]);
        // Every tooltip opens with its name and says how to adjust the shape.
        const std::string tip = ParametricShape::toolTip(kind);
        // rfind with start 0 can match only at the beginning, so a result of 0 means "starts with"
        // and anything else is npos.
        EXPECT_EQ(tip.rfind(japanese[i] + "（ドラッグで描く／黄色ハンドルで", 0), 0u) << tip;
    }
    // An empty or unknown kind falls back to the first kind, for names and tooltips alike.
    EXPECT_EQ(ParametricShape::displayName(""), "ブロック矢印");
    EXPECT_EQ(ParametricShape::displayName("star"), "ブロック矢印");
    EXPECT_EQ(ParametricShape::toolTip("star"), ParametricShape::toolTip("blockarrow"));

    // Switching within one test also shows that no text from the Japanese half is kept after the
    // reset.
    use(false);
    const std::vector<std::string> english{"Block arrow", "Double block arrow", "Bent arrow",    "Elbow arrow",
                                           "U-turn arrow", "Rounded rectangle", "Square bracket [", "Curly brace {"};
    for (size_t i = 0; i < english.size(); ++i) {
        const std::string& kind = ParametricShape::allKinds()[i];
        EXPECT_EQ(ParametricShape::displayName(kind), english[i]);
        EXPECT_EQ(ParametricShape::toolTip(kind).rfind(english[i] + " (drag to draw; ", 0), 0u);
    }
}

TEST(ParametricShapeRefit, PolygonArrows) {
    // Fractions stay: the shaft of a block arrow flattened to half height is
    // half as thick.
    Annotation block = polygonShape("blockarrow", BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3));
    // The arguments are the new origin, the old size and then the new size. The 40-unit shaft
    // becomes 0.4 × 50 = 20 and the 60-unit head 0.3 × 400 = 120.
    ASSERT_TRUE(ParametricShape::refit(block, 10, 20, 200, 100, 400, 50));
    EXPECT_EQ(BlockArrowGeometry::params(block), (BlockArrowGeometry::Params{10, 20, 400, 50, 0.4, 0.3}));

    Annotation dbl = polygonShape("doublearrow", DoubleArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3));
    // The sides change in opposite directions, yet both fractions hold: each head is now 30 long
    // and the shaft 120 thick.
    ASSERT_TRUE(ParametricShape::refit(dbl, 0, 0, 200, 100, 100, 300));
    EXPECT_EQ(DoubleArrowGeometry::params(dbl), (DoubleArrowGeometry::Params{0, 0, 100, 300, 0.4, 0.3}));

    // Elbow lengths scale with their side.
    Annotation elbow = polygonShape("elbowarrow", ElbowArrowGeometry::outline(10, 5, 100, 80, 12, 20, 30));
    ASSERT_TRUE(ParametricShape::refit(elbow, 10, 5, 100, 80, 200, 160));
    EXPECT_EQ(ElbowArrowGeometry::params(elbow), (ElbowArrowGeometry::Params{10, 5, 200, 160, 24, 40, 60}));

    // An old width of 0 counts as 0.01: the head length grows 100 × W times
    // and the outline clamps it to the room the frame leaves.
    Annotation zero = polygonShape("elbowarrow", ElbowArrowGeometry::outline(0, 0, 100, 80, 12, 20, 30));
    ASSERT_TRUE(ParametricShape::refit(zero, 0, 0, 0, 80, 100, 80));
    // 30 × 100 / 0.01 asks for 300000; the room left is 100 − 12 = 88. So the thickness kept its
    // 12 and did not grow with the width.
    EXPECT_EQ(ElbowArrowGeometry::params(zero)->headLength, 88);
}

TEST(ParametricShapeRefit, CurvedArrows) {
    Annotation bent = bezierShape("bentarrow", BentArrowGeometry::outline(0, 0, 100, 80, 20, 30, 25, 30));
    // Both sides double, so each of the four lengths doubles too, whichever side it follows.
    ASSERT_TRUE(ParametricShape::refit(bent, 0, 0, 100, 80, 200, 160));
    EXPECT_EQ(BentArrowGeometry::params(bent), (BentArrowGeometry::Params{0, 0, 200, 160, 40, 60, 50, 60}));
    EXPECT_EQ(bent.nodes->size(), 11u);

    // The U-turn radius follows the body width, not the frame width.
    Annotation uturn =
        bezierShape("uturnarrow", UTurnArrowGeometry::outline(0, 0, 100, 120, 20, 25, 30, 25, 60));
    ASSERT_TRUE(ParametricShape::refit(uturn, 0, 0, 100, 120, 200, 240));
    const auto p = UTurnArrowGeometry::params(uturn);
    // The read-back is optional; without this stop the dereference below would be undefined for a
    // shape that fails to read.
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (UTurnArrowGeometry::Params{0, 0, 200, 240, 40, 50, 60, 50, 120}));
}

TEST(ParametricShapeRefit, BracketShapes) {
    Annotation rr = bezierShape("roundrect", BracketGeometry::roundRectOutline(0, 0, 100, 40, 10));
    ASSERT_TRUE(ParametricShape::refit(rr, 0, 0, 100, 40, 50, 400));
    // The radius follows the shorter side, which goes from 40 to 50: 10 × 50 / 40 = 12.5. The
    // tenfold height has no say.
    EXPECT_DOUBLE_EQ(BracketGeometry::roundRectParams(rr)->radius, 12.5);

    // A tiny old frame divides by 1, not by its own size.
    Annotation bracket = bezierShape("bracket", BracketGeometry::bracketOutline(0, 0, 1, 1, 0.4));
    ASSERT_TRUE(ParametricShape::refit(bracket, 0, 0, 0.5, 0.5, 100, 100));
    EXPECT_DOUBLE_EQ(BracketGeometry::bracketParams(bracket)->radius, 0.4 * 50);

    Annotation brace = bezierShape("brace", BracketGeometry::braceOutline(0, 0, 20, 100, 10, 0.3));
    // The origin moves as well, and the middle must still come back as a fraction of the height,
    // now 0.3 × 300 = 90 below the top.
    ASSERT_TRUE(ParametricShape::refit(brace, 5, 5, 20, 100, 40, 300));
    const auto p = BracketGeometry::braceParams(brace);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->middle, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(p->curve, 20);  // 10 × min(20, 75) / min(10, 25)
}

TEST(ParametricShapeRefit, RefusesWhatDoesNotReadBack) {
    Annotation none = bezierShape("bracket", BracketGeometry::bracketOutline(0, 0, 100, 60, 20));
    none.shapeKind.reset();
    Annotation star = none;
    star.shapeKind = "star";
    // Kind and type are still right here; only one coordinate is off by 5, far beyond the
    // read-back tolerance.
    Annotation edited = bezierShape("bracket", BracketGeometry::bracketOutline(0, 0, 100, 60, 20));
    *(*edited.commands)[1].x += 5;
    // The commands are a perfect bracket, but the object's type is polygon, which alone is enough
    // to refuse.
    const Annotation wrongType =
        bezierShape("bracket", BracketGeometry::bracketOutline(0, 0, 100, 60, 20).commands, "polygon");
    // Taken by value, since refit works in place and the entries of the list are const.
    for (Annotation a : {none, star, edited, wrongType}) {
        const Annotation before = a;
        EXPECT_FALSE(ParametricShape::refit(a, 0, 0, 100, 60, 200, 120));
        // A refusal must leave the whole object as it was, so nothing may be written before the
        // read-back has succeeded.
        EXPECT_EQ(a, before);
    }
}

TEST(ParametricShapeEdit, HandleSpecsOfEachKind) {
    // The shaft handle lies at y = 50 − 20 = 30 and the head handle at x = 200 − 60 = 140. The
    // order of the list is compared as well.
    EXPECT_EQ(ParametricShapeEdit::handleSpecs(
                  polygonShape("blockarrow", BlockArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3))),
              (std::vector<HandleSpec>{{0, 30, "shaft"}, {140, 0, "head"}}));
    EXPECT_EQ(ParametricShapeEdit::handleSpecs(
                  polygonShape("doublearrow", DoubleArrowGeometry::outline(0, 0, 200, 100, 0.4, 0.3))),
              (std::vector<HandleSpec>{{140, 30, "shaft"}, {60, 0, "head"}}));
    // Five handles, as many as the lengths the outline takes after its frame.
    EXPECT_EQ(ParametricShapeEdit::handleSpecs(
                  bezierShape("uturnarrow", UTurnArrowGeometry::outline(0, 0, 100, 120, 20, 25, 30, 25, 60)))
                  .size(),
              5u);
    // The curve of 10 puts the radius handle at (10, 10), and the middle fraction puts the other
    // at y = 0.3 × 100 = 30.
    EXPECT_EQ(ParametricShapeEdit::handleSpecs(
                  bezierShape("brace", BracketGeometry::braceOutline(0, 0, 20, 100, 10, 0.3))),
              (std::vector<HandleSpec>{{10, 10, "radius"}, {0, 30, "middle"}}));

    // A node-edited rounded rectangle has none.
    Annotation rr = bezierShape("roundrect", BracketGeometry::roundRectOutline(0, 0, 100, 40, 10));
    // Checked before the edit too, so the refusal below can come only from the moved coordinate.
    EXPECT_TRUE(ParametricShapeEdit::hasHandles(rr));
    *(*rr.commands)[3].x += 4;
    EXPECT_FALSE(ParametricShapeEdit::hasHandles(rr));
}

TEST(EditEdgeBand, Bands) {
    struct Case {
        double w, h, limit;
        EditEdgeBand::Bands want;
    };
    // Each axis gets the smaller of the limit and a quarter of its side: 10 × 4 gives 2.5 and 1. A
    // negative or NaN side gives 0 on its own axis only, an infinite side gives the full limit,
    // and a negative or NaN limit gives 0 on both.
    const Case cases[] = {
        {100, 40, 8, {8, 8}},   {10, 4, 8, {2.5, 1}}, {-5, 20, 8, {0, 5}},
        {100, 40, -3, {0, 0}},  {kNaN, 40, 8, {0, 8}}, {kInf, 40, 8, {8, 8}},
        {100, 40, kNaN, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditEdgeBand::bands(c.w, c.h, c.limit), c.want) << c.w << " x " << c.h << " limit " << c.limit;
}

}  // namespace
