/*
 * Checks the step from SVG text to an element tree and the style lookups made on that tree. Most
 * tests parse a small document with parsed(), pick elements with first() or byId(), and then ask
 * SVGElement or SVGStyleResolver about them. Lookups start at the element and climb through its
 * parents, which are weak links, so a test keeps the root in a local for as long as it uses any
 * element. Documents that must be refused go to SVGDOMParser::parse directly, where refusal is a
 * null root.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/svg/SVGDocument.h"

namespace {

// Uses EXPECT because the fatal ASSERT macros work only in functions that return void.
SVGElementRef parsed(std::string_view xml) {
    SVGElementRef root = SVGDOMParser::parse(xml);
    EXPECT_TRUE(root) << xml;
    return root;
}

// The first element with the tag, in document order.
SVGElementRef first(const SVGElementRef& root, const std::string& tag) {
    const auto found = root->elements({tag});
    EXPECT_FALSE(found.empty()) << tag;
    return found.empty() ? nullptr : found.front();
}

// Finds an id only on the tags listed here, so a test that puts an id on another tag has to extend
// the list. The calls to collect() add to one vector. If an id occurs twice, the last one
// collected wins.
SVGElementRef byId(const SVGElementRef& root, std::string_view id) {
    SVGElementRef hit;
    std::vector<SVGElementRef> all;
    for (const auto& tag : {"svg", "g", "rect", "text", "tspan", "circle"}) root->collect({tag}, all);
    for (const auto& e : all)
        if (e->attribute("id") == id) hit = e;
    EXPECT_TRUE(hit) << id;
    return hit;
}

TEST(SVGDOMParser, BuildsTheTreeWithLocalNames) {
    const auto root = parsed(
        "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
        "<svg:g><svg:rect xlink:href='#a' width='1'/></svg:g><svg:rect/></svg:svg>");
    EXPECT_EQ(root->tag, "svg");
    // The root has no parent, and the children's links are weak so that parent and child do not
    // keep each other alive.
    EXPECT_TRUE(root->parent.expired());
    const auto rects = root->elements({"rect"});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->attributes.at("xlink:href"), "#a");  // the prefix stays on attributes
    EXPECT_EQ(rects[0]->parent.lock()->tag, "g");
    EXPECT_EQ(rects[1]->parent.lock(), root);
    ASSERT_EQ(root->children().size(), 2u);
    EXPECT_EQ(root->children()[0]->tag, "g");
}

// The predefined entities and character references are accepted, but a document that uses an
// entity it declares itself is refused, even a harmless internal one. An undefined entity, a
// repeated attribute and a second root are refused too.
TEST(SVGDOMParser, AcceptsOnlyWellFormedSVG) {
    struct Case {
        std::string_view xml;
        bool accepted;
    };
    const Case cases[] = {
        {"<svg/>", true},
        {"<SVG><rect/></SVG>", true},  // the root's name in any case
        {"<?xml version='1.0'?>\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'>\n<svg/>",
         true},
        {"<svg>&amp;&lt;&#x41;</svg>", true},
        {"", false},
        {"not xml at all", false},
        {"<html><body/></html>", false},
        {"<svg><rect></svg>", false},
        {"<svg a='1' a='2'/>", false},
        {"<svg/><svg/>", false},
        {"<svg>&undefined;</svg>", false},
        {"<!DOCTYPE svg [<!ENTITY e 'x'>]><svg>&e;</svg>", false},
        {"<!DOCTYPE svg [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><svg>&e;</svg>", false},
        {"<!DOCTYPE svg [<!ENTITY % p SYSTEM 'http://example.invalid/x.dtd'> %p;]><svg/>", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SVGDOMParser::parse(c.xml) != nullptr, c.accepted) << c.xml;
}

TEST(SVGDOMParser, RefusesEntityExpansionBombs) {
    // Each level repeats the one before ten times, so lol9 would expand to 10^9 copies of "lol",
    // three billion characters. The first level is written by hand because the entity before it is
    // "lol", without a number.
    std::string xml = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
    xml += "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>";
    for (int i = 2; i <= 9; ++i) {
        const std::string prev = "&lol" + std::to_string(i - 1) + ";";
        xml += "<!ENTITY lol" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k) xml += prev;
        xml += "'>";
    }
    xml += "]><svg><text>&lol9;</text></svg>";
    EXPECT_EQ(SVGDOMParser::parse(xml), nullptr);
}

TEST(SVGDOMParser, CapsTheNesting) {
    // The depth includes the root, so the loops start at 1: nested(1) is a bare <svg></svg>, and
    // nested(3) holds two groups.
    auto nested = [](size_t depth) {
        std::string xml = "<svg>";
        for (size_t i = 1; i < depth; ++i) xml += "<g>";
        for (size_t i = 1; i < depth; ++i) xml += "</g>";
        return xml + "</svg>";
    };
    EXPECT_NE(SVGDOMParser::parse(nested(SVGDOMBuilder::kMaxDepth)), nullptr);
    EXPECT_EQ(SVGDOMParser::parse(nested(SVGDOMBuilder::kMaxDepth + 1)), nullptr);
    EXPECT_EQ(SVGDOMParser::parse(nested(100000)), nullptr);
}

// The result is the last part between colons that is not empty, and a name made of colons alone
// comes back unchanged.
TEST(SVGDOMParser, LocalNames) {
    EXPECT_EQ(SVGDOMParser::localName("svg:rect"), "rect");
    EXPECT_EQ(SVGDOMParser::localName("a:b:c"), "c");
    EXPECT_EQ(SVGDOMParser::localName("rect:"), "rect");
    EXPECT_EQ(SVGDOMParser::localName("rect"), "rect");
    EXPECT_EQ(SVGDOMParser::localName(":::"), ":::");
}

TEST(SVGElement, TextContentSkipsCDATA) {
    const auto root = parsed("<svg><text>A<tspan>B</tspan>C<![CDATA[hidden]]>&amp;</text></svg>");
    EXPECT_EQ(first(root, "text")->textContent(), "ABC&");
}

TEST(SVGElement, EmptyAttributesCountAsAbsent) {
    const auto root = parsed("<svg fill='red'><rect fill='' stroke='blue'/></svg>");
    const auto rect = first(root, "rect");
    EXPECT_EQ(rect->attribute("fill"), std::nullopt);
    EXPECT_EQ(rect->attribute("stroke"), "blue");
    EXPECT_EQ(SVGStyleResolver::fill(*rect), "#ff0000");  // goes on to the parent
}

// Elements come in document order whatever their tag: the circle inside "b" stands between "b" and
// "c", not after the rectangles.
TEST(SVGElement, InsideAndCollectOrder) {
    const auto root = parsed("<svg><defs><g><rect id='a'/></g></defs><rect id='b'><circle/></rect><g><rect id='c'/></g></svg>");
    const auto rects = root->elements({"rect", "circle"});
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0]->attribute("id"), "a");
    EXPECT_EQ(rects[1]->attribute("id"), "b");
    EXPECT_EQ(rects[2]->tag, "circle");
    EXPECT_EQ(rects[3]->attribute("id"), "c");
    EXPECT_TRUE(rects[0]->isInside({"defs"}));
    EXPECT_FALSE(rects[1]->isInside({"defs"}));
    EXPECT_TRUE(rects[1]->isInside({"rect"}));  // its own tag counts
}

// The first declaration of a name decides, where CSS would take the last. One without a colon or a
// name is passed over, but one with an empty value still ends the search. The value starts after
// the first colon, so "a::b" gives ":b".
TEST(SVGStyleResolver, StyleDeclarations) {
    struct Case {
        std::string_view style;
        std::string_view name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"fill: red ; stroke:blue", "fill", "red"},
        {"fill: red ; stroke:blue", "stroke", "blue"},
        {"fill:red;fill:blue", "fill", "red"},
        {"fill: ;fill:blue", "fill", std::nullopt},  // the first declaration decides
        {"fill;fill:blue", "fill", "blue"},           // no ":"
        {":red;fill:blue", "fill", "blue"},
        {"Fill:red", "fill", std::nullopt},
        {"font-size:12px;;;", "font-size", "12px"},
        {"a::b", "a", ":b"},
        {"", "fill", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto root = parsed("<svg><rect style='" + std::string(c.style) + "'/></svg>");
        EXPECT_EQ(SVGStyleResolver::styleValue(*first(root, "rect"), c.name), c.expected) << c.style;
    }
}

// On one element style beats the attribute, so the group's width is 3 and not 5. Only then does
// the lookup climb to the parent. With nothing set on the way, fill is black, stroke is
// transparent, width is 1 and font size is 12.
TEST(SVGStyleResolver, CascadeAndInheritance) {
    const auto root = parsed(
        "<svg>"
        "<g id='g' style='stroke-width:3' stroke-width='5' fill='blue' stroke='green' font-size='20px'>"
        "  <rect id='inherits'/>"
        "  <rect id='attribute' fill='red'/>"
        "  <rect id='style' fill='red' style='fill:lime'/>"
        "  <rect id='thin' stroke-width='thin'/>"
        "  <rect id='none' fill='none' stroke='none'/>"
        "</g>"
        "<rect id='defaults'/>"
        "</svg>");
    struct Case {
        std::string_view id;
        std::string fill, stroke;
        double width, fontSize;
    };
    const Case cases[] = {
        {"g", "#0000ff", "#008000", 3, 20},
        {"inherits", "#0000ff", "#008000", 3, 20},
        {"attribute", "#ff0000", "#008000", 3, 20},
        {"style", "#00ff00", "#008000", 3, 20},
        {"thin", "#0000ff", "#008000", 1, 20},  // the nearest value decides, even unreadable
        {"none", "transparent", "transparent", 3, 20},
        {"defaults", "#000000", "transparent", 1, 12},
    };
    for (const Case& c : cases) {
        const auto e = byId(root, c.id);
        EXPECT_EQ(SVGStyleResolver::fill(*e), c.fill) << c.id;
        EXPECT_EQ(SVGStyleResolver::stroke(*e), c.stroke) << c.id;
        EXPECT_EQ(SVGStyleResolver::strokeWidth(*e), c.width) << c.id;
        EXPECT_EQ(SVGStyleResolver::fontSize(*e), c.fontSize) << c.id;
    }
}

// Only an element's own display counts, whereas visibility is inherited and the nearest value
// wins. That is why "underDisplayNone" is not hidden, "deep" is, and "visibleAgain" shows inside a
// hidden group.
TEST(SVGStyleResolver, HiddenElements) {
    const auto root = parsed(
        "<svg>"
        "<g id='g1' display='none'><rect id='underDisplayNone'/></g>"
        "<rect id='ownDisplay' style='display:none'/>"
        "<rect id='styleBeatsAttribute' display='none' style='display:inline'/>"
        "<g id='g2' visibility='hidden'>"
        "  <rect id='underHidden'/>"
        "  <rect id='visibleAgain' style='visibility:visible'/>"
        "  <g><rect id='deep'/></g>"
        "</g>"
        "<rect id='collapsed' visibility='collapse'/>"
        "<rect id='plain'/>"
        "</svg>");
    struct Case {
        std::string_view id;
        bool hidden;
    };
    const Case cases[] = {
        {"g1", true},          {"underDisplayNone", false}, {"ownDisplay", true}, {"styleBeatsAttribute", false},
        {"underHidden", true}, {"visibleAgain", false},     {"deep", true},       {"collapsed", true},
        {"plain", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SVGStyleResolver::isHidden(*byId(root, c.id)), c.hidden) << c.id;
}

// The leading run of signs, digits and points is cut off and must convert as a whole. "12px" stops
// at "p" and gives 12, and "1e3" stops at "e" and gives 1, but "1.2.3" and "1-2" are single runs
// that do not convert and give nothing.
TEST(SVGStyleResolver, ParseNumber) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {" 3.5mm", 3.5},
        {"-.5", -0.5},
        {"+2", 2},
        {"12px", 12},
        {"12pt", 12},
        {"50%", 50},
        {"1e3", 1},  // no exponent in lengths
        {"10 20", 10},
        {"\t7\t", 7},
        {"px", std::nullopt},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1-2", std::nullopt},
        {"--1", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is a number character but does not convert
        {"1\xc2\xb2", std::nullopt},  // so is a superscript two
        {"99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "9999999999999999",
         std::nullopt},  // not finite
    };
    for (const Case& c : cases) EXPECT_EQ(SVGStyleResolver::parseNumber(c.text), c.expected) << c.text;
}

}  // namespace
