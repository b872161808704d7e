/*
 * Checks that hex colour strings become channel values from 0 to 1, with unreadable input giving
 * black, and that the superscript table maps to plain ASCII characters.
 */
#include <gtest/gtest.h>

#include "VeziDova/export/VectorRendererBasics.h"

namespace {

using VectorPageRenderer::RGB;

TEST(VectorRendererBasics, RgbFromHexForms) {
    const std::vector<std::pair<std::optional<std::string>, RGB>> cases = {
        {"#fff", {1, 1, 1}},
        {"ff0000", {1, 0, 0}},
        {"#0080FF", {0, 128 / 255.0, 1}},
        {"#ff000080", {}},  // eight digits carry no alpha here: black
        {"red", {}},
        {std::nullopt, {}},
        {"#+12345", {0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0}},
        {"#-12345", {}},
        {"##ffffff", {}},  // one hash only is removed
        {"#12 456", {}},
        {"", {}},
    };
    for (const auto& [hex, want] : cases) {
        const RGB got = VectorPageRenderer::rgbFromHex(hex);
        // The tolerance absorbs rounding in the division by 255, and the input is printed so that
        // a failing row can be told apart.
        EXPECT_NEAR(got.r, want.r, 1e-12) << hex.value_or("unset");
        EXPECT_NEAR(got.g, want.g, 1e-12) << hex.value_or("unset");
        EXPECT_NEAR(got.b, want.b, 1e-12) << hex.value_or("unset");
    }
}

TEST(VectorRendererBasics, SuperscriptTableHasElevenEntries) {
    const auto& table = VectorPageRenderer::superscriptDigits();
    // Ten digits and the minus sign make eleven.
    EXPECT_EQ(table.size(), 11u);
    EXPECT_EQ(table.at("⁰"), "0");
    EXPECT_EQ(table.at("⁹"), "9");
    EXPECT_EQ(table.at("⁻"), "-");
}

}  // namespace
