// What the reader uses only when it is whole (the spillover matrix), what it
// reads otherwise than the keywords say and says so (a logarithmic $PnE on
// floating-point data), the layouts instruments write around DATA (checksums
// after padding or under a stated end one byte too far, chains of data sets)
// and integer values of 8, 16, 24 and 32 bits in any mix. Event values are
// held to numpy decoding the same bytes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/fcs/tests/FCSTestNumpy.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "testsupport/ScratchDir.h"

namespace {

using namespace fcstest;
using WKind = FCSWarning::Kind;

// Drops the message text and keeps the order, so a comparison with an expected list checks the
// kinds, their number and their sequence, whatever the interface language.
std::vector<WKind> kinds(const std::vector<FCSWarning>& warnings) {
    std::vector<WKind> out;
    for (const FCSWarning& w : warnings) out.push_back(w.kind());
    return out;
}

// Four channels, FL1-H dropped beside FL1-A; the spillover under `key`.
FCSFixture spillFixture(const std::string& key, const std::string& value) {
    FCSFixture f = floatFixture({"FL1-A", "FL1-H", "FL2-A", "SSC-A"}, 4);
    f.extraKeywords = {{key, value}};
    return f;
}

// ---------------------------------------------------------------------------
// Spillover

TEST(FCSSpilloverStrictness, TheMatrixIsUsedOnlyWhenEveryPartOfItIsWhole) {
    // The message fragments in the table are Japanese, so the language is pinned before any
    // description() is asked for; the destructor restores the former settings.
    const LanguageGuard japanese(true);
    struct Case {
        std::string value;
        // nullopt means that no matrix may be handed out, whether the keyword is faulty or simply
        // holds none; the warnings tell the two apart.
        std::optional<Spillover> want;
        std::vector<WKind> warnings;
        // Looked for only when there is a warning. An empty string is found in any text and so
        // demands nothing.
        std::string inMessage;  // a part of the warning's text
    };
    // The numbers follow the names row by row: 1, 0.1 are the first row and 0.05, 1 the second.
    const Spillover two{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}};
    // A count n needs 1 + n + n * n items, so 2 needs 7; a trailing comma adds an empty eighth. In
    // "1,0.1,,1" the empty entry is the third number, hence row 2, column 1. The two huge counts
    // are digits only and must fail on the item count: 4294967296 is 2^32, which cut to 32 bits
    // would be 0 and pass as the silent "0" case, and whose square wraps to 0 in 64 bits.
    const std::vector<Case> cases = {
        {"2,FL1-A,FL2-A,1,0.1,0.05,1", two, {}, ""},
        {"2, FL1-A ,FL2-A, 1 ,0.1,0.05,1", two, {}, ""},
        {"2,fl1-a,FL2-A,1,1e-1,5E-2,1", Spillover{{"fl1-a", "FL2-A"}, {{1, 0.1}, {0.05, 1}}}, {}, ""},
        // A dropped channel is still one of the file's parameters.
        {"2,FL1-A,FL1-H,1,0,0,1", Spillover{{"FL1-A", "FL1-H"}, {{1, 0}, {0, 1}}}, {}, ""},
        // Names and no numbers: no matrix, nothing wrong.
        {"2,FL1-A,FL2-A", std::nullopt, {}, ""},
        {"0", std::nullopt, {}, ""},
        {"", std::nullopt, {}, ""},
        // An entry with a letter in it was read by its leading digits.
        {"2,FL1-A,FL2-A,1,0.c839,0.05,1", std::nullopt, {WKind::spilloverEntryNotANumber}, "0.c839"},
        {"2,FL1-A,FL2-A,1,0.1,,1", std::nullopt, {WKind::spilloverEntryNotANumber}, "2 行 1 列"},
        {"2,FL1-A,FL2-A,1,1e999,0.05,1", std::nullopt, {WKind::spilloverEntryNotANumber}, "1e999"},
        // One item too many shifted the matrix; one too few turned it off.
        {"2,FL1-A,FL2-A,1,0.1,0.05,1,0", std::nullopt, {WKind::spilloverItemCount}, "項目が 8 個"},
        {"2,FL1-A,FL2-A,1,0.1,0.05", std::nullopt, {WKind::spilloverItemCount}, "(7 個のはず)"},
        {"2,FL1-A,FL2-A,1,0.1,0.05,1,", std::nullopt, {WKind::spilloverItemCount}, ""},
        // A detector that matches no channel left that channel raw.
        {"2,FL1-A,CD45,1,0.1,0.05,1", std::nullopt, {WKind::spilloverNameUnknown}, "'CD45'"},
        {"x,FL1-A", std::nullopt, {WKind::spilloverCountNotANumber}, "'x'"},
        {"2x,FL1-A,FL2-A,1,0.1,0.05,1", std::nullopt, {WKind::spilloverCountNotANumber}, "'2x'"},
        {"-1,FL1-A", std::nullopt, {WKind::spilloverCountNotANumber}, ""},
        {"99999999999999999999,a", std::nullopt, {WKind::spilloverItemCount}, ""},
        {"4294967296,a", std::nullopt, {WKind::spilloverItemCount}, ""},
    };
    testsupport::ScratchDir dir("fcs-spill-strict");
    // Each spelling of the keyword is held to the whole table, and the message has to name the one
    // that stands in the file.
    for (const std::string key : {"$SPILLOVER", "SPILLOVER", "$SPILL", "SPILL"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(key + " = " + c.value);
            const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(spillFixture(key, c.value)));
            // Compares presence, names and numbers together. The names are expected as the keyword
            // spells them, so "fl1-a" stays in lower case although the channel is FL1-A.
            EXPECT_EQ(p.spill, c.want);
            EXPECT_EQ(kinds(p.warnings), c.warnings);
            // Guards front(). A warning that is expected but absent has already failed in the
            // comparison of kinds.
            if (!p.warnings.empty()) {
                const std::string message = p.warnings.front().description();
                EXPECT_NE(message.find(key), std::string::npos) << message;
                EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
                // Whatever the reason, the message must also tell the user the consequence, that
                // the sample is read without compensation.
                EXPECT_NE(message.find("補正なし"), std::string::npos) << message;
            }
            // The header-only read judges the matrix alike.
            const auto path = dir.write("s.fcs", SyntheticFCSWriter::write(spillFixture(key, c.value)));
            const ParsedFCSMeta m = FCSParser::parseMeta(path);
            EXPECT_EQ(m.spill, c.want);
            // Whole warnings are compared here, not just their kinds, so both ways of reading must
            // also agree on the details.
            EXPECT_EQ(m.warnings, p.warnings);
        }
    }
}

TEST(FCSSpilloverStrictness, EnglishMessagesNameTheKeywordAndTheReason) {
    // Takes the English texts from the source tree's table. The sentence is compared in full
    // below, so a change to its wording there has to be made here too.
    const LanguageGuard english(false);
    const ParsedFCS p =
        FCSParser::parse(SyntheticFCSWriter::write(spillFixture("$SPILLOVER", "2,FL1-A,FL2-A,1,0.c839,0.05,1")));
    // ASSERT rather than EXPECT, because the next statement indexes the first warning.
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_EQ(p.warnings[0].description(),
              "FCS: $SPILLOVER holds in row 1, column 2 an entry '0.c839' that is not a number; the spillover matrix "
              "was not used, the sample is read uncompensated");
}

// ---------------------------------------------------------------------------
// $PnE on floating-point data

TEST(FCSFloatLogAmplification, IsReadLinearWithTheRangeOfPnRAndSaid) {
    const LanguageGuard japanese(true);
    for (const char type : {'F', 'D'}) {
        SCOPED_TRACE(std::string(1, type));
        FCSFixture f;
        f.datatype = type;
        // Only the first channel carries an amplification, so exactly one warning is due; the
        // second shows that plain linear channels stay quiet.
        f.params = {{.name = "FSC-A", .range = "1024", .ampl = "4,0"}, {.name = "SSC-A", .range = "1024"}};
        // Values are listed event by event: (0.0626, 1), then (512, 2). Column 0 is therefore
        // 0.0626, 512.
        f.values = {0.0626, 1, 512, 2};
        const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
        ASSERT_EQ(kinds(p.warnings), std::vector<WKind>{WKind::logOnFloatData});
        // The stored values come back unscaled. Had the four decades been applied over the range
        // 1024, 512 would have turned into a power of ten.
        EXPECT_EQ(p.data[0], (std::vector<float>{0.0626f, 512.0f}));
        // The range stays at what $PnR says and is not stretched to the top of four decades.
        EXPECT_EQ(p.channels[0].range, 1024.0);
        const std::string message = p.warnings[0].description();
        for (const std::string part : {"FSC-A", "'4,0'", "'1024'", "ゲート"})
            EXPECT_NE(message.find(part), std::string::npos) << message;
    }
    // Integer data keep their conversion, without a word.
    FCSFixture i;
    i.datatype = 'I';
    i.bits = 16;
    i.params = {{.name = "FL1-A", .range = "1024", .ampl = "4,1"}};
    i.values = {512};
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(i));
    EXPECT_TRUE(p.warnings.empty());
    // Four decades from 1 over a range of 1024: 10^(4 * 512 / 1024) * 1 = 10^2 = 100.
    EXPECT_FLOAT_EQ(p.data[0][0], 100.0f);
}

// ---------------------------------------------------------------------------
// What follows DATA

FCSFixture crcFixture() {
    // 50 events of three 4-byte floats make 600 bytes of DATA. An end stated one byte too far
    // gives 601, which is no whole number of 12-byte events, yet 50 events are still expected.
    FCSFixture f = floatFixture({"FSC-A", "SSC-A", "FL1-A"}, 50);
    f.version = "FCS3.1";
    return f;
}

TEST(FCSChecksumLayouts, IntactLayoutsReadTheirEventsWithoutAWord) {
    struct Case {
        const char* what;
        // Alters the fixture before it is written; a case that needs another version sets it here,
        // over the one from crcFixture.
        std::function<void(FCSFixture&)> shape;
    };
    const std::vector<Case> cases = {
        {"checksum right after the events", [](FCSFixture&) {}},
        {"stated end one byte past the events, onto the checksum", [](FCSFixture& f) { f.dataEndOnePast = true; }},
        {"stated end one past, hex checksum",
         [](FCSFixture& f) {
             f.dataEndOnePast = true;
             // Letters among the eight characters must not make the checksum count as unexplained
             // bytes.
             f.crcText = "9E27A5DB";
         }},
        {"blank checksum", [](FCSFixture& f) { f.crcText = "        "; }},
        {"127 zero bytes, then the checksum (2.0)",
         [](FCSFixture& f) {
             f.version = "FCS2.0";
             f.crcPadding = 127;
         }},
        {"127 zero bytes, then the checksum (3.0)",
         [](FCSFixture& f) {
             f.version = "FCS3.0";
             f.crcPadding = 127;
         }},
    };
    REQUIRE_NUMPY();
    testsupport::ScratchDir dir("fcs-crc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that no shape carries over into the next.
        FCSFixture f = crcFixture();
        c.shape(f);
        const std::string bytes = SyntheticFCSWriter::write(f);
        const auto path = dir.write("crc.fcs", bytes);
        const ParsedFCS p = FCSParser::parseFile(path);
        EXPECT_EQ(kinds(p.warnings), std::vector<WKind>{});
        EXPECT_EQ(FCSParser::parseMeta(path).warnings, p.warnings);
        EventLayout layout;
        // The start is the one the reader finds in TEXT; the number of events, their types and the
        // columns are stated by the test.
        layout.start = FCSParser::readText(bytes).datStart;
        layout.events = 50;
        layout.types = {"f4", "f4", "f4"};
        // None of the three channels is dropped, so the kept columns are simply 0, 1 and 2.
        layout.columns = {0, 1, 2};
        const auto want = numpyEvents(path, layout);
        ASSERT_TRUE(want);
        // The layout names no logarithmic parameter, so the floats have to agree bit for bit.
        expectSameEvents(p.data, *want, layout, c.what);
    }
}

// A keyword value one byte longer or shorter, the offsets left as they were:
// the events are no longer where the offsets say, and that must not pass
// for the file the layout describes.
TEST(FCSChecksumLayouts, AValueOfAnotherLengthIsNotReadSilently) {
    const std::vector<std::function<void(FCSFixture&)>> shapes = {
        [](FCSFixture&) {},
        [](FCSFixture& f) { f.dataEndOnePast = true; },
        [](FCSFixture& f) {
            f.version = "FCS2.0";
            f.crcPadding = 127;
        },
    };
    for (size_t s = 0; s < shapes.size(); ++s) {
        FCSFixture f = crcFixture();
        // Event 2, channel 1 gives 1000.5 + 2 * 7 + 1 = 1015.5. With three channels and a step of
        // 7 no value occurs twice, so events read from the wrong place do not pass for the right
        // ones.
        f.generator = [](int64_t e, size_t j) { return 1000.5 + static_cast<double>(e * 7 + static_cast<int64_t>(j)); };
        // The listed values give way to the generator, which has no length of its own; the count
        // is therefore set beside it.
        f.values.clear();
        f.eventCount = 50;
        shapes[s](f);
        const std::string intact = SyntheticFCSWriter::write(f);
        const ParsedFCS original = FCSParser::parse(intact);
        // The undamaged file must be read without a warning, or a warning on the damaged one would
        // prove nothing about the damage.
        ASSERT_TRUE(original.warnings.empty()) << s;
        const size_t at = intact.find("Orvanta Synthetic");
        ASSERT_NE(at, std::string::npos);
        for (const bool longer : {true, false}) {
            SCOPED_TRACE(std::to_string(s) + (longer ? " longer" : " shorter"));
            std::string damaged = intact;
            if (longer)
                damaged.insert(at + 3, "x");
            else
                damaged.erase(at + 3, 1);
            // Three outcomes pass: an FCSError, a warning, or the original events without a
            // warning. Only other events without a warning fail. An exception of another type is
            // not caught here and fails the test.
            try {
                const ParsedFCS p = FCSParser::parse(damaged);
                if (p.warnings.empty()) {
                    EXPECT_EQ(p.data, original.data) << "read silently with other events";
                }
            } catch (const FCSError&) {
                // Refused: said.
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Several data sets

FCSFixture dataSet(const char* version, int64_t events, std::initializer_list<const char*> names = {"FSC-A", "SSC-A"}) {
    // floatFixture derives the values from event and channel number alone, so two data sets with
    // the same names and count hold the same events and differ only in their version.
    FCSFixture f = floatFixture(names, events);
    f.version = version;
    return f;
}

TEST(FCSDataSets, FurtherDataSetsAreCountedWithTheirEvents) {
    const LanguageGuard japanese(true);
    struct Case {
        const char* what;
        // In file order. The first is the one whose events are returned; the others matter only
        // for the warnings.
        std::vector<FCSFixture> sets;
        std::vector<WKind> warnings;
        std::string inMessage;
    };
    // A 3.0 data set right after a 2.0 one with the same events and parameters is taken for its
    // twin and not reported. The reverse order is reported, and with a third data set the twin is
    // counted too, hence 2.
    const std::vector<Case> cases = {
        {"one data set", {dataSet("FCS3.1", 5)}, {}, ""},
        {"three tubes", {dataSet("FCS3.0", 5), dataSet("FCS3.0", 7), dataSet("FCS3.0", 9)}, {WKind::furtherDataSets},
         "後に 2 個のデータセットがあります ($TOT 7, 9)"},
        // One acquisition written as FCS 2.0 and as FCS 3.0.
        {"2.0 then 3.0 of the same events", {dataSet("FCS2.0", 6), dataSet("FCS3.0", 6)}, {}, ""},
        {"2.0 then 3.0 of other events", {dataSet("FCS2.0", 6), dataSet("FCS3.0", 8)}, {WKind::furtherDataSets},
         "後に 1 個のデータセットがあります ($TOT 8)"},
        {"2.0 then 3.0 of other parameters",
         {dataSet("FCS2.0", 6), dataSet("FCS3.0", 6, {"FSC-A", "SSC-A", "FL1-A"})},
         {WKind::furtherDataSets},
         ""},
        {"3.0 then 2.0", {dataSet("FCS3.0", 6), dataSet("FCS2.0", 6)}, {WKind::furtherDataSets}, ""},
        {"2.0, 3.0, 3.0", {dataSet("FCS2.0", 6), dataSet("FCS3.0", 6), dataSet("FCS3.0", 6)}, {WKind::furtherDataSets},
         "2 個"},
    };
    testsupport::ScratchDir dir("fcs-datasets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = SyntheticFCSWriter::concatenate(c.sets);
        const auto path = dir.write("sets.fcs", bytes);
        const ParsedFCS p = FCSParser::parseFile(path);
        EXPECT_EQ(kinds(p.warnings), c.warnings);
        EXPECT_EQ(FCSParser::parseMeta(path).warnings, p.warnings);
        // The first data set is read as it is alone.
        EXPECT_EQ(p.data, FCSParser::parse(SyntheticFCSWriter::write(c.sets.front())).data);
        if (!p.warnings.empty()) {
            // The warnings may be as few as none, so the first is touched only inside the guard;
            // cases with an empty fragment check the kind alone.
            EXPECT_NE(p.warnings[0].description().find(c.inMessage), std::string::npos) << p.warnings[0].description();
        }
    }
}

TEST(FCSDataSets, TheChainMustLeadForwardToHeadersAndNothingUnexplainedFollowsTheLast) {
    const std::string three =
        SyntheticFCSWriter::concatenate({dataSet("FCS3.0", 5), dataSet("FCS3.0", 7), dataSet("FCS3.0", 9)});
    // Bytes after the last data set that a checksum and zeros do not explain.
    EXPECT_EQ(kinds(FCSParser::parse(three + std::string(40, '\0')).warnings), std::vector<WKind>{WKind::furtherDataSets});
    // The eight bytes are as long as a checksum but are not one, so length alone must not explain
    // them. The report on the further data sets has to remain, and to come first.
    EXPECT_EQ(kinds(FCSParser::parse(three + "events!!").warnings),
              (std::vector<WKind>{WKind::furtherDataSets, WKind::unexplainedTrailingBytes}));
    // Each $NEXTDATA counts from the start of its own data set: the third
    // HEADER is where the second data set's offset leads, not where it
    // would lead from the start of the file.
    const size_t third = three.rfind("FCS3.0");
    ASSERT_NE(third, std::string::npos);
    std::string broken = three;
    // Overwrites one character and keeps the length, so the offsets still lead to the same places
    // and only the HEADER found there is unreadable.
    broken[third] = 'X';
    // The list is exact: the broken chain is reported in place of the count of further data sets,
    // not beside it.
    EXPECT_EQ(kinds(FCSParser::parse(broken).warnings), std::vector<WKind>{WKind::nextDataSetMissing});
}

// ---------------------------------------------------------------------------
// Integer widths

TEST(FCSIntegerWidths, EachValueIsReadWithItsOwnWidthInBothByteOrders) {
    REQUIRE_NUMPY();
    struct Case {
        const char* what;
        std::vector<int> widths;
    };
    // Mixed widths leave values off their natural alignment: 16, 32, 8 and 16 bits take 2 + 4 + 1
    // + 2 = 9 bytes an event, and the last case takes 13.
    const std::vector<Case> cases = {
        {"all 8 bits", {8, 8, 8}},
        {"all 24 bits", {24, 24, 24}},
        {"one 8-bit among 16 and 32", {16, 32, 8, 16}},
        {"every width", {24, 8, 32, 16, 24}},
    };
    testsupport::ScratchDir dir("fcs-widths");
    for (const Case& c : cases) {
        for (const bool little : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (little ? " 1,2,3,4" : " 4,3,2,1"));
            FCSFixture f;
            f.datatype = 'I';
            f.littleEndian = little;
            EventLayout layout;
            for (size_t j = 0; j < c.widths.size(); ++j) {
                // The range cycles with the parameter number: widths 16, 32, 8, 16 get 16384,
                // 4294967296, 262144 and 16384. The shift is done in 64 bits because 2^32 does not
                // fit into 32.
                const int w = c.widths[j];
                // Ranges below, at and above the width, so that masks show.
                const uint64_t range = j % 3 == 0 ? (uint64_t{1} << w) / 4 : j % 3 == 1 ? (uint64_t{1} << w) : 262144;
                // The fixture and numpy's layout are filled side by side, one entry per parameter,
                // and must stay in step. The "-A" names keep the channels from being dropped.
                f.params.push_back({.name = "P" + std::to_string(j + 1) + "-A", .range = std::to_string(range),
                                    .valueBits = w});
                layout.types.push_back("u" + std::to_string(w / 8));
                const uint32_t rangeMask = FCSParser::rangeMask({static_cast<double>(range)}, 0);
                // A range wider than the field cannot add bits, so the mask is cut to the width:
                // for 8 bits nothing above 0xFF remains. 32 bits are a case of their own because
                // shifting a 32-bit value by 32 is undefined.
                layout.masks.push_back(rangeMask & (w == 32 ? 0xFFFFFFFFu : (1u << w) - 1));
                layout.columns.push_back(static_cast<int64_t>(j));
            }
            f.eventCount = 300;
            f.generator = [&](int64_t e, size_t j) {
                // Reproducible values spread over 32 bits, many too large for the narrower fields,
                // so that high bits and masks come into play. The product is formed in 64 bits and
                // cut to the low 32, which a double holds exactly.
                const uint64_t x = static_cast<uint64_t>(e) * 2654435761u + j * 40503u + 0x9E3779B9u;
                return static_cast<double>(x & 0xFFFFFFFFu);
            };
            const std::string bytes = SyntheticFCSWriter::write(f);
            const auto path = dir.write("w.fcs", bytes);
            const ParsedFCS p = FCSParser::parseFile(path);
            EXPECT_TRUE(p.warnings.empty());
            layout.start = FCSParser::readText(bytes).datStart;
            layout.events = 300;
            layout.order = little ? '<' : '>';
            const auto want = numpyEvents(path, layout);
            ASSERT_TRUE(want);
            // A float cannot hold every 32-bit integer, so the reader and numpy must also round
            // alike here.
            expectSameEvents(p.data, *want, layout, c.what);
            // The streaming read has to return a result for these layouts, not nothing, and the
            // same columns as the ordinary read.
            const std::optional<ParsedFCS> streamed = FCSParser::parseFileStreaming(path);
            ASSERT_TRUE(streamed);
            EXPECT_EQ(streamed->data, p.data);
        }
    }
}

TEST(FCSIntegerWidths, OtherWidthsAndByteOrdersStayRefusedByName) {
    FCSFixture f;
    f.datatype = 'I';
    // B is written with 16 bits while its keyword says 12, so the refusal has to come from what
    // the keyword states.
    f.params = {{.name = "A", .valueBits = 16}, {.name = "B", .bits = "12", .valueBits = 16}};
    f.values = {1, 2};
    // The error lists the width of the acceptable parameter as well as that of the refused one.
    EXPECT_EQ(expectFCSError([&] { FCSParser::parse(SyntheticFCSWriter::write(f)); }).text(), "$P1B=16 $P2B=12");
    FCSFixture g;
    g.datatype = 'I';
    // 24 bits are accepted elsewhere, which leaves the byte order as the reason for the refusal.
    g.bits = 24;
    // Neither ascending nor descending, so no plain little-endian or big-endian reading fits.
    g.byteord = "3,4,1,2";
    g.params = {{.name = "A"}};
    g.values = {1};
    EXPECT_EQ(expectFCSError([&] { FCSParser::parse(SyntheticFCSWriter::write(g)); }).kind(),
              FCSError::Kind::unsupportedByteOrder);
}

}  // namespace
