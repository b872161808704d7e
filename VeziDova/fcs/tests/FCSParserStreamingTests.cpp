// The streaming full read (parseFileStreaming) against parse() of the same
// bytes: every data type, width and byte order, log amplification, dropped and
// forced channels, mapped windows that end inside and at the end of DATA, no
// events, the same errors, files cut short while they are read, the files
// it leaves to the whole-file read, and long files decoded by several
// workers at once.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <set>
#include <string>

#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "base/Dispatch.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using namespace fcstest;

void expectSameResult(const ParsedFCS& a, const ParsedFCS& b, const std::string& what) {
    EXPECT_EQ(a.version, b.version) << what;
    EXPECT_EQ(a.keywords, b.keywords) << what;
    EXPECT_EQ(a.par, b.par) << what;
    EXPECT_EQ(a.tot, b.tot) << what;
    EXPECT_EQ(a.channels, b.channels) << what;
    EXPECT_EQ(a.spill, b.spill) << what;
    EXPECT_EQ(a.datatype, b.datatype) << what;
    EXPECT_EQ(a.dateTime.has_value(), b.dateTime.has_value()) << what;
    ASSERT_EQ(a.data.size(), b.data.size()) << what;
    for (size_t k = 0; k < a.data.size(); ++k) {
        ASSERT_EQ(a.data[k].size(), b.data[k].size()) << what << " column " << k;
        // Bit for bit, NaNs included.
        for (size_t e = 0; e < a.data[k].size(); ++e)
            ASSERT_EQ(std::bit_cast<uint32_t>(a.data[k][e]), std::bit_cast<uint32_t>(b.data[k][e]))
                << what << " column " << k << " event " << e;
    }
}

class FCSParserStreaming : public ::testing::Test {
protected:
    fs::path save(const std::string& bytes) {
        return dir.write("f" + std::to_string(count++) + ".fcs", bytes);
    }

    void expectSame(const std::string& bytes, const std::string& what, const FCSForceKeep& keep = {}) {
        const ParsedFCS whole = FCSParser::parse(bytes, keep);
        const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(save(bytes), keep);
        ASSERT_TRUE(streamed.has_value()) << what;
        expectSameResult(*streamed, whole, what);
    }

    testsupport::ScratchDir dir{"fcs-stream"};
    int count = 0;
};

// Events of (e * 7 + j * 131) % 1024 and a few values no integer type holds.
FCSFixture fixture(char datatype, int bits, bool little, int64_t events, size_t channels) {
    FCSFixture f;
    f.version = datatype == 'F' ? "FCS3.1" : "FCS3.0";
    f.datatype = datatype;
    f.bits = bits;
    f.littleEndian = little;
    const char* names[] = {"FSC-A", "SSC-A", "FL1-A", "FL1-H", "FL2-A", "Time", "FL3-A", "FL4-A", "FL5-A"};
    for (size_t j = 0; j < channels; ++j) f.params.push_back(Param{.name = names[j % 9], .range = "1024"});
    f.eventCount = events;
    f.generator = [datatype](int64_t e, size_t j) {
        const double v = static_cast<double>((e * 7 + static_cast<int64_t>(j) * 131) % 1024);
        return datatype == 'I' ? v : v + 0.1;
    };
    return f;
}

TEST_F(FCSParserStreaming, EveryTypeWidthAndByteOrder) {
    struct Case {
        char type;
        int bits;
    };
    for (const Case c : {Case{'F', 32}, Case{'D', 64}, Case{'I', 16}, Case{'I', 32}}) {
        for (bool little : {true, false}) {
            // Each ends inside its one window; several windows are below.
            for (int64_t events : {int64_t{1}, int64_t{1237}, int64_t{70001}}) {
                expectSame(SyntheticFCSWriter::write(fixture(c.type, c.bits, little, events, 9)),
                           std::string(1, c.type) + std::to_string(c.bits) + (little ? " LE " : " BE ") +
                               std::to_string(events));
            }
        }
    }
}

TEST_F(FCSParserStreaming, WindowsEndingInsideAndAtTheEndOfData) {
    // 64 doubles of 8 bytes: a window holds 16384 events, so 32768 events
    // are exactly two windows, and one more starts a third.
    static_assert(FCSParser::kStreamingWindowBytes == 16384 * 64 * 8);
    for (int64_t events : {int64_t{32768}, int64_t{32769}})
        expectSame(SyntheticFCSWriter::write(fixture('D', 64, true, events, 64)), std::to_string(events) + " events");
    // Rows of 800,000 bytes: ten to a window, not a whole number of them.
    FCSFixture wide = fixture('D', 64, true, 3, 1);
    wide.params.assign(100000, Param{.name = "P"});
    for (size_t j = 0; j < wide.params.size(); ++j) wide.params[j].name = "P" + std::to_string(j);
    expectSame(SyntheticFCSWriter::write(wide), "wide rows");
}

// Windows split over four workers, each decoding its run of events into the
// columns' places: the columns are those of one thread, bit for bit, for
// every data type, byte order and mix of widths, with windows that end
// inside DATA and a last one shorter, for every column and for a few.
TEST_F(FCSParserStreaming, LongFilesSplitOverWorkersReadTheSameColumns) {
    base::setWorkerCount(4);
    struct Case {
        const char* name;
        char type;
        int bits;
        bool little;
        std::vector<int> widths;  // integer widths per channel; empty: the fixture's
    };
    const std::vector<Case> cases = {
        {"F32 LE", 'F', 32, true, {}},
        {"D64 BE", 'D', 64, false, {}},
        {"I16 BE", 'I', 16, false, {}},
        {"I32 LE", 'I', 32, true, {}},
        {"8, 16, 24 and 32 bits BE", 'I', 16, false, {8, 16, 24, 32, 8, 24, 16, 32, 8}},
    };
    // A few windows and a piece: every worker gets a run, the last ones short.
    constexpr int64_t kEvents = 3 * (int64_t{1} << 18) + 12345;
    for (const Case& c : cases) {
        FCSFixture f = fixture(c.type, c.bits, c.little, kEvents, 9);
        for (size_t j = 0; j < c.widths.size(); ++j) f.params[j].valueBits = c.widths[j];
        const std::string bytes = SyntheticFCSWriter::write(f);
        const fs::path p = save(bytes);
        const ParsedFCS whole = FCSParser::parse(bytes);
        const std::optional<ParsedFCS> split = FCSParser::parseFileStreaming(p, {}, nullptr, {}, 4);
        ASSERT_TRUE(split.has_value()) << c.name;
        expectSameResult(*split, whole, c.name);
        ASSERT_GE(whole.data.size(), 5u) << c.name;
        const std::set<int64_t> few = {1, 2, static_cast<int64_t>(whole.data.size()) - 1};
        const std::optional<ParsedFCS> some = FCSParser::parseFileStreaming(p, {}, &few, {}, 4);
        ASSERT_TRUE(some.has_value()) << c.name;
        for (int64_t k : few) {
            ASSERT_EQ(some->data[static_cast<size_t>(k)].size(), whole.data[static_cast<size_t>(k)].size()) << c.name;
            for (size_t e = 0; e < whole.data[static_cast<size_t>(k)].size(); ++e)
                ASSERT_EQ(std::bit_cast<uint32_t>(some->data[static_cast<size_t>(k)][e]),
                          std::bit_cast<uint32_t>(whole.data[static_cast<size_t>(k)][e]))
                    << c.name << " column " << k << " event " << e;
        }
        EXPECT_TRUE(some->data[0].empty()) << c.name << ": a column not asked for was decoded";
    }
    base::setWorkerCount(0);
}

TEST_F(FCSParserStreaming, LogAmplificationAndChannelSelection) {
    FCSFixture f;
    f.datatype = 'I';
    f.bits = 16;
    f.params = {Param{.name = "FL1-A", .range = "1024", .ampl = "4,1"}, Param{.name = "FL1-H", .range = "1024"},
                Param{.name = "FL2-A", .range = "1000"}, Param{.name = "Time"}};
    f.eventCount = 5000;
    f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 13 + static_cast<int64_t>(j)) % 65536); };
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.2, 1}}};
    f.date = "27-DEC-2026";
    f.btim = "10:11:12";
    const std::string bytes = SyntheticFCSWriter::write(f);
    expectSame(bytes, "dropped height channel");
    expectSame(bytes, "forced height channel", FCSForceKeep{"FL1-H"});
}

TEST_F(FCSParserStreaming, OnlyTheAskedColumnsAreDecoded) {
    for (char type : {'F', 'I', 'D'}) {
        const std::string bytes = SyntheticFCSWriter::write(fixture(type, type == 'D' ? 64 : 16, false, 4321, 9));
        const ParsedFCS whole = FCSParser::parse(bytes);
        const fs::path p = save(bytes);
        // Positions past the kept channels and negative ones are ignored.
        const std::set<int64_t> only = {0, 3, 5, -1, 99};
        const std::optional<ParsedFCS> some = FCSParser::parseFileStreaming(p, {}, &only);
        ASSERT_TRUE(some.has_value());
        ASSERT_EQ(some->data.size(), whole.data.size());
        EXPECT_EQ(some->channels, whole.channels);
        EXPECT_EQ(some->tot, whole.tot);
        for (size_t k = 0; k < whole.data.size(); ++k) {
            if (only.count(static_cast<int64_t>(k)))
                EXPECT_EQ(some->data[k], whole.data[k]) << type << " column " << k;
            else
                EXPECT_TRUE(some->data[k].empty()) << type << " column " << k;
        }
        const std::set<int64_t> none;
        const std::optional<ParsedFCS> empty = FCSParser::parseFileStreaming(p, {}, &none);
        ASSERT_TRUE(empty.has_value());
        for (const auto& column : empty->data) EXPECT_TRUE(column.empty());
    }
}

TEST_F(FCSParserStreaming, NoEventsAndPaddedSegments) {
    FCSFixture none = floatFixture({"FSC-A", "FL1-A"}, 0);
    expectSame(SyntheticFCSWriter::write(none), "no events");
    FCSFixture padded = floatFixture({"FSC-A", "FL1-A", "FL2-A"}, 999);
    padded.textOffsetPadding = 17;
    padded.dataPadding = 5;
    std::string bytes = SyntheticFCSWriter::write(padded);
    bytes.append(100, 'x');  // bytes after DATA are ignored
    expectSame(bytes, "padding");
    // DATA found through $BEGINDATA.
    FCSFixture far = floatFixture({"FSC-A", "FL1-A"}, 50);
    far.headerDataBegin = "0";
    far.headerDataEnd = "0";
    expectSame(SyntheticFCSWriter::write(far), "offsets from TEXT");
}

TEST_F(FCSParserStreaming, SameErrorsAsTheWholeFileRead) {
    FCSFixture shortData = floatFixture({"FSC-A", "FL1-A"}, 40);
    shortData.truncateTo = static_cast<int64_t>(SyntheticFCSWriter::write(shortData).size()) - 9;
    FCSFixture badType = floatFixture({"FSC-A"}, 4);
    badType.extraKeywords = {{"$DATATYPE", "A"}};
    FCSFixture badMode = floatFixture({"FSC-A"}, 4);
    badMode.mode = "H";
    for (const std::string& bytes :
         {SyntheticFCSWriter::write(shortData), SyntheticFCSWriter::write(badType), SyntheticFCSWriter::write(badMode)}) {
        const FCSError whole = expectFCSError([&] { FCSParser::parse(bytes); });
        const fs::path p = save(bytes);
        const FCSError streamed = expectFCSError([&] { FCSParser::parseFileStreaming(p); });
        EXPECT_EQ(streamed, whole);
    }
}

// A file cut short after a window of it has been mapped and before it is
// decoded: no crash, nothing read, and the whole-file read then gives the
// error a file of that length gives. In the first window, in the second, and
// a few bytes short inside the last page (which reads as zeros instead of
// faulting).
TEST_F(FCSParserStreaming, FileCutShortWhileItIsReadIsLeftToTheWholeFileRead) {
    const std::string bytes = SyntheticFCSWriter::write(fixture('D', 64, false, 40000, 64));
    // The HEADER's DATA end (inclusive).
    const int64_t dataEnd = std::stoll(bytes.substr(34, 8)) + 1;
    ASSERT_GE(dataEnd, 40000 * 64 * 8) << "the HEADER places DATA";
    struct Case {
        int mapping;  // cut after this many windows have been mapped
        int64_t length;
        const char* what;
    };
    for (const Case c : {Case{1, 20000, "first window, DATA begun"}, Case{1, 1000, "first window, TEXT only"},
                         Case{2, dataEnd / 2, "second window"}, Case{3, dataEnd - 5, "last page"}}) {
        const fs::path p = save(bytes);
        int mapped = 0;
        std::optional<ParsedFCS> streamed;
        ASSERT_NO_THROW(streamed = FCSParser::parseFileStreaming(p, {}, nullptr, [&] {
                            if (++mapped == c.mapping) fs::resize_file(p, static_cast<uintmax_t>(c.length));
                        })) << c.what;
        EXPECT_EQ(mapped, c.mapping) << c.what;
        EXPECT_FALSE(streamed.has_value()) << c.what;
        const FCSError whole = expectFCSError([&] { FCSParser::parse(bytes.substr(0, static_cast<size_t>(c.length))); });
        EXPECT_EQ(expectFCSError([&] { FCSParser::parseFile(p); }), whole) << c.what;
    }
}

// What the whole-file read must judge: a missing file, a folder, HEADERs that
// do not place TEXT inside the file. The caller then reads the file whole.
TEST_F(FCSParserStreaming, LeavesUnusableFilesToTheWholeFileRead) {
    EXPECT_FALSE(FCSParser::parseFileStreaming(dir.path() / "missing.fcs").has_value());
    EXPECT_FALSE(FCSParser::parseFileStreaming(dir.path()).has_value());
    EXPECT_FALSE(FCSParser::parseFileStreaming(save("FCS3.1")).has_value());
    FCSFixture past = floatFixture({"FSC-A"}, 2);
    past.headerTextEnd = "99999999";
    EXPECT_FALSE(FCSParser::parseFileStreaming(save(SyntheticFCSWriter::write(past))).has_value());
    FCSFixture zero = floatFixture({"FSC-A"}, 2);
    zero.headerTextBegin = "0";
    EXPECT_FALSE(FCSParser::parseFileStreaming(save(SyntheticFCSWriter::write(zero))).has_value());
}

}  // namespace
