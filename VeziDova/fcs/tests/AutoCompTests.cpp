/*
 * Checks the status text that AutoComp::statusText builds from stored preset bytes, two flags and
 * a key, in Japanese and in English. The text depends on process-wide state, the TZ variable and
 * the localization settings, so the fixture pins both before a test and undoes them after it.
 * Presets are passed in as the JSON that CompPreset::encode writes.
 */
#include "VeziDova/fcs/AutoComp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/AppLocalization.h"
#include "VeziDova/fcs/CompPreset.h"

namespace {

class AutoCompTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string first, because setenv may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ")) oldTZ_ = old;
        setenv("TZ", "UTC", 1);
        tzset();
        useJapanese(true);
    }
    void TearDown() override {
        // A TZ that was absent is removed again; an empty TZ would not mean the same as none.
        if (oldTZ_) setenv("TZ", oldTZ_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalizationConfig::englishBundle.reset();
        AppLocalization::resetForTesting();
    }

    static void useJapanese(bool ja) {
        AppLocalizationConfig::forceJapanese = ja;
        AppLocalizationConfig::englishBundle = std::filesystem::path(ORV_SOURCE_DIR) /
                                               "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }

    static std::string stored(const char* savedAt) {
        CompMath::CompPreset p;
        p.savedAt = savedAt;
        p.cyt = "X";
        p.cytsn = "1";
        p.spillover = {{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.2, 1}}};
        return *p.encode();
    }

    std::optional<std::string> oldTZ_;
};

TEST_F(AutoCompTests, EmptyUnlessOnWithMatrixAndKey) {
    const std::optional<std::string> bytes = stored("2024-05-01T09:05:03Z");
    const std::optional<std::string> key = "fca_comp_x";
    EXPECT_EQ(AutoComp::statusText(bytes, false, true, key), "");
    EXPECT_EQ(AutoComp::statusText(bytes, true, false, key), "");
    EXPECT_EQ(AutoComp::statusText(bytes, true, true, std::nullopt), "");
    // No bytes would give the "no saved preset" text, but a flag that is off wins.
    EXPECT_EQ(AutoComp::statusText(std::nullopt, false, true, key), "");
}

TEST_F(AutoCompTests, JapaneseTexts) {
    const std::optional<std::string> key = "fca_comp_x";
    EXPECT_EQ(AutoComp::statusText(stored("2024-05-01T09:05:03Z"), true, true, key), "適用中: 2024/5/1 9:05:03 保存");
    EXPECT_EQ(AutoComp::statusText(std::nullopt, true, true, key), "(保存データなし)");
    // Unreadable preset or save time: nothing to show.
    EXPECT_EQ(AutoComp::statusText(std::string("{\"cyt\":\"X\"}"), true, true, key), "");
    // Without the T, the seconds and the zone the time does not parse, and the whole text is
    // dropped, not just the date.
    EXPECT_EQ(AutoComp::statusText(stored("2024-05-01 09:05"), true, true, key), "");
}

TEST_F(AutoCompTests, EnglishTexts) {
    useJapanese(false);
    const std::optional<std::string> key = "fca_comp_x";
    EXPECT_EQ(AutoComp::statusText(stored("2024-05-01T09:05:03Z"), true, true, key),
              "Applying preset saved 2024/5/1 9:05:03");
    EXPECT_EQ(AutoComp::statusText(std::nullopt, true, true, key), "(no saved preset)");
}

}  // namespace
