/*
 * Pins the data behind the adjust panels: kinds and their names, the slider range of each field,
 * panel widths, and the starting values of panel state and context. Nothing is drawn here; the
 * tests call plain functions and compare the values they return. The tests that walk the kinds
 * share one array whose order matches the enum's numbers, so the name and width tables beside it
 * can be read with the same index.
 */
#include "renderer/AdjustPanelModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// The order must follow the enum's underlying values, because the loops below use the position
// both as the expected number and as the index into their own tables. Those loops run to a fixed
// 8, so a ninth kind needs an entry here, in the tables and in the bounds.
const AdjustKind kAllKinds[] = {AdjustKind::opacity,     AdjustKind::gloss,     AdjustKind::roundCorners,
                                AdjustKind::polygonBezier, AdjustKind::vectorToPng, AdjustKind::imageTone,
                                AdjustKind::imageWhite,  AdjustKind::imageRoundCorners};

}  // namespace

TEST(AdjustPanelModel, KindRawValuesRoundTripExactly) {
    const char* names[] = {"opacity",   "gloss",     "roundCorners", "polygonBezier",
                           "vectorToPng", "imageTone", "imageWhite",   "imageRoundCorners"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<size_t>(kAllKinds[i]), i);
        EXPECT_EQ(toString(kAllKinds[i]), names[i]);
        EXPECT_EQ(adjustKindFromString(names[i]), kAllKinds[i]);
        // A kind hashes like its name, not like its number.
        EXPECT_EQ(std::hash<AdjustKind>{}(kAllKinds[i]), std::hash<std::string_view>{}(names[i]));
    }
    EXPECT_EQ(sizeof(AdjustKind), 1u);
    // Names match exactly: a change of case or a blank at either end gives no kind instead of a
    // near match.
    for (const char* bad : {"imageroundcorners", "ImageRoundCorners", "Opacity", "", " gloss", "gloss "})
        EXPECT_FALSE(adjustKindFromString(bad)) << bad;
}

TEST(AdjustPanelModel, SliderRangesOfEveryFieldAndNoneForOtherPairs) {
    struct Case {
        const char* kind;
        const char* field;
        double min, max, step;
    };
    const Case cases[] = {
        {"opacity", "t", 0, 100, 1},         {"gloss", "size", 0, 10, 0.1},
        {"gloss", "opacity", 0, 100, 1},     {"roundCorners", "pct", 0, 100, 1},
        {"polygonBezier", "angle", 90, 179, 1}, {"vectorToPng", "dpi", 36, 600, 1},
        {"imageTone", "low", 0, 1000, 1},    {"imageTone", "high", 0, 1000, 1},
        {"imageWhite", "value", 0, 1000, 1}, {"imageRoundCorners", "pct", 0, 100, 1},
    };
    for (const Case& c : cases) {
        const auto r = AdjustPanelSpec::sliderRange(c.kind, c.field);
        ASSERT_TRUE(r) << c.kind << " " << c.field;
        EXPECT_EQ(*r, (AdjustSliderRange{c.min, c.max, c.step})) << c.kind << " " << c.field;
    }
    EXPECT_EQ(AdjustPanelSpec::sliderRange("gloss", "size")->step, 0.1);
    // A known field under the wrong kind, swapped arguments and other capitals all give no range,
    // so the lookup goes by the exact pair.
    for (const auto& [kind, field] : {std::pair{"opacity", "opacity"}, std::pair{"imageTone", "value"},
                                      std::pair{"Opacity", "t"}, std::pair{"opacity", "T"}, std::pair{"", ""},
                                      std::pair{"pct", "roundCorners"}})
        EXPECT_FALSE(AdjustPanelSpec::sliderRange(kind, field)) << kind << " " << field;
}

TEST(AdjustPanelModel, PanelWidths) {
    const float widths[] = {320, 340, 320, 360, 340, 320, 320, 320};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(adjustPanelWidth(kAllKinds[i]), widths[i]);
        EXPECT_EQ(AdjustPanelSpec::panelWidth(toString(kAllKinds[i])), widths[i]);
    }
    // Unlike the range lookup, the width lookup has an answer for unknown names: it falls back to
    // 320.
    for (const char* other : {"", "Gloss", "polygonbezier", "anything"})
        EXPECT_EQ(AdjustPanelSpec::panelWidth(other), 320) << other;
}

TEST(AdjustPanelModel, NewStateHasTheDocumentedDefaults) {
    const AdjustPanelState s = AdjustPanelState::init(7, AdjustKind::imageWhite, 12.5f, -3);
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.kind, AdjustKind::imageWhite);
    EXPECT_EQ(s.x, 12.5f);
    EXPECT_EQ(s.y, -3);
    EXPECT_EQ(s.targetCount, 0);
    EXPECT_EQ(s.transparencyPct, 0);
    EXPECT_EQ(s.glossColor, "#ffffff");
    EXPECT_EQ(s.glossSizePt, 3);
    EXPECT_EQ(s.glossOpacityPct, 100);
    EXPECT_EQ(s.targetId, "");
    EXPECT_EQ(s.baseRect, (AdjustBaseRect{0, 0, 0, 0}));
    EXPECT_EQ(s.roundPct, 25);
    EXPECT_FALSE(s.isReadjust);
    EXPECT_EQ(s.angleDeg, 150);
    EXPECT_EQ(s.dpi, 300);
    EXPECT_EQ(s.vecBBox.w, 0);
    EXPECT_EQ(s.vecPxW, 0);
    EXPECT_EQ(s.vecPxH, 0);
    EXPECT_TRUE(s.vecTargets.empty());
    EXPECT_TRUE(s.imageSnapshot.empty());
    EXPECT_EQ(s.toneLow, 0);
    EXPECT_EQ(s.toneHigh, 1000);
    EXPECT_EQ(s.whiteMode, "transparentize");
    EXPECT_EQ(s.whiteValue, 1000);
}

TEST(AdjustPanelModel, ContextStartsWithoutFieldTexts) {
    const AdjustPanelContext c = AdjustPanelContext::init("Title", "3 objects", std::string("hint"));
    EXPECT_EQ(c.title, "Title");
    EXPECT_EQ(c.infoText, "3 objects");
    EXPECT_EQ(c.hintText, "hint");
    EXPECT_TRUE(c.fieldTexts.empty());
    EXPECT_FALSE(AdjustPanelContext::init("T", "I").hintText);
}

TEST(AdjustPanelModel, BaseRectEqualityIsComponentwiseAndNaNIsUnequal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((AdjustBaseRect{1, 2, 3, 4}), (AdjustBaseRect{1, 2, 3, 4}));
    EXPECT_NE((AdjustBaseRect{1, 2, 3, 4}), (AdjustBaseRect{1, 2, 3, 5}));
    // The second component is NaN on both sides, and NaN differs from itself, so a rectangle
    // holding one is unequal even to an identical copy.
    EXPECT_NE((AdjustBaseRect{1, nan, 3, 4}), (AdjustBaseRect{1, nan, 3, 4}));
}
