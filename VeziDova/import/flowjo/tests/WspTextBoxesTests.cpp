// ctest-labels: flowjo
// FlowJo layout texts as text boxes: escaped markup, placeholders, font spans,
// styles and the scanners that stand in for the markup patterns.

#include <gtest/gtest.h>

#include <random>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace {

using namespace WspConverter;

// Checks how a FlowJo layout text becomes a text box: character references are decoded,
// placeholders filled in, small font spans dropped, and size, colour and style read from the
// markup before the tags go. The box helpers wrap markup in a StyledText element and call
// convertStyledText, which can return nothing. The layout state and the counter are passed in by
// reference and carry duplicates, the base font size and the next id from one text to the next.
// The second half holds the hand-written scanners against replaceMatches run with the equivalent
// regular expressions.
std::string escape(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The content is escaped first, so that the XML parser delivers the markup as the element's text
// instead of reading it as child elements.
std::optional<JSONObject> box(const std::string& content, LayoutTextState& layout, int64_t& counter,
                              const std::string& attrs = " x=\"30\" y=\"60\" width=\"150\"") {
    const auto doc = WXDocument::parse("<StyledText" + attrs + "><Content>" + escape(content) + "</Content></StyledText>");
    return convertStyledText(*doc->root(), layout, counter);
}

// Starts with a fresh state each time, so a text can't be dropped as a duplicate of an earlier
// one.
std::optional<JSONObject> box(const std::string& content) {
    LayoutTextState layout;
    int64_t counter = 0;
    return box(content, layout, counter);
}

// The key must be present and hold a string, as both lookups are dereferenced unchecked.
std::string text(const JSONObject& o, std::string_view key) { return *o.find(key)->ifString(); }

TEST(WspTextBoxes, CharacterReferencesOneLevelAtATime) {
    // A single call undoes one level: "&amp;lt;" becomes "&lt;" and not "<". A number that is no
    // valid code point leaves its reference as written, including one with too many digits for a
    // 64-bit integer, which must not wrap round to some valid character.
    const struct {
        std::string in, out;
    } cases[] = {
        {"&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
        {"&amp;lt;b&amp;gt;", "&lt;b&gt;"},
        {"&#x41;&#66;&#x1F600;", "AB\xF0\x9F\x98\x80"},
        {"&#55296;", "&#55296;"},                  // a surrogate stays as written
        {"&#x110000;", "&#x110000;"},              // beyond Unicode
        {"&#99999999999999999999999;", "&#99999999999999999999999;"},
        {"&LT;&Nbsp;&QUOT;", "< \""},
        {"&AMP;", "&AMP;"},                        // only the exact spelling
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAnnotationHtml(c.in), c.out) << c.in;
    // Escaped twice comes out as markup; three times leaves one level.
    EXPECT_EQ(extractAnnotationInputs("&amp;lt;b&amp;gt;Hi&amp;lt;/b&amp;gt;", ""), "<b>Hi</b>");
    EXPECT_EQ(extractAnnotationInputs("&amp;amp;lt;b&amp;amp;gt;Hi", ""), "&lt;b&gt;Hi");
}

// The value attribute holds a percent-encoded tag, and its content decides what takes the input's
// place. The sample name loses ".fcs" in any case, but just at its end, so "a.fcs.bak" stays
// whole. A statistic leaves nothing behind, and the spaces on both sides of it shrink to one. If
// no text is left at all, there is no box.
TEST(WspTextBoxes, PlaceholdersBecomeTheSampleNameOrNothing) {
    const std::string anno = "<input type=\"x\" value=\"%3CAnno+sample%3D%221%22%2F%3E\" />";
    const std::string other = "<input value=\"%3CAnnotation%2F%3E\"/>";
    const std::string stat = "<input value=\"%3CStatistic+name%3D%22Median%22%2F%3E\"/>";
    EXPECT_EQ(extractAnnotationInputs("Tube " + anno + "!", "s12.FCS"), "Tube s12!");
    EXPECT_EQ(extractAnnotationInputs("Tube " + anno, "a.fcs.bak"), "Tube a.fcs.bak");
    EXPECT_EQ(extractAnnotationInputs("Median " + stat + " here", "s.fcs"), "Median here");
    EXPECT_EQ(extractAnnotationInputs("[" + other + "]", "s.fcs"), "[]");
    EXPECT_EQ(extractAnnotationInputs("<input type=\"text\"/>left\t\r\n  over   ", ""), "left over");
    // An input with content after it is no bare input.
    EXPECT_EQ(extractAnnotationInputs("<input></input>", ""), "<input></input>");
    EXPECT_FALSE(box(stat));
}

TEST(WspTextBoxes, SizesColoursAndStyles) {
    struct Case {
        const char* what;
        std::string markup;
        std::string text;
        int64_t size;
        std::string color;
        bool bold, italic;
    };
    // Spans below half the largest size are dropped: with 24 the bound is 12, so 10 goes and 12
    // stays. Without a size the box gets 14, and sizes below 6 are raised to 6. Four paragraph
    // ends in a row give no more than two line feeds, and spaces around a break are trimmed.
    const Case cases[] = {
        {"a small span goes", "<font style=\"font-size:24\">Big</font><font style=\"font-size: 10\">small</font>",
         "Big", 24, "#000000", false, false},
        {"half the largest stays", "<font style=\"font-size:24\">Big</font> <font style=\"font-size:12\">half</font>",
         "Big half", 24, "#000000", false, false},
        {"no size", "plain", "plain", 14, "#000000", false, false},
        {"too small a size", "<span style=\"font-size:4\">tiny</span>", "tiny", 6, "#000000", false, false},
        {"bold with a break", "<b>Title</b><br>second line", "Title\nsecond line", 14, "#000000", true, false},
        {"weight and style", "<p style=\"font-weight: 700; font-style:italic; color: #1a2B3c\">w</p>", "w", 14,
         "#1a2B3c", true, true},
        {"colour attribute", "<font color='#abc'>c</font>", "c", 14, "#abc", false, false},
        {"breaks collapse", "a</p></p></p></p>b  <br>  c", "a\n\nb\nc", 14, "#000000", false, false},
        {"line feeds in the markup are spaces", "a\nb", "a b", 14, "#000000", false, false},
        {"italic tag", "<i>x</i>", "x", 14, "#000000", false, true},
    };
    for (const Case& c : cases) {
        const std::optional<JSONObject> b = box(c.markup);
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(text(*b, "text"), c.text) << c.what;
        EXPECT_EQ(*b->find("size")->ifInteger(), c.size) << c.what;
        EXPECT_EQ(text(*b, "color"), c.color) << c.what;
        EXPECT_EQ(*b->find("bold")->ifBool(), c.bold) << c.what;
        EXPECT_EQ(*b->find("italic")->ifBool(), c.italic) << c.what;
    }
}

TEST(WspTextBoxes, RecordsAndDuplicates) {
    LayoutTextState layout;
    int64_t counter = 0;
    const std::optional<JSONObject> first = box("Same text", layout, counter);
    ASSERT_TRUE(first);
    EXPECT_EQ(text(*first, "id"), "a0");
    // Positions and widths are scaled by 4/3: 30 becomes 40, 60 becomes 80 and 150 becomes 200.
    EXPECT_EQ(*first->find("x")->ifInteger(), 40);
    EXPECT_EQ(*first->find("y")->ifInteger(), 80);
    EXPECT_EQ(*first->find("w")->ifInteger(), 200);
    EXPECT_EQ(text(*first, "fillColor"), "transparent");
    EXPECT_TRUE(first->find("html")->isNull());
    EXPECT_EQ(first->size(), 15u);
    // Three points away on the 6 × scale raster: the same box.
    EXPECT_FALSE(box("Same text", layout, counter, " x=\"33\" y=\"60\""));
    EXPECT_TRUE(box("Same text", layout, counter, " x=\"90\" y=\"60\""));
    // The refused duplicate used up no id, so the counter stands at 2 after three calls.
    EXPECT_EQ(counter, 2);
    // The key takes eight user-perceived characters.
    EXPECT_TRUE(box("Same teXt", layout, counter));
    EXPECT_FALSE(box("Same texts", layout, counter));
}

TEST(WspTextBoxes, FillColours) {
    const struct {
        const char* fill;
        std::optional<std::string> colour;
    } cases[] = {{"#00ff0000", std::nullopt}, {"#80ff0000", "#ff0000"}, {"#abc", std::nullopt},
                 {"#123456", "#123456"},      {"123456", std::nullopt}, {"#zz00ff00", "#00ff00"}};
    for (const auto& c : cases) {
        const auto doc = WXDocument::parse(std::string("<StyledText fill=\"") + c.fill + "\"/>");
        EXPECT_EQ(fillColorOf(*doc->root()), c.colour) << c.fill;
    }
}

// An fjml text never becomes a box here and takes no id; what remains of it is its font size in
// the layout state. The first one sets it, so the later 20 has no effect.
TEST(WspTextBoxes, FjmlTextsSetTheBaseFontSizeOnce) {
    LayoutTextState layout;
    int64_t counter = 0;
    EXPECT_FALSE(box("<fjml style=\"font-size:8\">x</fjml>", layout, counter));
    EXPECT_EQ(layout.baseFontSize, 8);
    EXPECT_FALSE(box("<FJML style=\"font-size:20\"/>", layout, counter));
    EXPECT_EQ(layout.baseFontSize, 8);
    // A new state is needed because the base size of the other one is already set. The size 3 is
    // raised to 6, as for boxes.
    LayoutTextState small;
    EXPECT_FALSE(box("<fjml style=\"font-size:3\"/>", small, counter));
    EXPECT_EQ(small.baseFontSize, 6);
    EXPECT_EQ(counter, 0);
}

// ---- the scanners give what the patterns give ------------------------------------------

struct Scanner {
    // Read by replaceMatches, which ignores case, so the scanner has to accept tags in any case as
    // well.
    const char* pattern;
    // Takes the text and a function that turns the groups of a match into its replacement.
    std::function<std::string(std::string_view, const std::function<std::string(const MatchGroups&)>&)> scan;
};

// Writes the groups from 1 on, for example "{a|b}", so that a scanner that finds the right match
// but splits it differently is caught too.
std::string showGroups(const MatchGroups& g) {
    std::string s = "{";
    for (size_t k = 1; k < g.size(); ++k) s += (k > 1 ? "|" : "") + g[k];
    return s + "}";
}

// The two removers take no replacement function, so small wrappers accept it and leave it unused.
const Scanner kScanners[] = {
    {"<input\\b[^>]*\\bvalue=\"(%3C[^\"]*)\"[^>]*/?>", replaceInputPlaceholders},
    {"<input\\b[^>]*/?>(?!</)", [](std::string_view t, const auto&) { return removeBareInputs(t); }},
    {"<[^>]+>", [](std::string_view t, const auto&) { return removeTags(t); }},
    {"(<font[^>]*>)([\\s\\S]*?)(</font>)", replaceFontSpans},
};

void expectSameAsPattern(const std::string& text) {
    for (const Scanner& s : kScanners) {
        // True for the two patterns with capturing groups, the font spans (starting with a
        // parenthesis) and the placeholders (containing %3C). Their matches are replaced by their
        // groups; for the other two the replacement is empty, which equals removal.
        const bool removes = std::string_view(s.pattern).find('(') == 0 || std::string_view(s.pattern).find("%3C") != std::string_view::npos;
        auto transform = [&](const MatchGroups& g) { return removes ? showGroups(g) : std::string(); };
        // The regular expression is the reference. That holds for short texts, since a match that
        // runs into the matching limits counts as no match.
        EXPECT_EQ(s.scan(text, transform), replaceMatches(text, s.pattern, transform)) << s.pattern << "\non: " << text;
    }
}

TEST(WspTextBoxes, ScannersMatchThePatternsOnTrickyTexts) {
    // The leading [^>]* is greedy, so of two values the rightmost wins: the third text gives
    // {%3C2}. In the fourth the rightmost quote never closes and the match falls back to {%3C1}.
    // An input directly followed by "</" is not bare, so of two inputs before "</input>" the first
    // goes and the second stays.
    const std::string cases[] = {
        "<input value=\"%3Ca\"/>",
        "<INPUT Value=\"%3cA\" x=1>rest",
        "<input a value=\"%3C1\" value=\"%3C2\">",
        "<input value=\"%3C1\" value=\"%3C2>",          // the rightmost quote never closes
        "<input value=\"%3C1\" value=\"%3C2\" <input value=\"%3C3\">",
        "<input xvalue=\"%3C1\">",                    // no word boundary
        "<input_ value=\"%3C1\">",                    // "<input_" is no input tag
        "<inputé value=\"%3C1\">",
        "<input value=\"%3C>\">tail>",                 // the value crosses a '>'
        "<input value=\"%3C\"",                       // never closed
        "<input/></b><input/><input></x>",
        "<input><input></input>",
        "<<>a<b>c<",
        "<>",
        "<font a>x</font><FONT>y</Font>",
        "<font a><font b>x</font></font>",
        "<font>unclosed",
        "<fontsize=3>z</font>",
        "",
    };
    for (const std::string& c : cases) expectSameAsPattern(c);
}

TEST(WspTextBoxes, ScannersMatchThePatternsOnRandomTexts) {
    // The pieces are cut inside tags and attributes, so that joining them gives broken and
    // complete tags alike. The "_" and the two-byte letter probe the word boundary after "<input".
    const std::vector<std::string> pieces = {"<input", "<INPUT", " value=\"", "%3C", "%3c", "\"", ">", "/", "</",
                                             "x", " ", "<font", "</font>", "<", "\n", "\xC3\xA9", "_", "value=\"", "a"};
    // The fixed seed repeats the same 3000 texts on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const int length = 1 + static_cast<int>(rng() % 14);
        for (int k = 0; k < length; ++k) text += pieces[rng() % pieces.size()];
        expectSameAsPattern(text);
        // One differing text is enough; later ones would bury it in output.
        if (HasFailure()) break;
    }
}

TEST(WspTextBoxes, UnclosedTagsCostOnePass) {
    // The regular expressions would try every one of these tags to the end of
    // the text; the scanners must still give the same, linear, answer.
    std::string unclosed;
    // The text has no ">" at all, so no tag ever closes and each scanner must hand it back
    // unchanged.
    for (int i = 0; i < 20000; ++i) unclosed += "<input value=\"%3C<font <b ";
    EXPECT_EQ(removeTags(unclosed), unclosed);
    EXPECT_EQ(removeBareInputs(unclosed), unclosed);
    EXPECT_EQ(replaceInputPlaceholders(unclosed, showGroups), unclosed);
    EXPECT_EQ(replaceFontSpans(unclosed, showGroups), unclosed);
    std::string tags;
    for (int i = 0; i < 20000; ++i) tags += "<font <b ";
    // The single ">" at the end closes a tag that began at the first "<". All of it is removed as
    // one tag, leaving "x", while the size 30 is still found near its end.
    const std::optional<JSONObject> b = box(tags + "<font style=\"font-size:30\">x");
    ASSERT_TRUE(b);
    EXPECT_EQ(*b->find("size")->ifInteger(), 30);
    EXPECT_EQ(text(*b, "text"), "x");
}

}  // namespace
