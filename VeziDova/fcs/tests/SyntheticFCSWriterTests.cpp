// The compact scenario layout of the synthetic FCS writer: the bytes of the
// standard three-channel sample set, the edge cases of the layout, what the
// reader makes of it, and the inputs it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace {

using SyntheticFCSWriter::Channel;
using Rows = std::vector<std::vector<double>>;

const std::vector<Channel> kChannels = {{"FSC-A", 262144}, {"CD3-A", 262144}, {"CD8-A", 262144}};
const Rows kSpill = {{1, 0.05, 0.02}, {0.03, 1, 0.04}, {0.01, 0.02, 1}};

// The scenarios' standard sample: CD3-A low for the first half, high after.
Rows standardEvents() {
    Rows events;
    for (int i = 0; i < 200; ++i) {
        const double d = i / 200.0;
        events.push_back({d * 200000, d < 0.5 ? d * 100 : d * 200000 + 20000, d * 50000});
    }
    return events;
}

// The four HEADER offsets, as the reader of the layout sees them.
std::vector<std::string> headerFields(const std::string& file) {
    std::vector<std::string> out;
    for (size_t k = 0; k < 6; ++k) out.push_back(file.substr(10 + 8 * k, 8));
    return out;
}

TEST(SyntheticFCSWriter, StandardSampleSetHasItsExactBytes) {
    const std::string file = SyntheticFCSWriter::scenarioFile(kChannels, standardEvents(), kSpill);
    ASSERT_EQ(file.size(), 2678u);
    EXPECT_EQ(file.substr(0, 10), "FCS3.0    ");
    EXPECT_EQ(headerFields(file),
              (std::vector<std::string>{"      58", "     277", "     278", "    2677", "       0", "       0"}));
    EXPECT_EQ(file.substr(58, 220),
              "/$PAR/3/$TOT/200/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$P1N/FSC-A/$P2N/CD3-A/$P3N/CD8-A/$P1B/32/"
              "$P1R/262144/$P2B/32/$P2R/262144/$P3B/32/$P3R/262144/$SPILLOVER/3,FSC-A,CD3-A,CD8-A,1.0,0.05,0.02,"
              "0.03,1.0,0.04,0.01,0.02,1.0/");
    // Event 101, CD3-A: 0.505 × 200000 + 20000 as a little-endian float.
    const float expected = static_cast<float>(0.505 * 200000 + 20000);
    float stored = 0;
    std::memcpy(&stored, file.data() + 278 + (101 * 3 + 1) * 4, 4);
    EXPECT_EQ(stored, expected);
}

TEST(SyntheticFCSWriter, TheReaderGetsBackWhatWasWritten) {
    const Rows events = standardEvents();
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::scenarioFile(kChannels, events, kSpill));
    EXPECT_EQ(p.version, "FCS3.0");
    EXPECT_EQ(p.tot, 200);
    ASSERT_EQ(p.channels.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(p.channels[k].n, kChannels[k].name);
        EXPECT_EQ(p.channels[k].range, 262144);
        for (size_t e = 0; e < events.size(); ++e)
            ASSERT_EQ(p.data[k][e], static_cast<float>(events[e][k])) << "event " << e << " channel " << k;
    }
    ASSERT_TRUE(p.spill.has_value());
    EXPECT_EQ(p.spill->names, (std::vector<std::string>{"FSC-A", "CD3-A", "CD8-A"}));
    EXPECT_EQ(p.spill->mat, kSpill);

    // Entries without a short decimal form still read back as the same doubles.
    const Rows awkward = {{1, 1e-5, 0.1 + 0.2}, {-0.0625, 1, 123456789.5}, {1.0 / 3, 2e-300, 1}};
    const ParsedFCS q = FCSParser::parse(SyntheticFCSWriter::scenarioFile(kChannels, {}, awkward));
    ASSERT_TRUE(q.spill.has_value());
    EXPECT_EQ(q.spill->mat, awkward);
}

TEST(SyntheticFCSWriter, EdgesOfTheLayout) {
    // No events: DATA ends one byte before it begins and the file ends after TEXT.
    const std::string empty = SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}}, {});
    const std::string emptyText = "/$PAR/1/$TOT/0/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$P1N/FSC-A/$P1B/32/$P1R/1024/";
    EXPECT_EQ(empty.substr(58), emptyText);
    const auto begin = std::to_string(58 + emptyText.size());
    const auto end = std::to_string(58 + emptyText.size() - 1);
    EXPECT_EQ(headerFields(empty)[2], std::string(8 - begin.size(), ' ') + begin);
    EXPECT_EQ(headerFields(empty)[3], std::string(8 - end.size(), ' ') + end);

    // Ranges lose their fraction toward zero; without a matrix there is no
    // $SPILLOVER; ragged events are written value by value.
    const std::string ragged =
        SyntheticFCSWriter::scenarioFile({{"A", 1023.9}, {"B", -5.5}}, {{1, 2, 3}, {4}, {}});
    const std::string raggedText =
        "/$PAR/2/$TOT/3/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$P1N/A/$P2N/B/$P1B/32/$P1R/1023/$P2B/32/$P2R/-5/";
    EXPECT_EQ(ragged.substr(58, raggedText.size()), raggedText);
    EXPECT_EQ(ragged.size(), 58 + raggedText.size() + 4 * 4);

    // The matrix count is the channel count whatever the matrix holds.
    const std::string odd = SyntheticFCSWriter::scenarioFile({{"A", 1}, {"B", 1}}, {}, Rows{{2.5}});
    EXPECT_TRUE(odd.ends_with("/$SPILLOVER/2,A,B,2.5/")) << odd;
}

TEST(SyntheticFCSWriter, RefusesRangesAndSizesTheLayoutCannotHold) {
    for (double range : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 9.3e18}) {
        EXPECT_THROW(SyntheticFCSWriter::scenarioFile({{"A", range}}, {}), std::invalid_argument) << range;
    }
    // A file of 100,000,000 bytes needs a ninth digit in the HEADER; the
    // name stretches the smallest file to exactly that size.
    const size_t smallest = SyntheticFCSWriter::scenarioFile({{"", 1}}, {{1}, {2}}).size();
    std::vector<Channel> huge(1);
    huge[0].name.assign(100'000'000 - smallest, 'x');
    huge[0].range = 1;
    EXPECT_THROW(SyntheticFCSWriter::scenarioFile(huge, {{1}, {2}}), std::length_error);
    huge[0].name.pop_back();
    EXPECT_EQ(SyntheticFCSWriter::scenarioFile(huge, {{1}, {2}}).size(), 99'999'999u);
}

// The layouts of the general writer that instruments write around DATA, byte
// for byte: 24-bit values in both orders, zero bytes before the checksum, a
// stated end one past the events.
TEST(SyntheticFCSWriterLayouts, WidthsChecksumsAndEndsAreWrittenAsAsked) {
    SyntheticFCSWriter::FCSFixture f;
    f.datatype = 'I';
    f.bits = 24;
    f.params = {{.name = "A"}, {.name = "B", .valueBits = 8}};
    f.values = {0x123456, 0xAB};
    for (const bool little : {true, false}) {
        f.littleEndian = little;
        const std::string bytes = SyntheticFCSWriter::write(f);
        const FCSParser::HeaderInfo h = FCSParser::readText(bytes);
        EXPECT_EQ(h.kv.at("$P1B"), "24");
        EXPECT_EQ(h.kv.at("$P2B"), "8");
        const std::string data = bytes.substr(static_cast<size_t>(h.datStart), 4);
        EXPECT_EQ(data, little ? std::string("\x56\x34\x12\xAB") : std::string("\x12\x34\x56\xAB"));
        EXPECT_EQ(bytes.substr(bytes.size() - 8), "00000000");
        EXPECT_EQ(FCSParser::leadingInt(h.kv.at("$ENDDATA")), h.datStart + 3);
    }
    f.version = "FCS2.0";
    f.crcPadding = 127;
    f.crcText = "9E27A5DB";
    std::string bytes = SyntheticFCSWriter::write(f);
    const int64_t start = FCSParser::readText(bytes).datStart;
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), start + 4 + 127 + 8);
    EXPECT_EQ(bytes.substr(static_cast<size_t>(start) + 4, 127), std::string(127, '\0'));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), "9E27A5DB");
    f.version = "FCS3.1";
    f.crcPadding = 0;
    f.dataEndOnePast = true;
    bytes = SyntheticFCSWriter::write(f);
    const FCSParser::HeaderInfo h = FCSParser::readText(bytes);
    EXPECT_EQ(FCSParser::leadingInt(h.kv.at("$ENDDATA")), h.datStart + 4);
    EXPECT_EQ(h.headerDataEnd, h.datStart + 4);
    EXPECT_EQ(bytes.substr(static_cast<size_t>(h.datStart) + 4), "9E27A5DB");
}

}  // namespace
