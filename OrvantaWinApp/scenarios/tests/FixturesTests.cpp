/*
 * Checks the builders of the scenarios' sample data: flow cytometry files, events, groups, rows,
 * plot items, a slide package and a PDF with one image. Files are compared byte by byte with their
 * formats first. The sample files and the PDF then also go through the program's own parser or
 * importer, so that writer and reader are held to the same layout. Writing the sample set also
 * changes the global document state, which is why those tests run in a fixture that resets it
 * before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"

namespace {

// The TEXT segment of every sample, 220 bytes with "/" as the delimiter. $SPILLOVER lists the
// channel count, the names and then the matrix row by row, with 1.0 on the diagonal.
const char* const kFixedText =
    "/$PAR/3/$TOT/200/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$P1N/FSC-A/$P2N/CD3-A/$P3N/CD8-A/$P1B/32/$P1R/262144/"
    "$P2B/32/$P2R/262144/$P3B/32/$P3R/262144/$SPILLOVER/3,FSC-A,CD3-A,CD8-A,1.0,0.05,0.02,0.03,1.0,0.04,0.01,0.02,"
    "1.0/";

// Reset on both sides: the globals outlive a single test, so neither earlier tests nor later ones
// may see what a test here leaves in them.
class FixturesTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
    testsupport::ScratchDir scratch{"fixtures"};
};

TEST_F(FixturesTest, FixedSampleSetByteForByte) {
    ASSERT_TRUE(scratch.ok());
    // Leftovers from an earlier session. The path of another sample has to survive the call below,
    // while the groups and the active group have to be cleared.
    gFilePaths->emplace("Other", "/elsewhere/Other.fcs");
    gGroups->push_back(WsGroup{"old", {"x"}, std::nullopt});
    gActiveGroup = 2;
    // Neither folder level is made here, so the writer has to create both.
    const std::string folder = (scratch.path() / "deep" / "set").string();
    EXPECT_EQ(writeFixtureSampleSetWin(folder), (std::vector<std::string>{"A", "B", "C"}));

    const auto events = fixtureEventsWin();
    for (const char* name : {"A", "B", "C"}) {
        const auto bytes = base::readFile(scratch.path() / "deep" / "set" / (std::string(name) + ".fcs"));
        ASSERT_TRUE(bytes) << name;
        // 58 bytes of header, 220 of TEXT and 200 events × 3 channels × 4 bytes = 2400 of DATA.
        ASSERT_EQ(bytes->size(), 2678u);
        // The version, then first and last byte of TEXT, DATA and ANALYSIS, each right-aligned in
        // 8 characters. Last bytes are inclusive: 278 + 2400 − 1 = 2677. The pair of zeros means
        // that there is no ANALYSIS segment.
        EXPECT_EQ(bytes->substr(0, 58),
                  "FCS3.0          58     277     278    2677       0       0");
        EXPECT_EQ(bytes->substr(58, 220), kFixedText);
        // Event 150: d = 0.75, values as 32-bit floats, little-endian.
        const size_t at = 278 + 150 * 12;
        float v[3];
        std::memcpy(v, bytes->data() + at, 12);
        EXPECT_EQ(v[0], 150000.0f);
        EXPECT_EQ(v[1], 170000.0f);
        EXPECT_EQ(v[2], 37500.0f);

        const ParsedFCS parsed = FCSParser::parse(*bytes);
        ASSERT_EQ(parsed.channels.size(), 3u);
        EXPECT_EQ(parsed.channels[1].n, "CD3-A");
        EXPECT_EQ(parsed.tot, 200);
        ASSERT_TRUE(parsed.spill);
        EXPECT_EQ(parsed.spill->mat, fixtureSpilloverWin());
        // The parser returns one array per channel while the fixture holds one per event, hence
        // the swapped indices. The cast matches the 32-bit precision of the file.
        for (size_t e = 0; e < events.size(); ++e)
            for (size_t c = 0; c < 3; ++c) ASSERT_EQ(parsed.data[c][e], static_cast<float>(events[e][c]));

        // Writing the set also registers each sample's spillover in the shared store, under the
        // sample's name without extension.
        const auto entry = NativeFcsStore::shared()->spillover(name);
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->names, (std::vector<std::string>{"FSC-A", "CD3-A", "CD8-A"}));
    }
    EXPECT_EQ(gSampleNames.get(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(gRegisteredSamples->size(), 3u);
    EXPECT_TRUE(gGroups->empty());
    EXPECT_EQ(gActiveGroup.get(), -1);
    EXPECT_TRUE(gFlowWs->has_value());
    EXPECT_EQ(gFilePaths->at("Other"), "/elsewhere/Other.fcs");
    EXPECT_EQ(gFilePaths->at("B"), (scratch.path() / "deep" / "set" / "B.fcs").string());
}

TEST_F(FixturesTest, WriterEdgeCases) {
    // No events: DATA ends one byte before it begins and the file ends after TEXT.
    const std::string empty = writeSyntheticFCSFileWin({{"X", 1024.9}}, {}, std::nullopt);
    const std::string text = "/$PAR/1/$TOT/0/$DATATYPE/F/$BYTEORD/1,2,3,4/$MODE/L/$P1N/X/$P1B/32/$P1R/1024/";
    EXPECT_EQ(empty.size(), 58 + text.size());
    EXPECT_EQ(empty.substr(58), text);
    // Bytes 26 to 41 of the header hold the first and last byte of DATA, 8 characters each.
    EXPECT_EQ(empty.substr(26, 16), *fcsHeaderNumberField(58 + int64_t(text.size())) +
                                        *fcsHeaderNumberField(57 + int64_t(text.size())));

    // The range is written as an integer, which infinity, NaN and values beyond the signed 64-bit
    // limit of about 9.22e18 cannot become.
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan(""), 1e19, -1e19}) {
        EXPECT_THROW(writeSyntheticFCSFileWin({{"X", bad}}, {}, std::nullopt), std::invalid_argument) << bad;
    }
    // 25 million values need offsets past 8 digits.
    const FixtureEvents huge(25'000'000, std::vector<double>{1.0});
    EXPECT_THROW(writeSyntheticFCSFileWin({{"X", 1}}, huge, std::nullopt), std::length_error);
}

TEST(FixtureHelpers, HeaderFieldsHoldEightCharacters) {
    EXPECT_EQ(fcsHeaderNumberField(58), std::optional<std::string>("      58"));
    EXPECT_EQ(fcsHeaderNumberField(0), std::optional<std::string>("       0"));
    EXPECT_EQ(fcsHeaderNumberField(99999999), std::optional<std::string>("99999999"));
    // Nine digits do not fit. A minus sign takes up a place too, so −10000000 is also refused.
    EXPECT_EQ(fcsHeaderNumberField(100000000), std::nullopt);
    EXPECT_EQ(fcsHeaderNumberField(-1), std::optional<std::string>("      -1"));
    EXPECT_EQ(fcsHeaderNumberField(-10000000), std::nullopt);
}

TEST(FixtureHelpers, RangeBuilders) {
    // The start counts and the end does not: 0 to 50 gives 50 events, equal ends give none, and a
    // reversed range throws.
    const auto ramp = makeTwoChannelRampEventsWin(0, 50);
    ASSERT_EQ(ramp.size(), 50u);
    EXPECT_EQ(ramp[25], (std::vector<double>{50000, 25000}));
    EXPECT_TRUE(makeTwoChannelRampEventsWin(7, 7).empty());
    EXPECT_THROW(makeTwoChannelRampEventsWin(3, 2), std::invalid_argument);
    // Here both ends count, so 1 to 3 gives three names, as it does for the text lines below. The
    // groups leave out their end.
    EXPECT_EQ(perfSampleNamesWin(1, 3), (std::vector<std::string>{"PERF1.fcs", "PERF2.fcs", "PERF3.fcs"}));
    const auto groups = syntheticGroupsWin(0, 6);
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[5], (WsGroup{"Group5", {}, std::nullopt}));
    EXPECT_EQ(repeatedTextLinesWin(1, 3), (std::vector<std::string>{"Rot", "Rot", "Rot"}));
    // The length is in bytes, not pixels: nine bytes make two full pixels with an alpha of 255 and
    // the first byte of a third.
    EXPECT_EQ(greyTestPixelsWin(9, 64), (std::vector<uint8_t>{64, 64, 64, 255, 64, 64, 64, 255, 64}));
}

TEST(FixtureHelpers, RowsAndItems) {
    const GateTreeRow row = makeSyntheticSampleRowWin(7);
    // A prefix of 27 characters, the index padded to three digits and a tail of 17.
    EXPECT_EQ(row.fileName().size(), 27u + 3 + 17);
    EXPECT_EQ(row.name.substr(27), "007-CD3xCD8xCD19.fcs");
    // The count grows with the index plus one: index 7 gives 1096.
    EXPECT_EQ(row.count, 8 * 137);
    EXPECT_EQ(row.date, "6/10");
    EXPECT_TRUE(row.isSample());
    // An index above 999 keeps all its digits, since the padding sets only a least width.
    EXPECT_EQ(makeSyntheticSampleRowWin(1234).name.substr(27, 4), "1234");

    const auto rows = makeSampleGateTreeRowsWin({"A", "B"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].count, 200);
    EXPECT_EQ(rows[1].fileName(), "B");
    EXPECT_TRUE(rows[0].date.empty());
    EXPECT_EQ(makeGateTreeRowsWin(0, 50).size(), 50u);
    EXPECT_THROW(makeGateTreeRowsWin(2, 1), std::invalid_argument);

    PlotItem given;
    given.id = "p1";
    given.graphType = "dot";
    // The given item supplies the id, but its graph type is not carried over.
    const PlotItem fixture = makeFixturePlotItemWin(given);
    EXPECT_EQ(fixture.id, given.id);
    EXPECT_FALSE(fixture.graphType);
    EXPECT_EQ(fixture.w, std::optional<double>(220));

    PlotItem unset;
    // Only an item without a graph type becomes a histogram. One that is already a dot plot stays
    // so.
    const auto items = plotItemMadeHistogramWin({given, unset}, std::nullopt);
    EXPECT_EQ(items[0].graphType, std::optional<std::string>("dot"));
    EXPECT_EQ(items[1].graphType, std::optional<std::string>("hist"));
}

}  // namespace

TEST(FixtureHelpers, PptxPackageHoldsItsFiveEntriesInOrder) {
    const std::vector<uint8_t> zip = pptxFixturePackageWin();
    ASSERT_GE(zip.size(), 4u);
    EXPECT_EQ(std::string(zip.begin(), zip.begin() + 4), std::string("PK\x03\x04", 4));
    // Names and contents can be searched as plain text because the entries are stored
    // uncompressed.
    const std::string text(zip.begin(), zip.end());
    const std::vector<std::string> names = {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
                                            "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels",
                                            "ppt/media/image1.png"};
    size_t at = 0;
    for (const std::string& name : names) {
        // Each search begins behind the previous name, so a wrong order fails as well as a missing
        // entry.
        const size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + name.size();
    }
    EXPECT_EQ(text.find("[Content_Types].xml"), std::string::npos);
    // The space before the word has to survive in the slide's text.
    EXPECT_NE(text.find("<a:t> plain</a:t>"), std::string::npos);
    EXPECT_NE(text.find("\x89PNG"), std::string::npos);
}

TEST(PDFImageFixture, OffsetsPointAtObjectHeadersAndTheFileEndsWithoutALineBreak) {
    // The smallest image, a square one and one whose sides differ, which would show width and
    // height swapped.
    for (const auto& [w, h] : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {40, 40}, {3, 7}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<uint8_t> bytes = writePDFImageFixtureWin(w, h);
        const std::string pdf(bytes.begin(), bytes.end());
        // Searching backwards from position 0 can only match at the very start.
        ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
        ASSERT_GE(pdf.size(), 5u);
        EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
        // Three bytes per pixel, all 200: a 40 by 40 image has a stream of 4800 bytes. The line
        // break before endstream is not part of the length.
        EXPECT_NE(pdf.find("/Length " + std::to_string(w * h * 3) + " >>\nstream\n" +
                           std::string(static_cast<size_t>(w * h * 3), static_cast<char>(200)) + "\nendstream"),
                  std::string::npos);
        EXPECT_NE(pdf.find("<< /Length 30 >>\nstream\nq\n100 0 0 100 0 0 cm\n/Im0 Do\nQ\nendstream"), std::string::npos);

        const size_t startxref = pdf.rfind("startxref\n");
        ASSERT_NE(startxref, std::string::npos);
        // Skips the 10 characters of the keyword and its line break. The number that follows is
        // where the cross-reference table begins.
        const size_t xref = std::stoul(pdf.substr(startxref + 10));
        const std::string tableHead = "xref\n0 6\n0000000000 65535 f \n";
        ASSERT_EQ(pdf.compare(xref, tableHead.size(), tableHead), 0);
        for (int n = 1; n <= 5; ++n) {
            // The two lines before the entries take 9 bytes and each entry exactly 20. Entry 0
            // heads the free list, so object n is found at 9 + 20n.
            const std::string entry = pdf.substr(xref + 9 + 20 * static_cast<size_t>(n), 20);
            ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
            const size_t offset = std::stoul(entry.substr(0, 10));
            // The offset must land on the object's own header, such as "3 0 obj": the digits of
            // its number plus 6 characters.
            EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
        }
    }
}

TEST(PDFImageFixture, ThePDFImportReadsOnePageWithOneImage) {
    const std::vector<uint8_t> bytes = writePDFImageFixtureWin(40, 40);
    const std::vector<OrvPDFPageResult> pages = OrvPDFImport::importAllPages(PDFBytes::copyOf(bytes));
    ASSERT_EQ(pages.size(), 1u);
    size_t images = 0;
    // The comparison adds 1 for an image and 0 for anything else, an unset type included.
    for (const Annotation& a : pages[0].annots) images += a.type == std::optional<std::string>("image");
    EXPECT_EQ(images, 1u);
}
