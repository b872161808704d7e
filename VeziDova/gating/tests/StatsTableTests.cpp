// ctest-labels: gating
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/gating/StatsTable.h"
#include "testsupport/Builders.h"

namespace {

using MetalStats::Kind;
using StatsTable::Align;
using StatsTable::ChannelSlot;
using StatsTable::Request;

using Pops = std::vector<std::optional<std::string>>;
using Gates = std::map<std::string, GateObj>;

// Most gates here differ only in where they hang.
GateObj gate(std::string id, std::optional<std::string> parent, std::string type = "rect", int64_t x = 0,
             std::optional<int64_t> y = 1, std::optional<std::string> name = std::nullopt) {
    // The defaults give an unnamed rect on channels 0 and 1, so tests about the tree pass only an
    // id and a parent. The parent is just an id and need not belong to any gate.
    return testsupport::gate(std::move(id), std::move(type), x, y, {}, std::move(parent), std::move(name));
}

Gates gateMap(std::initializer_list<GateObj> list) {
    Gates m;
    // Keys each gate by its own id; emplace keeps the first of two gates with one id. The map
    // sorts by id, which is why the order of the gates is passed to the plan separately.
    for (const GateObj& g : list) m.emplace(g.id, g);
    return m;
}

// Samples that all hold the same gates.
StatsTable::Plan plan(const Gates& gates, const std::vector<std::string>& order, Kind kind = Kind::count,
                      const std::vector<std::string>& samples = {"s"}) {
    std::vector<StatsTable::SampleGates> inputs;
    // The channel list is left empty, so plans built here cannot test channel names; tests that
    // need them call buildPlan themselves.
    for (const std::string& id : samples) inputs.push_back({id, gates, order, {}});
    return StatsTable::buildPlan(inputs, kind);
}

// A channel's index is its position in the list. Names ending in -A also get a stem, so FSC-A
// carries FSC, while Time and FL1-H get none; the length check keeps a bare -A from producing an
// empty stem.
std::vector<FCSChannel> channelList(const std::vector<std::string>& shortNames) {
    std::vector<FCSChannel> out;
    for (size_t i = 0; i < shortNames.size(); ++i)
        out.emplace_back(static_cast<int64_t>(i), shortNames[i], "", 32, 262144,
                         shortNames[i].size() > 2 && shortNames[i].ends_with("-A")
                             ? std::optional<std::string>(shortNames[i].substr(0, shortNames[i].size() - 2))
                             : std::nullopt);
    return out;
}

TEST(StatsTablePlan, PopulationOrder) {
    const Gates abcd = gateMap({gate("A", std::nullopt), gate("B", "A"), gate("C", "B"), gate("D", "A")});
    // X and Y name each other as parent, so a walk that starts at the roots never meets them.
    const Gates loop = gateMap({gate("A", std::nullopt), gate("X", "Y"), gate("Y", "X")});
    const Gates orphan = gateMap({gate("A", std::nullopt), gate("K", "gone")});
    struct Case {
        const char* name;
        Gates gates;
        std::vector<std::string> order;
        Pops expected;
    };
    // The expected lists begin with nullopt, the column of ungated events. After it, a gate is
    // listed only when it is in the order and can be reached from a root: K names a parent that is
    // nowhere and drops out, while Z, which has no gate at all, counts as a root. The order
    // decides between siblings but never puts a child before its parent.
    const std::vector<Case> cases = {
        {"tree in order, D not listed", abcd, {"A", "B", "C"}, {std::nullopt, "A", "B", "C"}},
        {"child before its parent in the order", gateMap({gate("A", std::nullopt), gate("C", "A")}), {"C", "A"},
         {std::nullopt, "A", "C"}},
        {"children in gate-order order", abcd, {"A", "D", "B", "C"}, {std::nullopt, "A", "D", "B", "C"}},
        {"id without a gate is a root", abcd, {"Z", "A"}, {std::nullopt, "Z", "A"}},
        {"loop never reaches a root", loop, {"X", "A", "Y"}, {std::nullopt, "A"}},
        {"parent missing from the order", orphan, {"K", "A"}, {std::nullopt, "A"}},
        {"empty order", abcd, {}, {std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(plan(c.gates, c.order).pops, c.expected) << c.name;
}

TEST(StatsTablePlan, RepeatedIdsAreListedOnce) {
    const Gates abc = gateMap({gate("A", std::nullopt), gate("B", "A"), gate("C", "B")});
    // The first mention of an id fixes its place and later ones are ignored.
    EXPECT_EQ(plan(abc, {"A", "B", "A", "C", "B", "A", "C"}).pops, (Pops{std::nullopt, "A", "B", "C"}));

    // A chain 12 deep with every id repeated: listing each repetition would
    // double the columns at every level (4096 at the bottom alone).
    Gates chain;
    std::vector<std::string> order;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "g" + std::to_string(i);
        chain.emplace(id, gate(id, i ? std::optional<std::string>("g" + std::to_string(i - 1)) : std::nullopt));
        // Each id is pushed twice in a row, so a walk that visited every mention would double its
        // work at each level.
        order.push_back(id);
        order.push_back(id);
    }
    const StatsTable::Plan p = plan(chain, order, Kind::count, {"s1", "s2"});
    // The twelve gates and the ungated column make 13. The second sample is checked as well,
    // because its requests and cell map are built from the same repeated order.
    EXPECT_EQ(p.pops.size(), 13u);
    EXPECT_EQ(p.requests[1].size(), 13u);
    EXPECT_EQ(p.cellMaps[1].size(), 13u);
}

TEST(StatsTablePlan, DeepTreeDoesNotRecurse) {
    Gates chain;
    std::vector<std::string> order;
    // A walk using one call per level would need 100000 nested calls and could exhaust the stack.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
        const std::string id = std::to_string(i);
        chain.emplace(id, gate(id, i ? std::optional<std::string>(std::to_string(i - 1)) : std::nullopt));
        order.push_back(id);
    }
    const StatsTable::Plan p = plan(chain, order);
    ASSERT_EQ(p.pops.size(), static_cast<size_t>(depth) + 1);
    // Also shows that the order runs by depth: sorted as text, the map's own last key would be
    // 99999 too, but 10 would come before 2.
    EXPECT_EQ(p.pops.back(), std::to_string(depth - 1));
}

TEST(StatsTablePlan, ValueKindChannelSlotsAndCells) {
    // The gate type decides how many channels a column shows. R is a rect with x and y and gets
    // two; the bisector has a y of 6 that must not appear; the ellipse has no y and falls back to
    // x alone.
    const Gates gates = gateMap({gate("R", std::nullopt, "rect", 2, 5), gate("G", "R", "range", 3, std::nullopt),
                                 gate("Bi", "R", "bisector", 4, 6), gate("One", "R", "ellipse", 1, std::nullopt)});
    const StatsTable::Plan p = plan(gates, {"R", "G", "Bi", "One", "Missing"}, Kind::median, {"s1", "s2"});
    EXPECT_EQ(p.pops, (Pops{std::nullopt, "R", "G", "Bi", "One", "Missing"}));
    EXPECT_EQ(p.pChans, (std::vector<std::vector<ChannelSlot>>{
                            {std::nullopt}, {2, 5}, {3}, {4}, {1}, {std::nullopt}}));
    // One entry per channel slot, not per population: 1 + 2 + 1 + 1 + 1 + 1 = 7. An entry is the
    // index of the sample's request that fills the cell, or -1 where there is nothing to compute,
    // as for the ungated events and Missing, which have no channel.
    const std::vector<int64_t> cells = {-1, 0, 1, 2, 3, 4, -1};
    EXPECT_EQ(p.cellMaps, (std::vector<std::vector<int64_t>>{cells, cells}));
    // The slots marked -1 leave no gap here: requests are numbered densely, so the cell map is the
    // only way from a slot to its value.
    const std::vector<Request> requests = {{"R", 2}, {"R", 5}, {"G", 3}, {"Bi", 4}, {"One", 1}};
    EXPECT_EQ(p.requests, (std::vector<std::vector<Request>>{requests, requests}));

    const auto rows = StatsTable::buildRows(p.popNames, p.pChans, true, p.refChanNames, {"s1.fcs"}, p.cellMaps,
                                            {{1, 2, 3, 4, 5}}, Kind::median);
    std::vector<int64_t> spans;
    for (const auto& c : rows.rows[0].cells) spans.push_back(c.span);
    // The header has one cell per population, as wide as its number of slots, so the spans add up
    // to the 7 cells of a sample row.
    EXPECT_EQ(spans, (std::vector<int64_t>{1, 2, 1, 1, 1, 1}));
    // Row 0 is the header and row 1 the channel names, so row 2 is the first sample. Its ungated
    // cell has no channel to take a median of.
    EXPECT_EQ(rows.rows[2].cells.front().text, "-");
}

TEST(StatsTablePlan, CountKindOneCellPerPopulationAndUnresolvedShowsDash) {
    const Gates gates = gateMap({gate("P", std::nullopt), gate("G", "P")});
    // The second sample holds P under another id and lacks G.
    const Gates other = gateMap({gate("P'", std::nullopt, "rect", 0, 1, "P")});
    const StatsTable::Plan p =
        StatsTable::buildPlan({{"s1", gates, {"P", "G"}, {}}, {"s2", other, {"P'"}, {}}}, Kind::count);
    EXPECT_EQ(p.pChans, (std::vector<std::vector<ChannelSlot>>{{std::nullopt}, {std::nullopt}, {std::nullopt}}));
    // G is absent from the second sample, so its cell is -1 and no request is made for it; the
    // values for that sample are therefore two, not three.
    EXPECT_EQ(p.cellMaps, (std::vector<std::vector<int64_t>>{{0, 1, 2}, {0, 1, -1}}));
    EXPECT_EQ(p.requests[1], (std::vector<Request>{{std::nullopt, std::nullopt}, {"P'", std::nullopt}}));

    const auto rows = StatsTable::buildRows(p.popNames, p.pChans, false, p.refChanNames, {"s1", "s2"}, p.cellMaps,
                                            {{100, 60, 6}, {90, 40}}, Kind::count);
    // Count has no channel row, so the text has the header and one line per sample.
    ASSERT_EQ(rows.csv.size(), 3u);
    EXPECT_EQ(rows.csv[2], (std::vector<std::string>{"s2", "90", "40", "-"}));
}

TEST(StatsTablePlan, NoSamplesGiveTheUngatedColumnAlone) {
    const StatsTable::Plan p = StatsTable::buildPlan({}, Kind::median);
    EXPECT_EQ(p.popNames, (std::vector<std::string>{"ungated"}));
    // The ungated column exists without any sample, but requests are kept per sample and so there
    // are none.
    EXPECT_TRUE(p.requests.empty());
}

TEST(StatsTablePlan, NamesAndChannelNames) {
    GateObj named = gate("a", std::nullopt, "rect", 0, 1, "Lymphocytes");
    // An empty name is still a name and is shown as it is; only a gate without one falls back to
    // its id, like c, and so does ghost, which has no gate.
    GateObj emptyName = gate("b", "a", "rect", 2, 3, "");
    GateObj unnamed = gate("c", "a", "rect", 3, 4);
    const Gates gates = gateMap({named, emptyName, unnamed});
    const std::vector<FCSChannel> channels = channelList({"FSC-A", "SSC-A", "FL1-A", "Time", "FL1-H"});
    const StatsTable::Plan p =
        StatsTable::buildPlan({{"s", gates, {"a", "b", "c", "ghost"}, channels}}, Kind::median);
    EXPECT_EQ(p.popNames, (std::vector<std::string>{"ungated", "Lymphocytes", "", "c", "ghost"}));
    // By slot position: ungated's slot and ghost's have no channel.
    EXPECT_EQ(p.refChanNames, (std::map<int64_t, std::string>{
                                  {1, "FSC"}, {2, "SSC"}, {3, "FL1"}, {4, "Time"}, {5, "Time"}, {6, "FL1-H"}}));
}

// A file whose instrument writes Time first and one that writes FSC-A first,
// each gated on FSC-A × SSC-A: every cell reads the channel of its column's
// name in its own sample, never the position of the first sample.
TEST(StatsTablePlan, ChannelColumnsFollowShortNamesAcrossInstruments) {
    const std::vector<FCSChannel> fsFirst = channelList({"FSC-A", "SSC-A", "FITC-A", "Time"});
    const std::vector<FCSChannel> timeFirst = channelList({"Time", "FITC-A", "SSC-A", "FSC-A"});
    const Gates a = gateMap(
        {gate("r", std::nullopt, "rect", 0, 1, "Cells"), gate("f", "r", "range", 2, std::nullopt, "FITC+")});
    // The same populations on the other instrument's positions, under other ids.
    const Gates b = gateMap(
        {gate("r2", std::nullopt, "rect", 3, 2, "Cells"), gate("f2", "r2", "range", 1, std::nullopt, "FITC+")});
    // A sample whose "Cells" gate is on other channels: no FSC-A or SSC-A to show.
    const Gates c = gateMap({gate("r3", std::nullopt, "rect", 2, 3, "Cells")});
    const StatsTable::Plan p = StatsTable::buildPlan(
        {{"a", a, {"r", "f"}, fsFirst}, {"b", b, {"r2", "f2"}, timeFirst}, {"c", c, {"r3"}, fsFirst}}, Kind::median);
    EXPECT_EQ(p.refChanNames, (std::map<int64_t, std::string>{{1, "FSC"}, {2, "SSC"}, {3, "FITC"}}));
    EXPECT_EQ(p.requests[0], (std::vector<Request>{{"r", 0}, {"r", 1}, {"f", 2}}));
    // The headings come from the first sample, but each request carries this sample's own gate id
    // and channel position: the FSC column reads channel 3 here and channel 0 in the first sample.
    // Reusing position 0 would show Time under the heading FSC.
    EXPECT_EQ(p.requests[1], (std::vector<Request>{{"r2", 3}, {"r2", 2}, {"f2", 1}}));
    EXPECT_EQ(p.cellMaps[1], (std::vector<int64_t>{-1, 0, 1, 2}));
    // The Cells gate of c matches the column by name, yet it lies on FITC-A and Time. The file
    // does have FSC-A, but the cell needs the gate itself to use that channel, so nothing is
    // requested.
    EXPECT_TRUE(p.requests[2].empty());
    // The slots are ungated, the two of Cells and the one of FITC+; the last is empty because c
    // has no such gate.
    EXPECT_EQ(p.cellMaps[2], (std::vector<int64_t>{-1, -1, -1, -1}));
}

// Gates that only later samples hold are columns too, after the first
// sample's, headed as their first sample names them; samples without them
// show "-".
TEST(StatsTablePlan, PopulationsOfEverySampleByPathOfNames) {
    const Gates a = gateMap({gate("a1", std::nullopt, "rect", 0, 1, "Cells")});
    const Gates b = gateMap({gate("b1", std::nullopt, "rect", 0, 1, "Cells"), gate("b2", "b1", "rect", 0, 1, "CD45+"),
                             gate("b3", "b2", "rect", 0, 1, "CD19+")});
    const Gates c = gateMap({gate("c1", std::nullopt, "rect", 0, 1, "CD45+"),
                             gate("c2", std::nullopt, "rect", 0, 1, "Cells"), gate("c3", "c2", "rect", 0, 1, "CD45+"),
                             gate("c4", "c3", "rect", 0, 1, "CD19+")});
    const StatsTable::Plan p = StatsTable::buildPlan(
        {{"a", a, {"a1"}, {}}, {"b", b, {"b1", "b2", "b3"}, {}}, {"c", c, {"c1", "c2", "c3", "c4"}, {}}},
        Kind::count);
    // c's root "CD45+" is another path than Cells/CD45+.
    EXPECT_EQ(p.popNames, (std::vector<std::string>{"ungated", "Cells", "CD45+", "CD19+", "CD45+"}));
    // Gate ids belong to a sample, so a column keeps the id from the first sample that holds it.
    // popSamples below gives that sample's index, without which b2 could not be looked up.
    EXPECT_EQ(p.pops, (Pops{std::nullopt, "a1", "b2", "b3", "c1"}));
    EXPECT_EQ(p.popSamples, (std::vector<size_t>{0, 0, 1, 1, 2}));
    // The map is as long as the full column list even for a sample with one gate, which keeps the
    // rows aligned.
    EXPECT_EQ(p.cellMaps[0], (std::vector<int64_t>{0, 1, -1, -1, -1}));
    // Requests follow the columns, not the sample's own order: c1 is first in c but belongs to the
    // last column, so it is asked for last.
    EXPECT_EQ(p.requests[2], (std::vector<Request>{{std::nullopt, std::nullopt}, {"c2", std::nullopt},
                                                   {"c3", std::nullopt}, {"c4", std::nullopt}, {"c1", std::nullopt}}));
}

TEST(StatsTableRows, HeaderChannelAndSampleRows) {
    const std::vector<std::string> popNames = {"ungated", "Cells", "CD3"};
    const std::vector<std::vector<ChannelSlot>> pChans = {{std::nullopt}, {0, 1}, {9}};
    // Keyed by slot position: slots 1 and 2 belong to Cells. CD3 sits in slot 3, which has no
    // name, and its channel number 9 plays no part.
    const std::map<int64_t, std::string> chanNames = {{1, "FSC"}, {2, "SSC"}};
    // Each list is shorter than it might be on purpose. For a.fcs, entry 0 leads to an absent
    // value and entries 1 and 2 to 2.5 and 3.49. For B.LMD only entry 0 has a value, while 5 and 1
    // point past the end. The third file has neither a map nor values.
    const auto rows = StatsTable::buildRows(popNames, pChans, true, chanNames, {"a.fcs", "B.LMD", "c.txt"},
                                            {{-1, 0, 1, 2}, {-1, 0, 5, 1}},
                                            {{std::nullopt, 2.5, 3.49}, {7}}, Kind::mean);
    ASSERT_EQ(rows.rows.size(), 5u);
    const auto& header = rows.rows[0];
    EXPECT_EQ(header.label, "Sample");
    EXPECT_TRUE(header.labelBold);
    EXPECT_EQ(header.labelAlign, Align::left);
    ASSERT_EQ(header.cells.size(), 3u);
    EXPECT_EQ(header.cells[1].text, "Cells");
    EXPECT_EQ(header.cells[1].span, 2);
    EXPECT_TRUE(header.cells[1].bold);
    EXPECT_EQ(header.cells[1].align, Align::center);

    const auto& chan = rows.rows[1];
    EXPECT_EQ(chan.label, "");
    EXPECT_FALSE(chan.labelBold);
    std::vector<std::string> chanTexts;
    for (const auto& c : chan.cells) {
        chanTexts.push_back(c.text);
        EXPECT_EQ(c.span, 1);
        EXPECT_FALSE(c.bold);
        EXPECT_EQ(c.align, Align::center);
    }
    EXPECT_EQ(chanTexts, (std::vector<std::string>{"", "FSC", "SSC", ""}));

    std::vector<std::string> labels;
    for (size_t i = 2; i < rows.rows.size(); ++i) {
        labels.push_back(rows.rows[i].label);
        EXPECT_FALSE(rows.rows[i].labelBold);
        for (const auto& c : rows.rows[i].cells) EXPECT_EQ(c.align, Align::right);
    }
    // Labels on screen drop the .fcs and .LMD endings but keep .txt, while the CSV rows below keep
    // the full file names.
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "B", "c.txt"}));

    // CSV has no spans, so the two-slot header of Cells is followed by an empty field that keeps
    // CD3 above its own values.
    EXPECT_EQ(rows.csv, (std::vector<std::vector<std::string>>{
                            {"Sample", "ungated", "Cells", "", "CD3"},
                            {"", "", "FSC", "SSC", ""},
                            {"a.fcs", "-", "-", "2.50", "3.49"},  // absent value, three digits
                            {"B.LMD", "-", "7.00", "-", "-"},  // positions past the values
                            {"c.txt"},                      // no cell map at all
                        }));
    EXPECT_TRUE(rows.rows[4].cells.empty());
}

TEST(StatsTableRows, ShortPChansStillAlignsRows) {
    const auto rows = StatsTable::buildRows({"ungated", "X"}, {{std::nullopt}}, true, {}, {}, {}, {}, Kind::median);
    // X has no slot list and is treated as having one unnamed slot; otherwise the channel line
    // would be one field shorter than the header.
    EXPECT_EQ(rows.csv, (std::vector<std::vector<std::string>>{{"Sample", "ungated", "X"}, {"", "", ""}}));
}

TEST(StatsTableFormat, Values) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Kind kind;
        double value;
        const char* text;
    };
    // Percentages and cv take one decimal, and count drops its fraction, so 41.99 is 41 and -0.7
    // is 0 without a minus sign. The other kinds count digits after rounding: 9.996 becomes 10.0,
    // not 10.00. Halves of whole numbers go upward, 1234.5 to 1235 but -1234.5 to -1234. 1e19 is
    // more than a signed 64-bit integer holds, so the text cannot come from a plain conversion to
    // one. Values that are not finite show a dash.
    const std::vector<Case> cases = {
        {Kind::pctParent, 12.34, "12.3"},  {Kind::pctTotal, 100, "100.0"},  {Kind::cv, -70.710678, "-70.7"},
        {Kind::median, 123.5, "124"},      {Kind::mean, -0.5, "-0.500"},    {Kind::mean, -0.51, "-0.510"},
        {Kind::mode, 2.5, "2.50"},         {Kind::count, 42, "42"},         {Kind::count, 41.99, "41"},
        // Small values keep three significant digits, never an exponent;
        // from 1,000 on (after that rounding) whole numbers as before.
        {Kind::median, 0.494, "0.494"},    {Kind::median, 0.0052, "0.00520"}, {Kind::mean, 2.718, "2.72"},
        {Kind::sd, 27.44, "27.4"},         {Kind::geomean, 274.4, "274"},   {Kind::median, 0, "0"},
        {Kind::mean, -0.0, "0"},           {Kind::mean, 1e-7, "0.000000100"}, {Kind::mode, 9.996, "10.0"},
        {Kind::sd, 0.09996, "0.100"},      {Kind::median, 999.4, "999"},    {Kind::median, 999.6, "1000"},
        {Kind::mean, 1234.5, "1235"},      {Kind::mean, -1234.5, "-1234"},  {Kind::median, -999.7, "-1000"},
        {Kind::pctParent, 0.0052, "0.0"},  {Kind::cv, 27.44, "27.4"},
        {Kind::count, -0.7, "0"},          {Kind::geomean, 1e20, "100000000000000000000"},
        {Kind::count, 1e19, "10000000000000000000"},
        {Kind::sd, nan, "-"},              {Kind::count, inf, "-"},         {Kind::pctParent, -inf, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatsTable::formatValue(c.kind, c.value), c.text) << MetalStats::toString(c.kind) << " " << c.value;
}

TEST(StatsTableCsv, QuotingJoiningAndByteOrderMark) {
    const std::vector<std::vector<std::string>> rows = {{"Sample", "P"}, {"x\"y", "1"}};
    const std::string text = StatsTable::csvText(rows);
    // Every field is quoted, a quote inside one is doubled, and lines are joined by a newline with
    // none after the last.
    EXPECT_EQ(text, "\"Sample\",\"P\"\n\"x\"\"y\",\"1\"");
    const std::vector<uint8_t> bytes = StatsTable::csvData(rows);
    ASSERT_EQ(bytes.size(), text.size() + 3);
    // These three bytes are the UTF-8 byte order mark, by which spreadsheet programs such as Excel
    // recognise the encoding; the text follows unchanged.
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xBB);
    EXPECT_EQ(bytes[2], 0xBF);
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.end()), text);

    // The comma and the line break stay as they are inside the quotes, and an empty field is still
    // written as a pair of quotes.
    EXPECT_EQ(StatsTable::csvText({{"", "a,b", "日本\n語"}}), "\"\",\"a,b\",\"日本\n語\"");
    EXPECT_EQ(StatsTable::csvText({}), "");
    // A table without rows still yields the mark, so the data is never zero bytes long.
    EXPECT_EQ(StatsTable::csvData({}), (std::vector<uint8_t>{0xEF, 0xBB, 0xBF}));
}

}  // namespace
