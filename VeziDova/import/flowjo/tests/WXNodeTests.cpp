// ctest-labels: flowjo
// The element tree of .wsp documents: what a damaged or hostile document
// leaves in it, and the queries every part of the import uses.

#include <gtest/gtest.h>

#include "VeziDova/import/flowjo/WXNode.h"

namespace {

std::unique_ptr<WXDocument> parse(std::string_view text) { return WXDocument::parse(text); }

std::string nested(size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += "<n>";
    for (size_t i = 0; i < depth; ++i) s += "</n>";
    return s;
}

TEST(WXNode, WhatADocumentLeavesInTheTree) {
    struct Case {
        const char* what;
        std::string text;
        bool root;
    };
    const Case cases[] = {
        {"a complete document", "<a><b/></a>", true},
        {"a top-level element that never closes", "<a><b/><c>text", false},
        {"an error after the top-level element closed", "<a><b/></a><junk", true},
        {"nothing but text", "just text", false},
        {"empty", "", false},
        {"a document type declaration", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false},
        {"entity expansion", "<!DOCTYPE a [<!ENTITY e \"xx\"><!ENTITY f \"&e;&e;&e;&e;\">]><a>&f;</a>", false},
        {"1,024 levels", nested(1024), true},
        {"1,025 levels", nested(1025), false},
    };
    for (const Case& c : cases) {
        const auto doc = parse(c.text);
        EXPECT_EQ(doc->root() != nullptr, c.root) << c.what;
    }
}

TEST(WXNode, NamesStayAsWrittenAndChildrenKeepDocumentOrder) {
    const auto doc = parse(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
        "<gating:Gate xmlns:gating=\"urn:x\" data-type:name=\"FSC-A\"><b i=\"1\"/><c/><b i=\"2\">caf\xC3\xA9</b></gating:Gate>");
    ASSERT_TRUE(doc->root());
    const WXNode& root = *doc->root();
    EXPECT_EQ(root.tag(), "gating:Gate");
    EXPECT_EQ(root.attr("data-type:name"), "FSC-A");
    EXPECT_EQ(root.attr("xmlns:gating"), "urn:x");
    std::vector<std::string_view> tags;
    for (const WXNode* c : root.children()) tags.push_back(c->tag());
    EXPECT_EQ(tags, (std::vector<std::string_view>{"b", "c", "b"}));
    const std::vector<const WXNode*> bs = root.descendants("b");
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(bs[1]->attr("i"), "2");
    // The text is UTF-8 whatever the declaration says.
    EXPECT_EQ(bs[1]->text(), "caf\xC3\xA9");
}

TEST(WXNode, TextIsEveryRunDirectlyInsideWithoutCdata) {
    const auto doc = parse("<a>one <b>inner</b> two\n <![CDATA[lost]]>&amp;<c/></a>");
    ASSERT_TRUE(doc->root());
    EXPECT_EQ(doc->root()->text(), "one  two\n &");
    EXPECT_EQ(doc->root()->firstChild("b")->text(), "inner");
}

TEST(WXNode, QueriesIncludeTheNodeItself) {
    const auto doc = parse("<p><q><p id=\"inner\"/></q><p id=\"second\"/></p>");
    const WXNode& root = *doc->root();
    EXPECT_EQ(root.firstDescendant("p"), &root);
    EXPECT_EQ(root.firstDescendant("q")->firstDescendant("p")->attr("id"), "inner");
    EXPECT_EQ(root.firstChild("p")->attr("id"), "second");
    EXPECT_EQ(root.firstChild("missing"), nullptr);
    const std::vector<const WXNode*> all = root.descendants("p");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], &root);
    EXPECT_EQ(all[1]->attr("id"), "inner");
    EXPECT_EQ(all[2]->attr("id"), "second");
}

TEST(WXNode, NumbersOfAttributes) {
    struct Case {
        std::string value;
        double d;
        int64_t i;
    };
    const Case cases[] = {
        {"abc", 0, 0},   {"", 0, 0},          {"1e3", 1000, 0},  {" 5", 0, 0},         {"+7", 7, 7},
        {"7.0", 7, 0},   {"-12", -12, -12},   {"nan", 0, 0},     {"inf", 0, 0},        {"1e999", 0, 0},
        {"12345678901234567890", 12345678901234567890.0, 0},     {"-9223372036854775808", -9223372036854775808.0, INT64_MIN},
        {"+-3", 0, 0},
    };
    for (const Case& c : cases) {
        const auto doc = parse("<a v=\"" + c.value + "\"/>");
        EXPECT_EQ(doc->root()->attrDouble("v"), c.d) << c.value;
        EXPECT_EQ(doc->root()->attrInt("v"), c.i) << c.value;
    }
    const auto doc = parse("<a/>");
    EXPECT_EQ(doc->root()->attrDouble("missing"), 0);
    EXPECT_EQ(doc->root()->attrInt("missing"), 0);
    EXPECT_FALSE(doc->root()->attr("missing"));
}

}  // namespace
