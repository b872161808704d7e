#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

using recordtest::decode;
using recordtest::encode;
using recordtest::failurePath;

namespace {

// An object with every one of the 69 keys, each holding a value of its type.
const char* const kEveryKey =
    R"({"id":"a7","type":"bezier","z":3,"groupId":"G2","groupStack":["G1"],"rotation":-15,"opacity":0.5,)"
    R"("color":"#000000","size":1.5,"gloss":{"color":"#fff","sizePt":2,"opacity":80},"fillColor":"none",)"
    R"("fillOpacity":0.25,"strokeOpacity":0.75,"fillGradient":{"type":"radial","stops":[{"pos":0}]},)"
    R"("strokeGradient":{"angle":30},"x":10,"y":20,"w":30,"h":40,"x2":50,"y2":60,"arrowHead":"both",)"
    R"("arrowStyle":"slim","arrowSize":"large","lineDash":"dashDot","points":[[0,0],[1,2.5],[]],)"
    R"("closed":true,"shapeKind":"brace","commands":[{"cmd":"M","x":0,"y":0},{"cmd":"C","x":1,"y":1,)"
    R"("x1":0,"y1":1,"x2":1,"y2":0}],"nodes":[{"x":0,"y":0,"mode":"corner","outX":0,"outY":1}],)"
    R"("text":"CD3","html":"<p>CD3<\/p>","textAlign":"center","bold":false,"italic":true,)"
    R"("underline":"double","script":"sup","mono":false,"fontName":"Arial","embeddedFontId":"f1",)"
    R"("autoWidth":false,"noWrap":true,"lineSpacing":1.2,"lineSpacingMode":"pt","lineSpacingPt":14,)"
    R"("paraLineSpacing":[{"mode":"mult","value":1.5}],"paraSpaceBefore":[{"value":6}],"paraSpaceAfter":[],)"
    R"("paraDirection":["rtl","auto"],)"
    R"("fitWidth":true,"fitWidthExact":false,"baselineX":11,"baselineY":21,"_pdfW":99.5,"textSize":9,)"
    R"("textColor":"#123456","vAlign":"bottom","dataUrl":"data:image/png;base64,AAAA",)"
    R"("originalDataUrl":"data:image/png;base64,BBBB","imgPxW":640,"imgPxH":480,"originalPxW":1280,)"
    R"("originalPxH":960,"dpiLocked":true,"lockedDpiX":300,"lockedDpiY":300,"flipH":true,"flipV":false,)"
    R"("_roundRect":{"x":10,"y":20,"w":30,"h":40,"pct":25}})";

TEST(AnnotationRecord, SixtyNineCodedKeys) {
    const auto& keys = Annotation::codingKeys();
    EXPECT_EQ(keys.size(), 69u);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), 69u);
    EXPECT_TRUE(Annotation::isCodingKey("_roundRect"));
    EXPECT_FALSE(Annotation::isCodingKey("extra"));
    EXPECT_FALSE(Annotation::isCodingKey("Opacity"));
}

TEST(AnnotationRecord, EveryKeyIsReadIntoItsField) {
    Annotation a = decode<Annotation>(kEveryKey);
    EXPECT_TRUE(a.extra.empty());
    JSONValue written = parseJSON(encode(a));
    EXPECT_EQ(written.ifObject()->size(), 69u);
    EXPECT_TRUE(written.equals(parseJSON(kEveryKey)));
    EXPECT_EQ(a.points->at(1), (std::vector<double>{1, 2.5}));
    EXPECT_TRUE(a.points->at(2).empty());
    EXPECT_EQ(a.nodes->at(0).outCtrl, (std::vector<double>{0, 1}));
    EXPECT_EQ(a._roundRect->pct, 25.0);
    EXPECT_TRUE(a == decode<Annotation>(kEveryKey));
}

TEST(AnnotationRecord, EmptyObjectIsAllAbsent) {
    Annotation a = decode<Annotation>("{}");
    EXPECT_TRUE(a == Annotation{});
    EXPECT_EQ(encode(a), "{}");
}

TEST(AnnotationRecord, WrittenForms) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"({"opacity":null})", R"({})"},
        {R"({"bold":false})", R"({"bold":false})"},
        {R"({"x":5})", R"({"x":5})"},
        {R"({"text":"","points":[],"z":0})", R"({"z":0,"points":[],"text":""})"},
        {R"({"Opacity":0.5})", R"({"Opacity":0.5})"},
        {R"({"extra":{"x":1}})", R"({"extra":{"x":1}})"},
        {R"({"future":null,"x":1})", R"({"future":null,"x":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(decode<Annotation>(c.in)), c.out) << c.in;

    Annotation a = decode<Annotation>(R"({"Opacity":0.5,"extra":3})");
    EXPECT_FALSE(a.opacity);
    EXPECT_EQ(a.extra.size(), 2u);
    EXPECT_TRUE(a.extra.contains("extra"));
}

TEST(AnnotationRecord, DamagedObjectsFail) {
    struct Case {
        const char* text;
        const char* path;
    };
    const Case cases[] = {
        {R"({"groupStack":["G1",null]})", "groupStack[1]"},
        {R"({"groupStack":"G1"})", "groupStack"},
        {R"({"fillColor":3})", "fillColor"},
        {R"({"bold":"true"})", "bold"},
        {R"({"x":"5"})", "x"},
        {R"({"points":[[0,0],null]})", "points[1]"},
        {R"({"points":[[0,null]]})", "points[0][1]"},
        {R"({"points":[0,1]})", "points[0]"},
        {R"({"commands":[{"cmd":"M","x":"0"}]})", "commands[0].x"},
        {R"({"nodes":[{"inX":[]}]})", "nodes[0].inX"},
        {R"({"paraSpaceAfter":[{"value":"6"}]})", "paraSpaceAfter[0].value"},
        {R"({"paraDirection":["rtl",1]})", "paraDirection[1]"},
        {R"({"gloss":[]})", "gloss"},
        {R"({"fillGradient":{"stops":[null]}})", "fillGradient.stops[0]"},
        {R"({"_roundRect":{"pct":"25"}})", "_roundRect.pct"},
        {R"(null)", ""},
        {R"([{}])", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failurePath<Annotation>(c.text), std::optional<std::string>(c.path)) << c.text;
}

TEST(AnnotationRecord, NonFiniteNumbersNeverEnter) {
    for (const char* key : {"x", "_pdfW", "lockedDpiY"}) {
        JSONObject obj;
        obj.set(key, JSONValue(-std::numeric_limits<double>::infinity()));
        JSONValue v(std::move(obj));
        coding::Path path;
        EXPECT_THROW(Annotation::decode(v, path), coding::DecodingError) << key;
    }
    Annotation a;
    a.points = std::vector<std::vector<double>>{{0, std::nan("")}};
    EXPECT_THROW(encode(a), JSONEncodeError);
}

TEST(AnnotationRecord, ImageDataIsMovedNotCopied) {
    std::string big(1 << 20, 'A');
    JSONObject obj;
    obj.set("dataUrl", JSONValue("data:image/png;base64," + big));
    obj.set("unknownBlob", JSONValue(big));
    JSONValue tree(std::move(obj));
    const char* dataStorage = tree.ifObject()->find("dataUrl")->ifString()->data();
    const char* blobStorage = tree.ifObject()->find("unknownBlob")->ifString()->data();
    coding::Path path;
    Annotation a = Annotation::decode(tree, path);
    EXPECT_EQ(a.dataUrl->data(), dataStorage);
    EXPECT_EQ(a.extra.find("unknownBlob")->ifString()->data(), blobStorage);
}

TEST(AnnotationRecord, Equality) {
    Annotation a = decode<Annotation>(R"({"x":1,"text":"caf\u00e9","k":[1]})");
    Annotation b = decode<Annotation>(R"({"k":[1],"text":"cafe\u0301","x":1})");
    EXPECT_TRUE(a == b);
    b.extra.set("k", JSONValue(JSONValue::Array{2}));
    EXPECT_FALSE(a == b);

    Annotation noZ, zOne;
    zOne.z = 1.0;
    EXPECT_TRUE(noZ == Annotation{});
    EXPECT_FALSE(noZ == zOne);

    Annotation withNaN;
    withNaN.opacity = std::nan("");
    EXPECT_FALSE(withNaN == withNaN);
    Annotation zero, negZero;
    zero.x = 0.0;
    negZero.x = -0.0;
    EXPECT_TRUE(zero == negZero);
}

TEST(AnnotationRecord, GeometryViews) {
    Annotation a;
    EXPECT_EQ(a.rotationValue(), 0.0);
    EXPECT_FALSE(a.rotation);
    a.setWValue(12);
    EXPECT_EQ(a.w, 12.0);
    a.setXValue(0);
    EXPECT_TRUE(a.x);
    EXPECT_EQ(encode(a), R"({"x":0,"w":12})");
}

}  // namespace
