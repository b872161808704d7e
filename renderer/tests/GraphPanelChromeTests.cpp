// The graph panel chrome: every hit area in order with its rectangle and
// tooltip at 96 and 144 DPI, doubling at 192 DPI with a 1-pixel separator,
// title shortening, the high-resolution face, the clamped plot size, the
// resize grip, building without an atlas or axis information, zero-sized
// panels, and the English entries of the catalogue labels shown.

#include "renderer/GraphPanelChrome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

// The colour expected for the title text, the navigation arrows and the "H" while high resolution
// is on.
constexpr Float4 kWhite{1, 1, 1, 1};

// Width and height are in pixels and are not scaled by the DPI: the panel that is 430 wide at 96
// DPI has to be passed as 645 at 144 DPI. Fields not set here keep their defaults.
GraphPanelState panelOf(float w, float h, std::string graphType = "pseudo") {
    GraphPanelState p;
    p.id = 1;
    p.fileId = "S1.fcs";
    p.graphType = std::move(graphType);
    p.w = w;
    p.h = h;
    return p;
}

// Filled by position, so the order must follow the struct: plot area, then the texts of the x
// axis, then those of the y axis. The plot area's top of 8 and height of 300 return in the
// expected pill positions.
AxisPillInfo axes() {
    return {{60, 8, 330, 300}, "FSC-A", "log", "Log", "SSC-A", "biex", "Biex", false};
}

class GraphPanelChromeTest : public testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can use the
    // atlas without checking it again.
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }

    // Checks the geometry and the glyphs of every chrome it builds, so a test that merely calls it
    // already verifies that the vertices are well formed. The DPI is passed on as given, 0
    // included.
    GraphPanelChrome build(const GraphPanelState& p, int64_t dpi, bool withAtlas = true,
                           const std::optional<AxisPillInfo>& info = std::nullopt, std::string_view file = "S1.fcs",
                           std::string_view pop = "Lymphocytes") {
        GraphPanelChrome c = buildGraphPanelChrome(p, withAtlas ? atlas.get() : nullptr, dpi, file, pop, info);
        expectWellFormed(c.geom, "geometry");
        expectWellFormed(c.glyph, "glyphs");
        return c;
    }

    // Uses the atlas the chrome is built with, so the result can be looked up in the chrome's
    // glyphs by exact comparison.
    std::vector<AnnotGlyphVertex> label(std::string_view text, float x, float y, float size, Float4 colour, float s) {
        std::vector<AnnotGlyphVertex> out;
        appendLabel(text, x, y, size, colour, false, CGRect(), true, atlas.get(), s, out);
        return out;
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

// The hits of the panel's own controls (not the axis pills), computed from
// the design numbers for a w-wide, h-high pseudocolor panel.
std::vector<UIHit> expectedHits(float w, float h, float s) {
    // The plot type box is as wide as the widest label in the catalogue, not the current one, so
    // choosing another type does not move the controls to its right.
    float widest = 0;
    for (const auto& c : PlotCatalog::graphTypes()) widest = std::max(widest, labelWidth(c.label, 10, false, s));
    const float tw = 6 * s + widest + 18 * s;
    // Centres the row between margins of 6: the type box, then widths of 62, 28 and 46 with three
    // gaps of 3. When the panel is too narrow the maximum gives 0 and the row starts at the left
    // margin.
    const float x0 = 6 * s + std::max(0.0f, ((w - 12 * s) - (tw + 62 * s + 28 * s + 46 * s + 9 * s)) / 2);
    const auto L = [](const char* key) { return std::optional<std::string>(AppLocalization::lookup(key)); };
    // The four title buttons are 20 wide and 22 apart, counted from the right edge, and the title
    // area ends 4 before the first. In the row below, areas of 20 and 23 height share the middle
    // at 41.5: 31.5 + 10 and 30 + 11.5.
    std::vector<UIHit> hits = {
        {"navparent", w - 92 * s, 3 * s, 20 * s, 20 * s, L("親集団のプロットを開く")},
        {"navprev", w - 70 * s, 3 * s, 20 * s, 20 * s, L("前のサンプル")},
        {"navnext", w - 48 * s, 3 * s, 20 * s, 20 * s, L("次のサンプル")},
        {"close", w - 26 * s, 3 * s, 20 * s, 20 * s, L("閉じる")},
        {"title", 0, 0, w - 96 * s, 26 * s, std::nullopt},
        {"gtype", x0, 31.5f * s, tw, 20 * s, std::nullopt},
        {"res", x0 + tw + 3 * s, 31.5f * s, 62 * s, 20 * s, L("解像度")},
        {"high", x0 + tw + 68 * s, 30 * s, 28 * s, 23 * s, L("高解像度でレイアウトへ追加（300dpi）")},
        {"size", x0 + tw + 99 * s, 31.5f * s, 46 * s, 20 * s, L("レイアウトへ追加するプロットサイズ")},
        {"grip", w - 36 * s, 30 * s, 30 * s, 23 * s,
         L("このプロットをレイアウトへ追加（クリック＝現在のレイアウトへ／ドラッグ＝レイアウトの好きな位置へ）")},
    };
    // The first six tools are those of a pseudocolor panel. The last two, range and bisector, are
    // not reached by the loop below, which stops at six.
    const char* tools[] = {"none", "rect", "poly", "ellipse", "quad", "freehand", "range", "bisector"};
    const char* labels[] = {"操作", "矩形", "多角形", "楕円", "4分割", "フリーハンド", "範囲", "2分割"};
    // Six buttons of 28 with five gaps of 3 make 183. For a width of 430 that gives 6 + (418 -
    // 183) / 2 = 123.5 at 96 DPI.
    const float tx0 = 6 * s + std::max(0.0f, ((w - 12 * s) - (6 * 28 * s + 5 * 3 * s)) / 2);
    for (int i = 0; i < 6; ++i)
        hits.push_back({std::string("gatetool:") + tools[i], tx0 + static_cast<float>(i) * 31 * s, 56 * s, 28 * s,
                        23 * s, AppLocalization::lookup(labels[i])});
    // Sits in the bottom right corner and depends on the height, which none of the other areas do.
    // It is the last hit as long as no axis information is given.
    hits.push_back({"resize", w - 16 * s, h - 16 * s, 16 * s, 16 * s, std::nullopt});
    return hits;
}

TEST_F(GraphPanelChromeTest, HitsInOrderAt96And144Dpi) {
    struct Case {
        int64_t dpi;
        float w, h;
    };
    // The width of 645 is 430 at a scale of 1.5, and the heights differ so that width and height
    // cannot be mixed up unnoticed. A DPI of 0 has to be laid out as at 96.
    for (const Case& c : {Case{96, 430, 430}, Case{144, 645, 600}, Case{0, 430, 500}}) {
        const float s = c.dpi == 144 ? 1.5f : 1.0f;
        const GraphPanelChrome chrome = build(panelOf(c.w, c.h), c.dpi);
        const std::vector<UIHit> want = expectedHits(c.w, c.h, s);
        // The ids are compared first and fatally, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(hitIds(chrome.hits), hitIds(want)) << c.dpi;
        for (size_t i = 0; i < want.size(); ++i) expectHitNear(chrome.hits[i], want[i], std::to_string(c.dpi));
    }
}

// Written-out numbers, independent of the formulas in expectedHits, so an error made both there
// and in the chrome would still show. For instance, navparent lies at 430 - 92 = 338.
TEST_F(GraphPanelChromeTest, DesignNumbersOfTheDefaultPanel) {
    const GraphPanelChrome c = build(panelOf(430, 430), 96);
    EXPECT_FLOAT_EQ(findHit(c, "navparent")->x, 338);
    EXPECT_FLOAT_EQ(findHit(c, "navprev")->x, 360);
    EXPECT_FLOAT_EQ(findHit(c, "navnext")->x, 382);
    EXPECT_FLOAT_EQ(findHit(c, "close")->x, 404);
    EXPECT_FLOAT_EQ(findHit(c, "title")->w, 334);
    EXPECT_FLOAT_EQ(findHit(c, "gatetool:none")->x, 123.5f);
    EXPECT_FLOAT_EQ(findHit(c, "grip")->x, 394);
    const GraphPanelChrome hist = build(panelOf(430, 430, "hist"), 96);
    // A histogram has three tool buttons: 3 * 28 + 2 * 3 = 90, and 6 + (418 - 90) / 2 = 170.
    EXPECT_FLOAT_EQ(findHit(hist, "gatetool:none")->x, 170);
    EXPECT_EQ(hitIds(hist).back(), "resize");
    EXPECT_NE(findHit(hist, "gatetool:bisector"), nullptr);
    EXPECT_EQ(findHit(hist, "gatetool:rect"), nullptr);
}

TEST_F(GraphPanelChromeTest, DoubleDpiDoublesEverythingButTheSeparatorAndPlotTop) {
    const GraphPanelChrome one = build(panelOf(430, 430), 96, true, axes());
    // The panel doubles along with the DPI, but the axis information is the same for both, so the
    // positions taken from the plot area do not double.
    const GraphPanelChrome two = build(panelOf(860, 860), 192, true, axes());
    ASSERT_EQ(hitIds(one), hitIds(two));
    for (size_t i = 0; i < one.hits.size(); ++i) {
        const UIHit& a = one.hits[i];
        // Skips ids that begin with "axis"; their positions are checked separately after the loop.
        if (a.id.rfind("axis", 0) == 0) continue;
        const UIHit doubled{a.id, 2 * a.x, 2 * a.y, 2 * a.w, 2 * a.h, a.tooltip};
        // The plot type box is as wide as its widest label, and text widths
        // at twice the size may differ from twice the width by a pixel.
        const bool textSized = a.id == "gtype" || a.id == "res" || a.id == "high" || a.id == "size";
        expectHitNear(two.hits[i], doubled, "192 dpi", textSized ? 1.0f : 2e-3f);
    }
    // The x pills hang below the plot, whose top is plotArea.y + 83 at any DPI.
    EXPECT_NEAR(findHit(one, "axischanx")->y, 8 + 83 + 300 + 8, 1e-3f);
    EXPECT_NEAR(findHit(two, "axischanx")->y, 8 + 83 + 300 + 16, 1e-3f);
    EXPECT_NEAR(findHit(two, "axischanx")->h, 44, 1e-3f);

    // The separator follows the toolbar band and is one pixel high.
    for (const auto& [chrome, s] : {std::pair{&one, 1.0f}, std::pair{&two, 2.0f}}) {
        const float w = 430 * s;
        const std::vector<GeomVertexGPU> band = plainRect(0, 26 * s, w, 57 * s, MacColor::panelBackground);
        // Joined into one run, so the separator must come directly after the band. Drawn before
        // it, the line would be painted over. At 192 DPI the band spans 52 to 166 and the line
        // lies at 165.
        std::vector<GeomVertexGPU> both = band;
        for (const GeomVertexGPU& v : plainRect(0, 83 * s - 1, w, 1, MacColor::border)) both.push_back(v);
        EXPECT_TRUE(containsRun(chrome->geom, both)) << s;
    }
}

TEST_F(GraphPanelChromeTest, FrameAndTitleBarComeFirst) {
    const float s = 1.5f, w = 500, h = 400;
    const GraphPanelChrome c = build(panelOf(w, h), 144);
    // Later shapes cover earlier ones. The accent rectangle is covered up to an edge s wide, and
    // the title bar reaches 34 s down, 8 s beyond the toolbar's top at 26 s, so its lower rounded
    // corners end up under the toolbar band.
    std::vector<GeomVertexGPU> want;
    appendFilledRoundedRect(want, 0, 0, w, h, 8 * s, MacColor::accent, CGRect(), true);
    appendFilledRoundedRect(want, s, s, w - 2 * s, h - 2 * s, 7 * s, MacColor::controlBackground, CGRect(), true);
    appendFilledRoundedRect(want, 0, 0, w, 34 * s, 8 * s, {0.16f, 0.32f, 0.60f, 1}, CGRect(), true);
    ASSERT_GE(c.geom.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), c.geom.begin()));
}

TEST_F(GraphPanelChromeTest, TitleIsShortenedInTheFileNameOnly) {
    const std::string longName = "2024-03-15_PatientCohortA_Tube12_CD3-CD4-CD8_Compensated_Export.fcs";
    struct Case {
        std::string name;
        std::string file;
        std::string pop;
        float w;
        std::optional<int64_t> keep;  // absent: drawn whole
    };
    // The expected keep is the largest k from 10 down whose title fits.
    const auto keepFor = [&](const std::string& file, const std::string& pop, float w) -> std::optional<int64_t> {
        // The title may use the width less 104, but at least 20. A panel 430 wide leaves 326, one
        // 260 wide leaves 156, and one 120 wide gets 20 in place of 16.
        const float maxW = std::max(20.0f, w - 104);
        if (labelWidth(file + " \xC2\xB7 " + pop, 11, false, 1) <= maxW) return std::nullopt;
        for (int64_t k = 10; k >= 1; --k)
            if (labelWidth(makeGraphPanelTitle(k, file, pop), 11, false, 1) <= maxW) return k;
        // When even one character at each end is too wide, the shortest form is still used and not
        // an empty title.
        return 1;
    };
    const std::vector<Case> cases = {
        {"fits", "S1.fcs", "Lymphocytes", 430, std::nullopt},
        {"long", longName, "CD4+", 430, keepFor(longName, "CD4+", 430)},
        {"narrow", longName, "CD4+", 260, keepFor(longName, "CD4+", 260)},
        {"nothing fits", longName, "A very long population name indeed", 120, 1},
        {"empty population", "S1.fcs", "", 430, std::nullopt},
    };
    for (const Case& c : cases) {
        const GraphPanelChrome chrome = build(panelOf(c.w, 430), 96, true, std::nullopt, c.file, c.pop);
        // The title starts at 8, 6 and is the first text of the chrome, so it is compared with the
        // beginning of the glyph list.
        const std::vector<AnnotGlyphVertex> title =
            label(makeGraphPanelTitle(c.keep, c.file, c.pop), 8, 6, 11, kWhite, 1);
        // An empty expected title would make the comparison below pass without testing anything.
        ASSERT_FALSE(title.empty()) << c.name;
        ASSERT_GE(chrome.glyph.size(), title.size()) << c.name;
        EXPECT_TRUE(std::equal(title.begin(), title.end(), chrome.glyph.begin())) << c.name;
    }
    // The long name really is shortened at 430 and more so at 260.
    const auto k430 = keepFor(longName, "CD4+", 430), k260 = keepFor(longName, "CD4+", 260);
    // Both must hold a value before they are dereferenced. An absent value would also mean that
    // the name fits and the case no longer tests shortening.
    ASSERT_TRUE(k430 && k260);
    EXPECT_LE(*k260, *k430);
}

TEST(GraphPanelTitle, KeepsBothEndsOfLongFileNames) {
    struct Case {
        std::optional<int64_t> keep;
        std::string file, pop, want;
    };
    // With keep 3, "abcdefg" has more than six characters and loses its middle, while "abcdef"
    // stays whole. Length is counted in characters and not in bytes. Some literals are split after
    // \xA6 because a hex escape takes in all hex digits that follow, so an "e" or "c" right behind
    // it would become part of the escape.
    const std::vector<Case> cases = {
        {std::nullopt, "sample_0001.fcs", "CD4", "sample_0001.fcs \xC2\xB7 CD4"},
        {std::nullopt, "S1.fcs", "", "S1.fcs \xC2\xB7 "},
        {3, "abcdefg", "P", "abc\xE2\x80\xA6" "efg \xC2\xB7 P"},
        {3, "abcdef", "P", "abcdef \xC2\xB7 P"},  // 2k characters: kept whole
        {1, "abc", "", "a\xE2\x80\xA6" "c \xC2\xB7 "},
        {10, "short.fcs", "X", "short.fcs \xC2\xB7 X"},
        // User-perceived characters: e + combining acute and a flag stay whole.
        {1, "e\xCC\x81xyz\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "P",
         "e\xCC\x81\xE2\x80\xA6\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xC2\xB7 P"},
        {2, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D", "P",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE2\x80\xA6\xE5\x90\x8D\xE5\x89\x8D \xC2\xB7 P"},
    };
    for (const Case& c : cases) EXPECT_EQ(makeGraphPanelTitle(c.keep, c.file, c.pop), c.want) << c.file;
}

TEST(GraphPanelNavArrow, TrianglePointsTheWayAsked) {
    struct Case {
        std::string direction;
        Float2 a, b, c;
    };
    // Button at top 3, size 20: centre y 13, a = 4.8, 0.7 a = 3.36.
    const float cx = 100;
    // Each row lists the tip first, then the two base corners, in the order the function appends
    // them. For "left" the tip lies at 100 - 4.8 = 95.2 and the base at 103.36. Smaller y is
    // higher up.
    const std::vector<Case> cases = {
        {"up", {cx, 13 - 4.8f}, {cx - 4.8f, 13 + 3.36f}, {cx + 4.8f, 13 + 3.36f}},
        {"left", {cx - 4.8f, 13}, {cx + 3.36f, 13 - 4.8f}, {cx + 3.36f, 13 + 4.8f}},
        {"right", {cx + 4.8f, 13}, {cx - 3.36f, 13 - 4.8f}, {cx - 3.36f, 13 + 4.8f}},
        {"down", {cx + 4.8f, 13}, {cx - 3.36f, 13 - 4.8f}, {cx - 3.36f, 13 + 4.8f}},
    };
    for (const Case& c : cases) {
        std::vector<GeomVertexGPU> g;
        drawPanelNavArrow(cx, c.direction, 3, 20, g);
        // Fatal, because the loop below reads three vertices. The list started empty, so the arrow
        // is exactly one triangle.
        ASSERT_EQ(g.size(), 3u) << c.direction;
        const Float2 want[] = {c.a, c.b, c.c};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(g[i].position.x, want[i].x, 1e-4f) << c.direction << i;
            EXPECT_NEAR(g[i].position.y, want[i].y, 1e-4f) << c.direction << i;
            EXPECT_EQ(g[i].packedColor, GeomVertexGPU::packColor(kWhite));
        }
    }
}

TEST_F(GraphPanelChromeTest, HighResolutionTurnsTheHFaceBlue) {
    for (const bool on : {false, true}) {
        GraphPanelState p = panelOf(430, 430);
        p.highRes = on;
        const GraphPanelChrome c = build(p, 96);
        const UIHit& high = *findHit(c, "high");
        // Both faces are checked in both states, so drawing the blue face on top of the plain one
        // would fail as well.
        EXPECT_EQ(hasFace(c.geom, high, MacColor::accent), on);
        EXPECT_EQ(hasFace(c.geom, high, MacColor::controlBackground), !on);
        // The "H" glyphs inside the box take the face's text colour.
        size_t inBox = 0;
        // The glyph list does not say which text a vertex belongs to, so the "H" is found by
        // position: anything outside the button's area is skipped.
        for (const AnnotGlyphVertex& g : c.glyph) {
            if (g.position.x < high.x || g.position.x > high.x + high.w || g.position.y < high.y ||
                g.position.y > high.y + high.h)
                continue;
            ++inBox;
            const Float4 want = on ? kWhite : MacColor::textPrimary;
            EXPECT_NEAR(g.color.r, want.r, 1e-3f);
            EXPECT_NEAR(g.color.g, want.g, 1e-3f);
            EXPECT_NEAR(g.color.b, want.b, 1e-3f);
        }
        // Shows that the loop found the "H"; otherwise the colour checks could pass without having
        // run.
        EXPECT_GT(inBox, 0u) << on;
    }
}

TEST_F(GraphPanelChromeTest, SizePresetIsClampedIntoTheList) {
    const auto glyphsFor = [&](int64_t preset) {
        GraphPanelState p = panelOf(430, 430);
        p.sizePreset = preset;
        return build(p, 96).glyph;
    };
    // Negative presets act as 0 and 7 acts as 2, the last entry. The two inequalities at the end
    // show that the presets draw different texts, without which the equalities would prove
    // nothing.
    EXPECT_EQ(glyphsFor(-1), glyphsFor(0));
    EXPECT_EQ(glyphsFor(-1000000), glyphsFor(0));
    EXPECT_EQ(glyphsFor(7), glyphsFor(2));
    EXPECT_NE(glyphsFor(0), glyphsFor(2));
    EXPECT_NE(glyphsFor(1), glyphsFor(2));
}

TEST_F(GraphPanelChromeTest, UnknownGraphTypeShowsItsId) {
    GraphPanelState p = panelOf(430, 430, "violin");
    const GraphPanelChrome c = build(p, 96);
    const UIHit& box = *findHit(c, "gtype");
    // The text starts 6 right of and 4 below the box's corner. The colour, size and position must
    // all match for the run to be found.
    const std::vector<AnnotGlyphVertex> want = label("violin", box.x + 6, box.y + 4, 10, MacColor::textPrimary, 1);
    // std::search finds an empty sequence at the very beginning, so an empty label would let the
    // check below pass.
    ASSERT_FALSE(want.empty());
    EXPECT_NE(std::search(c.glyph.begin(), c.glyph.end(), want.begin(), want.end()), c.glyph.end());
    // The catalogue label of a known type is shown, not its id.
    const GraphPanelChrome dot = build(panelOf(430, 430, "dot"), 96);
    // The box was taken from the "violin" panel. It serves here too because its width comes from
    // the catalogue's labels and not from the type shown.
    const std::vector<AnnotGlyphVertex> dotLabel =
        label("Dot plot", box.x + 6, box.y + 4, 10, MacColor::textPrimary, 1);
    EXPECT_NE(std::search(dot.glyph.begin(), dot.glyph.end(), dotLabel.begin(), dotLabel.end()), dot.glyph.end());
    // The resolution reads as channels.
    p.resolution = 512;
    // The panel still has the unknown type, which has no influence on the resolution text.
    const GraphPanelChrome res = build(p, 96);
    const UIHit& resBox = *findHit(res, "res");
    const std::vector<AnnotGlyphVertex> ch = label("512ch", resBox.x + 6, resBox.y + 4, 10, MacColor::textPrimary, 1);
    EXPECT_NE(std::search(res.glyph.begin(), res.glyph.end(), ch.begin(), ch.end()), res.glyph.end());
}

TEST_F(GraphPanelChromeTest, ResizeGripStrokesGrowWithTheGrip) {
    struct Case {
        int64_t dpi;
        size_t strokes;  // d = 3, 7, 11, ... below 16 s - 2
    };
    // The spacing of 4 does not scale, so a larger grip gets more strokes. At 96 DPI the limit is
    // 14, which admits 3, 7 and 11; at 192 DPI it is 30, which admits 3 up to 27; at 24 DPI it is
    // 2 and admits none.
    for (const Case& c : {Case{96, 3}, Case{192, 7}, Case{24, 0}}) {
        const float s = static_cast<float>(c.dpi) / 96;
        const GraphPanelChrome chrome = build(panelOf(430, 430), c.dpi);
        const UIHit& grip = *findHit(chrome, "resize");
        size_t n = 0;
        // Counts vertices in the stroke colour near the corner, with a margin of s because a
        // stroke's thickness can reach beyond the grip's area. A stroke has six vertices, hence
        // the factor in the check below.
        for (const GeomVertexGPU& v : chrome.geom)
            if (v.packedColor == GeomVertexGPU::packColor(MacColor::textSecondary) && v.position.x >= grip.x - s &&
                v.position.y >= grip.y - s)
                ++n;
        EXPECT_EQ(n, 6 * c.strokes) << c.dpi;
    }
}

TEST_F(GraphPanelChromeTest, WithoutAtlasSameGeometryAndHitsButNoGlyphs) {
    // Four combinations, since the pills contain text of their own and have to keep their areas
    // without an atlas too.
    for (const int64_t dpi : {96, 144}) {
        for (const bool withAxes : {false, true}) {
            // Absent information and a chrome without pills go together, so the hits compared here
            // differ in number between the two rounds.
            const std::optional<AxisPillInfo> info = withAxes ? std::optional(axes()) : std::nullopt;
            const GraphPanelChrome with = build(panelOf(430, 430), dpi, true, info);
            const GraphPanelChrome without = build(panelOf(430, 430), dpi, false, info);
            EXPECT_FALSE(with.glyph.empty());
            EXPECT_TRUE(without.glyph.empty());
            EXPECT_EQ(with.geom, without.geom) << dpi;
            EXPECT_EQ(with.hits, without.hits) << dpi;
        }
    }
}

TEST_F(GraphPanelChromeTest, AxisPillsOnlyWithAxisInformation) {
    const GraphPanelChrome none = build(panelOf(430, 430), 96);
    EXPECT_EQ(hitIds(none).back(), "resize");
    const GraphPanelChrome some = build(panelOf(430, 430), 96, true, axes());
    // The pills are added after "resize". The x axis runs channel, scale, gear and the y axis the
    // other way round, from gear to channel.
    std::vector<std::string> ids = hitIds(none);
    for (const char* id : {"axischanx", "axistransx", "axisgearx", "axisgeary", "axistransy", "axischany"})
        ids.push_back(id);
    EXPECT_EQ(hitIds(some), ids);
    // The pills come after everything else, in geometry and in glyphs.
    ASSERT_GT(some.geom.size(), none.geom.size());
    EXPECT_TRUE(std::equal(none.geom.begin(), none.geom.end(), some.geom.begin()));
    EXPECT_TRUE(std::equal(none.glyph.begin(), none.glyph.end(), some.glyph.begin()));
}

TEST_F(GraphPanelChromeTest, EmptyPanelDrawsNoFrameButKeepsItsHits) {
    const GraphPanelChrome empty = build(panelOf(0, 0), 96);
    EXPECT_EQ(hitIds(empty), hitIds(build(panelOf(430, 430), 96)));
    // Shapes that span the panel's width vanish at width 0. They are recognised by colour: the
    // toolbar band by the panel background and the title bar by its own blue.
    for (const GeomVertexGPU& v : empty.geom) {
        EXPECT_NE(v.packedColor, GeomVertexGPU::packColor(MacColor::panelBackground));
        EXPECT_NE(v.packedColor, GeomVertexGPU::packColor(Float4{0.16f, 0.32f, 0.60f, 1}));
    }
    // Areas are not clamped: the title is 0 - 96 = -96 wide and the resize area starts at 0 - 16.
    // Code that uses these hits must expect negative sizes and positions.
    EXPECT_FLOAT_EQ(findHit(empty, "title")->w, -96);
    EXPECT_FLOAT_EQ(findHit(empty, "resize")->x, -16);
}

TEST_F(GraphPanelChromeTest, NonFiniteSizesDrawOnlyFiniteTriangles) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [w, h] : {std::pair{nan, 430.0f}, std::pair{430.0f, nan}, std::pair{inf, inf}}) {
        // The bad size goes into the plot area as well, so the axis pills, which are placed from
        // it, are put to the same test as the panel.
        AxisPillInfo info = axes();
        info.plotArea.w = w;
        info.plotArea.h = h;
        const GraphPanelChrome c = build(panelOf(w, h), 96, true, info);  // build checks every position
        // The sizes affect rectangles but not which controls exist, so the ids must equal those of
        // an ordinary panel with axis information.
        EXPECT_EQ(hitIds(c), hitIds(build(panelOf(430, 430), 96, true, axes())));
    }
}

TEST(GraphPanelStrings, CatalogueLabelsShownHaveEnglishEntries) {
    // Reads the English table straight from the source tree, whose root comes from the build as
    // ORV_SOURCE_DIR, so the test needs that tree at run time.
    const auto table = LocalizedStrings::load(std::filesystem::path(ORV_SOURCE_DIR) /
                                              "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/"
                                              "Localizable.strings");
    ASSERT_TRUE(table.has_value());
    // The labels themselves are the keys of the table. Adding a tool or a plot size to the
    // catalogue without an English entry makes this test fail.
    for (const auto& tool : PlotCatalog::gateToolNames())
        EXPECT_TRUE(table->contains(tool.label)) << tool.id;
    for (const auto& size : PlotCatalog::plotSizes()) EXPECT_TRUE(table->contains(size.label)) << size.label;
}

}  // namespace
