/*
 * Checks the coding of small records with optional fields and the reading of gradients into
 * complete values. Text goes through decode into a record in which missing keys stay absent, and
 * encode writes only what is present, so many tests compare text with text.
 * GradientDefault::resolve then takes a decoded Gradient and gives a ResolvedGradient with
 * defaults, limits and stop order applied. The record itself is not changed by defaults: they
 * appear only in resolve or in a gradient made by newGradient.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VeziDova/model/Gradient.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

using recordtest::decode;
using recordtest::encode;
using recordtest::failurePath;

namespace {

// Both checks are needed: a default value on a member of T would stand on both sides of the
// comparison and pass it, but would show up in the written text.
template <class T>
void expectEmptyObjectRoundTrip() {
    T r = decode<T>("{}");
    EXPECT_TRUE(r == T{});
    EXPECT_EQ(encode(r), "{}");
}

TEST(SmallRecords, EmptyObjectIsAllAbsentAndWritesBackEmpty) {
    expectEmptyObjectRoundTrip<GradientStop>();
    expectEmptyObjectRoundTrip<Gradient>();
    expectEmptyObjectRoundTrip<Gloss>();
    expectEmptyObjectRoundTrip<BezierCmd2>();
    expectEmptyObjectRoundTrip<BezierNode>();
    expectEmptyObjectRoundTrip<RoundRectMeta>();
}

TEST(SmallRecords, CompleteObjectsRoundTrip) {
    recordtest::expectRoundTrip<Gradient>(
        R"({"type":"radial","angle":45,"cx":0.25,"cy":0.75,"fx":0.3,"fy":0.6,"radius":0.9,"aspect":2,)"
        R"("stops":[{"pos":0,"color":"#FF0000","opacity":0.5,"mid":0.3},{"pos":1,"color":"#00f"}]})");
    recordtest::expectRoundTrip<Gloss>(R"({"color":"#fff","sizePt":3,"opacity":80})");
    recordtest::expectRoundTrip<BezierCmd2>(R"({"cmd":"C","x":1,"y":2,"x1":3,"y1":4,"x2":5,"y2":6})");
    // Both keys of each handle are given, since a handle with only one of them is dropped and the
    // text would not come back.
    recordtest::expectRoundTrip<BezierNode>(
        R"({"x":1,"y":2,"mode":"smooth","inX":0,"inY":1.5,"outX":2,"outY":2.5})");
    recordtest::expectRoundTrip<RoundRectMeta>(R"({"x":10,"y":20,"w":100,"h":50,"pct":25})");
}

TEST(SmallRecords, NullLeavesAFieldAbsent) {
    GradientStop s = decode<GradientStop>(R"({"pos":null,"color":"#ff0000"})");
    EXPECT_FALSE(s.pos);
    EXPECT_EQ(s.color, "#ff0000");
    // Null and a missing key become the same state, so a null that was read is not written back.
    EXPECT_EQ(encode(s), R"({"color":"#ff0000"})");
}

TEST(SmallRecords, IntegersReadAsNumbers) {
    GradientStop s = decode<GradientStop>(R"({"pos":1})");
    ASSERT_TRUE(s.pos);
    EXPECT_EQ(*s.pos, 1.0);
}

TEST(SmallRecords, WrongTypesFailWithTheKeyPath) {
    struct Case {
        // Optional on both sides, so that a failure at the root, whose path is the empty text,
        // stays different from having no path at all.
        std::optional<std::string> path;
        std::optional<std::string> expected;
    };
    // The path names the innermost value that failed, with list positions counted from 0: a null
    // as second stop gives stops[1], and text in the first stop's opacity gives stops[0].opacity.
    // Null is allowed for a field but not as a stop.
    const Case cases[] = {
        {failurePath<GradientStop>(R"({"pos":"1"})"), "pos"},
        {failurePath<GradientStop>(R"({"color":1})"), "color"},
        {failurePath<Gradient>(R"({"angle":true})"), "angle"},
        {failurePath<Gradient>(R"({"type":{}})"), "type"},
        {failurePath<Gradient>(R"({"stops":{}})"), "stops"},
        {failurePath<Gradient>(R"({"stops":[{"pos":0},null]})"), "stops[1]"},
        {failurePath<Gradient>(R"({"stops":[{"opacity":"1"}]})"), "stops[0].opacity"},
        {failurePath<Gloss>(R"({"sizePt":"4"})"), "sizePt"},
        {failurePath<BezierCmd2>(R"({"cmd":1})"), "cmd"},
        {failurePath<RoundRectMeta>(R"({"pct":[]})"), "pct"},
        // A lone handle key is still type-checked even though its value is dropped.
        {failurePath<BezierNode>(R"({"inX":"5"})"), "inX"},
        {failurePath<BezierNode>(R"({"outY":false})"), "outY"},
        {failurePath<BezierNode>(R"([1,2])"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST(SmallRecords, NonFiniteNumbersNeverEnter) {
    // The infinity is put into the tree by hand because the parser already refuses numbers too
    // large for a double; only this way does the check in the record decoder get reached.
    JSONObject obj;
    obj.set("angle", JSONValue(std::numeric_limits<double>::infinity()));
    JSONValue v(std::move(obj));
    coding::Path path;
    Gradient g;
    EXPECT_THROW(coding::Codec<Gradient>::decode(v, g, path), coding::DecodingError);

    // Assigning to the field goes past the decoder, so the writer has to refuse the value itself.
    Gradient bad;
    bad.angle = std::nan("");
    EXPECT_THROW(encode(bad), JSONEncodeError);
}

TEST(SmallRecords, UnknownKeysAreDropped) {
    // One unknown key sits in the gradient and one in a stop, as each level drops its own.
    Gradient g = decode<Gradient>(R"({"type":"linear","shine":3,"stops":[{"pos":0,"extra":1}]})");
    EXPECT_EQ(encode(g), R"({"type":"linear","stops":[{"pos":0}]})");
}

// An empty list and a missing one are different records and write different text, although resolve
// gives the default pair of stops for both.
TEST(SmallRecords, EmptyStopsStayPresent) {
    Gradient withEmpty = decode<Gradient>(R"({"stops":[]})");
    ASSERT_TRUE(withEmpty.stops);
    EXPECT_TRUE(withEmpty.stops->empty());
    EXPECT_EQ(encode(withEmpty), R"({"stops":[]})");
    Gradient without = decode<Gradient>(R"({"type":"radial"})");
    EXPECT_FALSE(without.stops);
    EXPECT_FALSE(withEmpty == without);
}

TEST(BezierNodeCoding, HandlesNeedBothKeys) {
    // With inX but no inY there is no point to store, so the 5 is lost on writing.
    BezierNode n = decode<BezierNode>(R"({"x":1,"y":2,"inX":5})");
    EXPECT_FALSE(n.inCtrl);
    EXPECT_EQ(encode(n), R"({"x":1,"y":2})");

    // A null inY counts as missing and drops the in handle, while the complete out handle beside
    // it is kept as x, then y.
    BezierNode m = decode<BezierNode>(R"({"inX":5,"inY":null,"outX":7,"outY":8})");
    EXPECT_FALSE(m.inCtrl);
    ASSERT_TRUE(m.outCtrl);
    EXPECT_EQ(*m.outCtrl, (std::vector<double>{7, 8}));
}

// A handle is a vector of free length in memory but two keys in text: {1, 2, 3} writes 1 and 2 and
// loses the 3, and a vector with fewer than two numbers writes neither key.
TEST(BezierNodeCoding, OnlyTheFirstTwoNumbersOfAHandleAreWritten) {
    struct Case {
        std::optional<std::vector<double>> inCtrl;
        std::optional<std::vector<double>> outCtrl;
        const char* expected;
    };
    const Case cases[] = {
        {std::vector<double>{1, 2, 3}, std::nullopt, R"({"inX":1,"inY":2})"},
        {std::nullopt, std::vector<double>{4}, R"({})"},
        {std::vector<double>{}, std::vector<double>{5, 6}, R"({"outX":5,"outY":6})"},
    };
    for (const auto& c : cases) {
        BezierNode n;
        n.inCtrl = c.inCtrl;
        n.outCtrl = c.outCtrl;
        EXPECT_EQ(encode(n), c.expected);
    }
}

TEST(SmallRecords, EqualityIsExact) {
    // The records differ although resolve would read a mid of 0.5 from both: equality looks at
    // what is stored, not at what a default would make of it.
    Gradient a = decode<Gradient>(R"({"stops":[{"pos":0,"mid":0.5}]})");
    Gradient b = decode<Gradient>(R"({"stops":[{"pos":0}]})");
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == a);

    // Numbers compare as doubles do, so a copy holding NaN is unequal to its source, while 0.0 and
    // -0.0 are equal.
    GradientStop nan1{std::nan(""), "#fff", std::nullopt, std::nullopt};
    GradientStop nan2 = nan1;
    EXPECT_FALSE(nan1 == nan2);
    GradientStop zero, negZero;
    zero.pos = 0.0;
    negZero.pos = -0.0;
    EXPECT_TRUE(zero == negZero);

    // Canonically equivalent colour names are equal; the case of hex digits is not ignored.
    auto gloss = [](const char* color) { return Gloss{color, std::nullopt, std::nullopt}; };
    EXPECT_TRUE(gloss("caf\u00e9") == gloss("cafe\u0301"));
    EXPECT_FALSE(gloss("#FFF") == gloss("#fff"));

    BezierNode n1{1.0, 2.0, "free", std::vector<double>{0, 0}, std::nullopt};
    BezierNode n2 = n1;
    EXPECT_TRUE(n1 == n2);
    // The whole vector counts: {0, 0, 1} differs from {0, 0} even though both would be written as
    // the same two keys.
    n2.inCtrl->push_back(1);
    EXPECT_FALSE(n1 == n2);
}

// The same values are spelled out again in the texts and tables below, so a changed constant has
// to be changed there as well.
TEST(GradientDefaults, Constants) {
    EXPECT_EQ(GradientDefault::startColor, "#ffffff");
    EXPECT_EQ(GradientDefault::endColor, "#1565c0");
    EXPECT_EQ(GradientDefault::angle, 90.0);
    EXPECT_EQ(GradientDefault::radius, 0.75);
}

TEST(GradientDefaults, NewGradientHasEveryFieldPresent) {
    Gradient g = GradientDefault::newGradient();
    EXPECT_EQ(encode(g),
              R"({"type":"linear","angle":90,"cx":0.5,"cy":0.5,"fx":0.5,"fy":0.5,"radius":0.75,"aspect":1,)"
              R"("stops":[{"pos":0,"color":"#ffffff","opacity":1,"mid":0.5},)"
              R"({"pos":1,"color":"#1565c0","opacity":1,"mid":0.5}]})");
    // A known type is taken over, and one that is not known falls back to linear instead of being
    // stored.
    EXPECT_EQ(GradientDefault::newGradient("radial").type, "radial");
    EXPECT_EQ(GradientDefault::newGradient("conic").type, "linear");
}

TEST(GradientReading, TypeAngleCentreRadiusAspect) {
    struct Case {
        const char* json;
        bool radial;
        double angle, cx, cy, fx, fy, radius, aspect;
    };
    // Type is matched exactly, so "Radial" is not radial. Centre and focus are clamped to 0..1: cx
    // 1.5 becomes 1 and cy -2 becomes 0, and an absent focus follows to (1, 0). Radius and aspect
    // are treated differently: 0 or a negative value is replaced by the default, not clamped, and
    // a radius of 2 passes unchanged.
    const Case cases[] = {
        {R"({})", false, 90, 0.5, 0.5, 0.5, 0.5, 0.75, 1},
        {R"({"type":"Radial"})", false, 90, 0.5, 0.5, 0.5, 0.5, 0.75, 1},
        {R"({"type":"radial","angle":0})", true, 0, 0.5, 0.5, 0.5, 0.5, 0.75, 1},
        // The focus defaults to the clamped centre.
        {R"({"cx":1.5,"cy":-2})", false, 90, 1, 0, 1, 0, 0.75, 1},
        {R"({"cx":0.2,"fx":-1,"fy":3})", false, 90, 0.2, 0.5, 0, 1, 0.75, 1},
        {R"({"radius":0,"aspect":-1})", false, 90, 0.5, 0.5, 0.5, 0.5, 0.75, 1},
        {R"({"radius":2,"aspect":0.5})", false, 90, 0.5, 0.5, 0.5, 0.5, 2, 0.5},
    };
    for (const auto& c : cases) {
        ResolvedGradient r = GradientDefault::resolve(decode<Gradient>(c.json));
        EXPECT_EQ(r.radial, c.radial) << c.json;
        EXPECT_EQ(r.angle, c.angle) << c.json;
        EXPECT_EQ(r.cx, c.cx) << c.json;
        EXPECT_EQ(r.cy, c.cy) << c.json;
        EXPECT_EQ(r.fx, c.fx) << c.json;
        EXPECT_EQ(r.fy, c.fy) << c.json;
        EXPECT_EQ(r.radius, c.radius) << c.json;
        EXPECT_EQ(r.aspect, c.aspect) << c.json;
    }
}

TEST(GradientReading, StopsAreDefaultedClampedAndStablySorted) {
    // The positions read as 0.8, 0 (absent), 0.8 and 0 (clamped from -3). Sorting by position
    // gives the second, fourth, first and third stop; the two pairs at equal positions keep their
    // order in the text. Opacity 2 is clamped to 1 and mid -1 to 0.
    ResolvedGradient r = GradientDefault::resolve(decode<Gradient>(
        R"({"stops":[{"pos":0.8,"color":"#111111"},{"color":"#222222","opacity":2,"mid":-1},)"
        R"({"pos":0.8,"color":"#333333"},{"pos":-3}]})"));
    // Has to end the test on a wrong size, because the lines after it index the list.
    ASSERT_EQ(r.stops.size(), 4u);
    EXPECT_EQ(r.stops[0].color, "#222222");
    EXPECT_EQ(r.stops[0].opacity, 1.0);
    EXPECT_EQ(r.stops[0].mid, 0.0);
    EXPECT_EQ(r.stops[1].color, "#000000");  // pos -3 clamped to 0, after the stop that came first
    EXPECT_EQ(r.stops[1].pos, 0.0);
    EXPECT_EQ(r.stops[2].color, "#111111");
    EXPECT_EQ(r.stops[3].color, "#333333");
    EXPECT_EQ(r.stops[3].mid, 0.5);
}

TEST(GradientReading, FewerThanTwoStopsGiveTheDefaultPair) {
    // A single stop is not completed with a second one but replaced: #abcdef at 0.3 does not
    // appear in the result.
    for (const char* json : {R"({})", R"({"stops":[]})", R"({"stops":[{"pos":0.3,"color":"#abcdef"}]})"}) {
        ResolvedGradient r = GradientDefault::resolve(decode<Gradient>(json));
        ASSERT_EQ(r.stops.size(), 2u) << json;
        EXPECT_EQ(r.stops[0].color, "#ffffff");
        EXPECT_EQ(r.stops[0].pos, 0.0);
        EXPECT_EQ(r.stops[1].color, "#1565c0");
        EXPECT_EQ(r.stops[1].pos, 1.0);
        EXPECT_EQ(r.stops[1].opacity, 1.0);
        EXPECT_EQ(r.stops[1].mid, 0.5);
    }
}

}  // namespace
