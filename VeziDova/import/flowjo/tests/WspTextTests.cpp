// ctest-labels: flowjo
// Pattern matching, file URIs and the small list operations of the .wsp import.

#include <gtest/gtest.h>

#include <chrono>

#include "VeziDova/import/flowjo/WspConverter.h"

namespace {

using namespace WspConverter;

// Checks the text helpers that the .wsp import builds on: searching and replacing with patterns,
// splitting file URIs, reading tints, and picking nodes out of lists. Patterns come from the
// workspace file and may be malformed or costly, so the helpers answer with no match or with the
// unchanged text instead of throwing. The list operations likewise answer a failed lookup with a
// null pointer or an empty optional.
TEST(WspText, MatchingIgnoresCaseAndTellsPlainTextFromPatterns) {
    EXPECT_TRUE(textMatches("CD4 Mean", "cd4"));
    EXPECT_TRUE(textMatches("CD4 Mean", "(cd4)\\s+mean"));
    EXPECT_FALSE(textMatches("CD4 Mean", "(cd8)"));
    EXPECT_TRUE(textMatches("a.b", "."));         // a metacharacter: any character
    EXPECT_FALSE(textMatches("abc", "("));        // does not compile
    EXPECT_TRUE(textMatches("STRASSE", "strasse"));
    EXPECT_TRUE(textMatches("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));  // Unicode case

    const std::optional<MatchGroups> g = firstMatchGroups("x=12 y", "(\\d+)|(z)");
    ASSERT_TRUE(g);
    // Entry 0 is the whole match. The second alternative took no part, but its group still has its
    // place, as an empty string.
    EXPECT_EQ(*g, (MatchGroups{"12", "12", ""}));
    EXPECT_FALSE(firstMatchGroups("abc", "\\d"));
    // Equal pointers: the pattern is compiled once and handed out again. One that does not compile
    // gives null.
    EXPECT_EQ(cachedRegex("a+"), cachedRegex("a+"));
    EXPECT_EQ(cachedRegex("(a"), nullptr);
}

TEST(WspText, ReplacingEveryMatch) {
    auto bracket = [](const MatchGroups& g) { return "[" + g[0] + "]"; };
    EXPECT_EQ(replaceMatches("a1b22c", "\\d+", bracket), "a[1]b[22]c");
    EXPECT_EQ(replaceMatches("a1b22c", "(", bracket), "a1b22c");
    // An empty match must still move the search on, or it would never end. It matches before each
    // character and once at the end.
    EXPECT_EQ(replaceMatches("ab", "x*", bracket), "[]a[]b[]");
    // The step after an empty match is a whole UTF-8 character; a step of one byte would put a
    // bracket inside the letter.
    EXPECT_EQ(replaceMatches("\xC3\xA9\xC3\xA9", "x*", bracket), "[]\xC3\xA9[]\xC3\xA9[]");
    EXPECT_EQ(replaceMatches("AbAB", "ab", [](const MatchGroups&) { return std::string("-"); }), "--");
}

TEST(WspText, AMatchThatRunsIntoTheLimitsIsNoMatch) {
    // The final "!" rules out a match at the end, after the run of 40 letters has offered a vast
    // number of ways to split it.
    const std::string text = std::string(40, 'a') + "!";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(firstMatchGroups(text, "^(a+)+$"));
    EXPECT_EQ(replaceMatches(text, "(a|aa)+$", [](const MatchGroups&) { return std::string(); }), text);
    // Without limits this backtracks for hours; with them it stops.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(WspText, TintsFromStyles) {
    // The digits after "tinted" are read as a fraction, ".40" giving 0.4, and the colour is passed
    // through.
    EXPECT_EQ(tintFromStyle("solid tinted.40", "#ff0000"), (std::pair<std::string, double>{"#ff0000", 0.4}));
    EXPECT_EQ(tintFromStyle("solid", "#ff0000").second, 0);
}

TEST(WspText, FileUris) {
    struct Case {
        std::string uri;
        std::string name;
        std::optional<std::string> folder;
    };
    // If decoding fails, the raw text is split as a plain path: its scheme stays, and the folder
    // gets a slash in front, as in "/file:/d". "FILE:" is not taken for the scheme and ends the
    // same way. A backslash separates nothing, so the whole Windows path becomes the name. Where
    // no name follows the last slash, the entire URI is the name.
    const Case cases[] = {
        {"file:/C:/data/a%20b.fcs", "a b.fcs", "/C:/data"},
        {"file:///Users/me/exp%201/s%C3%A9.fcs", "s\xC3\xA9.fcs", "/Users/me/exp 1"},
        {"file:x.fcs", "x.fcs", std::nullopt},
        {"file:/d/a%zz.fcs", "a%zz.fcs", "/file:/d"},       // a malformed escape keeps the text
        {"file:/d/a%00b.fcs", "a%00b.fcs", "/file:/d"},     // so does a decoded NUL
        {"file:/d/a%FF.fcs", "a%FF.fcs", "/file:/d"},       // and bytes that are not UTF-8
        {"file:/C:\\data\\x.fcs", "C:\\data\\x.fcs", std::nullopt},
        {"FILE:/d/x.fcs", "x.fcs", "/FILE:/d"},
        {"plain.fcs", "plain.fcs", std::nullopt},
        {"file:///", "file:///", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameFromURI(c.uri), c.name) << c.uri;
        EXPECT_EQ(folderFromURI(c.uri), c.folder) << c.uri;
    }
}

TEST(WspText, ListOperations) {
    const auto doc = WXDocument::parse(
        "<r><p data-type:name=\"FSC-A\"/><p data-type:name=\"\"/><p/><p data-type:name=\"SSC-A\"/>"
        "<Axis dimension=\"y\" name=\"Comp-CD4\"/><Axis dimension=\"x\" name=\"FSC-A\"/>"
        "<TextTraits name=\"Other\"/><TextTraits name=\"LayoutGates\" size=\"9\"/>"
        "<WindowPosition width=\"10\" height=\"300\"/><WindowPosition width=\"11\" height=\"1e2\"/></r>");
    const WXNode& r = *doc->root();
    // Both the empty name and the missing one are left out.
    EXPECT_EQ(parameterNames(r.descendants("p")), (std::vector<std::string>{"FSC-A", "SSC-A"}));
    const Nodes axes = r.descendants("Axis");
    EXPECT_EQ(axisNode(axes, "x")->attr("name"), "FSC-A");
    EXPECT_EQ(axisNode(axes, "z"), nullptr);
    EXPECT_EQ(layoutGatesNode(r.descendants("TextTraits"))->attr("size"), "9");
    Nodes children(r.children().begin(), r.children().end());
    EXPECT_EQ(windowPositionNode(children)->attr("width"), "11");
    const std::vector<std::string> channels = {"FSC-A", "CD4"};
    // "Comp-CD4" is found as "CD4", at index 1.
    EXPECT_EQ(channelIndexOfName(axisNode(axes, "y"), channels), 1);
    // A failed axisNode lookup can be passed straight on, since a null node gives no index.
    EXPECT_EQ(channelIndexOfName(nullptr, channels), std::nullopt);
}

}  // namespace
