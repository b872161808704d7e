#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/svg/SVGColor.h"

namespace {

TEST(SVGColor, ResolvesPaintValues) {
    struct Case {
        std::optional<std::string_view> value;
        std::string expected;
    };
    const Case cases[] = {
        // no paint
        {std::nullopt, "transparent"},
        {"", "transparent"},
        {" \t\n ", "transparent"},
        {"none", "transparent"},
        {"  none\n", "transparent"},
        {"transparent", "transparent"},
        {"None", "#000000"},  // the keywords are case-sensitive
        {"Transparent", "#000000"},
        // hexadecimal: six digits lower-cased, three doubled as written
        {"#FFF", "#FFFFFF"},
        {"#Fa0", "#FFaa00"},
        {"#abc", "#aabbcc"},
        {"#FFFFFF", "#ffffff"},
        {"#1A2b3C", "#1a2b3c"},
        {"#ffff", "#000000"},
        {"#ffffff80", "#000000"},
        {"#12g", "#000000"},
        {"#", "#000000"},
        // rgb() and rgba()
        {"rgb(255, 0, 0)", "#ff0000"},
        {"rgba(0,0,255,0.5)", "#0000ff"},
        {"rgb(300, -20, 127.5)", "#ff0080"},
        {"rgb(1,,2,3)", "#010203"},
        {"RGB(10,20,30)", "#0a141e"},
        {"rgb(0,0,255,0.5)", "#0000ff"},
        {"rgba(1,2,3)", "#010203"},
        {"rgb(1e1, 0, 0)", "#0a0000"},
        {"rgb(50%, 0%, 0%)", "#800000"},
        {"rgb(100%,0%,0%)", "#ff0000"},
        {"rgb(0%, 20%, 150%)", "#0033ff"},
        {"rgb(50 %, 0%, 0%)", "#000000"},
        {"rgb(50%%, 0%, 0%)", "#000000"},
        {"rgb(1, 2)", "#000000"},
        {"rgb(1 2 3)", "#000000"},
        {"rgb(1, 2, 3", "#000000"},
        {"rgb(1, 2, 1e999)", "#000000"},
        // names, any letter case
        {"Crimson", "#dc143c"},
        {"RED", "#ff0000"},
        {"rebeccapurple", "#663399"},
        {"darkgrey", "#a9a9a9"},
        {"darkgray", "#a9a9a9"},
        {"yellowgreen", "#9acd32"},
        {"aliceblue", "#f0f8ff"},
        // hsl() and hsla()
        {"hsl(0, 100%, 50%)", "#ff0000"},
        {"hsl(120deg, 100%, 25%)", "#008000"},
        {"hsl(-120, 100, 50)", "#0000ff"},
        {"hsl(480, 100%, 50%)", "#00ff00"},
        {"hsla(240, 100%, 50%, 0.3)", "#0000ff"},
        {"hsl(0, 0%, 50%)", "#808080"},
        {"hsl(0, 150%, 120%)", "#ffffff"},
        {"HSL(60, 100%, 50%)", "#ffff00"},
        {"hsl(1turn, 50%, 50%)", "#000000"},
        {"hsl(0, 50%)", "#000000"},
        // everything else
        {"currentColor", "#000000"},
        {"inherit", "#000000"},
        {"url(#gradient)", "#000000"},
        {"notacolour", "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SVGColor::resolve(c.value), c.expected) << (c.value ? std::string(*c.value) : "(absent)");
}

TEST(SVGColor, ReadersGiveNothingForWhatTheyDoNotRead) {
    EXPECT_EQ(SVGColor::parseHex("#abcd"), std::nullopt);
    EXPECT_EQ(SVGColor::parseHex("abc"), std::nullopt);
    EXPECT_EQ(SVGColor::parseHex("#ABC"), "#AABBCC");
    EXPECT_EQ(SVGColor::parseRGB("hsl(0, 0%, 0%)"), std::nullopt);
    EXPECT_EQ(SVGColor::parseRGB("rgb(nan, 0, 0)"), std::nullopt);
    EXPECT_EQ(SVGColor::parseRGB("rgb(inf, 0, 0)"), std::nullopt);
    EXPECT_EQ(SVGColor::parseRGB("rgb( 1 ,\t2 , 3 )"), "#010203");
    EXPECT_EQ(SVGColor::parseHSL("rgb(0, 0, 0)"), std::nullopt);
    EXPECT_EQ(SVGColor::parseHSL("hsl(1e999, 50%, 50%)"), std::nullopt);
    EXPECT_EQ(SVGColor::parseHSL("hsl(0, 100, 50, junk)"), "#ff0000");
}

TEST(SVGColor, NamedColourTableIsTheCSSSet) {
    const auto& names = SVGColor::namedColors();
    EXPECT_EQ(names.size(), 148u);
    for (const auto& [name, hex] : names) {
        EXPECT_EQ(SVGColor::resolve(name), hex) << name;
        ASSERT_EQ(hex.size(), 7u) << name;
        EXPECT_EQ(SVGColor::parseHex(hex), hex) << name;  // lower-case #rrggbb
    }
    // Where SVG and the X11 list disagree, the SVG values hold.
    EXPECT_EQ(names.at("gray"), "#808080");
    EXPECT_EQ(names.at("grey"), "#808080");
    EXPECT_EQ(names.at("green"), "#008000");
    EXPECT_EQ(names.at("maroon"), "#800000");
    EXPECT_EQ(names.at("purple"), "#800080");
}

TEST(SVGColor, DecimalNumbersAreStrict) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"12", 12},   {"-1.5", -1.5},     {"+.5", 0.5},          {"5.", 5},         {"1E+3", 1000},
        {"2e-1", 0.2}, {"", std::nullopt}, {"10px", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e999", std::nullopt}, {"1.2.3", std::nullopt}, {" 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SVGColor::decimalNumber(c.text), c.expected) << c.text;
}

}  // namespace
