/*
 * Checks the text around a plot: where the axis and file name labels go, what they say, which font
 * size they take and how a click is matched to them. Labels are built from a plot item, the
 * channel list and a file name, then turned into a text model, laid out and compared with a point
 * through rotated corners. Positions are in the item's own coordinates with y growing downwards,
 * and a label turns about its origin. The hit tests run the geometry helpers in the order a caller
 * needs: a quick test against the origin, the layout, then the polygon test. Tests that index the
 * label list rely on its fixed order of x axis, y axis, file name.
 */
#include "VeziDova/plot/PlotLabels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/Builders.h"
#include "testsupport/FakeFonts.h"

namespace {

using testsupport::channel;

using PlotLabels::Label;

const std::vector<FCSChannel> kChannels = {channel("FSC-A", 1024), channel("SSC-A", 1024)};

// A 470 × 260 item: square plot area (160, 8, 200, 200).
PlotItem squareItem() {
    // The margins take 70 from the width and 60 from the height, leaving 400 × 200. The square
    // takes the smaller side, 200, and is centred across: 60 + (400 - 200) / 2 = 160.
    PlotItem item;
    item.w = 470;
    item.h = 260;
    item.xChan = 0;
    item.yChan = 1;
    return item;
}

// The result points into the given vector, so the vector must outlive it. Null means that no label
// has the role.
const Label* find(const std::vector<Label>& labels, const std::string& role) {
    for (const Label& l : labels)
        if (l.role == role) return &l;
    return nullptr;
}

// Keeps the order of the labels, so comparing with a list checks order as well as presence.
std::vector<std::string> roles(const std::vector<Label>& labels) {
    std::vector<std::string> out;
    for (const Label& l : labels) out.push_back(l.role);
    return out;
}

TEST(PlotLabelsArea, TableOfItemSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> w, h;
        std::optional<bool> freeAspect;
        CGRect expected;
    };
    // Unset sizes count as 0. The side is then held at 10 and centred in a space of -70 × -60,
    // which gives x = 60 - 40 = 20 and y = 8 - 35 = -27. With a free aspect the origin stays at
    // the margins.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, {20, -27, 10, 10}},
        {std::nullopt, std::nullopt, true, {60, 8, 10, 10}},
        {470, 260, true, {60, 8, 400, 200}},
        {470, 260, false, {160, 8, 200, 200}},
        // Sizes that are not numbers count as unset rather than poisoning
        // every label with NaN.
        {nan, inf, std::nullopt, {20, -27, 10, 10}},
    };
    for (const Case& c : cases) {
        PlotItem item;
        item.w = c.w;
        item.h = c.h;
        item.freeAspect = c.freeAspect;
        const CGRect r = PlotLabels::plotArea(item);
        EXPECT_EQ(r.origin.x, c.expected.origin.x);
        EXPECT_EQ(r.origin.y, c.expected.origin.y);
        EXPECT_EQ(r.size.width, c.expected.size.width);
        EXPECT_EQ(r.size.height, c.expected.size.height);
    }
}

TEST(PlotLabelsAxis, PlacesAndStylesTheThreeLabels) {
    const std::vector<Label> labels = PlotLabels::axisAndFileLabels(squareItem(), kChannels, "Run3_Tube_A1.FCS");
    // Stops the test here if a label is missing, because the checks below index the list.
    ASSERT_EQ(roles(labels), (std::vector<std::string>{"xlab", "ylab", "fname"}));

    // Five characters of an 11-point name, centred on the 200-pixel area at 160.
    EXPECT_EQ(labels[0], (Label{"xlab", "FSC-A", 245, 223, 0, 11, "#111111", false, false}));
    // The label stands 22 plus the font size left of the area: 160 - 33 = 127. It is turned by -90
    // and so runs upwards, which is why its start lies below the middle: 108 + 3 × 5 = 123.
    EXPECT_EQ(labels[1], (Label{"ylab", "SSC-A", 127, 123, -90, 11, "#111111", false, false}));
    EXPECT_EQ(labels[2].text, "A1");
    // The text is centred on 260 by estimate: 0.28 of the pixel size for each character, with 4/3
    // turning points into pixels. Two characters at 11 points move it left by about 8.2.
    EXPECT_DOUBLE_EQ(labels[2].x, 260 - 0.28 * 2 * 11 * 4.0 / 3.0);
    EXPECT_EQ(labels[2].y, 241);
    EXPECT_EQ(labels[2].fontPt, 11);
    EXPECT_EQ(labels[2].color, "#333333");
    EXPECT_FALSE(labels[2].bold || labels[2].box);
}

TEST(PlotLabelsAxis, NoUsableXChannelGivesNoLabelsAtAll) {
    // Unset, negative and one past the end of the two channels. The file name disappears too,
    // although its text needs no channel.
    for (std::optional<int64_t> x : {std::optional<int64_t>{}, std::optional<int64_t>{-1}, std::optional<int64_t>{2}}) {
        PlotItem item = squareItem();
        item.xChan = x;
        EXPECT_TRUE(PlotLabels::axisAndFileLabels(item, kChannels, "a.fcs").empty());
    }
}

TEST(PlotLabelsAxis, AxisTextsTable) {
    struct Case {
        std::optional<std::string> axisLabelX, axisLabelY, graphType;
        std::optional<int64_t> yChan;
        std::string xText, yText;
    };
    // An empty override counts as none, so the channel name is used. A histogram has "Count" on
    // its y axis whatever the y channel is, while other graphs with an unusable y channel keep the
    // label with an empty text.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, 1, "FSC-A", "SSC-A"},
        {"Size", "Granularity", std::nullopt, 1, "Size", "Granularity"},
        {std::nullopt, std::nullopt, "hist", 1, "FSC-A", "Count"},
        {std::nullopt, "", "hist", std::nullopt, "FSC-A", "Count"},
        {std::nullopt, std::nullopt, "dot", 7, "FSC-A", ""},
        {std::nullopt, std::nullopt, "dot", -1, "FSC-A", ""},
        {std::nullopt, std::nullopt, "dot", std::nullopt, "FSC-A", ""},
    };
    for (const Case& c : cases) {
        PlotItem item = squareItem();
        item.axisLabel_x = c.axisLabelX;
        item.axisLabel_y = c.axisLabelY;
        item.graphType = c.graphType;
        item.yChan = c.yChan;
        const std::vector<Label> labels = PlotLabels::axisAndFileLabels(item, kChannels, "");
        // Empty texts, here the file name and in some rows the y label, still produce a label, so
        // the positions in the list do not shift.
        ASSERT_EQ(labels.size(), 3u);
        EXPECT_EQ(labels[0].text, c.xText);
        EXPECT_EQ(labels[1].text, c.yText);
        // The y label is raised by half its estimated length.
        EXPECT_EQ(labels[1].y, 108 + 3 * static_cast<double>(c.yText.size()));
    }
}

TEST(PlotLabelsAxis, PositionsCountUserPerceivedCharacters) {
    PlotItem item = squareItem();
    item.axisLabel_x = "Ce\u0301";  // C, e + combining acute: two characters
    const std::vector<Label> labels = PlotLabels::axisAndFileLabels(item, kChannels, "");
    // Three for each of two characters. Counting code points would give 9 and counting UTF-8 bytes
    // 12.
    EXPECT_EQ(labels[0].x, 260 - 6);
}

TEST(PlotLabelsAxis, YLabelNeverCloserThanTwoToTheLeftEdge) {
    PlotItem item = squareItem();
    item.axisFont = 200;  // 160 - 222 < 2
    EXPECT_EQ(PlotLabels::axisAndFileLabels(item, kChannels, "")[1].x, 2);
    // Starts from a fresh item, so the font of 200 does not carry over. The free aspect moves the
    // area's left edge to 60, where a font of 40 is already enough to reach the limit.
    item = squareItem();
    item.freeAspect = true;
    item.axisFont = 40;  // 60 - 62 < 2
    EXPECT_EQ(PlotLabels::axisAndFileLabels(item, kChannels, "")[1].x, 2);
}

TEST(PlotLabelsAxis, FileNameTable) {
    struct Case {
        std::string fileName;
        std::optional<bool> shorten;
        std::string text;
    };
    // The extension goes first, in any case, but only for .fcs and .lmd. Then, unless shortening
    // is switched off, the part after the last underscore is kept. "Run_.fcs" becomes "Run_" and
    // then an empty text, while "plate_data.txt" keeps its unknown extension.
    const Case cases[] = {
        {"Run3_Tube_A1.FCS", std::nullopt, "A1"},
        {"Run3_Tube_A1.FCS", true, "A1"},
        {"Run3_Tube_A1.FCS", false, "Run3_Tube_A1"},
        {"sample.lmd", std::nullopt, "sample"},
        {"Sample.Lmd", std::nullopt, "Sample"},
        {"data.txt", std::nullopt, "data.txt"},
        {"plate_data.txt", std::nullopt, "data.txt"},
        {"Run_.fcs", std::nullopt, ""},
        {".fcs", std::nullopt, ""},
        {"fcs", std::nullopt, "fcs"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        PlotItem item = squareItem();
        item.shortenFname = c.shorten;
        const std::vector<Label> labels = PlotLabels::axisAndFileLabels(item, kChannels, c.fileName);
        const Label* fname = find(labels, "fname");
        ASSERT_NE(fname, nullptr) << c.fileName;
        EXPECT_EQ(fname->text, c.text) << c.fileName;
        // An empty text has no length to centre, so its label starts exactly at 260.
        EXPECT_DOUBLE_EQ(fname->x, 260 - 0.28 * static_cast<double>(c.text.size()) * 11 * 4.0 / 3.0) << c.fileName;
    }
}

TEST(PlotLabelsAxis, FileNameSizeFollowsItsOwnFontElseTheAxisFont) {
    PlotItem item = squareItem();
    item.axisFont = 12;
    EXPECT_EQ(find(PlotLabels::axisAndFileLabels(item, kChannels, "a.fcs"), "fname")->fontPt, 12);
    item.fnameFont = 8;
    // The list is held in a variable because the pointer found in it is used over several
    // statements. The call above can use a temporary, as it lives to the end of that statement.
    const std::vector<Label> labels = PlotLabels::axisAndFileLabels(item, kChannels, "a.fcs");
    const Label* fname = find(labels, "fname");
    ASSERT_NE(fname, nullptr);
    EXPECT_EQ(fname->fontPt, 8);
    // The shift uses the file name's own size of 8, not the axis size of 12: 260 - 0.28 × 8 × 4/3
    // is about 257.01.
    EXPECT_DOUBLE_EQ(fname->x, 260 - 0.28 * 1 * 8 * 4.0 / 3.0);
}

TEST(PlotLabelsAxis, VisibilitySwitches) {
    struct Case {
        std::optional<bool> axisNames, fileName;
        std::vector<std::string> roles;
    };
    // An unset switch means visible. One switch covers both axis names, and hidden labels are left
    // out of the list instead of being blanked.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"xlab", "ylab", "fname"}},
        {false, std::nullopt, {"fname"}},
        {std::nullopt, false, {"xlab", "ylab"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        PlotItem item = squareItem();
        item.showAxisNames = c.axisNames;
        item.showFileName = c.fileName;
        EXPECT_EQ(roles(PlotLabels::axisAndFileLabels(item, kChannels, "a.fcs")), c.roles);
    }
}

TEST(PlotLabelsAxis, PositionOverridesNeedBothCoordinates) {
    PlotItem item = squareItem();
    // A position with one coordinate is ignored as a whole, so the x label stays at 245 and does
    // not move to 5.
    item.lp = std::map<std::string, LabelPos>{
        {"xlab", LabelPos{5, std::nullopt}},
        {"ylab", LabelPos{std::nullopt, 7}},
        {"fname", LabelPos{-3.5, 400}},
    };
    const std::vector<Label> labels = PlotLabels::axisAndFileLabels(item, kChannels, "a.fcs");
    EXPECT_EQ(labels[0].x, 245);
    EXPECT_EQ(labels[0].y, 223);
    EXPECT_EQ(labels[1].x, 127);
    EXPECT_EQ(labels[1].y, 123);
    // A complete override is taken as it stands, even with a negative coordinate.
    EXPECT_EQ(labels[2].x, -3.5);
    EXPECT_EQ(labels[2].y, 400);
    EXPECT_EQ(labels[1].rotate, -90);  // an override moves, never turns
}

TEST(PlotLabelsAxis, HugeFontsNeverGiveNonFinitePositions) {
    PlotItem item = squareItem();
    // Multiplying by 4 before dividing by 3 passes the largest double, about 1.8e308. An infinite
    // shift would then make the position useless for drawing and hit tests.
    item.axisFont = 1e308;  // finite, but its pixel size is not
    for (const Label& label : PlotLabels::axisAndFileLabels(item, kChannels, "Run_Sample.fcs")) {
        EXPECT_TRUE(std::isfinite(label.x) && std::isfinite(label.y)) << label.role;
    }
}

TEST(PlotLabelsStyle, FontSizeForRoleTable) {
    PlotItem plain;
    PlotItem sized;
    sized.axisFont = 14;
    sized.statFont = 7;
    sized.fnameFont = 10;
    PlotItem axisOnly;
    axisOnly.axisFont = 13;
    struct Case {
        const PlotItem* item;
        std::string role;
        double size;
    };
    // Axis labels default to 11 and other roles to 9. The file name tries its own font, then the
    // axis font, then 11. A role that is not known follows the statistics branch, so an axis font
    // of 13 does not touch it.
    const Case cases[] = {
        {&plain, "xlab", 11},         {&plain, "ylab", 11},       {&plain, "fname", 11},
        {&plain, "gstat_all", 9},     {&plain, "gname_g1", 9},    {&plain, "gstat_g1", 9},
        {&sized, "xlab", 14},         {&sized, "fname", 10},      {&sized, "gname_g1", 7},
        {&axisOnly, "fname", 13},     {&axisOnly, "anything", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(PlotLabels::fontSizeForRole(*c.item, c.role), c.size) << c.role;
}

TEST(PlotLabelsStyle, TextModelOfBoxedAndPlainLabels) {
    const Label plain{"gname_g1", "Lymphocytes", 10, 20, 0, 9, "#112233", true, false};
    // A plain label must stay on one line, and its width comes from the text: autoWidth is set and
    // w is 0.
    const TextLayout::Model a = PlotLabels::textModel(plain);
    EXPECT_EQ(a.text, "Lymphocytes");
    EXPECT_EQ(a.sizePt, 9);
    EXPECT_EQ(a.color, "#112233");
    EXPECT_TRUE(a.bold);
    EXPECT_FALSE(a.italic || a.mono || a.fitWidth || a.fitWidthExact);
    EXPECT_EQ(a.align, "left");
    EXPECT_TRUE(a.autoWidth);
    EXPECT_EQ(a.w, 0);
    EXPECT_EQ(a.opacity, 1);
    EXPECT_TRUE(a.noWrap);
    EXPECT_FALSE(a.fillColor);
    // Styling that a label cannot express stays unset, so nothing but the fields checked above
    // shapes the text.
    EXPECT_FALSE(a.html || a.underline || a.script || a.lineSpacingMode || a.lineSpacingPt || a.lineSpacing ||
                 a.paraLineSpacing || a.paraSpaceBefore || a.paraSpaceAfter || a.gloss || a.embeddedFontId);

    const Label boxed{"gstat_g1", "50.0%\nMFI FL1-A  12", 0, 0, 0, 9, "#111111", false, true};
    const TextLayout::Model b = PlotLabels::textModel(boxed);
    // A box may hold several lines, so wrapping stays on, and the translucent white fill keeps the
    // text readable over the plot.
    EXPECT_FALSE(b.noWrap);
    EXPECT_EQ(b.fillColor, "rgba(255,255,255,0.82)");
    EXPECT_EQ(b.text, boxed.text);
}

TEST(PlotLabelsGeometry, CornersOfAnUnrotatedBoxAreExact) {
    // The corners run from the origin along the width, then down the height and back. Exact
    // comparison works because the expected sums are formed from the same doubles and so round
    // alike.
    const auto corners = PlotLabels::rotatedRectCorners(0.1, 0.2, 0.3, 0.7, 0);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0].x, 0.1);
    EXPECT_EQ(corners[0].y, 0.2);
    EXPECT_EQ(corners[1].x, 0.1 + 0.3);
    EXPECT_EQ(corners[1].y, 0.2);
    EXPECT_EQ(corners[2].x, 0.1 + 0.3);
    EXPECT_EQ(corners[2].y, 0.2 + 0.7);
    EXPECT_EQ(corners[3].x, 0.1);
    EXPECT_EQ(corners[3].y, 0.2 + 0.7);
}

TEST(PlotLabelsGeometry, CornersOfARotatedBox) {
    struct Case {
        double angle;
        std::vector<CGPoint> expected;
    };
    // Box (10, 50, 40, 12).
    const Case cases[] = {
        {-90, {{10, 50}, {10, 10}, {22, 10}, {22, 50}}},
        {90, {{10, 50}, {10, 90}, {-2, 90}, {-2, 50}}},
        {180, {{10, 50}, {-30, 50}, {-30, 38}, {10, 38}}},
    };
    // At -90 the width of 40 runs up from (10, 50) to (10, 10) and the height of 12 runs right to
    // (22, 10). A small tolerance is needed because the cosine of a quarter turn is not exactly 0
    // in doubles.
    for (const Case& c : cases) {
        const auto corners = PlotLabels::rotatedRectCorners(10, 50, 40, 12, c.angle);
        ASSERT_EQ(corners.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, c.expected[i].x, 1e-9) << c.angle << " corner " << i;
            EXPECT_NEAR(corners[i].y, c.expected[i].y, 1e-9) << c.angle << " corner " << i;
        }
    }
}

TEST(PlotLabelsGeometry, PointInPolygonTable) {
    const std::vector<CGPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<CGPoint> triangle = {{0, 0}, {10, 0}, {5, 10}};
    // Crossing edges: the even-odd rule counts both lobes of a bow tie as
    // inside and the gap between them as outside.
    const std::vector<CGPoint> bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    struct Case {
        const std::vector<CGPoint>* polygon;
        double x, y;
        bool inside;
    };
    // An edge belongs to one side only: in the square y = 0 is inside and y = 10 outside. For the
    // bow tie, a ray to the right from (2, 5) crosses three edges, which is odd and so inside;
    // from (5, 2) it crosses two and the point is outside.
    const Case cases[] = {
        {&square, 5, 5, true},      {&square, -1, 5, false},   {&square, 5, 11, false},
        {&square, 5, 0, true},      {&square, 5, 10, false},   {&triangle, 5, 5, true},
        {&triangle, 1, 9, false},   {&triangle, 5, 0, true},   {&bowTie, 2, 5, true},
        {&bowTie, 5, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlotLabels::pointInPolygon(c.x, c.y, *c.polygon), c.inside) << c.x << "," << c.y;
    }
    EXPECT_FALSE(PlotLabels::pointInPolygon(0, 0, std::vector<CGPoint>{}));
}

TEST(PlotLabelsGeometry, PointBeyondOriginTable) {
    struct Case {
        double px, py, angle;
        bool beyond;
    };
    // The offset from the origin (10, 20) is turned back into the label's own frame, where neither
    // part may be negative. For (12, 5) at -90 the offset (2, -15) becomes (15, 2), which passes;
    // (12, 25) becomes (-5, 2) and fails. Rounding is forgiven at 1e-7 but not at 1e-5.
    const Case cases[] = {
        {15, 25, 0, true},     {10, 20, 0, true},        {9, 25, 0, false},
        {15, 19, 0, false},    {10 - 1e-7, 20, 0, true},  {10 - 1e-5, 20, 0, false},
        // A y label turned by -90 extends up and to the right of its origin.
        {12, 5, -90, true},    {12, 25, -90, false},     {8, 5, -90, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlotLabels::pointBeyondOrigin(c.px, c.py, 10, 20, c.angle), c.beyond)
            << c.px << "," << c.py << " at " << c.angle;
    }
}

// The shell's hit test: origin pre-test, then the laid-out box turned about
// its origin.
class PlotLabelsHitTest : public testsupport::FakeFontTest {
protected:
    bool hits(const Label& label, double px, double py) {
        // Points behind the origin are turned away before any text is laid out. The test is
        // one-sided, so a pass says nothing yet about the far edges of the box.
        if (!PlotLabels::pointBeyondOrigin(px, py, label.x, label.y, label.rotate)) return false;
        const TextLayout::Result box = TextLayout::layout(PlotLabels::textModel(label));
        // The corners need the laid-out width and height, not the estimated length that placed the
        // label.
        const auto corners = PlotLabels::rotatedRectCorners(label.x, label.y, box.w, box.bh, label.rotate);
        return PlotLabels::pointInPolygon(px, py, corners);
    }
};

TEST_F(PlotLabelsHitTest, RotatedYLabelIsHitAlongItsTurnedBox) {
    const std::vector<Label> labels = PlotLabels::axisAndFileLabels(squareItem(), kChannels, "a.fcs");
    const Label& y = labels[1];
    const TextLayout::Result box = TextLayout::layout(PlotLabels::textModel(y));
    // The probes below are offset by half of these sizes; a box that was almost empty would put
    // them all next to the origin.
    ASSERT_GT(box.w, 20);
    ASSERT_GT(box.bh, 5);
    // Along the text (upwards from the origin) and across it (to the right).
    EXPECT_TRUE(hits(y, y.x + box.bh / 2, y.y - box.w / 2));
    EXPECT_FALSE(hits(y, y.x + box.bh / 2, y.y + box.w / 2));
    // This point would be inside if the box were not turned, so it catches a lost rotation.
    EXPECT_FALSE(hits(y, y.x + box.w / 2, y.y + box.bh / 2));

    const Label& x = labels[0];
    const TextLayout::Result xBox = TextLayout::layout(PlotLabels::textModel(x));
    EXPECT_TRUE(hits(x, x.x + xBox.w / 2, x.y + xBox.bh / 2));
    // One unit past the right end passes the origin test and has to be rejected by the polygon.
    EXPECT_FALSE(hits(x, x.x + xBox.w + 1, x.y + xBox.bh / 2));
}

TEST_F(PlotLabelsHitTest, BoxedStatisticBlockIsOneLinePerStatistic) {
    const Label block{"gstat_g1", "50.0%\nMedian FL1-A  120", 0, 0, 0, 9, "#111111", false, true};
    const TextLayout::Result box = TextLayout::layout(PlotLabels::textModel(block));
    const Label single{"gstat_g1", "50.0%", 0, 0, 0, 9, "#111111", false, true};
    const TextLayout::Result one = TextLayout::layout(PlotLabels::textModel(single));
    // The line break adds a second line to the same style, so the block has to be taller than the
    // single value.
    EXPECT_GT(box.bh, one.bh);
    EXPECT_TRUE(box.boxFill.has_value());
}

}  // namespace
