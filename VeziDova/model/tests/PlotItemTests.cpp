/*
 * Checks the JSON form of PlotItem: which keys it knows, how values of each kind are read, what is
 * written back and where damaged input is reported. A text holding the full key set drives the
 * broad round trip and the equality test, and small texts cover single rules. Two starting states
 * must be kept apart throughout: a default-constructed item has statNumOnly set to true, while an
 * item decoded from an empty object has it absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

using recordtest::decode;
using recordtest::encode;
using recordtest::failurePath;

namespace {

// An object with every one of the 60 keys, each holding a value of its type.
const char* const kEveryKey =
    R"({"id":"L4","fileId":"F1","popId":"g3","xChan":2,"yChan":-1,"xCof":1000,"yCof":{"a":[1]},)"
    R"("xTrans":"biex","yTrans":null,"graphType":"contour","resolution":256,"layoutDpi":96,"x":10,"y":20,)"
    R"("w":200,"h":180,"z":1,"series":[{"fileId":"F2","popId":"g1","fillAlpha":0.2}],"groupId":"G1",)"
    R"("groupStack":["G0"],"axisFont":9,"statFont":8,"fnameFont":7,"frameLineWidth":1.5,"tickFont":6,)"
    R"("tickLabelsVisible":true,"minorTicksVisible":false,"gateStyle":{"link7":{"color":"#e11","lineWidth":2}},)"
    R"("framePad":{"left":4,"top":4,"right":4,"bottom":4},"margins":{"l":1},"lp":{"gstat_all":{"x":5,"y":6}},)"
    R"("histHeightScale":1,"histNorm":"own-peak","histSmooth":true,"histSmoothAmount":3,)"
    R"("normalizeByCount":false,"colorGamma":0.8,"colorMode":"mono","contourShowDots":true,)"
    R"("contourLevelCount":12,"opaqueBg":true,"mfiAxis":"y","showMFI":true,"showGeoMean":false,)"
    R"("showMedianStat":true,"showMode":false,"showPct":true,"showGateNames":true,"statNumOnly":false,)"
    R"("shortenFname":false,"showAxisNames":true,"showFileName":true,"noMetalGates":true,"plotW":150,)"
    R"("plotH":140,"axisLabel_x":"CD4","axisLabel_y":"","gloss":{"sizePt":3},"_fname":"F1.fcs",)"
    R"("freeAspect":true})";

TEST(PlotItemRecord, SixtyCodedKeys) {
    const auto& keys = PlotItem::codingKeys();
    EXPECT_EQ(keys.size(), 60u);
    // A key listed twice would collapse in the set and give fewer than 60.
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 60u);
    EXPECT_TRUE(PlotItem::isCodingKey("axisLabel_x"));
    EXPECT_FALSE(PlotItem::isCodingKey("extra"));
}

TEST(PlotItemRecord, EveryKeyIsReadIntoItsField) {
    PlotItem p = decode<PlotItem>(kEveryKey);
    // An empty extra shows that the whole key list was recognised, since an unknown key would have
    // landed there.
    EXPECT_TRUE(p.extra.empty());
    EXPECT_FALSE(p.yTrans);  // null reads as absent, also for a JSON-value field
    JSONValue written = parseJSON(encode(p));
    // One fewer than the 60 keys read, because the null yTrans is absent and not written. It is
    // removed from the expected tree below for the same reason.
    EXPECT_EQ(written.ifObject()->size(), 59u);
    JSONValue expected = parseJSON(kEveryKey);
    expected.ifObject()->erase("yTrans");
    EXPECT_TRUE(written.equals(expected));
    // Read directly from the fields, because a key tied to the wrong field in both directions
    // would still pass the round trip above.
    EXPECT_EQ(p.yChan, -1);
    EXPECT_EQ(p.gateStyle->at("link7").lineWidth, 2.0);
    EXPECT_EQ(p.lp->at("gstat_all").y, 6.0);
}

TEST(PlotItemRecord, DefaultConstructorWritesOnlyStatNumOnly) {
    EXPECT_EQ(encode(PlotItem{}), R"({"statNumOnly":true})");
}

TEST(PlotItemRecord, EmptyObjectIsAllAbsent) {
    PlotItem p = decode<PlotItem>("{}");
    EXPECT_FALSE(p.statNumOnly);
    EXPECT_TRUE(p.extra.empty());
    EXPECT_EQ(encode(p), "{}");
    // The two differ in statNumOnly alone: absent after decoding, true after construction. The
    // decode helper starts from a default-constructed item, so decoding has to clear that value
    // and not just skip the missing key.
    EXPECT_FALSE(p == PlotItem{});

    JSONValue v = parseJSON("{}");
    coding::Path path;
    EXPECT_FALSE(PlotItem::decode(v, path).statNumOnly);
}

TEST(PlotItemRecord, WrittenForms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"({"x":null,"graphType":null})", R"({})"},
        {R"({"x":12,"later":[1,"a"]})", R"({"later":[1,"a"],"x":12})"},
        {R"({"X":3})", R"({"X":3})"},
        {R"({"extra":{}})", R"({"extra":{}})"},
        {R"({"xCof":1000,"xTrans":"log"})", R"({"xCof":1000,"xTrans":"log"})"},
        {R"({"margins":[1,{"a":null}]})", R"({"margins":[1,{"a":null}]})"},
        {R"({"gateStyle":{},"lp":{"b":{},"a":{"x":1}}})", R"({"gateStyle":{},"lp":{"a":{"x":1},"b":{}}})"},
        {R"({"series":[{"_fname":"a.fcs","fname":"b"}]})", R"({"series":[{"_fname":"a.fcs"}]})"},
    };
    // Unknown keys such as later are written ahead of the fields, and map entries come out sorted,
    // so b, a becomes a, b. A null inside margins stays because that field holds raw JSON. Inside
    // a series entry the key fname is dropped, unlike an unknown key on the item itself.
    for (const auto& c : cases) EXPECT_EQ(encode(decode<PlotItem>(c.in)), c.out) << c.in;

    PlotItem upper = decode<PlotItem>(R"({"X":3})");
    EXPECT_FALSE(upper.x);
}

TEST(PlotItemRecord, IntegerAndNumberFields) {
    PlotItem p = decode<PlotItem>(R"({"xChan":3,"resolution":256,"contourLevelCount":10.5})");
    // xChan is a 64-bit integer, while resolution and contourLevelCount are floating point and so
    // accept 10.5.
    EXPECT_EQ(p.xChan, int64_t{3});
    EXPECT_EQ(p.resolution, 256.0);
    EXPECT_EQ(p.contourLevelCount, 10.5);
    EXPECT_TRUE(p.xCof == std::nullopt);

    PlotItem cof = decode<PlotItem>(R"({"xCof":1000,"xTrans":"biex"})");
    // xCof and xTrans keep whatever JSON value was given, so a reader has to check the type before
    // using it.
    EXPECT_TRUE(cof.xCof->isNumber());
    EXPECT_TRUE(cof.xTrans->isString());
}

TEST(PlotItemRecord, DamagedObjectsFail) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {R"({"x":"12"})", "x"},
        {R"({"xChan":1.5})", "xChan"},
        {R"({"yChan":1e300})", "yChan"},
        {R"({"xChan":"3"})", "xChan"},
        {R"({"statNumOnly":1})", "statNumOnly"},
        {R"({"groupStack":[null,"G2",null]})", "groupStack[0]"},
        {R"({"series":[{},null]})", "series[1]"},
        {R"({"series":[{"fillAlpha":"0.2"}]})", "series[0].fillAlpha"},
        {R"({"gateStyle":{"G1":null}})", "gateStyle.G1"},
        {R"({"gateStyle":{"G1":{"color":1}}})", "gateStyle.G1.color"},
        {R"({"gateStyle":[]})", "gateStyle"},
        {R"({"lp":{"xlab":[1,2]}})", "lp.xlab"},
        {R"({"framePad":{"left":"4"}})", "framePad.left"},
        {R"({"gloss":1})", "gloss"},
        {R"({"axisLabel_x":false})", "axisLabel_x"},
        {R"(3)", ""},
    };
    // Paths join object and map keys with dots and give list positions from zero in brackets.
    // Decoding stops at the first failure, so two nulls in groupStack report only groupStack[0].
    // An integer field rejects a fraction (1.5) and also a whole number outside its range (1e300).
    for (const auto& c : cases)
        EXPECT_EQ(failurePath<PlotItem>(c.text), std::optional<std::string>(c.path)) << c.text;
}

TEST(PlotItemRecord, AFieldReplacesAnExtraEntryOfTheSameName) {
    PlotItem p = decode<PlotItem>("{}");
    p.extra.set("x", "stale");
    // While the field is absent, the entry in extra is what gets written. Once x is set, it takes
    // over that key, so the object does not contain x twice.
    EXPECT_EQ(encode(p), R"({"x":"stale"})");
    p.x = 5;
    EXPECT_EQ(encode(p), R"({"x":5})");
}

TEST(PlotItemRecord, Equality) {
    PlotItem a = decode<PlotItem>(kEveryKey);
    PlotItem copy = a;
    EXPECT_TRUE(a == copy);

    PlotItem b = a;
    b.extra.set("later", 1);
    EXPECT_FALSE(a == b);

    b = a;
    (*b.gateStyle)["link7"].lineWidth.reset();
    // The copy lost a lineWidth nested inside a map entry; absent must not compare equal to the 2
    // in the original.
    EXPECT_FALSE(a == b);

    b = a;
    b.xCof = JSONValue(1000.5);
    EXPECT_FALSE(a == b);

    b = a;
    b.xChan = 3;
    EXPECT_FALSE(a == b);

    b = a;
    b.colorGamma = std::nan("");
    EXPECT_FALSE(b == b);
}

TEST(PlotItemRecord, FrameViews) {
    PlotItem p = decode<PlotItem>("{}");
    // Reading a missing height gives 0 without setting the field, as the next check shows.
    EXPECT_EQ(p.hValue(), 0.0);
    EXPECT_FALSE(p.h);
    p.setHValue(40);
    p.setYValue(-2);
    // y precedes h although h was set first, and x and w stay out because setting one frame value
    // leaves the others absent.
    EXPECT_EQ(encode(p), R"({"y":-2,"h":40})");
}

}  // namespace
