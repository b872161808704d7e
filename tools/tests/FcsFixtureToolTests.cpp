// ctest-labels: shell fcs
// ctest-tools: fcs-fixture
// Runs fcs-fixture: the fixed sample of the scenario fixtures byte for byte
// and read back, the other layouts (integer widths, byte orders, CRCs, data
// sets) checked in their bytes and read back by the program's reader, and the
// descriptions it refuses.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

// Writes JSON descriptions, has fcs-fixture turn them into FCS files, and checks those files in
// two ways. The bytes are read here with word and dataBegin, without the program's reader, so that
// a mistake shared by writer and reader cannot hide. FCSParser then reads the same bytes, and its
// events and warnings are compared with the description. Descriptions that cannot be written must
// end with 1, a message naming the problem, and no output file.
const fs::path kTool = testsupport::toolPath("fcs-fixture");

class FcsFixtureTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
};

// Builds 200 events of three channels by formula. With d = i / 200, event 150 has d = 0.75 and so
// the values 150000, 170000 and 37500; the second channel jumps from a low to a high group at d =
// 0.5.
std::string fixedSetSpec() {
    std::string events;
    for (int i = 0; i < 200; ++i) {
        const double d = i / 200.0;
        char row[128];
        // Seventeen significant digits bring a double back unchanged, which a byte-for-byte sample
        // relies on. The comma goes before every row but the first, as JSON allows none at the
        // end.
        std::snprintf(row, sizeof row, "%s[%.17g,%.17g,%.17g]", i ? "," : "", d * 200000,
                      d < 0.5 ? d * 100 : d * 200000 + 20000, d * 50000);
        events += row;
    }
    return R"({"channels":[{"name":"FSC-A","range":262144},{"name":"CD3-A","range":262144},)"
           R"({"name":"CD8-A","range":262144}],"events":[)" +
           events + R"(],"spillover":[[1,0.05,0.02],[0.03,1,0.04],[0.01,0.02,1]]})";
}

TEST_F(FcsFixtureTool, FixedSampleByteForByte) {
    write(dir / "spec.json", fixedSetSpec());
    const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "A.fcs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const auto bytes = base::readFile(dir / "A.fcs");
    ASSERT_TRUE(bytes);
    // The DATA segment runs from 278 to 2677, both included, which is 2400 bytes: 200 events of 3
    // channels at 4 bytes. The file ends right there, with nothing after DATA.
    ASSERT_EQ(bytes->size(), 2678u);
    EXPECT_EQ(bytes->substr(0, 58), "FCS3.0          58     277     278    2677       0       0");
    const ParsedFCS parsed = FCSParser::parse(*bytes);
    EXPECT_EQ(parsed.tot, 200);
    ASSERT_TRUE(parsed.spill);
    EXPECT_EQ(parsed.spill->mat[0], (std::vector<double>{1, 0.05, 0.02}));
    // Channel first, then event: 0.75 * 200000 + 20000 = 170000.
    EXPECT_EQ(parsed.data[1][150], 170000.0f);
}

// The value of `width` bytes at `at`, in the given order.
uint64_t word(const std::string& bytes, size_t at, size_t width, bool little) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        // The cast to an unsigned byte keeps values from 128 up from being sign-extended and
        // setting the higher bits of the result.
        const auto b = static_cast<uint8_t>(bytes.at(at + (little ? width - 1 - i : i)));
        v = v << 8 | b;
    }
    return v;
}

// Where DATA begins, as the HEADER of the data set at `set` states it.
size_t dataBegin(const std::string& bytes, size_t set = 0) {
    // The first 26 characters are the version, four spaces and two offsets of 8 characters for
    // TEXT; the third offset is the start of DATA. stoll skips the padding in front. The result
    // counts from the start of the data set, so the caller has to add that start for any set but
    // the first.
    return static_cast<size_t>(std::stoll(bytes.substr(set + 26, 8)));
}

TEST_F(FcsFixtureTool, LayoutsAreWrittenAsDescribedAndReadBackWithoutAWord) {
    struct Case {
        const char* name;
        std::string spec;
        std::vector<size_t> widths;  // bytes per value, channel by channel
        // The byte order expected in the file, which must agree with the description; the rows
        // that give no byteOrder expect little-endian.
        bool little;
        std::vector<std::vector<uint64_t>> events;
        std::string tail;  // what follows DATA
    };
    // The values are chosen so that a wrong width or order shows: 16777215 fills 24 bits, 258 has
    // different bytes, and 4000000000 does not fit a signed 32-bit integer. In the second row a
    // channel's own bits override the general 16, which makes an event 2 + 1 + 4 = 7 bytes long.
    const std::vector<Case> cases = {
        {"24-bit, most significant first",
         R"({"datatype":"I","bits":24,"byteOrder":"4,3,2,1","channels":[{"name":"FSC-A","range":16777216},)"
         R"({"name":"SSC-A","range":16777216}],"events":[[16777215,1],[65536,258]]})",
         {3, 3}, false, {{16777215, 1}, {65536, 258}}, "00000000"},
        {"8 bits among 16 and 32",
         R"({"version":"FCS3.0","datatype":"I","bits":16,"channels":[{"name":"FSC-A","range":65536},)"
         R"({"name":"FL1-A","range":256,"bits":8},{"name":"Time","range":4294967296,"bits":32}],)"
         R"("events":[[65535,255,4000000000],[1,7,2]]})",
         {2, 1, 4}, true, {{65535, 255, 4000000000u}, {1, 7, 2}}, "00000000"},
        {"end one past the events, onto the CRC",
         R"({"datatype":"I","bits":16,"dataEndOnePast":true,"channels":[{"name":"FL2-A","range":65536}],)"
         R"("events":[[513],[2]]})",
         {2}, true, {{513}, {2}}, "00000000"},
        {"127 zero bytes, then the CRC",
         R"({"datatype":"I","bits":8,"crcPadding":127,"crc":"1A2B3C4D","channels":[{"name":"FL2-A","range":256}],)"
         R"("events":[[200],[3]]})",
         {1}, true, {{200}, {3}}, std::string(127, '\0') + "1A2B3C4D"},
        {"2.0 without a CRC",
         R"({"version":"FCS2.0","datatype":"I","bits":16,"crc":false,"channels":[{"name":"FSC-H","range":1024}],)"
         R"("events":[[1023],[0]]})",
         {2}, true, {{1023}, {0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir / "spec.json", c.spec);
        const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "L.fcs").string()});
        ASSERT_EQ(r.exitCode, 0) << r.both();
        const std::optional<std::string> bytes = base::readFile(dir / "L.fcs");
        ASSERT_TRUE(bytes);
        // The events in their bytes, read here without the program's reader.
        size_t at = dataBegin(*bytes);
        // The values lie event after event with no gaps, so the position moves on by the width of
        // the channel just read, and ends up at the first byte after DATA.
        for (const auto& event : c.events)
            for (size_t j = 0; j < event.size(); ++j) {
                EXPECT_EQ(word(*bytes, at, c.widths[j], c.little), event[j]) << "byte " << at;
                at += c.widths[j];
            }
        // Compares the whole rest of the file, so stray bytes fail too. With no CRC the position
        // equals the file size, for which substr returns an empty string.
        EXPECT_EQ(bytes->substr(at), c.tail);

        const ParsedFCS parsed = FCSParser::parse(*bytes);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(parsed.warnings.empty()) << parsed.warnings.front().description();
        ASSERT_EQ(parsed.tot, static_cast<int64_t>(c.events.size()));
        ASSERT_EQ(parsed.data.size(), c.widths.size());
        // The description lists values by event, the reader by channel, hence the swapped indices.
        // The sizes were asserted above because both are indexed here.
        for (size_t e = 0; e < c.events.size(); ++e)
            for (size_t j = 0; j < c.widths.size(); ++j)
                EXPECT_EQ(parsed.data[j][e], static_cast<float>(c.events[e][j])) << "event " << e << " channel " << j;
    }
}

TEST_F(FcsFixtureTool, DataSetsAreChainedAndTheReaderCountsTheOthers) {
    write(dir / "spec.json",
          R"({"version":"FCS3.0","spillover":[[1,0.25],[0,1]],"channels":[{"name":"FL1-A"},{"name":"FL2-A"}],)"
          R"("events":[[100,50],[0.5,2]],"dataSets":[)"
          R"({"datatype":"D","channels":[{"name":"FL1-A"}],"events":[[1],[2],[3]]},)"
          R"({"datatype":"I","bits":24,"channels":[{"name":"FL1-A","range":1024}],"events":[[9],[8],[7],[6]]}]})");
    const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "S.fcs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const std::optional<std::string> bytes = base::readFile(dir / "S.fcs");
    ASSERT_TRUE(bytes);
    // Each $NEXTDATA counts from its own data set's start.
    std::vector<size_t> starts = {0};
    // Follows the chain from the first set to the third. The search begins at the current set's
    // start, so that it finds that set's own keyword and not an earlier one.
    for (int k = 0; k < 2; ++k) {
        const size_t key = bytes->find("/$NEXTDATA/", starts.back());
        ASSERT_NE(key, std::string::npos);
        // The number begins after the 11 characters of /$NEXTDATA/ and runs to the next delimiter.
        const size_t next = std::stoull(bytes->substr(key + 11, bytes->find('/', key + 11) - key - 11));
        // An offset of 0 would leave the start where it is, and the next round would find the same
        // keyword again.
        ASSERT_GT(next, 0u);
        starts.push_back(starts.back() + next);
        EXPECT_EQ(bytes->substr(starts.back(), 6), "FCS3.1");
    }
    // The second event of each further set, read from its bytes: one 8-byte double past the start
    // of DATA is 2.0, and in the next line one 3-byte integer past it is 8.
    EXPECT_EQ(word(*bytes, starts[1] + dataBegin(*bytes, starts[1]) + 8, 8, true), std::bit_cast<uint64_t>(2.0));
    EXPECT_EQ(word(*bytes, starts[2] + dataBegin(*bytes, starts[2]) + 3, 3, true), 8u);

    const ParsedFCS parsed = FCSParser::parse(*bytes);
    EXPECT_EQ(parsed.version, "FCS3.0");
    // The reader returns the first set's two events, not those of the sets chained behind it.
    ASSERT_EQ(parsed.tot, 2);
    EXPECT_EQ(parsed.data[1][0], 50.0f);
    EXPECT_EQ(parsed.data[0][1], 0.5f);
    ASSERT_TRUE(parsed.spill);
    EXPECT_EQ(parsed.spill->mat[0], (std::vector<double>{1, 0.25}));
    ASSERT_EQ(parsed.warnings.size(), 1u);
    EXPECT_EQ(parsed.warnings[0].kind(), FCSWarning::Kind::furtherDataSets);
    // Two further data sets, holding 3 and 4 events.
    EXPECT_EQ(parsed.warnings[0].args(), (std::vector<std::string>{"2", "3, 4"}));
}

TEST_F(FcsFixtureTool, RefusesWhatTheWriterCannotHold) {
    struct Case {
        const char* name;
        std::string spec;
        const char* message;
    };
    // Several rows sit just past a limit: 16777216 is 2 to the 24th, one more than 24 bits hold,
    // and 1e39 is above the largest 32-bit float, about 3.4e38. Keys are case-sensitive, so
    // byteorder is unknown where byteOrder is not. The index in dataSets[1] counts from 0 and
    // means the 7.
    const std::vector<Case> cases = {
        {"not json", "{", "spec.json"},
        {"no channels", R"({"events":[]})", "\"channels\""},
        {"huge range", R"({"channels":[{"name":"X","range":1e300}]})", "not a finite 64-bit"},
        {"value past float", R"({"channels":[{"name":"X"}],"events":[[1e39]]})", "32-bit float"},
        {"text value", R"({"channels":[{"name":"X"}],"events":[["1"]]})", "not a finite number"},
        {"slash in name", R"({"channels":[{"name":"a/b"}]})", "delimiter"},
        {"spill shape", R"({"channels":[{"name":"X"}],"spillover":[[1,2]]})", "channels × channels"},
        {"unknown key", R"({"channels":[{"name":"X"}],"byteorder":"4,3,2,1"})", "unknown key \"byteorder\""},
        {"24-bit value too wide", R"({"datatype":"I","bits":24,"channels":[{"name":"X"}],"events":[[16777216]]})",
         "24 bits"},
        {"fraction in integer data", R"({"datatype":"I","channels":[{"name":"X"}],"events":[[1.5]]})", "whole number"},
        {"width of 12 bits", R"({"datatype":"I","bits":12,"channels":[{"name":"X"}]})", "8, 16, 24 or 32"},
        {"bits on float data", R"({"version":"FCS3.0","channels":[{"name":"X","bits":8}]})", "integer data"},
        {"ragged event", R"({"datatype":"D","channels":[{"name":"X"},{"name":"Y"}],"events":[[1]]})",
         "one value per channel"},
        {"other byte order", R"({"byteOrder":"2,1,4,3","channels":[{"name":"X"}]})", "1,2,3,4 or 4,3,2,1"},
        {"CRC of 7", R"({"crc":"0000000","channels":[{"name":"X"}]})", "8 characters"},
        {"nested data set damaged", R"({"version":"FCS3.0","channels":[{"name":"X"}],"dataSets":[{"channels":[]},7]})",
         "dataSets[1] is not a JSON object"},
    };
    for (const Case& c : cases) {
        write(dir / "spec.json", c.spec);
        const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "out.fcs").string()});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // No row may produce out.fcs, so the check stays meaningful from row to row; a file left
        // behind by one would fail the rows after it as well.
        EXPECT_FALSE(fs::exists(dir / "out.fcs")) << c.name;
    }
    // A single argument lacks the output path, a usage error with code 2, unlike the refused
    // descriptions above.
    EXPECT_EQ(testsupport::run(kTool, {"only-one"}).exitCode, 2);
}

}  // namespace
