// Paste offsets, object origins, recognised-text placement and pasted text boxes.
// ctest-labels: layoutops

#include "VeziDova/layout/LayoutPasteGeom.h"

#include <gtest/gtest.h>

#include <vector>

#include "VeziDova/shapes/PathCommands.h"

namespace {

using namespace LayoutPasteGeom;

Annotation at(double x, double y) {
    Annotation a;
    a.type = "rect";
    a.x = x;
    a.y = y;
    return a;
}

// A command with only the coordinates given.
BezierCmd2 moveToX(double x) {
    BezierCmd2 c = PathCommands::moveTo(x, 0);
    c.y.reset();
    return c;
}

TEST(LayoutPasteGeomTest, ObjectOrigin) {
    Annotation poly;
    poly.type = "polygon";
    poly.points = std::vector<std::vector<double>>{{5, 9}, {3, 12}, {1}};
    EXPECT_EQ(objectOrigin(poly), CGPoint(3, 9));

    Annotation path;
    path.type = "bezier";
    path.commands = std::vector<BezierCmd2>{moveToX(7), PathCommands::lineTo(9, 4), PathCommands::curveTo(12, 6, 0, 0, 0, 0)};
    EXPECT_EQ(objectOrigin(path), CGPoint(7, 4));  // control points do not count

    Annotation onlyX;
    onlyX.commands = std::vector<BezierCmd2>{moveToX(7)};
    EXPECT_EQ(objectOrigin(onlyX), CGPoint(7, 0));

    Annotation halfFrame = poly;
    halfFrame.x = 100;  // x without y: the points decide
    EXPECT_EQ(objectOrigin(halfFrame), CGPoint(3, 9));
    EXPECT_EQ(objectOrigin(at(4, 5)), CGPoint(4, 5));
    EXPECT_EQ(objectOrigin(Annotation{}), CGPoint(0, 0));
}

TEST(LayoutPasteGeomTest, PasteOffsets) {
    const std::vector<Annotation> annots{at(40, 30), at(60, 10)};
    PlotItem item;
    item.x = 50;
    const std::vector<PlotItem> items{item};  // its unset y counts as 0

    // Three pastes into the source layout cascade.
    int64_t n = 0;
    for (double want : {20.0, 40.0, 60.0}) {
        const PasteOffset p = pasteOffset({}, annots, "lay1", "lay1", std::nullopt, n);
        EXPECT_EQ(p, (PasteOffset{want, want, false, n + 1}));
        n = p.pasteCount;
    }
    // Another layout keeps coordinates and count, anchor or not.
    EXPECT_EQ(pasteOffset({}, annots, "lay1", "lay2", CGPoint(300, 200), 2), (PasteOffset{0, 0, false, 2}));
    EXPECT_EQ(pasteOffset({}, annots, "lay1", std::nullopt, std::nullopt, 2), (PasteOffset{0, 0, false, 2}));
    // Anchor: the smallest origin (40, 10) lands on it; the count restarts.
    EXPECT_EQ(pasteOffset({}, annots, "lay1", "lay1", CGPoint(300, 200), 5), (PasteOffset{260, 190, true, 0}));
    EXPECT_EQ(pasteOffset(items, annots, std::nullopt, "lay1", CGPoint(300, 200), 5), (PasteOffset{260, 200, true, 0}));
    EXPECT_EQ(pasteOffset({}, {}, std::nullopt, std::nullopt, CGPoint(300, 200), 5), (PasteOffset{300, 200, true, 0}));
}

TEST(LayoutPasteGeomTest, OcrLinePlacement) {
    struct Case {
        const char* text;
        double ny, nh;
        bool topDown;
        double wantY, wantSize;
    };
    // Image frame (100, 200) 400 × 200: a line 0.1 high is 20 design px.
    const Case cases[] = {
        {"Hello", 0.25, 0.1, true, 250, 15},
        {"Hello か", 0.25, 0.1, true, 250, 13},
        {"漢字", 0.25, 0.1, true, 250, 13},
        {"ＡＢ", 0.25, 0.1, true, 250, 13},  // full-width forms
        {"Hello", 0.25, 0.01, true, 250, 6},  // 2 px high
        {"Hello", 0.25, 0.1, false, 330, 15}, // measured from the bottom
        {"\xff\xfe", 0.25, 0.1, true, 250, 15}, // broken bytes are not East Asian
    };
    for (const Case& c : cases) {
        const TextPlacement p = placeOcrLine({c.text, 0.5, c.ny, 0.2, c.nh}, 100, 200, 400, 200, c.topDown);
        EXPECT_EQ(p, (TextPlacement{c.text, 300, c.wantY, c.wantSize})) << c.text;
    }
}

TEST(LayoutPasteGeomTest, PastedTextAnnotation) {
    const Annotation a = pastedTextAnnotation("hi", 10, 20, "#000000", 12.0, std::nullopt, true, false, "sup");
    Annotation want;
    want.type = "text";
    want.text = "hi";
    want.x = 10;
    want.y = 20;
    want.w = 2;
    want.autoWidth = true;
    want.rotation = 0;
    want.color = "#000000";
    want.size = 12.0;
    want.bold = true;
    want.italic = false;
    want.script = "sup";
    want.textAlign = "left";
    EXPECT_TRUE(a == want);
}

}  // namespace
