// ctest-labels: flowjo
// Samples of a .jo file: the FCS keyword segments it keeps, found by their
// "$BYTEORD" keyword.

#include <gtest/gtest.h>

#include <filesystem>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"

namespace {

using namespace JoWorkspace;
using FlowJoFixtures::JoBuilder;
using Pairs = std::vector<std::pair<std::string, std::string>>;

const Pairs kTwoChannels = {{"$BYTEORD", "4,3,2,1"}, {"$PAR", "2"}, {"$P1N", "FSC-A"}, {"$P2N", "SSC-A"}};

Pairs with(Pairs base, const std::string& key, const std::string& value) {
    base.emplace_back(key, value);
    return base;
}

TEST(JoSamples, ASegmentBecomesASample) {
    JoBuilder b;
    b.zeros(10);
    const int64_t at = b.segment(with(kTwoChannels, "$FIL", "a.fcs"));
    b.zeros(10);
    const std::vector<JoSample> samples = readSamples(b.bytes);
    ASSERT_EQ(samples.size(), 1u);
    const JoSample& s = samples[0];
    EXPECT_EQ(s.name, "a.fcs");
    EXPECT_EQ(s.channels, (std::vector<std::string>{"FSC-A", "SSC-A"}));
    EXPECT_EQ(s.channelsS, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(s.keywords.at("$BYTEORD"), "4,3,2,1");
    EXPECT_EQ(s.textBegin, at);
    EXPECT_EQ(s.textEnd, b.pos() - 11);
}

TEST(JoSamples, NamesAndChannelsTable) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::string name;
        size_t channels;
    };
    const Case cases[] = {
        {"$FIL", with(kTwoChannels, "$FIL", "a.fcs"), "a.fcs", 2},
        {"$SRC when $FIL is empty", with(with(kTwoChannels, "$FIL", ""), "$SRC", "tube 3"), "tube 3", 2},
        {"neither: the ordinal", kTwoChannels, "Sample 1", 2},
        {"lower-case $par is not read", {{"$BYTEORD", "1,2"}, {"$par", "2"}, {"$P1N", "FSC-A"}, {"$FIL", "b"}}, "b", 0},
        {"$PAR with a space", {{"$BYTEORD", "1,2"}, {"$PAR", " 2"}, {"$P1N", "FSC-A"}, {"$FIL", "c"}}, "c", 0},
        {"$PAR beyond 4095", {{"$BYTEORD", "1,2"}, {"$PAR", "4096"}, {"$CYT", "cytometer"}, {"$FIL", "d"}}, "d", 0},
        {"$PAR with a sign", {{"$BYTEORD", "1,2"}, {"$PAR", "+1"}, {"$CYT", "cytometer"}, {"$FIL", "e"}}, "e", 1},
    };
    for (const Case& c : cases) {
        JoBuilder b;
        b.segment(c.pairs);
        const std::vector<JoSample> samples = readSamples(b.bytes);
        ASSERT_EQ(samples.size(), 1u) << c.what;
        EXPECT_EQ(samples[0].name, c.name) << c.what;
        EXPECT_EQ(samples[0].channels.size(), c.channels) << c.what;
        EXPECT_EQ(samples[0].channelsS.size(), c.channels) << c.what;
    }
}

TEST(JoSamples, OrdinalsCountEverySampleAndNamesMayRepeat) {
    JoBuilder b;
    b.segment(kTwoChannels);
    b.segment(with(kTwoChannels, "$FIL", "x.fcs"));
    b.segment(kTwoChannels);
    b.segment(with(kTwoChannels, "$FIL", "x.fcs"));
    const std::vector<JoSample> samples = readSamples(b.bytes);
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_EQ(samples[0].name, "Sample 1");
    EXPECT_EQ(samples[2].name, "Sample 3");
    EXPECT_EQ(samples[1].name, "x.fcs");
    EXPECT_EQ(samples[3].name, "x.fcs");
}

TEST(JoSamples, PrintableBytesBeforeTheSegmentAreNotKeywords) {
    JoBuilder b;
    b.u8(0).pascal(std::string(65, 'Q'));  // a Pascal string right before, no control byte between
    b.bytes.pop_back();
    b.raw("/$BYTEORD/1,2,3,4/$PAR/1/$P1N/FSC-A/$FIL/p.fcs/").u8(1);
    const std::vector<JoSample> samples = readSamples(b.bytes);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].name, "p.fcs");
    EXPECT_EQ(samples[0].keywords.size(), 4u);
    EXPECT_EQ(b.bytes[static_cast<size_t>(samples[0].textBegin)], '/');
}

TEST(JoSamples, KeywordPairsMayStartOneLater) {
    // A stray piece before the first keyword: pairs from the second piece on.
    JoBuilder b;
    b.u8(0).raw("/stray/$BYTEORD/1,2/$PAR/1/$P1N/FSC-A/$FIL/s.fcs/").u8(0);
    const std::vector<JoSample> samples = readSamples(b.bytes);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].name, "s.fcs");
}

TEST(JoSamples, OccurrencesThatAreNoSegment) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"preceded by a digit", std::string("\0", 1) + "/$PAR/1/$FIL/a/x9$BYTEORD/1,2,3,4/$P1N/FSC-A/" + '\0'},
        {"preceded by a letter", std::string("\0", 1) + "/$PAR/1/$FIL/a/xA$BYTEORD/1,2,3,4/$P1N/FSC-A/" + '\0'},
        {"shorter than 33 bytes", std::string("\0", 1) + "/$BYTEORD/1,2/$PAR/1/" + '\0'},
        {"at the very start", "$BYTEORD/1,2,3,4/$PAR/1/$P1N/FSC-A/$FIL/a.fcs/"},
        {"never a keyword", std::string("\0", 1) + "/$BYTEORDx/1,2,3,4/$PAR/1/$P1N/FSC-A/$FIL/a/" + '\0'},
    };
    for (const auto& c : cases) EXPECT_TRUE(readSamples("FlowJo" + c.bytes).empty()) << c.what;
}

// A run of n rejected "$BYTEORD" texts, then a segment.
std::string rejectedThenSample(int n, const std::string& name) {
    JoBuilder b;
    b.u8(0);
    for (int i = 0; i < n; ++i) b.raw("/$BYTEORDx");
    b.u8(0);
    b.segment(with(kTwoChannels, "$FIL", name));
    return b.bytes;
}

TEST(JoSamples, ManyRejectedOccurrencesInOneRunDoNotHideALaterSegment) {
    const std::vector<JoSample> samples = readSamples(rejectedThenSample(5000, "late.fcs"));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].name, "late.fcs");
}

TEST(JoSamples, AtMostOneHundredThousandOccurrencesAreExamined) {
    EXPECT_TRUE(readSamples(rejectedThenSample(100000, "too-late.fcs")).empty());
}

TEST(JoSamples, SegmentsOfRealFilesGiveTheirChannels) {
    const std::filesystem::path folder = std::filesystem::path(ORV_TESTDATA_DIR) / "fcs";
    const struct {
        const char* file;
        std::string name;
        size_t channels;
    } cases[] = {{"G11.fcs", "G11.fcs", 12}, {"3FITC_4PE_004.fcs", "3FITC-4PEB.004.fcs", 4}};
    for (const auto& c : cases) {
        const std::string text = FlowJoFixtures::fcsTextSegment(folder / c.file);
        ASSERT_FALSE(text.empty()) << "test data " << folder / c.file << " is missing or unreadable";
        JoBuilder b;
        b.zeros(3);
        b.segmentBytes(text);
        const std::vector<JoSample> samples = readSamples(b.bytes);
        ASSERT_EQ(samples.size(), 1u) << c.file;
        EXPECT_EQ(samples[0].name, c.name);
        ASSERT_EQ(samples[0].channels.size(), c.channels);
        // The same channel names as the FCS reader finds in the file itself.
        const ParsedFCSMeta meta = FCSParser::parseMeta(folder / c.file);
        for (const FCSChannel& ch : meta.channels)
            EXPECT_EQ(samples[0].channels[static_cast<size_t>(ch.idx)], ch.n) << c.file;
    }
}

}  // namespace
