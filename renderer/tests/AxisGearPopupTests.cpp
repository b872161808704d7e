// The axis gear popup: its size, hit areas and geometry in drawing order at
// 96 and 144 DPI, the texts of both axis kinds, building without an atlas,
// short and long value lists, hostile values and ranges, and the number rules
// of the sliders (rows, both mappings, value texts).

#include "renderer/AxisGearPopup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/AppLocalization.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace {

using namespace GraphPanelTestSupport;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.6f, 1};
constexpr Float4 kWhite{1, 1, 1, 1};
constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob{0.65f, 0.8f, 0.96f, 1};
constexpr Float4 kBorder = MacColor::border;  // #c5ccd6
constexpr Float4 kText = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;

// The expected geometry and hit areas start at (0, 0) although x and y are 40 and 50 here. A popup
// built with its position added in would fail those comparisons.
AxisGearPanelState stateOf(std::string kind, double range = 262144, std::string chan = "FL1-A") {
    AxisGearPanelState st;
    st.id = 3;
    st.panelId = 7;
    st.chanName = std::move(chan);
    st.kind = std::move(kind);
    st.x = 40;
    st.y = 50;
    st.range = range;
    return st;
}

// The drawing primitives written out from their definitions, at 96 DPI.
void rect(std::vector<GeomVertexGPU>& g, float x0, float y0, float x1, float y1, Float4 c) {
    // Two triangles that share the diagonal from (x0, y0) to (x1, y1). The vertex order matters
    // because the geometry is compared vertex by vertex.
    for (const Float2 p : {Float2{x0, y0}, Float2{x1, y0}, Float2{x1, y1}, Float2{x0, y0}, Float2{x1, y1},
                           Float2{x0, y1}})
        g.emplace_back(p, c);
}

void stroke(std::vector<GeomVertexGPU>& g, Float2 a, Float2 b, float t, Float4 c) {
    // The two ends must differ, since the normal is divided by this length. Each side lies half
    // the thickness from the line.
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    const float nx = -(b.y - a.y) / len * t * 0.5f, ny = (b.x - a.x) / len * t * 0.5f;
    const Float2 ap{a.x + nx, a.y + ny}, bp{b.x + nx, b.y + ny}, bm{b.x - nx, b.y - ny}, am{a.x - nx, a.y - ny};
    for (const Float2 p : {ap, bp, bm, ap, bm, am}) g.emplace_back(p, c);
}

void fan(std::vector<GeomVertexGPU>& g, Float2 c, float r, int k, Float4 colour) {
    // Starts at angle 0, on the right of the centre, and adds k triangles of centre, previous
    // point, next point. The last point is computed at a full turn rather than copied from the
    // first, so it may differ from it by rounding.
    Float2 prev{c.x + r, c.y};
    for (int i = 1; i <= k; ++i) {
        const double a = static_cast<double>(i) / k * 2 * M_PI;
        const Float2 p{c.x + r * static_cast<float>(std::cos(a)), c.y + r * static_cast<float>(std::sin(a))};
        for (const Float2 q : {c, prev, p}) g.emplace_back(q, colour);
        prev = p;
    }
}

// The whole 96-DPI geometry of a popup whose rows have the given knob
// fractions.
std::vector<GeomVertexGPU> expectedGeometry(const std::vector<float>& fractions) {
    // 36 above the rows, 56 for each row and 52 below them: two rows give 200 and three give 256.
    const float H = 36 + 56 * static_cast<float>(fractions.size()) + 52;
    std::vector<GeomVertexGPU> g;
    rect(g, 0, 26, 300, H, kWhite);
    rect(g, 0, 0, 300, 26, kTitleBar);
    // The close cross is centred in its 18 px hit area, which runs from (278, 4) to (296, 22), so
    // the centre is (287, 13). Each arm reaches 0.28 × 18 = 5.04 px along both axes.
    const float d = 0.28f * 18;
    stroke(g, {287 - d, 13 - d}, {287 + d, 13 + d}, 1.6f, kWhite);
    stroke(g, {287 - d, 13 + d}, {287 + d, 13 - d}, 1.6f, kWhite);
    float y = 36;
    for (const float f : fractions) {
        // The track runs from 16 to 284, which is 268 px; a fraction of 0.5 puts the knob at 150.
        const float kx = 16 + f * 268;
        rect(g, 16, y + 20, 284, y + 26, kTrack);
        // A knob at the left end has no fill quad at all, so the vertex count of a popup depends
        // on its values: six fewer for each row at fraction 0.
        if (kx > 16) rect(g, 16, y + 20, kx, y + 26, kFill);
        fan(g, {kx, y + 23}, 7, 14, kKnob);
        y += 56;
    }
    // After the loop y is the bottom of the last row, so this separator lies 2 px below the rows.
    rect(g, 0, y + 2, 300, y + 3, kBorder);
    // The outline strokes are centred on the popup's edges, so half of their 1 px width falls
    // outside the body. They come last and so draw over everything else.
    stroke(g, {0, 0}, {300, 0}, 1, kBorder);
    stroke(g, {300, 0}, {300, H}, 1, kBorder);
    stroke(g, {300, H}, {0, H}, 1, kBorder);
    stroke(g, {0, H}, {0, 0}, 1, kBorder);
    return g;
}

void expectGeomNear(const std::vector<GeomVertexGPU>& got, const std::vector<GeomVertexGPU>& want,
                    const std::string& what, float scale = 1, float tol = 2e-3f) {
    // Stops before the loop could read past the shorter list. It only leaves this helper; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // Only the expected side is scaled, so a 96 DPI expectation can serve for 144 DPI with
        // 1.5. Colours are compared exactly, without tolerance.
        EXPECT_NEAR(got[i].position.x, want[i].position.x * scale, tol) << what << " vertex " << i;
        EXPECT_NEAR(got[i].position.y, want[i].position.y * scale, tol) << what << " vertex " << i;
        EXPECT_EQ(got[i].packedColor, want[i].packedColor) << what << " vertex " << i;
    }
}

std::vector<UIHit> expectedHits(const std::vector<std::string>& keys, float s) {
    // The close button precedes the title, and the title area ends at 274, 4 px before the button
    // begins, so the two never overlap.
    std::vector<UIHit> hits = {{"close", 278 * s, 4 * s, 18 * s, 18 * s, std::nullopt},
                               {"title", 0, 0, 274 * s, 26 * s, std::nullopt}};
    float y = 36;
    for (const std::string& key : keys) {
        // The hit area is 18 px high around a 6 px track. It spans y + 14 to y + 32, so its middle
        // is y + 23, the height of the knob's centre.
        hits.push_back({"slider:" + key, 16 * s, (y + 14) * s, 268 * s, 18 * s, std::nullopt});
        y += 56;
    }
    return hits;
}

// Key order is row order: the hit areas are matched by position, so reordering these lists changes
// what the tests expect.
const std::vector<std::string> kLogKeys = {"logMin", "logMax"};
const std::vector<std::string> kBiexKeys = {"fjPos", "fjWidth", "fjNeg"};

class AxisGearPopupTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests may
        // use the atlas without checking it.
        ASSERT_TRUE(atlas);
    }

    // Building through this helper adds the well-formedness checks on geometry and glyphs to each
    // popup, even in tests that look at something else.
    AxisGearPopup build(const AxisGearPanelState& st, const std::vector<double>& values, int64_t dpi = 96,
                        bool withAtlas = true) {
        AxisGearPopup p = buildAxisGearPopup(st, values, withAtlas ? atlas.get() : nullptr, dpi);
        expectWellFormed(p.geom, "geometry");
        expectWellFormed(p.glyph, "glyphs");
        return p;
    }

    // Expected labels go through the same atlas as the popup's own, so glyph vertices can be
    // compared for equality instead of within a tolerance.
    void label(std::vector<AnnotGlyphVertex>& out, std::string_view text, float x, float y, float size,
               Float4 colour, float s = 1) {
        appendLabel(text, x, y, size, colour, false, CGRect(), true, atlas.get(), s, out);
    }

    // Title, then per row its label and its value right-aligned at 284, then
    // the note: the glyphs the popup should emit at 96 DPI.
    std::vector<AnnotGlyphVertex> expectedGlyphs(const std::string& title, const std::vector<std::string>& labels,
                                                 const std::vector<std::string>& texts, const std::string& note) {
        std::vector<AnnotGlyphVertex> g;
        label(g, title, 8, 6, 11, kWhite);
        float y = 36;
        for (size_t i = 0; i < labels.size(); ++i) {
            label(g, labels[i], 16, y, 11, kText);
            // The text ends at 284, the right end of the track, so its start depends on the
            // measured width of the value.
            label(g, texts[i], 284 - labelWidth(texts[i], 11, false, 1), y, 11, kMuted);
            y += 56;
        }
        label(g, note, 16, y + 8, 9, kMuted);
        return g;
    }

    // Declared before the atlas, so that the atlas member is destroyed first and this reference to
    // the device goes last.
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

TEST_F(AxisGearPopupTest, SizeAndHitsInOrderAt96And144Dpi) {
    struct Case {
        std::string kind;
        int64_t dpi;
        float height;
        const std::vector<std::string>* keys;
    };
    // Heights are the 96 DPI ones times the scale: 200 and 256 become 300 and 384 at 144 DPI. A
    // DPI of zero or below counts as 96, and the linear kind gets the three biex rows.
    const Case cases[] = {{"log", 96, 200, &kLogKeys},     {"log", 144, 300, &kLogKeys},
                          {"biex", 96, 256, &kBiexKeys},   {"biex", 144, 384, &kBiexKeys},
                          {"linear", 96, 256, &kBiexKeys}, {"log", 0, 200, &kLogKeys},
                          {"log", -144, 200, &kLogKeys}};
    for (const Case& c : cases) {
        const std::string what = c.kind + " @" + std::to_string(c.dpi);
        const AxisGearPopup p = build(stateOf(c.kind), {}, c.dpi);
        EXPECT_NEAR(p.height, c.height, 1e-3) << what;
        const float s = c.dpi == 144 ? 1.5f : 1.0f;
        const std::vector<UIHit> want = expectedHits(*c.keys, s);
        // Comparing the ids first guarantees equal lengths, so the loop below can index both
        // lists.
        ASSERT_EQ(hitIds(p.hits), hitIds(want)) << what;
        for (size_t i = 0; i < want.size(); ++i) expectHitNear(p.hits[i], want[i], what);
    }
}

TEST_F(AxisGearPopupTest, LogPopupDrawsInOrderWithKnobsAtTheirDecades) {
    // 100 lies two decades into the six of 1…1,000,000, so its knob sits at a
    // third of the track; 262144 lies log10(262144) / 6 along it.
    const float third = 1.0f / 3, upper = static_cast<float>(std::log10(262144.0) / 6);
    const AxisGearPopup p = build(stateOf("log"), {100, 262144});
    expectGeomNear(p.geom, expectedGeometry({third, upper}), "log");
    // Body, title bar and the two close strokes take 24 vertices, then the first track and its
    // fill 6 each. Index 36 is therefore the first vertex of the knob's fan, which is its centre.
    EXPECT_NEAR(p.geom[24 + 6 + 6].position.x, 16 + 268.0f / 3, 1e-3);  // first knob's centre

    const AxisGearPopup big = build(stateOf("log"), {100, 262144}, 144);
    expectGeomNear(big.geom, expectedGeometry({third, upper}), "log @144", 1.5f);
}

TEST_F(AxisGearPopupTest, LogPopupTexts) {
    const struct {
        double min, max;
        const char* minText;
        const char* maxText;
    } cases[] = {{100, 262144, "10²", "262K"}, {1, 1'000'000, "10⁰", "1M"}};
    for (const auto& c : cases) {
        const AxisGearPopup p = build(stateOf("log"), {c.min, c.max});
        const auto want = expectedGlyphs("Log: FL1-A", {AppLocalization::lookup("最小値"), AppLocalization::lookup("最大値")},
                                         {c.minText, c.maxText},
                                         AppLocalization::lookup("スライダー操作中に全プロットへ反映されます"));
        // Without this, two empty glyph lists would compare equal and the test would pass with
        // nothing drawn.
        EXPECT_FALSE(p.glyph.empty());
        EXPECT_EQ(p.glyph, want) << c.minText << " " << c.maxText;
    }
}

TEST_F(AxisGearPopupTest, BiexPopupValuesTextsAndKnobs) {
    // 4.5 is halfway along 2…7; a width basis of −100 is two of three decades;
    // 0 negative decades leaves the third track without fill.
    const AxisGearPopup p = build(stateOf("biex"), {4.5, -100, 0});
    // The width basis is negative and its slider works on the logarithm of its magnitude:
    // log10(100) = 2 out of 0 to 3 gives two thirds.
    expectGeomNear(p.geom, expectedGeometry({0.5f, 2.0f / 3, 0}), "biex");
    const auto want = expectedGlyphs("Biex: FL1-A", {"Positive Decades", "Width Basis", "Extra Neg. Decades"},
                                     {"4.50", "-100.00", "0.00"},
                                     AppLocalization::lookup(
                                         "FlowJoのBiex設定と同じパラメータ。操作中に全プロットへ反映されます"));
    EXPECT_EQ(p.glyph, want);

    // At -1000 the width slider is at its right end, and the text changes form as well: from a
    // thousand on there are separators and no decimals.
    const AxisGearPopup full = build(stateOf("biex"), {4.5, -1000, 0});
    expectGeomNear(full.geom, expectedGeometry({0.5f, 1, 0}), "full width track");
    const auto fullGlyphs = expectedGlyphs("Biex: FL1-A", {"Positive Decades", "Width Basis", "Extra Neg. Decades"},
                                           {"4.50", "-1,000", "0.00"},
                                           AppLocalization::lookup(
                                               "FlowJoのBiex設定と同じパラメータ。操作中に全プロットへ反映されます"));
    EXPECT_EQ(full.glyph, fullGlyphs);
}

TEST_F(AxisGearPopupTest, AnyKindButLogIsBiexWithTheShortNoteUnlessExactlyBiex) {
    // The kind is matched exactly: a capital letter or a trailing space is enough to miss. Such
    // kinds still get the biex title, rows and values, and differ from biex in the note alone.
    for (const std::string kind : {"linear", "", "Log", "biex "}) {
        const AxisGearPopup p = build(stateOf(kind), {4.5, -100, 0});
        expectGeomNear(p.geom, expectedGeometry({0.5f, 2.0f / 3, 0}), kind);
        const auto want = expectedGlyphs("Biex: FL1-A", {"Positive Decades", "Width Basis", "Extra Neg. Decades"},
                                         {"4.50", "-100.00", "0.00"},
                                         AppLocalization::lookup("スライダー操作中に全プロットへ反映されます"));
        EXPECT_EQ(p.glyph, want) << '"' << kind << '"';
    }
}

TEST_F(AxisGearPopupTest, WithoutAnAtlasNoGlyphsButTheSameGeometryAndHits) {
    for (const int64_t dpi : {96, 144})
        for (const std::string kind : {"log", "biex"}) {
            const std::vector<double> values = kind == "log" ? std::vector<double>{10, 5000}
                                                             : std::vector<double>{3, -20, 1};
            const AxisGearPopup with = build(stateOf(kind), values, dpi);
            const AxisGearPopup without = build(stateOf(kind), values, dpi, false);
            EXPECT_FALSE(with.glyph.empty());
            EXPECT_TRUE(without.glyph.empty());
            // Geometry, hit areas and height are compared exactly, so none of them may depend on
            // measured text.
            EXPECT_EQ(with.geom, without.geom) << kind << dpi;
            EXPECT_EQ(with.hits, without.hits) << kind << dpi;
            EXPECT_EQ(with.height, without.height) << kind << dpi;
        }
}

TEST_F(AxisGearPopupTest, MissingValuesShowTheirRowMinimumAndExtraOnesAreIgnored) {
    // A missing width basis shows the row's minimum, 0, as it stands. It is not passed through the
    // slider mapping, which would give -1 at the left end.
    const AxisGearPopup none = build(stateOf("biex"), {});
    expectGeomNear(none.geom, expectedGeometry({0, 0, 0}), "no values");
    EXPECT_EQ(none.glyph, expectedGlyphs("Biex: FL1-A", {"Positive Decades", "Width Basis", "Extra Neg. Decades"},
                                         {"2.00", "0.00", "0.00"},
                                         AppLocalization::lookup(
                                             "FlowJoのBiex設定と同じパラメータ。操作中に全プロットへ反映されます")));

    // 1000 is three of six decades, hence one half. The missing second value falls back to the row
    // minimum, 1, at the left end.
    const AxisGearPopup one = build(stateOf("log"), {1000});
    expectGeomNear(one.geom, expectedGeometry({0.5f, 0}), "one value");

    const AxisGearPopup extra = build(stateOf("biex"), {4.5, -100, 0, 99, -7});
    const AxisGearPopup exact = build(stateOf("biex"), {4.5, -100, 0});
    EXPECT_EQ(extra.geom, exact.geom);
    EXPECT_EQ(extra.glyph, exact.glyph);
    EXPECT_EQ(extra.hits, exact.hits);
}

TEST_F(AxisGearPopupTest, LogAxisWithoutRangeKeepsItsKnobsAtTheLeft) {
    // With a range of 1 or less both ends of the slider are 1. The track has no extent, so even
    // the value 500 stays at fraction 0 and each position maps back to 1.
    for (const double range : {1.0, 0.5, 0.0, -10.0}) {
        const AxisGearPopup p = build(stateOf("log", range), {1, 500});
        expectGeomNear(p.geom, expectedGeometry({0, 0}), std::to_string(range));
        for (const AxisGearSliderRow& row : axisGearSliderRows("log", range)) {
            EXPECT_EQ(row.max, 1);
            for (const float f : {0.0f, 0.5f, 1.0f})
                EXPECT_EQ(axisGearValueFromFraction(f, row.min, row.max, row.scale), 1) << range << " " << f;
        }
    }
}

TEST_F(AxisGearPopupTest, HostileValuesAndRangesDrawWholeFiniteTriangles) {
    // Covers NaN, both infinities, values close to the largest double, both zeros and the smallest
    // positive double. Each is used for all rows at once, and a log popup receives one value more
    // than it has rows.
    const std::vector<double> hostile = {kNaN, kInf, -kInf, 1e308, -1e308, 0, -0.0, 5e-324};
    const std::vector<double> ranges = {kNaN, kInf, -kInf, 1e308, std::numeric_limits<double>::max(), -1e300};
    for (const double range : ranges)
        for (const double v : hostile)
            for (const std::string kind : {"log", "biex"}) {
                const std::string what = kind + " range " + std::to_string(range) + " value " + std::to_string(v);
                const AxisGearPopup p = build(stateOf(kind, range), {v, v, v});  // checks every position
                const bool log = kind == "log";
                EXPECT_EQ(hitIds(p.hits), hitIds(expectedHits(log ? kLogKeys : kBiexKeys, 1))) << what;
                EXPECT_FLOAT_EQ(p.height, log ? 200 : 256) << what;
                // Body, title bar and close X come first, the outline last, whatever the values.
                const std::vector<GeomVertexGPU> frame = expectedGeometry(std::vector<float>(log ? 2 : 3, 0));
                // The first 24 vertices are body, title bar and the two close strokes at six each;
                // the last 30 are the separator and four outline strokes. The part between them is
                // left out because its length changes with the number of filled tracks.
                expectGeomNear(std::vector<GeomVertexGPU>(p.geom.begin(), p.geom.begin() + 24),
                               std::vector<GeomVertexGPU>(frame.begin(), frame.begin() + 24), what);
                expectGeomNear(std::vector<GeomVertexGPU>(p.geom.end() - 30, p.geom.end()),
                               std::vector<GeomVertexGPU>(frame.end() - 30, frame.end()), what);
            }
}

TEST_F(AxisGearPopupTest, AHugeChannelRangeStillGivesSliderEndsThatMapBack) {
    // Beyond 1e308 the next power of ten is no longer a double; the slider
    // stops at 1e308 so that its left end maps back to 1, not to NaN.
    for (const double range : {1.5e308, std::numeric_limits<double>::max(), kInf}) {
        const std::vector<AxisGearSliderRow> rows = axisGearSliderRows("log", range);
        ASSERT_EQ(rows.size(), 2u);
        for (const AxisGearSliderRow& row : rows) {
            EXPECT_EQ(row.max, 1e308) << range;
            EXPECT_EQ(axisGearValueFromFraction(0, row.min, row.max, row.scale), 1) << range;
            // Half of 308 decades is 154. The tolerance is relative, since no fixed one would suit
            // a value of this size.
            EXPECT_NEAR(axisGearValueFromFraction(0.5f, row.min, row.max, row.scale), 1e154, 1e154 * 1e-9);
            EXPECT_TRUE(std::isfinite(axisGearValueFromFraction(1, row.min, row.max, row.scale)));
        }
    }
    // A range that is not a number counts as 1.
    EXPECT_EQ(axisGearSliderRows("log", kNaN)[0].max, 1);
}

TEST(AxisGearSliderRows, RowsOfEachKind) {
    const std::vector<AxisGearSliderRow> log = axisGearSliderRows("log", 262144);
    const std::vector<AxisGearSliderRow> wantLog = {
        {AppLocalization::lookup("最小値"), "logMin", 1, 1e6, AxisGearScale::log10Pos},
        {AppLocalization::lookup("最大値"), "logMax", 1, 1e6, AxisGearScale::log10Pos}};
    EXPECT_EQ(log, wantLog);

    // For the width basis the limits are exponents, not values: 0 to 3 stands for -1 to -1000. The
    // other two rows hold their limits directly.
    const std::vector<AxisGearSliderRow> wantBiex = {{"Positive Decades", "fjPos", 2, 7, AxisGearScale::linear},
                                                     {"Width Basis", "fjWidth", 0, 3, AxisGearScale::negLog10},
                                                     {"Extra Neg. Decades", "fjNeg", 0, 2, AxisGearScale::linear}};
    for (const std::string kind : {"biex", "linear", "LOG", ""}) EXPECT_EQ(axisGearSliderRows(kind, 262144), wantBiex);

    // The upper end is the next power of ten at or above the range: 1000 stays as it is while 1001
    // goes up to 10,000. Ranges below 1, negative ones included, give 1.
    const struct {
        double range, upper;
    } uppers[] = {{262144, 1e6}, {1000, 1000}, {1001, 1e4}, {1, 1}, {0.2, 1}, {-5, 1}, {9, 10}, {10, 10}};
    for (const auto& u : uppers) EXPECT_EQ(axisGearSliderRows("log", u.range)[1].max, u.upper) << u.range;
}

// The language settings are static and shared by all tests in the program, so they are saved
// before each test and put back after it.
class AxisGearLanguage : public testing::Test {
protected:
    void SetUp() override {
        savedForce = AppLocalizationConfig::forceJapanese;
        savedBundle = AppLocalizationConfig::englishBundle;
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese = savedForce;
        AppLocalizationConfig::englishBundle = savedBundle;
        // The reset follows the assignments, here and in use(), so that later lookups work from
        // the settings just made.
        AppLocalization::resetForTesting();
    }
    void use(bool japanese) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }
    // Optional like the setting itself, so that an unset value is put back as unset and not as
    // false.
    std::optional<bool> savedForce;
    std::optional<std::filesystem::path> savedBundle;
};

TEST_F(AxisGearLanguage, LogLabelsAreLookedUpAndBiexLabelsAreNot) {
    // Switching language within one test also shows that a change takes effect after earlier
    // lookups.
    for (const bool japanese : {true, false}) {
        use(japanese);
        const auto log = axisGearSliderRows("log", 100);
        EXPECT_EQ(log[0].label, japanese ? "最小値" : "Minimum");
        EXPECT_EQ(log[1].label, japanese ? "最大値" : "Maximum");
        const auto biex = axisGearSliderRows("biex", 100);
        EXPECT_EQ(biex[0].label, "Positive Decades");
        EXPECT_EQ(biex[1].label, "Width Basis");
        EXPECT_EQ(biex[2].label, "Extra Neg. Decades");
    }
}

TEST(AxisGearMapping, ValueFromFraction) {
    // Fractions are clamped to 0 to 1 before mapping, and NaN ends up at the maximum. The negative
    // logarithmic scale interpolates the exponent and negates the power: halfway along 0 to 3 is
    // -10^1.5. When the maximum lies below the minimum, as in 6 to 2, the minimum is returned.
    const struct {
        float f;
        double min, max;
        AxisGearScale scale;
        double want;
    } cases[] = {
        {0.5f, 0, 3, AxisGearScale::negLog10, -std::pow(10.0, 1.5)},  // about -31.62
        {0, 0, 3, AxisGearScale::negLog10, -1},
        {1, 0, 3, AxisGearScale::negLog10, -1000},
        {0.5f, 1, 1e6, AxisGearScale::log10Pos, 1000},
        {0, 1, 1e6, AxisGearScale::log10Pos, 1},
        {1, 1, 1e6, AxisGearScale::log10Pos, 1e6},
        {-0.5f, 1, 1e6, AxisGearScale::log10Pos, 1},
        {7, 1, 1e6, AxisGearScale::log10Pos, 1e6},
        {0.5f, 2, 7, AxisGearScale::linear, 4.5},
        {-3, 2, 7, AxisGearScale::linear, 2},
        {3, 2, 7, AxisGearScale::linear, 7},
        {-1, 0, 3, AxisGearScale::negLog10, -1},
        {2, 0, 3, AxisGearScale::negLog10, -1000},
        {std::numeric_limits<float>::quiet_NaN(), 2, 7, AxisGearScale::linear, 7},
        // No extent: every position is the minimum.
        {0.7f, 5, 5, AxisGearScale::linear, 5},
        {0.7f, 6, 2, AxisGearScale::linear, 6},
        {0.7f, 1, 1, AxisGearScale::log10Pos, 1},
    };
    // The tolerance is relative to the expected value, which works because none of the expected
    // values is 0.
    for (const auto& c : cases)
        EXPECT_NEAR(axisGearValueFromFraction(c.f, c.min, c.max, c.scale), c.want, std::fabs(c.want) * 1e-12)
            << c.f << " in " << c.min << "…" << c.max;
    EXPECT_NEAR(axisGearValueFromFraction(0.5f, 0, 3, AxisGearScale::negLog10), -31.62, 0.01);
}

TEST(AxisGearMapping, FractionFromValue) {
    // The inverse mapping follows the same rules: values beyond an end are clamped to it, NaN goes
    // to the right end, and a range without extent or with its ends reversed gives 0. On the
    // negative scale a positive value such as 5 counts as the left end.
    const struct {
        double v, min, max;
        AxisGearScale scale;
        float want;
    } cases[] = {
        {4.5, 2, 7, AxisGearScale::linear, 0.5f},
        {0, 2, 7, AxisGearScale::linear, 0},
        {9, 2, 7, AxisGearScale::linear, 1},
        {kNaN, 2, 7, AxisGearScale::linear, 1},
        {100, 1, 1e6, AxisGearScale::log10Pos, 1.0f / 3},
        {0.01, 1, 1e6, AxisGearScale::log10Pos, 0},  // below the minimum counts as the minimum
        {-5, 1, 1e6, AxisGearScale::log10Pos, 0},
        {5e6, 1, 1e6, AxisGearScale::log10Pos, 1},
        {50, 0.5, 1, AxisGearScale::log10Pos, 0},  // both ends at or below one decade: no extent
        {-100, 0, 3, AxisGearScale::negLog10, 2.0f / 3},
        {-1000, 0, 3, AxisGearScale::negLog10, 1},
        {-1e9, 0, 3, AxisGearScale::negLog10, 1},
        {5, 0, 3, AxisGearScale::negLog10, 0},
        {3, 5, 5, AxisGearScale::linear, 0},
        {3, 7, 2, AxisGearScale::linear, 0},
        {1e6, 1, 1, AxisGearScale::log10Pos, 0},
    };
    // Fractions lie between 0 and 1, so one absolute tolerance suits all the cases.
    for (const auto& c : cases)
        EXPECT_NEAR(axisGearFractionFromValue(c.v, c.min, c.max, c.scale), c.want, 1e-6f)
            << c.v << " in " << c.min << "…" << c.max;
}

TEST(AxisGearFormat, ValueTexts) {
    // Log texts below 1000 show the nearest power of ten: log10(50) is about 1.70, so 50 reads
    // 10². Plain texts choose their form before rounding, so 999.999 keeps two decimals and reads
    // 1000.00 without a separator, while 1234.6 is rounded to a whole number and grouped.
    const struct {
        double v;
        bool log;
        const char* want;
    } cases[] = {
        {1, true, "10⁰"},          {1.5, true, "10⁰"},       {-3, true, "10⁰"},       {10, true, "10¹"},
        {50, true, "10²"},         {100, true, "10²"},       {500, true, "10³"},      {999, true, "10³"},
        {1000, true, "1K"},        {262144, true, "262K"},   {1e6, true, "1M"},       {1e7, true, "10M"},
        {4.5, false, "4.50"},      {-100, false, "-100.00"}, {0, false, "0.00"},      {999.999, false, "1000.00"},
        {-1234.4, false, "-1,234"}, {1234.6, false, "1,235"}, {1e6, false, "1,000,000"},
        {-1000, false, "-1,000"},  {123456, false, "123,456"},
        {kInf, false, "inf"},      {-kInf, false, "-inf"},   {kInf, true, "inf"},     {kNaN, true, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatAxisGearValue(c.v, c.log), c.want) << c.v << (c.log ? " log" : "");

    // The largest double has 309 digits and 102 separators.
    const std::string huge = formatAxisGearValue(std::numeric_limits<double>::max(), false);
    EXPECT_EQ(huge.size(), 309u + 102u);
    // 309 digits divide evenly into groups of three, so the first group is a full one.
    EXPECT_EQ(huge.substr(0, 8), "179,769,");
}

TEST(AxisGearFormat, SuperscriptDigits) {
    // Zero still gives one digit instead of an empty text.
    EXPECT_EQ(superscriptDigits(0), "⁰");
    EXPECT_EQ(superscriptDigits(1234567890), "¹²³⁴⁵⁶⁷⁸⁹⁰");
    // The sign is dropped, so the text shows the magnitude only.
    EXPECT_EQ(superscriptDigits(-45), "⁴⁵");
    // The magnitude of the smallest 64-bit integer is one more than the largest positive one, so
    // negating it within int64_t would overflow. This case pins down its digits.
    EXPECT_EQ(superscriptDigits(std::numeric_limits<int64_t>::min()), "⁹²²³³⁷²⁰³⁶⁸⁵⁴⁷⁷⁵⁸⁰⁸");
}

}  // namespace
