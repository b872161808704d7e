// ctest-labels: fcs-trust
// Files that contradict themselves, written by the program's own writer: where
// the reader can tell the true events it reads them and warns, where it
// cannot it refuses the file, and integer files mixing 16- and 32-bit
// parameters read each value with its own width (held to numpy).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/tests/FCSTestNumpy.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace fcstest;
using Kind = FCSError::Kind;
using WKind = FCSWarning::Kind;

// Keeps the order and the duplicates, so comparing with an expected list checks how many warnings
// came, which kinds and in what order, but not their arguments.
std::vector<WKind> kinds(const std::vector<FCSWarning>& warnings) {
    std::vector<WKind> out;
    for (const FCSWarning& w : warnings) out.push_back(w.kind());
    return out;
}

// Where the two places put DATA, against a 3.1 file of 10 events × 2 floats
// (80 bytes) with room after its DATA. Offsets are relative to the true DATA
// start b; an end of "0" states none.
TEST(FCSParserTrust, DataOffsetsOfHeaderAndText) {
    FCSFixture f = floatFixture({"FSC-A", "SSC-A"}, 10);
    f.crc = false;
    // The 200 zero bytes keep the ends that are moved on a little inside the file: a stated end of
    // e + 16 is then judged by how well it fits the events, not by where the file stops.
    const std::string good = SyntheticFCSWriter::write(f) + std::string(200, '\0');
    const FCSParser::HeaderInfo h = FCSParser::readText(good);
    const int64_t b = h.datStart;
    // Ends are inclusive: 10 events of 2 floats of 4 bytes take 80 bytes, from b to b + 79.
    const int64_t e = b + 79;
    // Each case below changes single offsets and leaves the rest as written, so both places must
    // start out right or the cases would test something else.
    ASSERT_EQ(h.textDataBegin, b);
    ASSERT_EQ(h.textDataEnd, e);

    // An unset offset and an offset of 0 differ: unset keeps the writer's value, 0 replaces it
    // with a place that says nothing.
    struct Case {
        const char* what;
        std::optional<int64_t> headerBegin, headerEnd;  // nothing: as written
        std::optional<int64_t> textBegin, textEnd;
        // When this is set validate must throw, and the case's warnings are not looked at.
        std::optional<Kind> error;
        std::vector<WKind> warnings;
    };
    // The appended zeros count here, so an offset equal to size is the first byte that is not in
    // the file.
    const int64_t size = static_cast<int64_t>(good.size());
    // The 80 bytes that $TOT calls for decide. A start of b + 4 leaves 76, too few, so the other
    // place wins with a warning. An end of e + 7 gives 87, less than one event too many; e + 8
    // gives 88, room for an eleventh event, and is refused. A range from b + 8 to e + 8 also holds
    // exactly 80, so nothing tells it from the true one. The ranges inside TEXT and inside the
    // HEADER have the right length and agree in both places; only what they overlap refuses them.
    const std::vector<Case> cases = {
        {"both agree", {}, {}, {}, {}, std::nullopt, {}},
        {"padding of up to 7 bytes after the events (an event is 8)", {}, e + 7, {}, e + 7, std::nullopt, {}},
        {"padding of a whole event", {}, e + 8, {}, e + 8, Kind::dataUnplaced, {}},
        {"HEADER says nothing (a large file)", 0, 0, {}, {}, std::nullopt, {}},
        {"HEADER states the start only", {}, 0, {}, {}, std::nullopt, {}},
        {"HEADER start 4 bytes on", b + 4, {}, {}, {}, std::nullopt, {WKind::dataOffsetsDisagree}},
        {"TEXT start 4 bytes on", {}, {}, b + 4, {}, std::nullopt, {WKind::dataOffsetsDisagree}},
        {"both fit, one event apart", b + 8, e + 8, {}, {}, Kind::dataUnplaced, {}},
        {"neither fits", {}, e - 8, {}, e + 16, Kind::dataUnplaced, {}},
        {"TEXT end past the file", {}, {}, {}, size + 500, std::nullopt, {WKind::dataOffsetsDisagree}},
        {"both ends past the file", {}, size + 500, {}, size + 500, std::nullopt, {WKind::dataEndBeyondFile}},
        {"DATA inside TEXT", b - 40, e - 40, b - 40, e - 40, Kind::dataUnplaced, {}},
        {"DATA inside the HEADER", 10, 89, 10, 89, Kind::dataUnplaced, {}},
        {"both past the end of the file", size, size + 79, size, size + 79, Kind::dataOutOfBounds, {}},
        {"no offsets at all", 0, 0, 0, 0, Kind::dataOutOfBounds, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that no offset carries over into the next.
        FCSParser::HeaderInfo k = h;
        if (c.headerBegin) k.headerDataBegin = *c.headerBegin;
        if (c.headerEnd) k.headerDataEnd = *c.headerEnd;
        if (c.textBegin) k.textDataBegin = *c.textBegin;
        if (c.textEnd) k.textDataEnd = *c.textEnd;
        if (c.error) {
            EXPECT_EQ(expectFCSError([&] { FCSParser::validate(k, size); }).kind(), *c.error);
            continue;
        }
        const FCSParser::Validation v = FCSParser::validate(k, size);
        EXPECT_EQ(kinds(v.warnings), c.warnings);
        // In every accepted case the start comes out as b, also where one of the two places says b
        // + 4.
        EXPECT_EQ(v.dataStart, b);
    }

    // Through the file's bytes: the HEADER's start moved on, TEXT right.
    std::string moved = good;
    // Fields count from 0, and the start of DATA follows the start and end of TEXT. Only the
    // HEADER changes; the offsets in the TEXT keywords stay true.
    SyntheticFCSWriter::setHeaderField(moved, 2, b + 4);
    const ParsedFCS p = FCSParser::parse(moved);
    EXPECT_EQ(p.data, FCSParser::parse(good).data);
    // Stops the test on a mismatch, as the next line indexes the first warning.
    ASSERT_EQ(kinds(p.warnings), (std::vector<WKind>{WKind::dataOffsetsDisagree}));
    // The second argument names the place whose offsets were used, not the one that was wrong.
    EXPECT_EQ(p.warnings[0].args()[1], "TEXT");
}

// $TOT 0 reads no events, but only where DATA holds none.
TEST(FCSParserTrust, NoEventsOnlyBesideAnEmptyDataSegment) {
    // The channel itself remains: data has an entry for FSC-A, and that entry holds no values.
    FCSFixture empty = floatFixture({"FSC-A"}, 0);
    EXPECT_TRUE(FCSParser::parse(SyntheticFCSWriter::write(empty)).data[0].empty());
    EXPECT_TRUE(FCSParser::parse(SyntheticFCSWriter::scenarioFile({{"FSC-A", 1024}}, {})).data[0].empty());

    FCSFixture full = floatFixture({"FSC-A"}, 5);
    // Five floats leave 20 bytes in DATA while $TOT states none, so taking the 0 at its word would
    // lose events silently.
    full.extraKeywords = {{"$TOT", "0"}};
    const FCSError e = expectFCSError([&] { FCSParser::parse(SyntheticFCSWriter::write(full)); });
    EXPECT_EQ(e.kind(), Kind::badEventCount);
    // The count reported is the one $TOT states, not the five events that DATA has room for.
    EXPECT_EQ(e.count(), 0);
}

// The files have two parameters. A keyword is refused when it begins with $P, in either case,
// followed directly by a number above 2.
TEST(FCSParserTrust, ParameterKeywordsBeyondPar) {
    struct Case {
        std::string key;
        bool refused;
    };
    // The whole number counts: $P10DISPLAY is parameter 10, not 1. The accepted keys each miss a
    // part of the pattern: $P2V is within $PAR, P3DISPLAY has no dollar sign, BD$P3N does not
    // begin with one, and $PKN3 and $P have no digit right after the P.
    const std::vector<Case> cases = {
        {"$P3N", true}, {"$P3B", true}, {"$P10DISPLAY", true}, {"$p3s", true},
        {"$P2V", false}, {"P3DISPLAY", false}, {"BD$P3N", false}, {"$PKN3", false}, {"$P", false},
    };
    for (const Case& c : cases) {
        FCSFixture f = floatFixture({"FSC-A", "SSC-A"}, 2);
        f.extraKeywords = {{c.key, "x"}};
        const std::string file = SyntheticFCSWriter::write(f);
        if (!c.refused) {
            EXPECT_NO_THROW(FCSParser::parse(file)) << c.key;
            continue;
        }
        const FCSError e = expectFCSError([&] { FCSParser::parse(file); });
        EXPECT_EQ(e.kind(), Kind::parameterOutOfRange) << c.key;
        // This is the value of $PAR, the limit, not the number found in the keyword.
        EXPECT_EQ(e.count(), 2);
        // The header-only read refuses the file too.
        EXPECT_EQ(expectFCSError([&] { FCSParser::parseMetaFromData(file, {}, static_cast<int64_t>(file.size())); }), e);
    }
}

// The bytes of DATA and the $BYTEORD text are set separately, so the values come out right only if
// the reader takes the order from the keyword.
TEST(FCSParserTrust, ByteOrders) {
    struct Case {
        const char* byteord;
        char type;
        std::optional<bool> little;  // nothing: refused
    };
    // Only a list that runs straight up or straight down is accepted. Its length need not match
    // the width of a value: four entries serve doubles and eight serve floats. Blanks around the
    // entries do not matter. Mixed orders such as 3,4,1,2 are refused rather than rounded to the
    // nearer one.
    const std::vector<Case> cases = {
        {"1,2,3,4", 'F', true}, {"4,3,2,1", 'F', false}, {"1,2,3,4", 'D', true},  // writers put 1,2,3,4 on doubles
        {"8,7,6,5,4,3,2,1", 'D', false}, {"1,2", 'I', true},   {"2,1", 'I', false},
        {"1,2,3,4,5,6,7,8", 'F', true},  {" 4, 3, 2, 1 ", 'F', false},
        {"", 'F', std::nullopt},         {"3,4,1,2", 'F', std::nullopt}, {"1,2,4,3", 'I', std::nullopt},
        {"big", 'F', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.byteord + "' " + c.type);
        FCSFixture f = floatFixture({"FSC-A", "SSC-A"}, 3);
        // Version 2.0: a 3.x TEXT cannot hold an empty value.
        f.version = "FCS2.0";
        f.datatype = c.type;
        f.bits = 16;
        f.byteord = c.byteord;
        // For the refused cases the order of the bytes is of no account; any choice gives a file
        // to write.
        f.littleEndian = c.little.value_or(true);
        const std::string file = SyntheticFCSWriter::write(f);
        if (!c.little) {
            const FCSError e = expectFCSError([&] { FCSParser::parse(file); });
            EXPECT_EQ(e.kind(), Kind::unsupportedByteOrder);
            // The error carries the keyword's text as it stands in the file, the empty one
            // included.
            EXPECT_EQ(e.text(), c.byteord);
            continue;
        }
        // The second channel's values in events 0, 1 and 2. Read in the wrong byte order, the same
        // bytes would give other numbers.
        EXPECT_EQ(FCSParser::parse(file).data[1], (std::vector<float>{1, 11, 21}));
    }
    // Without any, the usual order is taken, and said.
    FCSFixture absent = floatFixture({"FSC-A", "SSC-A"}, 3);
    // A missing keyword is treated differently from an empty one: the empty value above is
    // refused, the missing one is read as little-endian with a warning.
    absent.omitKeywords = {"$BYTEORD"};
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(absent));
    EXPECT_EQ(kinds(p.warnings), (std::vector<WKind>{WKind::byteOrderAssumed}));
    EXPECT_EQ(p.data[1], (std::vector<float>{1, 11, 21}));
    // Without events the order does not matter.
    FCSFixture none = floatFixture({"FSC-A"}, 0);
    none.version = "FCS2.0";
    // The same empty value that is refused above when there are events to read.
    none.byteord = "";
    EXPECT_NO_THROW(FCSParser::parse(SyntheticFCSWriter::write(none)));
}

// Integer parameters of 16 and 32 bits side by side, each with its own range
// mask, in both byte orders; the values are held to numpy reading the bytes.
TEST(FCSParserTrust, MixedIntegerWidthsReadEachWithItsOwnWidth) {
    REQUIRE_NUMPY();
    // A real file is needed, since the full read, the streamed read and numpy all work from the
    // path.
    testsupport::ScratchDir dir("fcs-mixed");
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        FCSFixture f;
        f.datatype = 'I';
        // The width of the parameters that name none of their own; Time and SSC-A override it with
        // 32.
        f.bits = 16;
        f.littleEndian = little;
        // An event takes 2 + 4 + 2 + 2 + 4 = 14 bytes. A reader that used one width for all would
        // misplace each column after Time, and every event after the first.
        f.params = {{.name = "FSC-A", .range = "1024"},
                    {.name = "Time", .range = "16777216", .valueBits = 32},
                    {.name = "FL1-A", .range = "1024", .ampl = "4,1"},
                    {.name = "FL1-H"},  // dropped beside FL1-A
                    {.name = "SSC-A", .range = "4294967296", .valueBits = 32}};
        f.eventCount = 1000;
        // Event 1 of FSC-A, for example, is stored as 31153 (0x79B1), and its 10-bit mask leaves
        // 433 (0x1B1). A read without the mask would show at once. The doubles returned hold every
        // 32-bit integer exactly.
        f.generator = [](int64_t e, size_t j) {
            // Values beyond every mask, so that each width and mask shows.
            const uint64_t x = static_cast<uint64_t>(e) * 2654435761u + j * 40503u;
            return static_cast<double>(j == 1 || j == 4 ? x & 0xFFFFFFFFu : x & 0xFFFFu);
        };
        const std::string bytes = SyntheticFCSWriter::write(f);
        const auto path = dir.write(little ? "le.fcs" : "be.fcs", bytes);
        const ParsedFCS p = FCSParser::parseFile(path);
        EXPECT_TRUE(p.warnings.empty());
        // Four of the five parameters: FL1-H is not kept.
        ASSERT_EQ(p.channels.size(), 4u);

        // Describes the raw bytes to numpy. Apart from where DATA starts, nothing here comes from
        // the parser under test, so a mistake in its widths or masks cannot reach the expected
        // values.
        EventLayout layout;
        layout.start = FCSParser::readText(bytes).datStart;
        layout.events = 1000;
        layout.order = little ? '<' : '>';
        // All five parameters are listed, as the dropped one still takes its two bytes in every
        // event.
        layout.types = {"u2", "u4", "u2", "u2", "u4"};
        // A mask is the range less one when the range is a power of two: 1024 gives 0x3FF. The
        // fourth is wider than its 16-bit parameter and is cut to that width.
        layout.masks = {0x3FF, 0xFFFFFF, 0x3FF, 0x3FFFF & 0xFFFF, 0xFFFFFFFF};
        // The key is the parameter's index, here FL1-A: 4 decades starting from 1 over a range of
        // 1024. A stored 512 becomes 10 to the power 4 * 512 / 1024, which is 100.
        layout.log[2] = {4, 1, 1024};
        // Leaves out index 3, so that numpy's columns line up with the four channels of the
        // parser.
        layout.columns = {0, 1, 2, 4};
        const auto want = numpyEvents(path, layout);
        ASSERT_TRUE(want);
        expectSameEvents(p.data, *want, layout, "full read");
        // The streamed read may return nothing, hence the check before its data are used; it is
        // held to the same numpy values as the full read.
        const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(path);
        ASSERT_TRUE(streamed);
        expectSameEvents(streamed->data, *want, layout, "streamed read");
        // A 32-bit value above 2^24 shows the width was not taken as 16.
        EXPECT_GT(*std::max_element(p.data[1].begin(), p.data[1].end()), 65536.0f);
    }
}

// $PnR and $PnE decide a channel's values: each must be a number (or, for
// $PnE, two), not text that only begins like one.
TEST(FCSParserTrust, RangeAndAmplificationAreNumbers) {
    struct Case {
        const char* key;
        const char* value;
        bool refused;
    };
    // The whole value must be a number once the blanks around it are set aside, so 102x is refused
    // although it begins with one. 1e400 is well formed but too large for a double. $PnE may also
    // be a single 0; a third number, or a comma with nothing after it, is refused.
    const std::vector<Case> cases = {
        {"$P2R", "1024", false},      {"$P2R", " 1.0E3 ", false}, {"$P2R", "102x", true}, {"$P2R", "   ", true},
        {"$P2R", "1e400", true},      {"$P2R", "-", true},        {"$P2E", "4,0", false}, {"$P2E", " 4.0,0.1024", false},
        {"$P2E", "0", false},         {"$P2E", "4,0,1", true},    {"$P2E", "x,0", true},  {"$P2E", "4,", true},
        {"$P2E", "  ", true},
        // A dropped channel's keywords decide nothing.
        {"$P3R", "102x", false},
    };
    for (const Case& c : cases) {
        FCSFixture f = floatFixture({"FSC-A", "FL1-A", "FL1-H"}, 2);
        f.version = "FCS2.0";
        f.datatype = 'I';
        f.bits = 16;
        f.params[1].range = "1024";
        f.params[2].range = "1024";
        // Puts the case's value in place of the one the fixture would write, $P2 being FL1-A and
        // $P3 the FL1-H that is dropped beside it.
        f.extraKeywords = {{c.key, c.value}};
        const std::string file = SyntheticFCSWriter::write(f);
        if (!c.refused) {
            EXPECT_NO_THROW(FCSParser::parse(file)) << c.key << " '" << c.value << "'";
            continue;
        }
        const FCSError e = expectFCSError([&] { FCSParser::parse(file); });
        EXPECT_EQ(e.kind(), Kind::notANumber) << c.key << " '" << c.value << "'";
        EXPECT_EQ(e.text(), c.key);
        // The value is reported with its blanks, just as the file has it.
        EXPECT_EQ(e.value(), c.value);
    }
}

// A $PnE that overflows for every value a channel holds, and a $DATE that
// reads as no date: both read, each with its word.
TEST(FCSParserTrust, WarningsOfChannelsAndDates) {
    FCSFixture f;
    f.datatype = 'I';
    f.bits = 16;
    f.params = {{.name = "FSC-A", .range = "1024"}, {.name = "FL1-A", .range = "1", .ampl = "4,0"}};
    // Values run event by event: the first event is 10 and 500, the second 20 and 0. For FL1-A, 4
    // decades over a range of 1 turn 500 into 10 to the power 2000, which no float holds.
    f.values = {10, 500, 20, 0};
    f.date = "2013-Jul-19";
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
    // The order is part of the check: the channel's warning comes before the one about the date.
    ASSERT_EQ(kinds(p.warnings), (std::vector<WKind>{WKind::infiniteValues, WKind::unreadableDate}));
    EXPECT_EQ(p.warnings[0].args(), (std::vector<std::string>{"FL1-A", "1"}));
    EXPECT_EQ(p.warnings[1].args(), (std::vector<std::string>{"2013-Jul-19"}));
    EXPECT_TRUE(std::isinf(p.data[1][0]));
    // An unreadable date leaves the sample without one; the reader does not guess.
    EXPECT_FALSE(p.dateTime.has_value());

    // Float data far above their range with a logarithmic $PnE: read
    // linear (nothing overflows), and the $PnE named.
    FCSFixture g = floatFixture({"FSC-A", "FL1-A"}, 0);
    g.params[1].range = "10";
    g.params[1].ampl = "4,0";
    // Two events, given outright in place of the fixture's count of 0.
    g.values = {1, 2, 3, 500};
    const ParsedFCS q = FCSParser::parse(SyntheticFCSWriter::write(g));
    ASSERT_EQ(kinds(q.warnings), (std::vector<WKind>{WKind::logOnFloatData}));
    EXPECT_EQ(q.warnings[0].args()[0], "FL1-A");
    // On a logarithmic scale of 4 decades over a range of 10, the 500 would be 10 to the power 200
    // and overflow a float, so an exact 500 shows that no scaling took place.
    EXPECT_EQ(q.data[1], (std::vector<float>{2, 500}));

    // A readable date or none at all is no warning.
    for (const std::optional<std::string>& date : {std::optional<std::string>("19-JUL-2013"), std::optional<std::string>()}) {
        FCSFixture d = floatFixture({"FSC-A"});
        d.date = date;
        EXPECT_TRUE(FCSParser::parse(SyntheticFCSWriter::write(d)).warnings.empty()) << date.value_or("(none)");
    }
}

// Every new message, in both languages.
TEST(FCSParserTrust, MessagesInJapaneseAndEnglish) {
    struct Case {
        // A function rather than a finished string, so that the error or warning is built and
        // described under the language in force at the call. That lets one table serve both loops
        // below.
        std::string (*describe)();
        std::string japanese, english;
    };
    // The arguments of a warning go by position and are all strings, numbers included, so swapping
    // two of them would still compile and only the text would show it. Some messages build a
    // keyword from an argument: the 6 given to channelNameAssumed becomes $P6N. The 262144 in the
    // rangeAssumed message is not an argument, so a change of that default has to be made in both
    // texts here.
    const std::vector<Case> cases = {
        {[] { return FCSError::notAnInteger("$TOT", "x00").description(); }, "FCS: $TOT が整数ではありません ('x00')",
         "FCS: $TOT is not a whole number ('x00')"},
        {[] { return FCSError::parameterOutOfRange("$P7N", 6).description(); },
         "FCS: $P7N は $PAR (6) を超える番号のパラメータです", "FCS: $P7N belongs to a parameter beyond $PAR (6)"},
        {[] { return FCSError::unsupportedByteOrder("3,4,1,2").description(); }, "FCS: 未対応の $BYTEORD '3,4,1,2'",
         "FCS: unsupported $BYTEORD '3,4,1,2'"},
        {[] { return FCSError::dataUnplaced("HEADER 100-179, TEXT 108-187", 80).description(); },
         "FCS: DATA の位置を決められません (HEADER 100-179, TEXT 108-187、イベントは 80 バイト)",
         "FCS: cannot tell where the DATA segment lies (HEADER 100-179, TEXT 108-187; the events take 80 bytes)"},
        {[] { return FCSError::emptyKeyword(78).description(); }, "FCS: 78 バイト目のキーワード名が空です (区切り文字の誤り)",
         "FCS: empty keyword name at byte 78 (a broken delimiter)"},
        {[] { return FCSError::keywordsOutOfStep(94, "$P1B").description(); },
         "FCS: TEXT のキーワードと値がずれています (94 バイト目の値 '$P1B')",
         "FCS: the TEXT keywords and values are out of step (at byte 94, the value '$P1B')"},
        {[] { return FCSError::missingChannelName(2, 80).description(); }, "FCS: $P2N がありません (80 バイト目付近)",
         "FCS: $P2N is missing (near byte 80)"},
        {[] { return FCSError::notANumber("$P3R", "102x").description(); }, "FCS: $P3R が数値ではありません ('102x')",
         "FCS: $P3R is not a number ('102x')"},
        {[] { return FCSWarning(WKind::dataOffsetsDisagree, {"HEADER 1-2, TEXT 3-4", "TEXT"}).description(); },
         "FCS: HEADER と TEXT の DATA 範囲が食い違います (HEADER 1-2, TEXT 3-4)。$TOT に合う TEXT の範囲で読みました",
         "FCS: HEADER and TEXT place the DATA segment differently (HEADER 1-2, TEXT 3-4); read the TEXT offsets, "
         "which fit $TOT"},
        {[] { return FCSWarning(WKind::dataEndBeyondFile, {"999", "500"}).description(); },
         "FCS: DATA の終わり (999 バイト目) がファイルの外です (500 バイト)。イベントはファイル内にあるので読みました",
         "FCS: the DATA segment is said to end at byte 999, beyond the file (500 bytes); all events lie inside it "
         "and were read"},
        {[] { return FCSWarning(WKind::infiniteValues, {"FL1-H", "1"}).description(); },
         "FCS: FL1-H の値が $PnE と $PnR (1) で無限大になります",
         "FCS: the values of FL1-H become infinite with its $PnE and $PnR (1)"},
        {[] { return FCSWarning(WKind::byteOrderAssumed, {}).description(); },
         "FCS: $BYTEORD がありません。1,2,3,4 (リトルエンディアン) として読みました",
         "FCS: the file has no $BYTEORD; it was read as 1,2,3,4 (little-endian)"},
        {[] { return FCSWarning(WKind::linearAssumed, {"FL1-H"}).description(); },
         "FCS: FL1-H に $PnE がありません。リニアとして読みました", "FCS: FL1-H has no $PnE; it was read as linear"},
        {[] { return FCSWarning(WKind::nextDataSetMissing, {"363602"}).description(); },
         "FCS: $NEXTDATA (363602) の位置に次のデータセットがありません。オフセットがずれているかもしれません",
         "FCS: no data set begins at $NEXTDATA (363602); the file's offsets may be shifted"},
        {[] { return FCSWarning(WKind::unexplainedTrailingBytes, {"3"}).description(); },
         "FCS: 最後のセグメントの後に説明のない 3 バイトがあります。オフセットがずれているかもしれません",
         "FCS: unexplained bytes after the last segment (3); the file's offsets may be shifted"},
        {[] { return FCSWarning(WKind::channelNameAssumed, {"6", "P6"}).description(); },
         "FCS: $P6N がありません。チャネルを P6 として読みました", "FCS: $P6N is missing; the channel was read as P6"},
        {[] { return FCSWarning(WKind::unexplainedPadding, {"2"}).description(); },
         "FCS: DATA の最後に説明のない 2 バイトがあります。オフセットがずれているかもしれません",
         "FCS: unexplained bytes at the end of the DATA segment (2); the file's offsets may be shifted"},
        {[] { return FCSWarning(WKind::rangeAssumed, {"FSC-H", "0"}).description(); },
         "FCS: FSC-H に正の $PnR がありません ('0')。範囲 262144 として読みました",
         "FCS: FSC-H has no positive $PnR ('0'); its range was taken as 262144"},
        {[] { return FCSWarning(WKind::logWithoutRange, {"FL1-H", ""}).description(); },
         "FCS: FL1-H は $PnE で対数ですが、正の $PnR がありません ('')。リニアとして読みました",
         "FCS: FL1-H is logarithmic by its $PnE but has no positive $PnR (''); it was read as linear"},
        {[] { return FCSWarning(WKind::unreadableDate, {"2013-Jul-19"}).description(); },
         "FCS: $DATE '2013-Jul-19' を日付として読めません。日付なしで読みました",
         "FCS: $DATE '2013-Jul-19' is not a date the reader knows; the sample has no date"},
    };
    {
        // Each guard has a block of its own, so the Japanese setting ends before the English one
        // begins.
        LanguageGuard ja(true);
        for (const Case& c : cases) EXPECT_EQ(c.describe(), c.japanese);
    }
    {
        LanguageGuard en(false);
        for (const Case& c : cases) EXPECT_EQ(c.describe(), c.english);
    }
    // A damaged value of any length is shown by its first few words.
    const std::string shown = FCSError::notAnInteger("$TOT", std::string(5000, '7') + "x").value();
    EXPECT_LT(shown.size(), 60u);
}

}  // namespace
