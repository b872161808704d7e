// ctest-labels: flowjo
// .jo pages as layouts: one common scale fitting the largest page on A4,
// plot items bound to their sample's channels and gates, text annotations.

#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/import/flowjo/JoWorkspace.h"

namespace {

using namespace JoWorkspace;

// The defaults give a plot that filesWithGates can resolve, with no gate: both channels exist in
// a.fcs and the population is empty. A row in a table then changes just the part it is about.
JoLayoutItem graph(int64_t x, int64_t y, int64_t w, int64_t h, const std::string& sample = "a.fcs",
                   const std::string& population = "", const std::string& xChan = "FSC-A",
                   const std::string& yChan = "SSC-A") {
    JoLayoutItem it;
    it.kind = "T2dg";
    it.sample = sample;
    it.population = population;
    it.rect = {x, y, w, h};
    it.xChan = xChan;
    it.yChan = yChan;
    return it;
}

// The kind "Ttxt" sends the item to "annots" instead of "items". A font size of 0 stands for a
// size that was not given.
JoLayoutItem textBox(int64_t x, int64_t y, double fontSize) {
    JoLayoutItem it;
    it.kind = "Ttxt";
    it.rect = {x, y, 50, 10};
    it.text = "Note";
    it.fontSize = fontSize;
    return it;
}

// The smallest "files" object that emitPlotItems can bind to. Positions matter: SSC-A and its
// stain label CD4 are both at 1, so either name resolves to channel 1. Gate A is jg0 and gate B is
// jg1.
JSONObject filesWithGates() {
    JSONObject gateB;
    gateB.set("name", "B");
    JSONObject gateA;
    gateA.set("name", "A");
    JSONObject gates;
    gates.set("jg0", gateA);
    gates.set("jg1", gateB);
    JSONObject entry;
    entry.set("chans", JSONValue::Array{"FSC-A", "SSC-A"});
    entry.set("chansS", JSONValue::Array{"", "CD4"});
    entry.set("gates", gates);
    JSONObject files;
    files.set("a.fcs", entry);
    return files;
}

// The list must be present as an array with more than k entries. The reference points into
// `layout`, so the layout has to outlive it.
const JSONObject& item(const JSONValue& layout, const char* list, size_t k) {
    return *(*layout.member(list)->ifArray())[k].ifObject();
}

double num(const JSONObject& o, const char* key) { return *o.find(key)->ifNumber(); }

// The scale is the smaller of 1075 / long side and 746 / short side, which is A4 at 1123 × 794
// less a margin of 24 on both sides. For 372 × 535 the width decides: 746 / 372 = 2.00538 against
// 1075 / 535 = 2.00935.
TEST(JoLayouts, OneScaleForAllPages) {
    const std::vector<JoPage> tall = {{{}, {graph(10, 20, 372, 535)}}};
    EXPECT_NEAR(layoutScale(tall), std::min(1075.0 / 535, 746.0 / 372), 1e-12);
    EXPECT_NEAR(layoutScale(tall), 2.00538, 1e-5);
    const std::vector<JoPage> wide = {{{}, {graph(0, 0, 800, 300)}}};
    // A wide page is fitted to landscape paper, so its width is measured against 1075: 1075 / 800
    // = 1.34375, less than 746 / 300.
    EXPECT_EQ(layoutScale(wide), 1.34375);
    EXPECT_EQ(layoutScale({}), 1.0);
    // Items spread over a page count together: 400 × 300 from two items.
    const std::vector<JoPage> spread = {{{}, {graph(0, 0, 100, 100), graph(300, 200, 100, 100)}}};
    EXPECT_EQ(itemBounds(spread[0].items), (Bounds{0, 0, 400, 300}));
}

// Positions are relative to the bounds of the page's items, not to the page origin. The item at
// (10, 20) is itself the top left corner, so it lands on the margin at (24, 24).
TEST(JoLayouts, ItemsArePlacedFromTheTopLeftCornerInsideTheMargin) {
    int64_t counter = 0;
    const std::vector<JoLayoutItem> items = {graph(10, 20, 372, 535)};
    const double s = layoutScale({{{}, items}});
    const JSONValue layout = emitPlotItems(0, std::nullopt, items, filesWithGates(), s, counter);
    const JSONObject& p = item(layout, "items", 0);
    EXPECT_EQ(num(p, "x"), 24);
    EXPECT_EQ(num(p, "y"), 24);
    EXPECT_EQ(num(p, "w"), std::round(s * 372));
    EXPECT_EQ(*layout.member("paper")->ifString(), "794x1123");
    EXPECT_EQ(*layout.member("name")->ifString(), "Layout 1");
    // Ids come from the caller's counter, which is raised by one for the item written; a caller
    // with several pages passes the same counter on.
    EXPECT_EQ(*p.find("id")->ifString(), "L0");
    EXPECT_EQ(counter, 1);
}

// At 800 × 300 the bounds are wider than tall, which turns the paper. The layout id uses the
// 0-based page number, while the fallback name in the test above counts from 1.
TEST(JoLayouts, WidePagesAreLandscape) {
    int64_t counter = 0;
    const std::vector<JoLayoutItem> items = {graph(0, 0, 800, 300)};
    const JSONValue layout = emitPlotItems(2, std::string("Wide"), items, filesWithGates(), 1.34375, counter);
    EXPECT_EQ(*layout.member("paper")->ifString(), "1123x794");
    EXPECT_EQ(*layout.member("id")->ifString(), "lay2");
    EXPECT_EQ(*layout.member("name")->ifString(), "Wide");
}

TEST(JoLayouts, TheSmallestFactorScalesEveryPage) {
    // Factors 2.0 (373 × 537.5 → capped by 1075/537) and 1.5.
    const std::vector<JoPage> pages = {{{}, {graph(0, 0, 373, 500)}}, {{}, {graph(0, 0, 400, 716)}}};
    // The first page alone would allow min(1075 / 500, 746 / 373) = 2.0, the second 1075 / 716 =
    // 1.5014. The smaller one applies to both, so the first item becomes 560 wide instead of 746.
    const double s = layoutScale(pages);
    EXPECT_NEAR(s, std::min(1075.0 / 716, 746.0 / 400), 1e-12);
    const JSONValue::Array layouts = convertPages(pages, filesWithGates());
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(num(item(layouts[0], "items", 0), "w"), std::round(s * 373));
    // The item counter runs on across pages, so ids stay unique in the whole workspace instead of
    // restarting at L0.
    EXPECT_EQ(*item(layouts[1], "items", 0).find("id")->ifString(), "L1");
}

TEST(JoLayouts, SizesHaveAFloor) {
    int64_t counter = 0;
    const std::vector<JoLayoutItem> items = {graph(0, 0, 5, 5), textBox(0, 40, 9), textBox(0, 60, 2),
                                             textBox(0, 80, 0)};
    JSONValue layout = emitPlotItems(0, std::nullopt, items, filesWithGates(), 1.5, counter);
    // 5 × 1.5 = 7.5 is raised to the minimum of 10.
    EXPECT_EQ(num(item(layout, "items", 0), "w"), 10);
    EXPECT_EQ(num(item(layout, "items", 0), "h"), 10);
    layout = emitPlotItems(0, std::nullopt, items, filesWithGates(), 2, counter);
    // Text doesn't grow by the full page scale: a size of 9 at scale 2 gives 13.5, not 18.
    EXPECT_EQ(num(item(layout, "annots", 0), "size"), 13.5);
    layout = emitPlotItems(0, std::nullopt, items, filesWithGates(), 1, counter);
    // The size of 2 is raised to the minimum of 4, while 0 in the next check is treated as no size
    // and gets 12.
    EXPECT_EQ(num(item(layout, "annots", 1), "size"), 4);
    EXPECT_EQ(num(item(layout, "annots", 2), "size"), 12);
    // The counter was never reset. Two earlier calls used 0 to 7 for four items each, and the
    // third gives its graph 8 and its first text 9.
    EXPECT_EQ(*item(layout, "annots", 0).find("id")->ifString(), "A9");
}

TEST(JoLayouts, PopulationsChannelsAndSamplesTable) {
    struct Case {
        const char* what;
        JoLayoutItem it;
        bool written;
        std::optional<std::string> popId;
        std::optional<int64_t> yChan;
        std::string graphType;
    };
    JoLayoutItem pseudo = graph(0, 0, 50, 50, "a.fcs", "A");
    pseudo.pseudocolor = true;
    // An item is dropped if its sample or a named channel is unknown, or if it has no x channel.
    // An unknown gate name is milder: the plot is written with a null popId. An empty y channel
    // means a histogram.
    const Case cases[] = {
        {"a path's last gate", graph(0, 0, 50, 50, "a.fcs", "A/B"), true, "jg1", 1, "dot"},
        {"Ungated", graph(0, 0, 50, 50, "a.fcs", "Ungated"), true, std::nullopt, 1, "dot"},
        {"an unknown gate name", graph(0, 0, 50, 50, "a.fcs", "Z"), true, std::nullopt, 1, "dot"},
        {"histogram", graph(0, 0, 50, 50, "a.fcs", "", "FSC-A", ""), true, std::nullopt, std::nullopt, "hist"},
        {"pseudocolour", pseudo, true, "jg0", 1, "pseudo"},
        {"stain label", graph(0, 0, 50, 50, "a.fcs", "", "CD4", "FSC-A"), true, std::nullopt, 0, "dot"},
        {"unknown sample", graph(0, 0, 50, 50, "zzz.fcs"), false, {}, {}, ""},
        {"unknown channel", graph(0, 0, 50, 50, "a.fcs", "", "FL9-A"), false, {}, {}, ""},
        {"no channel", graph(0, 0, 50, 50, "a.fcs", "", ""), false, {}, {}, ""},
    };
    for (const Case& c : cases) {
        // Starts again for each row, so the id of the text shows whether the graph before it used
        // up a number.
        int64_t counter = 0;
        const JSONValue layout =
            emitPlotItems(0, std::nullopt, {c.it, textBox(0, 0, 0)}, filesWithGates(), 1, counter);
        const JSONValue::Array& items = *layout.member("items")->ifArray();
        ASSERT_EQ(items.size(), c.written ? 1u : 0u) << c.what;
        // The text annotation takes the next number only when the graph was written.
        EXPECT_EQ(*item(layout, "annots", 0).find("id")->ifString(), c.written ? "A1" : "A0") << c.what;
        if (!c.written) continue;
        const JSONObject& p = *items[0].ifObject();
        // popId and yChan are written as null when there is no gate or no y channel, not left out,
        // so find must succeed even in those rows.
        const JSONValue& pop = *p.find("popId");
        EXPECT_EQ(pop.isNull() ? std::nullopt : std::optional<std::string>(*pop.ifString()), c.popId) << c.what;
        const JSONValue& y = *p.find("yChan");
        EXPECT_EQ(y.isNull() ? std::nullopt : std::optional<int64_t>(*y.ifInteger()), c.yChan) << c.what;
        EXPECT_EQ(*p.find("graphType")->ifString(), c.graphType) << c.what;
        EXPECT_EQ(*p.find("fileId")->ifString(), "a.fcs");
        // Pins the full set of members: a plot has the same 20 whatever its kind, so adding or
        // removing one means changing this number.
        EXPECT_EQ(p.size(), 20u) << c.what;
    }
}

// The list of layouts is never empty even without pages, which keeps the activeLayout of 0 that
// convert writes pointing at a real layout.
TEST(JoLayouts, NoPageGivesTheDefaultLayout) {
    const JSONValue::Array layouts = convertPages({}, JSONObject());
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(*layouts[0].member("name")->ifString(), "Layout 1");
    EXPECT_TRUE(layouts[0].member("items")->ifArray()->empty());
    EXPECT_TRUE(layouts[0].member("sel")->isNull());
}

}  // namespace
