/*
 * Checks the building blocks that panels share: the slider, the slider row with its number field,
 * the toggle button, and measured or wrapped text. Each helper appends to vertex, glyph and hit
 * lists handed in by the caller, so the tests start from empty lists and compare either a whole
 * list, its length, or a run of vertices within it. Vertex counts carry much of the meaning: 6 for
 * a rectangle, 24 for an outline and 30 for a slider knob. What is typed in a field reaches the
 * row through a context keyed by the field's id, and text needs an atlas as well.
 */
#include "renderer/PanelControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/text/TextLayout.h"
#include "renderer/AdjustPanelModel.h"
#include "renderer/tests/ColorPickerTestSupport.h"
#include "renderer/tests/GraphPanelTestSupport.h"

using namespace ColorPickerTestSupport;
using GraphPanelTestSupport::containsRun;
using GraphPanelTestSupport::plainRect;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob{0.65f, 0.80f, 0.96f, 1};
constexpr Float4 kFieldBorder{0.75f, 0.75f, 0.75f, 1};
// Translucent, so it has to match in alpha as well as in colour.
constexpr Float4 kSelection{0.68f, 0.80f, 1.0f, 0.55f};

uint32_t packed(Float4 c) { return GeomVertexGPU::packColor(c); }

// The knob's centre: the first vertex of its fan, which closes the list.
Float2 knobCentre(const std::vector<GeomVertexGPU>& g, size_t knobStart) { return g.at(knobStart).position; }

struct Row {
    std::vector<GeomVertexGPU> geometry;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
};

// Takes y and W unscaled and multiplies both by s before the call, because appendSliderRow expects
// pixels. With y at 56 and s at 1.5 the row starts at 84.
Row sliderRow(double value, double min, double max, float s, float W, const AdjustPanelContext& context,
              WinAnnotGlyphAtlas* atlas = nullptr, float y = 56) {
    Row r;
    appendSliderRow("slider:pct", "field:pct", "Radius", y * s, value, min, max, atlas, s, r.glyphs, W * s,
                    r.geometry, r.hits, context);
    return r;
}

}  // namespace

// A slider is a track (6), a fill (6) and a knob (30). At a fraction of 0 or below the fill is
// left out, which gives 36 instead of 42. For 0.25 the knob sits at 20 + 0.25 * 100 = 45; 1.7 is
// held at the right end, and NaN also ends up there as a full slider.
TEST(PanelControls, SliderFractionFillsAndPlacesTheKnob) {
    struct Case {
        float t;
        size_t vertices;
        float knobX;
    };
    const Case cases[] = {{-0.5f, 36, 20}, {0, 36, 20}, {0.25f, 42, 45}, {1.7f, 42, 120}, {kNaN, 42, 120},
                          {1, 42, 120}};
    for (const Case& c : cases) {
        std::vector<GeomVertexGPU> g;
        appendSliderGeom(g, 20, 30, 100, 14, c.t);
        SCOPED_TRACE(c.t);
        ASSERT_EQ(g.size(), c.vertices);
        EXPECT_TRUE(containsRun(g, plainRect(20, 30, 100, 14, kTrack)));
        if (c.vertices == 42) { EXPECT_TRUE(containsRun(g, plainRect(20, 30, c.knobX - 20, 14, kFill))); }
        // The knob is the last 30 vertices, so it starts at 6 without a fill and at 12 with one.
        const Float2 centre = knobCentre(g, c.vertices - 30);
        EXPECT_FLOAT_EQ(centre.x, c.knobX);
        EXPECT_FLOAT_EQ(centre.y, 37);
        EXPECT_EQ(g.back().packedColor, packed(kKnob));
    }
}

TEST(PanelControls, SliderKnobIsATenTriangleFanOfRadiusSevenTenthsOfTheHeight) {
    std::vector<GeomVertexGPU> g;
    appendSliderGeom(g, 0, 0, 100, 10, 0.5f);
    ASSERT_EQ(g.size(), 42u);
    const Float2 c{50, 5};
    const float r = 7;
    EXPECT_EQ(g[12].position, c);
    EXPECT_EQ(g[13].position, (Float2{c.x + r, c.y}));
    for (int i = 1; i <= 10; ++i) {
        // Point i of the rim is the third vertex of triangle i - 1, after the centre and the
        // previous rim point. Positions are compared with EXPECT_EQ, so replacing this literal by
        // another form of pi can shift the last bits and fail.
        const float a = static_cast<float>(i) / 10.0f * 2.0f * 3.1415925f;
        const GeomVertexGPU& p = g[12 + 3 * static_cast<size_t>(i - 1) + 2];
        EXPECT_EQ(p.position, (Float2{c.x + r * std::cos(a), c.y + r * std::sin(a)})) << i;
    }
}

// With no width there is no track or fill to draw, but the knob stays: at x = 40 whatever the
// fraction, and at y = 10 + 14 / 2 = 17.
TEST(PanelControls, SliderWithoutWidthIsOnlyItsKnobAtTheLeftEnd) {
    std::vector<GeomVertexGPU> g;
    appendSliderGeom(g, 40, 10, 0, 14, 0.5f);
    ASSERT_EQ(g.size(), 30u);
    EXPECT_EQ(g[0].position, (Float2{40, 17}));
}

// In a 320 panel the field is 52 wide with a margin of 10, so it starts at 258; the slider begins
// at 10 and stops 6 before the field, which makes it 242 wide.
TEST(PanelControls, SliderRowPlacesSliderAndFieldAtBothScales) {
    for (const float s : {1.0f, 1.5f}) {
        SCOPED_TRACE(s);
        const Row r = sliderRow(25, 0, 100, s, 320, AdjustPanelContext{});
        ASSERT_EQ(r.hits.size(), 2u);
        // The hit box is taller than the track it belongs to: 69 to 91 against 73 to 87, so 4
        // extra above and below make it easier to grab.
        GraphPanelTestSupport::expectHitNear(r.hits[0], UIHit{"slider:pct", 10 * s, 69 * s, 242 * s, 22 * s, {}},
                                             "slider");
        GraphPanelTestSupport::expectHitNear(r.hits[1], UIHit{"field:pct", 258 * s, 70 * s, 52 * s, 20 * s, {}},
                                             "field");
        EXPECT_FALSE(r.hits[0].tooltip);
        EXPECT_FALSE(r.hits[1].tooltip);
        EXPECT_TRUE(containsRun(r.geometry, plainRect(10 * s, 73 * s, 242 * s, 14 * s, kTrack)));
        // The value 25 of 0 to 100 draws a fill, so the knob starts after track and fill, at
        // vertex 12. At scale 1 its centre is 10 + 0.25 * 242 = 70.5.
        EXPECT_FLOAT_EQ(knobCentre(r.geometry, 12).x, 10 * s + 0.25f * 242 * s);
    }
}

// The slider gets what is left after 78 for margins, gap and field: 340 gives 262, while 100 would
// give 22 and is raised to 30. NaN ends at 30 too. The field is placed from the slider's right
// end, not from the panel's edge, so on a very narrow panel it stays at 46.
TEST(PanelControls, SliderRowWidthFollowsThePanelAndNeverDropsBelowThirty) {
    struct Case {
        float W;
        float sliderW;
    };
    for (const Case c : {Case{340, 262}, Case{360, 282}, Case{100, 30}, Case{0, 30}, Case{kNaN, 30}}) {
        SCOPED_TRACE(c.W);
        for (const float s : {1.0f, 1.5f}) {
            const Row r = sliderRow(0, 0, 1, s, c.W, AdjustPanelContext{});
            ASSERT_EQ(r.hits.size(), 2u);
            EXPECT_FLOAT_EQ(r.hits[0].w, c.sliderW * s);
            EXPECT_FLOAT_EQ(r.hits[1].x, (10 + c.sliderW + 6) * s);
        }
    }
}

// A range of no size must still give a usable fraction: with 5 to 5, the value 5 lands at the left
// end and 5.0001 at the right. Values outside the range are held at its ends.
TEST(PanelControls, SliderRowFractionAtTheEndsAndTheMiddle) {
    struct Case {
        double value, min, max;
        size_t sliderVertices;
        float knobFraction;
    };
    const Case cases[] = {
        {0.5, 0, 1, 42, 0.5f},        {0, 0, 1, 36, 0},           {1, 0, 1, 42, 1},
        {90, 90, 179, 36, 0},         {179, 90, 179, 42, 1},      {5, 5, 5, 36, 0},
        {5.0001, 5, 5, 42, 1},        {-20, 0, 100, 36, 0},       {250, 0, 100, 42, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Row r = sliderRow(c.value, c.min, c.max, 1, 320, AdjustPanelContext{});
        // slider, then the field box (6) and its border (24)
        ASSERT_EQ(r.geometry.size(), c.sliderVertices + 30);
        // The geometry goes on after the knob with 30 vertices of field, so the knob is found by
        // the slider's own count and not from the end of the list.
        EXPECT_NEAR(knobCentre(r.geometry, c.sliderVertices - 30).x, 10 + c.knobFraction * 242, 1e-3);
    }
}

// The field counts as being edited here, so its border is the accent colour and 1.4 wide even
// without an atlas. The caret and the selection do depend on the atlas: 42 + 6 + 24 leaves no
// vertices for them.
TEST(PanelControls, SliderRowWithoutAtlasDrawsFieldBoxAndGreyBorderButNoText) {
    AdjustPanelContext context;
    context.fieldTexts["field:pct"] = FieldLiveState{"25", true, 1, 0, 2};
    const Row r = sliderRow(25, 0, 100, 1, 320, context);
    EXPECT_TRUE(r.glyphs.empty());
    ASSERT_EQ(r.geometry.size(), 42u + 6 + 24);
    EXPECT_TRUE(containsRun(r.geometry, plainRect(258, 70, 52, 20, kWhite)));
    EXPECT_TRUE(containsRun(r.geometry, outline(258, 70, 52, 20, 1.4f, kAccent)));
    EXPECT_EQ(idsOf(r.hits), (std::vector<std::string>{"slider:pct", "field:pct"}));
}

class PanelControlsAtlas : public AtlasTest {};

// Same text, caret and selection as an edited field, but with the editing flag off: the stored
// caret and selection must then be ignored.
TEST_F(PanelControlsAtlas, FieldNotBeingEditedShowsTextGreyBorderAndNoCaret) {
    AdjustPanelContext context;
    context.fieldTexts["field:pct"] = FieldLiveState{"25", false, 1, 0, 2};
    const Row r = sliderRow(25, 0, 100, 1, 320, context, atlas.get());
    ASSERT_EQ(r.geometry.size(), 42u + 6 + 24);
    EXPECT_TRUE(containsRun(r.geometry, outline(258, 70, 52, 20, 1, kFieldBorder)));
    EXPECT_TRUE(containsGlyphRun(r.glyphs, label("Radius", 10, 60, 10, kMuted)));
    // The text starts 4 inside the box, and 74 centres a 12 high line in the 20 high field that
    // starts at 70.
    EXPECT_TRUE(containsGlyphRun(r.glyphs, label("25", 262, 74, 10, kInk)));
}

// State is looked up by the field's exact id. An entry for another field must not leak in, neither
// its text nor its editing border, so the row's whole glyph list is just its caption.
TEST_F(PanelControlsAtlas, FieldWithoutEntryIsEmptyAndIdle) {
    AdjustPanelContext context;
    context.fieldTexts["field:other"] = FieldLiveState{"99", true, 1, std::nullopt, std::nullopt};
    const Row r = sliderRow(25, 0, 100, 1, 320, context, atlas.get());
    EXPECT_EQ(r.glyphs, label("Radius", 10, 60, 10, kMuted));
    EXPECT_TRUE(containsRun(r.geometry, outline(258, 70, 52, 20, 1, kFieldBorder)));
}

// At scale 1.5 the box becomes 387, 105 and 30 high, but the insets of 4, 2 and 3, the caret's
// width of 1 and the border's 1.4 stay in pixels. The caret therefore starts at 108 and is 24
// high.
TEST_F(PanelControlsAtlas, EditedFieldDrawsSelectionThenCaretClampedToTheText) {
    const std::string text = "12.5";
    const float all = measureUIText(text, 10, 1.5f);
    const float two = measureUITextPrefix(2, text, 10, 1.5f);
    const float one = measureUITextPrefix(1, text, 10, 1.5f);
    const float s = 1.5f;
    const float fx = 258 * s, fy = 70 * s, fh = 20 * s;
    struct Case {
        FieldLiveState field;
        bool selection;
        float caretX;
    };
    // An empty selection, from 1 to 1, draws no highlight. A caret at 99 goes to the end of the
    // four characters, and one at -3 to the start.
    const Case cases[] = {
        {{text, true, 2, 1, 2}, true, two},
        {{text, true, 1, 1, 1}, false, one},
        {{text, true, 99, std::nullopt, std::nullopt}, false, all},
        {{text, true, -3, std::nullopt, std::nullopt}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caretX);
        AdjustPanelContext context;
        context.fieldTexts["field:pct"] = c.field;
        const Row r = sliderRow(25, 0, 100, s, 320, context, atlas.get());
        // Slider, box and border come first, then 6 for a selection if there is one, then 6 for
        // the caret.
        ASSERT_EQ(r.geometry.size(), 42u + 6 + 24 + (c.selection ? 6 : 0) + 6);
        EXPECT_TRUE(containsRun(r.geometry, outline(fx, fy, 52 * s, fh, 1.4f, kAccent)));
        if (c.selection) {
            // The highlight covers the second character, from the width of one character to the
            // width of two.
            EXPECT_TRUE(containsRun(r.geometry, plainRect(fx + 4 + one, fy + 2, two - one, fh - 4, kSelection)));
        }
        const std::vector<GeomVertexGPU> caret(r.geometry.end() - 6, r.geometry.end());
        // The caret has to be last in the list so that the selection does not tint it.
        EXPECT_EQ(caret, plainRect(fx + 4 + c.caretX, fy + 3, 1, fh - 6, kInk));
        EXPECT_TRUE(containsGlyphRun(r.glyphs, label(text, fx + 4, fy + (fh - 12) / 2, 10, kInk, s)));
    }
}

TEST_F(PanelControlsAtlas, ToggleStatesColourFaceBorderAndCaption) {
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        std::vector<GeomVertexGPU> g;
        std::vector<AnnotGlyphVertex> glyphs;
        std::vector<UIHit> hits;
        appendToggleButton("mode:trans", "Clear", 10, 82, 147, 24, checked, g, 1, atlas.get(), glyphs, hits);
        const Float4 face = checked ? kAccent : kWhite;
        const Float4 rim = checked ? kAccent : kRim;
        // The whole list is compared, so the face must come before the border and nothing else may
        // be added.
        std::vector<GeomVertexGPU> want = plainRect(10, 82, 147, 24, face);
        const std::vector<GeomVertexGPU> border = outline(10, 82, 147, 24, 1, rim);
        want.insert(want.end(), border.begin(), border.end());
        EXPECT_EQ(g, want);
        const float tw = measurePanelText("Clear", 11, 1);
        // The caption is centred by its measured width, and (24 - 13) * 0.5 puts it 5.5 below the
        // top. On the accent face it turns white to stay readable.
        EXPECT_EQ(glyphs, label("Clear", 10 + (147 - tw) * 0.5f, 82 + (24 - 13) * 0.5f, 11, checked ? kWhite : kInk));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0], (UIHit{"mode:trans", 10, 82, 147, 24, std::nullopt}));
    }
}

// The face has no area and is skipped, while the outline and the hit are added regardless. The
// position comes in as pixels, so the scale of 2 changes just the outline's width.
TEST(PanelControls, ToggleOfNoSizeStillAddsItsHitAndOutlineWidthIsTheScale) {
    std::vector<GeomVertexGPU> g;
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<UIHit> hits;
    appendToggleButton("mode:solid", "Solid", 5, 5, 0, 24, false, g, 2, nullptr, glyphs, hits);
    EXPECT_EQ(g, outline(5, 5, 0, 24, 2, kRim));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, "mode:solid");
    EXPECT_TRUE(glyphs.empty());
}

TEST(PanelControls, MeasuringTexts) {
    EXPECT_EQ(measurePanelText("", 11, 1), 0);
    EXPECT_FLOAT_EQ(measurePanelText("Cancel", 11, 1.5f), labelWidth("Cancel", 11, false, 1.5f));
    EXPECT_GT(measurePanelText("Cancel", 11, 2), measurePanelText("Cancel", 11, 1));
    const std::string hint = "Corners sharper than the threshold stay corners";
    // Wrap widths that make no sense (0, NaN or a negative) all measure as if the width were 1, so
    // a panel squeezed to nothing still gets a finite height.
    EXPECT_EQ(measureWrappedPanelText(hint, 9, 0, 1), measureWrappedPanelText(hint, 9, 1, 1));
    EXPECT_EQ(measureWrappedPanelText(hint, 9, kNaN, 1), measureWrappedPanelText(hint, 9, 1, 1));
    EXPECT_EQ(measureWrappedPanelText(hint, 9, -40, 1), measureWrappedPanelText(hint, 9, 1, 1));
}

TEST(PanelControls, WrappedTextBreaksIntoLines) {
    // Lays the text out directly with a fixed width and wrapping on, to give a reference that the
    // panel helper's height must equal.
    const auto lines = [](const std::string& text, float wrap) {
        TextLayout::Model m;
        m.text = text;
        m.sizePt = 9;
        m.color = "#000";
        m.autoWidth = false;
        m.w = wrap;
        m.noWrap = false;
        return TextLayout::layout(m);
    };
    struct Case {
        std::string text;
        float wrap;
        bool severalLines;
    };
    // The long single word has to break inside itself at 30, and the Japanese sentence has no
    // spaces yet must still wrap at 120. The empty text must not count as several lines.
    const Case cases[] = {
        {"Corners sharper than the threshold stay corners; the rest become curves", 2000, false},
        {"Corners sharper than the threshold stay corners; the rest become curves", 120, true},
        {"Supercalifragilisticexpialidocious", 30, true},
        {"角の閾値より鋭い角はそのまま残り、それ以外は曲線になります", 120, true},
        {"", 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout::Result want = lines(c.text, c.wrap);
        const float h = measureWrappedPanelText(c.text, 9, c.wrap, 1);
        EXPECT_FLOAT_EQ(h, static_cast<float>(want.bh));
        EXPECT_EQ(want.lineTops.size() > 1, c.severalLines);
        // At a width of 100000 everything fits on one line, so wrapped text has to be taller than
        // that.
        if (c.severalLines) { EXPECT_GT(h, measureWrappedPanelText(c.text, 9, 100000, 1)); }
    }
}

// One list serves all three calls. The third repeats the second with an atlas and does draw, so
// the empty result before it is due to the missing atlas and not to the text.
TEST_F(PanelControlsAtlas, WrappedTextDrawsNothingForEmptyTextOrWithoutAtlas) {
    std::vector<AnnotGlyphVertex> glyphs;
    appendWrappedPanelText("", 10, 56, 300, 9, kMuted, atlas.get(), 1, glyphs);
    EXPECT_TRUE(glyphs.empty());
    appendWrappedPanelText("A hint", 10, 56, 300, 9, kMuted, nullptr, 1, glyphs);
    EXPECT_TRUE(glyphs.empty());
    appendWrappedPanelText("A hint", 10, 56, 300, 9, kMuted, atlas.get(), 1, glyphs);
    EXPECT_FALSE(glyphs.empty());
    // The x given is the left edge of the text block; no glyph may reach to the left of it.
    for (const AnnotGlyphVertex& v : glyphs) EXPECT_GE(v.position.x, 10);
}

TEST_F(PanelControlsAtlas, WrappedTextUsesMoreRowsWhenNarrow) {
    const std::string text = "角の閾値より鋭い角はそのまま残り、それ以外は曲線になります";
    std::vector<AnnotGlyphVertex> wide, narrow;
    appendWrappedPanelText(text, 0, 0, 2000, 9, kMuted, atlas.get(), 1, wide);
    appendWrappedPanelText(text, 0, 0, 60, 9, kMuted, atlas.get(), 1, narrow);
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(narrow.empty());
    // Both texts start at y = 0 and y grows downwards, so the largest vertex y tells how far down
    // the rows go.
    float wideBottom = 0, narrowBottom = 0;
    for (const auto& v : wide) wideBottom = std::max(wideBottom, v.position.y);
    for (const auto& v : narrow) narrowBottom = std::max(narrowBottom, v.position.y);
    EXPECT_GT(narrowBottom, wideBottom);
}
