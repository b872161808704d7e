// Files written by real instruments. The expected values were read from the
// files by hand (a few lines of Python struct unpacking following the byte
// layout, masks and log rule), not by this reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "base/FileIO.h"
#include "testsupport/StrictTests.h"

namespace {

using namespace fcstest;
namespace fs = std::filesystem;

fs::path testFile(const char* name) { return testsupport::testDataDir() / "fcs" / name; }

#define REQUIRE_TESTDATA(name)                                                                             \
    ORV_REQUIRE(fs::exists(testFile(name)), "test data " + testFile(name).string() +                       \
                                                " is missing (real-world files: ../shared/testdata beside " \
                                                "the clone, or -DORV_TESTDATA_DIR)")

struct Expected {
    const char* file;
    const char* version;
    int64_t par, tot;
    std::string datatype;
    std::vector<std::string> kept;  // short names of the kept channels
    std::vector<int64_t> idx;
    // Events 0, 1, 2 and the last one, kept channels in order.
    std::vector<std::vector<float>> rows;
    bool logColumns[12];  // compared to 4 ULP instead of exactly
};

const std::vector<Expected>& expectations() {
    static const std::vector<Expected> all = {
        {"3FITC_4PE_004.fcs", "FCS2.0", 4, 94569, "I",
         {"FSC-H", "SSC-H", "FL1-H", "FL2-H"},
         {0, 1, 2, 3},
         {{234.0f, 58.0f, 339.8208312988281f, 79.86265563964844f},
          {503.0f, 239.0f, 13.215808868408203f, 248.04544067382812f},
          {511.0f, 542.0f, 15.538398742675781f, 5.048065662384033f},
          {320.0f, 62.0f, 3.924189805984497f, 2.916377544403076f}},
         {false, false, true, true}},
        {"G11.fcs", "FCS3.1", 12, 5785, "F",
         {"Time", "FSC-A", "SSC-A", "BL1-A", "YL2-A", "VL1-A", "FSC-H", "SSC-H", "FSC-W", "SSC-W"},
         {0, 1, 2, 3, 4, 5, 6, 7, 9, 10},
         {{14.0f, 134698.0f, 279149.0f, 940.0f, 1953.0f, 1113.0f, 123252.0f, 261916.0f, 43.0f, 70.0f},
          {15.0f, 478523.0f, 878510.0f, 39886.0f, 361.0f, 114.0f, 374714.0f, 676818.0f, 88.0f, 91.0f},
          {17.0f, 170379.0f, 345035.0f, 585.0f, 1077.0f, 2052.0f, 158329.0f, 311289.0f, 47.0f, 73.0f},
          {13659.0f, 215573.0f, 490407.0f, 1223.0f, 1597.0f, 3096.0f, 197038.0f, 435826.0f, 51.0f, 77.0f}},
         {}},
        {"data1.fcs", "FCS2.0", 8, 13367, "I",
         {"FSC-H", "SSC-H", "FL1-H", "FL3-H", "FL2-A", "FL4-H", "Time"},
         {0, 1, 2, 4, 5, 6, 7},
         {{323.0f, 218.0f, 7.233941555023193f, 11.03999137878418f, 5.0f, 5.186134338378906f, 0.0f},
          {70.0f, 43.0f, 36.51741409301758f, 170.0077667236328f, 0.0f, 4.293510437011719f, 0.0f},
          {259.0f, 208.0f, 2.480454444885254f, 3.0232129096984863f, 0.0f, 8.582103729248047f, 0.0f},
          {244.0f, 70.0f, 1.43301260471344f, 1.2188141345977783f, 0.0f, 6.042963981628418f, 174.0f}},
         {false, false, true, true, false, true, false}},
        // Two data sets chained through $NEXTDATA: the first is read.
        {"coulter.lmd", "FCS2.0", 8, 18110, "I",
         {"FS Lin", "SS Lin", "FL1 Log", "FL2 Log", "FL1 Lin", "FL2 Lin", "FL3 Lin", "FL3 Log"},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {{59.0f, 128.0f, 0.10239999741315842f, 0.31519636511802673f, 0.0f, 0.0f, 10.0f, 10.057439804077148f},
          {251.0f, 369.0f, 0.13532988727092743f, 1.6793596744537354f, 0.0f, 1.0f, 57.0f, 56.5571403503418f},
          {160.0f, 298.0f, 0.1548771858215332f, 0.8947592973709106f, 0.0f, 0.0f, 28.0f, 28.04141616821289f},
          {67.0f, 186.0f, 0.10239999741315842f, 0.5706813931465149f, 0.0f, 0.0f, 17.0f, 17.408794403076172f}},
         {false, false, true, true, false, false, false, true}},
    };
    return all;
}

TEST(FCSRealFiles, ReadWithChannelsCountsAndEvents) {
    for (const Expected& x : expectations()) {
        SCOPED_TRACE(x.file);
        REQUIRE_TESTDATA(x.file);
        const ParsedFCS p = FCSParser::parseFile(testFile(x.file));
        EXPECT_EQ(p.version, x.version);
        EXPECT_EQ(p.par, x.par);
        EXPECT_EQ(p.tot, x.tot);
        EXPECT_EQ(p.datatype, x.datatype);
        ASSERT_EQ(p.channels.size(), x.kept.size());
        ASSERT_EQ(p.data.size(), x.kept.size());
        for (size_t k = 0; k < x.kept.size(); ++k) {
            EXPECT_EQ(p.channels[k].n, x.kept[k]);
            EXPECT_EQ(p.channels[k].idx, x.idx[k]);
            ASSERT_EQ(p.data[k].size(), static_cast<size_t>(x.tot));
        }
        const size_t rows[] = {0, 1, 2, static_cast<size_t>(x.tot - 1)};
        for (size_t r = 0; r < 4; ++r) {
            for (size_t k = 0; k < x.kept.size(); ++k) {
                const float got = p.data[k][rows[r]];
                if (x.logColumns[k])
                    EXPECT_FLOAT_EQ(got, x.rows[r][k]) << "event " << rows[r] << " channel " << x.kept[k];
                else
                    EXPECT_EQ(got, x.rows[r][k]) << "event " << rows[r] << " channel " << x.kept[k];
            }
        }
        // The header-only read agrees and reads no events.
        const ParsedFCSMeta m = FCSParser::parseMeta(testFile(x.file));
        EXPECT_EQ(m.channels, p.channels);
        EXPECT_EQ(m.tot, p.tot);
        EXPECT_EQ(m.keywords, p.keywords);
        // Read a run at a time, straight into the columns: the same result.
        const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(testFile(x.file));
        ASSERT_TRUE(streamed.has_value());
        EXPECT_EQ(streamed->channels, p.channels);
        EXPECT_EQ(streamed->keywords, p.keywords);
        EXPECT_EQ(streamed->tot, p.tot);
        EXPECT_EQ(streamed->data, p.data);
    }
}

TEST(FCSRealFiles, LabelsRangesSpilloverAndDates) {
    REQUIRE_TESTDATA("G11.fcs");
    const ParsedFCSMeta g = FCSParser::parseMeta(testFile("G11.fcs"));
    // $P4N 'BL1-A' with $P4S 'GFP-A'.
    EXPECT_EQ(g.channels[3].name, "GFP");
    EXPECT_EQ(g.channels[3].full, "GFP-A :: BL1-A");
    EXPECT_EQ(g.channels[0].range, 67108864.0);
    // The stain of VL1-A is UTF-8 in the file ("Alexa Fluor™ 405-A"); the
    // reader takes every byte as one ISO 8859-1 character.
    EXPECT_EQ(g.channels[5].s, "Alexa Fluor\xC3\xA2\xC2\x84\xC2\xA2 405-A");
    ASSERT_TRUE(g.spill.has_value());
    EXPECT_EQ(g.spill->names, (std::vector<std::string>{"BL1-A", "YL2-A", "VL1-A", "VL1-H", "VL1-W"}));
    ASSERT_EQ(g.spill->mat.size(), 5u);
    for (size_t r = 0; r < 5; ++r)
        for (size_t c = 0; c < 5; ++c) EXPECT_EQ(g.spill->mat[r][c], r == c ? 1.0 : 0.0);
    EXPECT_TRUE(g.dateTime.has_value());

    REQUIRE_TESTDATA("coulter.lmd");
    const ParsedFCSMeta c = FCSParser::parseMeta(testFile("coulter.lmd"));
    // $P3E ' 4.0,0.1024' with $P3R '1024'.
    EXPECT_DOUBLE_EQ(c.channels[2].range, 1024.0);
    EXPECT_EQ(c.channels[0].range, 1024.0);
    EXPECT_FALSE(c.spill.has_value());
}

// Three files with a 32-bit time parameter among 16-bit ones (which FCS 3.x
// allows), two of them with HEADER offsets that disagree with TEXT. Each
// value is read with its own width (numpy holds the values to the bytes in
// the reader's numpy tests); the HEADER that does not fit $TOT is named, and
// so are the 74 bytes of other text the two carry after DATA and the
// spillover detector that none of the three files' channels is.
TEST(FCSRealFiles, MixedIntegerWidthsAreReadAndDisagreeingOffsetsNamed) {
    const std::pair<const char*, std::vector<FCSWarning::Kind>> files[] = {
        {"variable_int_example.fcs", {FCSWarning::Kind::spilloverNameUnknown}},
        {"data_start_offset_discrepancy_example.fcs",
         {FCSWarning::Kind::spilloverNameUnknown, FCSWarning::Kind::dataOffsetsDisagree,
          FCSWarning::Kind::unexplainedTrailingBytes}},
        {"data_stop_offset_discrepancy_example.fcs",
         {FCSWarning::Kind::spilloverNameUnknown, FCSWarning::Kind::dataOffsetsDisagree,
          FCSWarning::Kind::unexplainedTrailingBytes}},
    };
    std::optional<std::vector<base::FloatColumn>> first;
    for (const auto& [name, warnings] : files) {
        SCOPED_TRACE(name);
        REQUIRE_TESTDATA(name);
        const ParsedFCS p = FCSParser::parseFile(testFile(name));
        EXPECT_EQ(p.par, 26);
        EXPECT_EQ(p.tot, 2);
        std::vector<FCSWarning::Kind> got;
        for (const FCSWarning& w : p.warnings) got.push_back(w.kind());
        EXPECT_EQ(got, warnings);
        ASSERT_EQ(p.channels.back().n, "Time");
        EXPECT_EQ(p.channels.back().bits, 32);
        // The three files hold the same two events.
        if (!first) first = p.data;
        EXPECT_EQ(p.data, *first);
        EXPECT_EQ(FCSParser::parseMeta(testFile(name)).warnings, p.warnings);
        const ParsedFCSMeta m = FCSParser::parseMetaFromData(base::readFile(testFile(name)).value());
        EXPECT_EQ(m.channels.front().n, "FSC LogH");
        // Its SPILL names a third detector 'xxxxxxxxxxxxxxxxxxxxxxxxxxxx'
        // where the channel is 'xxxxxxxxxxxxxx (710/40) LogH': not used.
        EXPECT_FALSE(m.spill.has_value());
        EXPECT_FALSE(p.spill.has_value());
    }
}

}  // namespace
