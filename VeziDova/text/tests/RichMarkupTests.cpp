/*
 * Checks how text with simple HTML-like tags becomes lines of styled runs. The steps are tested on
 * their own first: recognising markup, decoding entities, unifying line breaks, splitting into
 * tokens, reading attributes and font sizes. The later tests send whole strings through
 * parseMarkupRuns, where a Model supplies the style that tags then change. Most tests are tables
 * of input and expected result, so a new rule usually means a new row. Each test builds its own
 * Model, but the parser keeps a cache between calls, and one test reads the same markup under
 * alternating models for that reason.
 */
#include "VeziDova/text/RichMarkup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using TextLayout::Model;
using TextLayout::StyledRun;

// The defaults equal the style an untouched Model gives, so an expected run names just what the
// markup changes.
StyledRun run(std::string text, std::string color = "#000000", bool bold = false, bool italic = false,
              std::optional<std::string> underline = std::nullopt, double size = 12,
              std::optional<std::string> script = std::nullopt) {
    // The values fill StyledRun by position. Bold and italic are neighbours of the same type, so
    // swapping them would still compile.
    return {std::move(text), std::move(color), bold, italic, std::move(underline), size, std::move(script)};
}

TEST(RichMarkupTest, LooksLikeMarkup) {
    // A tag name counts when no letter or digit follows it, and the end of the text is good
    // enough: "x<b" passes, "a<bc" and "<u2" fail. Case does not matter.
    const std::pair<std::string, bool> cases[] = {
        {"a <b>b</b>", true},
        {"a<bc", false},
        {"x<b", true},
        {"1 < 2", false},
        {"<bx> then <b>", false},  // only the first "<b" is examined
        {"<BR>", true},
        {"<u2", false},
        {"<u>", true},
        {"<p>", true},
        {"<span style=x>", true},
        {"<strong", true},
        {"<b2 <i>", true},  // "<b" fails on the digit, "<i" qualifies
        {"plain text", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TextLayout::looksLikeMarkup(text), expected) << text;
}

TEST(RichMarkupTest, DecodeEntities) {
    // The rejected numbers sit on edges: 0xD800 is a surrogate, 1114112 is 0x110000, one past the
    // last code point, and 4294967296 is 2^32, which would wrap to 0 in 32 bits. A plus sign is
    // accepted and a minus is not, and without the semicolon nothing is decoded.
    const std::pair<std::string, std::string> cases[] = {
        {"no ampersand", "no ampersand"},
        {"&#65;&#66;", "AB"},
        {"&#x41;", "A"},
        {"&#X41;", "A"},
        {"&#+65;", "A"},
        {"&#65", "&#65"},
        {"&lt;b&gt; &quot;q&quot; &#39;s&apos; a&nbsp;b", "<b> \"q\" 's' a\u00A0b"},
        {"&#x3042;", "\u3042"},
        {"&#x1F600;", "\U0001F600"},
        // A malformed numeric reference stays and ends numeric decoding.
        {"&#xD800;&#65;", "&#xD800;&#65;"},
        {"&#1114112;&#65;", "&#1114112;&#65;"},
        {"&#zz;&#65;", "&#zz;&#65;"},
        {"&#-65;", "&#-65;"},
        // Named references are still decoded after a malformed numeric one.
        {"&#xD800;&amp;", "&#xD800;&"},
        // One pass: a replacement is never decoded again.
        {"&amp;lt;", "&lt;"},
        {"&amp;#65;", "&#65;"},
        {"&amp;amp;", "&amp;"},
        // U+0000 is no character a text may hold.
        {"a&#0;b", "a&#0;b"},
        {"&#x0;", "&#x0;"},
        {"&unknown; &", "&unknown; &"},
        {"&#4294967296;", "&#4294967296;"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TextLayout::decodeEntities(text), expected) << text;
}

TEST(RichMarkupTest, DecodedTextNeverHoldsNul) {
    // The reference holds the digit '0', not a zero byte, so leaving it as written satisfies the
    // check. Leading zeros must not hide the value either.
    EXPECT_EQ(TextLayout::decodeEntities("&#0;").find('\0'), std::string::npos);
    EXPECT_EQ(TextLayout::decodeEntities("&#x00000;").find('\0'), std::string::npos);
}

TEST(RichMarkupTest, NormalizeLineBreaks) {
    // CR followed by LF is one break, a CR alone is also one. In "b\r\r\nc" the first CR stands
    // alone and the rest is a pair, which makes two breaks.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb", "a\nb"},
        {"a\r\nb", "a\nb"},
        {"a\rb\r\r\nc", "a\nb\n\nc"},
        {"a\vb\fc", "a\nb\nc"},
        {"a\u0085b\u2028c\u2029d", "a\nb\nc\nd"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TextLayout::normalizeLineBreaks(text), expected);
}

TEST(RichMarkupTest, Tokenizer) {
    using Tok = TextLayout::Tok;
    // Tag and attribute names come out in lower case. "< >" and the comment produce no token, a
    // self-closing tag is an ordinary open token with no close after it, and the final "<" is a
    // text token of its own.
    const auto toks = TextLayout::tokenizeMarkup("a<B Style='x'>b</b >< ><!-- c -->d<br/><x/ >e<");
    const std::vector<Tok> expected = {
        {Tok::Kind::text, "a", {}},       {Tok::Kind::open, "b", {{"style", "x"}}},
        {Tok::Kind::text, "b", {}},       {Tok::Kind::close, "b", {}},
        {Tok::Kind::text, "d", {}},       {Tok::Kind::open, "br", {}},
        {Tok::Kind::open, "x", {}},       {Tok::Kind::text, "e", {}},
        {Tok::Kind::text, "<", {}},
    };
    EXPECT_EQ(toks, expected);
    // No closing ">": the rest is text.
    const auto open = TextLayout::tokenizeMarkup("x<b y");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[1].text, "<b y");
    // A comment holding ">" ends at its first ">".
    const auto comment = TextLayout::tokenizeMarkup("<!-- a > b -->");
    ASSERT_EQ(comment.size(), 1u);
    EXPECT_EQ(comment[0].text, " b -->");
}

TEST(RichMarkupTest, TagAttributes) {
    // In `f= a="last"` the blank after "=" is skipped, so `a="last"` with its quotes becomes the
    // value of f and the earlier a keeps "1". Values in quotes have their entities decoded, as e
    // shows.
    const auto attrs = TextLayout::parseTagAttributes(R"( A="1" b='2 3' c=4 d e = "x&amp;y" f= a="last" g=)");
    // After "=", blanks are skipped and an unquoted value runs to the next blank.
    const TextLayout::MarkupAttributes expected = {{"a", "1"},   {"b", "2 3"},          {"c", "4"}, {"d", ""},
                                                   {"e", "x&y"}, {"f", "a=\"last\""}, {"g", ""}};
    EXPECT_EQ(attrs, expected);
    // A repeated name keeps its last value, and names are compared without regard to case.
    EXPECT_EQ(TextLayout::parseTagAttributes("x=1 X=2").at("x"), "2");
    EXPECT_EQ(TextLayout::parseTagAttributes("x='unterminated").at("x"), "unterminated");
    EXPECT_TRUE(TextLayout::parseTagAttributes("=5").empty());
}

TEST(RichMarkupTest, FontSizes) {
    // Points are taken as they are; px, em and bare numbers are multiplied by 0.75, so 16px is 12
    // and 1.5em is 1.125. Exponents are not read: "1e999pt" counts as 1 without a pt unit, hence
    // 0.75. A number too large for a double gives no value, while a negative one is passed on to
    // the caller.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"12pt", 12.0}, {"16px", 12.0}, {"16", 12.0}, {"1.5em", 1.125}, {" 10 PT", 10.0},
        {"pt", std::nullopt}, {"-4pt", -4.0}, {"1e999pt", 0.75}, {"9" + std::string(400, '9') + "pt", std::nullopt},
        {"1-2pt", std::nullopt}, {"\u0663pt", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(TextLayout::parseFontSizePt(text), expected) << text;
}

// The outer vector holds lines, the inner ones the runs of a line; an empty inner vector is a
// blank line.
struct MarkupCase {
    std::string markup;
    double modelSize;
    std::vector<std::vector<StyledRun>> lines;
};

TEST(RichMarkupTest, MarkupToLinesOfRuns) {
    // A closing tag ends the innermost open element whatever its name, so "</i>" ends the bold in
    // "<b>x</i>y", and with nothing open it does nothing. A size of 16px keeps the model's size:
    // under a 10-point model the run stays at 10, while 20pt replaces it. A style wins over the
    // color attribute. A decoration style changes an existing underline but does not create one.
    const MarkupCase cases[] = {
        {"<b>bold</b> plain", 12, {{run("bold", "#000000", true), run(" plain")}}},
        {"a<br><br>b", 12, {{run("a")}, {}, {run("b")}}},
        {"<p>a</p><p>b</p>", 12, {{run("a")}, {run("b")}}},
        {"<p></p><p>b</p>", 12, {{run("b")}}},
        {"<div>a</div>b", 12, {{run("a"), run("b")}}},  // only an opening div or p breaks
        {"a<div>b</div>", 12, {{run("a")}, {run("b")}}},
        {"<b>x</i>y", 12, {{run("x", "#000000", true), run("y")}}},
        {"</b>x", 12, {{run("x")}}},
        {"a\r\nb<i>c</i>", 12, {{run("a")}, {run("b"), run("c", "#000000", false, true)}}},
        {"<span style=font-size:16px>x</span>", 12, {{run("x")}}},
        {"<span style=font-size:16px>x</span>", 10, {{run("x", "#000000", false, false, std::nullopt, 10)}}},
        {"<span style=font-size:20pt>a</span>b",
         10,
         {{run("a", "#000000", false, false, std::nullopt, 20), run("b", "#000000", false, false, std::nullopt, 10)}}},
        {"<span style=font-weight:650>x</span>", 12, {{run("x", "#000000", true)}}},
        {"<b><span style=font-weight:bolder>x</span></b>", 12, {{run("x", "#000000", true)}}},
        {"<b><span style='font-weight:400'>x</span></b>", 12, {{run("x")}}},
        {"<font color=red style=color:blue>x</font>", 12, {{run("x", "red")}}},
        {"<span style='color: rgb(1,2,3) ; font-style:oblique'>x</span>", 12, {{run("x", "rgb(1,2,3)", false, true)}}},
        {"<u data-us=dotted>x</u>", 12, {{run("x", "#000000", false, false, "dotted")}}},
        {"<u data-us=none>x</u>", 12, {{run("x")}}},
        {"<u>x</u>", 12, {{run("x", "#000000", false, false, "single")}}},
        {"<span style='text-decoration:underline double'>x</span>", 12,
         {{run("x", "#000000", false, false, "double")}}},
        {"<u><span style='text-decoration-style:dashed'>x</span></u>", 12,
         {{run("x", "#000000", false, false, "dashed")}}},
        {"<span style='text-decoration-style:dashed'>x</span>", 12, {{run("x")}}},
        {"<u><span style='text-decoration:none'>x</span></u>", 12, {{run("x")}}},
        {"<sup>2</sup><sub>3</sub>", 12,
         {{run("2", "#000000", false, false, std::nullopt, 12, "sup"),
           run("3", "#000000", false, false, std::nullopt, 12, "sub")}}},
        {"<b>a &amp; b</b>", 12, {{run("a & b", "#000000", true)}}},
        {"<b>&amp;#65;</b>", 12, {{run("&#65;", "#000000", true)}}},
        {"x<b", 12, {{run("x"), run("<b")}}},
    };
    for (const auto& c : cases) {
        Model m;
        m.sizePt = c.modelSize;
        const auto lines = TextLayout::parseMarkupRuns(m, c.markup);
        ASSERT_TRUE(lines.has_value()) << c.markup;
        EXPECT_EQ(*lines, c.lines) << c.markup;
    }
}

TEST(RichMarkupTest, BaseStyleComesFromTheModel) {
    Model m;
    m.color = "";
    m.bold = true;
    m.underline = "dashed";
    m.script = "sub";
    m.sizePt = 0;
    const auto lines = TextLayout::parseMarkupRuns(m, "<i>x</i>");
    ASSERT_TRUE(lines);
    // Italic comes from the tag and the rest from the model. An empty colour becomes "#000", not
    // the "#000000" that run() assumes, and size 0 becomes 12.
    EXPECT_EQ((*lines)[0][0], run("x", "#000", true, true, "dashed", 12, "sub"));
    // A size that is no usable number starts the markup at 12 points.
    m.sizePt = std::numeric_limits<double>::infinity();
    EXPECT_EQ((*TextLayout::parseMarkupRuns(m, "<i>x</i>"))[0][0].sizePt, 12);
    m.sizePt = std::nan("");
    EXPECT_EQ((*TextLayout::parseMarkupRuns(m, "<i>x</i>"))[0][0].sizePt, 12);
    // A positive size below one point is raised to 1; it does not fall back to 12 as zero does.
    m.sizePt = 0.5;
    EXPECT_EQ((*TextLayout::parseMarkupRuns(m, "<i>x</i>"))[0][0].sizePt, 1);
}

// Text boxes are read again and again with the same markup under other
// models (a box measured, resized, recoloured): each reading takes the
// style of its own model.
TEST(RichMarkupTest, SameMarkupReadUnderEachModelInTurn) {
    const std::string markup = "<b>a</b><span style=\"font-size:20pt\">b</span>";
    Model small, large;
    small.sizePt = 10;
    small.color = "#112233";
    large.sizePt = 14;
    large.italic = true;
    // The models alternate so that each is read again after the other. If a stored result carried
    // the style of its first reading, the second row would already come out in the wrong colour
    // and size. The 20pt span keeps its size under both models.
    const struct {
        const Model* model;
        std::vector<StyledRun> expected;
    } cases[] = {
        {&small,
         {run("a", "#112233", true, false, std::nullopt, 10), run("b", "#112233", false, false, std::nullopt, 20)}},
        {&large,
         {run("a", "#000000", true, true, std::nullopt, 14), run("b", "#000000", false, true, std::nullopt, 20)}},
        {&small,
         {run("a", "#112233", true, false, std::nullopt, 10), run("b", "#112233", false, false, std::nullopt, 20)}},
        {&large,
         {run("a", "#000000", true, true, std::nullopt, 14), run("b", "#000000", false, true, std::nullopt, 20)}},
    };
    for (const auto& c : cases) {
        const auto lines = TextLayout::parseMarkupRuns(*c.model, markup);
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 1u);
        EXPECT_EQ((*lines)[0], c.expected);
    }
    // Markup that differs only in a byte the cache's slot does not look at.
    Model m;
    // Both strings have the same length and differ in one digit in the middle. A cache hit must
    // therefore compare the full markup, or the second call would return the text of the first.
    const auto first = TextLayout::parseMarkupRuns(m, "<i>abcdefgh-1-ijklmnopqrstuvwxyz</i>");
    const auto second = TextLayout::parseMarkupRuns(m, "<i>abcdefgh-2-ijklmnopqrstuvwxyz</i>");
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)[0][0].text, "abcdefgh-1-ijklmnopqrstuvwxyz");
    EXPECT_EQ((*second)[0][0].text, "abcdefgh-2-ijklmnopqrstuvwxyz");
}

TEST(RichMarkupTest, MarkupWithoutVisibleTextGivesNothing) {
    Model m;
    // Breaks and empty elements alone give an empty optional, not a list of blank lines, so
    // callers must test the result before using it.
    EXPECT_FALSE(TextLayout::parseMarkupRuns(m, "<b></b><br><p></p>"));
    EXPECT_FALSE(TextLayout::parseMarkupRuns(m, ""));
}

TEST(RichMarkupTest, DeepNestingStaysBalanced) {
    std::string markup;
    for (int i = 0; i < 5000; ++i) markup += "<i>";
    markup += "<b>x</b>";
    for (int i = 0; i < 5000; ++i) markup += "</i>";
    markup += "y";
    Model m;
    // After 5001 opening and 5001 closing tags the style is back at its start, which the plain "y"
    // proves. No text stands between the nested tags, so the line has just two runs.
    const auto lines = TextLayout::parseMarkupRuns(m, markup);
    ASSERT_TRUE(lines);
    ASSERT_EQ((*lines)[0].size(), 2u);
    EXPECT_TRUE((*lines)[0][0].italic);
    EXPECT_EQ((*lines)[0][1], run("y"));
}

}  // namespace
