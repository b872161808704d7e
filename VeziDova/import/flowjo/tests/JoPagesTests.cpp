// ctest-labels: flowjo
// Layout pages of a .jo file: the object index lines grouped into maps, the
// base position voted for by known contents, page names, and the graph and
// text records of each map.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/JoPagesDetail.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"

namespace {

using namespace JoWorkspace;
using FlowJoFixtures::JoBuilder;
using FlowJoFixtures::JoObject;
using FlowJoFixtures::joPage;

std::string indexLine(int64_t n, const std::string& hex, const std::string& label) {
    return std::to_string(n) + "\t0x" + hex + "\t" + label + "\r";
}

TEST(JoPages, IndexLinesFormMapsWhileTheirNumbersRise) {
    JoBuilder b;
    b.zeros(3);
    const int64_t first = b.pos();
    b.raw(indexLine(0, "000000", "Annotation Item 1")).raw(indexLine(120, "000078", "Annotation Item 2"));
    const int64_t second = b.pos();
    b.raw(indexLine(40, "000028", "Annotation Item 1"));
    b.raw(indexLine(122, "00007a", "lower-case hex is no index line"));
    b.raw(indexLine(123, "00007A", "a value unlike the number is none"));
    b.raw(std::string(30, '9') + "\t0x000001\tdigits beyond any number\r");
    b.raw(indexLine(41, "000029", "LE Text Box, contents: ok"));
    const std::vector<Map> maps = readMaps(b.bytes);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].position, first);
    EXPECT_EQ(maps[0].entries, (std::vector<MapEntry>{{0, "Annotation Item 1"}, {120, "Annotation Item 2"}}));
    EXPECT_EQ(maps[1].position, second);
    EXPECT_EQ(maps[1].entries, (std::vector<MapEntry>{{40, "Annotation Item 1"}, {41, "LE Text Box, contents: ok"}}));
}

TEST(JoPages, TheMostVotedBaseWinsAndTiesGoToTheSmaller) {
    const struct {
        std::vector<int64_t> votes;
        std::optional<int64_t> best;
    } cases[] = {
        {{}, std::nullopt}, {{7}, 7}, {{9, 3}, 3}, {{9, 3, 9}, 9}, {{5, 5, 2, 2, 8}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(bestVote(c.votes), c.best);
}

TEST(JoPages, TextBoxesVoteForTheirBase) {
    // Texts at 100 and 140 with offsets 10 and 50 agree on base 90; another
    // copy of the first text at 300 supports 290 once.
    std::string data(400, '.');
    data.replace(100, 5, "Alpha");
    data.replace(140, 4, "Beta");
    data.replace(300, 5, "Alpha");
    const std::vector<MapEntry> entries = {{10, "LE Text Box, contents: Alpha"},
                                           {50, "LE Text Box, contents: Beta"},
                                           {60, "LE Text Box, contents: x"}};
    EXPECT_EQ(baseFromTextBoxes(data, entries, 400, 0), 90);
    // The lower bound drops bases below it: only 290 is left.
    EXPECT_EQ(baseFromTextBoxes(data, entries, 400, 200), 290);
    // Two bases with one vote each: the smaller.
    data.replace(140, 4, "....");
    data.replace(220, 4, "Beta");
    EXPECT_EQ(baseFromTextBoxes(data, {{10, "LE Text Box, contents: Alpha"}, {50, "LE Text Box, contents: Beta"}},
                                260, 0),
              90);
    // A one-byte text casts no vote.
    EXPECT_EQ(baseFromTextBoxes(data, {{0, "LE Text Box, contents: A"}}, 400, 0), std::nullopt);
}

TEST(JoPages, SampleNamesDecideWhenNoTextVotes) {
    std::string data(200, '.');
    data.replace(50, 6, "s1.fcs");
    data[56] = '\r';
    data.replace(120, 6, "s1.fcs");
    data[126] = '\r';
    const std::vector<MapEntry> entries = {{0, "Annotation Item 1"}, {70, "Annotation Item 2"}};
    EXPECT_EQ(baseFromSampleNames(data, entries, 200, {"s1.fcs", "ab"}, 0), 50);
    // No object entries: no votes at all.
    EXPECT_EQ(baseFromSampleNames(data, {{0, "LE Text Box, contents: hi"}}, 200, {"s1.fcs"}, 0), std::nullopt);
}

TEST(JoPages, TooManyVotesLeaveTheMapWithoutABase) {
    // 5000 objects and 4000 name lines would cast twenty million votes.
    std::string data;
    for (int i = 0; i < 4000; ++i) data += "abc\r";
    std::vector<MapEntry> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back({i, "Annotation Item"});
    const SampleNameLines names(NameSet{"abc"});
    const Vote vote = voteSampleNames(data, entries, static_cast<int64_t>(data.size()), names, 0);
    EXPECT_TRUE(vote.overflow);
    EXPECT_FALSE(vote.base);
    // Well below the cap the same lines give a base.
    entries.resize(10);
    EXPECT_EQ(voteSampleNames(data, entries, static_cast<int64_t>(data.size()), names, 0).base, 0);
}

TEST(JoPages, LayoutNameRecords) {
    JoBuilder b;
    b.layoutName("Page One");
    b.u8(0).u8('3').u8(0).u8(17).raw("Kind 17\t");     // kind byte above 16
    b.u8(0).u8('3').u8(0).u8(2).raw("--\t");           // no letter or digit
    b.u8(0).u8('3').u8(0).u8(2).raw(std::string(61, 'n')).raw("\t");  // 61 bytes
    b.u8(0).u8('3').u8(0).u8(2).raw("A\t");            // one byte
    b.u8(0).u8('3').u8(0).u8(0).raw("Z9\t").zeros(8);
    const auto names = readLayoutNames(b.bytes);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].second, "Page One");
    EXPECT_EQ(names[1].second, "Z9");
}

const ChannelSet kChannels = {"FSC-A", "SSC-A", "FL1-A"};

TEST(JoPages, GraphRecordsTable) {
    struct Case {
        const char* what;
        std::function<void(JoBuilder&)> body;
        std::string x, y;
        bool pseudo;
    };
    const Case cases[] = {
        {"two channels 3 bytes apart", [](JoBuilder& b) { b.pascal("<FSC-A>").zeros(3).pascal("<SSC-A>"); }, "FSC-A",
         "SSC-A", false},
        {"one channel", [](JoBuilder& b) { b.pascal("<FL1-A>").zeros(20); }, "FL1-A", "", false},
        {"17 bytes apart, then a pair",
         [](JoBuilder& b) { b.pascal("FSC-A").zeros(17).pascal("SSC-A").zeros(2).pascal("FL1-A"); }, "SSC-A", "FL1-A",
         false},
        {"pseudocolour", [](JoBuilder& b) { b.pascal("FSC-A").pascal("SSC-A").raw("<PolyChromaticPlot"); }, "FSC-A",
         "SSC-A", true},
        {"no channel at all", [](JoBuilder& b) { b.pascal("Comment").zeros(4); }, "", "", false},
    };
    for (const Case& c : cases) {
        JoBuilder b;
        const int64_t s = b.pos();
        b.raw("T2dgLymphs/CD4\r").rect(10, 20, 200, 150);
        c.body(b);
        b.zeros(4);
        const std::optional<JoLayoutItem> item =
            readLayoutItem(b.bytes, s, "T2dg", b.pos(), "s.fcs", std::nullopt, kChannels);
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->population, "Lymphs/CD4") << c.what;
        EXPECT_EQ(item->rect, (Rect{10, 20, 200, 150})) << c.what;
        EXPECT_EQ(item->xChan, c.x) << c.what;
        EXPECT_EQ(item->yChan, c.y) << c.what;
        EXPECT_EQ(item->pseudocolor, c.pseudo) << c.what;
        EXPECT_EQ(item->sample, "s.fcs");
    }
}

TEST(JoPages, RecordsWithoutAUsableFrameAreNoItems) {
    for (const auto& [w, h] : std::vector<std::pair<int16_t, int16_t>>{{0, 10}, {10, -5}, {20000, 10}}) {
        JoBuilder b;
        b.raw("T2dgX\r").rect(0, 0, w, h).pascal("FSC-A");
        EXPECT_FALSE(readLayoutItem(b.bytes, 6, "T2dg", b.pos(), "", std::nullopt, kChannels)) << w << "x" << h;
    }
    JoBuilder cut;
    cut.raw("T2dgX\r").u16(0);
    EXPECT_FALSE(readLayoutItem(cut.bytes, 6, "T2dg", cut.pos(), "", std::nullopt, kChannels));
}

TEST(JoPages, TextRecords) {
    JoBuilder b;
    const int64_t s = b.pos();
    b.raw("TtxtText\r").rect(5, 5, 80, 20).u16(12).zeros(14).pascal("Helvetica").zeros(3);
    b.u8(12);
    const int64_t t = b.pos();
    b.raw("first\rsecond").zeros(4);
    std::optional<JoLayoutItem> item = readLayoutItem(b.bytes, s, "Ttxt", b.pos(), "", t, kChannels);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "first\nsecond");
    EXPECT_EQ(item->fontSize, 12);
    EXPECT_EQ(item->xChan, "");
    // No text position, or a zero length byte: no item.
    EXPECT_FALSE(readLayoutItem(b.bytes, s, "Ttxt", b.pos(), "", std::nullopt, kChannels));
    b.bytes[static_cast<size_t>(t - 1)] = 0;
    EXPECT_FALSE(readLayoutItem(b.bytes, s, "Ttxt", b.pos(), "", t, kChannels));
}

TEST(JoPages, FontSizeSixteenBytesBeforeAFontName) {
    const struct {
        uint16_t size;
        double found;
    } cases[] = {{12, 12}, {600, 0}, {0, 0}, {500, 500}};
    for (const auto& c : cases) {
        JoBuilder b(false);
        b.u16(c.size).zeros(14).pascal("Helvetica").zeros(2);
        EXPECT_EQ(fontSizeNear(b.bytes, 0, b.pos()), c.found) << c.size;
    }
}

TEST(JoPages, SampleNameOfTheNearestLine) {
    JoBuilder b(false);
    b.raw("own\rb.fcs\r").raw(std::string(300, 'x')).raw("\ra.fcs\rnot a sample\r");
    const int64_t s = b.pos();
    b.raw("T2dg");
    EXPECT_EQ(sampleNameBefore(b.bytes, s, 0, {"a.fcs", "b.fcs"}), "a.fcs");
    EXPECT_EQ(sampleNameBefore(b.bytes, s, 0, {"b.fcs"}), "b.fcs");
    EXPECT_EQ(sampleNameBefore(b.bytes, s, 0, {"own"}), "own");
    // More than 64 lines away: not looked at.
    JoBuilder far(false);
    far.raw("a.fcs\r");
    for (int i = 0; i < 64; ++i) far.raw("line\r");
    EXPECT_EQ(sampleNameBefore(far.bytes, far.pos(), 0, {"a.fcs"}), std::nullopt);
    EXPECT_EQ(sampleNameBefore(far.bytes, far.pos() - 5, 0, {"a.fcs"}), "a.fcs");
}

TEST(JoPages, PagesFromObjectsAndTheirIndex) {
    JoBuilder b;
    b.segment({{"$BYTEORD", "1,2,3,4"}, {"$PAR", "2"}, {"$P1N", "FSC-A"}, {"$P2N", "SSC-A"}, {"$FIL", "s1.fcs"}});
    const std::vector<JoSample> samples = readSamples(b.bytes);
    joPage(b,
           {{.sample = "s1.fcs", .population = "Lymphs", .x = 0, .y = 0, .xChan = "FSC-A", .yChan = "SSC-A"},
            {.text = true, .x = 10, .y = 220, .w = 80, .h = 20, .body = "Hello there"},
            {.sample = "s1.fcs", .population = "", .x = 200, .y = 0, .xChan = "FSC-A"}},
           "Overview");
    // A map of text boxes only is no page.
    b.raw(indexLine(0, "000000", "LE Text Box, contents: lonely"));
    const std::vector<JoPage> pages = readPages(b.bytes, samples, channelNameSet(samples));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].name, "Overview");
    ASSERT_EQ(pages[0].items.size(), 3u);
    EXPECT_EQ(pages[0].items[0].kind, "T2dg");
    EXPECT_EQ(pages[0].items[0].sample, "s1.fcs");
    EXPECT_EQ(pages[0].items[0].yChan, "SSC-A");
    EXPECT_EQ(pages[0].items[1].kind, "Ttxt");
    EXPECT_EQ(pages[0].items[1].text, "Hello there");
    EXPECT_EQ(pages[0].items[2].xChan, "FSC-A");
    EXPECT_EQ(pages[0].items[2].yChan, "");
}

TEST(JoPages, ANameRecordAfterTheBaseNamesNoPage) {
    JoBuilder b;
    b.segment({{"$BYTEORD", "1,2,3,4"}, {"$PAR", "1"}, {"$P1N", "FSC-A"}, {"$FIL", "s1.fcs"}});
    const std::vector<JoSample> samples = readSamples(b.bytes);
    const int64_t base = joPage(b, {{.sample = "s1.fcs", .xChan = "FSC-A"}});
    b.layoutName("Later");
    const std::vector<JoPage> pages = readPages(b.bytes, samples, channelNameSet(samples));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(pages[0].name);
    EXPECT_GT(base, 0);
}

TEST(JoPages, AnObjectEndsAtItsMap) {
    // The second entry's offset points far past the map: the first object may
    // not reach beyond the map's own position, so the graph record written
    // after the map is not part of it.
    JoBuilder b;
    b.segment({{"$BYTEORD", "1,2,3,4"}, {"$PAR", "1"}, {"$P1N", "FSC-A"}, {"$FIL", "s1.fcs"}});
    const std::vector<JoSample> samples = readSamples(b.bytes);
    b.zeros(8);
    const int64_t base = b.pos();
    b.raw("s1.fcs\r").zeros(8);
    const int64_t mapAt = b.pos();
    const int64_t far = 4000;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06llX", static_cast<unsigned long long>(far));
    b.raw(indexLine(0, "000000", "Annotation Item 1")).raw(indexLine(far, hex, "Annotation Item 2"));
    b.raw("T2dgBeyond\r").rect(0, 0, 50, 50).pascal("FSC-A").zeros(4000);
    const std::vector<MapEntry> entries = readMaps(b.bytes).back().entries;
    EXPECT_TRUE(readLayoutItems(b.bytes, entries, base, mapAt, {"s1.fcs"}, channelNameSet(samples)).empty());
    EXPECT_TRUE(readPages(b.bytes, samples, channelNameSet(samples)).empty());
}

TEST(JoPages, TwoTagsInOneObjectGiveTwoItems) {
    JoBuilder b;
    const int64_t f = b.pos();
    b.raw("s1.fcs\r");
    b.raw("T2dgA\r").rect(0, 0, 10, 10).pascal("FSC-A").zeros(20);
    b.raw("T2dgB\r").rect(0, 0, 20, 20).pascal("SSC-A").pascal("FSC-A");
    const int64_t g = b.pos();
    b.pascal("FL1-A");  // past the object's end
    const std::vector<JoLayoutItem> items =
        readLayoutItems(b.bytes, {{0, "Annotation Item 1"}}, f, g, {"s1.fcs"}, kChannels);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].population, "A");
    EXPECT_EQ(items[0].xChan, "FSC-A");
    EXPECT_EQ(items[0].yChan, "");
    EXPECT_EQ(items[1].population, "B");
    EXPECT_EQ(items[1].xChan, "SSC-A");
    EXPECT_EQ(items[1].yChan, "FSC-A");
    EXPECT_EQ(items[1].sample, "s1.fcs");
}

}  // namespace
