// ctest-labels: annot
#include "VeziDova/layout/LayoutContentBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"

namespace {

using LayoutContentBounds::Box;

// Coordinates stay unset here, so the tests also show how missing ones are read.
Annotation object(const char* type, const char* id = "a") {
    Annotation a;
    a.id = id;
    a.type = type;
    return a;
}

// The size is optional so that a case can pass none and get the default, which gives the same box
// height as 12 points.
Annotation text(const char* s, std::optional<double> size) {
    Annotation t = object("text");
    t.text = s;
    t.size = size;
    t.x = 10, t.y = 50;
    return t;
}

void expectNear(const Box& got, const Box& want) {
    EXPECT_NEAR(got.minX, want.minX, 1e-9);
    EXPECT_NEAR(got.minY, want.minY, 1e-9);
    EXPECT_NEAR(got.maxX, want.maxX, 1e-9);
    EXPECT_NEAR(got.maxY, want.maxY, 1e-9);
}

// L is the font size in layout units, 12 * 4 / 3 = 16. The box starts one L above y, is the
// longest line's characters times L plus one more L wide, and is 2 L high for each counted line,
// with one line added to the real number. So "abc" ends at x = 10 + 48 + 16 = 74 and y = 34 + 2 *
// 32 = 98. A set width of 100 takes the place of the character estimate, and the extra L still
// follows it.
TEST(LayoutContentBounds, TextIsEstimatedFromCharacterCounts) {
    struct Case {
        Annotation a;
        Box want;
    };
    Annotation wide = text("abc", 12);
    wide.w = 100;
    Annotation turned = text("abc", 12);
    turned.rotation = 90;
    const Case cases[] = {
        // L = 16, two lines counted for one, W = 3 L.
        {text("abc", 12), {10, 34, 74, 98}},
        // Two lines of at most 4 characters: n = 3; a cluster counts once.
        {text("ab\ne\xCC\x81xyz", 12), {10, 34, 10 + 64 + 16, 34 + 96}},
        {text("", std::nullopt), {10, 34, 26, 98}},
        {wide, {10, 34, 126, 98}},
        // Turned a quarter about the position (10, 50).
        {turned, {10 - 48, 50, 10 + 16, 50 + 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.text.value_or(""));
        const std::optional<Box> b = LayoutContentBounds::objectBounds(c.a);
        ASSERT_TRUE(b);
        expectNear(*b, c.want);
    }
}

TEST(LayoutContentBounds, OtherKindsAsTheirDesignBounds) {
    Annotation line = object("line");
    line.x = 10, line.y = 20, line.rotation = 90;
    // The missing end point reads as (0, 0). The box 0 … 10 by 0 … 20 turns about its centre (5,
    // 10), which swaps its half sizes to 10 and 5.
    expectNear(*LayoutContentBounds::objectBounds(line), {-5, 5, 15, 15});
    Annotation img = object("image");
    img.w = 100, img.h = 50, img.rotation = 90;
    // Unlike text, an image turns about its centre, here (50, 25).
    expectNear(*LayoutContentBounds::objectBounds(img), {25, -25, 75, 75});
    EXPECT_FALSE(LayoutContentBounds::objectBounds(object("group")));
    EXPECT_FALSE(LayoutContentBounds::objectBounds(Annotation{}));
}

// A plot item grows by 96 on each side: 100 - 96 = 4 and 300 + 192 = 492.
TEST(LayoutContentBounds, ComputeGrowsByMarginsAndSkipsWhatIsNotFinite) {
    PlotItem item;
    item.x = 100, item.y = 100, item.w = 300, item.h = 200;
    EXPECT_EQ(LayoutContentBounds::compute(std::vector<PlotItem>{item}, {}), CGRect(4, 4, 492, 392));

    struct Case {
        std::optional<double> size;
        std::optional<Gloss> gloss;
        double grow;
    };
    // The growth is half the size number but at least 2, so size 3 still gets 2. A gloss adds its
    // own reach on top: a value of 6 adds 6 * 4 / 3 = 8, giving 3 + 8 = 11, and an unset value
    // adds 4.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 2},
        {3, std::nullopt, 2},
        {6, std::nullopt, 3},
        {6, Gloss{"#fff", 6, 50}, 11},
        {6, Gloss{"#fff", std::nullopt, 50}, 7},
    };
    for (const Case& c : cases) {
        Annotation r = object("rect");
        r.x = 0, r.y = 0, r.w = 10, r.h = 10;
        r.size = c.size;
        r.gloss = c.gloss;
        const double half = c.size ? *c.size * 4 / 3 / 2 : 0;  // the outline's own half stroke
        const double e = half + c.grow;
        // Size 6 without gloss gives e = 4 + 3 = 7, so the 10 wide rectangle becomes 24 wide.
        EXPECT_EQ(LayoutContentBounds::compute({}, std::vector<Annotation>{r}), CGRect(-e, -e, 10 + 2 * e, 10 + 2 * e))
            << c.grow;
    }
    // The estimated box 10 … 74 by 34 … 98 grows by 6, half of size 12.
    const Annotation abc = text("abc", 12);
    EXPECT_EQ(LayoutContentBounds::compute({}, std::vector<Annotation>{abc}), CGRect(4, 28, 76, 76));

    EXPECT_FALSE(LayoutContentBounds::compute({}, {}));
    EXPECT_FALSE(LayoutContentBounds::compute({}, std::vector<Annotation>{object("group")}));
    // An infinite end is left out, the finite coordinates still count.
    Annotation far = object("line");
    far.x = 5, far.y = 5, far.x2 = std::numeric_limits<double>::infinity(), far.y2 = 20;
    // The line supplies the left and top edges, 5 - 2 = 3, and the text the right and bottom ones,
    // 74 + 6 = 80 and 98 + 6 = 104.
    EXPECT_EQ(LayoutContentBounds::compute({}, std::vector<Annotation>{far, abc}), CGRect(3, 3, 77, 101));
}

TEST(LayoutContentBoundsCache, RecomputesOnlyAfterAChange) {
    Layout page;
    auto doc = LayoutDoc::make({page}, 0);
    LayoutContentBoundsCache::State cache;
    // Without objects the answer is the paper itself; content can only extend it.
    EXPECT_EQ(LayoutContentBoundsCache::bounds(cache, *doc, 794, 1123), CGRect(0, 0, 794, 1123));

    Annotation r = object("rect", "a1");
    r.x = 900, r.y = 10, r.w = 10, r.h = 10;
    doc->writeAnnotations(std::vector<std::string>{"a1"}, [&](SharedList<Annotation>& l) { l.push_back(r); });
    const CGRect grown = LayoutContentBoundsCache::bounds(cache, *doc, 794, 1123);
    // The right edge is 900 + 10 + 2 = 912. The height stays that of the paper because the
    // rectangle lies within it.
    EXPECT_EQ(grown, CGRect(0, 0, 912, 1123));

    // A cached answer stands until a counter or the paper moves: planting a
    // different rectangle shows which path answered.
    cache.rect = CGRect(1, 2, 3, 4);
    EXPECT_EQ(LayoutContentBoundsCache::bounds(cache, *doc, 794, 1123), CGRect(1, 2, 3, 4));
    // A new paper size forces a new computation, and the rectangle's edge at 912 now fits within
    // 1123.
    EXPECT_EQ(LayoutContentBoundsCache::bounds(cache, *doc, 1123, 794), CGRect(0, 0, 1123, 794));
    cache.rect = CGRect(1, 2, 3, 4);
    PlotItem item;
    item.id = "L1";
    doc->appendPlotItem(item);
    // The new item has no position and so sits at 0, 0. Its margin of 96 reaches past the left and
    // top of the paper, which widens the box to 1123 + 96 = 1219.
    EXPECT_EQ(LayoutContentBoundsCache::bounds(cache, *doc, 1123, 794), CGRect(-96, -96, 1219, 890));
    cache.rect = CGRect(5, 5, 0, 0);  // an empty cached box is never answered
    EXPECT_EQ(LayoutContentBoundsCache::bounds(cache, *doc, 1123, 794), CGRect(-96, -96, 1219, 890));
}

}  // namespace
