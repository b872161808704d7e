// Ink bounds of plot items: frame, tick labels, plot labels, and the widening
// of a selection's box.
// ctest-labels: layoutops

#include "VeziDova/layout/SelectionInkBounds.h"

#include <gtest/gtest.h>

#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "testsupport/FakeFonts.h"

namespace {

using SelectionInkBounds::Bounds;
using SelectionInkBounds::plotItemInk;

}  // namespace

namespace SelectionInkBounds {
void PrintTo(const Bounds& b, std::ostream* os) {
    *os << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "}";
}
}  // namespace SelectionInkBounds

namespace {

// The fake fonts advance every Latin character by half its pixel size.
class SelectionInkBoundsTest : public testsupport::FakeFontTest {};

PlotItem item(double x, double y, double w, double h, bool freeAspect = false) {
    PlotItem p;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    if (freeAspect) p.freeAspect = true;
    return p;
}

JSONObject payload(const char* json) { return *parseJSON(json).ifObject(); }

TEST_F(SelectionInkBoundsTest, Frames) {
    struct Case {
        PlotItem item;
        Bounds want;
    };
    const Case cases[] = {
        {item(0, 0, 300, 260), {75, 8, 275, 208}},
        {item(10, 20, 300, 260, true), {70, 28, 300, 228}},
        {item(0, 0, 50, 40), {45, -7, 55, 3}},  // the least side, 10
        {item(0, 0, 50, 40, true), {60, 8, 70, 18}},
    };
    for (const Case& c : cases) EXPECT_EQ(plotItemInk(c.item, nullptr, {}), c.want);
}

TEST_F(SelectionInkBoundsTest, TickLabels) {
    const PlotItem p = item(100, 200, 300, 260);
    const JSONObject full = payload(R"({"frame":{"border":{"x":75,"y":8,"w":200,"h":200}},"tickFont":10,
        "xTicks":[{"pos":75,"label":"1000"},{"pos":275,"label":""},{"pos":"x","label":"9"}],
        "yTicks":[{"pos":8,"label":"10"}]})");
    // x label: 20 wide about x 175, centred 4 + 5 below the frame's bottom edge (408); line 12.
    // y label: 10 wide, ending 5 left of the frame (170), about y 208.
    EXPECT_EQ(plotItemInk(p, &full, {}), (Bounds{160, 202, 375, 423}));

    const JSONObject noBorder = payload(R"({"frame":{},"xTicks":[{"pos":75,"label":"1000000000"}]})");
    const JSONObject partial =
        payload(R"({"frame":{"border":{"x":75,"y":8,"w":200}},"xTicks":[{"pos":75,"label":"1000000000"}]})");
    const Bounds frameOnly = plotItemInk(p, nullptr, {});
    EXPECT_EQ(plotItemInk(p, &noBorder, {}), frameOnly);
    EXPECT_EQ(plotItemInk(p, &partial, {}), frameOnly);
}

TEST_F(SelectionInkBoundsTest, PlotLabels) {
    const PlotItem p = item(0, 0, 300, 260);
    PlotLabels::Label plain{"xName", "abcd\r\nab", 100, 250, 0, 12, "#000000", false, false};
    // 16 px: widest line 32, two lines of 20.
    EXPECT_EQ(plotItemInk(p, nullptr, std::vector{plain}), (Bounds{75, 8, 275, 290}));
    PlotLabels::Label boxed = plain;
    boxed.x = 250;
    boxed.box = true;
    EXPECT_EQ(plotItemInk(p, nullptr, std::vector{boxed}), (Bounds{75, 8, 285, 290}));
    PlotLabels::Label turned = plain;
    turned.x = 10;
    turned.y = 100;
    turned.rotate = -90;  // the text runs upwards: its width is the vertical extent
    EXPECT_EQ(plotItemInk(p, nullptr, std::vector{turned}), (Bounds{10, 8, 275, 208}));
}

TEST_F(SelectionInkBoundsTest, UnionWidensOnlyWhenAnItemAnswers) {
    const std::vector<PlotItem> items{item(0, 0, 300, 260), item(1000, 0, 300, 260)};
    const Bounds start{100, 100, 200, 200};
    EXPECT_EQ(SelectionInkBounds::unionPlotItemInk(start, {}, [](const PlotItem&) { return std::optional<Bounds>(); }),
              start);
    EXPECT_EQ(SelectionInkBounds::unionPlotItemInk(start, items, [](const PlotItem&) { return std::optional<Bounds>(); }),
              start);
    const Bounds got = SelectionInkBounds::unionPlotItemInk(start, items, [](const PlotItem& p) {
        return std::optional<Bounds>(plotItemInk(p, nullptr, {}));
    });
    EXPECT_EQ(got, (Bounds{75, 6, 1278, 208}));
}

}  // namespace
