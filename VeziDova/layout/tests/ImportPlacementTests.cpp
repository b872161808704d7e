// Placement of imported blocks: bounds by kind, fit factor, scale, and the
// mapping of every coordinate field (path nodes included).
// ctest-labels: layoutops

#include "VeziDova/layout/ImportPlacement.h"

#include <gtest/gtest.h>

#include <vector>

#include "VeziDova/shapes/PathCommands.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "testsupport/FakeFonts.h"

namespace {

using namespace ImportPlacement;

Annotation rect(double x, double y, double w, double h, double size) {
    Annotation a;
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.size = size;
    return a;
}

Annotation line(double x, double y, double x2, double y2) {
    Annotation a;
    a.type = "line";
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    return a;
}

TEST(ImportPlacementTest, FitFactors) {
    struct Case {
        std::vector<Annotation> block;
        std::optional<FitWithin> fit;
        double scale;
        double wantW;  // width of the first object after placement
    };
    const Case cases[] = {
        {{rect(10, 20, 840, 420, 3)}, FitWithin{420, 420}, 1, 420},             // halved
        {{rect(10, 20, 200, 100, 3)}, FitWithin{420, 420}, 1, 200},             // fits: kept
        {{rect(0, 0, 300, 200, 3)}, FitWithin{std::nullopt, 50}, 1, 75},        // height alone: 0.25
        {{rect(0, 0, 300, 200, 3)}, std::nullopt, 2, 600},                      // page scale
        {{rect(0, 0, 300, 200, 3)}, std::nullopt, 0, 3},                        // scale 0 → 0.01
        {{rect(0, 0, 300, 200, 3)}, std::nullopt, -4, 3},
        {{rect(0, 0, 10, 10, 1), line(5, 0, 5, 840)}, FitWithin{420, 420}, 1, 5},
    };
    for (const Case& c : cases) {
        const std::vector<Annotation> placed = placeAnnotations(c.block, 100, 50, c.fit, c.scale);
        ASSERT_EQ(placed.size(), c.block.size());
        EXPECT_DOUBLE_EQ(*placed[0].w, c.wantW);
    }
}

TEST(ImportPlacementTest, HalvedBlockLandsOnTarget) {
    const std::vector<Annotation> block{rect(10, 20, 840, 420, 3), rect(10, 20, 10, 10, 0.6)};
    const std::vector<Annotation> placed = placeAnnotations(block, 100, 50, FitWithin{420, 420}, 1);
    EXPECT_EQ(*placed[0].x, 100);
    EXPECT_EQ(*placed[0].y, 50);
    EXPECT_EQ(*placed[0].h, 210);
    EXPECT_EQ(*placed[0].size, 1.5);
    EXPECT_EQ(*placed[1].size, 0.5);  // shrunk, never below half a point
}

// Lines thinner than half a point keep the width the file gives them: a
// PDF page's hairlines are placed unfitted, a small SVG's shrunk, and
// neither is thickened (a tenth of a point became half a point, five times
// the file's, and was written back so).
TEST(ImportPlacementTest, ThinLinesKeepTheirOwnWidth) {
    const struct {
        double size;
        std::optional<FitWithin> fit;
        double want;
    } cases[] = {
        {0.1, std::nullopt, 0.1},        // a page placed as it is
        {0.3, FitWithin{420, 420}, 0.3}, // shrunk to half, kept at its own width
        {0.6, FitWithin{420, 420}, 0.5}, // shrunk, stopped at half a point
    };
    for (const auto& c : cases) {
        const std::vector<Annotation> placed =
            placeAnnotations({rect(10, 20, 840, 420, 3), rect(10, 20, 10, 10, c.size)}, 0, 0, c.fit, 1);
        EXPECT_DOUBLE_EQ(*placed[1].size, c.want) << c.size;
    }
}

TEST(ImportPlacementTest, PageScaleKeepsPointSizes) {
    Annotation text;
    text.type = "line";
    text.x = 10;
    text.y = 10;
    text.x2 = 30;
    text.y2 = 20;
    text.size = 2;
    text.lineSpacingPt = 14;
    text.paraLineSpacing = std::vector<ParaSpacing>{{"pt", 20.0}, {"mult", 1.5}};
    const std::vector<Annotation> placed = placeAnnotations({text}, 0, 0, std::nullopt, 2);
    EXPECT_EQ(*placed[0].x, 0);
    EXPECT_EQ(*placed[0].x2, 40);
    EXPECT_EQ(*placed[0].y2, 20);
    EXPECT_EQ(*placed[0].size, 2);
    EXPECT_EQ(*placed[0].lineSpacingPt, 14);
    EXPECT_EQ((*placed[0].paraLineSpacing)[0].value, 20.0);

    const std::vector<Annotation> fitted = placeAnnotations({text}, 0, 0, FitWithin{2, std::nullopt}, 1);
    EXPECT_EQ(*fitted[0].size, 0.5);
    EXPECT_DOUBLE_EQ(*fitted[0].lineSpacingPt, 1.4);
    EXPECT_EQ((*fitted[0].paraLineSpacing)[0].value, 2.0);
    EXPECT_EQ((*fitted[0].paraLineSpacing)[1].value, 1.5);  // multiples stay
}

TEST(ImportPlacementTest, BoundsByKind) {
    Annotation straight;
    straight.type = "bezier";
    straight.commands = std::vector<BezierCmd2>{PathCommands::moveTo(0, 0), PathCommands::lineTo(10, 10)};
    straight.commands->back().x1 = -50;  // an "L" command's control points do not count
    straight.commands->back().y1 = -50;
    EXPECT_EQ(boundsOfAnnotations({straight}), (BlockBounds{0, 0, 10, 10}));

    Annotation curve = straight;
    curve.commands->back().cmd = "c";  // lower-case curves count their control points
    curve.commands->back().x2 = 60;
    curve.commands->back().y2 = 5;
    EXPECT_EQ(boundsOfAnnotations({curve}), (BlockBounds{-50, -50, 60, 10}));

    Annotation poly;
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{5, 9, 1}, {3, 12}, {100}};
    EXPECT_EQ(boundsOfAnnotations({poly}), (BlockBounds{3, 9, 5, 12}));

    Annotation unknown = rect(0, 0, 5, 5, 1);
    unknown.type = "widget";
    Annotation untyped = rect(0, 0, 5, 5, 1);
    untyped.type.reset();
    EXPECT_EQ(boundsOfAnnotations({unknown, untyped}), std::nullopt);
    const std::vector<Annotation> same = placeAnnotations({unknown}, 100, 100, std::nullopt, 1);
    EXPECT_EQ(*same[0].x, 0);

    Annotation image = rect(5, 6, 10, 20, 1);
    image.type = "image";
    image.rotation = 45;  // rotation is not considered
    EXPECT_EQ(boundsOfAnnotations({image, line(-1, 2, 3, 40)}), (BlockBounds{-1, 2, 15, 40}));
}

// Mend: node positions and handles move with the commands.
TEST(ImportPlacementTest, NodesMoveWithCommands) {
    Annotation path;
    path.type = "bezier";
    path.commands = std::vector<BezierCmd2>{PathCommands::moveTo(10, 10), PathCommands::lineTo(30, 10)};
    BezierNode a, b;
    a.x = 10;
    a.y = 10;
    a.outCtrl = std::vector<double>{15, 12};
    b.x = 30;
    b.y = 10;
    b.inCtrl = std::vector<double>{25, 8, 7};
    b.outCtrl = std::vector<double>{1};
    path.nodes = std::vector<BezierNode>{a, b};
    const Annotation moved = placeAnnotations({path}, 100, 200, std::nullopt, 2)[0];
    EXPECT_EQ((*moved.commands)[1].x, 140.0);
    EXPECT_EQ((*moved.nodes)[0].x, 100.0);
    EXPECT_EQ((*moved.nodes)[0].y, 200.0);
    EXPECT_EQ(*(*moved.nodes)[0].outCtrl, (std::vector<double>{110, 204}));
    EXPECT_EQ((*moved.nodes)[1].x, 140.0);
    EXPECT_EQ(*(*moved.nodes)[1].inCtrl, (std::vector<double>{130, 196}));
    EXPECT_EQ(*(*moved.nodes)[1].outCtrl, (std::vector<double>{1}));
}

class ImportPlacementTextTest : public testsupport::FakeFontTest {};

TEST_F(ImportPlacementTextTest, TextBoxAndBaseline) {
    Annotation text;
    text.type = "text";
    text.text = "abcd";
    text.x = 10;
    text.y = 20;
    text.size = 12;
    const TextLayout::Result laid = TextLayout::layoutCore(TextLayout::makeTextLayoutModel(text));
    EXPECT_EQ(boundsOfAnnotations({text}), (BlockBounds{10, 20, 10 + laid.w, 20 + laid.bh}));

    // A text with a recorded baseline is placed from its mapped baseline.
    Annotation pdfText = text;
    pdfText.baselineX = 10;
    pdfText.baselineY = 32;
    const Annotation placed = transformAnnotation(pdfText, 10, 20, 2, 100, 100, 1);
    EXPECT_EQ(*placed.baselineX, 100);
    EXPECT_EQ(*placed.baselineY, 124);
    Annotation probe = placed;
    const std::optional<CGPoint> origin = TextLayout::firstBaselineOrigin(probe);
    ASSERT_TRUE(origin);
    EXPECT_EQ(*placed.x, origin->x);
    EXPECT_EQ(*placed.y, origin->y);
}

}  // namespace
