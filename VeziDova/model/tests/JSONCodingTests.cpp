/*
 * Checks record coding driven by a Fields table that pairs each key with a member, on two records
 * made for the purpose. Text is parsed, decoded into an Outer and encoded again, so results can be
 * compared as text. Keys outside the table go to extra where the record has one and are written
 * ahead of the fields; without it they are dropped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONIO.h"

// Two small records exercising the generic field-table coding.
struct Inner {
    std::optional<double> x;
    std::optional<std::string> name;
};
template <>
struct coding::Fields<Inner> {
    static constexpr auto list = std::make_tuple(coding::field("x", &Inner::x), coding::field("name", &Inner::name));
};

struct Outer {
    std::optional<int64_t> count;
    std::optional<bool> flag;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::vector<Inner>> inners;
    std::optional<Inner> one;
    // Not listed in the Fields table, as it holds the keys that the table does not name.
    JSONObject extra;
};
template <>
struct coding::Fields<Outer> {
    static constexpr auto list =
        std::make_tuple(coding::field("count", &Outer::count), coding::field("flag", &Outer::flag),
                        coding::field("tags", &Outer::tags), coding::field("inners", &Outer::inners),
                        coding::field("one", &Outer::one));
};

namespace {

Outer decodeOuter(const std::string& text) {
    JSONValue v = parseJSON(text);
    Outer o;
    coding::Path path;
    coding::decodeRecord(v, o, path);
    return o;
}

std::string encode(const Outer& o) { return writeJSON(coding::encodeRecord(o)); }

TEST(KeyedCoding, MissingAndNullLeaveFieldsAbsent) {
    Outer o = decodeOuter(R"({"count":null,"tags":[]})");
    EXPECT_FALSE(o.count);
    ASSERT_TRUE(o.tags);
    EXPECT_TRUE(o.tags->empty());
    EXPECT_EQ(encode(o), R"({"tags":[]})");
    EXPECT_EQ(encode(decodeOuter("{}")), "{}");
}

TEST(KeyedCoding, UnknownKeysAreKeptOnlyWhereTheRecordHasExtra) {
    Outer o = decodeOuter(R"({"zoom":2,"one":{"x":1,"junk":true},"nothing":null,"extra":{"a":1}})");
    // The three are zoom, nothing and a key that happens to be called extra, which is stored as a
    // member like the others. An unknown null is kept, unlike the null of a known field.
    EXPECT_EQ(o.extra.size(), 3u);
    EXPECT_TRUE(o.extra.find("nothing")->isNull());
    EXPECT_TRUE(o.extra.contains("extra"));
    std::string text = encode(o);
    EXPECT_EQ(text, R"({"zoom":2,"nothing":null,"extra":{"a":1},"one":{"x":1}})");
}

TEST(KeyedCoding, FieldReplacesExtraOfTheSameName) {
    Outer o;
    o.extra.set("count", "stale");
    o.extra.set("other", 1);
    EXPECT_EQ(encode(o), R"({"count":"stale","other":1})");
    // The field takes over the place of the stale value, so count is written once and still comes
    // first.
    o.count = 5;
    EXPECT_EQ(encode(o), R"({"count":5,"other":1})");
}

TEST(KeyedCoding, WrongTypesFailWithTheKeyPath) {
    struct Case {
        const char* text;
        const char* path;
    };
    // 1.5 is not a whole number, and 1e300 is one but does not fit int64_t. Null is refused as a
    // list element, though it is allowed for a field.
    const Case cases[] = {
        {R"({"count":"3"})", "count"},
        {R"({"count":1.5})", "count"},
        {R"({"count":1e300})", "count"},
        {R"({"flag":1})", "flag"},
        {R"({"tags":["a",null]})", "tags[1]"},
        {R"({"tags":"a"})", "tags"},
        {R"({"inners":[{"x":1},{"x":"2"}]})", "inners[1].x"},
        {R"({"tags":["a","b",[]]})", "tags[2]"},
        {R"({"tags":[],"inners":[{"x":1},{"x":2},{"x":3},{"x":null,"name":4}]})", "inners[3].name"},
        {R"({"one":[]})", "one"},
        {R"([])", ""},
    };
    for (const auto& c : cases) {
        try {
            decodeOuter(c.text);
            ADD_FAILURE() << "decoded " << c.text;
        } catch (const coding::DecodingError& e) {
            EXPECT_EQ(e.path, c.path) << c.text;
        }
    }
}

TEST(KeyedCoding, IntegersAcceptIntegralNumbers) {
    EXPECT_EQ(*decodeOuter(R"({"count":3.0})").count, 3);
    // Numbers are read as doubles, and this one, -(2^53 + 1), has no exact double, so it rounds to
    // -2^53.
    EXPECT_EQ(*decodeOuter(R"({"count":-9007199254740993})").count, -9007199254740992);
}

TEST(KeyedCoding, Equality) {
    Outer a = decodeOuter(R"({"one":{"x":0,"name":"caf\u00e9"},"zoom":[1]})");
    Outer b = decodeOuter(R"({"zoom":[1],"one":{"x":-0.0,"name":"cafe\u0301"}})");
    EXPECT_TRUE(coding::recordEquals(a, b));
    b.one->x = std::nan("");
    EXPECT_FALSE(coding::recordEquals(b, b));
    Outer c = decodeOuter(R"({"one":{"x":0}})");
    EXPECT_FALSE(coding::recordEquals(a, c));
    // Same fields as a, so only the value of zoom inside extra makes the two differ.
    Outer d = decodeOuter(R"({"one":{"x":0,"name":"café"},"zoom":[2]})");
    EXPECT_FALSE(coding::recordEquals(a, d));
}

}  // namespace
