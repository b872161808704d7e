/*
 * Checks that one constexpr table of value and name pairs serves lookups in both directions, at
 * run time and in a constant expression.
 */
#include "base/EnumNames.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace {

enum class Fruit { apple, pear, plum };

constexpr std::array<std::pair<Fruit, std::string_view>, 2> kFruitNames = {{
    {Fruit::apple, "apple"},
    {Fruit::pear, "pear"},
}};

TEST(EnumNames, OneTableBothWays) {
    EXPECT_EQ(base::enumName(kFruitNames, Fruit::pear), "pear");
    EXPECT_EQ(base::enumName(kFruitNames, Fruit::plum), "") << "a value the table does not list";
    EXPECT_EQ(base::enumFromName(kFruitNames, "apple"), Fruit::apple);
    // Matching is exact: case and a trailing space count, and "plum" fails although Fruit has that
    // value, because the table has no row for it.
    for (std::string_view text : {"", "Apple", "apple ", "plum"}) {
        EXPECT_EQ(base::enumFromName(kFruitNames, text), std::nullopt) << text;
    }
    static_assert(base::enumFromName(kFruitNames, "pear") == Fruit::pear);
}

}  // namespace
