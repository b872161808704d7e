/*
 * Checks how presets are keyed, stored, listed and shown. CompPreset::encode and decode carry a
 * preset to JSON and back, and decodePreset also demands that the stored names and matrix shape
 * fit the channels at hand. Summaries are then sorted and turned into display texts. Saved times
 * are shown in the process time zone, so the test of those texts pins it with ScopedTZ.
 */
#include "VeziDova/fcs/CompPreset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include "base/IsoTime.h"

namespace {

// Pins the process time zone for one test and puts the old one back.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // The C library need not notice a changed TZ by itself, so tzset follows each change, here
        // and in the destructor.
        tzset();
    }
    // Runs at the end of the enclosing block, so one test can use several zones in turn.
    ~ScopedTZ() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, in which case the destructor unsets it.
    std::optional<std::string> old_;
};

// The slash in cytsn is there to exercise JSON escaping. Tests change a copy of this preset to
// make one thing wrong at a time.
CompMath::CompPreset samplePreset() {
    CompMath::CompPreset p;
    p.savedAt = "2024-05-01T09:05:03Z";
    p.cyt = "Cyto X";
    p.cytsn = "SN/42";
    p.pnvs = {{"$P1V", "500"}, {"$P2V", "420"}};
    p.spillover = {{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.05, 1}}};
    return p;
}

// The parse result is dereferenced unchecked, so iso must be a valid time.
std::chrono::system_clock::time_point at(const char* iso) { return *base::parseIso8601(iso); }

TEST(CompPresetTests, PresetKeyGolden) {
    const auto key = CompMath::presetKey("X", "1", {"500"});
    ASSERT_TRUE(key);
    // The key is compared as exact text because a preset is found again only under the key it was
    // saved with; a change in how it is built would lose the presets already stored.
    EXPECT_EQ(*key, "fca_comp_eyJjeXQiOiJYIiwiY3l0c24iOiIxIiwicG52QXJyIjpbIjUwMCJdfQ==");
    // 9 characters for the prefix "fca_comp_" and 56 for the rest.
    EXPECT_EQ(key->size(), 9u + 56u);
    EXPECT_EQ(CompMath::presetKey("X", "1", {"500"}), key);
    EXPECT_NE(CompMath::presetKey("X", "1", {"500", "400"}), key);
    EXPECT_NE(CompMath::presetKey("X", "1", {" 500"}), key);  // texts are taken as given
}

TEST(CompPresetTests, JSONRoundTripAndRequiredKeys) {
    const auto p = samplePreset();
    const auto text = p.encode();
    ASSERT_TRUE(text);
    // Pins the written form: fixed key order, "/" escaped as "\/", and whole numbers without a
    // decimal point.
    EXPECT_EQ(*text,
              "{\"savedAt\":\"2024-05-01T09:05:03Z\",\"cyt\":\"Cyto X\",\"cytsn\":\"SN\\/42\","
              "\"pnvs\":{\"$P1V\":\"500\",\"$P2V\":\"420\"},"
              "\"spillover\":{\"names\":[\"FL1-A\",\"FL2-A\"],\"mat\":[[1,0.1],[0.05,1]]}}");
    EXPECT_EQ(CompMath::CompPreset::decode(*text), p);

    // Key order does not matter; extra keys are ignored.
    const char* reordered =
        R"({"spillover":{"mat":[[1.0,0.1],[0.05,1]],"names":["FL1-A","FL2-A"],"x":1},"pnvs":{"$P2V":"420","$P1V":"500"},)"
        R"("cytsn":"SN/42","cyt":"Cyto X","savedAt":"2024-05-01T09:05:03Z","extra":[1]})";
    EXPECT_EQ(CompMath::CompPreset::decode(reordered), p);

    // A missing key, a value of the wrong type, a null, a top level that is no object, and text
    // that is no JSON all give an empty result rather than a partly filled preset.
    const char* broken[] = {
        R"({"savedAt":"t","cyt":"c","cytsn":"s","spillover":{"names":[],"mat":[]}})",               // no pnvs
        R"({"savedAt":"t","cyt":"c","cytsn":"s","pnvs":{"$P1V":5},"spillover":{"names":[],"mat":[]}})",  // number voltage
        R"({"savedAt":"t","cyt":"c","cytsn":"s","pnvs":{},"spillover":{"names":[1],"mat":[]}})",
        R"({"savedAt":"t","cyt":"c","cytsn":"s","pnvs":{},"spillover":{"names":[],"mat":[["1"]]}})",
        R"({"savedAt":"t","cyt":"c","cytsn":null,"pnvs":{},"spillover":{"names":[],"mat":[]}})",
        R"({"savedAt":"t","cyt":"c","cytsn":"s","pnvs":{}})",
        R"([1,2])",
        "not json",
        "",
    };
    for (const char* b : broken) EXPECT_FALSE(CompMath::CompPreset::decode(b)) << b;

    auto bad = p;
    bad.spillover.mat[0][1] = std::numeric_limits<double>::quiet_NaN();
    // JSON has no way to write NaN, so encode returns nothing.
    EXPECT_FALSE(bad.encode());
}

TEST(CompPresetTests, DecodePresetChecksNamesAndShape) {
    const std::string bytes = *samplePreset().encode();
    // Goes through encode, so decodePreset gets well-formed JSON and can only object to the names
    // or the matrix shape.
    auto withNames = [](std::vector<std::string> names, std::vector<std::vector<double>> mat) {
        auto p = samplePreset();
        p.spillover = {std::move(names), std::move(mat)};
        return *p.encode();
    };
    // Caseless match; the names come back as stored.
    const auto lower = CompMath::decodePreset(withNames({"fl1-a", "FL2-A"}, {{1, 0.1}, {0.05, 1}}), {"FL1-A", "FL2-A"});
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->names, (std::vector<std::string>{"fl1-a", "FL2-A"}));
    EXPECT_EQ(lower->mat, (std::vector<std::vector<double>>{{1, 0.1}, {0.05, 1}}));

    EXPECT_FALSE(CompMath::decodePreset(std::nullopt, {"FL1-A", "FL2-A"}));
    // Matrix rows and columns belong to names by position, so the same names in another order do
    // not fit.
    EXPECT_FALSE(CompMath::decodePreset(bytes, {"FL2-A", "FL1-A"}));           // other order
    EXPECT_FALSE(CompMath::decodePreset(bytes, {"FL1-A", "FL2-A", "FL3-A"}));  // other count
    // The empty name list would match, but the required keys are absent.
    EXPECT_FALSE(CompMath::decodePreset(std::string("{}"), {}));
    EXPECT_FALSE(CompMath::decodePreset(withNames({"A", "B", "C"}, {{1, 0, 0}, {0, 1, 0}}), {"A", "B", "C"}));
    // The row count is right; the second row is too long.
    EXPECT_FALSE(CompMath::decodePreset(withNames({"A", "B"}, {{1, 0}, {0, 1, 2}}), {"A", "B"}));
}

TEST(CompPresetTests, SummariesSortDatedNewestFirstThenByText) {
    auto row = [](std::string key, std::string cyt, std::string cytsn, const char* iso) {
        CompMath::CompPreset p;
        p.cyt = std::move(cyt);
        p.cytsn = std::move(cytsn);
        p.savedAt = iso;
        p.spillover.names = {"FL1-A"};
        return CompMath::makeSummary(std::move(key), p);
    };
    // A save time that does not parse leaves the summary undated instead of failing.
    const auto undated = row("k1", "A", "1", "yesterday");
    EXPECT_FALSE(undated.savedAt);
    EXPECT_EQ(undated.paramNames, std::vector<std::string>{"FL1-A"});

    const std::vector<CompMath::CompPresetSummary> in{
        undated,
        row("k2", "B", "1", "2024-05-01T09:00:00Z"),
        row("k3", "A", "2", "2024-05-01T09:00:00Z"),
        row("k4", "A", "1", "2024-05-01T09:00:00Z"),
        row("k0", "A", "1", "2024-05-01T09:00:00Z"),
        row("k5", "Z", "9", "2025-01-01T00:00:00Z"),
        row("k6", "", "", "not a date"),
    };
    std::vector<std::string> keys;
    for (const auto& s : CompMath::sortSummaries(in)) keys.push_back(s.key);
    // k5 has the newest date. The next four share one time and fall back to cyt (A before B), then
    // cytsn (1 before 2), then the key (k0 before k4). Undated ones come last, the empty cyt of k6
    // before the "A" of k1.
    EXPECT_EQ(keys, (std::vector<std::string>{"k5", "k0", "k4", "k3", "k2", "k6", "k1"}));
}

TEST(CompPresetTests, DisplayTexts) {
    EXPECT_EQ(CompMath::namesSummary({}), "-");
    EXPECT_EQ(CompMath::namesSummary({"FL1-A", "FL2-A"}), "FL1-A, FL2-A");
    EXPECT_EQ(CompMath::textOrDash(" \n\t\r "), "-");
    EXPECT_EQ(CompMath::textOrDash(""), "-");
    // U+3000, the ideographic space, is trimmed like ASCII white space, while the space inside the
    // text stays.
    EXPECT_EQ(CompMath::textOrDash("\u3000 Cyto X\n"), "Cyto X");
    EXPECT_TRUE(CompMath::matrixFitsNames({"A", "B"}, {{1, 0}, {0, 1}}));
    EXPECT_FALSE(CompMath::matrixFitsNames({"A", "B"}, {{1, 0}}));
    // Each row must be as long as the name list; checking the number of rows would not catch this
    // one.
    EXPECT_FALSE(CompMath::matrixFitsNames({"A"}, {{1, 0}}));
}

TEST(CompPresetTests, SavedAtTextInTheUsersTimeZone) {
    {
        ScopedTZ tz("UTC");
        EXPECT_EQ(CompMath::savedAtText(at("2024-05-01T09:05:03Z")), "2024/5/1 9:05:03");
        EXPECT_EQ(CompMath::savedAtText(at("2024-12-31T23:59:59Z")), "2024/12/31 23:59:59");
        EXPECT_EQ(CompMath::savedAtText(std::nullopt), "-");
    }
    {
        // POSIX counts the offset westward, so "JST-9" is nine hours ahead of UTC and 09:05:03Z
        // shows as 18:05:03.
        ScopedTZ tz("JST-9");
        EXPECT_EQ(CompMath::savedAtText(at("2024-05-01T09:05:03Z")), "2024/5/1 18:05:03");
        // 15:00 plus nine hours is midnight, which moves the day, month and year on and shows the
        // hour as a single 0.
        EXPECT_EQ(CompMath::savedAtText(at("2024-12-31T15:00:00Z")), "2025/1/1 0:00:00");
    }
}

}  // namespace
