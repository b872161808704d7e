/*
 * Checks how styled runs are written as HTML and that the markup reader gets the same runs back.
 * The first tests compare the written text itself: escaping, the format of sizes, the nesting of
 * underline and script tags, and line breaks. The later ones pass the output of
 * RichTextCodec::html to TextLayout::parseMarkupRuns and compare the lines of runs that return.
 * The last does so for 2000 randomly built lists of runs, so writer and reader have to change
 * together.
 */
#include "VeziDova/text/RichTextCodec.h"

#include <gtest/gtest.h>

#include <random>

#include "VeziDova/text/CSSColor.h"
#include "VeziDova/text/RichMarkup.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace {

using TextLayout::FlatRun;

const std::string DQ = "\"";

// Upright text with no underline and no script. The values go by position, so a change in the
// order of FlatRun's first seven members changes their meaning here; face, face name and direction
// keep their defaults.
FlatRun redBold(std::string text) { return {std::move(text), "#ff0000", true, false, std::nullopt, 12, std::nullopt}; }

TEST(RichTextCodecTest, Golden) {
    EXPECT_EQ(RichTextCodec::html({redBold("A&B")}),
              "<span style=" + DQ + "color:#ff0000;font-weight:bold;font-style:normal;font-size:12pt" + DQ +
                  ">A&amp;B</span>");
}

TEST(RichTextCodecTest, SizesUnderlinesAndScripts) {
    FlatRun r = redBold("x");
    r.sizePt = 10.5;
    EXPECT_NE(RichTextCodec::html({r}).find("font-size:10.5pt"), std::string::npos);
    // Sizes are written with at most six significant digits, so 10.123456789 becomes 10.1235, and
    // without an exponent, so 0.0000123 keeps its leading zeros.
    r.sizePt = 10.123456789;
    EXPECT_NE(RichTextCodec::html({r}).find("font-size:10.1235pt"), std::string::npos);
    r.sizePt = 0.0000123;
    EXPECT_NE(RichTextCodec::html({r}).find("font-size:0.0000123pt"), std::string::npos);
    r.sizePt = 12;
    // The name is trimmed and lowercased before it is written. The u element has to be the outer
    // one, which the search anchored at position 0 checks.
    r.underline = " DOUBLE ";
    const std::string u = RichTextCodec::html({r});
    EXPECT_EQ(u.rfind("<u data-us=" + DQ + "double" + DQ + " style=" + DQ +
                          "text-decoration:underline;text-decoration-style:double" + DQ + "><span",
                      0),
              0u);
    EXPECT_EQ(u.substr(u.size() - 11), "</span></u>");
    r.underline = "thick";
    EXPECT_NE(RichTextCodec::html({r}).find("text-decoration:underline;text-decoration-thickness:2px"), std::string::npos);
    r.underline = "none";
    EXPECT_EQ(RichTextCodec::html({r}).find("<u"), std::string::npos);
    // The underline is still "none" here, so sup is the outermost element.
    r.script = "sup";
    const std::string sup = RichTextCodec::html({r});
    EXPECT_EQ(sup.rfind("<sup><span", 0), 0u);
    EXPECT_EQ(sup.substr(sup.size() - 13), "</span></sup>");
}

TEST(RichTextCodecTest, Lines) {
    const std::string a = RichTextCodec::html({redBold("a")});
    const std::string b = RichTextCodec::html({redBold("b")});
    // A break is written without the style of the run that holds it, and a carriage return with
    // its line feed counts as one break that splits the run in two. A break at the end is kept,
    // while runs of empty text write nothing.
    EXPECT_EQ(RichTextCodec::html({redBold("a"), redBold("\n"), redBold("b")}), a + "<br>" + b);
    EXPECT_EQ(RichTextCodec::html({redBold("a\r\nb")}), a + "<br>" + b);
    EXPECT_EQ(RichTextCodec::html({redBold("a"), redBold("\n")}), a + "<br>");
    EXPECT_EQ(RichTextCodec::html({redBold(""), redBold("")}), "");
    EXPECT_EQ(RichTextCodec::html({}), "");
    EXPECT_EQ(RichTextCodec::plainText({redBold("a"), redBold("\n"), redBold("b")}), "a\nb");
}

TEST(RichTextCodecTest, TagCharactersInTextStayText) {
    const std::string html = RichTextCodec::html({redBold("<b>")});
    EXPECT_NE(html.find("&lt;b&gt;"), std::string::npos);
    TextLayout::Model m;
    const auto lines = TextLayout::parseMarkupRuns(m, html);
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[0][0].text, "<b>");
}

TEST(RichTextCodecTest, ReferencesInUserTextRoundTrip) {
    // An ampersand has to be escaped even where it already begins a reference: left as it is, the
    // typed text "&#65;" would read back as "A".
    for (const std::string text : {"&#65;", "&amp;", "&#0;", "&lt;&#x41;", "a&&b;"}) {
        TextLayout::Model m;
        const auto lines = TextLayout::parseMarkupRuns(m, RichTextCodec::html({redBold(text)}));
        ASSERT_TRUE(lines);
        EXPECT_EQ((*lines)[0][0].text, text);
    }
}

TEST(RichTextCodecTest, ColourCannotBreakOutOfTheStyleAttribute) {
    TextLayout::Model m;
    // Each colour holds a character that could end a declaration, an attribute or a tag. Copied
    // unchanged into the style, "red;font-weight:bold" would bring the run back bold.
    for (const std::string color : {"red\" onclick=\"x", "red;font-weight:bold", "<b>", "a&quot;b", "x>y"}) {
        FlatRun r{"t", color, false, false, std::nullopt, 12, std::nullopt};
        const std::string html = RichTextCodec::html({r});
        const auto lines = TextLayout::parseMarkupRuns(m, html);
        ASSERT_TRUE(lines) << html;
        ASSERT_EQ(lines->size(), 1u) << html;
        ASSERT_EQ((*lines)[0].size(), 1u) << html;
        const auto& run = (*lines)[0][0];
        EXPECT_EQ(run.text, "t");
        EXPECT_FALSE(run.bold) << html;
        // The colour draws as the original would.
        EXPECT_EQ(TextLayout::parseColor(run.color, 1), TextLayout::parseColor(color, 1)) << html;
        // A semicolon separates declarations, so a colour containing one only has to draw the
        // same; the others come back letter for letter.
        if (color.find(';') == std::string::npos) {
            EXPECT_EQ(run.color, color);
        }
    }
    FlatRun semi{"t", "rgba(255;0;0;0.5)", false, false, std::nullopt, 12, std::nullopt};
    const auto lines = TextLayout::parseMarkupRuns(m, RichTextCodec::html({semi}));
    EXPECT_EQ(TextLayout::parseColor((*lines)[0][0].color, 1), (TextLayout::RGBA{1, 0, 0, 0.5f}));
}

TEST(RichTextCodecTest, UniformStyleAndSize) {
    FlatRun a = redBold("a");
    a.underline = " single ";
    FlatRun b = redBold("b");
    b.underline = "SINGLE";
    FlatRun br = redBold("\n");
    // The break differs from the letters in colour, yet the style still counts as uniform: breaks
    // are left out of the comparison.
    br.color = "#000";
    const auto style = RichTextCodec::uniformStyle({a, br, b});
    ASSERT_TRUE(style);
    EXPECT_EQ(style->underline, "single");
    // A difference of 0.001 already parts the styles, while uniformSize overlooks it and returns
    // the first size; at 12.01 it no longer does.
    b.sizePt = 12.001;
    EXPECT_FALSE(RichTextCodec::uniformStyle({a, b}));
    EXPECT_EQ(RichTextCodec::uniformSize({a, b}), 12);
    b.sizePt = 12.01;
    EXPECT_FALSE(RichTextCodec::uniformSize({a, b}));
    // Two equal breaks still give nothing, as there is no text to take a style from.
    EXPECT_FALSE(RichTextCodec::uniformStyle({br, br}));
    EXPECT_FALSE(RichTextCodec::uniformSize({br}));
    EXPECT_FALSE(RichTextCodec::uniformStyle({}));
}

// Random runs written as markup read back into the same runs, line by line.
TEST(RichTextCodecTest, RoundTripProperty) {
    // The fixed seed repeats the same trials on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20240531);
    const std::vector<std::string> pieces = {
        "a", "Z", " ", "  ", "\t", "&", "<", ">", "\"", "'", ";", ":", "&#65;", "&amp;", "&#0;", "&#xD800;", "<br>",
        "</span>", "\u3042", "\u6F22\u5B57", "e\u0301", "\U0001F600", "\u00A0", "=", "/", "\n", "\r\n", "\u2028"};
    // None of these contains a semicolon, because the runs are compared for equality and such a
    // colour need not return letter for letter.
    const std::vector<std::string> colors = {"#ff0000", "#00F", "red", "rgba(1,2,3,0.5)", "hsl(120, 50%, 50%)",
                                             "a\"b",    "x&y",  "<c>", "&#65",            "c:d"};
    const std::vector<std::optional<std::string>> underlines = {std::nullopt, "single", "double", "thick",
                                                                "dotted",     "dashed", " Dashed ", "wavy", "none"};
    const std::vector<std::optional<std::string>> scripts = {std::nullopt, "sup", "sub"};
    // Each size fits in six significant digits, so the written number reads back exactly.
    const std::vector<double> sizes = {1, 8, 10.5, 12, 12.25, 14, 99.125, 200};
    // An empty face is a value of its own and must not come back as no face at all.
    const std::vector<std::optional<std::string>> faces = {std::nullopt, std::nullopt, "", "9f3c01d2", "x\"y&<z>"};
    const std::vector<std::optional<std::string>> faceNames = {std::nullopt, "KDEHHW+DejaVuSerif", "a\"b&#65;"};
    auto pick = [&](const auto& v) { return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)]; };

    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<FlatRun> runs;
        const int count = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int k = 0; k < count; ++k) {
            FlatRun r;
            const int n = std::uniform_int_distribution<int>(1, 4)(rng);
            for (int j = 0; j < n; ++j) r.text += pick(pieces);
            r.color = pick(colors);
            r.bold = rng() & 1;
            r.italic = rng() & 1;
            r.underline = pick(underlines);
            r.sizePt = pick(sizes);
            r.script = pick(scripts);
            r.face = pick(faces);
            r.faceName = pick(faceNames);
            runs.push_back(std::move(r));
        }
        // What the runs say, line by line, with the underline as the reader normalises it.
        TextLayout::RunLines expected(1);
        for (const FlatRun& r : runs) {
            const std::string text = TextLayout::normalizeLineBreaks(r.text);
            size_t start = 0;
            while (true) {
                // "a\n" gives the piece "a" and an empty one. The empty piece adds no run, but its
                // line stays in the list.
                const size_t nl = text.find('\n', start);
                const std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                if (!piece.empty()) {
                    // A name without a face names nothing.
                    expected.back().push_back({piece, r.color, r.bold, r.italic, UnderlineStyle::normalize(r.underline),
                                               r.sizePt, r.script, r.face, r.face ? r.faceName : std::nullopt});
                }
                if (nl == std::string::npos) break;
                expected.emplace_back();
                start = nl + 1;
            }
        }
        bool visible = false;
        for (const auto& line : expected) visible = visible || !line.empty();

        // A model whose size is the first run's keeps markup of one size as written.
        TextLayout::Model model;
        // The 12.0 after the loop only completes the lambda: when visible is set, some line has a
        // first run to return.
        model.sizePt = visible ? [&] {
            for (const auto& line : expected)
                if (!line.empty()) return line.front().sizePt;
            return 12.0;
        }()
                               : 12.0;
        const std::string html = RichTextCodec::html(runs);
        const auto lines = TextLayout::parseMarkupRuns(model, html);
        // Markup holding nothing but breaks gives no lines at all, rather than a list of empty
        // ones.
        if (!visible) {
            EXPECT_FALSE(lines) << html;
            continue;
        }
        ASSERT_TRUE(lines) << html;
        ASSERT_EQ(*lines, expected) << html;
    }
}

}  // namespace
