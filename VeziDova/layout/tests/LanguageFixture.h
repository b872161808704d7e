#pragma once
// Runs a test in a chosen interface language with the English table from the
// source tree, and leaves the shared localization as it found it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "base/AppLocalization.h"

namespace layouttest {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedForce_ = AppLocalizationConfig::forceJapanese;
        savedBundle_ = AppLocalizationConfig::englishBundle;
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese = savedForce_;
        AppLocalizationConfig::englishBundle = savedBundle_;
        AppLocalization::resetForTesting();
    }
    static void useLanguage(bool japanese) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }

private:
    std::optional<bool> savedForce_;
    std::optional<std::filesystem::path> savedBundle_;
};

}  // namespace layouttest
