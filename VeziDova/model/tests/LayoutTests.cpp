/*
 * Checks how a Layout page is read from JSON text and written back, using the decode, encode and
 * failurePath helpers. Known keys fill optional fields, unknown keys are kept in extra, and
 * encoding merges the two again, so cases compare exact output text or the key path of a decoding
 * error. The last tests edit a page through its list views and fields and look at what is then
 * written or compares equal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/model/Layout.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

using recordtest::decode;
using recordtest::encode;
using recordtest::failurePath;

namespace {

TEST(LayoutPage, EmptyObjectIsAllAbsent) {
    Layout page = decode<Layout>("{}");
    EXPECT_TRUE(page == Layout{});
    EXPECT_TRUE(page.extra.empty());
    EXPECT_EQ(encode(page), "{}");
    EXPECT_EQ(encode(Layout{}), "{}");
}

TEST(LayoutPage, WrittenForms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"({"paper":null})", R"({})"},
        {R"({"items":[]})", R"({"items":[]})"},
        {R"({"zoom":2})", R"({"zoom":2})"},
        {R"({"extra":{"a":1},"id":"lay1"})", R"({"extra":{"a":1},"id":"lay1"})"},
        {R"({"printScale":50,"paper":"auto","selSet":["a1","L2"],"sel":"a1"})",
         R"({"sel":"a1","selSet":["a1","L2"],"paper":"auto","printScale":50})"},
        {R"({"guides":{"on":false},"gloss":{"sizePt":2}})", R"({"guides":{"on":false},"gloss":{"sizePt":2}})"},
    };
    // Output follows the record's own order, not the input's: unknown keys first, then fields in a
    // fixed order, so printScale, paper, selSet, sel comes out as sel, selSet, paper, printScale.
    // A null paper is dropped, but an empty items list is kept.
    for (const auto& c : cases) EXPECT_EQ(encode(decode<Layout>(c.in)), c.out) << c.in;
}

TEST(LayoutPage, UnknownKeysSurviveAtEveryLevel) {
    const char* text =
        R"({"id":"lay3","name":"Figure 1","zoom":2,"meta":{"by":"x","list":[1,"a",null,true]},"nothing":null,)"
        R"("items":[{"id":"L1","fileId":"F1","xChan":3,"x":12,"futureFlag":true,"extra":[1,2],)"
        R"("gateStyle":{"G1":{"color":"#e11","lineWidth":2}},"lp":{"xlab":{"x":1,"y":2}}}],)"
        R"("annots":[{"id":"a1","type":"text","Opacity":0.5,"text":"CD4\u207a","html":"<b>x<\/b>",)"
        R"("fillGradient":{"type":"linear","stops":[{"pos":0,"color":"#fff"}]},"custom":{"k":[]}}],)"
        R"("sel":"a1","selSet":["a1"],"paper":"794x1123","printScale":100,"groupFocusId":"G2",)"
        R"("guides":{"on":true,"x":397,"vActive":true},"gloss":{"color":"#fff","sizePt":4,"opacity":100}})";
    recordtest::expectRoundTrip<Layout>(text);

    Layout page = decode<Layout>(text);
    // The three are zoom, meta and nothing. A null under an unknown key is kept as a value, while
    // a null under a known key reads as absent.
    EXPECT_EQ(page.extra.size(), 3u);
    EXPECT_TRUE(page.extra.find("nothing")->isNull());
    ASSERT_EQ(page.itemsList().size(), 1u);
    EXPECT_EQ(page.itemsList()[0].extra.size(), 2u);
    ASSERT_EQ(page.annotsList().size(), 1u);
    // Keys match by exact case, so Opacity does not fill opacity and has to survive as an unknown
    // key.
    EXPECT_FALSE(page.annotsList()[0].opacity);
    EXPECT_TRUE(page.annotsList()[0].extra.contains("Opacity"));

    // Decoding the written text again gives an equal page.
    Layout again = decode<Layout>(encode(page));
    EXPECT_TRUE(again == page);
    EXPECT_EQ(encode(again), encode(page));
}

TEST(LayoutPage, DamagedPagesFail) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {R"({"selSet":["a1",null]})", "selSet[1]"},
        {R"({"items":[null]})", "items[0]"},
        {R"({"annots":[{},null]})", "annots[1]"},
        {R"({"annots":[[]]})", "annots[0]"},
        {R"({"paper":794})", "paper"},
        {R"({"printScale":"100"})", "printScale"},
        {R"({"items":{}})", "items"},
        {R"({"items":[{"groupStack":[null,"G2"]}]})", "items[0].groupStack[0]"},
        {R"({"annots":[{"x":"5"}]})", "annots[0].x"},
        {R"({"guides":{"on":1}})", "guides.on"},
        {R"({"gloss":"#fff"})", "gloss"},
        {R"("page")", ""},
    };
    // An empty path means the root value itself failed. The optional around the expected path
    // keeps that apart from nullopt, which failurePath returns when the text decodes.
    for (const auto& c : cases) EXPECT_EQ(failurePath<Layout>(c.text), std::optional<std::string>(c.path)) << c.text;
}

TEST(LayoutPage, DecodedPlotItemsDoNotGainTheConstructorDefault) {
    Layout page = decode<Layout>(R"({"items":[{},{"statNumOnly":false}]})");
    ASSERT_EQ(page.itemsList().size(), 2u);
    // Tests for absence: an optional that holds false would fail here. The second item must hold
    // exactly that false.
    EXPECT_FALSE(page.itemsList()[0].statNumOnly);
    EXPECT_EQ(page.itemsList()[1].statNumOnly, false);
    EXPECT_EQ(encode(page), R"({"items":[{},{"statNumOnly":false}]})");
}

TEST(LayoutPage, ListViews) {
    Layout page;
    EXPECT_TRUE(page.itemsList().empty());
    EXPECT_TRUE(page.annotsList().empty());
    EXPECT_TRUE(page.selSetList().empty());
    EXPECT_FALSE(page.items);

    // Storing an empty list makes the field present, so it is written as [] below. Reading items
    // through its view did not create it, so it stays out of the text.
    page.setSelSetList({});
    EXPECT_TRUE(page.selSet);
    page.mutableAnnotsList().push_back(Annotation{});
    EXPECT_EQ(page.annotsList().size(), 1u);
    EXPECT_EQ(encode(page), R"({"annots":[{}],"selSet":[]})");
}

TEST(LayoutPage, SavedSelectionIsCleared) {
    Layout page = decode<Layout>(R"({"sel":"a1","selSet":["a1","a2"],"groupFocusId":"G1","name":"P"})");
    page.clearSavedSelection();
    EXPECT_FALSE(page.sel);
    EXPECT_FALSE(page.groupFocusId);
    // The set stays present but empty, whereas sel and groupFocusId become absent.
    ASSERT_TRUE(page.selSet);
    EXPECT_TRUE(page.selSet->empty());
    EXPECT_EQ(page.name, "P");
}

TEST(LayoutPage, Equality) {
    Layout a = decode<Layout>(R"({"printScale":100,"items":[{"x":1}],"zoom":1})");
    Layout b = decode<Layout>(R"({"zoom":1,"items":[{"x":1}],"printScale":100})");
    EXPECT_TRUE(a == b);
    b.extra.set("zoom", 2);
    EXPECT_FALSE(a == b);
    b = a;
    b.mutableItemsList().mutableAt(0).x = 2;
    EXPECT_FALSE(a == b);
    b = a;
    b.items->clear();
    EXPECT_FALSE(a == b);
    b = a;
    // NaN is unequal to itself, so a page holding one differs even from itself. A shortcut in the
    // comparison for identical objects would break this.
    b.printScale = std::nan("");
    EXPECT_FALSE(b == b);
}

}  // namespace
