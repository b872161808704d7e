// ctest-labels: gating
// The tile of one layout plot item built from an FCS file: where the file is
// found, when it is read at all, which spillover compensates it, the gate
// colour mode and overlay series, the stage timers, and a real tile with its
// kind, points, plot area and labels.

#include "VeziDova/plot/LayoutPlotItemTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "testsupport/Builders.h"
#include "testsupport/ScratchDir.h"

namespace {

using testsupport::box;
using testsupport::channel;
using testsupport::gate;

constexpr int kEvents = 20;
const std::vector<std::vector<double>> kFileSpill = {{1, 0.5}, {0, 1}};

// Event i: FSC-A = 10 + 45 i, SSC-A = 5 + 30 i.
std::string sampleBytes(int events = kEvents,
                        const std::optional<std::vector<std::vector<double>>>& spill = kFileSpill) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < events; ++i) rows.push_back({10.0 + 45 * i, 5.0 + 30 * i});
    return SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, rows, spill);
}

class LayoutPlotItemTileTest : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"layouttile"};
    std::shared_ptr<MetalEventStore> events = std::make_shared<MetalEventStore>();
    NativeFcsStore store{events};
    RecordingRenderBackend backend;
    FlowWorkspace flowWs;
    LayoutPlotItemTileInputs inputs;

    void SetUp() override {
        for (const char* name : {"FSC-A", "SSC-A"}) {
            flowWs.axisTrans[name] = "linear";
            flowWs.linParams[name] = {{"min", 0}, {"max", 1024}};
        }
        inputs.fcsFolder = dir.path().string();
        inputs.backend = &backend;
        inputs.dataVersion = 3;
    }

    static PlotItem dotItem(const std::string& file = "a.fcs", const std::string& type = "dot") {
        PlotItem item;
        item.id = "p1";
        item._fname = file;
        item.xChan = 0;
        item.yChan = 1;
        item.graphType = type;
        item.w = 300;
        item.h = 260;
        return item;
    }

    std::optional<SingleLayoutTileResult> build(const PlotItem& item) {
        return buildLayoutPlotItemTile(item, flowWs, inputs, store);
    }
};

TEST_F(LayoutPlotItemTileTest, AnItemWithoutAFileGivesNothingAndLeavesTheTimers) {
    dir.write("a.fcs", sampleBytes());
    ASSERT_TRUE(build(dotItem()));
    resetTileStageTimings();
    EXPECT_EQ(tileStageTimings(), TileStageTimings{});

    PlotItem nameless = dotItem();
    nameless._fname.reset();
    EXPECT_FALSE(build(nameless));
    EXPECT_EQ(tileStageTimings(), TileStageTimings{});
}

TEST_F(LayoutPlotItemTileTest, ARealTileOfTheSample) {
    dir.write("a.fcs", sampleBytes());
    PlotItem item = dotItem();
    const auto tile = build(item);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->fname, "a.fcs");
    EXPECT_EQ(tile->tot, kEvents);
    ASSERT_EQ(tile->channels.size(), 2u);
    EXPECT_EQ(tile->channels[1].n, "SSC-A");
    EXPECT_NE(tile->date, FCSDateTime{});  // the file's date: it has no $DATE

    EXPECT_EQ(tile->data.kind, PlotGPUData::Kind::dot);
    EXPECT_EQ(tile->data.pointCount, kEvents);
    EXPECT_TRUE(tile->data.pointBuffer);
    EXPECT_TRUE(tile->data.frameGeomBuffer);
    const CGRect area = PlotLabels::plotArea(item);
    EXPECT_EQ(tile->data.plotArea, (PlotGPUData::Area{static_cast<float>(area.origin.x),
                                                      static_cast<float>(area.origin.y),
                                                      static_cast<float>(area.size.width),
                                                      static_cast<float>(area.size.height)}));
    EXPECT_EQ(tile->data.tileSize, (PlotGPUData::Size{300, 260}));
    std::vector<std::string> roles;
    for (const auto& l : tile->plotLabels) roles.push_back(l.role);
    EXPECT_EQ(roles, (std::vector<std::string>{"xlab", "ylab", "fname"}));
    EXPECT_EQ(tile->plotLabels[0].text, "FSC");  // the display name

    // The whole file went to the store under the build's data version.
    const EventColumn fsc = events->lookup("a.fcs", 3, 0);
    ASSERT_TRUE(fsc);
    EXPECT_EQ(fsc->size(), static_cast<size_t>(kEvents));
}

TEST_F(LayoutPlotItemTileTest, WithoutAPathTheFileIsTheKeyInTheFolder) {
    dir.write("a.fcs", sampleBytes());
    ASSERT_TRUE(build(dotItem()));
    ASSERT_TRUE(store.entry("a.fcs"));
    EXPECT_EQ(store.entry("a.fcs")->path, dir / "a.fcs");
    EXPECT_EQ(layoutSampleFilePath("/data", "a.fcs"), std::filesystem::path("/data/a.fcs"));

    // A known path wins over the folder.
    dir.write("elsewhere/b.fcs", sampleBytes(5));
    inputs.filePath = (dir / "elsewhere" / "b.fcs").string();
    const auto tile = build(dotItem("b.fcs"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->tot, 5);
}

TEST_F(LayoutPlotItemTileTest, AKnownSampleIsNotReadByTheBuild) {
    const auto missing = dir / "gone.fcs";
    store.cacheMeta("gone.fcs", {channel("FSC-A", 1024), channel("SSC-A", 1024)}, 500);
    inputs.knownTotal = 500;
    auto tile = build(dotItem("gone.fcs"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->tot, 500);
    EXPECT_EQ(tile->date, std::nullopt);  // the document shows it without a date
    EXPECT_EQ(tile->channels.size(), 2u);
    ASSERT_TRUE(store.entry("gone.fcs"));
    EXPECT_EQ(store.entry("gone.fcs")->path, missing);

    const FCSDateTime known = FCSDateTime{} + std::chrono::hours(24 * 365);
    inputs.knownDate = known;
    tile = build(dotItem("gone.fcs"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->date, known);
}

TEST_F(LayoutPlotItemTileTest, TooLittleKnownMeansTheFileIsRead) {
    struct Case {
        const char* what;
        std::vector<FCSChannel> cached;
        std::optional<int64_t> total;
    };
    const Case cases[] = {
        {"a known total of 0", {channel("FSC-A"), channel("SSC-A")}, 0},
        {"no known total", {channel("FSC-A"), channel("SSC-A")}, std::nullopt},
        {"one cached channel", {channel("FSC-A")}, 500},
        {"no cached channels", {}, 500},
    };
    for (const Case& c : cases) {
        NativeFcsStore fresh{std::make_shared<MetalEventStore>()};
        if (!c.cached.empty()) fresh.cacheMeta("gone.fcs", c.cached, 500);
        inputs.knownTotal = c.total;
        // The file does not exist, so reading it fails the build.
        EXPECT_FALSE(buildLayoutPlotItemTile(dotItem("gone.fcs"), flowWs, inputs, fresh)) << c.what;
    }
}

TEST_F(LayoutPlotItemTileTest, FilesThatCannotServeGiveNothing) {
    dir.write("junk.fcs", "FCS3.0 this is no list-mode file");
    dir.write("one.fcs", SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}}, {{1}, {2}}));
    for (const char* name : {"missing.fcs", "junk.fcs", "one.fcs"}) {
        resetTileStageTimings();
        EXPECT_FALSE(build(dotItem(name))) << name;
        EXPECT_EQ(tileStageTimings().fcsReadParse, 0) << name;
    }
    // A file that never parsed is not registered.
    EXPECT_FALSE(store.entry("missing.fcs"));
    EXPECT_FALSE(store.entry("one.fcs"));
}

TEST_F(LayoutPlotItemTileTest, TheWorkspaceSpilloverWinsWhenItNamesDetectors) {
    dir.write("a.fcs", sampleBytes());
    const Spillover own{{"FSC-A", "SSC-A"}, {{1, 0}, {0.25, 1}}};
    FileWs& file = flowWs.files["a.fcs"];
    file.spilloverNames = own.names;
    file.spilloverMat = own.mat;
    ASSERT_TRUE(build(dotItem()));
    EXPECT_EQ(store.spillover("a.fcs"), own);

    file.spilloverNames = std::vector<std::string>{};
    NativeFcsStore fresh{std::make_shared<MetalEventStore>()};
    ASSERT_TRUE(buildLayoutPlotItemTile(dotItem(), flowWs, inputs, fresh));
    EXPECT_EQ(fresh.spillover("a.fcs"), (Spillover{{"FSC-A", "SSC-A"}, kFileSpill}));
}

TEST_F(LayoutPlotItemTileTest, AnOddDataVersionStoresCompensatedColumns) {
    dir.write("a.fcs", sampleBytes());
    inputs.dataVersion = 2;
    ASSERT_TRUE(build(dotItem()));
    const EventColumn raw = events->lookup("a.fcs", 2, 1);
    ASSERT_TRUE(raw);
    EXPECT_FLOAT_EQ((*raw)[1], 35);  // as measured

    inputs.dataVersion = 3;
    ASSERT_TRUE(build(dotItem()));
    const EventColumn comp = events->lookup("a.fcs", 3, 1);
    ASSERT_TRUE(comp);
    // SSC-A measured = SSC-A true + 0.5 · FSC-A: 35 - 0.5 · 55.
    EXPECT_FLOAT_EQ((*comp)[1], 7.5f);
}

TEST_F(LayoutPlotItemTileTest, TheGateColourModeRecolorsGatesAndTheirNames) {
    dir.write("a.fcs", sampleBytes());
    FileWs& file = flowWs.files["a.fcs"];
    GateObj g = gate("g1", "rect", 0, 1, box(100, 600, 50, 400));
    g.color = "#ff0000";
    g.name = "Lymph";
    file.gates["g1"] = g;
    file.gateOrder = {"g1"};
    PlotItem item = dotItem();
    item.showGateNames = true;

    auto colours = [&](const SingleLayoutTileResult& tile) {
        std::vector<uint32_t> rgb;
        const auto vertices = RecordingRenderBackend::records<GeomVertexGPU>(tile.data.gateGeomBuffer);
        if (vertices)
            for (const GeomVertexGPU& v : *vertices) rgb.push_back(v.packedColor & 0xffffffu);
        return rgb;
    };
    auto nameColour = [](const SingleLayoutTileResult& tile) {
        for (const auto& l : tile.plotLabels)
            if (l.role == "gname_g1") return l.color;
        return std::string("no label");
    };

    inputs.gateColorMode = GateColorModeCore::black;
    auto tile = build(item);
    ASSERT_TRUE(tile);
    ASSERT_FALSE(colours(*tile).empty());
    for (uint32_t c : colours(*tile)) EXPECT_EQ(c, 0u);
    EXPECT_EQ(nameColour(*tile), "#000000");

    inputs.gateColorMode = GateColorModeCore::colored;
    tile = build(item);
    ASSERT_TRUE(tile);
    ASSERT_FALSE(colours(*tile).empty());
    for (uint32_t c : colours(*tile)) EXPECT_EQ(c, 0x0000ffu);  // red in the low byte
    EXPECT_EQ(nameColour(*tile), "#ff0000");
}

// The outline's height on the tile grows by its line width.
TEST_F(LayoutPlotItemTileTest, GatesTakeTheLayoutWidthUnlessTheItemSetsOne) {
    dir.write("a.fcs", sampleBytes());
    FileWs& file = flowWs.files["a.fcs"];
    GateObj g = gate("g1", "rect", 0, 1, box(100, 600, 50, 400));
    g.linkId = "shared";
    file.gates["g1"] = g;
    file.gateOrder = {"g1"};
    auto outlineHeight = [&](const PlotItem& item) {
        const auto tile = build(item);
        EXPECT_TRUE(tile);
        const auto vertices = RecordingRenderBackend::records<GeomVertexGPU>(tile->data.gateGeomBuffer);
        EXPECT_TRUE(vertices && !vertices->empty());
        float lo = 1e9f, hi = -1e9f;
        for (const GeomVertexGPU& v : vertices.value_or(std::vector<GeomVertexGPU>{})) {
            lo = std::min(lo, v.position.y);
            hi = std::max(hi, v.position.y);
        }
        return hi - lo;
    };
    PlotItem plain = dotItem();
    PlotItem styled = dotItem();
    GateStyleOverride wide;
    wide.lineWidth = 4.0;
    styled.gateStyle = std::map<std::string, GateStyleOverride>{{"shared", wide}};
    // 1.0 for the plain item (not the 2.0 a gate without a width gets
    // elsewhere), 4.0 from the override keyed by the gate's link.
    EXPECT_NEAR(outlineHeight(styled) - outlineHeight(plain), 3.0f, 1e-3f);
}

TEST_F(LayoutPlotItemTileTest, AnOverlayDrawsTheSeriesItIsGiven) {
    dir.write("a.fcs", sampleBytes());
    dir.write("b.fcs", sampleBytes(7));
    store.registerFile("b.fcs", dir / "b.fcs", std::nullopt);
    JSONObject series;
    series.set("fileId", JSONValue("b.fcs"));
    series.set("ver", JSONValue(int64_t{3}));
    series.set("tot", JSONValue(int64_t{7}));
    series.set("gateChain", JSONValue(JSONValue::Array{}));
    inputs.seriesPayload = JSONValue::Array{JSONValue(series)};
    const auto tile = build(dotItem("a.fcs", "pseudo"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->data.pointCount, 7);
    EXPECT_EQ(tile->tot, kEvents);
}

TEST_F(LayoutPlotItemTileTest, AReadBuildTimesItsStages) {
    dir.write("a.fcs", sampleBytes(5000));
    resetTileStageTimings();
    ASSERT_TRUE(build(dotItem()));
    const TileStageTimings t = tileStageTimings();
    EXPECT_GT(t.fcsReadParse, 0);
    EXPECT_GT(t.payloadBuild, 0);
    EXPECT_GT(t.labels, 0);
    EXPECT_LE(t.diskIO + t.parseOnly, t.fcsReadParse);
    resetTileStageTimings();
    EXPECT_EQ(tileStageTimings(), TileStageTimings{});
}

}  // namespace
