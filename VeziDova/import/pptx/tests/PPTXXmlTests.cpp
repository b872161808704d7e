// ctest-labels: pptx
#include <gtest/gtest.h>

#include "VeziDova/import/pptx/PPTXXml.h"

namespace {

namespace X = PPTXXml;

// Exercises the XML helpers on short literal documents: each string goes through this wrapper,
// which views its characters as bytes, and the result is queried by element and attribute name. A
// refused document tests false, which is what the refusal cases look for. The number tests need no
// document, since number and integer read plain strings and yield an empty optional for text they
// reject.
X::Document parse(const std::string& s, bool keepSpace = false, X::Limits limits = {}) {
    return X::parse(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), keepSpace, limits);
}

TEST(PPTXXml, NamesMatchWithoutTheirPrefixes) {
    const auto doc = parse("<p:sld xmlns:p=\"u\" xmlns:r=\"v\"><p:sp r:embed=\"rId1\" id=\"7\" r:id=\"rId9\"/>"
                           "<a:sp/><sp><x><sp/></x></sp></p:sld>");
    ASSERT_TRUE(doc);
    const pugi::xml_node root = X::root(doc);
    EXPECT_EQ(X::children(root, "sp").size(), 3u);
    // The fourth match sits inside x, so it is a descendant of the root but not a child.
    EXPECT_EQ(X::descendants(root, "sp").size(), 4u);
    const pugi::xml_node first = X::firstChild(root, "sp");
    EXPECT_EQ(X::attribute(first, "embed"), "rId1");
    EXPECT_EQ(X::attribute(first, "id"), "7");
    // The element carries both id and r:id; giving the prefix selects the second.
    EXPECT_EQ(X::attribute(first, "r:id"), "rId9");
    EXPECT_FALSE(X::attribute(first, "missing"));
    EXPECT_EQ(X::firstDescendant(root, "x"), X::children(X::children(root, "sp")[2], "x")[0]);
}

TEST(PPTXXml, WhiteSpaceTextIsKeptOnlyWhenAsked) {
    const std::string xml = "<r><t> </t><t>a b</t></r>";
    // The temporary document lives until the end of this statement, so the node taken from it is
    // still valid while its text is read.
    EXPECT_EQ(X::textValue(X::firstChild(X::root(parse(xml, true)), "t")), " ");
    EXPECT_EQ(X::textValue(X::firstChild(X::root(parse(xml, false)), "t")), "");
    EXPECT_EQ(X::textValue(X::root(parse("<r>a<![CDATA[<b>]]>&amp;</r>"))), "a<b>&");
}

TEST(PPTXXml, DocumentTypesAndPartsPastTheCapsAreRefused) {
    EXPECT_FALSE(parse("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"));
    EXPECT_FALSE(parse("<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><r>&b;</r>"));
    EXPECT_FALSE(parse("<r><unclosed></r>"));
    X::Limits small;
    small.maxPartBytes = 10;
    // The markup is 17 bytes long, past the cap of 10.
    EXPECT_FALSE(parse("<r>0123456789</r>", false, small));
    X::Limits few;
    few.maxNodes = 5;
    // Three elements fit under a cap of five; the next document has six.
    EXPECT_TRUE(parse("<r><a/><b/></r>", false, few));
    EXPECT_FALSE(parse("<r><a/><b/><c/><d/><e/></r>", false, few));
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "<g>";
    for (int i = 0; i < 600; ++i) deep += "</g>";
    // Well-formed, but 600 levels deep, and refused under the default limits.
    EXPECT_FALSE(parse(deep));
}

TEST(PPTXXml, NumbersAreWholeFiniteDecimals) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12700", 12700}, {"-3.5", -3.5}, {"+2", 2}, {"1e3", 1000}, {"", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1e400", std::nullopt}, {"++1", std::nullopt}, {"gd1", std::nullopt}};
    for (const auto& [text, value] : cases) EXPECT_EQ(X::number(text), value) << text;
    EXPECT_EQ(X::integer("-42"), -42);
    EXPECT_EQ(X::integer("+7"), 7);
    // One more than the largest signed 64-bit value.
    EXPECT_FALSE(X::integer("9223372036854775808"));
    EXPECT_FALSE(X::integer("1.5"));
}

}  // namespace
