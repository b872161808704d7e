// Hostile files: every malformed input ends in a result or an FCSError, never
// a crash, a hang or an allocation sized by an unchecked header number.
#include <gtest/gtest.h>

#include <random>

#include "VeziDova/fcs/tests/FCSTestSupport.h"

namespace {

using namespace fcstest;
using Kind = FCSError::Kind;
using KV = std::vector<std::pair<std::string, std::string>>;

// Either a consistent result or an FCSError; both reads agree on which.
void readsOrFails(const std::string& file, const std::string& what) {
    std::optional<FCSError> fullError, metaError;
    try {
        const ParsedFCS p = FCSParser::parse(file);
        ASSERT_EQ(p.data.size(), p.channels.size()) << what;
        for (const auto& column : p.data) ASSERT_EQ(column.size(), static_cast<size_t>(p.tot)) << what;
        ASSERT_LE(p.channels.size(), static_cast<size_t>(p.par)) << what;
    } catch (const FCSError& e) {
        fullError = e;
    }
    try {
        FCSParser::parseMetaFromData(file, {}, static_cast<int64_t>(file.size()));
    } catch (const FCSError& e) {
        metaError = e;
    }
    EXPECT_EQ(fullError.has_value(), metaError.has_value()) << what;
    if (fullError && metaError) {
        EXPECT_EQ(*fullError, *metaError) << what;
    }
}

TEST(FCSParserRobustness, HostileKeywordValues) {
    struct Case {
        const char* what;
        KV kv;
        std::optional<Kind> kind;
    };
    const std::vector<Case> cases = {
        {"huge $TOT, tiny file", {{"$PAR", "2"}, {"$TOT", "1000000000000"}, {"$BEGINDATA", "100"}}, Kind::dataOutOfBounds},
        {"$TOT past int64", {{"$PAR", "2"}, {"$TOT", "123456789012345678901234567890"}}, Kind::badEventCount},
        {"$PAR × $TOT past int64", {{"$PAR", "4"}, {"$TOT", "3000000000000000000"}}, Kind::badEventCount},
        {"non-numeric $PAR", {{"$PAR", "two"}, {"$TOT", "1"}}, Kind::notAnInteger},
        {"non-numeric $TOT", {{"$PAR", "1"}, {"$TOT", "many"}, {"$BEGINDATA", "1"}}, Kind::notAnInteger},
        {"zero $PnB", {{"$PAR", "1"}, {"$TOT", "1"}, {"$DATATYPE", "I"}, {"$P1B", "0"}, {"$BEGINDATA", kAtData}},
         std::nullopt},
        {"absurd $PnB", {{"$PAR", "1"}, {"$TOT", "1"}, {"$DATATYPE", "I"}, {"$P1B", "99999999999999999999"}},
         Kind::unsupportedIntegerBitWidth},
        {"negative $PnB", {{"$PAR", "1"}, {"$TOT", "1"}, {"$DATATYPE", "I"}, {"$P1B", "-32"}}, Kind::unsupportedIntegerBitWidth},
        {"$BEGINDATA past the end", {{"$PAR", "1"}, {"$TOT", "1"}, {"$BEGINDATA", "99999999999"}}, Kind::dataOutOfBounds},
        {"$BEGINDATA near int64 max", {{"$PAR", "1"}, {"$TOT", "1"}, {"$BEGINDATA", "9223372036854775806"}}, Kind::dataOutOfBounds},
        {"non-numeric $BEGINDATA", {{"$PAR", "1"}, {"$TOT", "1"}, {"$BEGINDATA", "here"}}, Kind::dataOutOfBounds},
        {"absurd $PnR and $PnE", {{"$PAR", "1"}, {"$TOT", "1"}, {"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P1R", "1e400"},
                                  {"$P1E", "1e308,1e308"}, {"$BEGINDATA", kAtData}}, Kind::notANumber},
        {"huge but finite $PnE", {{"$PAR", "1"}, {"$TOT", "1"}, {"$DATATYPE", "I"}, {"$P1B", "16"}, {"$P1R", "1024"},
                                  {"$P1E", "1e308,1e308"}, {"$BEGINDATA", kAtData}}, std::nullopt},
        {"DATA inside the HEADER", {{"$PAR", "1"}, {"$TOT", "1"}, {"$BEGINDATA", "1"}}, Kind::dataUnplaced},
        {"huge spillover count", {{"$PAR", "1"}, {"$TOT", "0"}, {"$SPILLOVER", "3037000500,a,b"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string file = fileWithKeywordsAndData(c.kv, 16);
        if (c.kind) {
            EXPECT_EQ(expectFCSError([&] { FCSParser::parse(file); }).kind(), *c.kind) << c.what;
        } else {
            EXPECT_NO_THROW(FCSParser::parse(file)) << c.what;
        }
        readsOrFails(file, c.what);
    }
}

TEST(FCSParserRobustness, ManyParametersAreBoundedByTheText) {
    // A big TEXT full of delimiters may declare as many parameters as it has
    // bytes, but not an unbounded number of them.
    FCSFixture f;
    f.version = "FCS2.0";
    f.rawText = "/$PAR/5000/$TOT/0/" + std::string(6000, '/');
    const ParsedFCS p = FCSParser::parse(SyntheticFCSWriter::write(f));
    EXPECT_EQ(p.par, 5000);
    EXPECT_EQ(p.channels.size(), 5000u);
    EXPECT_EQ(p.channels.back().n, "P5000");

    f.rawText = "/$PAR/200000/$TOT/0/" + std::string(250000, ' ');
    const FCSError e = expectFCSError([&] { FCSParser::parse(SyntheticFCSWriter::write(f)); });
    EXPECT_EQ(e.kind(), Kind::badParameterCount);
    EXPECT_EQ(e.count(), 200000);
}

TEST(FCSParserRobustness, EveryTruncationOfAValidFile) {
    FCSFixture f = floatFixture({"FSC-A", "SSC-A", "FL1-A"}, 20);
    f.crc = false;
    const std::string file = SyntheticFCSWriter::write(f);
    const auto textEnd = static_cast<size_t>(FCSParser::leadingInt(std::string_view(file).substr(18, 8)));
    for (size_t n = 0; n < file.size(); ++n) {
        const FCSError e = expectFCSError([&] { FCSParser::parse(file.substr(0, n)); });
        const Kind want = n < 58 ? Kind::tooShort : n <= textEnd ? Kind::badHeader : Kind::dataOutOfBounds;
        ASSERT_EQ(e.kind(), want) << "cut at " << n;
    }
    EXPECT_NO_THROW(FCSParser::parse(file));
}

TEST(FCSParserRobustness, RandomMutationsOfValidFiles) {
    std::mt19937 rng(20240611);
    std::vector<std::string> seeds;
    for (char type : {'F', 'D', 'I'}) {
        for (bool little : {true, false}) {
            FCSFixture f = floatFixture({"FSC-A", "SSC-A", "FL1-A", "FL1-H", "Time"}, 7);
            f.datatype = type;
            f.bits = type == 'I' ? 16 : 32;
            f.littleEndian = little;
            f.params[2].ampl = "4,1";
            f.params[2].range = "1024";
            f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "SSC-A"}, {{1, 0.1}, {0.2, 1}}};
            f.date = "05-MAR-2021";
            f.btim = "10:11:12";
            seeds.push_back(SyntheticFCSWriter::write(f));
        }
    }
    static const char* kTokens[] = {"/", "//", "0", "-1", "99999999999999999999", "$PAR", "$TOT", "$P1B",
                                    "$DATATYPE", "I", " ", "1e999", ",", "$SPILLOVER/9,", "$BEGINDATA/0/"};
    for (int round = 0; round < 3000; ++round) {
        std::string file = seeds[static_cast<size_t>(round) % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits && !file.empty(); ++k) {
            const size_t at = rng() % file.size();
            switch (rng() % 4) {
                case 0: file[at] = static_cast<char>(rng() & 0xFF); break;
                case 1: file.insert(at, kTokens[rng() % std::size(kTokens)]); break;
                case 2: file.erase(at, 1 + rng() % 8); break;
                default: file.resize(at); break;
            }
        }
        readsOrFails(file, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
