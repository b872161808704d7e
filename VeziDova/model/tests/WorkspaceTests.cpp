/*
 * Checks how RiduCodec turns JSON text into a Workspace and back. Recognised keys become typed
 * fields, while others are held as extras so that a save keeps them. Decoding reports bad text or
 * a wrong type as a DecodingError, and nulls inside groupStack arrays are removed before that
 * error is final. Encoding refuses numbers that JSON cannot express.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"

namespace {

// Unrecognised keys at every level that keeps them, plus the analysis part.
const char* kEveryLevel = R"({
  "version": 7, "activeLayout": 0,
  "fileNames": ["a.fcs"], "files": {"a.fcs": {"gates": {}, "gateOrder": []}},
  "futureTopLevel": {"nested": [1, 2.5, "x", null, true]}, "extras": 3, "nothingHere": null,
  "layouts": [{
    "id": "lay1", "name": "Layout 1", "paper": "794x1123", "zoom": 2,
    "items": [{"id": "p1", "futurePlotKey": {"a": [1]}, "groupStack": ["G1"]}],
    "annots": [{"id": "a1", "type": "rect", "futureObjectKey": "keep me", "groupStack": ["G1", "G2"]}]
  }]
})";

TEST(Workspace, UnrecognisedKeysAtEveryLevelSurvive) {
    Workspace w = RiduCodec::decode(kEveryLevel);
    EXPECT_EQ(w.version, 7);
    EXPECT_TRUE(w.extras.contains("futureTopLevel"));
    EXPECT_TRUE(w.extras.contains("extras"));
    EXPECT_TRUE(w.extras.find("nothingHere")->isNull());
    ASSERT_TRUE(w.layouts);
    EXPECT_TRUE((*w.layouts)[0].extra.contains("zoom"));
    std::string saved = RiduCodec::encode(w);
    // The trees are compared, not the texts, because the sample's spacing is not kept. The unknown
    // null key must survive too, unlike a null under a known key, which reads as absent.
    EXPECT_TRUE(parseJSON(saved).equals(parseJSON(kEveryLevel))) << saved;
    // Saving what was saved gives the same bytes, and an equal workspace.
    Workspace again = RiduCodec::decode(saved);
    EXPECT_TRUE(again.equals(w));
    EXPECT_EQ(RiduCodec::encode(again), saved);
}

TEST(Workspace, OnlyAnalysisKeys) {
    Workspace w = RiduCodec::decode(R"({"fileNames":["x"],"groups":[]})");
    EXPECT_FALSE(w.version);
    EXPECT_FALSE(w.layouts);
    EXPECT_FALSE(w.activeLayout);
    EXPECT_FALSE(w.embeddedFonts);
    // The analysis keys have no fields of their own here and land in extras, which is how they
    // survive a save.
    EXPECT_EQ(w.extras.size(), 2u);
}

// A null version reads as absent and is not kept in extras. An empty font map is present in memory
// but is not written, so that difference is lost on saving.
TEST(Workspace, AbsentAndEmptyFields) {
    Workspace w = RiduCodec::decode(R"({"version":null,"embeddedFonts":{}})");
    EXPECT_FALSE(w.version);
    ASSERT_TRUE(w.embeddedFonts);
    EXPECT_TRUE(w.embeddedFonts->empty());
    EXPECT_EQ(RiduCodec::encode(w), "{}");
}

// "AAEC" holds the bytes 0, 1, 2. "AAE" is refused because its length is not a multiple of four,
// and the space in "AA EC" is an error, not skipped.
TEST(Workspace, EmbeddedFontsAreBase64) {
    Workspace w = RiduCodec::decode(R"({"embeddedFonts":{"QV1":"AAEC"}})");
    ASSERT_TRUE(w.embeddedFonts);
    EXPECT_EQ(w.embeddedFonts->at("QV1"), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(RiduCodec::encode(w), R"({"embeddedFonts":{"QV1":"AAEC"}})");
    EXPECT_THROW(RiduCodec::decode(R"({"embeddedFonts":{"QV1":"AAE"}})"), coding::DecodingError);
    EXPECT_THROW(RiduCodec::decode(R"({"embeddedFonts":{"QV1":"AA EC"}})"), coding::DecodingError);
}

// A null is not a string, so the first read fails; the nulls are then stripped and the tree is
// read again. [null] becomes an empty list that is still present.
TEST(Workspace, GroupStackNullsAreRepairedOnTheSecondAttempt) {
    Workspace w = RiduCodec::decode(
        R"({"layouts":[{"annots":[{"groupStack":[null,"G2",null]}],"items":[{"groupStack":[null]}]}]})");
    const auto& page = (*w.layouts)[0];
    ASSERT_TRUE((*page.annots)[0].groupStack);
    EXPECT_EQ(*(*page.annots)[0].groupStack, std::vector<std::string>{"G2"});
    EXPECT_TRUE((*page.items)[0].groupStack->empty());
    // A groupStack that is not an array is left alone: null reads as absent.
    Workspace n = RiduCodec::decode(R"({"layouts":[{"annots":[{"groupStack":null}]}]})");
    EXPECT_FALSE((*(*n.layouts)[0].annots)[0].groupStack);
}

TEST(Workspace, WrongTypesFailTheWholeLoad) {
    struct Case {
        const char* text;
        const char* path;
    };
    // The last path shows the repair at work: [null,3] has become [3], so the bad number is
    // reported at index 0. The null in selSet is not repaired and fails at its own index, 1.
    const Case cases[] = {
        {R"({"version":"7"})", "version"},
        {R"({"activeLayout":0.5})", "activeLayout"},
        {R"({"layouts":[{"selSet":["a",null]}]})", "layouts[0].selSet[1]"},
        {R"({"layouts":[{"paper":5}]})", "layouts[0].paper"},
        {R"({"layouts":{}})", "layouts"},
        {R"([])", ""},
        {R"("workspace")", ""},
        {R"({"layouts":[{"annots":[{"groupStack":[null,3]}]}]})", "layouts[0].annots[0].groupStack[0]"},
    };
    for (const auto& c : cases) {
        try {
            RiduCodec::decode(c.text);
            ADD_FAILURE() << "loaded " << c.text;
        } catch (const coding::DecodingError& e) {
            EXPECT_EQ(e.path, c.path) << c.text;
        }
    }
}

// Empty and blank input fail as well: an empty file is not taken for an empty workspace.
TEST(Workspace, BytesThatAreNotJSONGiveTheFirstError) {
    for (const char* text : {"", "   ", "{", "not json", "{\"version\":7,}", "\xff"}) {
        EXPECT_THROW(RiduCodec::decode(text), coding::DecodingError) << text;
    }
}

TEST(Workspace, NonFiniteNumbersNeverEnterTheModel) {
    // Overflowing literals are refused by the reader, with the key path.
    try {
        // 1e400 lies beyond the largest double, about 1.8e308, and would otherwise become
        // infinity.
        RiduCodec::decode(R"({"layouts":[{"printScale":1e400}]})");
        FAIL();
    } catch (const coding::DecodingError& e) {
        EXPECT_EQ(e.path, "layouts[0].printScale");
    }
}

// Numbers under unknown keys pass through a double too. 2^53 + 1 has no exact double and rounds to
// 2^53, so the last digit changes from 3 to 2.
TEST(Workspace, LargeIntegersUnderUnknownKeys) {
    Workspace w = RiduCodec::decode(R"({"big":9007199254740993})");
    EXPECT_EQ(RiduCodec::encode(w), R"({"big":9007199254740992})");
}

TEST(Workspace, EncodingANaNFailsAndWritesNothing) {
    Workspace w;
    w.layouts = std::vector<Layout>(1);
    (*w.layouts)[0].printScale = std::nan("");
    EXPECT_THROW(RiduCodec::encode(w), JSONEncodeError);
    Workspace x;
    // Extras are written as well, so a non-finite number there must fail the save just like one in
    // a typed field.
    x.extras.set("bad", JSONValue(HUGE_VAL));
    EXPECT_THROW(RiduCodec::encode(x), JSONEncodeError);
}

// The extra is written only while the field is absent. Writing both would put the same key into
// the object twice.
TEST(Workspace, KnownFieldReplacesExtraOfTheSameName) {
    Workspace w;
    w.extras.set("version", "old");
    EXPECT_EQ(RiduCodec::encode(w), R"({"version":"old"})");
    w.version = 3;
    EXPECT_EQ(RiduCodec::encode(w), R"({"version":3})");
}

// Nulls are removed from groupStack arrays at any depth, but other wrong entries such as 1 stay,
// so that decoding can still report them. A groupStack that is itself null is untouched.
TEST(Workspace, Repair) {
    JSONValue tree = parseJSON(R"({"a":{"groupStack":[null,"x"]},"groupStack":[1,null],"b":[{"groupStack":null}]})");
    JSONValue fixed = RiduCodec::repair(tree);
    EXPECT_TRUE(fixed.equals(parseJSON(R"({"a":{"groupStack":["x"]},"groupStack":[1],"b":[{"groupStack":null}]})")));
}

}  // namespace
