/*
 * Checks the text forms and the projections that turn values, layouts, annotations and plot items
 * into the strings and lists of scenario lines. Missing values are the main concern: some
 * projections print a placeholder such as "?" or "nil", others skip the element, and the edge
 * calculations count a missing number as 0. The last test covers decoding bytes as UTF-8, where
 * invalid or absent input gives no text.
 */
#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/ScenarioLines.h"

namespace {

TEST(ScenarioValues, Forms) {
    EXPECT_EQ(scenarioValue(int64_t{-3}), "-3");
    EXPECT_EQ(scenarioValue(2.0), "2.0");
    EXPECT_EQ(scenarioValue(0.05), "0.05");
    EXPECT_EQ(scenarioValue(true), "true");
    EXPECT_EQ(scenarioValue(std::optional<double>()), "nil");
    EXPECT_EQ(scenarioValue(std::optional<double>(794)), "794.0");
    EXPECT_EQ(scenarioList(std::vector<std::string>{}), "[]");
    EXPECT_EQ(scenarioList(std::vector<std::string>{"a", "b\"c\\"}), "[\"a\", \"b\\\"c\\\\\"]");
    EXPECT_EQ(scenarioList(std::vector<double>{1, 2.5}), "[1.0, 2.5]");
    EXPECT_EQ(scenarioList(std::vector<int64_t>{1, -2}), "[1, -2]");
}

TEST(ScenarioProjections, UnsetValues) {
    Layout named, unnamed;
    named.name = "Page";
    EXPECT_EQ(layoutNamesWin({named, unnamed}), (std::vector<std::string>{"Page", "?"}));
    Annotation a, b;
    a.type = "rect";
    a.id = "1";
    b.groupId = "g";
    EXPECT_EQ(annotationTypesWin({a, b}), (std::vector<std::string>{"rect", "nil"}));
    // A missing id drops the annotation from the list, unlike a missing type, so this list can be
    // shorter than its input.
    EXPECT_EQ(annotationIdsWin({a, b}), (std::vector<std::string>{"1"}));
    EXPECT_EQ(annotationGroupIdsWin({a, b}), (std::vector<std::string>{"g"}));
    PlotItem p, q;
    p.x = 10;
    p.y = 5;
    p.h = 20;
    q.w = 7;
    q.fileId = "A.fcs";
    EXPECT_EQ(plotItemFilesWin({p, q}), (std::vector<std::string>{"A.fcs"}));
    EXPECT_EQ(plotItemLeftEdgesWin({p, q}), (std::vector<double>{10}));
    // The second item has no x, which counts as 0, giving 0 + 7 = 7.
    EXPECT_EQ(plotItemRightEdgesWin({p, q}), (std::vector<double>{10, 7}));  // no w: x alone
    EXPECT_EQ(plotItemBottomEdgesWin({p, q}), (std::vector<double>{25, 0}));
    EXPECT_EQ(gradientStopTextsWin({GradientStop{}, GradientStop{0.5, "#ff0000", std::nullopt, std::nullopt}}),
              (std::vector<std::string>{"(nil,nil)", "(0.50,#ff0000)"}));
    AnnotBand band;
    band.sheet = {1, 2.5f, 3, 4};
    band.beforeItemIndex = 2;
    EXPECT_EQ(annotBandSheetsWin({band}), (std::vector<std::string>{"1.0,2.5,3.0,4.0"}));
    EXPECT_EQ(annotBandIndicesWin({band}), (std::vector<int64_t>{2}));
    // The middle is 50 and the distance is absolute: 40 gives 10 and 55 gives 5.
    EXPECT_EQ(distancesFromMiddleWin({40, 55}), (std::vector<double>{10, 5}));
    EXPECT_EQ(groupNamesWin({WsGroup{"G1", {}, std::nullopt}}), (std::vector<std::string>{"G1"}));
}

TEST(ScenarioValues, Utf8Text) {
    EXPECT_EQ(decodeUTF8TextWin(std::vector<uint8_t>{'o', 'k'}), std::optional<std::string>("ok"));
    // The byte 0xff never occurs in valid UTF-8, so decoding fails as a whole instead of
    // substituting a character.
    EXPECT_EQ(decodeUTF8TextWin(std::vector<uint8_t>{0xff}), std::nullopt);
    EXPECT_EQ(decodeUTF8TextWin(std::nullopt), std::nullopt);
}

}  // namespace
