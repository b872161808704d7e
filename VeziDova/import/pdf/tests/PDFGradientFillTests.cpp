// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFGradientFill.h"

#include "VeziDova/model/JSONIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds the shading by hand. The points are in the page's user space, and the linear cases pass 0
// for both radii.
ImportedGradient gradient(ImportedGradient::Kind kind, CGPoint p0, CGPoint p1, double r0, double r1,
                          std::vector<ImportedGradient::Stop> stops) {
    ImportedGradient g;
    g.kind = kind;
    g.p0 = p0;
    g.p1 = p1;
    g.r0 = r0;
    g.r1 = r1;
    g.stops = std::move(stops);
    return g;
}

// Each stop is a position along the axis, then red, green, blue and alpha from 0 to 1.
const std::vector<ImportedGradient::Stop> kRedBlue{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};

// A missing or non-numeric value becomes NaN, which equals nothing and is near nothing, so the
// comparison using it fails instead of dereferencing null.
double num(const JSONValue* v) { return v && v->ifNumber() ? *v->ifNumber() : NAN; }
// Returns a reference into the form, so the form must outlive it. The form must hold a "stops"
// array, as neither lookup is checked here.
const JSONValue::Array& stopsOf(const JSONObject& form) { return *form.find("stops")->ifArray(); }
double stopPos(const JSONObject& form, size_t k) { return num(stopsOf(form)[k].member("pos")); }

TEST(PDFGradientFill, LinearPositionsAndAngle) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    // The axis covers x = 0 to 100 and the box x = 0 to 200, so the last stop lands at 100 / 200 =
    // 0.5 of the box.
    s.gstate.fillShading = gradient(ImportedGradient::Kind::linear, {0, 792}, {100, 792}, 0, 0, kRedBlue);
    const auto form = pdfGradientFill(s, 0, 0, 200, 10);
    ASSERT_TRUE(form);
    EXPECT_EQ(*form->find("type")->ifString(), "linear");
    EXPECT_NEAR(num(form->find("angle")), 0, 1e-12);
    EXPECT_NEAR(stopPos(*form, 0), 0, 1e-12);
    EXPECT_NEAR(stopPos(*form, 1), 0.5, 1e-12);
    // With both ends at one point the axis has no direction, and no form comes back.
    s.gstate.fillShading = gradient(ImportedGradient::Kind::linear, {5, 5}, {5, 5}, 0, 0, kRedBlue);
    EXPECT_FALSE(pdfGradientFill(s, 0, 0, 200, 10));
}

TEST(PDFGradientFill, RadialPositionsAndRadius) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    // Stop positions are measured against the outer radius: the inner circle of 10 puts the first
    // stop at 10 / 50 = 0.2, and the outer one puts the last at 1.
    s.gstate.fillShading = gradient(ImportedGradient::Kind::radial, {50, 50}, {50, 50}, 10, 50, kRedBlue);
    auto form = pdfGradientFill(s, 0, 0, 100, 100);
    ASSERT_TRUE(form);
    EXPECT_NEAR(stopPos(*form, 0), 0.2, 1e-12);
    EXPECT_NEAR(stopPos(*form, 1), 1, 1e-12);
    EXPECT_EQ(num(form->find("aspect")), 1);
    // A radius of 2 is only a hundredth of this box's height of 200, yet the form is expected to
    // hold exactly 0.05.
    s.gstate.fillShading = gradient(ImportedGradient::Kind::radial, {5, 5}, {5, 5}, 0, 2, kRedBlue);
    form = pdfGradientFill(s, 0, 0, 10, 200);
    ASSERT_TRUE(form);
    EXPECT_EQ(num(form->find("radius")), 0.05);
}

TEST(PDFGradientFill, StopColoursAndOpacity) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    s.gstate.fillAlpha = 0.5;
    // Components outside 0 to 1 are clamped: 1.2 gives FF and -0.1 gives 00, while 0.5 is 127.5 of
    // 255 and rounds up to 80. The stop's alpha of 1 under the fill alpha of 0.5 gives an opacity
    // of 0.5.
    s.gstate.fillShading = gradient(ImportedGradient::Kind::linear, {0, 0}, {10, 0}, 0, 0,
                                    {{0, {1.2, -0.1, 0.5, 1}}, {1, {0, 0, 0, 1}}});
    const auto form = pdfGradientFill(s, 0, 0, 10, 10);
    ASSERT_TRUE(form);
    EXPECT_EQ(*stopsOf(*form)[0].member("color")->ifString(), "#FF0080");
    EXPECT_EQ(num(stopsOf(*form)[0].member("opacity")), 0.5);
    EXPECT_EQ(num(stopsOf(*form)[0].member("mid")), 0.5);
}

// Stops come out in the order of their positions on the box, equal ones in
// the order given; past the box's end, the stops give way to the colour the
// gradient has at the end (between green at 0.8 and cyan at 2: a sixth of
// the way to cyan).
TEST(PDFGradientFill, StopsAreOrderedByTheirPositionOnTheBox) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    // The box is as wide as the axis, so positions carry over unchanged. Red is listed before
    // green at 0.8 and has to stay before it. Yellow at 3 lies beyond cyan and has no part in the
    // colour at the box's end, where blue is 255 / 6 = 42.5, expected as 2A (42).
    s.gstate.fillShading = gradient(ImportedGradient::Kind::linear, {0, 792}, {100, 792}, 0, 0,
                                    {{0.8, {1, 0, 0, 1}},
                                     {0.2, {0, 0, 1, 1}},
                                     {0.8, {0, 1, 0, 1}},
                                     {3, {1, 1, 0, 1}},
                                     {2, {0, 1, 1, 1}}});
    const auto form = pdfGradientFill(s, 0, 0, 100, 10);
    ASSERT_TRUE(form);
    std::string colours;
    for (const JSONValue& stop : stopsOf(*form)) colours += *stop.member("color")->ifString() + " ";
    EXPECT_EQ(colours, "#0000FF #FF0000 #00FF00 #00FF2A ");
    EXPECT_NEAR(stopPos(*form, 0), 0.2, 1e-12);
    EXPECT_NEAR(stopPos(*form, 1), 0.8, 1e-12);
    EXPECT_EQ(stopPos(*form, 3), 1);
}

// An object that holds only part of the gradient (one glyph of a word a
// gradient runs across) is filled with that part: each edge of its box
// takes the colour the gradient has there. Red at x = 0 to blue at x = 100.
TEST(PDFGradientFill, ABoxWithinTheGradientTakesItsColoursThere) {
    // In the box from 25 to 75 the left edge is a quarter of the way to blue: red 0.75 * 255 = 191
    // (BF), blue 0.25 * 255 = 64 (40). A box wholly past either end still gets two stops, both of
    // that end's colour and both at the edge nearer the gradient.
    const struct {
        double minX, maxX;
        const char* stops;  // position and colour of each stop
    } cases[] = {
        {0, 100, "0 #FF0000, 1 #0000FF, "},
        {-100, 100, "0.5 #FF0000, 1 #0000FF, "},
        {50, 150, "0 #800080, 0.5 #0000FF, "},
        {25, 75, "0 #BF0040, 1 #4000BF, "},
        {200, 300, "0 #0000FF, 0 #0000FF, "},
        {-300, -200, "1 #FF0000, 1 #FF0000, "},
    };
    for (const auto& c : cases) {
        VecState s(CGRect(0, 0, 612, 792), 0);
        s.gstate.fillShading = gradient(ImportedGradient::Kind::linear, {0, 792}, {100, 792}, 0, 0, kRedBlue);
        const auto form = pdfGradientFill(s, c.minX, 0, c.maxX, 10);
        ASSERT_TRUE(form);
        std::string stops;
        for (const JSONValue& stop : stopsOf(*form)) {
            // Rounding to thousandths hides floating-point noise. Whole positions print as
            // integers and others keep three characters, such as "0.5", so the table can hold only
            // positions with one decimal.
            const double at = std::round(num(stop.member("pos")) * 1000) / 1000;
            stops += (at == std::round(at) ? std::to_string(int(at)) : std::to_string(at).substr(0, 3)) + " " +
                     *stop.member("color")->ifString() + ", ";
        }
        EXPECT_EQ(stops, c.stops) << c.minX << " " << c.maxX;
    }
}

TEST(PDFGradientFill, SortStopsIsStable) {
    std::vector<JSONValue> stops;
    for (auto [pos, tag] : std::vector<std::pair<double, const char*>>{{0.5, "a"}, {0.1, "b"}, {0.5, "c"}}) {
        JSONObject o;
        o.set("pos", pos);
        o.set("tag", tag);
        stops.push_back(o);
    }
    // A stop without a position must not break the sort; it is expected ahead of the one at 0.1.
    // The tags "a" and "c" share 0.5 and keep their order.
    JSONObject noPos;
    noPos.set("tag", "d");
    stops.push_back(noPos);
    sortStopDicts(stops);
    std::string order;
    for (const auto& s : stops) order += *s.member("tag")->ifString();
    EXPECT_EQ(order, "dbac");
}

// The clip is set between building the path and ending it, the order PDF's own operators use.
// Callers wrap this in save and restore so that the clip does not outlast one shading.
void squareClip(VecState& s) {
    s.rect(0, 0, 100, 100);
    s.clip(false);
    s.endPath();
}

// Without a clip, sh paints the whole page, as poppler and mupdf paint it
// (before, it painted nothing); with a clip that shows nothing, nothing.
TEST(PDFGradientFill, UnclippedShadingFillsThePage) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    paintPDFShading(s, gradient(ImportedGradient::Kind::linear, {0, 0}, {100, 0}, 0, 0, kRedBlue));
    ASSERT_EQ(s.annots.size(), 1u);
    const JSONObject& o = s.annots[0];
    EXPECT_EQ(*o.find("type")->ifString(), "polygon");
    EXPECT_EQ(writeJSON(*o.find("points")), "[[0,792],[612,792],[612,0],[0,0]]");
    EXPECT_TRUE(o.find("fillGradient"));
    // Two squares that do not meet, 0 to 10 and 100 to 110, leave an empty intersection. That must
    // stay distinct from having no clip, which fills the page.
    VecState hidden(CGRect(0, 0, 612, 792), 0);
    hidden.rect(0, 0, 10, 10);
    hidden.clip(false);
    hidden.endPath();
    hidden.rect(100, 100, 10, 10);
    hidden.clip(false);
    hidden.endPath();
    paintPDFShading(hidden, gradient(ImportedGradient::Kind::linear, {0, 0}, {100, 0}, 0, 0, kRedBlue));
    EXPECT_TRUE(hidden.annots.empty());
}

TEST(PDFGradientFill, ShadingFillsTheClipAndMergesRepeats) {
    VecState s(CGRect(0, 0, 612, 792), 0);
    s.save();
    squareClip(s);
    paintPDFShading(s, gradient(ImportedGradient::Kind::linear, {0, 0}, {100, 0}, 0, 0, kRedBlue));
    s.restore();
    // The same square is clipped again after the restore, so the second shading covers exactly the
    // first one's area and joins its polygon instead of adding another.
    s.save();
    squareClip(s);
    // The last stop lies 0.0004 past the first shading's end at 1, close enough to count as the
    // same position.
    paintPDFShading(s, gradient(ImportedGradient::Kind::linear, {0, 0}, {100, 0}, 0, 0,
                                {{0.5, {0, 1, 0, 1}}, {1.0004, {0, 0, 1, 1}}}));
    s.restore();
    ASSERT_EQ(s.annots.size(), 1u);
    const JSONObject& o = s.annots[0];
    EXPECT_EQ(*o.find("type")->ifString(), "polygon");
    // The plain fill colour is still the first shading's first stop, red, after the merge.
    EXPECT_EQ(*o.find("fillColor")->ifString(), "#FF0000");
    EXPECT_EQ(*o.find("size")->ifInteger(), 0);
    const auto& stops = stopsOf(*o.find("fillGradient")->ifObject());
    ASSERT_EQ(stops.size(), 3u);  // 0, 0.5, 1: the second 1 is a near-duplicate
    EXPECT_NEAR(num(stops[1].member("pos")), 0.5, 1e-12);
    // pdfGradientFill reads its gradient from this field, so one left here would colour later
    // fills.
    EXPECT_FALSE(s.gstate.fillShading);
}

}  // namespace
