/*
 * Checks how a plot's look is copied from one item to another, how a batch template's tiles are
 * pushed apart, and which scale an export gets. The format tests capture a format with
 * fromPlotItem and write it back with apply, and they turn on the difference between an absent
 * value and an empty one. The layout and scale tests call static functions with fixed numbers and
 * share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/plot/BatchTemplateLayout.h"
#include "VeziDova/plot/PlotFormat.h"

namespace {

SeriesEntry entry(std::string fill, double alpha, std::string file) {
    SeriesEntry e;
    e.fillColor = fill;
    e.fillAlpha = alpha;
    e.lineColor = "#000000";
    e.lineWidth = 1;
    e.fileId = file;
    return e;
}

TEST(PlotFormat, SeriesAbsentAndEmptyDiffer) {
    PlotItem none, empty;
    // An empty list still counts as present, so the captured format has a style list with no
    // entries, which is not equal to having no list.
    empty.series = std::vector<SeriesEntry>{};
    auto a = PlotFormat::fromPlotItem(none);
    auto b = PlotFormat::fromPlotItem(empty);
    EXPECT_FALSE(a.seriesStyle);
    ASSERT_TRUE(b.seriesStyle);
    EXPECT_TRUE(b.seriesStyle->empty());
    EXPECT_FALSE(a == b);
}

TEST(PlotFormat, AbsentSettingIsPastedAsAbsent) {
    PlotItem unset, set;
    set.resolution = 128;
    EXPECT_FALSE(PlotFormat::fromPlotItem(unset) == PlotFormat::fromPlotItem(set));
    // The unset format overwrites 128 with nothing: for plain settings, absence is itself a value
    // that gets pasted.
    PlotFormat::fromPlotItem(unset).apply(set);
    EXPECT_FALSE(set.resolution);
}

TEST(PlotFormat, StylesRewriteOnlyTheLeadingEntries) {
    PlotItem source;
    source.series = std::vector{entry("#ff0000", 0.5, "a"), entry("#00ff00", 0.25, "b")};
    source.graphType = "hist";
    auto format = PlotFormat::fromPlotItem(source);

    PlotItem target;
    target.series = std::vector{entry("#111111", 1, "x"), entry("#222222", 1, "y"), entry("#333333", 1, "z")};
    target.xChan = 4;
    // Two styles meet three series: the first two entries take the new look, the third keeps its
    // own. Neither the file shown nor the channel is part of the format.
    format.apply(target);
    EXPECT_EQ((*target.series)[0].fillColor, "#ff0000");
    EXPECT_EQ((*target.series)[1].fillAlpha, 0.25);
    EXPECT_EQ((*target.series)[0].fileId, "x");  // what the series shows stays
    EXPECT_EQ((*target.series)[2].fillColor, "#333333");
    EXPECT_EQ(target.graphType, "hist");
    EXPECT_EQ(target.xChan, 4);

    PlotItem bare;
    // An item without series gets none, since styles only rewrite entries that already exist.
    format.apply(bare);
    EXPECT_FALSE(bare.series);
}

TEST(PlotFormat, AbsentStylesLeaveSeriesButAbsentSettingsClear) {
    PlotItem target;
    target.series = std::vector{entry("#111111", 1, "x")};
    target.histNorm = "area";
    PlotFormat format;  // nothing set
    format.apply(target);
    EXPECT_EQ((*target.series)[0].fillColor, "#111111");
    EXPECT_FALSE(target.histNorm);
    // statNumOnly starts true on a new item; an unset format clears it too.
    EXPECT_FALSE(target.statNumOnly);
}

TEST(PlotFormat, ApplyingItsOwnFormatChangesNothing) {
    PlotItem item;
    item.graphType = "contour";
    item.resolution = 256;
    item.gloss = Gloss{"#ffffff", 2.0, 80.0};
    item.series = std::vector{entry("#ff0000", 0.5, "a")};
    item.tickFont = 9;
    PlotItem copy = item;
    // Capture and apply must be exact inverses here; a setting handled by only one of the two
    // would show up as a difference between the records.
    PlotFormat::fromPlotItem(item).apply(copy);
    EXPECT_TRUE(coding::recordEquals(copy, item));
}

TEST(PlotFormat, NaNNeverEqualsItself) {
    PlotFormat a;
    a.colorGamma = NAN;
    // Equality compares the numbers themselves, so a format holding NaN looks changed even when
    // compared with itself.
    EXPECT_FALSE(a == a);
}

TEST(BatchTemplateLayout, OverlapsPushedApart) {
    // Both footprints cover the same square, so they overlap by 100 each way. The second moves
    // right by 100 plus the gap of 5, giving offset 105 and width 105 + 100 = 205, while the
    // height stays 100.
    auto block = BatchTemplateLayout::templateBlock({CGRect(0, 0, 100, 100), CGRect(0, 0, 100, 100)},
                                                    {CGRect(10, 10, 80, 80), CGRect(10, 10, 80, 80)}, 5);
    EXPECT_EQ(block.size.width, 205);
    EXPECT_EQ(block.size.height, 100);
    ASSERT_EQ(block.offsets.size(), 2u);
    EXPECT_EQ(block.offsets[1].dx, 105);
    EXPECT_EQ(block.offsets[0].dx, 0);
    EXPECT_EQ(block.origin.x, 0);

    // Sharing an edge is not an overlap, so the gap of 5 is not forced between rectangles that
    // merely touch.
    auto touching = BatchTemplateLayout::resolveOverlaps({CGRect(0, 0, 10, 10), CGRect(10, 0, 10, 10)}, 5, 64);
    EXPECT_EQ(touching[1].origin.x, 10);

    // A frame reaching beyond its footprint lowers the origin.
    auto lowered = BatchTemplateLayout::templateBlock({CGRect(0, 0, 50, 50)}, {CGRect(-3, -7, 10, 10)}, 5);
    EXPECT_EQ(lowered.origin.x, -3);
    EXPECT_EQ(lowered.origin.y, -7);
    EXPECT_EQ(lowered.size.width, 50);
}

TEST(BatchTemplateLayout, VerticalPushWhenOverlapIsWide) {
    auto out = BatchTemplateLayout::resolveOverlaps({CGRect(0, 0, 100, 20), CGRect(0, 10, 100, 20)}, 5, 64);
    EXPECT_EQ(out[1].origin.y, 25);  // oy 10 < ox 100: lower centre moves down by 10 + 5
    EXPECT_EQ(out[0].origin.y, 0);
    // Non-finite rectangles never count as overlapping and never loop.
    auto nan = BatchTemplateLayout::resolveOverlaps({CGRect(NAN, 0, 10, 10), CGRect(0, 0, 10, 10)}, 5, 64);
    EXPECT_EQ(nan[1].origin.x, 0);
}

TEST(PlotRasterScale, ScaleTable) {
    struct {
        std::optional<double> target;
        bool high;
        double base;
        std::optional<double> layout;
        double scale;
    } cases[] = {
        {1200, false, 1, std::nullopt, 12},  {144, false, 1, std::nullopt, 2},
        {std::nullopt, true, 1, std::nullopt, 300.0 / 72.0}, {std::nullopt, true, 0.1, std::nullopt, 1},
        {std::nullopt, false, 1, 192, 6},    {std::nullopt, false, 1, 120, 5},
        {std::nullopt, false, 1, 72, 4},     {std::nullopt, false, 1, std::nullopt, 4},
    };
    // The 1200 row would give 1200 / 72 = 16.7 and is held at 12; 144 / 72 = 2 passes unchanged.
    // With high set and base 0.1, 300 / 72 * 0.1 = 0.42 is raised to 1.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PlotRasterScale::exportScale(c.target, c.high, c.base, c.layout), c.scale);
    EXPECT_DOUBLE_EQ(PlotRasterScale::dpiForScale(2, 1), 144);
    // A base of zero is replaced by 0.0001, so the division stays finite.
    EXPECT_DOUBLE_EQ(PlotRasterScale::dpiForScale(2, 0), 2 * 72 / 0.0001);
}

}  // namespace
