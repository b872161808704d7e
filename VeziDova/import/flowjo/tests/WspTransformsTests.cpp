// ctest-labels: flowjo
// FlowJo's per-channel transforms: as channel scales of gates, as the
// workspace's axis parameters, and as the map from FlowJo channel coordinates
// to the plot axis.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/model/FjBiexTable.h"

namespace {

using namespace WspConverter;

// Follows FlowJo's transform definitions along two paths. collectTransforms gathers them by
// channel, channelTransform looks one up with fallbacks, and mapTransform turns a definition into
// a function from channel coordinates to the plot axis, with results up to 1. axisParameters reads
// the same elements on its own, keyed by channel label, and has other rules for defaults and for a
// channel defined twice. The expected numbers here pin down both sets of rules.
std::string param(const std::string& channel) {
    return "<data-type:parameter data-type:name=\"" + channel + "\"/>";
}

// The caller has to hold the returned document for as long as it uses nodes below root().
std::unique_ptr<WXDocument> doc(const std::string& body) { return WXDocument::parse("<Workspace>" + body + "</Workspace>"); }

TEST(WspTransforms, TheFirstDefinitionOfAChannelWins) {
    // The biex definition wins although the linear one stands earlier in the text, so "first"
    // refers to the order of lookup and not to the place in the document. Nothing of the losing
    // definition is mixed in: maxRange is the default 1048576 and not 5000.
    const auto d = doc("<Transforms><transforms:linear transforms:maxRange=\"5000\">" + param("FL1-A") +
                       "</transforms:linear></Transforms>"
                       "<Transformations><transforms:biex transforms:pos=\"4.2\" transforms:length=\"4096\">" +
                       param("FL1-A") + "</transforms:biex><transforms:log>" + param("FL2-A") +
                       "</transforms:log></Transformations>");
    const ChannelTransforms t = collectTransforms(*d->root());
    EXPECT_EQ(t.at("FL1-A").kind, "biex");
    EXPECT_EQ(t.at("FL1-A").pos, 4.2);
    EXPECT_EQ(t.at("FL1-A").length, 4096);
    EXPECT_EQ(t.at("FL1-A").maxRange, 1048576);
    EXPECT_EQ(t.at("FL2-A").kind, "log");
    EXPECT_EQ(t.at("FL2-A").offset, 1);
    EXPECT_EQ(t.at("FL2-A").decades, 6);
    // "Comp-" falls back to the channel without it; anything else to the default.
    EXPECT_EQ(channelTransform(t, "Comp-FL1-A").kind, "biex");
    const FjChanDef none = channelTransform(t, "FL9-A");
    EXPECT_EQ(none.kind, "linear");
    EXPECT_EQ(none.maxRange, 1048576);
    EXPECT_EQ(none.minRange, 0);
}

TEST(WspTransforms, DefinitionsReadOnlyFiniteNumbers) {
    // Number parsers commonly accept "nan" and "inf", and 1e999 overflows a double; all three are
    // treated as if the attribute were missing. A length of 0 is finite but useless as a divisor,
    // so it becomes 256.
    const auto d = doc("<transforms:biex transforms:maxRange=\"nan\" transforms:minRange=\"inf\" "
                       "transforms:width=\"1e999\" transforms:length=\"0\">" +
                       param("A") + "</transforms:biex>");
    const FjChanDef def = collectTransforms(*d->root()).at("A");
    EXPECT_EQ(def.maxRange, 1048576);
    EXPECT_EQ(def.minRange, 0);
    EXPECT_EQ(def.width, 0);
    EXPECT_EQ(def.length, 256);
}

// Both keys must exist, as neither lookup is checked.
const JSONValue& get(const JSONObject& o, std::string_view a, std::string_view b) { return *o.find(a)->member(b); }

TEST(WspTransforms, AxisParametersKeyedByLabel) {
    const auto d = doc("<Transformations>"
                       "<transforms:log transforms:offset=\"0\">" + param("FL2-A") + "</transforms:log>"
                       "<transforms:log transforms:offset=\"2\" transforms:decades=\"400\">" + param("FL3-A") +
                       "</transforms:log>"
                       "<transforms:linear transforms:maxRange=\"0\" transforms:minRange=\"0\">" + param("FSC-A") +
                       "</transforms:linear>"
                       "<transforms:linear transforms:maxRange=\"x\" transforms:minRange=\"y\">" + param("SSC-A") +
                       "</transforms:linear>"
                       "<transforms:biex>" + param("B1") + "</transforms:biex>"
                       "<transforms:biex transforms:maxRange=\"abc\" transforms:length=\"4096\">" + param("B2") +
                       "</transforms:biex>"
                       "<transforms:biex transforms:maxRange=\"0\" transforms:pos=\"4.4\">" + param("B3") +
                       "</transforms:biex>"
                       "<transforms:linear>" + param("FL1-A") + "</transforms:linear>"
                       "<transforms:biex>" + param("FL1-A") + "</transforms:biex>"
                       "<transforms:linear/>"
                       "</Transformations>");
    const AxisParameters p = axisParameters(*d->root(), {{"FL2-A", "CD4"}});
    EXPECT_EQ(*p.axisTrans.find("CD4")->ifString(), "log");
    // The offset 0 can't start a log axis and counts as 1. With the default 6 decades the maximum
    // is 1 × 10^6.
    EXPECT_EQ(*get(p.logParams, "CD4", "min").ifNumber(), 1);
    EXPECT_EQ(*get(p.logParams, "CD4", "max").ifNumber(), 1000000);
    // 2 × 10^400 is no number: the range keeps only its minimum.
    EXPECT_EQ(p.logParams.find("FL3-A")->ifObject()->size(), 1u);
    EXPECT_EQ(*p.axisTrans.find("FSC-A")->ifString(), "linear");
    // A linear maximum of 0 is dropped while a minimum of 0 is kept. With neither number readable,
    // as for SSC-A, there is no range entry at all, though its axis kind is still recorded.
    ASSERT_EQ(p.linParams.find("FSC-A")->ifObject()->size(), 1u);
    EXPECT_EQ(*get(p.linParams, "FSC-A", "min").ifNumber(), 0);
    EXPECT_FALSE(p.linParams.contains("SSC-A"));
    // B1 has no attributes and gets 262144, whereas B2 and B3, with a maxRange that is unreadable
    // or 0, get 1048576.
    EXPECT_EQ(*get(p.biexParams, "B1", "fjMax").ifNumber(), 262144);
    EXPECT_EQ(*get(p.biexParams, "B1", "fjLength").ifNumber(), 256);
    EXPECT_EQ(*get(p.biexParams, "B2", "fjMax").ifNumber(), 1048576);
    EXPECT_EQ(*get(p.biexParams, "B2", "fjLength").ifNumber(), 4096);
    EXPECT_EQ(*get(p.biexParams, "B3", "fjMax").ifNumber(), 1048576);
    EXPECT_EQ(*get(p.biexParams, "B3", "fjPos").ifNumber(), 4.4);
    // Kinds are visited linear, log, biex: the last one stands.
    EXPECT_EQ(*p.axisTrans.find("FL1-A")->ifString(), "biex");
    // An element without a channel is skipped.
    EXPECT_EQ(p.axisTrans.size(), 8u);
}

TEST(WspTransforms, ChannelCoordinatesOnTheAxis) {
    // Without a definition the axis has a margin of 0.02 below zero, so coordinate 0 lies at
    // 0.02/1.02, about 0.0196, and 256 at 1.
    EXPECT_DOUBLE_EQ(mapTransform(std::nullopt)(0), 0.02 / 1.02);
    EXPECT_DOUBLE_EQ(mapTransform(std::nullopt)(256), 1.0);
    FjChanDef log;
    log.kind = "log";
    log.maxRange = 12345;
    log.offset = 7;
    // A log coordinate is simply divided by 256; the odd range and offset are there to show that
    // they have no influence.
    EXPECT_EQ(mapTransform(log)(128), 0.5);

    struct Case {
        double length;
        double divisor;
    };
    // The file's own channel count divides, also where the table store
    // lowered it; counts below 2 are 256.
    const Case cases[] = {{256, 256}, {4096, 4096}, {1e6, 1e6}, {1, 256}, {-4, 256}};
    for (const Case& c : cases) {
        FjChanDef biex;
        biex.kind = "biex";
        biex.maxRange = 262144;
        biex.pos = 4.5;
        biex.neg = 0;
        biex.width = -100;
        biex.length = c.length;
        EXPECT_DOUBLE_EQ(mapTransform(biex)(c.divisor / 2), 0.5) << c.length;
    }
    // Makes sure that the row with 1e6 really exceeds the table's limit; if the limit were raised,
    // that row would no longer test the lowered case.
    EXPECT_GT(1e6, FjBiexTable::kMaxChannels);
}

}  // namespace
