// HEADER, TEXT, channels, keep policy, spillover, dates, validation and the
// error messages of the FCS reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>

#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace fcstest;
using Kind = FCSError::Kind;
using KV = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------
// Number rules

TEST(FCSParserNumbers, LeadingInt) {
    // The rule is to skip leading spaces and tabs, take an optional sign, then read digits until
    // the first other byte. A newline is not skipped, so "\n5" gives 0. Text without digits also
    // gives 0, so a caller cannot tell "abc" from "0" by the result. Numbers past 64 bits stop at
    // the nearest limit instead of wrapping.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"12", 12},      {"  12abc", 12}, {"\t5", 5},      {"+7", 7},   {"-3x", -3}, {"", 0},
        {"abc", 0},      {"-", 0},        {"1e3", 1},      {"007", 7},  {"\n5", 0},  {"1 2", 1},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"99999999999999999999", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    // The text is printed in quotes so that a failing case made of blanks, or of nothing, can
    // still be recognised.
    for (const auto& [text, want] : cases) EXPECT_EQ(FCSParser::leadingInt(text), want) << '"' << text << '"';
}

TEST(FCSParserNumbers, LeadingDouble) {
    // Unlike leadingInt, a missing number is nullopt and not 0. An exponent counts only when
    // digits follow it: "2e+" stops after the 2, while "1.5e3x" gives 1500. The decimal mark is
    // the point alone, so "1,2" ends at the comma. The words inf and nan are refused, and an
    // exponent too small for a double gives 0.0.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"1024", 1024.0}, {" 4.0", 4.0},     {"1.5e3x", 1500.0}, {"2e", 2.0},     {"2e+", 2.0},
        {".5", 0.5},      {"5.", 5.0},       {"+3", 3.0},        {"-0.25e-1", -0.025},
        {"0.1024", 0.1024}, {"1,2", 1.0},    {".", std::nullopt}, {"-", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"e5", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},
        // Beyond the double range: treated as unparsable rather than infinite.
        {"1e999", std::nullopt}, {"-1e999", std::nullopt}, {"1e-999", 0.0},
    };
    // The comparison covers the optional as a whole, so nullopt and 0.0 are different answers.
    for (const auto& [text, want] : cases) EXPECT_EQ(FCSParser::leadingDouble(text), want) << '"' << text << '"';
}

TEST(FCSParserNumbers, TrimBlanksOnlySpaceAndTab) {
    EXPECT_EQ(FCSParser::trimBlanks(" \tab c\t "), "ab c");
    // Line ends stay in place, which agrees with leadingInt not skipping "\n" before a number.
    EXPECT_EQ(FCSParser::trimBlanks("\nab\r"), "\nab\r");
    EXPECT_EQ(FCSParser::trimBlanks("   "), "");
}

// ---------------------------------------------------------------------------
// HEADER and TEXT

TEST(FCSParserHeader, ShortAndBadOffsets) {
    // One good file serves as the template: each bad variant below differs from it in one HEADER
    // field, so the error can have no other cause.
    const std::string good = SyntheticFCSWriter::write(floatFixture({"FSC-A"}));
    // The HEADER takes 58 bytes: 6 for the version, 4 blanks and six offset fields of 8 bytes
    // each. With 57 bytes the last field is incomplete, and that has to be noticed before any
    // offset is used.
    EXPECT_EQ(expectFCSError([&] { FCSParser::readText(good.substr(0, 57)); }).kind(), Kind::tooShort);
    EXPECT_EQ(expectFCSError([&] { FCSParser::readText(""); }).kind(), Kind::tooShort);

    // Bytes 18 to 25 hold the end of TEXT, the second of the six offset fields. The end is the
    // offset of the last byte itself, not one past it.
    const int64_t textEnd = FCSParser::leadingInt(std::string_view(good).substr(18, 8));
    struct Case {
        int field;
        int64_t value;
    };
    // The field numbers count the 8-byte HEADER fields from 0, so 0 is TEXT begin and 1 is TEXT
    // end. As the end is inclusive, the largest valid one is size - 1, and the size itself is
    // already outside. TEXT starts at 58 here, so an end of 57 or a begin of textEnd + 1 turns the
    // segment round.
    const Case cases[] = {
        {0, 0},                                          // TEXT begin 0
        {0, -5},                                         // negative
        {1, static_cast<int64_t>(good.size())},          // TEXT end at the end of the file
        {1, static_cast<int64_t>(good.size()) + 1000},   // past it
        {1, 57},                                         // TEXT end before TEXT begin
        {0, textEnd + 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one case out of the next.
        std::string bad = good;
        SyntheticFCSWriter::setHeaderField(bad, c.field, c.value);
        EXPECT_EQ(expectFCSError([&] { FCSParser::readText(bad); }).kind(), Kind::badHeader)
            << "field " << c.field << " = " << c.value;
    }
    // Blanks and junk after the digits of a HEADER field are fine.
    std::string padded = good;
    // Field 0 sits at byte 10. The replacement is exactly 8 bytes long, so the fields behind it
    // keep their places.
    padded.replace(10, 8, "58xxxxxx");
    EXPECT_NO_THROW(FCSParser::readText(padded));
}

TEST(FCSParserHeader, VersionIsTheFirstSixBytesUnchecked) {
    FCSFixture f = floatFixture({"FSC-A"});
    // The replacement has six characters like a real version, so the offset fields stay at byte 10
    // and after.
    f.version = "XYZ9.9";
    EXPECT_EQ(FCSParser::readText(SyntheticFCSWriter::write(f)).version, "XYZ9.9");
}

TEST(FCSParserText, KeysAreTrimmedAndUpperCasedValuesKeptAsStored) {
    // The keys mix case and blanks and the values carry blanks of their own. Only keys are
    // normalised in the keyword map. A user of a value does its own trimming: " 1" stays " 1" in
    // kv but reads as 1 for par, and " FSC-A " loses its blanks on the way into the channel name.
    const std::string file = fileWithKeywords({{"$par", " 1"}, {" $Tot\t", "0"}, {"$P1N", " FSC-A "}, {"$cyt", "x "}});
    const FCSParser::HeaderInfo h = FCSParser::readText(file);
    EXPECT_EQ(h.kv.at("$PAR"), " 1");
    EXPECT_EQ(h.par, 1);
    EXPECT_EQ(h.kv.at("$TOT"), "0");
    EXPECT_EQ(h.kv.at("$CYT"), "x ");
    ASSERT_EQ(h.filteredChannels.size(), 1u);
    EXPECT_EQ(h.filteredChannels[0].n, "FSC-A");
    // The spelling used in the file is gone after reading, so every lookup has to use the
    // upper-case key.
    EXPECT_EQ(h.kv.count("$par"), 0u);
}

TEST(FCSParserText, LaterDuplicateReplacesAndBothSpellingsMeetInOneKey) {
    // Four pairs go in and two keys come out: $par and $Par meet in $PAR, and the second $TOT
    // replaces "5" by "0".
    const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords({{"$par", "1"}, {"$Par", "1"}, {"$TOT", "5"}, {"$TOT", "0"}}));
    EXPECT_EQ(h.tot, 0);
    EXPECT_EQ(h.kv.size(), 2u);
}

TEST(FCSParserText, DoubledDelimiterEscapesInVersion3AndBreaksVersion2) {
    FCSFixture f;
    f.version = "FCS3.0";
    // Read from the left, two delimiters in a row stand for one in the value: "A//B" gives "A/B".
    // For $Y the three slashes after C are one escaped slash and then the real end, which gives
    // "C/".
    f.rawText = "/$PAR/1/$TOT/0/$P1N/a//b/$X/A//B/$Y/C///";
    FCSParser::HeaderInfo h = FCSParser::readText(SyntheticFCSWriter::write(f));
    EXPECT_EQ(h.kv.at("$X"), "A/B");
    EXPECT_EQ(h.kv.at("$Y"), "C/");
    EXPECT_EQ(h.filteredChannels.at(0).n, "a/b");
    // The segment's closing delimiter after a doubled one is no escape.
    f.rawText = "/$PAR/1/$TOT/0/$P1N/a/$X/v//";
    h = FCSParser::readText(SyntheticFCSWriter::write(f));
    EXPECT_EQ(h.kv.at("$X"), "v");

    // Without escapes, "A//B" leaves an empty keyword before B: the pairs
    // after it are out of step. Its offset: 58 + the 20 bytes before it.
    f.version = "FCS2.0";
    // In version 2 the tokens pair up as $X = A and then an empty keyword with the value B.
    f.rawText = "/$PAR/1/$TOT/0/$X/A//B/$Y/C/";
    const FCSError e = expectFCSError([&] { FCSParser::readText(SyntheticFCSWriter::write(f)); });
    EXPECT_EQ(e.kind(), Kind::emptyKeyword);
    EXPECT_EQ(e.count(), 58 + 20);
    // Empty values are no break (2.0 writers leave values empty).
    f.rawText = "/$PAR/1/$TOT/0/$X//$Y/C/";
    h = FCSParser::readText(SyntheticFCSWriter::write(f));
    EXPECT_EQ(h.kv.at("$X"), "");
    EXPECT_EQ(h.kv.at("$Y"), "C");
}

// One delimiter lost or added shifts every pair after it: keys become values.
TEST(FCSParserText, KeywordsOutOfStepAreAnError) {
    struct Case {
        const char* version;
        std::string text;
        Kind kind;
        // For missingChannelName this number is not an offset but the parameter, counted from 1: 2
        // in the last case.
        int64_t at;  // offset in the file
        std::string value;
    };
    // What gives a shift away is a keyword standing where a value belongs. In the first case the
    // pairs become $P1N = FSC-Ax$P1R and then 1024 = $P1B, so $P1B is reported, 36 bytes into
    // TEXT. In the second, $CYTX has lost its value and takes $DATE instead, 35 bytes in. The
    // offset and the text both point at the misplaced keyword, not at the spot where the delimiter
    // went missing.
    const std::vector<Case> cases = {
        // The delimiter after "FSC-A" became "x": "$P1R" is now a value.
        {"FCS2.0", "/$PAR/1/$TOT/0/$P1N/FSC-Ax$P1R/1024/$P1B/16/", Kind::keywordsOutOfStep, 58 + 36, "$P1B"},
        {"FCS3.1", "/$PAR/2/$TOT/0/$P1N/A/$P2N/B/$CYTX/$DATE/1-JAN-2020/", Kind::keywordsOutOfStep, 58 + 35, "$DATE"},
        // A 3.x file without the name of a parameter.
        {"FCS3.1", "/$PAR/2/$TOT/0/$P1N/A/$P2R/1024/$P2B/16/", Kind::missingChannelName, 2, ""},
    };
    for (const Case& c : cases) {
        FCSFixture f;
        f.version = c.version;
        f.rawText = c.text;
        const FCSError e = expectFCSError([&] { FCSParser::readText(SyntheticFCSWriter::write(f)); });
        EXPECT_EQ(e.kind(), c.kind) << c.text;
        // The two kinds use the payload differently: out of step gives an offset and the misplaced
        // text, a missing name gives the parameter number in count() and a file offset in have().
        if (c.kind == Kind::keywordsOutOfStep) {
            EXPECT_EQ(e.count(), c.at) << c.text;
            EXPECT_EQ(e.text(), c.value) << c.text;
        } else {
            EXPECT_EQ(e.count(), c.at) << c.text;
            EXPECT_EQ(e.have(), 58 + 22) << "near the first $P2 keyword";
        }
    }
    // FCS 2.0 allows a parameter without $PnN.
    FCSFixture f;
    f.version = "FCS2.0";
    f.rawText = "/$PAR/2/$TOT/0/$P1N/A/$P2R/1024/";
    // The substitute name counts parameters from 1, while the channel list counts from 0, so "P2"
    // is element 1.
    EXPECT_EQ(FCSParser::readText(SyntheticFCSWriter::write(f)).filteredChannels.at(1).n, "P2");
}

TEST(FCSParserText, SegmentEdges) {
    struct Case {
        std::string text;
        std::string key;
        std::optional<std::string> value;
    };
    // The first byte of TEXT decides the delimiter for the whole segment. The form feed literals
    // are cut into pieces because a hex escape takes every hex digit after it: "\x0c1" would be a
    // single character and not a form feed followed by 1.
    const Case cases[] = {
        {"/$PAR/1/$TOT/0/$X/v", "$X", "v"},        // no final delimiter: the last token is a value
        {"/$PAR/1/$TOT/0/$X/v/$Y", "$Y", std::nullopt},  // a single trailing token is ignored
        {"/$PAR/1/$TOT/0/$X/v//", "$X", "v"},      // delimiter run at the end
        {"|$PAR|1|$TOT|0|$X|a/b|", "$X", "a/b"},   // any byte can be the delimiter
        {"\x0c$PAR\x0c" "1\x0c$TOT\x0c" "0\x0c$X\x0cq\x0c", "$X", "q"},
    };
    for (const Case& c : cases) {
        FCSFixture f;
        // Version 2.0 lets these texts leave out $P1N and keeps the delimiter run at the end free
        // of escape rules.
        f.version = "FCS2.0";
        f.rawText = c.text;
        const FCSParser::HeaderInfo h = FCSParser::readText(SyntheticFCSWriter::write(f));
        // A case without a value demands that the key is missing altogether; a key stored with an
        // empty value would fail it.
        if (c.value)
            EXPECT_EQ(h.kv.at(c.key), *c.value) << c.text;
        else
            EXPECT_EQ(h.kv.count(c.key), 0u) << c.text;
        EXPECT_EQ(h.par, 1);
    }
}

TEST(FCSParserText, BytesAreLatin1) {
    // 0xB5 (micro sign) in a name and 0xE9 in a key arrive as their code points in UTF-8.
    const FCSParser::HeaderInfo h = FCSParser::readText(
        fileWithKeywords({{"$PAR", "1"}, {"$TOT", "0"}, {"$P1N", "\xB5m-A"}, {"caf\xE9", "\xA0x"}}));
    // Latin-1 byte B5 is code point U+00B5, which takes the two bytes C2 B5 in UTF-8. All strings
    // leaving the reader are UTF-8, so their lengths can differ from those in the file.
    EXPECT_EQ(h.filteredChannels.at(0).n, "\xC2\xB5m-A");
    // Keys are upper-cased as characters and not as bytes: E9 is é, its capital É is U+00C9, and
    // that is C3 89 in UTF-8. The no-break space in the value is kept, since values are stored
    // untrimmed.
    EXPECT_EQ(h.kv.at("CAF\xC3\x89"), "\xC2\xA0x");
}

TEST(FCSParserText, CountChecks) {
    struct Case {
        KV kv;
        Kind kind;
        // Expected count(). For the two count errors it is the number as read, with 0 for an
        // absent keyword; for notAnInteger it stays 0 and the offending text travels in value().
        int64_t payload;
    };
    // The counts are held to a stricter rule than leadingInt, which would read "2x" as 2 and
    // "12.0" as 12: here the whole value must be an integer. Numbers too large for 64 bits arrive
    // as the int64 maximum and are refused as counts. The row with 3 parameters and
    // 4611686018427387904 events has a $TOT that fits (2^62), but three times that does not fit 64
    // bits.
    const Case cases[] = {
        {{{"$TOT", "0"}}, Kind::badParameterCount, 0},
        {{{"$PAR", "0"}, {"$TOT", "0"}}, Kind::badParameterCount, 0},
        {{{"$PAR", "-2"}, {"$TOT", "0"}}, Kind::badParameterCount, -2},
        {{{"$PAR", "abc"}, {"$TOT", "0"}}, Kind::notAnInteger, 0},
        {{{"$PAR", "2x"}, {"$TOT", "0"}}, Kind::notAnInteger, 0},
        {{{"$PAR", "1"}, {"$TOT", "x00"}}, Kind::notAnInteger, 0},
        {{{"$PAR", "1"}, {"$TOT", ""}}, Kind::notAnInteger, 0},
        {{{"$PAR", "1"}, {"$TOT", "12.0"}}, Kind::notAnInteger, 0},
        {{{"$PAR", "1"}, {"$TOT", "-1"}}, Kind::badEventCount, -1},
        {{{"$PAR", "3"}, {"$TOT", "4611686018427387904"}}, Kind::badEventCount, 4611686018427387904},
        {{{"$PAR", "2"}, {"$TOT", "99999999999999999999"}}, Kind::badEventCount, std::numeric_limits<int64_t>::max()},
        {{{"$PAR", "99999999999999999999"}, {"$TOT", "0"}}, Kind::badParameterCount, std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases) {
        const FCSError e = expectFCSError([&] { FCSParser::readText(fileWithKeywords(c.kv)); });
        EXPECT_EQ(e.kind(), c.kind) << c.kv.front().second;
        EXPECT_EQ(e.count(), c.payload) << c.kv.front().second;
        if (c.kind == Kind::notAnInteger) {
            // The culprit is worked out from the row itself: where $TOT is "0" the bad value must
            // be $PAR's, otherwise it is $TOT's. A new notAnInteger row therefore needs $PAR first
            // and $TOT last, with only one of them malformed.
            EXPECT_EQ(e.text(), c.kv.back().second == "0" ? "$PAR" : "$TOT");
            EXPECT_EQ(e.value(), c.kv.back().second == "0" ? c.kv.front().second : c.kv.back().second);
        }
    }
    // Blanks around the digits, leading zeros and a sign are whole numbers still.
    const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords({{"$PAR", " +2 "}, {"$TOT", "000002\t"}}));
    EXPECT_EQ(h.par, 2);
    EXPECT_EQ(h.tot, 2);
}

TEST(FCSParserText, ParameterCountIsBoundedByTheTextSize) {
    FCSFixture f;
    f.version = "FCS2.0";
    f.rawText = "/$PAR/50/$TOT/0/";  // 16 bytes + 5 spaces of padding give a span of 20
    f.rawText->append(5, ' ');
    const std::string file = SyntheticFCSWriter::write(f);
    const FCSError e = expectFCSError([&] { FCSParser::readText(file); });
    EXPECT_EQ(e.kind(), Kind::badParameterCount);
    // The error carries the 50 the file claimed and not the limit of 20 it ran into. Without such
    // a limit a tiny file could ask for a huge channel list.
    EXPECT_EQ(e.count(), 50);

    // A one-byte TEXT (just the delimiter) allows exactly one parameter, and
    // then every keyword is absent.
    FCSFixture one;
    one.version = "FCS2.0";
    one.rawText = "/";
    EXPECT_EQ(expectFCSError([&] { FCSParser::readText(SyntheticFCSWriter::write(one)); }).kind(), Kind::badParameterCount);
}

TEST(FCSParserText, DataTypeAndByteOrder) {
    struct Case {
        std::optional<std::string> datatype, byteord;
        std::string wantType;
        bool little;
    };
    // Absent keywords mean F and little-endian. The type is upper-cased but not trimmed, so " F"
    // keeps its blank. The byte order counts as little when the list starts from 1, whatever its
    // length and with blanks allowed; the other orders, the mixed 3,4,1,2 included, count as not
    // little.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "F", true}, {"i", "4,3,2,1", "I", false}, {"d", "1,2", "D", true},
        {"F", "1,2,3,4,5,6,7,8", "F", true},     {"F", "3,4,1,2", "F", false}, {" F", " 1,2,3,4", " F", true},
        {"F", "2,1", "F", false},                {"F", "8,7,6,5,4,3,2,1", "F", false}, {"F", "1, 2, 3, 4", "F", true},
    };
    for (const Case& c : cases) {
        KV kv = {{"$PAR", "1"}, {"$TOT", "0"}};
        if (c.datatype) kv.emplace_back("$DATATYPE", *c.datatype);
        if (c.byteord) kv.emplace_back("$BYTEORD", *c.byteord);
        const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords(kv));
        EXPECT_EQ(h.datatype, c.wantType);
        EXPECT_EQ(h.little, c.little) << c.byteord.value_or("(absent)");
        // The byte order text is kept as stored, blanks and all, and an absent one is reported as
        // the default "1,2,3,4".
        EXPECT_EQ(h.byteord, c.byteord.value_or("1,2,3,4"));
    }
}

TEST(FCSParserText, SegmentOffsetsFallBackToKeywordsOnlyWhereTheHeaderSaysZero) {
    FCSFixture f = floatFixture({"FSC-A", "SSC-A"});
    std::string file = SyntheticFCSWriter::write(f);
    const FCSParser::HeaderInfo h = FCSParser::readText(file);
    const int64_t begin = FCSParser::leadingInt(h.kv.at("$BEGINDATA"));
    const int64_t end = FCSParser::leadingInt(h.kv.at("$ENDDATA"));
    // The HEADER and the keywords agree in an untouched file, so this check alone does not tell
    // which of the two was used. The changed HEADER fields below do.
    EXPECT_EQ(h.datStart, begin);
    EXPECT_EQ(h.datEnd, end);

    // HEADER fields 2 and 3 are the begin and end of DATA. Zero there means "look in the
    // keywords", the way FCS 3 files state offsets that do not fit 8 digits.
    SyntheticFCSWriter::setHeaderField(file, 2, 0);
    SyntheticFCSWriter::setHeaderField(file, 3, 0);
    EXPECT_EQ(FCSParser::readText(file).datStart, begin);
    // A nonzero HEADER value wins over the keyword even when they disagree. The choice is made for
    // each field alone: begin comes from the HEADER as 77, while end, still 0 there, comes from
    // $ENDDATA.
    SyntheticFCSWriter::setHeaderField(file, 2, 77);
    const FCSParser::HeaderInfo mixed = FCSParser::readText(file);
    EXPECT_EQ(mixed.datStart, 77);
    EXPECT_EQ(mixed.datEnd, end);

    // Neither gives 0.
    FCSFixture bare;
    bare.version = "FCS2.0";
    bare.rawText = "/$PAR/1/$TOT/0/";
    // With a 0 in the HEADER and no $BEGINDATA the start stays 0. Reading the text accepts that;
    // validate reports it once there are events to find.
    bare.headerDataBegin = "0";
    EXPECT_EQ(FCSParser::readText(SyntheticFCSWriter::write(bare)).datStart, 0);
}

// ---------------------------------------------------------------------------
// Channels

TEST(FCSParserChannels, NamesAndLabels) {
    // The parameters pair each kind of name with each kind of label: a real one, none, "NA", "NA"
    // in blanks, one with a suffix of its own, and "na" in lower case.
    const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords({
        {"$PAR", "6"}, {"$TOT", "0"},
        {"$P1N", "FL1-A"}, {"$P1S", "CD3"},
        /* $P2N absent */ {"$P2S", "NA"},
        {"$P3N", "FSC-A"},
        {"$P4N", " Time\t"}, {"$P4S", " NA "},
        {"$P5N", "FL5-H"}, {"$P5S", "CD8-a"},
        {"$P6N", "X"}, {"$P6S", "na"},
    }));
    ASSERT_EQ(h.filteredChannels.size(), 6u);
    // The last two arguments are the display name and the full name. With a usable label, the full
    // name is "label :: short name" and the display name is the label; otherwise both come from
    // the short name. The display name also loses an ending such as -A: "FSC-A" becomes "FSC" and
    // "CD8-a" becomes "CD8". Only "NA" in capitals, after trimming, counts as no label, so "na" is
    // shown like any other. The stored label keeps the "NA".
    const std::vector<FCSChannel> want = {
        FCSChannel(0, "FL1-A", "CD3", 32, 262144, "CD3", "CD3 :: FL1-A"),
        FCSChannel(1, "P2", "NA", 32, 262144, "P2", "P2"),
        FCSChannel(2, "FSC-A", "", 32, 262144, "FSC", "FSC-A"),
        FCSChannel(3, "Time", "NA", 32, 262144, "Time", "Time"),
        FCSChannel(4, "FL5-H", "CD8-a", 32, 262144, "CD8", "CD8-a :: FL5-H"),
        FCSChannel(5, "X", "na", 32, 262144, "na", "na :: X"),
    };
    EXPECT_EQ(h.filteredChannels, want);
}

TEST(FCSParserChannels, ConstructorDefaultsNameAndFullToShortName) {
    // The constructor itself derives nothing: the label PE is not used and the -A is not cut off.
    // Those steps belong to the reader.
    const FCSChannel c(3, "FL2-A", "PE", 16, 1024);
    EXPECT_EQ(c.name, "FL2-A");
    EXPECT_EQ(c.full, "FL2-A");
}

TEST(FCSParserChannels, BitsRangesAndLogAmplification) {
    // Integer data: floating-point values are read linear whatever $PnE says.
    const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords({
        {"$PAR", "7"}, {"$TOT", "0"}, {"$DATATYPE", "I"},
        {"$P1B", "16"}, {"$P1R", "1024"},
        {"$P2B", "*"}, /* $P2R absent */
        {"$P3B", "0"}, {"$P3R", "1024"}, {"$P3E", "4,0"},
        {"$P4R", "0"}, {"$P4E", "4,0"},                  // no range: linear
        {"$P5R", "1024"}, {"$P5E", " 4.0,0.1024"},
        {"$P6R", "-5"}, {"$P6E", "0,0"},
        {"$P7R", "1024"}, {"$P7E", "400,1"},             // absurd decades: read as linear
    }));
    // Widths that give no number of bits, "*" and "0", become 32. An absent or zero range becomes
    // 262144, but a negative one is passed on as it stands.
    const auto& ch = h.filteredChannels;
    ASSERT_EQ(ch.size(), 7u);
    EXPECT_EQ(ch[0].bits, 16);
    EXPECT_EQ(ch[1].bits, 32);
    EXPECT_EQ(ch[2].bits, 32);
    EXPECT_EQ(ch[0].range, 1024);
    EXPECT_EQ(ch[1].range, 262144);
    // For a logarithmic channel the range is the top of the scale, 10^decades times the offset.
    // "4,0" has an offset of 0, which is taken as 1, so the top is 10^4 x 1 = 10000 and not the
    // 1024 of $P3R.
    EXPECT_EQ(ch[2].range, 10000);
    EXPECT_EQ(ch[3].range, 262144);
    // Four decades from 0.1024 give 10^4 x 0.1024 = 1024. The value comes from a floating-point
    // product, hence the comparison with tolerance.
    EXPECT_DOUBLE_EQ(ch[4].range, 1024);
    EXPECT_EQ(ch[5].range, -5);
    EXPECT_EQ(ch[6].range, 1024);
    // pnR keeps the range from the keyword, with the default filled in, also where the channel's
    // own range was replaced: the third entry is 1024 here and 10000 in the channel.
    EXPECT_EQ(h.pnR, (std::vector<double>{1024, 262144, 1024, 262144, 1024, -5, 1024}));

    // The keys are parameter indices from 0, so 2 is $P3 and 4 is $P5. A channel without an entry
    // is linear: $P4 for lack of a range, $P6 for its 0 decades, $P7 because 10^400 is beyond a
    // double.
    const std::map<int64_t, std::pair<double, double>> wantLog = {{2, {4.0, 1.0}}, {4, {4.0, 0.1024}}};
    EXPECT_EQ(h.logScale, wantLog);
    // Converting a stored integer needs the range it was recorded with, 1024, and not the top of
    // the log scale, so that number is kept separately under the same keys.
    const std::map<int64_t, double> wantLogRange = {{2, 1024.0}, {4, 1024.0}};
    EXPECT_EQ(h.logChannelRange, wantLogRange);
}

// ---------------------------------------------------------------------------
// Channel keep policy

TEST(FCSChannelPolicyTests, KeptChannelExample) {
    const std::string file = SyntheticFCSWriter::write(
        floatFixture({"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL1-H", "FL2-H", "Time", "Imaging X"}));
    auto names = [](const std::vector<FCSChannel>& chans) {
        std::vector<std::string> out;
        for (const auto& c : chans) out.push_back(c.n);
        return out;
    };
    const FCSParser::HeaderInfo h = FCSParser::readText(file);
    // FL1-H goes because FL1-A is there. FL2-H stays because no FL2-A exists, and FSC-H stays as
    // scatter although FSC-A exists. "Imaging X" goes for its name alone.
    EXPECT_EQ(names(h.filteredChannels), (std::vector<std::string>{"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL2-H", "Time"}));
    // These are positions in the file's own parameter list. Dropped channels leave a gap: FL2-H is
    // fifth in the kept list but has index 5, not 4. Whoever picks columns from the events needs
    // this index.
    EXPECT_EQ(h.keptOriginalIndices, (std::vector<int64_t>{0, 1, 2, 3, 5, 6}));
    // Both ways to get at the original position must agree for every kept channel.
    for (size_t k = 0; k < h.filteredChannels.size(); ++k) EXPECT_EQ(h.filteredChannels[k].idx, h.keptOriginalIndices[k]);

    const FCSParser::HeaderInfo forced = FCSParser::readText(file, {"FL1-H"});
    EXPECT_EQ(names(forced.filteredChannels),
              (std::vector<std::string>{"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL1-H", "FL2-H", "Time"}));
    // Forcing FL1-H brings back that channel only; index 7, the imaging channel, is still left
    // out.
    EXPECT_EQ(forced.keptOriginalIndices, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    // Forcing is by exact short name and overrides the imaging rule too.
    EXPECT_EQ(FCSParser::readText(file, {"fl1-h", "Imaging X"}).filteredChannels.back().n, "Imaging X");
}

TEST(FCSChannelPolicyTests, Rules) {
    // Only names ending in -A, in either case, add their lower-cased stem to the set. FL3-H adds
    // nothing, which is why FL3-H is kept below. The set does contain "ssc", so SSC-H can only be
    // saved by the scatter rule.
    const std::set<std::string> areas = FCSParser::channelMatchKeySet({"FL1-A", "fl2-a", "SSC-A", "Time", "FL3-H"});
    EXPECT_EQ(areas, (std::set<std::string>{"fl1", "fl2", "ssc"}));
    struct Case {
        const char* name;
        bool drop;
    };
    // A channel is dropped as a duplicate when it ends in -H, -W, -T or -P and its stem is in the
    // set. The ending needs the dash and must close the name, so "FL1 H" and "FL1-Height" do not
    // count. The imaging rule comes before the scatter exemption, as "FSC Imaging-H" shows, and it
    // hits area channels too.
    const Case cases[] = {
        {"FL1-H", true},  {"fl1-w", true},  {"FL1-T", true},  {"FL1-P", true},  {"FL2-h", true},
        {"FL1-A", false}, {"FL3-H", false}, {"SSC-H", false}, {"ssc-w", false}, {"Time", false},
        {"FL1 H", false}, {"FL1-Height", false}, {"my imaging-A", true}, {"IMAGING", true},
        {"FSC Imaging-H", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FCSChannelPolicy::shouldDrop(c.name, areas, {}), c.drop) << c.name;
    EXPECT_FALSE(FCSChannelPolicy::shouldDrop("FL1-H", areas, {"FL1-H"}));
    // The forced set is compared letter for letter, although the stems are matched without regard
    // to case: "FL1-h" does not rescue "FL1-H".
    EXPECT_TRUE(FCSChannelPolicy::shouldDrop("FL1-H", areas, {"FL1-h"}));

    EXPECT_TRUE(FCSChannelPolicy::isScatter("fsc-a"));
    EXPECT_TRUE(FCSChannelPolicy::isScatter("SSC"));
    // An imaging channel is not scatter even with the FSC prefix, so the scatter exemption cannot
    // protect it. The next check shows that the prefix must open the name.
    EXPECT_FALSE(FCSChannelPolicy::isScatter("FSC Imaging"));
    EXPECT_FALSE(FCSChannelPolicy::isScatter("xFSC"));
    // Upper-casing is the full Unicode mapping: "ß" becomes "SS".
    EXPECT_TRUE(FCSChannelPolicy::isScatter("\xC3\x9F" "c-H"));
    // The word may stand anywhere in the name and in any mixture of cases, but it has to be
    // complete.
    EXPECT_TRUE(FCSChannelPolicy::isImaging("xxImAgInGyy"));
    EXPECT_FALSE(FCSChannelPolicy::isImaging("Imagin"));
}

TEST(FCSChannelPolicyTests, MatchKey) {
    using Key = std::optional<std::pair<std::string, std::string>>;
    // The key splits a name into stem and ending, both in lower case, so FL1-A and fl1-h share the
    // stem "fl1". An empty stem is allowed. A name without a dash, or with an ending outside the
    // known set, has no key and takes no part in the matching.
    EXPECT_EQ(FCSParser::channelMatchKey("FL1-A"), (Key{{"fl1", "-a"}}));
    EXPECT_EQ(FCSParser::channelMatchKey("BV421-H"), (Key{{"bv421", "-h"}}));
    EXPECT_EQ(FCSParser::channelMatchKey("-p"), (Key{{"", "-p"}}));
    EXPECT_EQ(FCSParser::channelMatchKey("Time"), Key{});
    EXPECT_EQ(FCSParser::channelMatchKey("A"), Key{});
    EXPECT_EQ(FCSParser::channelMatchKey("FL1-X"), Key{});
}

// ---------------------------------------------------------------------------
// Spillover

TEST(FCSParserSpillover, Parsing) {
    struct Case {
        std::string key, value;
        std::optional<Spillover> want;
    };
    // The numbers follow the names row by row: 1,0.1,0.05,1 becomes the rows {1, 0.1} and {0.05,
    // 1}.
    const Spillover two{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}};
    // Only a whole matrix of the file's own detectors is used (the reasons
    // for the others are the reader's strictness tests').
    const std::vector<Case> cases = {
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1", two},
        {"$spillover", "2,FL1-A,FL2-A,1,0.1,0.05,1", two},
        {"SPILL", "2,FL1-A,FL2-A,1,0.1,0.05,1", two},
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1,0.05,1,extra,parts", std::nullopt},
        {"$SPILLOVER", "2, FL1-A\t,\xA0" "FL2-A ,1,0.1,0.05,1", two},  // spaces, tab and no-break space trimmed
        {"$SPILLOVER", "2,FL1-A,FL2-A,1,0.1", std::nullopt},
        {"$SPILLOVER", "0", std::nullopt},
        {"$SPILLOVER", "-1,a", std::nullopt},
        {"$SPILLOVER", "", std::nullopt},
        {"$SPILLOVER", "4294967296,a", std::nullopt},
        {"$SPILLOVER", "99999999999999999999,a", std::nullopt},
        {"$SPILLOVER", "1,FL1-A,x", std::nullopt},
        {"$SPILLOVER", " 1 ,FL1-A,1e999", std::nullopt},
        {"$SPILLOVER", " 1 ,FL1-A,1e9", Spillover{{"FL1-A"}, {{1e9}}}},
        {"$SPILLOVER", "2,FL1-A,,1,2,3", std::nullopt},
        {"$SPILLOVER", "2,FL1-A,,1,2,3,4", std::nullopt},
        {"$CYT", "2,FL1-A,FL2-A,1,0.1,0.05,1", std::nullopt},
    };
    for (const Case& c : cases) {
        // The file has exactly the two detectors that the good matrices name. Matrices for other
        // detectors would be refused.
        const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords(
            {{"$PAR", "2"}, {"$TOT", "0"}, {"$P1N", "FL1-A"}, {"$P2N", "FL2-A"}, {c.key, c.value}}));
        EXPECT_EQ(h.spill, c.want) << c.key << " = " << c.value;
    }
}

TEST(FCSParserSpillover, FirstKeywordPresentWins) {
    const FCSParser::HeaderInfo h = FCSParser::readText(fileWithKeywords(
        {{"$PAR", "3"}, {"$TOT", "0"}, {"$P1N", "A"}, {"$P2N", "B"}, {"$P3N", "C"}, {"SPILL", "1,B,2"},
         {"$SPILLOVER", "1,A,1"}, {"$SPILL", "1,C,3"}}));
    // The rank of the keywords decides and not their order in the file: $SPILLOVER wins although
    // SPILL comes before it. Each matrix names another detector, so the result shows which one was
    // taken.
    EXPECT_EQ(h.spill, (Spillover{{"A"}, {{1}}}));
    // A present but unusable first keyword does not fall through to the next.
    const FCSParser::HeaderInfo broken = FCSParser::readText(
        fileWithKeywords({{"$PAR", "2"}, {"$TOT", "0"}, {"$P1N", "A"}, {"$P2N", "B"}, {"$SPILLOVER", "junk"}, {"SPILL", "1,B,2"}}));
    EXPECT_FALSE(broken.spill);
}

// ---------------------------------------------------------------------------
// Date and time

struct LocalDate {
    int y, mo, d, h, mi, s;
    // The comparison of all six fields is what lets EXPECT_EQ compare the optionals below.
    bool operator==(const LocalDate&) const = default;
};

// Goes back from the clock to calendar fields in the local time zone. The reader takes $DATE and
// $BTIM as local time, so the expected values hold in whatever zone the tests run.
std::optional<LocalDate> localDate(const std::optional<FCSDateTime>& t) {
    if (!t) return std::nullopt;
    const std::time_t tt = std::chrono::system_clock::to_time_t(*t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // tm counts years from 1900 and months from 0. The seconds are whole here, so the fraction in
    // "14:03:07.25" is not compared.
    return LocalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

TEST(FCSParserDate, Table) {
    struct Case {
        // nullopt leaves the keyword out, which is not the same as an empty value. The time is
        // searched for inside $BTIM: "at 123:45" yields 23:45, and a fourth part as in
        // "17:29:39:51" is ignored. If nothing looks like a time the result is midnight, but a
        // time that is found and impossible, "25:00", voids the date as well.
        std::optional<std::string> date, btim;
        std::optional<LocalDate> want;
    };
    // Two forms are read, day-month name-year and year-month-day, with dashes or slashes. In the
    // first, a year of two or three digits below 100 lands in 2000 and after: "21" and "021" both
    // give 2021. The second needs four digits, so "21/03/05" is refused. A closing newline is
    // tolerated, blanks at either end are not. Days are checked against the calendar, leap years
    // included.
    const std::vector<Case> cases = {
        {"05-MAR-2021", std::nullopt, LocalDate{2021, 3, 5, 0, 0, 0}},
        {"2021/03/05", std::nullopt, LocalDate{2021, 3, 5, 0, 0, 0}},
        {"05-Mar-21", std::nullopt, LocalDate{2021, 3, 5, 0, 0, 0}},
        {"5/mar/1999", "08:09", LocalDate{1999, 3, 5, 8, 9, 0}},
        {"2021-3-5", "14:03:07.25", LocalDate{2021, 3, 5, 14, 3, 7}},
        {"05-MAR-2021", "14:03", LocalDate{2021, 3, 5, 14, 3, 0}},
        {"28-JUN-2019", "17:29:39:51", LocalDate{2019, 6, 28, 17, 29, 39}},
        {"05-MAR-2021", "at 123:45", LocalDate{2021, 3, 5, 23, 45, 0}},
        {"05-MAR-2021", "no time", LocalDate{2021, 3, 5, 0, 0, 0}},
        {"05-MAR-2021\n", std::nullopt, LocalDate{2021, 3, 5, 0, 0, 0}},
        {"05-MAR-021", std::nullopt, LocalDate{2021, 3, 5, 0, 0, 0}},
        {"5 Mar 2021", std::nullopt, std::nullopt},
        {"05-MAR-2021 ", std::nullopt, std::nullopt},
        {" 05-MAR-2021", std::nullopt, std::nullopt},
        {"05-MAR-20211", std::nullopt, std::nullopt},
        {"05-MAR-2", std::nullopt, std::nullopt},
        {"005-MAR-2021", std::nullopt, std::nullopt},
        {"05-XYZ-2021", std::nullopt, std::nullopt},  // month 0
        {"31-APR-2021", std::nullopt, std::nullopt},
        {"29-FEB-2021", std::nullopt, std::nullopt},
        {"29-FEB-2020", std::nullopt, LocalDate{2020, 2, 29, 0, 0, 0}},
        {"0001/01/01", std::nullopt, std::nullopt},  // outside what the clock can hold
        {"9999/12/31", std::nullopt, std::nullopt},
        {"05-MAR-2021", "25:00", std::nullopt},
        {"21/03/05", std::nullopt, std::nullopt},
        {"", "10:00", std::nullopt},
        {std::nullopt, "10:00", std::nullopt},
    };
    for (const Case& c : cases) {
        // The keywords are handed over directly, so what is tested is the date logic alone,
        // without the trimming and decoding of a file read.
        FCSKeywords kv;
        if (c.date) kv["$DATE"] = *c.date;
        if (c.btim) kv["$BTIM"] = *c.btim;
        EXPECT_EQ(localDate(FCSParser::dateTime(kv)), c.want) << c.date.value_or("(none)") << " " << c.btim.value_or("(none)");
    }
}

// ---------------------------------------------------------------------------
// Validation and the error messages

TEST(FCSParserValidate, Rules) {
    auto header = [](const KV& kv) { return FCSParser::readText(fileWithKeywords(kv)); };
    // No events: nothing at all is checked.
    EXPECT_EQ(FCSParser::validate(header({{"$PAR", "1"}, {"$TOT", "0"}, {"$DATATYPE", "A"}, {"$MODE", "C"}}), 0).b1,
              std::nullopt);

    struct Case {
        KV kv;
        // The width of the first parameter, which validate returns. In a mixed layout it says
        // nothing about the others.
        std::optional<int64_t> b1;
        std::optional<Kind> kind;
        std::string text;
    };
    // One event is enough to switch the checks on. Data starting at 1000 lies well inside the size
    // of 1 << 20 used below, so a failure here cannot be a matter of bounds. No type is given,
    // which means F.
    const KV base = {{"$PAR", "3"}, {"$TOT", "1"}, {"$BEGINDATA", "1000"}};
    // Additions go to the end, so the last value in kv belongs to the case itself and can serve as
    // its label in failure messages.
    auto with = [&](KV extra) {
        KV kv = base;
        kv.insert(kv.end(), extra.begin(), extra.end());
        return kv;
    };
    // The type and mode are upper-cased for the check and the message but not trimmed, so "f " is
    // reported as "F ". An absent or zero width counts as 32. The width error names $P1B first and
    // then the parameter with the unsupported width, as in "$P1B=16 $P3B=10"; where $P1B is itself
    // the unsupported one it stands alone.
    const std::vector<Case> cases = {
        {with({}), 32, std::nullopt, ""},
        {with({{"$P1B", "0"}}), 32, std::nullopt, ""},
        {with({{"$P1B", "8"}}), 8, std::nullopt, ""},  // widths of float files are not looked at
        {with({{"$DATATYPE", "A"}}), std::nullopt, Kind::unsupportedDatatype, "A"},
        {with({{"$DATATYPE", "f "}}), std::nullopt, Kind::unsupportedDatatype, "F "},
        {with({{"$MODE", "c"}}), std::nullopt, Kind::unsupportedMode, "C"},
        {with({{"$MODE", "l"}}), 32, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "8"}, {"$P2B", "8"}, {"$P3B", "8"}}), 8, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "12"}}), std::nullopt, Kind::unsupportedIntegerBitWidth, "$P1B=12"},
        {with({{"$DATATYPE", "I"}, {"$P1B", "64"}}), std::nullopt, Kind::unsupportedIntegerBitWidth, "$P1B=64"},
        {with({{"$DATATYPE", "I"}, {"$P1B", "-16"}}), std::nullopt, Kind::unsupportedIntegerBitWidth, "$P1B=-16"},
        // 8, 16, 24 and 32 bits side by side are read; other widths are not.
        {with({{"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P2B", "16"}, {"$P3B", "32"}}), 16, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "16"}}), 16, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P2B", "16"}, {"$P3B", "8"}}), 16, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "24"}, {"$P2B", "16"}, {"$P3B", "8"}}), 24, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P2B", "16"}, {"$P3B", "10"}}), std::nullopt,
         Kind::unsupportedIntegerBitWidth, "$P1B=16 $P3B=10"},
        {with({{"$DATATYPE", "I"}, {"$P1B", "32"}, {"$P2B", "64"}}), std::nullopt, Kind::unsupportedIntegerBitWidth,
         "$P1B=32 $P2B=64"},
        {with({{"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P2B", "16"}, {"$P3B", "16"}}), 16, std::nullopt, ""},
        {with({{"$DATATYPE", "I"}}), 32, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const FCSParser::HeaderInfo h = header(c.kv);
        if (c.kind) {
            const FCSError e = expectFCSError([&] { FCSParser::validate(h, 1 << 20); });
            EXPECT_EQ(e.kind(), *c.kind) << c.kv.back().second;
            EXPECT_EQ(e.text(), c.text);
        } else {
            EXPECT_EQ(FCSParser::validate(h, 1 << 20).b1, c.b1) << c.kv.back().second;
        }
    }
}

TEST(FCSParserValidate, DataBounds) {
    // Both parameters get the same width, 16 unless a case asks for another, so the size of an
    // event follows directly from the type and that width.
    auto header = [](int64_t begin, const std::string& type, const std::string& tot, const std::string& p1b = "16") {
        return FCSParser::readText(fileWithKeywords({{"$PAR", "2"}, {"$TOT", tot}, {"$DATATYPE", type},
                                                     {"$P1B", p1b}, {"$P2B", p1b}, {"$BEGINDATA", std::to_string(begin)}}));
    };
    // 2 parameters × 1000 float events from byte 1000 end at byte 9000.
    EXPECT_EQ(FCSParser::validate(header(1000, "F", "1000"), 9000).b1, 16);
    // One byte less is refused. need() is the file size the events would require, counted from the
    // start of the file, and have() is the size given.
    FCSError e = expectFCSError([&] { FCSParser::validate(header(1000, "F", "1000"), 8999); });
    EXPECT_EQ(e.kind(), Kind::dataOutOfBounds);
    EXPECT_EQ(e.need(), 9000);
    EXPECT_EQ(e.have(), 8999);
    // Widths: 8 for D, 2 for I16, 4 for I32.
    EXPECT_NO_THROW(FCSParser::validate(header(1000, "D", "1000"), 17000));
    EXPECT_EQ(expectFCSError([&] { FCSParser::validate(header(1000, "D", "1000"), 16999); }).need(), 17000);
    EXPECT_NO_THROW(FCSParser::validate(header(1000, "I", "1000"), 5000));
    EXPECT_EQ(expectFCSError([&] { FCSParser::validate(header(1000, "I", "1000", "32"), 8999); }).need(), 9000);
    // No DATA start: out of bounds whatever the size.
    e = expectFCSError([&] { FCSParser::validate(header(0, "F", "1"), std::numeric_limits<int64_t>::max()); });
    EXPECT_EQ(e.kind(), Kind::dataOutOfBounds);
    // The end is still computed as usual, 0 + 2 x 1 x 4 = 8. It fits the size given, so the error
    // comes from the start alone.
    EXPECT_EQ(e.need(), 8);
    EXPECT_EQ(expectFCSError([&] { FCSParser::validate(header(-8, "F", "1"), 100); }).kind(), Kind::dataOutOfBounds);
    // Sizes beyond 64 bits: the product is an event count error, the sum saturates.
    e = expectFCSError([&] { FCSParser::validate(header(1, "D", "1152921504606846976"), 100); });
    EXPECT_EQ(e.kind(), Kind::badEventCount);
    EXPECT_EQ(e.count(), 1152921504606846976);
    // Here the 8000 bytes of events are fine, but added to this start they exceed the int64
    // maximum, so need() reports that maximum instead of a negative number.
    e = expectFCSError([&] { FCSParser::validate(header(9223372036854775000, "F", "1000"), 100); });
    EXPECT_EQ(e.kind(), Kind::dataOutOfBounds);
    EXPECT_EQ(e.need(), std::numeric_limits<int64_t>::max());
}

// The error table, message for message.
TEST(FCSErrorTests, MessagesInJapaneseAndEnglish) {
    struct Case {
        FCSError error;
        std::string japanese, english;
    };
    // The errors are made once, before either language is chosen. That both loops get their own
    // text from the same objects shows that description() builds it on each call.
    const std::vector<Case> cases = {
        {FCSError::badParameterCount(0), "FCS: $PAR が不正です (0)", "FCS: invalid $PAR (0)"},
        {FCSError::badEventCount(-1), "FCS: $TOT が不正です (-1)", "FCS: invalid $TOT (-1)"},
        {FCSError::dataOutOfBounds(9000, 8999), "FCS: DATA 範囲がファイル外です (need 9000, have 8999)",
         "FCS: DATA segment lies outside the file (need 9000, have 8999)"},
        {FCSError::unsupportedDatatype("A"), "FCS: 未対応の $DATATYPE 'A'", "FCS: unsupported $DATATYPE 'A'"},
        {FCSError::unsupportedIntegerBitWidth("$P1B=16 $P3B=32"), "FCS: 未対応の $PnB 構成です ($P1B=16 $P3B=32)",
         "FCS: unsupported $PnB layout ($P1B=16 $P3B=32)"},
        {FCSError::unsupportedMode("C"), "FCS: 未対応の $MODE 'C'（リストモードのみ対応）",
         "FCS: unsupported $MODE 'C' (only list mode is supported)"},
        {FCSError::tooShort(), "FCS: ファイルが短すぎます", "FCS: the file is too short"},
        {FCSError::badHeader(), "FCS: ヘッダが不正です", "FCS: invalid header"},
    };
    {
        // The block ends the life of this guard before the next one is made, so the two language
        // settings do not overlap.
        LanguageGuard ja(true);
        for (const Case& c : cases) EXPECT_EQ(c.error.description(), c.japanese) << toString(c.error.kind());
    }
    {
        LanguageGuard en(false);
        for (const Case& c : cases) EXPECT_EQ(c.error.description(), c.english) << toString(c.error.kind());
    }
}

// Whoever shows failures catches the common base and still gets the text in
// the language of the moment, not of when the error was made.
TEST(FCSErrorTests, DescribedThroughTheCommonBaseInTheCurrentLanguage) {
    LanguageGuard ja(true);
    try {
        FCSParser::parse(std::string(10, ' '));
        FAIL() << "a 10-byte file was read";
    } catch (const base::LocalizedError& e) {
        // The exception was raised under Japanese and is described under English. description()
        // follows the switch, while what() returns the text fixed when the error was made.
        LanguageGuard en(false);
        EXPECT_EQ(e.description(), "FCS: the file is too short");
        EXPECT_STREQ(e.what(), "FCS: ファイルが短すぎます");
    }
}

// Each error as the reader raises it from a file, with the message it carries.
TEST(FCSErrorTests, RaisedFromFiles) {
    // The language has to be set before any error is raised, since what() keeps the text of that
    // moment.
    LanguageGuard ja(true);
    FCSFixture dt = floatFixture({"FSC-A"});
    dt.datatype = 'A';
    FCSFixture mode = floatFixture({"FSC-A"});
    // The mode is written in lower case and appears as 'C' in the message.
    mode.mode = "c";
    FCSFixture bits = floatFixture({"FSC-A", "SSC-A", "FL1-A"});
    bits.datatype = 'I';
    bits.bits = 16;
    // Only the third parameter departs from the file-wide 16 bits, so the message must name $P1B
    // and $P3B and skip $P2B.
    bits.params[2].bits = "12";
    FCSFixture oob = floatFixture({"FSC-A"});
    // Without the checksum DATA is the last thing in the file. Cutting one byte then cuts into the
    // events, and the size needed equals the full file size.
    oob.crc = false;
    const std::string oobFile = SyntheticFCSWriter::write(oob);
    const std::string good = SyntheticFCSWriter::write(floatFixture({"FSC-A"}));
    std::string badHeader = good;
    SyntheticFCSWriter::setHeaderField(badHeader, 0, 0);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {fileWithKeywords({{"$TOT", "0"}}), "FCS: $PAR が不正です (0)"},
        {fileWithKeywords({{"$PAR", "1"}, {"$TOT", "-1"}}), "FCS: $TOT が不正です (-1)"},
        {oobFile.substr(0, oobFile.size() - 1),
         "FCS: DATA 範囲がファイル外です (need " + std::to_string(oobFile.size()) + ", have " +
             std::to_string(oobFile.size() - 1) + ")"},
        {SyntheticFCSWriter::write(dt), "FCS: 未対応の $DATATYPE 'A'"},
        {SyntheticFCSWriter::write(bits), "FCS: 未対応の $PnB 構成です ($P1B=16 $P3B=12)"},
        {SyntheticFCSWriter::write(mode), "FCS: 未対応の $MODE 'C'（リストモードのみ対応）"},
        {good.substr(0, 57), "FCS: ファイルが短すぎます"},
        {badHeader, "FCS: ヘッダが不正です"},
    };
    for (const auto& c : cases) {
        // Plain references with names, because the lambdas below capture file and not every
        // compiler accepts capturing a structured binding.
        const std::string& file = c.first;
        const std::string& message = c.second;
        const FCSError e = expectFCSError([&] { FCSParser::parse(file); });
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_EQ(e.description(), message);
        // Both entry points must raise equal errors, payload included. The size has to be passed
        // for that: without it the header-only read would not check the DATA bounds.
        const FCSError meta = expectFCSError([&] { FCSParser::parseMetaFromData(file, {}, static_cast<int64_t>(file.size())); });
        EXPECT_EQ(meta, e);
    }
}

// ---------------------------------------------------------------------------
// Header-only read

// Bytes this process has read through read(2)-like calls so far.
std::optional<int64_t> bytesReadSoFar() {
    // This file exists on Linux only. Elsewhere the stream does not open, the loop ends at once
    // and the caller gets nullopt.
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    // Each entry is a name with its colon followed by a number. rchar counts bytes asked for
    // through read calls even when they come from the cache, so a file written a moment ago is
    // counted too.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

TEST(FCSParserMeta, MatchesTheFullReadAndSkipsTheEvents) {
    FCSFixture f = floatFixture({"FSC-A", "FL1-A", "FL1-H", "Time"}, 0);
    // The events are generated, 4 channels x 4 bytes x 250000, so that reading them would stand
    // out clearly against the limit below.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e + j); };
    f.eventCount = 250000;  // 4 MB of events
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A"}, {{1}}};
    f.date = "05-MAR-2021";
    f.btim = "14:03:07";
    const std::string bytes = SyntheticFCSWriter::write(f);
    testsupport::ScratchDir dir("fcs");
    const auto path = dir.write("a.fcs", bytes);

    // The two readings enclose the header-only read and nothing else. The full parse comes later
    // so that it cannot add to the count.
    const auto before = bytesReadSoFar();
    const ParsedFCSMeta meta = FCSParser::parseMeta(path, {"FL1-H"});
    const auto after = bytesReadSoFar();
    // Where the system gives no counter this check is skipped and the rest of the test still runs.
    if (before && after) {
        EXPECT_LT(*after - *before, 64 * 1024) << "the header-only read touched the events";
    }

    const ParsedFCS full = FCSParser::parse(bytes, {"FL1-H"});
    EXPECT_EQ(meta.version, full.version);
    EXPECT_EQ(meta.keywords, full.keywords);
    EXPECT_EQ(meta.par, 4);
    EXPECT_EQ(meta.tot, 250000);
    EXPECT_EQ(meta.channels, full.channels);
    // All four are kept only because FL1-H is forced; by the usual rules FL1-A would push it out.
    EXPECT_EQ(meta.channels.size(), 4u);
    EXPECT_EQ(meta.spill, full.spill);
    EXPECT_EQ(meta.datatype, "F");
    EXPECT_EQ(meta.dateTime, full.dateTime);
    EXPECT_EQ(localDate(meta.dateTime), (LocalDate{2021, 3, 5, 14, 3, 7}));

    // The in-memory variant must give the same answer when it is handed all the bytes and their
    // number.
    const ParsedFCSMeta fromData = FCSParser::parseMetaFromData(bytes, {"FL1-H"}, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(fromData.channels, meta.channels);
    EXPECT_EQ(fromData.keywords, meta.keywords);
}

TEST(FCSParserMeta, ValidatesAgainstTheFileSize) {
    FCSFixture f = floatFixture({"FSC-A"}, 100);
    // Leaving out the checksum makes the end of the file the end of DATA, so one byte less is
    // enough to damage the events.
    f.crc = false;
    const std::string bytes = SyntheticFCSWriter::write(f);
    testsupport::ScratchDir dir("fcs");
    const auto path = dir.write("cut.fcs", bytes.substr(0, bytes.size() - 1));
    const FCSError e = expectFCSError([&] { FCSParser::parseMeta(path); });
    EXPECT_EQ(e.kind(), Kind::dataOutOfBounds);
    EXPECT_EQ(e.need(), static_cast<int64_t>(bytes.size()));
    // From memory without a size there is nothing to validate against.
    const auto textBytes = static_cast<size_t>(FCSParser::leadingInt(std::string_view(bytes).substr(18, 8)) + 1);
    const std::string head = bytes.substr(0, textBytes);
    EXPECT_EQ(FCSParser::parseMetaFromData(head).tot, 100);
    // Given the length of the head as the file size, the same bytes fail, because the 100 events
    // would lie behind it.
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMetaFromData(head, {}, static_cast<int64_t>(head.size())); }).kind(),
              Kind::dataOutOfBounds);
}

TEST(FCSParserMeta, ShortAndMalformedHeaders) {
    testsupport::ScratchDir dir("fcs");
    const std::string good = SyntheticFCSWriter::write(floatFixture({"FSC-A"}));
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(dir.write("short.fcs", good.substr(0, 57))); }).kind(),
              Kind::tooShort);
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(dir.write("empty.fcs", "")); }).kind(), Kind::tooShort);

    // TEXT end past the end of the file: read what is there, then badHeader;
    // the header number does not decide how much is allocated.
    std::string farEnd = good;
    // This is the largest number that fits the 8 digits of a HEADER field.
    SyntheticFCSWriter::setHeaderField(farEnd, 1, 99999999);
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(dir.write("far.fcs", farEnd)); }).kind(), Kind::badHeader);

    // TEXT begin 0: the fallback reads the whole file and readText rejects it.
    std::string zero = good;
    SyntheticFCSWriter::setHeaderField(zero, 0, 0);
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(dir.write("zero.fcs", zero)); }).kind(), Kind::badHeader);

    // TEXT inside the HEADER: the header-only read hands over too few bytes
    // (tooShort) while the full read judges the keywords it finds there.
    std::string inside = good;
    // TEXT from 1 to 20 is in order by itself: it is not empty, not reversed and lies within the
    // file. Everything up to its end is 21 bytes, fewer than the 58 a HEADER needs.
    SyntheticFCSWriter::setHeaderField(inside, 0, 1);
    SyntheticFCSWriter::setHeaderField(inside, 1, 20);
    EXPECT_EQ(expectFCSError([&] { FCSParser::parseMeta(dir.write("inside.fcs", inside)); }).kind(), Kind::tooShort);
    const FCSError full = expectFCSError([&] { FCSParser::parse(inside); });
    // The bytes found there contain no $PAR, and an absent count is reported as 0.
    EXPECT_EQ(full.kind(), Kind::badParameterCount);
    EXPECT_EQ(full.count(), 0);
}

TEST(FCSParserMeta, FileSystemErrorsPassThrough) {
    // A missing file is not a matter of the format, so it reaches the caller as the standard
    // exception and not as an FCSError.
    EXPECT_THROW(FCSParser::parseMeta("/nonexistent/dir/x.fcs"), std::filesystem::filesystem_error);
    EXPECT_THROW(FCSParser::parseFile("/nonexistent/dir/x.fcs"), std::filesystem::filesystem_error);
    testsupport::ScratchDir dir("fcs");
    // The file is created only to get a path inside the scratch directory; a directory then takes
    // its place.
    const auto folder = dir.write("x", "");
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    EXPECT_THROW(FCSParser::parseMeta(folder), std::filesystem::filesystem_error);
    // A pipe named like a sample fails at once instead of waiting for a writer.
    const auto pipe = dir.write("pipe.fcs", "");
    // mkfifo refuses a path that exists, so the placeholder must go first.
    std::filesystem::remove(pipe);
    // This has to stop the test on failure: without the pipe the reads below would throw for a
    // missing file and pass for the wrong reason.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing. If the check
    // for a regular file were lost, the test would hang here and not fail.
    EXPECT_THROW(FCSParser::parseMeta(pipe), std::filesystem::filesystem_error);
    EXPECT_THROW(FCSParser::parseFile(pipe), std::filesystem::filesystem_error);
}

}  // namespace
