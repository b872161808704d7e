// ctest-labels: export
#include "VeziDova/export/VectorHistogramSeries.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "testsupport/Builders.h"

namespace {

using PDFVectorExport::HistSeriesInput;
using PDFVectorExport::ResolvedSample;

GateObj range(std::string id, int64_t xChan, double lo, double hi, std::optional<std::string> parent = std::nullopt) {
    return testsupport::gate(std::move(id), "range", xChan, std::nullopt, testsupport::box(lo, hi, {}, {}),
                             std::move(parent));
}

// Sample S1 (version 0, five events but six cached values on channel 0) and
// S2 (version 3, three events); S3 resolves but nothing of it is cached or
// registered. Channels 0 "X" and 1 "Y", linear 0 … 1000; only channel 0 is cached.
struct SeriesFixture : ::testing::Test {
    std::shared_ptr<MetalEventStore> events = std::make_shared<MetalEventStore>();
    NativeFcsStore store{events};
    FlowWorkspace workspace;
    std::map<std::string, ResolvedSample> samples;
    FileWs itemFileWs;
    PlotItem item;

    SeriesFixture() {
        workspace.axisTrans = {{"X", "linear"}, {"Y", "linear"}};
        workspace.linParams = {{"X", {{"min", 0}, {"max", 1000}}}, {"Y", {{"min", 0}, {"max", 1000}}}};
        const std::vector<FCSChannel> channels = {testsupport::channel("X", 1000), testsupport::channel("Y", 1000)};
        events->insert("S1", 0, 0, std::make_shared<const base::FloatColumn>(
                                         base::FloatColumn{100, 200, 300, 400, 500, 600}));
        events->insert("S2", 3, 0, std::make_shared<const base::FloatColumn>(base::FloatColumn{10, 20, 30}));
        FileWs s2;
        s2.gates = {{"r", range("r", 0, 15, 25)}};
        s2.gateOrder = {"r"};
        samples["S1"] = {channels, 5, 0, {}};
        samples["S2"] = {channels, 3, 3, s2};
        samples["S3"] = {channels, 4, 0, {}};
        itemFileWs.gates = {{"r", range("r", 0, 150, 450)},
                            {"r2", range("r2", 0, 250, 1000, "r")},
                            {"ry", range("ry", 1, 0, 1000)}};
        item.xChan = 0;
        item.fileId = "S1";
        item.graphType = "hist";
    }

    std::vector<HistSeriesInput> build() {
        return PDFVectorExport::buildHistogramSeries(
            item, "S1", itemFileWs, workspace,
            [this](const std::string& id) -> std::optional<ResolvedSample> {
                auto it = samples.find(id);
                if (it == samples.end()) return std::nullopt;
                return it->second;
            },
            store);
    }
};

SeriesEntry entry(std::optional<std::string> fileId, std::optional<std::string> popId) {
    SeriesEntry e;
    e.fileId = std::move(fileId);
    e.popId = std::move(popId);
    return e;
}

TEST_F(SeriesFixture, ItemWithoutSeriesIsOneDefaultSeries) {
    const HistSeriesInput all{{100, 200, 300, 400, 500}, "#2f6fed", 0.25, "#2f6fed", 1.5};
    EXPECT_EQ(build(), std::vector<HistSeriesInput>{all});
    item.series = std::vector<SeriesEntry>{};
    EXPECT_EQ(build(), std::vector<HistSeriesInput>{all});
    item.popId = "r";
    EXPECT_EQ(build(), (std::vector<HistSeriesInput>{{{200, 300, 400}, "#2f6fed", 0.25, "#2f6fed", 1.5}}));
}

TEST_F(SeriesFixture, EntriesTakeTheirPopulationsAndColours) {
    SeriesEntry styled = entry(std::nullopt, "r2");
    styled.fillColor = "#ff0000";
    styled.fillAlpha = 0.5;
    styled.lineColor = "#00ff00";
    styled.lineWidth = 0;
    styled._fname = "ignored";
    item.popId = "ry";  // the item's own population plays no part once it has series
    item.series = std::vector<SeriesEntry>{entry(std::nullopt, "r"), styled, entry(std::nullopt, "root"),
                                           entry(std::nullopt, std::nullopt)};
    const std::vector<HistSeriesInput> got = build();
    const std::vector<HistSeriesInput> want = {
        {{200, 300, 400}, "#2f6fed", 0.25, "#2f6fed", 1.5},
        // The chain gates by the parent first: 500 lies inside r2 but not r.
        {{300, 400}, "#ff0000", 0.5, "#00ff00", 0},
        // A population that names no gate, and none, take every event.
        {{100, 200, 300, 400, 500}, "#2f6fed", 0.25, "#2f6fed", 1.5},
        {{100, 200, 300, 400, 500}, "#2f6fed", 0.25, "#2f6fed", 1.5},
    };
    EXPECT_EQ(got, want);
}

TEST_F(SeriesFixture, OtherSampleUsesItsOwnGates) {
    // S1's gate "r" would keep none of S2's events; S2's own keeps one.
    item.series = std::vector<SeriesEntry>{entry("S2", "r"), entry("S2", std::nullopt)};
    EXPECT_EQ(build(), (std::vector<HistSeriesInput>{{{20}, "#2f6fed", 0.25, "#2f6fed", 1.5},
                                                     {{10, 20, 30}, "#2f6fed", 0.25, "#2f6fed", 1.5}}));
}

TEST_F(SeriesFixture, UnavailableSeriesAreLeftOut) {
    // Not resolved; resolved but neither cached nor registered; gated on a
    // channel whose column cannot be had.
    item.series = std::vector<SeriesEntry>{entry("S9", std::nullopt), entry("S3", std::nullopt),
                                           entry(std::nullopt, "ry"), entry("S2", std::nullopt)};
    EXPECT_EQ(build(), (std::vector<HistSeriesInput>{{{10, 20, 30}, "#2f6fed", 0.25, "#2f6fed", 1.5}}));
}

TEST_F(SeriesFixture, NoSeriesWithoutAUsableXChannel) {
    item.series = std::vector<SeriesEntry>{entry(std::nullopt, "r")};
    for (const std::optional<int64_t> x : {std::optional<int64_t>{}, std::optional<int64_t>{2},
                                           std::optional<int64_t>{-1}}) {
        item.xChan = x;
        EXPECT_TRUE(build().empty()) << x.value_or(-99);
    }
}

TEST_F(SeriesFixture, ColumnShorterThanTheTotalIsTakenWhole) {
    samples["S1"].eventTotal = 10;
    EXPECT_EQ(build().at(0).x, (std::vector<float>{100, 200, 300, 400, 500, 600}));
    // Gated over more events than the column holds: only events with a value count.
    item.popId = "r";
    EXPECT_EQ(build().at(0).x, (std::vector<float>{200, 300, 400}));
    item.popId.reset();
    samples["S1"].eventTotal = 0;
    EXPECT_TRUE(build().at(0).x.empty());
}

TEST_F(SeriesFixture, LoopingParentsStopAtTheChainLimit) {
    itemFileWs.gates = {{"a", range("a", 0, 150, 450, "b")}, {"b", range("b", 0, 250, 1000, "a")}};
    item.popId = "a";
    const std::vector<HistSeriesInput> got = build();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, (std::vector<float>{300, 400}));
}

}  // namespace
