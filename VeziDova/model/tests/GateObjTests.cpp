/*
 * Pins down how gate records are read from JSON, compared and written back. Most reader tests put
 * a small JSON text through parseJSON and then GateObj::fromJSON or GateGeom::fromJSON, and check
 * the result against a table of expected values; readGate shortens that path for whole gates. The
 * geometry tests share ellipseWithChannelSpace as a well-filled sample. The readers are lenient
 * about single fields, where an unusable value reads as unset or as a default, but a gate must be
 * an object with a text type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONIO.h"

namespace {

// Compares unequal to itself, so it shows that equality follows ordinary double rules even when
// both sides are set.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The key becomes the gate's id when the record holds no text id of its own.
std::optional<GateObj> readGate(const std::string& text, std::string_view key = "g1") {
    return GateObj::fromJSON(key, parseJSON(text));
}

// Sets 16 fields: the ellipse in display terms, its channel-space counterpart and the bisector's c
// and side. It leaves x0, x1, y0, y1 and poly unset, so a test that needs every field must add
// those five.
GateGeom ellipseWithChannelSpace() {
    GateGeom g;
    g.cx = 1;
    g.cy = 2;
    g.rx = 3;
    g.ry = 4;
    g.angle = 0.5;
    g.space = "disp";
    g.gateRes = 256;
    // The two scales leave different members unset: the last four here, the two before those in
    // the next one. Together they exercise both states of each optional member, including a set 0
    // that must not be mistaken for unset.
    g.gateChX = FjChanDef{"log", 0, 262144, 1, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    g.gateChY = FjChanDef{"biex", 0, 262144, std::nullopt, std::nullopt, 4.5, 0, -100, 256};
    g.chCx = 10;
    g.chCy = 20;
    g.chRx = 30;
    g.chRy = 40;
    g.chAngle = 0.25;
    g.c = 7;
    g.side = "hi";
    return g;
}

// ---- records ----------------------------------------------------------------

TEST(GateObj, ConstructorNeverMarksQuadIdSynthesizedNorAddsExtra) {
    GateObj g("g1", std::nullopt, 2, 3, "quad", GateGeom{}, "#ff0000", "Q1", std::nullopt, "q7", std::nullopt, true,
              GateObj::LastAxes(2, 3, "pseudo"), 1.5, -2.5);
    EXPECT_EQ(g.quadId, "q7");
    // A quadId handed to the constructor counts as a real one. The flag marks ids that the JSON
    // reader had to build for a bisector.
    EXPECT_FALSE(g.quadIdSynthesized);
    EXPECT_TRUE(g.extra.empty());
    EXPECT_TRUE(g.unique);
    EXPECT_EQ(g.lastAxes->type, "pseudo");
}

TEST(GateObj, Equality) {
    GateObj base("g1", "g0", 2, 3, "rect", GateGeom{}, std::nullopt, "Lymphocytes", std::nullopt, std::nullopt,
                 std::nullopt, false, std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        const char* what;
        std::function<void(GateObj&)> change;
        bool equal;
    };
    // Each change is applied to a fresh copy of base, so a row tests one field alone. The
    // quadIdSynthesized row leaves quadId itself unset and still breaks equality, so the flag is
    // part of the record's value, and so are unrecognised keys.
    const Case cases[] = {
        {"unchanged", [](GateObj&) {}, true},
        {"an unrecognised key from a file", [](GateObj& g) { g.extra.set("zz", JSONValue(1)); }, false},
        {"quadIdSynthesized alone", [](GateObj& g) { g.quadIdSynthesized = true; }, false},
        {"yChan unset vs set", [](GateObj& g) { g.yChan.reset(); }, false},
        {"NaN label offset", [](GateObj& g) { g.annoOffsetX = kNaN; }, false},
        {"lastAxes set", [](GateObj& g) { g.lastAxes = GateObj::LastAxes(1, std::nullopt, "hist"); }, false},
        {"channel scale set", [](GateObj& g) { g.geom.gateChX = FjChanDef{}; }, false},
    };
    for (const auto& c : cases) {
        GateObj other = base;
        c.change(other);
        EXPECT_EQ(other == base, c.equal) << c.what;
    }

    // Canonically equivalent texts are equal: é precomposed and e + U+0301.
    GateObj pre = base, dec = base;
    // The two spellings take 5 and 6 bytes, so a plain byte comparison would call them different.
    pre.name = "caf\xC3\xA9";
    dec.name = "cafe\xCC\x81";
    EXPECT_TRUE(pre == dec);
    GateObj::LastAxes a(1, 2, "caf\xC3\xA9"), b(1, 2, "cafe\xCC\x81");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == GateObj::LastAxes(1, std::nullopt, "caf\xC3\xA9"));
}

TEST(GateGeom, EqualityOfNaNAndUnset) {
    GateGeom a, b;
    EXPECT_TRUE(a == b);  // both unset
    a.x0 = kNaN;
    b.x0 = kNaN;
    // Both fields are set and hold the same NaN, yet the geometries differ. A geometry with a NaN
    // in it is therefore unequal even to its own copy.
    EXPECT_FALSE(a == b);
    b.x0.reset();
    EXPECT_FALSE(a == b);

    GateGeom e = ellipseWithChannelSpace(), f = ellipseWithChannelSpace();
    EXPECT_TRUE(e == f);
    // The scale stays set on both sides, so equality has to compare the members inside it and not
    // just whether it is present.
    f.gateChY->neg = 0.5;
    EXPECT_FALSE(e == f);
    f = e;
    f.poly = std::vector<std::vector<double>>{};
    EXPECT_FALSE(e == f);  // an empty polygon is not an unset one
    f = e;
    // Texts are not trimmed before they are compared.
    f.space = "disp ";
    EXPECT_FALSE(e == f);
}

// Of the 16 fields the sample sets, eight must go and eight must stay. The space text stays too,
// although the channel-space values beside it are removed.
TEST(GateGeom, ClearChannelSpaceKeepsDisplayGeometryAndBisector) {
    GateGeom g = ellipseWithChannelSpace();
    g.clearChannelSpace();
    EXPECT_EQ(g.cx, 1);
    EXPECT_EQ(g.cy, 2);
    EXPECT_EQ(g.rx, 3);
    EXPECT_EQ(g.ry, 4);
    EXPECT_EQ(g.angle, 0.5);
    EXPECT_EQ(g.space, "disp");
    EXPECT_EQ(g.c, 7);
    EXPECT_EQ(g.side, "hi");
    // The list works because these six members have the same type, so one pointer-to-member type
    // fits them all. The two scales have another type and need their own checks.
    for (auto f : {&GateGeom::gateRes, &GateGeom::chCx, &GateGeom::chCy, &GateGeom::chRx, &GateGeom::chRy,
                   &GateGeom::chAngle})
        EXPECT_FALSE(g.*f);
    EXPECT_FALSE(g.gateChX);
    EXPECT_FALSE(g.gateChY);
}

// ---- geometry reader and object ------------------------------------------------

TEST(GateGeom, FromJSONAbsentOrNotAnObjectIsEmpty) {
    // A null pointer stands for an absent geometry and gives the same empty result as a value of
    // the wrong type. An array is not searched for an object inside it, so the x0 in [{"x0":1}] is
    // ignored.
    EXPECT_TRUE(GateGeom::fromJSON(nullptr) == GateGeom{});
    for (const char* text : {"null", "1", "\"x\"", "[]", "[{\"x0\":1}]", "true"}) {
        JSONValue v = parseJSON(text);
        EXPECT_TRUE(GateGeom::fromJSON(&v) == GateGeom{}) << text;
    }
}

TEST(GateGeom, NumbersAreReadLenientlyAndNonFiniteTextCountsAsUnset) {
    struct Case {
        const char* json;
        std::optional<double> x0;
    };
    // Booleans read as 1 and 0, and texts may use exponents or hexadecimal: "-0x1p4" is -(1 * 2^4)
    // = -16. "1e400" is beyond the range of a double, so it counts as unset just like "inf". A
    // leading space makes the whole text unusable.
    const Case cases[] = {
        {"1.5", 1.5},           {"\"1e3\"", 1000},     {"true", 1},           {"false", 0},
        {"\"-0x1p4\"", -16},    {"\"nan\"", {}},       {"\"NaN\"", {}},       {"\"inf\"", {}},
        {"\"-Infinity\"", {}},  {"\"1e400\"", {}},     {"\"-1e400\"", {}},    {"\"0x1p99999\"", {}},
        {"\" 1\"", {}},         {"\"\"", {}},          {"null", {}},          {"[1]", {}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        // The same value goes into a display field and a channel-space field, so both are held to
        // the same rules.
        const std::string text = std::string("{\"x0\":") + c.json + ",\"chAngle\":" + c.json + "}";
        JSONValue v = parseJSON(text);
        GateGeom g = GateGeom::fromJSON(&v);
        EXPECT_EQ(g.x0, c.x0) << text;
        EXPECT_EQ(g.chAngle, c.x0) << text;
    }
}

TEST(GateGeom, PolygonPoints) {
    struct Case {
        const char* poly;
        std::optional<std::vector<std::vector<double>>> expected;
    };
    using Pts = std::vector<std::vector<double>>;
    // In the first row [4] has fewer than two items and is skipped, while [true,"5"] becomes {1,
    // 5}. An unusable item reads as 0 instead of being dropped, which keeps the others in place:
    // ["-inf",2] gives {0, 2}, with 2 still second. An array without a usable point gives a set
    // but empty polygon, whereas a value that is not an array leaves poly unset.
    const Case cases[] = {
        // The example of the file format: extra numbers dropped, short points
        // and non-arrays skipped, items without a number read as 0.
        {R"([[1,2,3],[4],"x",[true,"5"]])", Pts{{1, 2}, {1, 5}}},
        {"[]", Pts{}},
        {R"([[],[1],{}])", Pts{}},
        {R"([["nan","1e400"],[null,{}]])", Pts{{0, 0}, {0, 0}}},
        {R"([["-inf",2]])", Pts{{0, 2}}},
        {"\"[[1,2]]\"", std::nullopt},
        {"{}", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        JSONValue v = parseJSON(std::string("{\"poly\":") + c.poly + "}");
        EXPECT_EQ(GateGeom::fromJSON(&v).poly, c.expected) << c.poly;
    }
}

TEST(GateGeom, TextsAndChannelScales) {
    JSONValue v = parseJSON(R"({"space":"disp","side":5,
        "gateChX":{"kind":"log","decades":"4","offset":true,"maxRange":"inf"},
        "gateChY":{"kind":3}})");
    GateGeom g = GateGeom::fromJSON(&v);
    EXPECT_EQ(g.space, "disp");
    // The number 5 is not turned into a text.
    EXPECT_FALSE(g.side);
    ASSERT_TRUE(g.gateChX);
    EXPECT_EQ(g.gateChX->kind, "log");
    EXPECT_EQ(g.gateChX->decades, 4);
    EXPECT_EQ(g.gateChX->offset, 1);
    EXPECT_EQ(g.gateChX->maxRange, 1048576);  // a non-finite text is missing, never stored
    // Without a text kind the whole scale is dropped. A bad number inside a scale with a valid
    // kind costs only that number, as maxRange shows.
    EXPECT_FALSE(g.gateChY);
}

TEST(GateGeom, ObjectHoldsOnlySetFieldsAndReadsBack) {
    EXPECT_TRUE(GateGeom{}.jsonObject().empty());

    GateGeom g = ellipseWithChannelSpace();
    g.x0 = -1e12;
    g.x1 = 1e12;
    g.y0 = 0;
    g.y1 = 5.25;
    g.poly = std::vector<std::vector<double>>{{1, 2}, {3.5, -4}};
    const JSONObject obj = g.jsonObject();
    // The sample's 16 fields plus x0, x1, y0, y1 and poly make 21, so a field the writer leaves
    // out shows up in this count.
    EXPECT_EQ(obj.size(), 21u);
    EXPECT_TRUE(obj.find("gateChX")->isObject());
    // The object goes through text and back, so the numbers have to survive printing and parsing
    // before the final comparison.
    JSONValue back = parseJSON(writeJSON(JSONValue(obj)));
    EXPECT_TRUE(GateGeom::fromJSON(&back) == g);

    GateGeom only;
    only.c = 1500;
    const JSONObject o = only.jsonObject();
    // The size is asserted first because the next line dereferences what find returns.
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(*o.find("c")->ifNumber(), 1500);
}

// ---- gate reader ---------------------------------------------------------------

TEST(GateObjFromJSON, RejectsWhatIsNotAGate) {
    // An id alone does not make a gate, and a list around a text is not unwrapped to find a type.
    for (const char* text : {"null", "\"rect\"", "[]", "{}", R"({"id":"g1"})", R"({"type":3})", R"({"type":null})",
                             R"({"type":["rect"]})"})
        EXPECT_FALSE(readGate(text)) << text;
    EXPECT_TRUE(readGate(R"({"type":""})"));  // any text is a type
    EXPECT_EQ(readGate(R"({"type":"hexagon"})")->type, "hexagon");
}

TEST(GateObjFromJSON, IdAndType) {
    EXPECT_EQ(readGate(R"({"type":"rect"})", "g5")->id, "g5");
    EXPECT_EQ(readGate(R"({"type":"rect","id":"g9"})", "g5")->id, "g9");
    // A numeric id is ignored, so the key wins as if no id were there.
    EXPECT_EQ(readGate(R"({"type":"rect","id":9})", "g5")->id, "g5");

    // A rect with a text quadId is retyped as quad. A numeric quadId is ignored, which leaves a
    // plain rect, and a poly keeps its type whatever its quadId.
    auto quarter = readGate(R"({"type":"rect","quadId":"q1"})");
    EXPECT_EQ(quarter->type, "quad");
    EXPECT_EQ(quarter->quadId, "q1");
    EXPECT_FALSE(quarter->quadIdSynthesized);
    EXPECT_EQ(readGate(R"({"type":"rect","quadId":1})")->type, "rect");
    EXPECT_FALSE(readGate(R"({"type":"rect","quadId":1})")->quadId);
    EXPECT_EQ(readGate(R"({"type":"poly","quadId":"q1"})")->type, "poly");
}

// Every integer the reader takes. A value that is not finite or does not fit
// 64 bits must never reach a conversion: it reads as "no value".
TEST(GateObjFromJSON, IntegerFields) {
    struct Case {
        const char* json;
        std::optional<int64_t> value;
    };
    // Fractions are cut towards zero: 2.9 gives 2 and -2.9 gives -2. The limits are not symmetric:
    // 9223372036854775808 is 2^63, one more than int64_t can hold, and reads as no value, while
    // -2^63 is exactly the minimum and is kept. As a double the largest int64_t rounds up to 2^63,
    // so the upper bound has to exclude that number.
    const Case cases[] = {
        {"3", 3},
        {"\"3\"", 3},
        {"true", 1},
        {"false", 0},
        {"2.9", 2},
        {"-2.9", -2},
        {"\"12.9\"", 12},
        {"-1", -1},
        {"\"nan\"", {}},
        {"\"inf\"", {}},
        {"\"-inf\"", {}},
        {"\"1e400\"", {}},
        {"1e300", {}},
        {"-1e300", {}},
        {"9223372036854775808", {}},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"\"abc\"", {}},
        {"null", {}},
        {"[]", {}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        const std::string v = c.json;
        // One value is placed in five fields at once, so they cannot drift apart in how they
        // convert it.
        auto g = readGate(R"({"type":"rect","xChan":)" + v + R"(,"yChan":)" + v + R"(,"groupId":)" + v +
                          R"(,"lastAxes":{"x":)" + v + R"(,"y":)" + v + R"(,"type":"pseudo"}})");
        ASSERT_TRUE(g) << v;
        EXPECT_EQ(g->xChan, c.value.value_or(0)) << v;  // missing reads as channel 0
        EXPECT_EQ(g->yChan, c.value) << v;
        EXPECT_EQ(g->groupId, c.value) << v;
        if (c.value) {
            ASSERT_TRUE(g->lastAxes) << v;
            EXPECT_EQ(g->lastAxes->x, *c.value) << v;
            EXPECT_EQ(g->lastAxes->y, c.value) << v;
        } else {
            EXPECT_FALSE(g->lastAxes) << v;  // no x: no remembered view
        }
    }
    auto bare = readGate(R"({"type":"range"})");
    EXPECT_EQ(bare->xChan, 0);
    EXPECT_FALSE(bare->yChan);
    EXPECT_FALSE(bare->groupId);
}

TEST(GateObjFromJSON, SynthesizedBisectorIds) {
    struct Case {
        const char* json;
        const char* quadId;
        bool synthesized;
    };
    // The built id is "bisector:" followed by parentId, xChan and c, parted by slashes: parent g1,
    // channel 3 and c 1500 give bisector:g1/3/1500.0. A missing or non-text parent leaves its
    // place empty, and a missing or non-finite c is written as nil. The side is not part of the
    // id, so the two sides of one cut share it.
    const Case cases[] = {
        {R"({"type":"bisector","parentId":"g1","xChan":3,"geom":{"c":1500,"side":"hi"}})", "bisector:g1/3/1500.0",
         true},
        {R"({"type":"bisector","xChan":3})", "bisector:/3/nil", true},
        {R"({"type":"bisector","xChan":"3","geom":{"c":"0.1"}})", "bisector:/3/0.1", true},
        {R"({"type":"bisector","geom":{"c":"nan"}})", "bisector:/0/nil", true},
        {R"({"type":"bisector","geom":{"c":-0.0}})", "bisector:/0/0.0", true},  // equal numbers, equal texts
        {R"({"type":"bisector","geom":{"c":0}})", "bisector:/0/0.0", true},
        {R"({"type":"bisector","geom":{"c":1e21}})", "bisector:/0/1e+21", true},
        {R"({"type":"bisector","parentId":5,"xChan":-1,"geom":{"c":2.5}})", "bisector:/-1/2.5", true},
        {R"({"type":"bisector","quadId":"b7"})", "b7", false},
    };
    for (const auto& c : cases) {
        auto g = readGate(c.json);
        ASSERT_TRUE(g) << c.json;
        EXPECT_EQ(g->quadId, c.quadId) << c.json;
        EXPECT_EQ(g->quadIdSynthesized, c.synthesized) << c.json;
    }
    // A range gets no id even though it has a c as well.
    EXPECT_FALSE(readGate(R"({"type":"range","geom":{"c":1}})")->quadId);
}

TEST(GateObjFromJSON, UniqueFlag) {
    struct Case {
        const char* json;
        bool unique;
    };
    // Numbers count as true unless they are zero, so -0.5 is true and -0.0 is false. Texts are
    // false whatever they say, even "1", which is stricter than the numeric fields.
    const Case cases[] = {{"true", true},    {"false", false}, {"1", true},        {"-0.5", true},
                          {"0", false},      {"-0.0", false},  {"\"true\"", false}, {"\"1\"", false},
                          {"null", false},   {"[1]", false}};
    for (const auto& c : cases)
        EXPECT_EQ(readGate(std::string(R"({"type":"rect","unique":)") + c.json + "}")->unique, c.unique) << c.json;
    EXPECT_FALSE(readGate(R"({"type":"rect"})")->unique);
}

TEST(GateObjFromJSON, LastAxesNeedsXAndATextType) {
    struct Case {
        const char* json;
        std::optional<GateObj::LastAxes> expected;
    };
    // An unusable y is simply left unset, as "inf" shows, but without a usable x and a text type
    // the whole view is dropped.
    const Case cases[] = {
        {R"({"x":2,"y":3,"type":"pseudo"})", GateObj::LastAxes(2, 3, "pseudo")},
        {R"({"x":"2","type":"hist"})", GateObj::LastAxes(2, std::nullopt, "hist")},
        {R"({"x":2,"y":"inf","type":"hist"})", GateObj::LastAxes(2, std::nullopt, "hist")},
        {R"({"x":2})", std::nullopt},
        {R"({"type":"pseudo"})", std::nullopt},
        {R"({"x":2,"type":5})", std::nullopt},
        {"{}", std::nullopt},
        {"[2,3]", std::nullopt},
        {"\"pseudo\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readGate(std::string(R"({"type":"rect","lastAxes":)") + c.json + "}")->lastAxes, c.expected)
            << c.json;
}

TEST(GateObjFromJSON, TextAndNumberFields) {
    // The text fields take only JSON strings, so the name 7 is left unset. The label offsets also
    // accept numeric texts: "2.5" reads as 2.5, while "1e400" overflows and is left unset.
    auto g = readGate(R"({"type":"poly","parentId":"g0","color":"#A0b0C0","name":7,"linkId":"L1",
                          "annoOffsetX":"2.5","annoOffsetY":"1e400"})");
    EXPECT_EQ(g->parentId, "g0");
    EXPECT_EQ(g->color, "#A0b0C0");  // kept as written; readers of colours normalise
    EXPECT_FALSE(g->name);
    EXPECT_EQ(g->linkId, "L1");
    EXPECT_EQ(g->annoOffsetX, 2.5);
    EXPECT_FALSE(g->annoOffsetY);
}

TEST(GateObjFromJSON, UnrecognisedKeysAreKeptVerbatim) {
    auto g = readGate(R"({"type":"rect","id":"g1","geom":{"x0":1},"note":null,"meta":{"a":[1,{"b":"c"}]},
                          "Type":"x","unique":true})");
    ASSERT_TRUE(g);
    // The three are note, meta and Type. A key whose value is null still counts as present, and
    // nested values are kept whole.
    EXPECT_EQ(g->extra.size(), 3u);
    EXPECT_TRUE(g->extra.find("note")->isNull());
    EXPECT_TRUE(g->extra.find("meta")->equals(parseJSON(R"({"a":[1,{"b":"c"}]})")));
    EXPECT_EQ(*g->extra.find("Type")->ifString(), "x");  // keys match exactly, letter case included
    // A recognised key copied into extra would exist twice, once as a field and once here, and the
    // two could come to disagree.
    for (const char* known : {"id", "type", "geom", "unique"}) EXPECT_FALSE(g->extra.contains(known));
}

}  // namespace
