// ctest-labels: fcs-trust
// Real instrument files and copies of them with named byte edits: each copy
// is refused with its error, or read with its warnings, and whatever is read
// is held to numpy decoding the original's bytes. No damaged copy may read
// silently with events other than the original's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/fcs/tests/FCSTestNumpy.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace fcstest;
using Kind = FCSError::Kind;
using WKind = FCSWarning::Kind;
namespace fs = std::filesystem;

// One byte edit of a copy: text replaced by text of the same length (found
// once in the file), or of another length with every offset left as it was;
// a HEADER offset field rewritten; or the file cut short.
struct Edit {
    std::string from = {}, to = {};
    bool resize = false;
    int headerField = -1;  // 0..3: TEXT begin, TEXT end, DATA begin, DATA end
    int64_t value = 0;
    std::optional<int64_t> cutTo = {};
    std::string appended = {};
};

Edit replace(std::string from, std::string to) { return Edit{std::move(from), std::move(to)}; }
Edit resized(std::string from, std::string to) { return Edit{std::move(from), std::move(to), true}; }
Edit header(int field, int64_t value) { return Edit{{}, {}, false, field, value}; }
Edit cutTo(int64_t size) { return Edit{{}, {}, false, -1, 0, size}; }
Edit appended(std::string bytes) { return Edit{.appended = std::move(bytes)}; }

bool apply(std::string& file, const Edit& e) {
    if (!e.appended.empty()) {
        file += e.appended;
        return true;
    }
    if (e.cutTo) {
        file.resize(static_cast<size_t>(*e.cutTo));
        return true;
    }
    if (e.headerField >= 0) {
        SyntheticFCSWriter::setHeaderField(file, e.headerField, e.value);
        return true;
    }
    const size_t at = file.find(e.from);
    if (at == std::string::npos || file.find(e.from, at + 1) != std::string::npos ||
        (!e.resize && e.from.size() != e.to.size()))
        return false;
    file.replace(at, e.from.size(), e.to);
    return true;
}

struct Case {
    const char* file;
    const char* name;  // the damage, in words
    std::vector<Edit> edits;
    std::optional<Kind> error = {};
    std::vector<WKind> warnings = {};  // in order; the events are the original's unless `events` says otherwise
    std::function<void(EventLayout&)> events = {};
    // Where the payload is worth pinning: the message the case must show.
    std::string message = {};
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // Counts.
        {"3FITC_4PE_004.fcs", "$TOT 'x0000'", {replace("$TOT/94569/", "$TOT/x0000/")}, Kind::notAnInteger, {}, {},
         "FCS: $TOT is not a whole number ('x0000')"},
        {"3FITC_4PE_004.fcs", "$TOT blank", {replace("$TOT/94569/", "$TOT/     /")}, Kind::notAnInteger},
        {"3FITC_4PE_004.fcs", "$TOT '00000' beside the data", {replace("$TOT/94569/", "$TOT/00000/")},
         Kind::badEventCount, {}, {}, "FCS: invalid $TOT (0)"},
        {"3FITC_4PE_004.fcs", "$TOT one less", {replace("$TOT/94569/", "$TOT/94568/")}, Kind::dataUnplaced, {}, {},
         "FCS: cannot tell where the DATA segment lies (HEADER 1377-757928; the events take 756544 bytes)"},
        {"G11.fcs", "$TOT one less", {replace("/$TOT/5785/", "/$TOT/5784/")}, Kind::dataUnplaced},
        {"3FITC_4PE_004.fcs", "$TOT one more", {replace("$TOT/94569/", "$TOT/94570/")}, Kind::dataOutOfBounds},
        {"3FITC_4PE_004.fcs", "$PAR one less", {replace("$PAR/4/", "$PAR/3/")}, Kind::parameterOutOfRange, {}, {},
         "FCS: $P4B belongs to a parameter beyond $PAR (3)"},
        {"data1.fcs", "$PAR one less", {replace("$PAR\\8\\", "$PAR\\7\\")}, Kind::parameterOutOfRange},
        {"G11.fcs", "$PAR one less", {replace("/$PAR/12/", "/$PAR/11/")}, Kind::parameterOutOfRange},
        // Byte order.
        {"3FITC_4PE_004.fcs", "$BYTEORD '3,4,1,2'", {replace("$BYTEORD/1,2,3,4/", "$BYTEORD/3,4,1,2/")},
         Kind::unsupportedByteOrder, {}, {}, "FCS: unsupported $BYTEORD '3,4,1,2'"},
        {"3FITC_4PE_004.fcs", "$BYTEORD blank", {replace("$BYTEORD/1,2,3,4/", "$BYTEORD/       /")},
         Kind::unsupportedByteOrder},
        // Every version requires a byte order: the one taken in its place is named.
        {"data1.fcs", "$BYTEORD renamed", {replace("$BYTEORD\\4,3,2,1", "$BYTEOQD\\4,3,2,1")}, std::nullopt,
         {WKind::byteOrderAssumed}, [](EventLayout& l) { l.order = '<'; },
         "FCS: the file has no $BYTEORD; it was read as 1,2,3,4 (little-endian)"},
        // FCS 3.x requires every $PnE: a channel without one is read as linear and named.
        {"G11.fcs", "$P1E renamed", {replace("/$P1E/0,0", "/$Q1E/0,0")}, std::nullopt, {WKind::linearAssumed}, {},
         "FCS: Time has no $PnE; it was read as linear"},
        // The two-byte form with blanks around it is the same order: the original's events.
        {"data1.fcs", "$BYTEORD '  2,1  '", {replace("$BYTEORD\\4,3,2,1", "$BYTEORD\\  2,1  ")}, std::nullopt, {}},
        // DATA offsets.
        {"3FITC_4PE_004.fcs", "HEADER DATA begin one later", {header(2, 1378)}, Kind::dataOutOfBounds},
        {"3FITC_4PE_004.fcs", "HEADER DATA begin inside TEXT", {header(2, 1370)}, Kind::dataUnplaced},
        {"G11.fcs", "HEADER DATA begin 4 later", {header(2, 8196)}, std::nullopt, {WKind::dataOffsetsDisagree}, {},
         "FCS: HEADER and TEXT place the DATA segment differently (HEADER 8196-285871, TEXT 8192-285871); read the "
         "TEXT offsets, which fit $TOT"},
        {"G11.fcs", "$BEGINDATA 4 later", {replace("$BEGINDATA/000000008192", "$BEGINDATA/000000008196")},
         std::nullopt, {WKind::dataOffsetsDisagree}},
        {"G11.fcs", "$ENDDATA past the end", {replace("$ENDDATA/000000285871", "$ENDDATA/000000999999")}, std::nullopt,
         {WKind::dataOffsetsDisagree}},
        {"G11.fcs", "HEADER and TEXT DATA end past the end",
         {header(3, 999999), replace("$ENDDATA/000000285871", "$ENDDATA/000000999999")}, std::nullopt,
         {WKind::dataEndBeyondFile}, {},
         "FCS: the DATA segment is said to end at byte 999999, beyond the file (285872 bytes); all events lie "
         "inside it and were read"},
        {"G11.fcs", "HEADER and TEXT DATA begin both 4 later",
         {header(2, 8196), replace("$BEGINDATA/000000008192", "$BEGINDATA/000000008196")}, Kind::dataOutOfBounds},
        // As written, with 74 bytes of other text after DATA, and a SPILL
        // whose third detector is no channel's $PnN.
        {"data_start_offset_discrepancy_example.fcs", "as written: HEADER DATA begin 5555", {}, std::nullopt,
         {WKind::spilloverNameUnknown, WKind::dataOffsetsDisagree, WKind::unexplainedTrailingBytes}},
        {"data_stop_offset_discrepancy_example.fcs", "as written: HEADER DATA end 6944", {}, std::nullopt,
         {WKind::spilloverNameUnknown, WKind::dataOffsetsDisagree, WKind::unexplainedTrailingBytes}},
        // A value one byte longer or shorter with every offset kept: the events
        // read are what the offsets say, and what lies after DATA tells the shift.
        {"G11.fcs", "$SYS five bytes longer", {resized("$SYS/OPTIXE2 ", "$SYS/OPTIXE2abcde ")}, std::nullopt,
         {WKind::unexplainedTrailingBytes}, [](EventLayout&) {},
         "FCS: unexplained bytes after the last segment (5); the file's offsets may be shifted"},
        // G11's last value is 0.0: a shift of up to four bytes pushes out only
        // zeros, which pass for padding; but TEXT's blank padding then runs on
        // into DATA by as many bytes.
        {"G11.fcs", "$SMNO one byte longer", {resized("/$SMNO/Plate 1/", "/$SMNO/Plate 1x/")}, std::nullopt,
         {WKind::unexplainedTrailingBytes}, [](EventLayout&) {},
         "FCS: unexplained bytes after the last segment (1); the file's offsets may be shifted"},
        {"G11.fcs", "$SYS four bytes longer", {resized("$SYS/OPTIXE2 ", "$SYS/OPTIXE2abcd ")}, std::nullopt,
         {WKind::unexplainedTrailingBytes}, [](EventLayout&) {}},
        // A damaged spillover matrix is not used: the sample reads
        // uncompensated, and the reason is named.
        {"G11.fcs", "$SPILLOVER entry with a letter",
         {replace("VL1-W,1.000000,0.000000,", "VL1-W,1.000000,0.c00000,")}, std::nullopt,
         {WKind::spilloverEntryNotANumber}, {},
         "FCS: $SPILLOVER holds in row 1, column 2 an entry '0.c00000' that is not a number; the spillover matrix "
         "was not used, the sample is read uncompensated"},
        {"G11.fcs", "$SPILLOVER detector renamed", {replace(",VL1-W,1.000000,", ",VL1-X,1.000000,")}, std::nullopt,
         {WKind::spilloverNameUnknown}},
        {"G11.fcs", "$SPILLOVER count one less", {replace("$SPILLOVER/5,", "$SPILLOVER/4,")}, std::nullopt,
         {WKind::spilloverItemCount}},
        {"G11.fcs", "$SPILLOVER one item more",
         {replace(",1.000000/", ",1,0.0000/")}, std::nullopt,
         {WKind::spilloverItemCount}},
        // A logarithmic $PnE on float data: the values are read as stored.
        {"G11.fcs", "$P2E '4,0' on float data", {replace("/$P2E/0,0/", "/$P2E/4,0/")}, std::nullopt,
         {WKind::logOnFloatData}},
        // TEXT ends where DATA begins: its last value loses its end too.
        {"3FITC_4PE_004.fcs", "$SYS three bytes longer", {resized("$SYS/Macintosh ", "$SYS/Macintoshxyz ")},
         std::nullopt, {WKind::unreadableDate, WKind::textEndBeforeDelimiter, WKind::unexplainedTrailingBytes},
         [](EventLayout&) {}},
        {"coulter.lmd", "@P1Q one byte shorter", {resized("\\@P1Q\\FS Lin\\", "\\@P1Q\\FS Li\\")}, std::nullopt,
         {WKind::nextDataSetMissing}, [](EventLayout&) {},
         "FCS: no data set begins at $NEXTDATA (363602); the file's offsets may be shifted"},
        {"coulter.lmd", "$NEXTDATA three bytes shorter", {resized("$NEXTDATA\\363602\\", "$NEXTDATA\\x00\\")},
         std::nullopt, {WKind::unexplainedTrailingBytes}, [](EventLayout&) {}},
        // A start two bytes early leaves the last event's bytes where padding would be.
        {"data1.fcs", "HEADER DATA begin two earlier", {header(2, 2558)}, std::nullopt, {WKind::unexplainedPadding},
         [](EventLayout& l) { l.start = 2558; },
         "FCS: unexplained bytes at the end of the DATA segment (2); the file's offsets may be shifted"},
        // The original's checksum and blank padding after DATA are no sign.
        {"G11.fcs", "a checksum and blanks appended", {appended(std::string("1A2B3C4D  \r\n\0\0", 14))}, std::nullopt, {}},
        {"3FITC_4PE_004.fcs", "cut one byte short", {cutTo(757928)}, Kind::dataOutOfBounds},
        {"G11.fcs", "cut after TEXT", {cutTo(8192)}, Kind::dataOutOfBounds},
        // Delimiters.
        {"3FITC_4PE_004.fcs", "delimiter after $P4B's value lost", {replace("$P4B/16/$P4E", "$P4B/16x$P4E")},
         Kind::keywordsOutOfStep},
        {"data1.fcs", "delimiter after $P7N's value lost", {replace("\\$P7N\\FL4-H\\$P7R", "\\$P7N\\FL4-Hx$P7R")},
         Kind::keywordsOutOfStep},
        {"G11.fcs", "delimiter after $P2N's value lost", {replace("$P2N/FSC-A/", "$P2N/FSC-Ax")},
         Kind::keywordsOutOfStep},
        {"G11.fcs", "$P6N blanked", {replace("$P6N/VL1-A/", "$P6N/     /")}, Kind::missingChannelName},
        // FCS 2.0 may go without $PnN and $PnE, but not for one parameter of
        // a file that gives them to the others.
        {"data1.fcs", "$P6N renamed", {replace("\\$P6N\\FL2-A", "\\<P6N\\FL2-A")}, std::nullopt,
         {WKind::channelNameAssumed},
         // Unnamed, it is no longer the area of FL2-H, which is then kept too.
         [](EventLayout& l) { l.columns = {0, 1, 2, 3, 4, 5, 6, 7}; },
         "FCS: $P6N is missing; the channel was read as P6"},
        {"3FITC_4PE_004.fcs", "$P4E renamed", {replace("$P4E/4,0/", "$Q4E/4,0/")}, std::nullopt,
         {WKind::linearAssumed}, [](EventLayout& l) { l.log.erase(3); },
         "FCS: FL2-H has no $PnE; it was read as linear"},
        {"G11.fcs", "$P1N renamed $P1X", {replace("/$P1N/Time/", "/$P1X/Time/")}, Kind::missingChannelName, {}, {},
         "FCS: $P1N is missing (near byte 114)"},
        // Other keywords.
        {"3FITC_4PE_004.fcs", "$MODE 'C'", {replace("$MODE/L/", "$MODE/C/")}, Kind::unsupportedMode},
        {"3FITC_4PE_004.fcs", "$DATATYPE 'F'", {replace("$DATATYPE/I/", "$DATATYPE/F/")}, Kind::dataOutOfBounds},
        {"data1.fcs", "$P8B 32", {replace("$P8B\\16", "$P8B\\32")}, Kind::dataOutOfBounds},
        {"3FITC_4PE_004.fcs", "$P3R '1' on a log channel", {replace("$P3R/1024/", "$P3R/1   /")}, std::nullopt,
         {WKind::infiniteValues},
         [](EventLayout& l) {
             l.masks[2] = 0xFFFF;
             l.log[2] = {4, 1, 1};
         },
         "FCS: the values of FL1-H become infinite with its $PnE and $PnR (1   )"},
        // A range that is not there: the integer mask of 262144 is taken, and
        // a log channel, which needs its range to convert, is read linear.
        {"3FITC_4PE_004.fcs", "$P3R '0   ' on a log channel", {replace("$P3R/1024/", "$P3R/0   /")},
         std::nullopt, {WKind::logWithoutRange},
         [](EventLayout& l) {
             l.masks[2] = 0x3FFFF;
             l.log.erase(2);
         },
         "FCS: FL1-H is logarithmic by its $PnE but has no positive $PnR ('0   '); it was read as linear"},
        {"3FITC_4PE_004.fcs", "$P1R renamed", {replace("$P1R/1024/", "$Q1R/1024/")}, std::nullopt,
         {WKind::rangeAssumed}, [](EventLayout& l) { l.masks[0] = 0x3FFFF; },
         "FCS: FSC-H has no positive $PnR (''); its range was taken as 262144"},
        {"data1.fcs", "a byte of $P1R overwritten", {replace("$P1R\\1024\\", "$P1R\\102x\\")}, Kind::notANumber,
         {}, {}, "FCS: $P1R is not a number ('102x')"},
        {"variable_int_example.fcs", "$P22E blanked", {replace("$P22E\\4,1\\", "$P22E\\   \\")},
         Kind::notANumber},
        {"3FITC_4PE_004.fcs", "$DATE '18 May 05'", {replace("$DATE/18-May-05/", "$DATE/18 May 05/")}, std::nullopt,
         {WKind::unreadableDate}},
        {"G11.fcs", "$DATE '2020-Mar-02'", {replace("$DATE/02-Mar-2020", "$DATE/2020-Mar-02")}, std::nullopt,
         {WKind::unreadableDate}, {},
         "FCS: $DATE '2020-Mar-02' is not a date the reader knows; the sample has no date"},
    };
    return all;
}

std::vector<WKind> kinds(const std::vector<FCSWarning>& warnings) {
    std::vector<WKind> out;
    for (const FCSWarning& w : warnings) out.push_back(w.kind());
    return out;
}

// The real files, read by all three ways in, are what numpy makes of their bytes.
TEST(FCSRealFilesNumpy, EveryReadMatchesNumpy) {
    REQUIRE_NUMPY();
    for (const RealFile& f : realFiles()) {
        SCOPED_TRACE(f.name);
        REQUIRE_REAL_FCS(f.name);
        const auto want = numpyEvents(realFilePath(f.name), f.layout);
        ASSERT_TRUE(want);
        const ParsedFCS p = FCSParser::parseFile(realFilePath(f.name));
        expectSameEvents(p.data, *want, f.layout, "full read");
        const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(realFilePath(f.name));
        ASSERT_TRUE(streamed);
        expectSameEvents(streamed->data, *want, f.layout, "streamed read");
        EXPECT_EQ(streamed->warnings, p.warnings);
        EXPECT_EQ(FCSParser::parseMeta(realFilePath(f.name)).warnings, p.warnings);
    }
}

TEST(FCSDamagedFiles, EachCopyIsRefusedOrReadWithItsWarningsAndTheOriginalsEvents) {
    REQUIRE_NUMPY();
    fcstest::LanguageGuard english(false);
    testsupport::ScratchDir dir("fcs-damaged");
    std::set<std::string> checked;
    for (const Case& c : cases()) {
        const std::string what = std::string(c.file) + ": " + c.name;
        SCOPED_TRACE(what);
        REQUIRE_REAL_FCS(c.file);
        std::string bytes = base::readFile(realFilePath(c.file), uint64_t{1} << 30).value();
        for (const Edit& e : c.edits) ASSERT_TRUE(apply(bytes, e)) << "the edit does not apply";
        const fs::path path = dir.write(std::to_string(checked.size()) + ".fcs", bytes);
        checked.insert(what);

        if (c.error) {
            const FCSError e = expectFCSError([&] { FCSParser::parseFile(path); });
            EXPECT_EQ(e.kind(), *c.error) << e.description();
            if (!c.message.empty()) {
                EXPECT_EQ(e.description(), c.message);
            }
            // The header-only read knows it too, and so does the streamed read.
            EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(path); }), e);
            EXPECT_EQ(expectFCSError([&] { FCSParser::parseFileStreaming(path); }), e);
            continue;
        }
        const ParsedFCS p = FCSParser::parseFile(path);
        EXPECT_EQ(kinds(p.warnings), c.warnings);
        if (!c.message.empty() && !p.warnings.empty()) {
            EXPECT_EQ(p.warnings.front().description(), c.message);
        }
        EXPECT_EQ(FCSParser::parseMeta(path).warnings, p.warnings);
        const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(path);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed->warnings, p.warnings);
        // Bit for bit: a shifted read may well hold NaNs.
        ASSERT_EQ(streamed->data.size(), p.data.size());
        for (size_t k = 0; k < p.data.size(); ++k) {
            ASSERT_EQ(streamed->data[k].size(), p.data[k].size());
            EXPECT_EQ(std::memcmp(streamed->data[k].data(), p.data[k].data(), p.data[k].size() * sizeof(float)), 0)
                << "channel " << k;
        }

        EventLayout layout = realFile(c.file).layout;
        if (c.events) c.events(layout);
        // The original's bytes, unless the case names what changes.
        const auto want = numpyEvents(c.events ? path : realFilePath(c.file), layout);
        ASSERT_TRUE(want);
        expectSameEvents(p.data, *want, layout, what);
        if (std::find(c.warnings.begin(), c.warnings.end(), WKind::unreadableDate) != c.warnings.end()) {
            EXPECT_FALSE(p.dateTime.has_value());
        }
    }
}

}  // namespace
