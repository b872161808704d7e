// The topmost object of the layout page under a point, and the text body test.

#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"

namespace {

// Small pages of rectangles, plots and texts are probed for the topmost object under a point, and
// for whether a point lies in the part of a text that a click edits. The builders leave the depth
// empty unless a test gives one, so that both the default stacking and an explicit depth can be
// checked. open() sets the document and a zoom of 1 as globals, and tests that depend on the zoom
// change gLayoutFit after it.
Annotation rect(std::string id, double x, double y, std::optional<double> z = std::nullopt) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = 100;
    a.h = 100;
    a.fillColor = "#ff0000";
    a.z = z;
    return a;
}

// The height is set again after the item is built, so that a test can pass zero or no height at
// all.
PlotItem plot(std::string id, double x, double y, std::optional<double> h, std::optional<double> z = std::nullopt) {
    PlotItem p = layoutdoc_test::item(std::move(id), x, y, 100, 100);
    p.h = h;
    p.z = z;
    return p;
}

// No width or height is stored, so the size of the text has to come from its layout; the tests
// read it back from textLocalPointWin.
Annotation text(std::string id, double x, double y, double rotation = 0) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.x = x;
    a.y = y;
    a.text = "A line of sample text for the hit test";
    a.textSize = 24;
    a.rotation = rotation;
    return a;
}

class LayoutHitTestTest : public shell_test::WithSoftwareBackend {
protected:
    std::shared_ptr<LayoutDoc> open(std::vector<PlotItem> items, std::vector<Annotation> annots) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{layoutdoc_test::page(annots, items)}, 0);
        gLayoutDoc = doc;
        gLayoutFit = 1;
        return doc;
    }
    static LayoutHitWin at(const std::shared_ptr<LayoutDoc>& doc, float x, float y) {
        return layoutHitTest(x, y, doc);
    }
};

TEST_F(LayoutHitTestTest, AnnotationsLieAbovePlotItemsUnlessTheirDepthSaysOtherwise) {
    auto doc = open({plot("p", 0, 0, 100)}, {rect("r", 50, 50)});
    EXPECT_EQ(at(doc, 60, 60), (LayoutHitWin{"r", false}));
    EXPECT_EQ(at(doc, 10, 10), (LayoutHitWin{"p", true}));
    // The rectangle has no depth of its own, so the plot's depth of 5 lifts it above an annotation
    // that would otherwise cover it.
    doc = open({plot("p", 0, 0, 100, 5)}, {rect("r", 50, 50)});
    EXPECT_EQ(at(doc, 60, 60), (LayoutHitWin{"p", true}));
}

TEST_F(LayoutHitTestTest, EqualDepthsGoToTheLaterObject) {
    auto doc = open({plot("p1", 0, 0, 100), plot("p2", 50, 50, 100)}, {rect("a", 300, 0), rect("b", 350, 50)});
    EXPECT_EQ(at(doc, 60, 60).id, "p2");
    EXPECT_EQ(at(doc, 360, 60).id, "b");
}

TEST_F(LayoutHitTestTest, EdgesCountAndAMissingHeightLeavesOneUnit) {
    auto doc = open({plot("p", 0, 0, 100), plot("flat", 300, 300, 0)}, {});
    EXPECT_EQ(at(doc, 100, 100).id, "p");
    EXPECT_FALSE(at(doc, 100.5f, 100).id);
    // A height of zero counts as one unit: y = 301 is on the lower edge and still hits, 301.5 is
    // past it.
    EXPECT_EQ(at(doc, 320, 301).id, "flat");
    EXPECT_FALSE(at(doc, 320, 301.5f).id);
    EXPECT_EQ(at(doc, 800, 800), LayoutHitWin{});
    EXPECT_EQ(layoutHitTest(10, 10, nullptr), LayoutHitWin{});
}

TEST_F(LayoutHitTestTest, AZoomOfZeroStillFindsObjects) {
    auto doc = open({}, {rect("r", 0, 0)});
    gLayoutFit = 0;
    EXPECT_EQ(at(doc, 50, 50).id, "r");
}

TEST_F(LayoutHitTestTest, TheTextCoreKeepsEightScreenPixelsFromTheEdge) {
    open({plot("p", 500, 500, 100)}, {text("t", 100, 100), rect("r", 0, 400)});
    const std::optional<TextLocalPointWin> local = textLocalPointWin("t", 100, 100);
    ASSERT_TRUE(local);
    // The text must be larger than two margins of 8 both ways, otherwise its middle would not lie
    // in the core and the checks below would fail for the wrong reason.
    ASSERT_GT(local->w, 40);
    ASSERT_GT(local->bh, 16);
    EXPECT_TRUE(isTextEditCoreWin("t", 100 + local->w / 2, 100 + local->bh / 2));
    EXPECT_FALSE(isTextEditCoreWin("t", 100 + 7, 100 + local->bh / 2));
    EXPECT_TRUE(isTextEditCoreWin("t", 100 + 9, 100 + local->bh / 2));
    // The margin is 8 screen pixels, so it is 8 / 4 = 2 design units here, and a point 3 inside
    // the edge, too near at zoom 1, now counts.
    gLayoutFit = 4;  // 2 design units at this zoom
    EXPECT_TRUE(isTextEditCoreWin("t", 100 + 3, 100 + local->bh / 2));
    // A plot, a rectangle and an unknown id have no text to edit, whatever the point.
    for (const char* other : {"p", "r", "none"}) EXPECT_FALSE(isTextEditCoreWin(other, 100, 100)) << other;
}

TEST_F(LayoutHitTestTest, ATurnedTextIsMeasuredInItsOwnFrame) {
    open({}, {text("t", 100, 100, 90)});
    // A quarter turn: design +y runs along the text's +x.
    const std::optional<TextLocalPointWin> local = textLocalPointWin("t", 100, 130);
    ASSERT_TRUE(local);
    EXPECT_NEAR(local->lx, 30, 1e-9);
    EXPECT_NEAR(local->ly, 0, 1e-9);
}

TEST(LayoutHitGeometryTest, CornersAndEvenOddRule) {
    const std::vector<CGPoint> corners = rotatedRectCornersWin(0, 0, 10, 10, 0);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_TRUE(pointInPolygonWin(5, 5, corners));
    EXPECT_FALSE(pointInPolygonWin(15, 5, corners));
}

}  // namespace
