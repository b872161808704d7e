/*
 * Pins how SVG paint strings become #rrggbb text, through tables of inputs and expected outputs.
 * SVGColor::resolve yields a colour even for text it cannot read, while parseHex, parseRGB,
 * parseHSL and decimalNumber return nothing for such text. The tests go from resolve, where an
 * unreadable value shows up as black, to the single readers, where it is nullopt, and on to the
 * name table that resolve has to agree with. They share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/svg/SVGColor.h"

namespace {

// An absent or blank value and "none" give transparent, while text that cannot be read gives
// black. Components of rgb() are clamped to 0…255 and then rounded: 300, -20 and 127.5 become 255,
// 0 and 128, hence #ff0080. A percentage is taken of 255, so 20% is 51, or 33 in hexadecimal, and
// 50% is 127.5, which rounds up to 80.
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
    // An absent value is printed as a word, because dereferencing an empty optional is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(SVGColor::resolve(c.value), c.expected) << (c.value ? std::string(*c.value) : "(absent)");
}

// Failure has to come back as nullopt rather than black, since black is also a valid result and a
// caller could not tell the two apart.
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
    // Saturation and lightness count as percentages with or without the sign, and a fourth
    // component is not checked.
    EXPECT_EQ(SVGColor::parseHSL("hsl(0, 100, 50, junk)"), "#ff0000");
}

// The wrap of the hue, the clamping of saturation and lightness to 0…100 %
// and the rounding to bytes; numbers that are not finite are no colour.
TEST(SVGColor, HslWrapsTheHueAndClampsTheRest) {
    // Hues of -30 and 750 wrap to 330 and 30 degrees. At hue 45 and lightness 0.1% the red channel
    // is 0.002 × 255 = 0.51 and rounds to 1, while green is three quarters of that, about 0.38,
    // and rounds to 0, giving #010000.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"hsl(0, 100%, 50%)", "#ff0000"},
        {"hsl(-30, 100%, 50%)", "#ff0080"},
        {"hsl(-0, 100%, 50%)", "#ff0000"},
        {"hsl(750deg, 100%, 50%)", "#ff8000"},
        {"hsl(-750, 60%, 40%)", "#a32966"},
        {"hsl(359.9999, 100%, 50%)", "#ff0000"},
        {"hsl(1e300, 50%, 50%)", "#bf4040"},
        {"hsl(30, 150%, 50%)", "#ff8000"},
        {"hsl(30, -20%, 50%)", "#808080"},
        {"hsl(30, 50%, 120%)", "#ffffff"},
        {"hsl(30, 50%, -5%)", "#000000"},
        {"hsl(0, 0%, 50%)", "#808080"},
        {"hsl(0, 100%, 0%)", "#000000"},
        {"hsl(0, 100%, 100%)", "#ffffff"},
        {"hsl(45, 100%, 0.1%)", "#010000"},
        {"hsl(200.5, 33.3%, 66.7%)", "#8eb3c6"},
        {"hsl(210, 65.5%, 45.25%)", "#2873bf"},
        {"hsla(300, 25%, 75%, 0.5)", "#cfafcf"},
        {"hsl(nan, 50%, 50%)", std::nullopt},
        {"hsl(1e999, 50%, 50%)", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SVGColor::parseHSL(text), expected) << text;
}

TEST(SVGColor, NamedColourTableIsTheCSSSet) {
    const auto& names = SVGColor::namedColors();
    EXPECT_EQ(names.size(), 148u);
    // Going through resolve as well as the table catches a name that resolve would treat as
    // something else.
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

// The whole text has to be one finite number: a unit, a leading blank or a second point gives
// nothing, so callers trim first.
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
