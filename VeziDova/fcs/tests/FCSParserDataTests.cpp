// DATA decoding of the FCS reader: data types and widths, byte orders, range
// masks, logarithmic amplification, column selection and the timing counters.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "VeziDova/fcs/tests/FCSTestSupport.h"

namespace {

using namespace fcstest;
using Kind = FCSError::Kind;

// Values that every width and type can hold, with an odd count so nothing
// lines up with a block boundary by accident.
FCSFixture sampleFixture(char datatype, int bits, bool little, const std::string& version) {
    // Values are stored event by event, four to an event. Each is a whole number below 1024, so it
    // fits 16 bits, is exact as a float and passes the mask of range 1024 unchanged.
    FCSFixture f;
    f.version = version;
    f.datatype = datatype;
    f.bits = bits;
    f.littleEndian = little;
    f.params = params({"FSC-A", "SSC-A", "FL1-A", "Time"});
    for (auto& p : f.params) p.range = "1024";
    for (int e = 0; e < 1237; ++e)
        for (int j = 0; j < 4; ++j) f.values.push_back(static_cast<double>((e * 7 + j * 131) % 1024));
    return f;
}

TEST(FCSParserData, EveryTypeWidthAndByteOrderGivesTheSameColumns) {
    // One file is the yardstick for the other encodings. Checking event 5 of channel 2 (35 + 262 =
    // 297) ties it to the known input, so the later comparisons are not merely of the parser with
    // itself.
    const ParsedFCS reference = FCSParser::parse(SyntheticFCSWriter::write(sampleFixture('F', 32, true, "FCS3.1")));
    ASSERT_EQ(reference.data.size(), 4u);
    ASSERT_EQ(reference.data[0].size(), 1237u);
    EXPECT_EQ(reference.data[2][5], static_cast<float>((5 * 7 + 2 * 131) % 1024));
    struct Case {
        char type;
        int bits;
        const char* version;
    };
    const Case cases[] = {{'F', 32, "FCS2.0"}, {'F', 32, "FCS3.0"}, {'D', 64, "FCS3.1"}, {'D', 64, "FCS2.0"},
                          {'I', 16, "FCS2.0"}, {'I', 16, "FCS3.1"}, {'I', 32, "FCS3.0"}, {'I', 32, "FCS3.1"}};
    for (const Case& c : cases) {
        for (bool little : {true, false}) {
            const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(sampleFixture(c.type, c.bits, little, c.version)));
            EXPECT_EQ(p.data, reference.data) << c.type << c.bits << " " << c.version << (little ? " LE" : " BE");
            EXPECT_EQ(p.datatype, std::string(1, c.type));
            EXPECT_EQ(p.version, c.version);
        }
    }
}

TEST(FCSParserData, ByteOrderTexts) {
    // The three little-endian forms and their reverses, whatever the width;
    // anything else (a mixed order, an empty value) is refused.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"1,2,3,4", true}, {"1,2", true}, {"1,2,3,4,5,6,7,8", true}, {"4,3,2,1", false}, {"3,4,1,2", std::nullopt},
        {"2,1", false},    {"", std::nullopt},
    };
    for (const auto& [text, little] : cases) {
        // The data bytes are written in the order the text should mean, and byteord then sets the
        // keyword on its own, so a misread text yields wrong values. For refused texts the order
        // of the data does not matter.
        FCSFixture f = sampleFixture('F', 32, little.value_or(true), "FCS2.0");
        f.byteord = text;
        const std::string file = SyntheticFCSWriter::write(f);
        if (!little) {
            EXPECT_EQ(expectFCSError([&] { FCSParser::parse(file); }).kind(), FCSError::Kind::unsupportedByteOrder)
                << text;
            continue;
        }
        // The number of entries need not match the width: "2,1" stands beside 32-bit values here
        // and still means big-endian. Event 3 of channel 1 is 21 + 131 = 152.
        const ParsedFCS p = FCSParser::parse(file);
        EXPECT_EQ(p.data[1][3], static_cast<float>((3 * 7 + 131) % 1024)) << text;
    }
}

FCSFixture oneIntegerValue(int bits, double value, std::optional<std::string> range, bool little = true) {
    FCSFixture f;
    f.datatype = 'I';
    f.bits = bits;
    f.littleEndian = little;
    f.params = {Param{.name = "FL1-A", .range = range, .omitRange = !range}};
    f.values = {value};
    return f;
}

TEST(FCSParserData, IntegerRangeMasks) {
    struct Case {
        int bits;
        double stored;
        std::optional<std::string> range;
        float want;
    };
    // The mask keeps the low bits needed for the range rounded up to a power of two: 1000 needs 10
    // bits, so 0x3FF. Ranges that give no bits, or more than 32, keep the whole value. The last
    // case is 0x12345678 & 0x3FFFF = 0x5678 = 22136.
    const Case cases[] = {
        {16, 0xFC05, "1024", 5.0f},              // 0xFC05 & 0x3FF
        {16, 0xFC05, std::nullopt, 64517.0f},    // default 262144: mask 0x3FFFF, no effect on 16 bits
        {16, 0xFC05, "1000", 5.0f},              // rounded up to 10 bits
        {16, 0xFFFF, "1", 65535.0f},             // R 1: 0 bits, all bits kept
        {16, 0xFFFF, "0.5", 65535.0f},
        {16, 0xFFFF, "-4", 65535.0f},
        {16, 0xFFFF, "1e300", 65535.0f},
        {16, 0x1234, "2", 0.0f},                 // one bit
        {32, 4294967295.0, "1", 4294967296.0f},  // unsigned, no mask: the nearest float, not -1
        {32, 4294967295.0, "2147483648", 2147483647.0f},
        {32, 4294967295.0, "4294967296", 4294967296.0f},  // 32 bits: all set
        {32, 0x12345678, std::nullopt, static_cast<float>(0x12345678 & 0x3FFFF)},
    };
    for (const Case& c : cases) {
        // The bytes must be put in order before the mask is applied. Big-endian 0xFC05 read
        // unswapped on a little-endian machine is 0x05FC, and masking that would give 0x1FC
        // instead of 5.
        for (bool little : {true, false}) {
            const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(oneIntegerValue(c.bits, c.stored, c.range, little)));
            ASSERT_EQ(p.data.size(), 1u);
            EXPECT_EQ(p.data[0][0], c.want) << c.bits << " " << c.stored << " R " << c.range.value_or("(absent)");
        }
    }
}

// 2147483648 is 2^31 and takes 31 bits, one more takes all 32, and 1.5 rounds up to one bit. Zero,
// negative, infinite and NaN ranges leave the value unmasked.
TEST(FCSParserData, RangeMaskFunction) {
    const std::vector<double> pnR = {1024, 1000, 262144, 1, 0, -1, std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(), 2147483648.0, 2147483649.0, 1.5};
    const uint32_t want[] = {0x3FF, 0x3FF, 0x3FFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                             0xFFFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x1};
    for (size_t j = 0; j < pnR.size(); ++j) EXPECT_EQ(FCSParser::rangeMask(pnR, static_cast<int64_t>(j)), want[j]) << pnR[j];
    // An index outside the vector, on either side, gets the mask of the default range 262144 =
    // 2^18 rather than an unmasked value.
    EXPECT_EQ(FCSParser::rangeMask(pnR, 99), 0x3FFFFu);
    EXPECT_EQ(FCSParser::rangeMask(pnR, -1), 0x3FFFFu);
}

TEST(FCSParserData, FloatAndDoubleValuesAreStoredUnchanged) {
    const double inf = std::numeric_limits<double>::infinity();
    FCSFixture d;
    d.datatype = 'D';
    d.params = {Param{.name = "A", .range = "1"}};  // no mask for floating point
    // Doubles are narrowed to float: 1e300 is beyond the float range and becomes infinity, and
    // 1e-320 lies below the smallest float and becomes 0.
    d.values = {0.1, -2.5, 1e300, -inf, 1e-320, 123456789.123};
    const ParsedFCS pd = FCSParser::parse(SyntheticFCSWriter::write(d));
    EXPECT_EQ(pd.data[0], (std::vector<float>{0.1f, -2.5f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f, 123456789.123f}));

    FCSFixture f = d;
    f.datatype = 'F';
    // 1e-40 is a subnormal float; it would turn into 0 if decoding flushed subnormals to zero.
    f.values = {0.1, -2.5, 3e38, -inf, 1e-40};
    const ParsedFCS pf = FCSParser::parse(SyntheticFCSWriter::write(f));
    EXPECT_EQ(pf.data[0], (std::vector<float>{0.1f, -2.5f, 3e38f, -std::numeric_limits<float>::infinity(), 1e-40f}));

    f.values = {std::numeric_limits<double>::quiet_NaN()};
    EXPECT_TRUE(std::isnan(FCSParser::parse(SyntheticFCSWriter::write(f)).data[0][0]));
}

TEST(FCSParserData, LogarithmicAmplification) {
    struct Case {
        const char* ampl;
        const char* range;
        std::vector<double> stored;
        std::vector<float> want;
    };
    // The two numbers of ampl are decades and offset, and a stored value v becomes offset *
    // 10^(decades * v / range). So 512 of 1024 with "4,2" gives 2 * 10^2 = 200, and 50 of 100 with
    // "2,0.5" gives 0.5 * 10 = 5. An offset of 0 counts as 1; zero or negative decades leave the
    // value linear.
    const Case cases[] = {
        {"4,1", "1024", {512, 0, 768, 256, 1024}, {100.0f, 1.0f, 1000.0f, 10.0f, 1.0f}},  // 1024 is masked to 0
        {"4,0", "1024", {512, 0}, {100.0f, 1.0f}},
        {"4,2", "1024", {512}, {200.0f}},
        {"2,0.5", "100", {50}, {5.0f}},
        {"0,0", "1024", {512}, {512.0f}},
        {"4,1", nullptr, {512}, {512.0f}},  // no $PnR: linear
        {"-1,1", "1024", {512}, {512.0f}},
    };
    for (const Case& c : cases) {
        FCSFixture f;
        f.datatype = 'I';
        f.bits = 16;
        f.params = {Param{.name = "FL1-H", .range = c.range ? std::optional<std::string>(c.range) : std::nullopt,
                          .ampl = c.ampl, .omitRange = c.range == nullptr}};
        f.values = c.stored;
        const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
        ASSERT_EQ(p.data.size(), 1u);
        // The file has a single channel, so event e is stored value e. The power is computed in
        // floating point, hence a comparison that allows a few units in the last place.
        for (size_t e = 0; e < c.want.size(); ++e) EXPECT_FLOAT_EQ(p.data[0][e], c.want[e]) << c.ampl << " " << c.stored[e];
    }
    // Floating-point data are stored as meant: read linear, with the range
    // of $PnR, and the file is warned of.
    FCSFixture f;
    f.params = {Param{.name = "A", .range = "1024", .ampl = "4,1"}, Param{.name = "B", .range = "1024"}};
    f.values = {512, 512};
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
    EXPECT_EQ(p.data[0][0], 512.0f);
    EXPECT_EQ(p.data[1][0], 512.0f);
    EXPECT_EQ(p.channels[0].range, 1024.0);
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0].kind(), FCSWarning::Kind::logOnFloatData);
}

TEST(FCSParserData, DroppedChannelsLeaveNoColumnAndIdxKeepsTheFileNumber) {
    FCSFixture f = floatFixture({"FL1-A", "FL1-H", "FL2-A"}, 4);
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
    // par still counts the three parameters of the file, while channels and data hold only those
    // kept. FL1-H is dropped because its area channel FL1-A is there.
    EXPECT_EQ(p.par, 3);
    ASSERT_EQ(p.channels.size(), 2u);
    EXPECT_EQ(p.channels[0].n, "FL1-A");
    EXPECT_EQ(p.channels[0].idx, 0);
    EXPECT_EQ(p.channels[1].n, "FL2-A");
    EXPECT_EQ(p.channels[1].idx, 2);
    ASSERT_EQ(p.data.size(), 2u);
    // data[k] belongs to channels[k]: FL2-A's values are e * 10 + 2.
    EXPECT_EQ(p.data[1], (std::vector<float>{2, 12, 22, 32}));
    EXPECT_EQ(p.data[0], (std::vector<float>{0, 10, 20, 30}));

    const ParsedFCS forced = FCSParser::parse(SyntheticFCSWriter::write(f), {"FL1-H"});
    ASSERT_EQ(forced.data.size(), 3u);
    EXPECT_EQ(forced.data[1], (std::vector<float>{1, 11, 21, 31}));
}

TEST(FCSParserData, NoEventsGivesOneEmptyColumnPerKeptChannel) {
    // Type 'A' must read here as well: with no events there are no values to decode. The columns
    // still exist, so data[k] keeps matching channels[k].
    for (char type : {'F', 'A'}) {
        FCSFixture f = floatFixture({"FL1-A", "FL1-H", "FL2-A"}, 0);
        f.datatype = type;
        const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
        EXPECT_EQ(p.tot, 0);
        ASSERT_EQ(p.data.size(), 2u);
        EXPECT_TRUE(p.data[0].empty());
        EXPECT_TRUE(p.data[1].empty());
    }
}

TEST(FCSParserData, DataEndingAtTheLastByte) {
    // 2 parameters × 1000 float events starting at byte 1000: 9000 bytes.
    FCSFixture f = floatFixture({"FSC-A", "SSC-A"}, 1000);
    f.version = "FCS2.0";
    // Two channels of 1000 four-byte floats take 8000 bytes, so the rest of this first write is
    // what precedes the data. Padding that to 1000 bytes makes the data fill bytes 1000 to 8999,
    // which the two asserts confirm before the read.
    const auto textBytes = SyntheticFCSWriter::write(f).size() - 8000;
    f.dataPadding = 1000 - static_cast<int64_t>(textBytes);
    const std::string file = SyntheticFCSWriter::write(f);
    ASSERT_EQ(file.size(), 9000u);
    ASSERT_EQ(FCSParser::readText(file).datStart, 1000);
    const ParsedFCS p = FCSParser::parse(file);
    EXPECT_EQ(p.data[1][999], 9991.0f);
    // One byte less cuts into the last value. need() and have() are sizes in bytes, not offsets of
    // a last byte.
    const FCSError e = expectFCSError([&] { FCSParser::parse(file.substr(0, 8999)); });
    EXPECT_EQ(e.kind(), Kind::dataOutOfBounds);
    EXPECT_EQ(e.need(), 9000);
    EXPECT_EQ(e.have(), 8999);
}

TEST(FCSParserData, BytesAfterTheDataAreIgnored) {
    FCSFixture f = floatFixture({"FSC-A"}, 2);
    std::string file = SyntheticFCSWriter::write(f);
    // These bytes would make 25 more floats, each a NaN; the event count, not the file size, ends
    // the read.
    file += std::string(100, '\xFF');
    EXPECT_EQ(FCSParser::parse(file).data[0], (std::vector<float>{0, 10}));
}

TEST(FCSParserData, ResultCarriesTheHeaderFields) {
    FCSFixture f = floatFixture({"FSC-A", "FL1-A", "FL2-A"}, 2);
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}};
    f.date = "05-MAR-2021";
    f.extraKeywords = {{"CUSTOM", "x/y"}};
    f.escapeDelimiters = false;
    // With '|' as the delimiter, the slash in x/y is ordinary text and comes back as written
    // without any escaping.
    f.delimiter = '|';
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
    EXPECT_EQ(p.version, "FCS3.1");
    EXPECT_EQ(p.keywords.at("CUSTOM"), "x/y");
    EXPECT_EQ(p.keywords.at("$CYT"), "Orvanta Synthetic");
    EXPECT_EQ(p.spill, (Spillover{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}}));
    EXPECT_TRUE(p.dateTime.has_value());
    EXPECT_EQ(p.datatype, "F");
}

TEST(FCSParserData, NextDataChainsReadTheFirstDataSet) {
    FCSFixture first = floatFixture({"FSC-A"}, 2);
    FCSFixture second = floatFixture({"SSC-A", "FL1-A"}, 5);
    const std::string file = SyntheticFCSWriter::concatenate({first, second});
    const ParsedFCS p = FCSParser::parse(file);
    EXPECT_EQ(p.tot, 2);
    EXPECT_EQ(p.data[0], (std::vector<float>{0, 10}));
    const int64_t next = FCSParser::leadingInt(p.keywords.at("$NEXTDATA"));
    ASSERT_GT(next, 0);
    // The view begins at the byte $NEXTDATA names, so the second data set is parsed like a file of
    // its own, with offsets counted from its own start.
    const ParsedFCS q = FCSParser::parse(std::string_view(file).substr(static_cast<size_t>(next)));
    EXPECT_EQ(q.tot, 5);
    EXPECT_EQ(q.channels.size(), 2u);
}

// The counters are shared by all parses and add up until reset, so the exact comparisons here need
// that no other thread parses meanwhile.
TEST(FCSParserData, TimingCounters) {
    const std::string file = SyntheticFCSWriter::write(sampleFixture('I', 16, true, "FCS3.1"));
    FCSParser::resetTimings();
    const FCSParser::Timings zero = FCSParser::timings();
    EXPECT_EQ(zero.textParseSeconds, 0);
    EXPECT_EQ(zero.dataReadSeconds, 0);
    EXPECT_EQ(zero.tailSeconds, 0);
    FCSParser::parse(file);
    const FCSParser::Timings one = FCSParser::timings();
    FCSParser::parse(file);
    const FCSParser::Timings two = FCSParser::timings();
    EXPECT_GT(one.textParseSeconds + one.dataReadSeconds + one.tailSeconds, 0);
    // A single phase may be too short for the clock to register, so each is only asked not to
    // shrink, and just the sum must grow.
    EXPECT_GE(two.textParseSeconds, one.textParseSeconds);
    EXPECT_GE(two.dataReadSeconds, one.dataReadSeconds);
    EXPECT_GE(two.tailSeconds, one.tailSeconds);
    EXPECT_GT(two.textParseSeconds + two.dataReadSeconds + two.tailSeconds,
              one.textParseSeconds + one.dataReadSeconds + one.tailSeconds);
    // A failed read adds nothing.
    EXPECT_THROW(FCSParser::parse(file.substr(0, file.size() - 100)), FCSError);
    const FCSParser::Timings after = FCSParser::timings();
    EXPECT_EQ(after.textParseSeconds, two.textParseSeconds);
    EXPECT_EQ(after.dataReadSeconds, two.dataReadSeconds);
    EXPECT_EQ(after.tailSeconds, two.tailSeconds);
    FCSParser::resetTimings();
    const FCSParser::Timings reset = FCSParser::timings();
    EXPECT_EQ(reset.textParseSeconds + reset.dataReadSeconds + reset.tailSeconds, 0);
}

TEST(FCSParserData, ConcurrentReadsOfDifferentFiles) {
    std::vector<std::string> files;
    std::vector<ParsedFCS> serial;
    for (int i = 0; i < 8; ++i) {
        // Types repeat every three files and byte orders every two, so the first six files cover
        // each pairing once.
        const char type = "FDI"[i % 3];
        files.push_back(SyntheticFCSWriter::write(sampleFixture(type, type == 'I' ? 16 : 32, i % 2 == 0, "FCS3.1")));
        serial.push_back(FCSParser::parse(files.back()));
    }
    // Sized before the threads start, so no slot moves. Each thread writes only its own index and
    // the results are read after the joins, so no lock is needed.
    std::vector<std::optional<ParsedFCS>> parallel(files.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < files.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) parallel[i] = FCSParser::parse(files[i]);
            (void)FCSParser::timings();
        });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(parallel[i]->data, serial[i].data) << i;
}

// Only a final .fcs or .lmd is removed, in any mix of case: data.fcs.bak keeps its name, fcs
// without a dot is no ending, and .fcs alone leaves an empty string.
TEST(FCSNameTests, BaseName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Sample01.FCS", "Sample01"}, {"run.lmd", "run"},   {"data.fcs.bak", "data.fcs.bak"},
        {"a.Fcs", "a"},               {"a.fcsx", "a.fcsx"}, {".fcs", ""},
        {"fcs", "fcs"},               {"x.LMD", "x"},       {"日本.fcs", "日本"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(FCSName::baseName(name), want) << name;
}

}  // namespace
