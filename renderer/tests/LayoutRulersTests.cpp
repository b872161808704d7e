// The layout rulers: bands, corner and borders, tick positions and lengths
// against the ruler metrics at several zooms, origins, units and DPIs, the
// culling at the ruler ends, the labels (placement, rotation, colour) and
// what is left of the rulers for input that cannot give ticks.

#include "renderer/LayoutRulers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/layout/RulerMetrics.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// NaN compares false with every number, so a guard written as x <= 0 lets it through while one
// written as !(x > 0) stops it. The tests therefore try NaN beside zero and negative values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Ruler units per inch, passed as unitsPerInch. At zoom 1 and print scale 100 an inch is 96 design
// pixels, so a centimetre is 96 / 2.54 = 37.8 and half an inch is 48.
constexpr double kCm = 2.54;
constexpr double kInch = 1;

// Channels are given as 0 to 255. The casts come before the division because an integer division
// would turn every channel below 255 into 0. Alpha is fixed at 1.
uint32_t packed(int r, int g, int b) {
    return GeomVertexGPU::packColor(static_cast<float>(r) / 255, static_cast<float>(g) / 255,
                                    static_cast<float>(b) / 255, 1);
}
// Rectangles are told apart by these packed values alone, compared exactly, so a changed shade in
// the renderer must be changed here too. The four values must stay distinct, or a border could be
// counted as a tick.
const uint32_t kBackground = packed(247, 249, 251);
const uint32_t kBorder = packed(197, 204, 214);
const uint32_t kMajor = packed(29, 39, 51);
const uint32_t kMinor = packed(107, 120, 136);

// The defaults put design 0 where the two rulers meet: offsetX equals the thickness t and offsetY
// equals the content top ct. The horizontal ruler then covers y from ct - t = 40 to 60, the
// vertical one x from 0 to 20, and their zero ticks fall at x = 20 and y = 60.
struct Args {
    float zoom = 1;
    float offsetX = 20;
    float offsetY = 60;
    float t = 20;
    float ct = 60;
    int64_t w = 800;
    int64_t h = 600;
    int64_t dpi = 96;
    double unitsPerInch = kCm;
    double printScale = 100;
};

// Leaving the atlas out builds the rulers without labels, which is enough for tests that look only
// at rectangles.
LayoutRulerGeometry build(const Args& a, WinAnnotGlyphAtlas* atlas = nullptr) {
    return buildLayoutRulerGeometry(a.zoom, a.offsetX, a.offsetY, a.t, a.ct, a.w, a.h, a.dpi, atlas,
                                    a.unitsPerInch, a.printScale);
}

// Equality is exact on the floats. That works because the expected edges are whole pixels, which a
// float holds without error at these sizes.
struct Rect {
    float x0, y0, x1, y1;
    uint32_t color;
    bool operator==(const Rect&) const = default;
};

// GoogleTest finds this operator through the namespace of Rect and uses it to print a failed
// comparison. The stream is set back to decimal so that numbers written after the colour are not
// shown in hex.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ") #" << std::hex << r.color
              << std::dec;
}

// The geometry as rectangles, checking that each six vertices are the two
// triangles (l,t) (r,t) (r,b) (l,t) (r,b) (l,b) in one colour.
std::vector<Rect> rectsOf(const std::vector<GeomVertexGPU>& g) {
    // EXPECT is used because the ASSERT macros return without a value and so need a void function.
    // If the count is not a multiple of six, the loop below leaves the odd vertices at the end out
    // instead of reading past them.
    EXPECT_EQ(g.size() % 6, 0u);
    std::vector<Rect> out;
    for (size_t i = 0; i + 6 <= g.size(); i += 6) {
        const GeomVertexGPU* v = &g[i];
        // Vertex 0 gives the left top corner and vertex 2 the right bottom one. The other vertices
        // are then checked against these two, so a wrong winding or a skewed quad is reported and
        // not quietly turned into a rectangle.
        const Rect r{v[0].position.x, v[0].position.y, v[2].position.x, v[2].position.y, v[0].packedColor};
        const Float2 want[6] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}};
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(v[k].position, want[k]) << "rect " << i / 6 << " vertex " << k;
            EXPECT_EQ(v[k].packedColor, r.color) << "rect " << i / 6 << " vertex " << k;
        }
        out.push_back(r);
    }
    return out;
}

// Ticks of the horizontal ruler are one pixel wide and end on the content
// top; those of the vertical ruler are one pixel high and end on its edge.
std::vector<float> horizontalTicks(const std::vector<Rect>& rects, uint32_t color, float ct, float length) {
    // Colour, width, end and length must all match. The border along the content top also ends at
    // ct, but has another colour, and a tick of the vertical ruler is one pixel high, so it never
    // has a length of 4 or 8. The result keeps the drawing order.
    std::vector<float> xs;
    for (const Rect& r : rects)
        if (r.color == color && r.x1 - r.x0 == 1 && r.y1 == ct && r.y1 - r.y0 == length) xs.push_back(r.x0);
    return xs;
}

// The same filter with the axes exchanged: x1 must lie on the ruler's edge t, and the length is
// measured to the left of it.
std::vector<float> verticalTicks(const std::vector<Rect>& rects, uint32_t color, float t, float length) {
    std::vector<float> ys;
    for (const Rect& r : rects)
        if (r.color == color && r.y1 - r.y0 == 1 && r.x1 == t && r.x1 - r.x0 == length) ys.push_back(r.y0);
    return ys;
}

// What the metrics say should show: window pixels of the ticks inside the
// ruler, with their labels.
struct Expected {
    // major and labels run in parallel: labels[i] is the text of the tick at major[i]. Minor ticks
    // have no label.
    std::vector<float> major, minor;
    std::vector<std::string> labels;
};

// lo and hi are the visible range in design pixels; start and end are the ruler's ends in window
// pixels. Labelled ticks are asked for at a spacing of at least 48 pixels at 96 DPI, which grows
// with the DPI. A DPI of 0 or less counts as scale 1.
Expected expectedTicks(double lo, double hi, const Args& a, float offset, float start, float end) {
    const float s = a.dpi > 0 ? static_cast<float>(a.dpi) / 96 : 1;
    const RulerMetrics::Ticks t = RulerMetrics::ticks(lo, hi, a.zoom, a.unitsPerInch, a.printScale, 48.0 * s);
    Expected e;
    auto at = [&](const RulerMetrics::Tick& tick) {
        // Window position of a tick, rounded before the culling below sees it. For 2 cm at zoom 1
        // and offset 20 it is 75.59 + 20 = 95.59, so 96. The arithmetic is done in float, and a
        // half rounds away from zero.
        return std::round(static_cast<float>(tick.designPx) * a.zoom + offset);
    };
    for (const auto& tick : t.minor)
        if (at(tick) >= start - 1 && at(tick) <= end + 1) e.minor.push_back(at(tick));
    for (const auto& tick : t.major)
        if (at(tick) >= start - 1 && at(tick) <= end + 1) {
            e.major.push_back(at(tick));
            // A tick without a label still adds an empty string, which keeps labels in step with
            // major and adds nothing to the character count.
            e.labels.push_back(tick.label.value_or(""));
        }
    return e;
}

// Undoes the window mapping x = design * zoom + offset at both ends of the ruler. With the
// defaults the range is (20 - 20) / 1 = 0 to (800 - 20) / 1 = 780; at zoom 0.25 the upper end
// becomes 3120.
Expected expectedHorizontal(const Args& a) {
    const double lo = (static_cast<double>(a.t) - a.offsetX) / a.zoom;
    const double hi = (static_cast<double>(a.w) - a.offsetX) / a.zoom;
    return expectedTicks(lo, hi, a, a.offsetX, a.t, static_cast<float>(a.w));
}

// The vertical ruler starts at the content top, not at the thickness, so the defaults give a range
// of 0 to 540.
Expected expectedVertical(const Args& a) {
    const double lo = (static_cast<double>(a.ct) - a.offsetY) / a.zoom;
    const double hi = (static_cast<double>(a.h) - a.offsetY) / a.zoom;
    return expectedTicks(lo, hi, a, a.offsetY, a.ct, static_cast<float>(a.h));
}

// Counts bytes. This equals the number of glyph quads only while labels consist of single-byte
// characters such as digits, the point and the hyphen used as a minus sign.
size_t characters(const std::vector<std::string>& labels) {
    size_t n = 0;
    for (const std::string& l : labels) n += l.size();
    return n;
}

// Starts inside out, so the first vertex sets all four sides. A box that took in no vertex stays
// inside out, and its centre comes out as 0.
struct Box {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    float cx() const { return (minX + maxX) / 2; }
    float cy() const { return (minY + maxY) / 2; }
};

// first and count are in vertices, six to a character, and the range must lie inside glyphs. The
// caller checks the total size before it walks the labels.
Box boxOf(const std::vector<AnnotGlyphVertex>& glyphs, size_t first, size_t count) {
    Box b;
    for (size_t i = first; i < first + count; ++i) {
        b.minX = std::min(b.minX, glyphs[i].position.x);
        b.maxX = std::max(b.maxX, glyphs[i].position.x);
        b.minY = std::min(b.minY, glyphs[i].position.y);
        b.maxY = std::max(b.maxY, glyphs[i].position.y);
    }
    return b;
}

// Gives each test an atlas of its own. Tests without the fixture use the suite name
// LayoutRulerGeometry, because GoogleTest does not allow TEST and TEST_F in one suite.
class LayoutRulers : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the bodies can use the atlas
    // without checking it.
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

// Other tests rely on this order: they skip the first five rectangles to reach the ticks. The
// borders are the last pixel row and column inside the bands, so they have to be drawn after them
// to show.
TEST(LayoutRulerGeometry, BandsCornerAndBordersComeFirst) {
    const std::vector<Rect> r = rectsOf(build(Args{}).geometry);
    ASSERT_GE(r.size(), 5u);
    EXPECT_EQ(r[0], (Rect{20, 40, 800, 60, kBackground}));  // horizontal ruler
    EXPECT_EQ(r[1], (Rect{0, 60, 20, 600, kBackground}));   // vertical ruler
    EXPECT_EQ(r[2], (Rect{0, 40, 20, 60, kBackground}));    // corner
    EXPECT_EQ(r[3], (Rect{20, 59, 800, 60, kBorder}));
    EXPECT_EQ(r[4], (Rect{19, 40, 20, 600, kBorder}));
    for (size_t i = 5; i < r.size(); ++i) EXPECT_TRUE(r[i].color == kMajor || r[i].color == kMinor) << r[i];
}

// One centimetre is 37.8 pixels, less than the 48 that labelled ticks need, so the step becomes 2
// cm = 75.6 pixels. The ticks at 20, 95.6 and 171.2 round to 20, 96 and 171.
TEST(LayoutRulerGeometry, CentimetresAtZoomOneStepTwoWithQuarterMinors) {
    const std::vector<Rect> r = rectsOf(build(Args{}).geometry);
    const std::vector<float> majors = horizontalTicks(r, kMajor, 60, 8);
    ASSERT_GE(majors.size(), 3u);
    EXPECT_EQ(majors[0], 20);
    EXPECT_EQ(majors[1], 96);
    EXPECT_EQ(majors[2], 171);
    EXPECT_EQ(majors.back(), 776);  // 20 cm; 22 cm would lie at 851
    const std::vector<float> minors = horizontalTicks(r, kMinor, 60, 4);
    ASSERT_GE(minors.size(), 3u);
    EXPECT_EQ(minors[0], 39);  // every 0.5 cm = 18.9 pixels
    EXPECT_EQ(minors[1], 58);
    EXPECT_EQ(minors[2], 77);
    // Four steps of 0.5 cm fill a major step, but the fourth falls on the next major tick, so
    // three minors remain between: 39, 58 and 77.
    const size_t between = static_cast<size_t>(std::count_if(
        minors.begin(), minors.end(), [&](float x) { return x > majors[0] && x < majors[1]; }));
    EXPECT_EQ(between, 3u);

    const std::vector<float> vMajors = verticalTicks(r, kMajor, 20, 8);
    ASSERT_GE(vMajors.size(), 2u);
    EXPECT_EQ(vMajors[0], 60);
    EXPECT_EQ(vMajors[1], 136);
    // 14 cm lies at 529.1 + 60 = 589.1. The next tick, 16 cm, would lie at 664.7, below the
    // window's 600.
    EXPECT_EQ(vMajors.back(), 589);  // 14 cm
}

// Print scale 200 halves the unit: 96 * 100 / 200 = 48 pixels. That is exactly the smallest
// spacing allowed, so the case also pins that a step equal to the minimum is accepted.
TEST(LayoutRulerGeometry, InchAtPrintScaleTwoHundredCountsFortyEightPixelUnits) {
    Args a;
    a.unitsPerInch = kInch;
    a.printScale = 200;
    const std::vector<Rect> r = rectsOf(build(a).geometry);
    const std::vector<float> majors = horizontalTicks(r, kMajor, 60, 8);
    ASSERT_GE(majors.size(), 3u);
    EXPECT_EQ(majors[0], 20);
    EXPECT_EQ(majors[1], 68);
    EXPECT_EQ(majors[2], 116);
    const std::vector<float> minors = horizontalTicks(r, kMinor, 60, 4);
    ASSERT_GE(minors.size(), 4u);
    EXPECT_EQ(minors[0], 30);  // fifths of 48: 29.6, 39.2, 48.8, 58.4
    EXPECT_EQ(minors[1], 39);
    EXPECT_EQ(minors[2], 49);
    EXPECT_EQ(minors[3], 58);
}

struct TickCase {
    const char* name;
    float zoom;
    float offsetX, offsetY;
    double unitsPerInch;
    double printScale;
    int64_t dpi;
};

// Every tick the metrics give inside the rulers is drawn at its rounded
// window pixel with its length, minors before majors, and every character
// of the visible labels becomes one glyph quad.
TEST_F(LayoutRulers, TicksFollowTheRulerMetrics) {
    // The cases vary zoom, offset, unit, print scale and DPI. Offsets larger than the ruler's
    // start bring negative positions into view: offset 1234.5 at zoom 4 starts the range at (20 -
    // 1234.5) / 4 = -303.6.
    const TickCase cases[] = {
        {"cm zoom 1", 1, 20, 60, kCm, 100, 96},
        {"cm zoom 0.25", 0.25f, 20, 60, kCm, 100, 96},
        {"cm zoom 4", 4, 20, 60, kCm, 100, 96},
        {"cm zoom 0.25, content left and above the sheet", 0.25f, 170.5f, 333.25f, kCm, 100, 96},
        {"cm zoom 4, content left and above the sheet", 4, 1234.5f, 2100, kCm, 100, 96},
        {"cm zoom 1, sheet scrolled away", 1, -5000.3f, -7000.7f, kCm, 100, 96},
        {"inch zoom 1", 1, 20, 60, kInch, 100, 96},
        {"inch zoom 4, print scale 50", 4, 300, 400, kInch, 50, 96},
        {"inch zoom 0.25, print scale 250", 0.25f, 20, 60, kInch, 250, 96},
        {"cm zoom 1 at 144 DPI", 1, 30, 90, kCm, 100, 144},
        {"cm zoom 4 at 192 DPI", 4, 40, 120, kCm, 100, 192},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.name);
        Args a;
        a.zoom = c.zoom;
        a.offsetX = c.offsetX;
        a.offsetY = c.offsetY;
        a.unitsPerInch = c.unitsPerInch;
        a.printScale = c.printScale;
        a.dpi = c.dpi;
        const float s = static_cast<float>(c.dpi) / 96;
        // Thickness and content top are passed in window pixels, so the test scales them itself.
        // At 144 DPI they are 30 and 90, and the ticks are expected to be 12 and 6 pixels long.
        a.t = 20 * s;
        a.ct = 60 * s;
        const LayoutRulerGeometry g = build(a, atlas.get());
        const std::vector<Rect> r = rectsOf(g.geometry);
        const Expected h = expectedHorizontal(a);
        const Expected v = expectedVertical(a);
        // Without these checks a case could pass by comparing one empty list with another.
        ASSERT_FALSE(h.major.empty());
        ASSERT_FALSE(v.major.empty());
        EXPECT_EQ(horizontalTicks(r, kMajor, a.ct, 8 * s), h.major);
        EXPECT_EQ(horizontalTicks(r, kMinor, a.ct, 4 * s), h.minor);
        EXPECT_EQ(verticalTicks(r, kMajor, a.t, 8 * s), v.major);
        EXPECT_EQ(verticalTicks(r, kMinor, a.t, 4 * s), v.minor);
        // Five bands and borders plus the expected ticks must account for every rectangle, so a
        // stray or doubled one fails here even if the filters above overlook it.
        EXPECT_EQ(r.size(), 5 + h.major.size() + h.minor.size() + v.major.size() + v.minor.size());
        // Horizontal minors, horizontal majors, then the same for the vertical ruler.
        ASSERT_GT(r.size(), 5 + h.minor.size());
        // The first rectangle after the horizontal minors must be a major, which shows that the
        // minors were drawn first. The size check above keeps this index in range.
        EXPECT_EQ(r[5 + h.minor.size()].color, kMajor);
        EXPECT_EQ(g.glyphs.size(), 6 * (characters(h.labels) + characters(v.labels)));
    }
}

// Label 0 belongs to the tick at design 0, so label 1 names the step itself: 2 for centimetres and
// 0.5 for inches. The labels are read from the metrics; the drawn spacing is checked for inches
// below.
TEST(LayoutRulerGeometry, UnitsChangeTheStepAndTheLabels) {
    Args cm;
    Args inch;
    inch.unitsPerInch = kInch;
    EXPECT_EQ(expectedHorizontal(cm).labels[1], "2");
    EXPECT_EQ(expectedHorizontal(inch).labels[1], "0.5");
    const std::vector<float> inchMajors = horizontalTicks(rectsOf(build(inch).geometry), kMajor, 60, 8);
    ASSERT_GE(inchMajors.size(), 3u);
    EXPECT_EQ(inchMajors[1] - inchMajors[0], 48);  // half an inch
    EXPECT_EQ(inchMajors[2] - inchMajors[1], 48);
}

// A ruler needs a positive thickness, a content top greater than it, a positive window size and a
// positive zoom. If one of these fails, nothing at all is drawn, not even the bands.
TEST(LayoutRulerGeometry, GuardsGiveNothing) {
    struct Case {
        const char* name;
        Args a;
    };
    auto with = [](auto change) {
        Args a;
        change(a);
        return a;
    };
    const Case cases[] = {
        {"content top equal to the thickness", with([](Args& a) { a.ct = 20; })},
        {"content top above the thickness", with([](Args& a) { a.ct = 10; })},
        {"thickness 0", with([](Args& a) { a.t = 0; })},
        {"negative thickness", with([](Args& a) { a.t = -20; })},
        {"width 0", with([](Args& a) { a.w = 0; })},
        {"negative height", with([](Args& a) { a.h = -1; })},
        {"zoom 0", with([](Args& a) { a.zoom = 0; })},
        {"negative zoom", with([](Args& a) { a.zoom = -1; })},
        {"NaN zoom", with([](Args& a) { a.zoom = kNaN; })},
        {"NaN thickness", with([](Args& a) { a.t = kNaN; })},
        {"NaN content top", with([](Args& a) { a.ct = kNaN; })},
        {"infinite content top", with([](Args& a) { a.ct = kInf; })},
        {"infinite thickness", with([](Args& a) { a.t = kInf; a.ct = kInf; })},
    };
    auto device = std::make_shared<RecordingGlyphAtlasDevice>();
    // An atlas is supplied so that empty glyphs are the work of the guard and not of a missing
    // atlas.
    auto atlas = WinAnnotGlyphAtlas::init(device, 1024);
    for (const Case& c : cases) {
        const LayoutRulerGeometry g = build(c.a, atlas.get());
        EXPECT_TRUE(g.geometry.empty()) << c.name;
        EXPECT_TRUE(g.glyphs.empty()) << c.name;
    }
}

// The horizontal ruler runs from t to w, here 20 to 20, so its band and border are left out. The
// remaining rectangles move up, and the ticks start at index 3 instead of 5.
TEST(LayoutRulerGeometry, WidthEqualToTheThicknessLeavesOnlyTheVerticalRuler) {
    Args a;
    a.w = 20;
    const std::vector<Rect> r = rectsOf(build(a).geometry);
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0], (Rect{0, 60, 20, 600, kBackground}));
    EXPECT_EQ(r[1], (Rect{0, 40, 20, 60, kBackground}));
    EXPECT_EQ(r[2], (Rect{19, 40, 20, 600, kBorder}));
    EXPECT_TRUE(horizontalTicks(r, kMajor, 60, 8).empty());
    EXPECT_TRUE(horizontalTicks(r, kMinor, 60, 4).empty());
    EXPECT_EQ(verticalTicks(r, kMajor, 20, 8), expectedVertical(a).major);
    EXPECT_EQ(r.size(), 3 + expectedVertical(a).major.size() + expectedVertical(a).minor.size());
}

// The vertical band runs from ct to h, here 60 to 60. Its tick for design 0 would fall at 60,
// within the one-pixel margin, yet no major tick may appear on a band without length.
TEST(LayoutRulerGeometry, HeightAtTheContentTopLeavesTheVerticalBandOut) {
    Args a;
    a.h = 60;
    const std::vector<Rect> r = rectsOf(build(a).geometry);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(r[0], (Rect{20, 40, 800, 60, kBackground}));
    EXPECT_EQ(r[1], (Rect{0, 40, 20, 60, kBackground}));  // the corner
    EXPECT_EQ(r[2], (Rect{20, 59, 800, 60, kBorder}));
    EXPECT_EQ(r[3], (Rect{19, 40, 20, 60, kBorder}));  // the edge still runs along the corner
    EXPECT_TRUE(verticalTicks(r, kMajor, 20, 8).empty());
}

// The sheet corner's tick at design 0 lands where the offset puts it.
TEST(LayoutRulerGeometry, TicksOneBeyondTheRulerEndsAreKept) {
    // With design 0 as the probe, the offset is also the tick's position before rounding. at is
    // the rounded pixel to look for, and drawn tells whether it survives the culling.
    struct Case {
        float offsetX;
        float at;
        bool drawn;
    };
    // The ruler runs from 20 to 800, so 19 and 801 are the last pixels kept. Rounding comes first:
    // 18.5 becomes 19 and stays, 18.49 becomes 18 and goes; 801.49 becomes 801 and stays, 801.5
    // becomes 802 and goes.
    const Case cases[] = {
        {19, 19, true},     {18.5f, 19, true},    {18.49f, 18, false},  {18, 18, false},
        {801, 801, true},   {801.49f, 801, true}, {801.5f, 802, false}, {802, 802, false},
    };
    for (const Case& c : cases) {
        Args a;
        a.offsetX = c.offsetX;
        const std::vector<float> majors = horizontalTicks(rectsOf(build(a).geometry), kMajor, 60, 8);
        const bool found = std::find(majors.begin(), majors.end(), c.at) != majors.end();
        EXPECT_EQ(found, c.drawn) << "offset " << c.offsetX;
    }
    // The same on the vertical ruler, against the content top and the height.
    for (const Case& c : {Case{59, 59, true}, Case{58, 58, false}, Case{601, 601, true}, Case{602, 602, false}}) {
        Args a;
        // The case's offsetX field serves as the vertical offset here. The limits are one pixel
        // beyond the content top 60 and the height 600, so 59 and 601 are kept.
        a.offsetY = c.offsetX;
        const std::vector<float> majors = verticalTicks(rectsOf(build(a).geometry), kMajor, 20, 8);
        const bool found = std::find(majors.begin(), majors.end(), c.at) != majors.end();
        EXPECT_EQ(found, c.drawn) << "offset " << c.offsetX;
    }
}

TEST_F(LayoutRulers, DpiNotPositiveCountsAsNinetySix) {
    // The comparison covers rectangles and glyphs together, so the labels must not be empty. Both
    // builds use one atlas, which lets equal labels have equal texture coordinates.
    const LayoutRulerGeometry at96 = build(Args{}, atlas.get());
    ASSERT_FALSE(at96.glyphs.empty());
    for (int64_t dpi : {int64_t{0}, int64_t{-120}}) {
        Args a;
        a.dpi = dpi;
        EXPECT_EQ(build(a, atlas.get()), at96) << dpi;
    }
}

// At 192 DPI labelled ticks need 96 pixels. A step of 2 cm gives only 75.6, so 5 cm = 189 pixels
// is taken. The DPI changes the spacing and the tick lengths, but not where a given centimetre
// lies.
TEST_F(LayoutRulers, DoubleDpiDoublesTickLengthsAndLabelSpacing) {
    Args a;
    a.dpi = 192;
    a.t = 40;
    a.ct = 100;
    a.offsetX = 40;
    a.offsetY = 100;
    const std::vector<Rect> r = rectsOf(build(a).geometry);
    const std::vector<float> majors = horizontalTicks(r, kMajor, 100, 16);
    ASSERT_GE(majors.size(), 2u);
    EXPECT_EQ(majors[1] - majors[0], 189);  // 96 pixels apart at least: a step of 5 cm
    EXPECT_FALSE(horizontalTicks(r, kMinor, 100, 8).empty());
    // A major tick of the 96 DPI length must not remain. The minors are now 8 long as well, and
    // only their colour keeps them out of this list.
    EXPECT_TRUE(horizontalTicks(r, kMajor, 100, 8).empty());
}

// The atlas may affect the glyphs only; the rectangles must be identical with and without it.
TEST_F(LayoutRulers, WithoutAnAtlasTheSameRulersHaveNoLabels) {
    const LayoutRulerGeometry with = build(Args{}, atlas.get());
    const LayoutRulerGeometry without = build(Args{});
    EXPECT_FALSE(with.glyphs.empty());
    EXPECT_TRUE(without.glyphs.empty());
    EXPECT_EQ(with.geometry, without.geometry);
}

// Horizontal labels sit upright under the ruler's top edge, centred on their
// tick; vertical labels are turned to read bottom to top, centred on their
// tick at 18 pixels from the ruler's edge. All in the major tick colour.
TEST_F(LayoutRulers, LabelsAreCentredOnTheirTicksAndTurnedOnTheVerticalRuler) {
    for (int64_t dpi : {int64_t{96}, int64_t{144}}) {
        SCOPED_TRACE(dpi);
        const float s = static_cast<float>(dpi) / 96;
        Args a;
        a.dpi = dpi;
        a.t = 24 * s;
        a.ct = 64 * s;
        a.offsetX = 150.25f;  // content left of and above the sheet: negative labels too
        a.offsetY = 233.5f;
        a.zoom = 1.5f;
        const LayoutRulerGeometry g = build(a, atlas.get());
        const Expected h = expectedHorizontal(a);
        const Expected v = expectedVertical(a);
        // The loops below walk the glyph buffer by label length, so this has to be a fatal check:
        // with fewer vertices they would read past the end.
        ASSERT_EQ(g.glyphs.size(), 6 * (characters(h.labels) + characters(v.labels)));
        // Makes sure that the offset really brings a negative label into view, so the centring
        // below is also tested with a minus sign.
        ASSERT_TRUE(std::any_of(h.labels.begin(), h.labels.end(), [](const std::string& l) { return l[0] == '-'; }));
        // The same colour as kMajor, written in hex: 0x1d, 0x27, 0x33 are 29, 39, 51. Glyph
        // vertices hold their colour unpacked, so it is packed before the comparison.
        const uint32_t ink = packed(0x1d, 0x27, 0x33);
        for (const AnnotGlyphVertex& q : g.glyphs) EXPECT_EQ(GeomVertexGPU::packColor(q.color), ink);

        // Position in the glyph buffer, in vertices. It runs on through both loops, because the
        // horizontal labels come first and the vertical ones follow, each group in tick order.
        size_t at = 0;
        for (size_t i = 0; i < h.labels.size(); ++i) {
            const size_t n = 6 * h.labels[i].size();
            const Box b = boxOf(g.glyphs, at, n);
            EXPECT_NEAR(b.cx(), h.major[i], 1.5f * s) << h.labels[i];
            // At 96 DPI the ruler's top is 64 - 24 = 40, so a label has to stay between y = 42 and
            // the content top at 64.
            EXPECT_GE(b.minY, a.ct - a.t + 2 * s) << h.labels[i];
            EXPECT_LE(b.maxY, a.ct) << h.labels[i];
            for (size_t k = at; k < at + n; k += 6) {
                EXPECT_EQ(g.glyphs[k + 1].position.y, g.glyphs[k].position.y);  // upright: the top edge is level
                EXPECT_GT(g.glyphs[k + 1].position.x, g.glyphs[k].position.x);
            }
            at += n;
        }
        for (size_t i = 0; i < v.labels.size(); ++i) {
            const size_t n = 6 * v.labels[i].size();
            const Box b = boxOf(g.glyphs, at, n);
            EXPECT_NEAR(b.cy(), v.major[i], 1.5f * s) << v.labels[i];
            // At 96 DPI the centre is expected at 24 - 18 = 6, give or take 3 pixels; at 144 DPI
            // at 36 - 27 = 9, give or take 4.5.
            EXPECT_NEAR(b.cx(), a.t - 18 * s, 3 * s) << v.labels[i];
            EXPECT_LE(b.maxX, a.t) << v.labels[i];
            for (size_t k = at; k < at + n; k += 6) {
                // The glyph's top edge runs up the screen.
                EXPECT_NEAR(g.glyphs[k + 1].position.x, g.glyphs[k].position.x, 1e-3f);
                EXPECT_LT(g.glyphs[k + 1].position.y, g.glyphs[k].position.y);
            }
            // Reading bottom to top: each next character lies higher.
            for (size_t k = at + 6; k < at + n; k += 6)
                EXPECT_LT(g.glyphs[k].position.y, g.glyphs[k - 6].position.y) << v.labels[i];
            at += n;
        }
    }
}

// Input the rulers cannot place ticks for still gives whole triangles at
// finite positions: the bands and borders, and whatever ticks the other
// ruler can have.
TEST_F(LayoutRulers, HostileInputGivesWholeTrianglesAtFinitePositions) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        Args a;
        // Whether the ruler has any tick at all. The exact positions are not checked for these
        // inputs.
        bool horizontalTicks;
        bool verticalTicks;
    };
    auto with = [](auto change) {
        Args a;
        change(a);
        return a;
    };
    // Each case departs from the defaults, and a bad offset on one axis must leave the other ruler
    // its ticks. A huge but finite zoom still has the tick at design 0, since 0 * 1e30 + 20 = 20,
    // whereas 0 times an infinite zoom is NaN and gives no position.
    const Case cases[] = {
        {"NaN offsets", with([](Args& a) { a.offsetX = kNaN; a.offsetY = kNaN; }), false, false},
        {"infinite x offset", with([](Args& a) { a.offsetX = kInf; }), false, true},
        {"minus infinite y offset", with([](Args& a) { a.offsetY = -kInf; }), true, false},
        {"far x offset", with([](Args& a) { a.offsetX = -1e30f; }), false, true},
        {"infinite zoom", with([](Args& a) { a.zoom = kInf; }), false, false},
        {"tiny zoom", with([](Args& a) { a.zoom = 1e-30f; }), true, true},
        {"huge zoom", with([](Args& a) { a.zoom = 1e30f; }), true, true},
        {"NaN units", with([](Args& a) { a.unitsPerInch = std::nan(""); }), false, false},
        {"zero units", with([](Args& a) { a.unitsPerInch = 0; }), false, false},
        {"negative print scale", with([](Args& a) { a.printScale = -100; }), false, false},
        {"infinite print scale", with([](Args& a) { a.printScale = std::numeric_limits<double>::infinity(); }),
         false, false},
        {"tiny print scale", with([](Args& a) { a.printScale = 1e-300; }), true, true},
        {"largest window", with([](Args& a) { a.w = kMax; a.h = kMax; }), false, false},
        {"huge DPI", with([](Args& a) { a.dpi = kMax; }), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutRulerGeometry g = build(c.a, atlas.get());
        ASSERT_EQ(g.geometry.size() % 6, 0u);
        ASSERT_EQ(g.glyphs.size() % 6, 0u);
        // Also guards the tick loop below, which starts at index 5 and takes everything after the
        // bands and borders for ticks.
        ASSERT_GE(g.geometry.size(), 5u * 6);  // bands and borders stay
        for (const GeomVertexGPU& v : g.geometry)
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        for (const AnnotGlyphVertex& v : g.glyphs)
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.uv.x) &&
                        std::isfinite(v.uv.y));
        const std::vector<Rect> r = rectsOf(g.geometry);
        size_t hTicks = 0, vTicks = 0;
        // Width alone sorts the ticks: those of the horizontal ruler are one pixel wide, while
        // those of the vertical ruler are as wide as their length, 4 or 8 at 96 DPI. The
        // conditional picks the counter to increase.
        for (size_t i = 5; i < r.size(); ++i) (r[i].x1 - r[i].x0 == 1 ? hTicks : vTicks) += 1;
        EXPECT_EQ(hTicks > 0, c.horizontalTicks);
        EXPECT_EQ(vTicks > 0, c.verticalTicks);
    }
}

}  // namespace
