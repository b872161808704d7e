// ctest-labels: flowjo
// A whole .jo file as workspace JSON: samples and their kept channels, axis
// transforms, gate chains, and the progress it reports.

#include <gtest/gtest.h>

#include <filesystem>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"

namespace {

using namespace JoWorkspace;
using FlowJoFixtures::JoBuilder;
using FlowJoFixtures::at;
using FlowJoFixtures::convertedJSON;
using FlowJoFixtures::strings;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Makes the keyword list of one embedded FCS text segment. `e` is keyed by the 1-based parameter
// number used in $PnN, so {3, "4,1"} amplifies names[2]. A parameter listed there also gets a
// range of 1024. One left out has neither $PnE nor $PnR, and logScale then falls back to 0
// decades, offset 1 and range 1024.
Pairs channelPairs(const std::string& file, const std::vector<std::string>& names,
                   const std::map<int, std::string>& e = {}) {
    // The $FIL value turns into the sample's name and so the key under "files" in the JSON. Two
    // segments with the same value therefore land on the same entry.
    Pairs p = {{"$BYTEORD", "1,2,3,4"}, {"$PAR", std::to_string(names.size())}, {"$FIL", file}};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        p.emplace_back("$P" + n + "N", names[i]);
        if (auto it = e.find(static_cast<int>(i + 1)); it != e.end()) {
            p.emplace_back("$P" + n + "E", it->second);
            p.emplace_back("$P" + n + "R", "1024");
        }
    }
    return p;
}

// Runs convert and hands back its result as parsed JSON. Pass a vector to collect the reported
// progress fractions; tests that don't look at progress leave it null.
JSONValue convertToJSON(const std::string& bytes, std::vector<double>* progress = nullptr) {
    return convertedJSON([&](const ImportProgress& p) { return convert(bytes, p); }, progress);
}

// Two refusals with different kinds: a file that starts correctly but holds no sample is
// unsupported, while one with the wrong first bytes is not a .jo file at all.
TEST(JoConvert, FilesThatCannotBeConverted) {
    std::vector<double> progress;
    try {
        // These six bytes are exactly enough for hasMagic, so the start check passes and the error
        // comes from the search for samples.
        convert("FlowJo", [&](double f) { progress.push_back(f); });
        FAIL() << "no error";
    } catch (const JoImportError& e) {
        EXPECT_EQ(e.kind(), JoImportError::Kind::unsupported);
        EXPECT_STREQ(e.what(), "未対応の構造です: サンプル(埋め込み FCS TEXT)が1件も見つからない");
    }
    // The callback filled the vector before the throw, which shows how far the conversion got:
    // 0.05 is reported, then the missing samples end it.
    EXPECT_EQ(progress, std::vector<double>{0.05});
    // Nothing at all, a start shorter than the magic, and the right letters in the wrong case. The
    // last shows that the comparison is case-sensitive.
    for (const char* bytes : {"", "Flow", "flowjo with samples"}) {
        try {
            convert(bytes);
            ADD_FAILURE() << bytes;
        } catch (const JoImportError& e) {
            EXPECT_EQ(e.kind(), JoImportError::Kind::notJoFile);
            EXPECT_STREQ(e.what(), "FlowJo の .jo ファイルではありません(先頭が \"FlowJo\" ではない)");
        }
    }
}

TEST(JoConvert, KeepsTheChannelsTheFcsReaderKeeps) {
    JoSample s;
    // Position 5, cd4-h, is dropped because of CD4-A at position 4, so the pairing of height and
    // area ignores case. Position 6 is the imaging channel. The expected result lists 0-based
    // positions in this vector, not parameter numbers.
    s.channels = {"FSC-A", "FSC-H", "SSC-A", "SSC-W", "CD4-A", "cd4-h", "Imaging 1", "Time", "FL2-W"};
    s.keywords = {{"$P1N", ""}, {"$P2N", ""}, {"$P3N", ""}, {"$P4N", ""}, {"$P5N", ""},
                  {"$P6N", ""}, {"$P7N", ""}, {"$P8N", ""}, {"$P9N", ""}};
    // Scatter heights and widths stay, a height beside its area goes,
    // imaging goes, a width without its area stays.
    EXPECT_EQ(keptChannels(s), (std::vector<size_t>{0, 1, 2, 3, 4, 7, 8}));
}

// Sends the text segment of one FCS file down both paths: through readSamples and keptChannels,
// and through FCSParser. Gates in the workspace store their axes as positions in the kept list, so
// names and order must both agree with the reader; one extra or missing channel would shift the
// axes of the gates behind it.
TEST(JoConvert, KeptChannelsOfARealFileAreTheReadersChannels) {
    const std::filesystem::path file = std::filesystem::path(ORV_TESTDATA_DIR) / "fcs" / "G11.fcs";
    const std::string text = FlowJoFixtures::fcsTextSegment(file);
    ASSERT_FALSE(text.empty()) << "test data " << file << " is missing or unreadable";
    JoBuilder b;
    b.segmentBytes(text);
    const std::vector<JoSample> samples = readSamples(b.bytes);
    // Stops here on any other count, because samples[0] is read next.
    ASSERT_EQ(samples.size(), 1u);
    std::vector<std::string> kept;
    // keptChannels returns positions, which are turned back into names for comparison with the
    // reader's list.
    for (size_t i : keptChannels(samples[0])) kept.push_back(samples[0].channels[i]);
    std::vector<std::string> reader;
    for (const FCSChannel& c : FCSParser::parseMeta(file).channels) reader.push_back(c.n);
    EXPECT_EQ(kept, reader);
    // Position 6 is the reader's FSC-H, where a rule that dropped heights
    // beside their area would have put FSC-W.
    ASSERT_GT(kept.size(), 6u);
    EXPECT_EQ(kept[6], "FSC-H");
}

TEST(JoConvert, LogScalesTable) {
    struct Case {
        std::optional<std::string_view> e, r;
        double decades, offset, range;
    };
    // `e` is "decades,offset" and `r` the range; each part falls back separately. In "4,0" the
    // offset 0 becomes 1 while the 4 decades stay. In ",2" the empty piece vanishes, so 2 moves up
    // to be the decades and the offset is missing, hence 1. "1e999" overflows a double and gives
    // the default range of 1024, as "abc" does.
    const Case cases[] = {
        {"4,1", "1024", 4, 1, 1024},
        {std::nullopt, std::nullopt, 0, 1, 1024},
        {"0,0", "262144", 0, 1, 262144},
        {"4,0", "1024", 4, 1, 1024},
        {"3,0.5", "abc", 3, 0.5, 1024},
        {",2", "10", 2, 1, 10},        // empty pieces are left out
        {"nan,1", "1024", 0, 1, 1024},  // not a number
        {"4,inf", "1e999", 4, 1, 1024},
    };
    for (const Case& c : cases) {
        const LogScale s = logScale(c.e, c.r);
        EXPECT_EQ(s.decades, c.decades) << c.e.value_or("-");
        EXPECT_EQ(s.offset, c.offset) << c.e.value_or("-");
        EXPECT_EQ(s.range, c.range) << c.e.value_or("-");
    }
}

// The amplification alone doesn't decide the axis. FSC-A and FL1-A both carry "0,0", yet the
// scatter channel is linear and the fluorescence channel logarithmic. Time is linear without any
// $PnE.
TEST(JoConvert, AxisTransformsFromAmplification) {
    JoBuilder b;
    b.segment(channelPairs("a.fcs", {"FSC-A", "FL1-A", "Time", "FL2-A"}, {{1, "0,0"}, {2, "0,0"}, {4, "4,1"}}));
    const JSONValue ws = convertToJSON(b.bytes);
    const JSONValue& axes = at(ws, {"axisTrans"});
    EXPECT_EQ(*at(axes, {"FSC-A"}).ifString(), "linear");
    EXPECT_EQ(*at(axes, {"FL1-A"}).ifString(), "log");
    EXPECT_EQ(*at(axes, {"Time"}).ifString(), "linear");
    EXPECT_EQ(*at(axes, {"FL2-A"}).ifString(), "log");
}

TEST(JoConvert, GateChainsWithDataValues) {
    JoBuilder b;
    // Gates are written ahead of the segment because a gate belongs to the sample that follows it
    // in the file.
    b.gate("Tpy4", "Box", "FSC-A", "FL1-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    b.gate("Tpy4", "Skipped", "FSC-H", "FL1-A", {{1, 1}, {5, 1}, {5, 3}});  // FSC-H is not kept
    b.gate("Tply", "Log", "FSC-A", "FL1-A", {{0, 10}, {2, 10}, {1, 100}});
    b.gate("Tpy4", "Five", "FSC-A", "FL1-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}, {1, 2}});
    // FL1-H is dropped beside FL1-A, which leaves FL1-A at position 2 of "chans". Its "4,1" with
    // range 1024 would put the data value 10 at 1024 × log10(10) / 4 = 256 on a channel scale, the
    // number the vertices below must not show.
    b.segment(channelPairs("a.fcs", {"FSC-A", "FSC-H", "FL1-A", "FL1-H"}, {{3, "4,1"}}));
    const JSONValue ws = convertToJSON(b.bytes);
    const JSONValue& file = at(ws, {"files", "a.fcs"});
    EXPECT_EQ(strings(at(file, {"chans"})), (std::vector<std::string>{"FSC-A", "FSC-H", "FL1-A"}));
    // FSC-H is kept now (the reader keeps scatter), so all four gates are written.
    EXPECT_EQ(strings(at(file, {"gateOrder"})), (std::vector<std::string>{"jg0", "jg1", "jg2", "jg3"}));
    const JSONValue& box = at(file, {"gates", "jg0"});
    // The shape follows from the vertices, not from the record's tag: "Box" and "Five" are both
    // Tpy4, but five points can't form a rectangle, so jg3 becomes a polygon.
    EXPECT_EQ(*at(box, {"type"}).ifString(), "rect");
    EXPECT_TRUE(at(box, {"parentId"}).isNull());
    EXPECT_EQ(*at(box, {"geom", "x0"}).ifNumber(), 1);
    EXPECT_EQ(*at(box, {"geom", "x1"}).ifNumber(), 5);
    EXPECT_EQ(*at(box, {"geom", "y0"}).ifNumber(), 1);
    EXPECT_EQ(*at(box, {"geom", "y1"}).ifNumber(), 3);
    EXPECT_EQ(*at(box, {"linkId"}).ifString(), "jo:Box");
    EXPECT_EQ(*at(box, {"color"}).ifString(), "#2f6fed");
    // On a logarithmic parameter the vertices stay data values (10, not 256):
    // the FCS reader hands those events over as data values.
    const JSONValue& log = at(file, {"gates", "jg2"});
    EXPECT_EQ(*at(log, {"type"}).ifString(), "poly");
    // Gates of a sample form a chain: the first has a null parent and a later one hangs under the
    // gate written before it.
    EXPECT_EQ(*at(log, {"parentId"}).ifString(), "jg1");
    EXPECT_EQ(*at(log, {"xChan"}).ifNumber(), 0);
    EXPECT_EQ(*at(log, {"yChan"}).ifNumber(), 2);
    const JSONValue::Array& poly = *at(log, {"geom", "poly"}).ifArray();
    ASSERT_EQ(poly.size(), 3u);
    EXPECT_EQ(*(*poly[0].ifArray())[1].ifNumber(), 10);
    EXPECT_EQ(*(*poly[2].ifArray())[1].ifNumber(), 100);
    EXPECT_EQ(*at(file, {"gates", "jg3", "type"}).ifString(), "poly");
}

// Ids are numbered before gates on dropped channels are removed. G1 uses FL1-H, which goes because
// FL1-A is there, so jg1 is missing and G2 stays jg2. Its parent must then be jg0, the last gate
// actually written, or the chain would point at an id that doesn't exist.
TEST(JoConvert, GatesOnChannelsThatAreNotKeptLeaveAGapInTheIds) {
    JoBuilder b;
    b.gate("Tpy4", "G0", "FSC-A", "FL1-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    b.gate("Tpy4", "G1", "FL1-H", "FL1-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    b.gate("Tpy4", "G2", "FSC-A", "FL1-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    b.segment(channelPairs("a.fcs", {"FSC-A", "FL1-A", "FL1-H"}));
    const JSONValue ws = convertToJSON(b.bytes);
    const JSONValue& file = at(ws, {"files", "a.fcs"});
    EXPECT_EQ(strings(at(file, {"gateOrder"})), (std::vector<std::string>{"jg0", "jg2"}));
    EXPECT_EQ(*at(file, {"gates", "jg2", "parentId"}).ifString(), "jg0");
}

TEST(JoConvert, AxisAlignedRectangles) {
    using P = std::vector<std::pair<double, double>>;
    EXPECT_TRUE(isAxisAlignedRect(P{{1, 1}, {5, 1}, {5, 3}, {1, 3}}));
    // The order of the corners doesn't matter, only that the four points are the corners of one
    // rectangle. The next two rows bracket the tolerance: a difference of 1e-7 still counts as
    // equal, 1e-5 doesn't.
    EXPECT_TRUE(isAxisAlignedRect(P{{5, 3}, {1, 1}, {1, 3}, {5, 1}}));
    EXPECT_TRUE(isAxisAlignedRect(P{{1, 1}, {5, 1.0000001}, {5, 3}, {1, 3}}));
    EXPECT_FALSE(isAxisAlignedRect(P{{1, 1}, {5, 1.00001}, {5, 3}, {1, 3}}));
    EXPECT_FALSE(isAxisAlignedRect(P{{1, 1}, {5, 1}, {5, 3}}));
    // Coordinates beyond the 64-bit range after scaling saturate instead of
    // making the rounding undefined.
    EXPECT_TRUE(isAxisAlignedRect(P{{1e300, 1}, {-1e300, 1}, {1e300, 3}, {-1e300, 3}}));
}

// Two of three segments are named a.fcs. The name is listed once, at its first place, and its
// entry ends up with the three channels of the later segment rather than the two of the earlier
// one.
TEST(JoConvert, SamplesOfTheSameNameShareOneEntry) {
    JoBuilder b;
    b.segment(channelPairs("a.fcs", {"FSC-A", "SSC-A"}));
    b.segment(channelPairs("b.fcs", {"FSC-A"}));
    b.segment(channelPairs("a.fcs", {"FSC-A", "SSC-A", "FL1-A"}));
    std::vector<double> progress;
    const JSONValue ws = convertToJSON(b.bytes, &progress);
    // Compared exactly, so a change to the arithmetic behind the steps can fail here through
    // rounding alone.
    EXPECT_EQ(progress, (std::vector<double>{0.05, 0.2, 0.4, 0.6, 0.9, 1.0}));
    EXPECT_EQ(strings(at(ws, {"fileNames"})), (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(at(ws, {"files", "a.fcs", "chans"}).ifArray()->size(), 3u);
    EXPECT_EQ(*at(ws, {"_convertedFrom"}).ifString(), "FlowJo .jo (旧 Mac バイナリ)");
    EXPECT_EQ(*at(ws, {"version"}).ifNumber(), 7);
    EXPECT_TRUE(at(ws, {"fcsFolder"}).isNull());
    ASSERT_EQ(at(ws, {"groups"}).ifArray()->size(), 1u);
    EXPECT_EQ(*at(ws, {"groups"}).ifArray()->front().member("name")->ifString(), "All Samples");
    // No page: the default layout.
    const JSONValue::Array& layouts = *at(ws, {"layouts"}).ifArray();
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(*layouts[0].member("id")->ifString(), "lay0");
    EXPECT_EQ(*layouts[0].member("paper")->ifString(), "794x1123");
    EXPECT_EQ(*at(ws, {"activeLayout"}).ifNumber(), 0);
}

// Takes the converted bytes through the decoder and the model instead of looking at raw JSON, so a
// missing or mistyped member that the model needs shows up here.
TEST(JoConvert, TheResultLoadsAsAWorkspace) {
    JoBuilder b;
    b.gate("Tpy4", "Box", "FSC-A", "SSC-A", {{1, 1}, {5, 1}, {5, 3}, {1, 3}});
    b.segment(channelPairs("a.fcs", {"FSC-A", "SSC-A"}));
    // The page names its population by gate name, "Box"; the loaded item must carry the gate's id,
    // jg0.
    FlowJoFixtures::joPage(b, {{.sample = "a.fcs", .population = "Box", .xChan = "FSC-A", .yChan = "SSC-A"}});
    const Workspace w = RiduCodec::decode(convert(b.bytes));
    const FlowWorkspace flow = FlowWorkspace::fromJSON(w);
    ASSERT_EQ(flow.files.count("a.fcs"), 1u);
    EXPECT_EQ(flow.files.at("a.fcs").gates.at("jg0").type, "rect");
    // Layouts and items are optional in the model, so their presence is asserted before they are
    // dereferenced.
    ASSERT_TRUE(w.layouts);
    ASSERT_EQ(w.layouts->size(), 1u);
    ASSERT_TRUE((*w.layouts)[0].items);
    ASSERT_EQ((*w.layouts)[0].items->size(), 1u);
    EXPECT_EQ((*w.layouts)[0].items->front().popId, "jg0");
}

}  // namespace
