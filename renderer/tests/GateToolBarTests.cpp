// The gate tool bar and the axis pills of a graph panel: tool icons, button
// placement and the active tool, the turned outline, gear and text helpers,
// pill lengths, centring, gear buttons by scale, the upright y column and the
// histogram's "Count" caption, at 96 and 192 DPI.

#include "renderer/GateToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"
#include "renderer/VectorIcons.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;
using Verts = std::vector<GeomVertexGPU>;

// The channels differ from one another, so a swapped channel or a built-in colour in place of the
// passed one makes a comparison fail.
constexpr Float4 kInk{0.2f, 0.4f, 0.6f, 1.0f};

Verts icon(std::string_view id, float x, float y, float u) {
    Verts v;
    drawGateToolIcon(id, x, y, kInk, v, u);
    return v;
}

// Runs one painter on an empty vector. Comparing the result with icon() shows that the id picks
// this painter, passes position, unit and colour through unchanged and adds no vertices of its
// own.
template <class Painter>
Verts painted(Painter p, float x, float y, float u) {
    Verts v;
    p(v, x, y, u, kInk);
    return v;
}

TEST(GateToolIcon, EachToolDrawsItsIcon) {
    const float x = 5, y = 7, u = 0.8f;
    EXPECT_EQ(icon("none", x, y, u), painted(drawPointerIcon, x, y, u));
    EXPECT_EQ(icon("poly", x, y, u), painted(drawPolygonToolIcon, x, y, u));
    EXPECT_EQ(icon("ellipse", x, y, u), painted(drawEllipseToolIcon, x, y, u));
    EXPECT_EQ(icon("quad", x, y, u), painted(drawQuadGateIcon, x, y, u));
    EXPECT_EQ(icon("freehand", x, y, u), painted(drawFreehandGateIcon, x, y, u));

    // The fill must come before the outline, or it would cover the inner half of the lines; the
    // exact comparison also fixes that order. The fill keeps its own pale colour whatever ink is
    // passed. Its box runs from 2.5 to 15.5 units, centred on 9.
    Verts rect = plainRect(x + 2.5f * u, y + 2.5f * u, 13 * u, 13 * u, {0.667f, 1, 1, 1});
    appendRectOutline(rect, x + 2.5f * u, y + 2.5f * u, 13 * u, 13 * u, 1.6f * u, kInk);
    EXPECT_EQ(icon("rect", x, y, u), rect);

    // The two histogram icons are centred on 8 units, not 9: the range box covers 2 to 14 across
    // and 5 to 11 down, the bisector bar 6.9 to 9.1 across.
    Verts range;
    appendRectOutline(range, x + 2 * u, y + 5 * u, 12 * u, 6 * u, 1.6f * u, kInk);
    EXPECT_EQ(icon("range", x, y, u), range);
    EXPECT_EQ(icon("bisector", x, y, u), plainRect(x + 6.9f * u, y + 2 * u, 2.2f * u, 12 * u, kInk));

    // Ids are matched exactly, so a capital letter or a trailing space is enough to draw nothing.
    for (const char* unknown : {"lasso", "", "Rect", "none "}) EXPECT_TRUE(icon(unknown, x, y, u).empty()) << unknown;
}

// The box is 18 units square with one unit of slack at the left and top. With u = 0.8 and x = 100
// the vertices must lie between 99.2 and 114.4. The tool bar relies on this size when it centres
// icons in its buttons.
TEST(GateToolIcon, EveryIconStaysInItsBox) {
    for (const char* id : {"none", "rect", "poly", "ellipse", "quad", "freehand", "range", "bisector"}) {
        for (const float u : {0.8f, 1.6f}) {
            const Verts v = icon(id, 100, 200, u);
            ASSERT_FALSE(v.empty()) << id;
            expectWellFormed(v, id);
            for (const GeomVertexGPU& g : v) {
                EXPECT_GE(g.position.x, 100 - u) << id;
                EXPECT_LE(g.position.x, 100 + 18 * u) << id;
                EXPECT_GE(g.position.y, 200 - u) << id;
                EXPECT_LE(g.position.y, 200 + 18 * u) << id;
            }
        }
    }
}

// Vertices are compared index by index, so the turned version must emit its four quads in the same
// order as the plain outline, not merely cover the same area.
TEST(TurnedOutline, UnturnedIsThePlainOutlineAndTurningMovesEveryCorner) {
    const float cx = 50, cy = 80, w = 40, h = 22, lw = 1;
    Verts plain;
    appendRectOutline(plain, cx - w / 2, cy - h / 2, w, h, lw, kInk);
    Verts flat;
    appendRotatedRectOutline(cx, cy, w, h, 0, lw, kInk, flat);
    ASSERT_EQ(flat.size(), plain.size());
    ASSERT_EQ(flat.size(), 24u);
    for (size_t i = 0; i < flat.size(); ++i) {
        EXPECT_NEAR(flat[i].position.x, plain[i].position.x, 1e-4f) << i;
        EXPECT_NEAR(flat[i].position.y, plain[i].position.y, 1e-4f) << i;
        EXPECT_EQ(flat[i].packedColor, plain[i].packedColor);
    }
    // At -90 degrees every vertex is the unturned one turned about the centre:
    // (dx, dy) becomes (dy, -dx).
    Verts upright;
    // An offset of (-20, -11) from the centre becomes (-11, 20): the upper left corner moves to
    // the lower left, which is what makes turned text read upwards. y grows downwards here.
    appendRotatedRectOutline(cx, cy, w, h, -90, lw, kInk, upright);
    ASSERT_EQ(upright.size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        const float dx = flat[i].position.x - cx, dy = flat[i].position.y - cy;
        EXPECT_NEAR(upright[i].position.x, cx + dy, 1e-4f) << i;
        EXPECT_NEAR(upright[i].position.y, cy - dx, 1e-4f) << i;
    }
}

TEST(GearIcon, HubAndEightTeethInOneColour) {
    const float cx = 40, cy = 30, r = 7.68f;
    Verts v;
    drawGearIcon(cx, cy, r, kInk, v);
    // The hub is a fan of 12 triangles and each tooth one of 6, so 60 triangles or 180 vertices in
    // all.
    ASSERT_EQ(v.size(), (12 + 8 * 6) * 3u);
    expectWellFormed(v, "gear");
    float farthest = 0;
    for (const GeomVertexGPU& g : v) {
        EXPECT_EQ(g.packedColor, GeomVertexGPU::packColor(kInk));
        farthest = std::max(farthest, std::hypot(g.position.x - cx, g.position.y - cy));
    }
    // A tooth has a radius of 0.22 r, so the farthest point is a tooth corner pointing straight
    // away from the hub: 1.07 * 7.68, about 8.22.
    EXPECT_NEAR(farthest, (0.85f + 0.22f) * r, 1e-3f);
    // Each tooth is centred 0.85 r out at a multiple of 45 degrees.
    for (int k = 0; k < 8; ++k) {
        // The first vertex of each tooth's fan is its centre. The hub's 36 vertices come first and
        // a tooth takes 18, so tooth 1 starts at index 54.
        const GeomVertexGPU& centre = v[(12 + 6 * static_cast<size_t>(k)) * 3];
        const double a = k * 3.14159265358979323846 / 4;
        EXPECT_NEAR(centre.position.x, cx + 0.85f * r * std::cos(a), 1e-3) << k;
        EXPECT_NEAR(centre.position.y, cy + 0.85f * r * std::sin(a), 1e-3) << k;
    }
}

// Gives each test a fresh atlas. A failed ASSERT in SetUp makes the framework skip the test body,
// so tests may use the atlas without checking it. The device is declared first and therefore
// outlives the fixture's own hold on the atlas.
class WithAtlas : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

struct Box {
    // Starts inside out, so the first point sets all four sides. With no points it stays that way,
    // which is why callers check that there are glyphs before using the box.
    float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
    void add(Float2 p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
};

Box boxOf(const std::vector<AnnotGlyphVertex>& glyphs) {
    Box b;
    for (const AnnotGlyphVertex& g : glyphs) b.add(g.position);
    return b;
}

// The unturned text is held against appendLabel exactly, while the turned one is only compared by
// its ink box, because the unturned glyphs are rounded to whole pixels.
TEST_F(WithAtlas, CentredTextSitsOnItsCentreAndReadsUpwardsWhenTurned) {
    const float cx = 120, cy = 200, size = 11, s = 1;
    std::vector<AnnotGlyphVertex> flat;
    appendRotatedCenteredText("FSC-A", cx, cy, size, s, 0, MacColor::textPrimary, atlas.get(), flat);
    ASSERT_FALSE(flat.empty());
    expectWellFormed(flat, "flat");

    // Unturned, it is the plain label whose layout box is centred on the point.
    TextLayout::Model m;
    m.text = "FSC-A";
    m.sizePt = size * s;
    m.noWrap = true;
    const TextLayout::Result r = TextLayout::layout(m);
    std::vector<AnnotGlyphVertex> label;
    appendLabel("FSC-A", cx - static_cast<float>(r.w) / 2, cy - static_cast<float>(r.bh) / 2, size,
                MacColor::textPrimary, false, CGRect(), true, atlas.get(), s, label);
    EXPECT_EQ(flat, label);

    std::vector<AnnotGlyphVertex> up;
    appendRotatedCenteredText("FSC-A", cx, cy, size, s, -90, MacColor::textPrimary, atlas.get(), up);
    ASSERT_EQ(up.size(), flat.size());
    expectWellFormed(up, "up");
    // The ink box turns with the text about the centre (within the rounding
    // of the unturned glyphs to whole pixels).
    const Box f = boxOf(flat), u = boxOf(up);
    // Turning by -90 degrees maps the flat top to the left side and the flat right end to the top.
    // A flat right edge at 135, 15 beyond cx, gives an upper edge at 200 - 15 = 185.
    EXPECT_NEAR(u.left, cx + (f.top - cy), 1.5f);
    EXPECT_NEAR(u.right, cx + (f.bottom - cy), 1.5f);
    EXPECT_NEAR(u.top, cy - (f.right - cx), 1.5f);
    EXPECT_NEAR(u.bottom, cy - (f.left - cx), 1.5f);
    // The first letter is at the bottom.
    EXPECT_GT(up.front().position.y, up.back().position.y);
}

// Each call breaks just one condition, first the atlas and then the text, so both have to be
// handled separately. Neither may append a glyph.
TEST_F(WithAtlas, CentredTextNeedsAnAtlasAndAText) {
    std::vector<AnnotGlyphVertex> glyphs;
    appendRotatedCenteredText("Count", 10, 10, 12, 1, -90, MacColor::textPrimary, nullptr, glyphs);
    appendRotatedCenteredText("", 10, 10, 12, 1, -90, MacColor::textPrimary, atlas.get(), glyphs);
    EXPECT_TRUE(glyphs.empty());
}

struct Bar {
    Verts geom;
    std::vector<UIHit> hits;
};

// The width is given in pixels and is not multiplied by s here, so callers that change the scale
// pass a scaled width. State fields not set here keep their defaults.
Bar toolBar(const std::string& graphType, const std::string& tool, float w, float s) {
    GraphPanelState p;
    p.graphType = graphType;
    p.gateTool = tool;
    p.w = w;
    Bar b;
    appendGateToolBar(p, s, b.geom, b.hits);
    return b;
}

TEST(GateToolBar, ButtonsAreCentredInThePanel) {
    struct Case {
        std::string graphType;
        std::vector<std::string> ids;
        // Buttons are 28 wide with gaps of 3. Six take 6 * 28 + 5 * 3 = 183, leaving (430 - 183) /
        // 2 = 123.5 at the left; three take 90, leaving 170.
        float firstX;  // at 96 DPI in a 430-wide panel
    };
    const std::vector<Case> cases = {
        {"pseudo",
         {"gatetool:none", "gatetool:rect", "gatetool:poly", "gatetool:ellipse", "gatetool:quad", "gatetool:freehand"},
         123.5f},
        {"hist", {"gatetool:none", "gatetool:range", "gatetool:bisector"}, 170},
    };
    for (const Case& c : cases) {
        for (const float s : {1.0f, 2.0f}) {
            const Bar b = toolBar(c.graphType, "none", 430 * s, s);
            EXPECT_EQ(hitIds(b.hits), c.ids) << c.graphType;
            expectWellFormed(b.geom, c.graphType);
            for (size_t i = 0; i < b.hits.size(); ++i) {
                const UIHit& h = b.hits[i];
                EXPECT_NEAR(h.x, (c.firstX + 31 * static_cast<float>(i)) * s, 1e-3f) << c.graphType << i;
                EXPECT_NEAR(h.y, 56 * s, 1e-4f);
                EXPECT_NEAR(h.w, 28 * s, 1e-4f);
                EXPECT_NEAR(h.h, 23 * s, 1e-4f);
            }
        }
    }
    // A panel narrower than the row starts the row at the margin.
    EXPECT_FLOAT_EQ(toolBar("pseudo", "none", 100, 1).hits[0].x, 6);
}

TEST(GateToolBar, TooltipsAreTheLocalisedToolNames) {
    const Bar b = toolBar("pseudo", "none", 430, 1);
    // The keys are looked up here as well, so the test holds in whichever language is active.
    // Their order is that of the buttons.
    const std::vector<std::string> labels = {"操作", "矩形", "多角形", "楕円", "4分割", "フリーハンド"};
    ASSERT_EQ(b.hits.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(b.hits[i].tooltip, AppLocalization::lookup(labels[i]));
    const Bar h = toolBar("hist", "none", 430, 1);
    EXPECT_EQ(h.hits[1].tooltip, AppLocalization::lookup("範囲"));
    EXPECT_EQ(h.hits[2].tooltip, AppLocalization::lookup("2分割"));
}

TEST(GateToolBar, OnlyTheCurrentToolIsOnTheAccentFace) {
    struct Case {
        std::string graphType;
        std::string tool;
        int activeIndex;  // -1: none
    };
    // The last three cases have no active button: "rect" is a tool the histogram bar does not
    // offer, "RECT" differs in case, and the last is no tool id. None of them falls back to the
    // pointer.
    for (const Case& c : {Case{"pseudo", "rect", 1}, Case{"pseudo", "none", 0}, Case{"hist", "bisector", 2},
                          Case{"hist", "rect", -1}, Case{"pseudo", "RECT", -1}, Case{"pseudo", "", -1}}) {
        const Bar b = toolBar(c.graphType, c.tool, 430, 1);
        for (size_t i = 0; i < b.hits.size(); ++i) {
            // The index is cast to int because comparing an unsigned one with -1 would convert the
            // -1 to a huge number.
            const bool active = static_cast<int>(i) == c.activeIndex;
            EXPECT_EQ(hasFace(b.geom, b.hits[i], MacColor::accent), active) << c.graphType << c.tool << i;
            // Checking both faces ensures that a button has exactly one of them, not an accent
            // face painted over a normal one.
            EXPECT_EQ(hasFace(b.geom, b.hits[i], MacColor::controlBackground), !active) << c.graphType << c.tool << i;
        }
    }
    // The active tool's icon is white, the others dark.
    const Bar b = toolBar("hist", "bisector", 430, 1);
    const UIHit& bis = b.hits[2];
    // At scale 1 an icon is 18 * 0.8 = 14.4 pixels square, so in a 28 by 23 button it starts 6.8
    // from the left and 4.3 from the top.
    const float u = 0.8f, ix = bis.x + (28 - 14.4f) / 2, iy = bis.y + (23 - 14.4f) / 2;
    EXPECT_TRUE(containsRun(b.geom, plainRect(ix + 6.9f * u, iy + 2 * u, 2.2f * u, 12 * u, {1, 1, 1, 1})));
    Verts range;
    appendRectOutline(range, b.hits[1].x + (28 - 14.4f) / 2 + 2 * u, b.hits[1].y + (23 - 14.4f) / 2 + 5 * u, 12 * u,
                      6 * u, 1.6f * u, MacColor::textPrimary);
    EXPECT_TRUE(containsRun(b.geom, range));
}

struct Pills {
    Verts geom;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
};

// Channel names short enough for the shortest pill.
AxisPillInfo twoAxes() {
    // Positional values: plot area, then name, scale kind and gear tip for x and again for y, then
    // the histogram flag. Both axes are linear and so have no gear until a test changes the kind.
    return {{60, 10, 300, 280}, "A", "linear", std::nullopt, "B", "linear", std::nullopt, false};
}

// Also checks that shapes and glyphs are well formed, so every test that goes through here gets
// that check. Without an atlas the glyphs stay empty, which is enough for tests of hits and
// shapes.
Pills pills(const AxisPillInfo& info, float s, WinAnnotGlyphAtlas* atlas = nullptr) {
    Pills p;
    appendAxisPills(info, s, atlas, p.geom, p.glyphs, p.hits);
    expectWellFormed(p.geom, "pills");
    expectWellFormed(p.glyphs, "pill glyphs");
    return p;
}

// Padding of 34 units plus the text at size 11, but never under 44. A text 8 wide would need 42
// and gets 44; one 30 wide gets 64.
float pillLen(std::string_view text, float s) { return std::max(44 * s, 34 * s + labelWidth(text, 11, false, s)); }

TEST(AxisPills, GearOnlyForScalesWithSettings) {
    struct Case {
        std::string kind;
        std::string label;
        bool gear;
    };
    // Only "log" and "biex" bring a gear. A kind that is not known is labelled "Linear", whereas
    // "linear" itself is labelled "Lin"; the label is checked through the pill length it produces.
    for (const Case& c : {Case{"linear", "Lin", false}, Case{"log", "Log", true}, Case{"biex", "Biex", true},
                          Case{"asinh", "Linear", false}, Case{"", "Linear", false}}) {
        AxisPillInfo info = twoAxes();
        // Tips are set for every kind, so a missing gear can only be due to the kind and not to a
        // missing tip.
        info.xKind = c.kind;
        info.xGearTip = "x settings";
        info.yKind = c.kind;
        info.yGearTip = "y settings";
        const Pills p = pills(info, 1);
        std::vector<std::string> want = {"axischanx", "axistransx"};
        if (c.gear) want.push_back("axisgearx");
        // The y column is listed from top to bottom, gear first, whereas the x row runs from left
        // to right and ends with its gear.
        if (c.gear) want.push_back("axisgeary");
        want.insert(want.end(), {"axistransy", "axischany"});
        EXPECT_EQ(hitIds(p.hits), want) << c.kind;
        EXPECT_NEAR(hitById(p.hits, "axistransx")->w, pillLen(c.label, 1), 1e-3f) << c.kind;
        // An upright pill has its length in h, not in w.
        EXPECT_NEAR(hitById(p.hits, "axistransy")->h, pillLen(c.label, 1), 1e-3f) << c.kind;
        EXPECT_EQ(hitById(p.hits, "axistransx")->tooltip, AppLocalization::lookup("スケール（全データに反映）"));
        EXPECT_EQ(hitById(p.hits, "axistransy")->tooltip, AppLocalization::lookup("スケール（全データに反映）"));
        EXPECT_EQ(hitById(p.hits, "axischanx")->tooltip, std::nullopt);
        EXPECT_EQ(hitById(p.hits, "axischany")->tooltip, std::nullopt);
        if (c.gear) {
            EXPECT_EQ(hitById(p.hits, "axisgearx")->tooltip, "x settings");
            EXPECT_EQ(hitById(p.hits, "axisgeary")->tooltip, "y settings");
        }
    }
    // A gear without a tip has no tooltip.
    AxisPillInfo info = twoAxes();
    info.xKind = "log";
    EXPECT_EQ(hitById(pills(info, 1).hits, "axisgearx")->tooltip, std::nullopt);
}

TEST(AxisPills, XRowIsCentredUnderThePlot) {
    for (const float s : {1.0f, 2.0f}) {
        AxisPillInfo info = twoAxes();
        info.xKind = "log";
        const Pills p = pills(info, s);
        const UIHit& chan = p.hits[0];
        const UIHit& scale = p.hits[1];
        const UIHit& gear = p.hits[2];
        // The plot area is already in pixels. The plot starts at 10 + 83 = 93 and ends at 373, so
        // the pills begin at 381 at scale 1 and at 389 at scale 2.
        const float plotTop = info.plotArea.y + 83;  // the header line is not scaled
        expectHitNear(chan, {"axischanx", chan.x, plotTop + 280 + 8 * s, 44 * s, 22 * s, std::nullopt}, "chan");
        EXPECT_NEAR(scale.x, chan.x + chan.w + 4 * s, 1e-3f);
        EXPECT_NEAR(scale.y, chan.y, 1e-4f);
        // The gear is 24 high beside pills of 22, so it starts one unit higher to share their
        // centre line.
        expectHitNear(gear, {"axisgearx", scale.x + scale.w + 4 * s, chan.y - s, 24 * s, 24 * s, std::nullopt},
                      "gear");
        // The centre is that of the whole row including the gear, 210 here; without the gear's
        // share the pills would sit too far right.
        EXPECT_NEAR((chan.x + gear.x + gear.w) / 2, 60 + 300.0f / 2, 1e-3f) << s;
    }
}

TEST(AxisPills, LongChannelNamesLengthenThePillBeyondThePlot) {
    AxisPillInfo info = twoAxes();
    info.plotArea = {100, 10, 80, 80};
    info.xChanName = "Comp-PerCP-Cy5-5-A :: CD45RA long name";
    const Pills p = pills(info, 1);
    const UIHit& chan = p.hits[0];
    const UIHit& scale = p.hits[1];
    // The name is neither cut nor shortened to fit: the pill takes the full text width plus
    // padding. The row stays centred on 140 and sticks out on both sides of a plot that spans 100
    // to 180.
    EXPECT_NEAR(chan.w, 34 + labelWidth(info.xChanName, 11, false, 1), 1e-3f);
    EXPECT_GT(chan.w, 44);
    EXPECT_LT(chan.x, 100);
    EXPECT_GT(scale.x + scale.w, 180);
    EXPECT_NEAR((chan.x + scale.x + scale.w) / 2, 140, 1e-3f);
}

TEST(AxisPills, YColumnStandsUprightBesideThePlot) {
    for (const float s : {1.0f, 2.0f}) {
        AxisPillInfo info = twoAxes();
        info.yKind = "biex";
        info.yGearTip = "Biex";
        const Pills p = pills(info, s);
        ASSERT_EQ(hitIds(p.hits),
                  (std::vector<std::string>{"axischanx", "axistransx", "axisgeary", "axistransy", "axischany"}));
        const UIHit& gear = p.hits[2];
        const UIHit& scale = p.hits[3];
        const UIHit& chan = p.hits[4];
        // The column's centre line lies 30 units left of the plot: x = 30 at scale 1 and 0 at
        // scale 2. It is not held inside the panel, so at scale 2 the pills start at -22.
        const float cx = 60 - 30 * s;
        EXPECT_NEAR(gear.x, cx - 12 * s, 1e-3f);
        EXPECT_NEAR(gear.w, 24 * s, 1e-4f);
        // 28 is the gear's 24 plus the gap of 4 that also separates the two pills.
        EXPECT_NEAR(scale.y, gear.y + 28 * s, 1e-3f);
        EXPECT_NEAR(chan.y, scale.y + scale.h + 4 * s, 1e-3f);
        for (const UIHit* pill : {&scale, &chan}) {
            EXPECT_NEAR(pill->x, cx - 11 * s, 1e-3f);
            EXPECT_NEAR(pill->w, 22 * s, 1e-4f);
        }
        EXPECT_NEAR(chan.h, 44 * s, 1e-3f);
        // The column is centred on the plot's height, measured from the
        // unscaled header line.
        EXPECT_NEAR((gear.y + chan.y + chan.h) / 2, 10 + 83 + 140, 1e-3f);
        // Upright faces: white, and no wider than the pill. Everything left
        // of the plot belongs to the column.
        size_t faceVerts = 0;
        for (const GeomVertexGPU& v : p.geom) {
            // The filters leave only the pill faces of the column: other colours go first, then
            // the gear's face above the scale pill, then the x row to the right of the plot's left
            // edge.
            if (v.packedColor != GeomVertexGPU::packColor(MacColor::controlBackground)) continue;
            if (v.position.y < scale.y - 1e-3f || v.position.x >= info.plotArea.x) continue;
            EXPECT_NEAR(std::abs(v.position.x - cx), 11 * s, 1e-3f);
            ++faceVerts;
        }
        // Two pills with one quad each. The count keeps the loop from passing because no vertex
        // got through the filters.
        EXPECT_EQ(faceVerts, 12u);
    }
}

TEST_F(WithAtlas, HistogramWithoutYShowsTheCountCaption) {
    AxisPillInfo info = twoAxes();
    info.yChanName.reset();
    info.yKind.reset();
    info.isHist = true;
    const Pills hist = pills(info, 1, atlas.get());
    EXPECT_EQ(hitIds(hist.hits), (std::vector<std::string>{"axischanx", "axistransx"}));

    std::vector<AnnotGlyphVertex> caption;
    // The caption takes the column's place: 30 left of the plot and at the plot's middle, 10 + 83
    // + 140 = 233, at size 12.
    appendRotatedCenteredText("Count", 60 - 30, 10 + 83 + 140, 12, 1, -90, {0.2f, 0.2f, 0.2f, 1}, atlas.get(),
                              caption);
    ASSERT_FALSE(caption.empty());
    ASSERT_GE(hist.glyphs.size(), caption.size());
    // The caption is appended after the x pill texts, so it is the tail of the glyphs. The size
    // check above keeps the iterator from running before the beginning.
    EXPECT_TRUE(std::equal(caption.begin(), caption.end(), hist.glyphs.end() - static_cast<ptrdiff_t>(caption.size())));

    // Not a histogram: nothing beside the plot at all.
    info.isHist = false;
    const Pills plain = pills(info, 1, atlas.get());
    EXPECT_EQ(hitIds(plain.hits), hitIds(hist.hits));
    // Clearing the flag removes exactly the caption's glyphs; the x pills keep theirs.
    EXPECT_EQ(plain.glyphs.size() + caption.size(), hist.glyphs.size());
    for (const GeomVertexGPU& v : plain.geom) EXPECT_GE(v.position.y, 10 + 83 + 280);
    for (const AnnotGlyphVertex& g : plain.glyphs) EXPECT_GE(g.position.y, 10 + 83 + 280);

    // Both y parts are needed for the column.
    info = twoAxes();
    // Here the name is still set and only the kind is missing, yet the whole column goes rather
    // than leaving a lone channel pill.
    info.yKind.reset();
    EXPECT_EQ(hitIds(pills(info, 1).hits), (std::vector<std::string>{"axischanx", "axistransx"}));
}

// Pill lengths come from measuring the text, which needs no atlas, so the layout cannot depend on
// whether one is present. Only the glyphs drop out.
TEST_F(WithAtlas, PillsWithoutAtlasKeepShapesAndHits) {
    AxisPillInfo info = twoAxes();
    info.xKind = "log";
    info.yKind = "log";
    const Pills with = pills(info, 1.5f, atlas.get());
    const Pills without = pills(info, 1.5f, nullptr);
    EXPECT_FALSE(with.glyphs.empty());
    EXPECT_TRUE(without.glyphs.empty());
    EXPECT_EQ(with.geom, without.geom);
    EXPECT_EQ(with.hits, without.hits);
}

}  // namespace
