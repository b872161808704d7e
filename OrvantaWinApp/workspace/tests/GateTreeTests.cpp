// The gate tree rebuild: sample order, snapshots and row colours, the group
// scope of gates, uncounted rows at once and counted rows from the worker
// (real FCS files in the shared store), stale generations dropped, the
// headless path, and the row under a point.

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <cstdlib>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace std::chrono;

constexpr Float4 kGrey{0.5f, 0.5f, 0.5f, 1.0f};

sys_seconds day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / d} + hours{12}; }

GateObj gate(const std::string& id, std::optional<std::string> parent, int64_t x, std::optional<int64_t> y,
             std::string type, GateGeom geom) {
    GateObj g;
    g.id = id;
    g.parentId = std::move(parent);
    g.xChan = x;
    g.yChan = y;
    g.type = std::move(type);
    g.geom = geom;
    return g;
}

// A rectangle on FSC × SSC over x0…x1 and every y.
GateObj rect(const std::string& id, std::optional<std::string> parent, double x0, double x1) {
    GateGeom geom;
    geom.x0 = x0;
    geom.x1 = x1;
    geom.y0 = -1000;
    geom.y1 = 1000;
    return gate(id, std::move(parent), 0, 1, "rect", geom);
}

// A range on SSC.
GateObj range(const std::string& id, std::optional<std::string> parent, double x0, double x1) {
    GateGeom geom;
    geom.x0 = x0;
    geom.x1 = x1;
    return gate(id, std::move(parent), 1, std::nullopt, "range", geom);
}

const GateTreeRow::Gate* gateKind(const GateTreeRow& row) { return std::get_if<GateTreeRow::Gate>(&row.kind); }

std::vector<std::string> rowNames(const std::vector<GateTreeRow>& rows) {
    std::vector<std::string> names;
    for (const GateTreeRow& r : rows) names.push_back(r.name);
    return names;
}

int gReceived = 0;

// The canvas's side of the hand-off, as the workspace window does it.
LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    activateDocumentOwningWin(hwnd);
    if (msg == kMsgGateTreeResult) {
        ++gReceived;
        auto result = takePendingResultWin(hwnd, gGateTreeResultLock, &DocumentState::gPendingGateTreeResult);
        if (result) applyGateTreeResultWin(std::move(result->rows), result->gen);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class GateTreeTest : public shell_test::WithSoftwareBackend {
protected:
    void SetUp() override {
        WithSoftwareBackend::SetUp();
        NativeFcsStore::shared()->resetForTesting();
        gReceived = 0;
        gWsW = 1000;
        gWsH = 900;
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
    }
    void TearDown() override {
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
        else unsetenv("TZ");
        WithSoftwareBackend::TearDown();
    }

    // A sample of ten events, event e at FSC = SSC = 10 e, registered in the
    // shared store and in the document.
    void addCountedSample(const std::string& name) {
        std::vector<std::vector<double>> events;
        for (int e = 0; e < 10; ++e) events.push_back({10.0 * e, 10.0 * e});
        const auto path =
            scratch_.write(name, SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, events));
        NativeFcsStore::shared()->registerFile(name, path, std::nullopt);
        addSample(name, 10);
    }
    static void addSample(const std::string& name, int64_t total = 0) {
        gSampleNames->push_back(name);
        gRegisteredSamples->insert(name);
        (*gSampleCounts)[name] = total;
    }
    static FileWs& fileWs(const std::string& name) { return shell_test::flowFileOf(name); }
    static void addGate(const std::string& sample, GateObj g) { shell_test::addGateTo(sample, std::move(g)); }
    // The nested tree of the counting tests: all (5 of 10) > mid (2 of 5) >
    // high (1 of 2), and a sibling root on nothing.
    void nestedTree(const std::string& sample) {
        GateObj all = rect("g1", std::nullopt, -1, 45);
        all.name = "All";
        all.color = "#ff0000";
        addGate(sample, all);
        GateObj mid = rect("g2", "g1", 15, 35);
        mid.name = "Mid";
        mid.unique = true;
        addGate(sample, mid);
        GateObj high = range("g3", "g2", 25, 100);
        high.name = "High";
        addGate(sample, high);
        GateObj none = rect("g4", std::nullopt, 500, 600);
        none.name = "None";
        addGate(sample, none);
    }

    // A registered document whose canvas receives the counted rows.
    static HWND openCanvas() { return shell_test::openCanvasWindow(u"GateTreeCanvas", canvasProc); }
    static void receive(int n) { shell_test::pumpUntilReceived(gReceived, n); }

    platform::HeadlessDriver driver_;
    testsupport::ScratchDir scratch_{"gatetree"};
    std::optional<std::string> savedTz_;
};

// ----- Sample order -----------------------------------------------------------------------------------

TEST_F(GateTreeTest, SampleOrderFollowsSortKeyTiesAndReverse) {
    struct Case {
        std::string order;
        bool reverse;
        std::vector<std::string> expected;
    };
    // Dates: cherry and apple on the same day, Banana undated, date earlier.
    const std::vector<Case> cases = {
        {"name", false, {"apple", "Banana", "cherry", "date"}},  // collation order, not byte order
        {"name", true, {"date", "cherry", "Banana", "apple"}},
        {"date", false, {"Banana", "date", "cherry", "apple"}},  // undated as 1970; equal dates keep index order
        {"date", true, {"apple", "cherry", "date", "Banana"}},
        {"anything", false, {"Banana", "date", "cherry", "apple"}},
    };
    *gSampleNames = {"cherry", "Banana", "apple", "date"};
    *gSampleDates = {{"cherry", day(2024, 5, 1)}, {"apple", day(2024, 5, 1)}, {"date", day(2023, 1, 1)}};
    for (const Case& c : cases) {
        gSortOrder = c.order;
        gSortReverse = c.reverse;
        std::vector<std::string> got;
        for (const auto& [name, idx] : sortedSampleEntriesWin()) {
            EXPECT_EQ(gSampleNames->at(static_cast<size_t>(idx)), name);
            got.push_back(name);
        }
        EXPECT_EQ(got, c.expected) << c.order << " reverse " << c.reverse;
    }
}

// ----- Snapshots and colours ------------------------------------------------------------------------------

TEST_F(GateTreeTest, SnapshotTakesTheSamplesGatesTotalAndShortDate) {
    addSample("a.fcs", 1234);
    addGate("a.fcs", rect("g1", std::nullopt, 0, 1));
    fileWs("a.fcs").gateOrder.push_back("gone");
    *gSampleDates = {{"a.fcs", day(2024, 3, 7)}, {"b.fcs", sys_seconds{}}};

    const auto snap = makeGateTreeFileSnapWin("a.fcs", 4, std::nullopt);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->name, "a.fcs");
    EXPECT_EQ(snap->idx, 4);
    EXPECT_EQ(snap->gates, fileWs("a.fcs").gates);
    EXPECT_EQ(snap->order, (std::vector<std::string>{"g1", "gone"}));
    EXPECT_EQ(snap->tot, 1234);
    EXPECT_EQ(snap->date, "3/7");
    EXPECT_FALSE(snap->collapsed);

    // The epoch is no date; no FileWs, no count: empty parts.
    const auto b = makeGateTreeFileSnapWin("b.fcs", 0, std::nullopt);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->date, "");
    EXPECT_TRUE(b->gates.empty() && b->order.empty());
    EXPECT_EQ(b->tot, 0);

    EXPECT_FALSE(makeGateTreeFileSnapWin("a.fcs", 0, std::set<std::string>{"b.fcs"}));
    EXPECT_TRUE(makeGateTreeFileSnapWin("a.fcs", 0, std::set<std::string>{"a.fcs"}));
    EXPECT_FALSE(makeGateTreeFileSnapWin("a.fcs", 0, std::set<std::string>{}));
}

TEST_F(GateTreeTest, SampleRowColoursComeFromTheGroups) {
    std::vector<WsGroup> groups;
    for (int i = 0; i < 10; ++i) groups.push_back(WsGroup{"G" + std::to_string(i), {}, std::nullopt});
    groups[1].color = "#000000";
    groups[1].fileNames = {"a.fcs"};
    groups[9].fileNames = {"a.fcs"};  // palette entry 9 mod 8 = 1: "#1aa16e"
    groups[3].color = "not a colour";
    groups[3].fileNames = {"c.fcs"};
    const Float4 black{0, 0, 0, 1};
    const Float4 palette1{0x1a / 255.0f, 0xa1 / 255.0f, 0x6e / 255.0f, 1};
    const Float4 palette2{0xe6 / 255.0f, 0x7d / 255.0f, 0x21 / 255.0f, 1};
    struct Case {
        std::string sample;
        int64_t active;
        std::vector<Float4> expected;
    };
    const std::vector<Case> cases = {
        {"a.fcs", -1, {black, palette1}},  // every group holding it, in group order
        {"a.fcs", 10, {black, palette1}},  // an index past the groups counts as none
        {"b.fcs", -1, {kGrey}},            // in no group
        {"c.fcs", -1, {kGrey}},            // a colour that does not parse
        {"b.fcs", 2, {palette2}},          // the active group's alone, member or not
        {"a.fcs", 1, {black}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sampleRowColorsWin(c.sample, c.active, groups), c.expected) << c.sample << " " << c.active;
}

// ----- Rows and scope -----------------------------------------------------------------------------------

TEST_F(GateTreeTest, GroupScopeDecidesWhichSamplesAndGatesAppear) {
    addSample("a.fcs");
    addSample("b.fcs");
    *gGroups = {WsGroup{"G1", {"a.fcs"}, "#000000"}, WsGroup{"G2", {"a.fcs", "b.fcs"}, "#ffffff"}};
    addGate("a.fcs", rect("free", std::nullopt, 0, 1));
    GateObj g1 = rect("of1", std::nullopt, 0, 1);
    g1.groupId = 1;
    addGate("a.fcs", g1);
    GateObj g1child = rect("of1child", "of1", 0, 1);  // hidden with its parent
    addGate("a.fcs", g1child);
    GateObj g6 = rect("of6", std::nullopt, 0, 1);
    g6.groupId = 6;
    addGate("a.fcs", g6);
    GateObj onlyB = rect("bOnly", std::nullopt, 0, 1);
    onlyB.groupId = 2;
    addGate("b.fcs", onlyB);
    gSortOrder = "name";
    gHeadlessMode = true;

    struct Case {
        int64_t active;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {-1, {"a", "free", "b"}},
        {0, {"a", "free", "of1", "of1child"}},
        {1, {"a", "free", "b", "bOnly"}},
        {5, {"a", "free", "of6", "b"}},
    };
    for (const Case& c : cases) {
        gActiveGroup = c.active;
        rebuildGateTree();
        EXPECT_EQ(rowNames(gGateTreeRows), c.rows) << c.active;
        // b's only gate is out of scope for -1 and 5, yet the sample has gates.
        for (const GateTreeRow& r : *gGateTreeRows) {
            if (r.isSample()) {
                EXPECT_TRUE(r.hasChildren) << r.name;
            }
        }
    }
    gActiveGroup = 5;
    rebuildGateTree();
    const Float4 black{0, 0, 0, 1}, white{1, 1, 1, 1};
    EXPECT_EQ(gGateTreeRows->front().colors, (std::vector<Float4>{black, white}));
    EXPECT_EQ(gGateTreeRows->back().colors, (std::vector<Float4>{white}));
}

TEST_F(GateTreeTest, GateRowsFollowTheOrderAndShowNamesColoursAndChannels) {
    const std::string s = "S1.FCS";
    addSample(s);
    // Display names as a reader would keep them, one with a lower-case area suffix.
    std::vector<FCSChannel> channels(2);
    channels[0].n = "FSC-A";
    channels[0].name = "FSC-a";
    channels[1].idx = 1;
    channels[1].n = channels[1].name = "SSC";
    NativeFcsStore::shared()->cacheMeta(s, channels, 0);
    GateObj named = rect("g1", std::nullopt, 0, 1);
    named.name = "";
    named.color = "#00FF00";
    GateObj badX = rect("g2", std::nullopt, 0, 1);
    badX.xChan = 7;
    badX.color = "red";
    GateObj badY = rect("g3", std::nullopt, 0, 1);
    badY.yChan = -1;
    GateObj oneD = range("g4", std::nullopt, 0, 1);
    FileWs& ws = fileWs(s);
    for (const GateObj& g : {named, badX, badY, oneD}) ws.gates[g.id] = g;
    ws.gates["unlisted"] = rect("unlisted", std::nullopt, 0, 1);
    ws.gateOrder = {"g4", "missing", "g1", "g2", "g3"};

    const auto snap = makeGateTreeFileSnapWin(s, 0, std::nullopt);
    const auto rows = gateTreeRowsForSnapWin(*snap, false, -1, {}, gFlowWs, {});
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].name, "S1");
    EXPECT_EQ(rows[0].depth, 0);
    EXPECT_EQ(rows[0].colors, (std::vector<Float4>{kGrey}));
    EXPECT_EQ(rows[0].axisLabel, "");
    EXPECT_FALSE(rows[0].pctParent);
    struct Expected {
        std::string id, name, axis;
        Float4 color;
    };
    const std::vector<Expected> expected = {
        {"g4", "g4", "SSC", kGrey},           // no name: its id; no colour: grey
        {"g1", "", "FSC/SSC", {0, 1, 0, 1}},  // an empty name stays empty
        {"g2", "g2", "?/SSC", kGrey},         // x outside the channels; colour not #rrggbb
        {"g3", "g3", "FSC", kGrey},           // y outside the channels: x alone
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const GateTreeRow& r = rows[i + 1];
        ASSERT_TRUE(gateKind(r));
        EXPECT_EQ(*gateKind(r), (GateTreeRow::Gate{s, expected[i].id}));
        EXPECT_EQ(r.name, expected[i].name);
        EXPECT_EQ(r.axisLabel, expected[i].axis);
        EXPECT_EQ(r.colors, (std::vector<Float4>{expected[i].color}));
        EXPECT_EQ(r.depth, 1);
        EXPECT_EQ(r.count, 0);
        EXPECT_FALSE(r.pctParent);
        EXPECT_EQ(r.date, "");
    }

    // A sample the store does not know: "?" for every gate.
    GateTreeFileSnap unknown = *snap;
    unknown.name = "unknown.fcs";
    for (const GateTreeRow& r : gateTreeRowsForSnapWin(unknown, false, -1, {}, gFlowWs, {})) {
        if (!r.isSample()) {
            EXPECT_EQ(r.axisLabel.substr(0, 1), "?") << r.name;
        }
    }
}

TEST_F(GateTreeTest, RepeatedOrderEntriesShowAGateOnce) {
    addSample("a.fcs");
    addGate("a.fcs", rect("p", std::nullopt, 0, 1));
    addGate("a.fcs", rect("c", "p", 0, 1));
    fileWs("a.fcs").gateOrder = {"p", "c", "p", "c", "p"};
    const auto rows = gateTreeRowsForSnapWin(*makeGateTreeFileSnapWin("a.fcs", 0, std::nullopt), false, -1, {},
                                             gFlowWs, {});
    EXPECT_EQ(rowNames(rows), (std::vector<std::string>{"a", "p", "c"}));
}

TEST_F(GateTreeTest, ADeepChainOfGatesDoesNotExhaustTheStack) {
    addSample("a.fcs");
    const int depth = 50000;
    addGate("a.fcs", rect("g0", std::nullopt, 0, 1));
    for (int i = 1; i < depth; ++i) addGate("a.fcs", rect("g" + std::to_string(i), "g" + std::to_string(i - 1), 0, 1));
    // The order lists the chain deepest first, so each level is found late.
    auto& order = fileWs("a.fcs").gateOrder;
    std::reverse(order.begin(), order.end());
    const auto rows = gateTreeRowsForSnapWin(*makeGateTreeFileSnapWin("a.fcs", 0, std::nullopt), false, -1, {},
                                             gFlowWs, {});
    ASSERT_EQ(rows.size(), static_cast<size_t>(depth) + 1);
    EXPECT_EQ(rows.back().depth, depth);
    EXPECT_FALSE(rows.back().hasChildren);
    EXPECT_TRUE(rows[1].hasChildren);
}

// ----- Counting -------------------------------------------------------------------------------------------

TEST_F(GateTreeTest, QuickRowsComeAtOnceAndCountedRowsArriveWithTheMessage) {
    openCanvas();
    addCountedSample("a.fcs");
    nestedTree("a.fcs");
    (*gFileDataVer)["a.fcs"] = 2;

    rebuildGateTree();
    EXPECT_EQ(gGateTreeGen.get(), 1);
    const std::vector<GateTreeRow> quick = gGateTreeRows;
    ASSERT_EQ(rowNames(quick), (std::vector<std::string>{"a", "All", "Mid", "High", "None"}));
    EXPECT_EQ(quick[0].count, 10);
    for (size_t i = 1; i < quick.size(); ++i) {
        EXPECT_EQ(quick[i].count, 0);
        EXPECT_FALSE(quick[i].pctParent);
    }
    EXPECT_TRUE(gChrome->hits.empty()) << "the chrome is the caller's to rebuild";

    receive(1);
    const std::vector<GateTreeRow>& rows = gGateTreeRows;
    ASSERT_EQ(rows.size(), quick.size());
    struct Expected {
        int64_t depth, count;
        double pct;
        bool hasChildren, unique;
        std::string axis;
    };
    const std::vector<Expected> expected = {
        {1, 5, 50.0, true, false, "FSC/SSC"},
        {2, 2, 40.0, true, true, "FSC/SSC"},
        {3, 1, 50.0, false, false, "SSC"},
        {1, 0, 0.0, false, false, "FSC/SSC"},
    };
    EXPECT_EQ(rows[0], quick[0]);
    EXPECT_EQ(rows[0].colors, (std::vector<Float4>{kGrey}));
    EXPECT_TRUE(rows[0].hasChildren);
    for (size_t i = 0; i < expected.size(); ++i) {
        const GateTreeRow& r = rows[i + 1];
        EXPECT_EQ(r.depth, expected[i].depth) << r.name;
        EXPECT_EQ(r.count, expected[i].count) << r.name;
        ASSERT_TRUE(r.pctParent) << r.name;
        EXPECT_DOUBLE_EQ(*r.pctParent, expected[i].pct) << r.name;
        EXPECT_EQ(r.hasChildren, expected[i].hasChildren) << r.name;
        EXPECT_EQ(r.unique, expected[i].unique) << r.name;
        EXPECT_EQ(r.axisLabel, expected[i].axis) << r.name;
        // Everything but the counts is as the quick pass had it.
        GateTreeRow uncounted = r;
        uncounted.count = 0;
        uncounted.pctParent = std::nullopt;
        EXPECT_EQ(uncounted, quick[i + 1]);
    }
    EXPECT_EQ(rows[1].colors, (std::vector<Float4>{{1, 0, 0, 1}}));
    // Compensated columns of data version 2.
    EXPECT_TRUE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 5, 0));
    EXPECT_FALSE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 3, 0));
    // Arrival rebuilt the chrome from the counted rows.
    EXPECT_EQ(gChrome->treeContentH, 5 * 20.0f);
    EXPECT_FALSE(gPendingGateTreeResult->has_value());
}

TEST_F(GateTreeTest, ARootGateOfAnEmptySampleHasZeroPercent) {
    addSample("empty.fcs", 0);
    addGate("empty.fcs", rect("g1", std::nullopt, 0, 1));
    const auto rows = gateTreeRowsForSnapWin(*makeGateTreeFileSnapWin("empty.fcs", 0, std::nullopt), true, -1, {},
                                             gFlowWs, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].count, 0);
    ASSERT_TRUE(rows[1].pctParent);
    EXPECT_EQ(*rows[1].pctParent, 0.0);
}

TEST_F(GateTreeTest, HeadlessRebuildReturnsWithTheCountedRowsApplied) {
    gHeadlessMode = true;
    openCanvas();
    rebuildGateTree();
    EXPECT_TRUE(gGateTreeRows->empty());
    EXPECT_FALSE(gChrome->hits.empty()) << "the empty counted list arrived and rebuilt the chrome";

    addCountedSample("b.fcs");
    addCountedSample("a.fcs");
    nestedTree("a.fcs");
    *gGroups = {WsGroup{"G", {"a.fcs"}, std::nullopt}};
    gActiveGroup = 0;
    rebuildGateTree();
    EXPECT_EQ(gGateTreeGen.get(), 2);
    ASSERT_EQ(rowNames(gGateTreeRows), (std::vector<std::string>{"a", "All", "Mid", "High", "None"}));
    EXPECT_EQ(gGateTreeRows->at(3).count, 1);
    EXPECT_EQ(gGateTreeRows->at(0).colors, (std::vector<Float4>{{0x2e / 255.0f, 0x8c / 255.0f, 0xe6 / 255.0f, 1}}));
    EXPECT_EQ(gReceived, 0) << "no message in headless mode";
    EXPECT_FALSE(gPendingGateTreeResult->has_value());
}

// Samples large enough for a gate's events to be split over the workers,
// counted with fewer samples than workers and with more: every worker count
// gives the counts a plain loop over the events gives.
TEST_F(GateTreeTest, CountsAreTheSameOnAnyNumberOfWorkers) {
    gHeadlessMode = true;
    openCanvas();
    constexpr int kEvents = 40000;
    auto fsc = [](int e, int s) { return static_cast<double>((e * 37 + s * 11) % 1000); };
    auto ssc = [](int e, int s) { return static_cast<double>((e * 91 + s * 7) % 1000); };
    std::vector<int64_t> expected;
    for (int s = 0; s < 6; ++s) {
        const std::string name = "s" + std::to_string(s) + ".fcs";
        std::vector<std::vector<double>> events;
        int64_t all = 0, mid = 0, high = 0;
        for (int e = 0; e < kEvents; ++e) {
            const double x = fsc(e, s), y = ssc(e, s);
            events.push_back({x, y});
            if (!(x >= 100 && x <= 700)) continue;
            ++all;
            if (!(x >= 200 && x <= 500)) continue;
            ++mid;
            if (y >= 250 && y <= 600) ++high;
        }
        expected.insert(expected.end(), {kEvents, all, mid, high});
        const auto path =
            scratch_.write(name, SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}, {"SSC-A", 1024}}, events));
        NativeFcsStore::shared()->registerFile(name, path, std::nullopt);
        addSample(name, kEvents);
        addGate(name, rect("g1", std::nullopt, 100, 700));
        addGate(name, rect("g2", "g1", 200, 500));
        addGate(name, range("g3", "g2", 250, 600));
    }
    for (size_t workers : {size_t(1), size_t(2), size_t(3), size_t(8)}) {
        base::setWorkerCountForTesting(workers);
        NativeFcsStore::shared()->eventStore()->removeAll();
        rebuildGateTree();
        std::vector<int64_t> counts;
        for (const GateTreeRow& r : *gGateTreeRows) counts.push_back(r.count);
        EXPECT_EQ(counts, expected) << workers << " workers";
    }
    base::setWorkerCountForTesting(0);
}

TEST_F(GateTreeTest, NoSamplesStillDeliversAnEmptyCountedList) {
    openCanvas();
    rebuildGateTree();
    EXPECT_TRUE(gGateTreeRows->empty());
    receive(1);
    EXPECT_TRUE(gGateTreeRows->empty());
    EXPECT_FALSE(gChrome->hits.empty()) << "applied: the chrome was rebuilt";
}

// ----- Generations ------------------------------------------------------------------------------------------

TEST_F(GateTreeTest, RowsOfAnOlderGenerationAreDropped) {
    openCanvas();
    gGateTreeGen = 3;
    *gGateTreeRows = {};
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    GateTreeFileSnap snap;
    snap.name = "a.fcs";
    gateTreeWorkerWin({snap}, -1, {}, std::nullopt, {}, 2, target);
    receive(1);
    EXPECT_TRUE(gGateTreeRows->empty());
    EXPECT_TRUE(gChrome->hits.empty());

    // Applying directly: the same test.
    applyGateTreeResultWin({GateTreeRow{}}, 4);
    EXPECT_TRUE(gGateTreeRows->empty());
    applyGateTreeResultWin({GateTreeRow{}}, 3);
    EXPECT_EQ(gGateTreeRows->size(), 1u);
    EXPECT_FALSE(gChrome->hits.empty());
}

// The newer rebuild's rows are stored first and not yet taken when the older
// rebuild finishes: the older must not replace them.
TEST_F(GateTreeTest, AnOlderResultNeverPushesOutANewerOneNotYetTaken) {
    openCanvas();
    gGateTreeGen = 2;
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    GateTreeFileSnap a, b;
    a.name = "new.fcs";
    b.name = "old.fcs";
    gateTreeWorkerWin({a}, -1, {}, std::nullopt, {}, 2, target);
    gateTreeWorkerWin({b}, -1, {}, std::nullopt, {}, 1, target);
    receive(2);
    ASSERT_EQ(gGateTreeRows->size(), 1u);
    EXPECT_EQ(gGateTreeRows->front().name, "new");
}

TEST_F(GateTreeTest, TwoRebuildsInARowShowOnlyTheSecondsRows) {
    openCanvas();
    addCountedSample("a.fcs");
    nestedTree("a.fcs");
    rebuildGateTree();
    fileWs("a.fcs").gates["g1"].name = "Renamed";
    rebuildGateTree();
    EXPECT_EQ(gGateTreeRows->at(1).name, "Renamed");
    receive(2);
    EXPECT_EQ(gGateTreeRows->at(1).name, "Renamed");
    // The second rebuild's counts arrived.
    EXPECT_EQ(gGateTreeRows->at(1).count, 5);
}

// A worker whose rebuild is no longer the newest counts no more samples:
// its rows would be dropped, and a slider dragged over an axis popup starts
// a rebuild at every step. The newest one counts every sample.
TEST_F(GateTreeTest, AWorkerOfAnOlderRebuildStopsCounting) {
    auto doc = gCurrentDocument();
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    GateTreeFileSnap a, b;
    a.name = "a.fcs";
    b.name = "b.fcs";
    std::atomic<int64_t> newest{5};
    gateTreeWorkerWin({a, b}, -1, {}, std::nullopt, {}, 4, target, &newest);
    ASSERT_TRUE(doc->gPendingGateTreeResult.has_value());
    EXPECT_EQ(doc->gPendingGateTreeResult->gen, 4);
    EXPECT_TRUE(doc->gPendingGateTreeResult->rows.empty());
    gateTreeWorkerWin({a, b}, -1, {}, std::nullopt, {}, 5, target, &newest);
    ASSERT_TRUE(doc->gPendingGateTreeResult.has_value());
    EXPECT_EQ(doc->gPendingGateTreeResult->rows.size(), 2u) << "one sample row each";
}

// Without a window nothing is posted; the rows wait for a later message.
TEST_F(GateTreeTest, WithoutACanvasTheResultWaitsInTheDocument) {
    auto doc = gCurrentDocument();
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    ASSERT_EQ(target.window, nullptr);
    gateTreeWorkerWin({}, -1, {}, std::nullopt, {}, 7, target);
    ASSERT_TRUE(doc->gPendingGateTreeResult.has_value());
    EXPECT_EQ(doc->gPendingGateTreeResult->gen, 7);
}

// ----- Row under a point -----------------------------------------------------------------------------------

TEST_F(GateTreeTest, RowAtPointFindsTheRowHitThatHoldsThePoint) {
    addSample("a.fcs");
    addSample("b.fcs");
    addGate("a.fcs", rect("g1", std::nullopt, 0, 1));
    gSortOrder = "name";
    gHeadlessMode = true;
    rebuildGateTree();
    ASSERT_EQ(gGateTreeRows->size(), 3u);
    auto hitOf = [](const std::string& id) {
        for (const UIHit& h : gChrome->hits)
            if (h.id == id) return h;
        ADD_FAILURE() << id;
        return UIHit{};
    };
    const UIHit row1 = hitOf("gaterow:1");
    const UIHit swatch = hitOf("gateswatch:1");
    EXPECT_EQ(gateTreeRowAtPointWin(row1.x + row1.w / 2, row1.y + row1.h / 2), 1);
    // A smaller area of the row comes first in the list; the row's own area decides.
    EXPECT_EQ(gateTreeRowAtPointWin(swatch.x + 1, swatch.y + 1), 1);
    EXPECT_EQ(gateTreeRowAtPointWin(row1.x, row1.y), 1);
    EXPECT_EQ(gateTreeRowAtPointWin(row1.x + 1, row1.y + row1.h), 2);  // the bottom edge is the next row's
    EXPECT_EQ(gateTreeRowAtPointWin(row1.x + row1.w, row1.y + 1), std::nullopt);
    EXPECT_EQ(gateTreeRowAtPointWin(row1.x + 1, row1.y - 1), 0);
    EXPECT_EQ(gateTreeRowAtPointWin(gWsW.get() - 1.0f, 1), std::nullopt);  // the desk

    // The first containing row area decides, even when its index is no number.
    struct Case {
        std::vector<std::string> ids;
        std::optional<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {{"gaterowx:3", "gaterow:12"}, 12},
        {{"gateswatch:4", "gaterow:0"}, 0},
        {{"gaterow:abc", "gaterow:3"}, std::nullopt},
        {{"gaterow:", "gaterow:3"}, std::nullopt},
        {{"gaterow:-1", "gaterow:3"}, std::nullopt},
        {{"gaterow:+1"}, std::nullopt},
        {{"gaterow:99999999999999999999"}, std::nullopt},
        {{"gaterow:007"}, 7},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        gChrome->hits.clear();
        for (const std::string& id : c.ids) gChrome->hits.push_back(UIHit{id, 0, 0, 10, 10, std::nullopt});
        EXPECT_EQ(gateTreeRowAtPointWin(5, 5), c.expected) << (c.ids.empty() ? "" : c.ids[0]);
    }
    gChrome->hits = {UIHit{"gaterow:1", 0, 0, 0, 10, std::nullopt}, UIHit{"gaterow:2", 0, 0, 10, 10, std::nullopt}};
    EXPECT_EQ(gateTreeRowAtPointWin(0, 5), 2) << "an area without width holds no point";
}

}  // namespace
