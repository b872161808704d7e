// Sheet sizes from paper texts.
// ctest-labels: annot layout

#include "VeziDova/layout/LayoutSheetGeom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(LayoutSheetGeomTest, SheetSizes) {
    struct Case {
        std::optional<std::string_view> paper;
        CGSize want;
    };
    // An absent paper means A4 portrait, but a text without a lower-case x, even an empty one,
    // means 1100 × 850. Once there is an x, a bad side is replaced on its own: "0x500" keeps its
    // 500. Empty pieces are dropped first, so "x800" reads 800 as the width.
    const Case cases[] = {
        {std::nullopt, {794, 1123}}, {"auto", {1100, 850}},     {"A4", {1100, 850}},
        {"1123x794", {1123, 794}},   {"0x500", {794, 500}},     {"600x", {600, 1123}},
        {"x800", {800, 1123}},       {"794X1123", {1100, 850}}, {"600xabc", {600, 1123}},
        {"600x800x2", {600, 1123}},  {"xx800x5", {800, 5}},     {"x", {794, 1123}},
        {"", {1100, 850}},           {" 600x800", {794, 800}},  {"612.5x792.25", {612.5, 792.25}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutSheetGeom::sheetSize(c.paper), c.want) << c.paper.value_or("(absent)");
}

// Mend: sides that are not numbers, infinite or not above 0 take A4's.
TEST(LayoutSheetGeomTest, OnlyFinitePositiveSidesCount) {
    struct Case {
        const char* paper;
        CGSize want;
    };
    // 1e999 overflows a double, and -1e-300 is finite but still below 0. The width falls back to
    // 794 and the height to 1123, independently of each other.
    const Case cases[] = {
        {"nanx500", {794, 500}},     {"1e999x500", {794, 500}}, {"-50x500", {794, 500}},
        {"500xnan", {500, 1123}},    {"500xinf", {500, 1123}},  {"500x-1e-300", {500, 1123}},
        {"infxinfinity", {794, 1123}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutSheetGeom::sheetSize(c.paper), c.want) << c.paper;
}

}  // namespace
