#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/JSONValue.h"

namespace {

JSONValue parse(const char* text) { return parseJSON(text); }

TEST(JSONValue, KindsAreDistinct) {
    EXPECT_EQ(parse("true").kind(), JSONValue::Kind::Bool);
    EXPECT_EQ(parse("1").kind(), JSONValue::Kind::Number);
    EXPECT_FALSE(parse("true").equals(parse("1")));
    EXPECT_FALSE(parse("[]").equals(parse("{}")));
    EXPECT_TRUE(parse("null").equals(JSONValue()));
}

TEST(JSONValue, LargeIntegersBecomeTheNearestDouble) {
    EXPECT_EQ(*parse("9007199254740993").ifNumber(), 9007199254740992.0);
}

TEST(JSONValue, IntegersMadeInCodeStayIntegers) {
    JSONValue three(int64_t(3));
    EXPECT_TRUE(three.isInteger());
    EXPECT_FALSE(three.isFloat());
    EXPECT_TRUE(three.isNumber());
    EXPECT_EQ(*three.ifNumber(), 3.0);  // still reads as a number
    EXPECT_EQ(three.kind(), JSONValue::Kind::Number);
    EXPECT_TRUE(JSONValue(3.0).isFloat());
    EXPECT_FALSE(JSONValue(3.0).isInteger());
    EXPECT_FALSE(parse("3").isInteger());  // the reader makes floats
    EXPECT_TRUE(three.equals(JSONValue(3.0)));
    // Beyond 2^53 two integers compare, convert and write exactly.
    JSONValue big(int64_t(9007199254740993));
    EXPECT_FALSE(big.equals(JSONValue(int64_t(9007199254740992))));
    EXPECT_EQ(big.intValue(), 9007199254740993);
    EXPECT_EQ(writeJSON(JSONValue::Array{big, three, JSONValue(std::numeric_limits<int64_t>::min())}),
              "[9007199254740993,3,-9223372036854775808]");
    EXPECT_EQ(writeJSON(JSONValue::Array{JSONValue(int64_t(1) << 53)}), writeJSON(JSONValue::Array{JSONValue(9007199254740992.0)}));
}

TEST(JSONValue, IntValue) {
    struct Case {
        JSONValue value;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {JSONValue(-2.7), -2},
        {JSONValue("12.9"), 12},
        {JSONValue(true), 1},
        {JSONValue(false), 0},
        {JSONValue(" 12"), std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue("nan"), std::nullopt},
        {JSONValue("inf"), std::nullopt},
        {JSONValue("1e400"), std::nullopt},
        {JSONValue(1e300), std::nullopt},
        {JSONValue(-9223372036854775808.0), std::numeric_limits<int64_t>::min()},
        {JSONValue(9223372036854775808.0), std::nullopt},
        {JSONValue("0x10"), 16},
        {JSONValue(JSONValue::Array{}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.intValue(), c.expected) << writeJSON(JSONValue::Array{c.value});
}

TEST(JSONValue, BoolAndDoubleValue) {
    EXPECT_EQ(JSONValue(-0.0).boolValue(), false);
    EXPECT_EQ(JSONValue(0.25).boolValue(), true);
    EXPECT_EQ(JSONValue(std::nan("")).boolValue(), true);
    EXPECT_EQ(JSONValue("true").boolValue(), std::nullopt);
    EXPECT_EQ(JSONValue("1e3").doubleValue(), 1000.0);
    EXPECT_EQ(JSONValue("-INFINITY").doubleValue(), std::nullopt);  // never lets a non-finite value in
    EXPECT_EQ(JSONValue(true).doubleValue(), 1.0);
    EXPECT_EQ(JSONValue("x").stringValue(), "x");
    EXPECT_EQ(JSONValue(1.0).stringValue(), std::nullopt);
}

TEST(JSONValue, Member) {
    JSONValue obj = parse(R"({"a":1})");
    ASSERT_NE(obj.member("a"), nullptr);
    EXPECT_EQ(obj.member("b"), nullptr);
    EXPECT_EQ(parse("[1]").member("a"), nullptr);
    EXPECT_EQ(JSONValue(3.0).member("a"), nullptr);
}

TEST(JSONValue, Equality) {
    JSONObject withNaN;
    withNaN.set("x", JSONValue(std::nan("")));
    JSONValue v(withNaN);
    EXPECT_FALSE(v.equals(v));
    EXPECT_TRUE(JSONValue(0.0).equals(JSONValue(-0.0)));
    // Member order does not matter, values do.
    EXPECT_TRUE(parse(R"({"a":1,"b":[true,null]})").equals(parse(R"({"b":[true,null],"a":1})")));
    EXPECT_FALSE(parse(R"({"a":1})").equals(parse(R"({"a":1,"b":2})")));
    EXPECT_FALSE(parse("[1,2]").equals(parse("[2,1]")));
    // Canonically equivalent texts: precomposed and decomposed e-acute.
    EXPECT_TRUE(JSONValue("caf\xC3\xA9").equals(JSONValue("cafe\xCC\x81")));
    EXPECT_FALSE(JSONValue("cafe").equals(JSONValue("caf\xC3\xA9")));
}

TEST(JSONObject, KeepsInsertionOrderAndReplacesInPlace) {
    JSONObject o;
    o.set("b", 1);
    o.set("a", 2);
    o.set("b", 3);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.members()[0].first, "b");
    EXPECT_EQ(*o.members()[0].second.ifNumber(), 3.0);
    EXPECT_TRUE(o.erase("b"));
    EXPECT_FALSE(o.contains("b"));
}

TEST(JSONObject, LargeObjectsStayConsistent) {
    // Past the size where lookups go through the hash index.
    JSONObject o;
    for (int i = 0; i < 1000; ++i) o.set("k" + std::to_string(i), i);
    for (int i = 0; i < 1000; i += 3) o.set("k" + std::to_string(i), -i);
    ASSERT_EQ(o.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        const JSONValue* v = o.find("k" + std::to_string(i));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v->ifNumber(), i % 3 == 0 ? -i : i);
    }
    EXPECT_TRUE(o.erase("k500"));
    EXPECT_EQ(o.find("k500"), nullptr);
    EXPECT_NE(o.find("k999"), nullptr);
    JSONObject copy = o;
    EXPECT_TRUE(jsonObjectEquals(copy, o));
}

// Members added without a search, by add or built in place by emplace, are
// the members set would make, in the same order, and stay found on both
// sides of the size where lookups go through the hash index, with the index
// built before, during and after the adds.
TEST(JSONObject, AddedMembersAreFoundAsSetOnes) {
    for (const bool inPlace : {false, true}) {
        for (const size_t count : {size_t{5}, size_t{31}, size_t{32}, size_t{33}, size_t{300}}) {
            SCOPED_TRACE(std::to_string(count) + (inPlace ? " emplaced" : " added"));
            JSONObject added, set;
            for (size_t i = 0; i < count; ++i) {
                const std::string key = "key" + std::to_string(i);
                if (inPlace)
                    added.emplace(key, static_cast<double>(i));
                else
                    added.add(key, static_cast<double>(i));
                set.set(key, static_cast<double>(i));
                // A lookup half way builds the index of a large object early.
                if (i == count / 2) {
                    EXPECT_NE(added.find("key0"), nullptr);
                }
            }
            EXPECT_TRUE(jsonObjectEquals(added, set));
            ASSERT_EQ(added.size(), count);
            for (size_t i = 0; i < count; ++i) {
                EXPECT_EQ(added.members()[i].first, "key" + std::to_string(i));
                const JSONValue* v = added.find("key" + std::to_string(i));
                ASSERT_NE(v, nullptr) << i;
                EXPECT_EQ(*v->ifNumber(), static_cast<double>(i));
            }
            EXPECT_EQ(added.find("key" + std::to_string(count)), nullptr);
            // Set after add replaces in place.
            added.set("key0", -1.0);
            EXPECT_EQ(added.size(), count);
            EXPECT_EQ(*added.find("key0")->ifNumber(), -1.0);
        }
    }
}

// A value built in place is of the kind add would store: a literal is text
// (not the Boolean its address would convert to), a whole number an integer.
TEST(JSONObject, EmplacedValuesKeepTheirKinds) {
    JSONObject o;
    o.emplace("type", "polygon");
    o.emplace("size", 2);
    o.emplace("w", 0.5);
    o.emplace("closed", true);
    o.emplace("color", std::string("#000000"));
    JSONObject expected;
    expected.add("type", "polygon");
    expected.add("size", 2);
    expected.add("w", 0.5);
    expected.add("closed", true);
    expected.add("color", std::string("#000000"));
    ASSERT_EQ(o.size(), expected.size());
    for (size_t i = 0; i < o.size(); ++i) {
        EXPECT_EQ(o.members()[i].first, expected.members()[i].first);
        EXPECT_EQ(o.members()[i].second.kind(), expected.members()[i].second.kind()) << i;
        EXPECT_TRUE(o.members()[i].second.equals(expected.members()[i].second)) << i;
    }
    EXPECT_TRUE(o.find("type")->isString());
    EXPECT_TRUE(o.find("size")->isInteger());
}

// The same rows as a list of lists of float values, as a reader builds them.
JSONValue listOf(const JSONNumberRows::Rows& rows) {
    JSONValue::Array list;
    for (const std::vector<double>& row : rows) {
        JSONValue::Array values;
        for (double d : row) values.emplace_back(d);
        list.emplace_back(std::move(values));
    }
    return JSONValue(std::move(list));
}

// Number rows are the list they stand for to every reader: written, compared
// and walked as it.
TEST(JSONNumberRows, ReadAndWriteAsTheListTheyHold) {
    using Rows = JSONNumberRows::Rows;
    const std::vector<Rows> cases = {
        Rows{},
        Rows{{1, 2}},
        Rows{{0.1, -3e-7}, {1e300, 2}, {-0.0, 123456789.125}},
        Rows{{}, {1}, {1, 2, 3}},
    };
    for (const JSONNumberRows::Rows& rows : cases) {
        const JSONValue expected = listOf(rows);
        JSONObject o;
        o.add("points", JSONNumberRows(rows));
        const JSONValue& v = *o.find("points");
        ASSERT_NE(v.ifNumberRows(), nullptr);
        EXPECT_EQ(v.kind(), JSONValue::Kind::Array);
        EXPECT_TRUE(v.isArray());
        for (const JSONWriteOptions options : {JSONWriteOptions{}, JSONWriteOptions{true, true}}) {
            JSONObject plain;
            plain.add("points", expected);
            EXPECT_EQ(writeJSON(JSONValue(o), options), writeJSON(JSONValue(plain), options));
        }
        EXPECT_TRUE(v.equals(expected));
        EXPECT_TRUE(expected.equals(v));
        EXPECT_TRUE(v.equals(JSONValue(JSONNumberRows(rows))));
        ASSERT_NE(v.ifArray(), nullptr);
        EXPECT_EQ(v.ifArray()->size(), rows.size());
        // Asked for as values, the rows stay rows.
        EXPECT_NE(v.ifNumberRows(), nullptr);
    }
    EXPECT_FALSE(JSONValue(JSONNumberRows({{1, 2}})).equals(JSONValue(JSONNumberRows({{1, 2.5}}))));
    EXPECT_FALSE(JSONValue(JSONNumberRows({{1, 2}})).equals(parse("[[1,2],[3,4]]")));
    EXPECT_FALSE(JSONValue(JSONNumberRows({{1, 2}})).equals(parse("[[1,\"2\"]]")));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(JSONValue(JSONNumberRows({{nan, 2}})).equals(JSONValue(JSONNumberRows({{nan, 2}}))));
    EXPECT_THROW(writeJSON(JSONValue(JSONNumberRows({{1, std::numeric_limits<double>::infinity()}}))),
                 JSONEncodeError);
}

// A list asked for to be changed becomes that list for good; copies and
// taken rows keep what they held.
TEST(JSONNumberRows, ChangedCopiedAndTaken) {
    JSONValue v(JSONNumberRows({{1, 2}, {3, 4}}));
    const JSONValue copy = v;
    v.ifArray()->emplace_back(JSONValue::Array{5.0, 6.0});
    EXPECT_EQ(v.ifNumberRows(), nullptr);
    EXPECT_EQ(writeJSON(v), "[[1,2],[3,4],[5,6]]");
    ASSERT_NE(copy.ifNumberRows(), nullptr);
    EXPECT_EQ(writeJSON(copy), "[[1,2],[3,4]]");

    JSONValue rows(JSONNumberRows({{1, 2}}));
    rows.ifNumberRows()->rowsToChange().push_back({7, 8});
    EXPECT_EQ(writeJSON(rows), "[[1,2],[7,8]]");
    EXPECT_EQ(std::as_const(rows).ifArray()->size(), 2u);  // built after the change
    rows.ifNumberRows()->rowsToChange().push_back({9, 10});
    EXPECT_EQ(writeJSON(rows), "[[1,2],[7,8],[9,10]]");
    EXPECT_EQ(rows.ifNumberRows()->take(), (JSONNumberRows::Rows{{1, 2}, {7, 8}, {9, 10}}));
    EXPECT_EQ(writeJSON(rows), "[]");
}

// Readers on several threads asking for the values at once all get the one
// list, built once.
TEST(JSONNumberRows, ReadersOnSeveralThreadsShareOneList) {
    JSONNumberRows::Rows rows;
    for (int i = 0; i < 2000; ++i) rows.push_back({double(i), double(-i)});
    const JSONValue v{JSONNumberRows(rows)};
    std::vector<const JSONValue::Array*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = v.ifArray(); });
    for (std::thread& t : threads) t.join();
    for (const JSONValue::Array* list : seen) EXPECT_EQ(list, seen[0]);
    EXPECT_TRUE(seen[0]->back().equals(parse("[1999,-1999]")));
}

}  // namespace
