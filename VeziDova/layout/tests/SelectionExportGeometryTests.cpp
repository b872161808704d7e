// ctest-labels: codecs annot
#include "VeziDova/layout/SelectionExportGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"

namespace {

using SelectionExportGeometry::Bounds;

// Checks the geometry used to export selected objects: which objects are chosen, how far their ink
// reaches beyond their shapes, and the box and pixel size that result. Margins feed the object
// bounds, and these are united with the plot frames into one export box. A lone image without a
// visible glow takes a separate path that returns its own rectangle. The page size at a print
// scale is worked out independently of the selection. NaN and infinity recur as input because
// sizes and coordinates are floating-point values that must not reach an integer pixel count
// unchecked.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SelectionExportGeometry, PixelSize) {
    struct Case {
        Bounds b;
        int64_t w, h;
    };
    // Sizes round up to whole pixels and are at least 1: -4.5 to 0.25 is 4.75 wide, giving 5. An
    // inverted or NaN extent also gives 1, and a huge or infinite one stops at kMaxBoundsPixels.
    const Case cases[] = {
        {{0, 0, 10.2, 5}, 11, 5},
        {{3, 3, 3, 3}, 1, 1},
        {{10, 10, 0, 0}, 1, 1},        // inverted
        {{-4.5, -2, 0.25, 1}, 5, 3},
        {{0, 0, 0.001, 1.0000001}, 1, 2},
        {{0, kNaN, kNaN, 4}, 1, 1},
        {{-kInf, 0, kInf, 1e300}, SelectionExportGeometry::kMaxBoundsPixels, SelectionExportGeometry::kMaxBoundsPixels},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.b.pixelWidth(), c.w) << c.b.L << " " << c.b.R;
        EXPECT_EQ(c.b.pixelHeight(), c.h) << c.b.T << " " << c.b.B;
    }
}

TEST(SelectionExportGeometry, InkMargins) {
    auto gloss = [](std::optional<double> sizePt) { return std::optional<Gloss>(Gloss{"#fff", sizePt, 50}); };
    EXPECT_EQ(SelectionExportGeometry::glossMargin(std::nullopt), 0);
    // The margin is the size in points times 4 / 3, so 6 gives 8. A glow without a size counts as
    // 3 pt, hence 4; negative and non-finite sizes add nothing.
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(std::nullopt)), 4);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(6)), 8);
    EXPECT_DOUBLE_EQ(SelectionExportGeometry::glossMargin(gloss(1.5)), 2);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(-3)), 0);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(kNaN)), 0);
    EXPECT_EQ(SelectionExportGeometry::glossMargin(gloss(kInf)), 0);

    struct Case {
        std::optional<double> lineWidth;
        std::optional<Gloss> gloss;
        double margin;
    };
    // Half the line width, but at least 2, plus the glow margin: width 10 with a default glow is 5
    // + 4 = 9. An unset, NaN or negative width falls back to the minimum of 2.
    const Case cases[] = {
        {1, std::nullopt, 2},
        {10, std::nullopt, 5},
        {std::nullopt, std::nullopt, 2},
        {3, std::nullopt, 2},
        {10, gloss(std::nullopt), 9},
        {1, gloss(6), 10},
        {kNaN, std::nullopt, 2},
        {-8, gloss(6), 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectionExportGeometry::strokeGlossMargin(c.lineWidth, c.gloss), c.margin)
            << c.lineWidth.value_or(-1);
}

// A 1 × 1 PNG: enough for the pixel size to be read.
const char* const kPngUrl =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

Annotation object(const char* type, const char* id = "a") {
    Annotation a;
    a.id = id;
    a.type = type;
    return a;
}

Gloss glow(std::optional<double> sizePt) { return Gloss{"#fff", sizePt, 50}; }

TEST(SelectionExportGeometry, InkMarginOfAnObject) {
    struct Case {
        const char* type;
        std::optional<double> size;
        std::optional<Gloss> gloss;
        double margin;
    };
    // Images and PDFs have no stroke, so their size is ignored and the glow alone counts. Other
    // kinds follow the stroke rule: 10 with a 3 pt glow is 5 + 4.
    const Case cases[] = {
        {"rect", 1, std::nullopt, 2},
        {"rect", 10, std::nullopt, 5},
        {"rect", 10, glow(3), 9},
        {"line", std::nullopt, std::nullopt, 2},
        {"image", 10, std::nullopt, 0},
        {"image", std::nullopt, glow(std::nullopt), 4},
        {"pdf", 4, glow(6), 8},
        {"", std::nullopt, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        Annotation a = object(c.type);
        if (!*c.type) a.type.reset();
        a.size = c.size;
        a.gloss = c.gloss;
        EXPECT_DOUBLE_EQ(SelectionExportGeometry::inkMargin(a), c.margin) << c.type;
    }
}

TEST(SelectionExportGeometry, PlotFrame) {
    struct Case {
        PlotItem item;
        Bounds frame;
    };
    // The plot area is the item less 70 across and 60 down, here 150 × 170, squared to 150 and
    // centred unless the aspect is free. The frame then adds 29 on the left and 45 below by
    // default: 60 - 29 = 31 and 168 + 45 = 213.
    PlotItem square;
    square.w = 220, square.h = 230;
    PlotItem free = square;
    free.freeAspect = true;
    free.x = 10, free.y = 20;
    PlotItem unset;  // 150 × 170 area, squared to 150
    PlotItem padded = square;
    // A given pad replaces the default for its side alone: left 60 - 5 = 55 and right 210 + 7 =
    // 217.
    padded.framePad = FramePad{5, std::nullopt, 7, std::nullopt};
    PlotItem tiny;
    // The raised side is centred on the negative area: 60 - 50 / 2 = 35 is the middle, so the area
    // spans 30 to 40 and the frame starts at 30 - 29 = 1.
    tiny.w = 20, tiny.h = 20;  // area −50 × −40, at least 10
    const Case cases[] = {
        {square, {31, 18, 210, 213}},
        {free, {41, 28, 220, 243}},
        {unset, {31, 18, 210, 213}},
        {padded, {55, 18, 217, 213}},
        {tiny, {1, -17, 40, 38}},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectionExportGeometry::plotFrameBounds(c.item), c.frame) << c.frame.L;
}

TEST(SelectionExportGeometry, ExportBoundsUniteFramesAndInk) {
    PlotItem item;
    item.w = 220, item.h = 230;
    Annotation r = object("rect");
    r.x = 300, r.y = 300, r.w = 10, r.h = 10, r.size = 3;  // shape bounds grow by 2, ink by 2 more
    // The plot frame supplies the left and top edges, the rectangle the right and bottom ones: 310
    // + 2 + 2 = 314.
    EXPECT_EQ(SelectionExportGeometry::exportBounds({item}, {r}), (Bounds{31, 18, 314, 314}));
    Annotation text = object("group");
    EXPECT_FALSE(SelectionExportGeometry::exportBounds({}, {}));
    // A group object has no bounds of its own here, so selecting it alone gives no export box.
    EXPECT_FALSE(SelectionExportGeometry::exportBounds({}, {text}));
    Annotation far = object("line");
    far.x2 = std::numeric_limits<double>::infinity();
    // One infinite coordinate voids the whole box, even though r by itself has usable bounds.
    EXPECT_FALSE(SelectionExportGeometry::exportBounds({}, {r, far}));
}

TEST(SelectionExportGeometry, SingleImageRect) {
    Annotation img = object("image");
    img.x = 5, img.y = 6, img.w = 40, img.h = 30;
    img.dataUrl = SharedText(kPngUrl);
    EXPECT_EQ(SelectionExportGeometry::singleImageRect({}, {img}), CGRect(5, 6, 40, 30));
    Annotation zeroGlow = img;
    zeroGlow.gloss = glow(0);
    // A glow of size 0 has no margin, so the image still qualifies.
    EXPECT_TRUE(SelectionExportGeometry::singleImageRect({}, {zeroGlow}));

    Annotation glowing = img;
    glowing.gloss = glow(3);
    Annotation sizelessGlow = img;
    // A glow without a size still has its default margin, so it rules the image out just as an
    // explicit size does.
    sizelessGlow.gloss = glow(std::nullopt);
    Annotation broken = img;
    broken.dataUrl = SharedText("data:image/png;base64,AAAA");
    Annotation flat = img;
    flat.h = 0;
    for (const Annotation& a : {glowing, sizelessGlow, broken, flat})
        EXPECT_FALSE(SelectionExportGeometry::singleImageRect({}, {a}));
    EXPECT_FALSE(SelectionExportGeometry::singleImageRect({PlotItem{}}, {img}));
    EXPECT_FALSE(SelectionExportGeometry::singleImageRect({}, {img, img}));
    EXPECT_FALSE(SelectionExportGeometry::singleImageRect({}, {object("rect")}));
}

TEST(SelectionExportGeometry, PageSizeAtPrintScale) {
    struct Case {
        std::optional<double> scale;
        double w, h;
    };
    // The size is divided by the scale in percent, limited to 10 to 500: 1000 acts as 500, and 794
    // / 5 rounds to 159. Small values such as 2 are factors instead, so 2 means 50 % and doubles
    // the page, while 7 is read as a percentage and raised to 10. NaN counts as 100.
    const Case cases[] = {
        {std::nullopt, 794, 1123}, {100, 794, 1123},  {2, 1588, 2246},
        {1000, 159, 225},          {7, 7940, 11230},  {0.5, 397, 562},  // a factor of 0.5 is 200 %
        {std::numeric_limits<double>::quiet_NaN(), 794, 1123},
        {-3, 159, 225},
    };
    for (const Case& c : cases) {
        const CGRect page = SelectionExportGeometry::pageSizeAtPrintScale(std::nullopt, c.scale);
        EXPECT_EQ(page, CGRect(0, 0, c.w, c.h)) << c.scale.value_or(-1);
    }
    EXPECT_EQ(SelectionExportGeometry::pageSizeAtPrintScale("1000x500", 50), CGRect(0, 0, 2000, 1000));
    // An unusable width falls back to 794 on its own; the valid height is kept.
    EXPECT_EQ(SelectionExportGeometry::pageSizeAtPrintScale("nanx500", 100), CGRect(0, 0, 794, 500));
}

TEST(SelectionExportGeometry, SelectedObjectsInPageOrder) {
    Layout page;
    PlotItem item;
    item.id = "L1";
    page.setItemsList(std::vector<PlotItem>{item});
    page.setAnnotsList(std::vector<Annotation>{object("rect", "a1"), object("rect", "a2"), object("line", "a3")});
    auto doc = LayoutDoc::make({page}, 0);
    EXPECT_FALSE(SelectionExportGeometry::selectedObjects(*doc));
    EXPECT_TRUE(SelectionExportGeometry::selectedAnnotations(*doc).empty());

    Layout selected = doc->currentLayout();
    // The ids are given out of page order, with one that matches nothing, to show that results
    // follow the page and skip unknown ids.
    selected.setSelSetList({"a3", "missing", "a1"});
    // The selection was changed on a copy, so it has to be committed before the document is
    // queried again.
    doc->commitCurrentLayout(selected);
    const auto s = SelectionExportGeometry::selectedObjects(*doc);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->items.empty());
    // Stops the test here on a wrong count, since the next lines index both entries.
    ASSERT_EQ(s->annots.size(), 2u);
    EXPECT_EQ(s->annots[0].id, "a1");
    EXPECT_EQ(s->annots[1].id, "a3");
    EXPECT_EQ(SelectionExportGeometry::selectedAnnotations(*doc).size(), 2u);

    selected.setSelSetList({"L1"});
    doc->commitCurrentLayout(selected);
    EXPECT_EQ(SelectionExportGeometry::selectedObjects(*doc)->items.size(), 1u);
    selected.setSelSetList({"nothing"});
    doc->commitCurrentLayout(selected);
    // A selection that matches nothing gives no value at all, not a value with two empty lists.
    EXPECT_FALSE(SelectionExportGeometry::selectedObjects(*doc));
}

}  // namespace
