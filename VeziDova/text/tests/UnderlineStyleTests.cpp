/*
 * Checks how underline style names are normalised, converted to and from DrawingML and CSS,
 * labelled, and turned into rectangles under a text run. The geometry tests build a run with a
 * helper and measure it through a stub provider with fixed metrics, so the expected numbers follow
 * from text length, offset and thickness alone. The label test also changes process-wide
 * localization settings, which it must put back before other tests run.
 */
#include "VeziDova/text/UnderlineStyle.h"

#include <gtest/gtest.h>

#include "base/AppLocalization.h"
#include "VeziDova/text/TextMetricsProvider.h"

namespace {

using TextLayout::UnderlineRect;

// Every character 1 pixel wide except U+200B (zero width); fixed underline data.
class FixedProvider : public TextMetricsProvider {
public:
    // With the default offset of 2 and the helper's baseline of 20, bars are expected at y = 22.
    explicit FixedProvider(double thickness, double offset = 2) : thickness_(thickness), offset_(offset) {}
    double advance(int, bool, bool, char32_t c, double) override { return c == 0x200B ? 0 : 1; }
    AscentDescent ascentDescent(int, bool, bool, double) override { return {8, 3}; }
    UnderlineMetrics underlineMetrics(int, bool, bool, double) override { return {offset_, thickness_}; }

private:
    double thickness_;
    double offset_;
};

// A provider without underline data of its own.
class NoUnderlineData : public TextMetricsProvider {
public:
    // underlineMetrics is deliberately not overridden here, so calls to it reach the base class
    // default.
    double advance(int, bool, bool, char32_t, double) override { return 1; }
    AscentDescent ascentDescent(int, bool, bool, double) override { return {8, descent}; }
    double descent = 0;
};

TextLayout::Run run(std::string text, std::optional<std::string> underline, double lx = 5, double ly = 20) {
    TextLayout::Run r;
    r.text = std::move(text);
    r.underline = std::move(underline);
    r.lx = lx;
    r.ly = ly;
    r.px = 16;
    return r;
}

// Spaces and tabs around a name are dropped and case is ignored, but a line break is not trimmed:
// "double\n" counts as an unknown name and falls back to "single". Empty text and "none" mean no
// underline.
TEST(UnderlineStyleTest, Normalize) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt}, {" Double\t", "double"}, {"NONE", std::nullopt}, {"", std::nullopt},
        {"wavy", "single"},           {"double\n", "single"},  {"thick", "thick"},      {"dashed", "dashed"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UnderlineStyle::normalize(in), out) << in.value_or("<none>");
}

// Unlike normalize, this mapping is case-sensitive: "Dbl" is unknown and becomes "single". Heavy
// wins over the dash pattern, so "dotDotDashHeavy" gives "thick".
TEST(UnderlineStyleTest, DrawingMLAndCSS) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> from[] = {
        {"none", std::nullopt},      {"sng", "single"},       {"Dbl", "single"}, {"dbl", "double"},
        {"dotDotDashHeavy", "thick"}, {"dashLong", "dashed"}, {"dotDash", "dotted"}, {" wavyDbl ", "double"},
        {std::nullopt, std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [in, out] : from) EXPECT_EQ(UnderlineStyle::fromDrawingML(in), out) << in.value_or("<none>");
    EXPECT_EQ(UnderlineStyle::toDrawingML("single"), "sng");
    EXPECT_EQ(UnderlineStyle::toDrawingML("wavy"), "sng");
    EXPECT_EQ(UnderlineStyle::toDrawingML("double"), "dbl");
    EXPECT_EQ(UnderlineStyle::toDrawingML("thick"), "heavy");
    EXPECT_EQ(UnderlineStyle::toDrawingML("dashed"), "dash");
    EXPECT_EQ(UnderlineStyle::css("Double"), "text-decoration:underline");
    EXPECT_EQ(UnderlineStyle::css("thick"), "text-decoration:underline;text-decoration-thickness:2px");
    EXPECT_EQ(UnderlineStyle::all.size(), 5u);
    EXPECT_EQ(UnderlineStyle::all[1], "double");
}

TEST(UnderlineStyleTest, Labels) {
    AppLocalizationConfig::forceJapanese = true;
    // The shared instance reads the settings only when it is created, so each change to
    // forceJapanese needs a reset before the next label call.
    AppLocalization::resetForTesting();
    EXPECT_EQ(UnderlineStyle::label("thick"), "太線");
    EXPECT_EQ(UnderlineStyle::label("wavy"), "単線");
    AppLocalizationConfig::forceJapanese = false;
    AppLocalization::resetForTesting();
    // English labels come from the bundle beside the executable; without its table the Japanese
    // key would be returned and this would fail.
    EXPECT_EQ(UnderlineStyle::label("dotted"), "Dotted");
    EXPECT_EQ(UnderlineStyle::label("double"), "Double");
    AppLocalizationConfig::forceJapanese.reset();
    AppLocalization::resetForTesting();
}

TEST(UnderlineStyleTest, BarsPerStyle) {
    FixedProvider p(1);
    EXPECT_EQ(UnderlineStyle::rects(run("abcdefghij", "dotted"), p),
              (std::vector<UnderlineRect>{{5, 22, 1, 1}, {7, 22, 1, 1}, {9, 22, 1, 1}, {11, 22, 1, 1}, {13, 22, 1, 1}}));
    // At thickness 1 a dash is 4 wide with a gap of 3, so the second starts at 5 + 7 = 12 and is
    // cut to 3 to end with the text at 15.
    EXPECT_EQ(UnderlineStyle::rects(run("abcdefghij", "dashed"), p),
              (std::vector<UnderlineRect>{{5, 22, 4, 1}, {12, 22, 3, 1}}));
    EXPECT_EQ(UnderlineStyle::rects(run("abcdefghij", " SINGLE "), p), (std::vector<UnderlineRect>{{5, 22, 10, 1}}));
    EXPECT_EQ(UnderlineStyle::rects(run("abcdefghij", "weird"), p), (std::vector<UnderlineRect>{{5, 22, 10, 1}}));
    EXPECT_TRUE(UnderlineStyle::rects(run("abc", std::nullopt), p).empty());
    EXPECT_TRUE(UnderlineStyle::rects(run("abc", "none"), p).empty());
}

TEST(UnderlineStyleTest, ThinLinesAreRaisedToHalfAPixel) {
    FixedProvider p(0.2);
    EXPECT_EQ(UnderlineStyle::rects(run("ab", "single"), p), (std::vector<UnderlineRect>{{5, 22, 2, 0.5}}));
    // The minimum applies before doubling: 0.2 is raised to 0.5, then doubled to 1.0. Doubling
    // first would give 0.4, raised to only 0.5.
    EXPECT_EQ(UnderlineStyle::rects(run("ab", "thick"), p), (std::vector<UnderlineRect>{{5, 22, 2, 1.0}}));
    EXPECT_EQ(UnderlineStyle::rects(run("ab", "double"), p),
              (std::vector<UnderlineRect>{{5, 22, 2, 0.5}, {5, 23, 2, 0.5}}));
}

TEST(UnderlineStyleTest, NoBarsWithoutWidth) {
    FixedProvider p(1);
    EXPECT_TRUE(UnderlineStyle::rects(run("\u200B\u200B", "single"), p).empty());
    EXPECT_TRUE(UnderlineStyle::rects(run("", "single"), p).empty());
}

TEST(UnderlineStyleTest, LongDottedUnderlinesStopAt4096Bars) {
    FixedProvider p(0.5);
    const auto bars = UnderlineStyle::rects(run(std::string(10000, 'a'), "dotted"), p);
    EXPECT_EQ(bars.size(), UnderlineStyle::maxBars);
}

TEST(UnderlineStyleTest, DefaultUnderlineMetricsOfAProvider) {
    NoUnderlineData p;
    // Expected values are offset, then thickness. Zero descent still yields an offset of 1, while
    // a descent of 5 yields half of it, 2.5.
    EXPECT_EQ(p.underlineMetrics(0, false, false, 7), (UnderlineMetrics{1, 1}));
    EXPECT_EQ(p.underlineMetrics(0, false, false, 28), (UnderlineMetrics{1, 2}));
    p.descent = 5;
    EXPECT_EQ(p.underlineMetrics(0, false, false, 7).offset, 2.5);
}

}  // namespace
