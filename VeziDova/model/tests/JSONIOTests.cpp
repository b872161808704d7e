/*
 * Checks how JSON values become text and how text becomes values, including the forms that must be
 * refused. Single rules have fixed expected texts, the string writers are compared with a plain
 * byte-by-byte reference, and random trees go out and back to reach combinations the fixed cases
 * lack. Failures tell where they happened by key path and, in reading, by byte offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"

namespace {

TEST(JSONWriter, CompactFormWithEscapes) {
    JSONObject o;
    o.set("url", "data:image/png;base64,ab/c");
    // A whole double is written without a fraction, while -0.0 keeps its sign. Slashes are
    // escaped, and text outside ASCII is passed through as it is.
    o.set("n", 3.0);
    o.set("f", 0.1);
    o.set("big", 1e21);
    o.set("neg", -0.0);
    o.set("ctl", std::string("a\"b\\c\n\r\t\b\f\x01", 11));
    o.set("jp", "日本");
    o.set("arr", JSONValue::Array{true, JSONValue(), 1.5});
    EXPECT_EQ(writeJSON(JSONValue(o)),
              R"({"url":"data:image\/png;base64,ab\/c","n":3,"f":0.1,"big":1e+21,"neg":-0,)"
              R"("ctl":"a\"b\\c\n\r\t\b\f\u0001","jp":"日本","arr":[true,null,1.5]})");
}

// Each byte that needs an escape, alone or beside another, at every place
// of texts of 1 to 40 characters (the writer looks at sixteen bytes at a
// time, so escapes fall inside a block, on its edges and in the tail),
// written by appendJSONString and by a stream in pieces of 5 bytes, against
// the escape of each byte on its own.
TEST(JSONWriter, EscapesAtEveryPlaceOfAWordAreWrittenAsEachByteAlone) {
    auto reference = [](std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += "\\/"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    // Where char is signed, bytes of UTF-8 text are negative and would pass for
                    // control characters without the cast.
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                        out += hex;
                    } else {
                        out += c;
                    }
            }
        }
        return out + "\"";
    };
    const std::string marks = std::string("\"\\/\n\x01\x1f", 6) + std::string(1, '\0');
    // Bytes next to the marks in value: a space, '!', '#', '.', '0', '[', ']',
    // DEL and bytes of UTF-8 text, none of which takes an escape.
    const std::string fill = "A !#.0[]\x7f\xc3\xa9\xe6\x97\xa5+Z";
    for (size_t length = 1; length <= 40; ++length)
        for (size_t at = 0; at < length; ++at)
            for (const char mark : marks)
                for (const size_t second : {size_t(0), at / 2, length - 1}) {
                    std::string text;
                    // The step of 5 shares no factor with the 16 bytes of fill, so every one of
                    // them is used before any repeats, and adding length moves the starting byte.
                    // For length 1 the index is 1, the space. The result need not be valid UTF-8.
                    for (size_t k = 0; k < length; ++k) text += fill[(k * 5 + length) % fill.size()];
                    text[at] = mark;
                    // With length 10 and the mark at 6, the quote goes to 0, 3 and 9 in turn. When
                    // both places are the same the mark stays, which gives the case of a mark
                    // alone.
                    if (second != at) text[second] = '"';
                    std::string direct;
                    appendJSONString(direct, text);
                    std::string streamed;
                    {
                        JSONStream stream([&](std::string_view piece) { streamed += piece; }, 5);
                        stream.putString(text);
                        // Hands over what the stream still holds, so streamed can be compared only
                        // after it.
                        stream.flush();
                    }
                    const std::string want = reference(text);
                    ASSERT_EQ(direct, want) << "length " << length << " at " << at << " mark " << int(mark);
                    ASSERT_EQ(streamed, want) << "length " << length << " at " << at << " mark " << int(mark);
                }
}

TEST(JSONWriter, NonFiniteFailsAndWritesNothing) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        JSONObject inner;
        inner.set("x", bad);
        JSONObject o;
        o.set("ok", 1);
        o.set("list", JSONValue::Array{1, JSONValue(inner)});
        // The bad number comes after members that could already have been written, so the
        // unchanged prefix shows that a failed write leaves nothing half done in the caller's
        // text.
        std::string out = "prefix";
        try {
            appendJSON(out, JSONValue(o));
            FAIL() << "write succeeded";
        } catch (const JSONEncodeError& e) {
            EXPECT_EQ(e.path, "list[1].x");
        }
        EXPECT_EQ(out, "prefix");
    }
}

TEST(JSONWriter, SortedAndPretty) {
    JSONValue v = parseJSON(R"({"b":1,"a":{"d":[1,2],"c":{}}})");
    // Sorting applies to nested objects too, whereas list elements keep their order.
    EXPECT_EQ(writeJSON(v, {.sortedKeys = true}), R"({"a":{"c":{},"d":[1,2]},"b":1})");
    EXPECT_EQ(writeJSON(v, {.sortedKeys = true, .pretty = true}),
              "{\n  \"a\" : {\n    \"c\" : {},\n    \"d\" : [\n      1,\n      2\n    ]\n  },\n  \"b\" : 1\n}");
}

TEST(JSONParser, RejectsWhatRfc8259Rejects) {
    // Three of the strings fail as UTF-8: the byte ff does not occur in it, c0 af is an overlong
    // form of the slash, and ed a0 80 encodes half of a surrogate pair. 1e400 has valid syntax but
    // is refused because it is too large for a double.
    const char* bad[] = {
        "", " ", "{,}", "[1,]", R"({"a":1,})", "NaN", "Infinity", "-Infinity", "01", "1.", ".5", "+1",
        "'a'", "{a:1}", R"("\x")", "\"tab\tinside\"", "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"",
        "[1 2]", "1 2", "//c\n1", "/*c*/1", "1e400", "-1e400", "tru", "[", "{\"a\"", "{\"a\":}", "\"abc",
        "\"\\u12\"", "[1]]", "-", "1e", "1e+", "0x10",
    };
    for (const char* text : bad) EXPECT_THROW(parseJSON(text), JSONParseError) << text;
}

TEST(JSONParser, AcceptsScalarsAndEdgeForms) {
    EXPECT_EQ(*parseJSON("1").ifNumber(), 1.0);
    EXPECT_EQ(*parseJSON(" \"s\" ").ifString(), "s");
    EXPECT_TRUE(parseJSON("null").isNull());
    EXPECT_TRUE(parseJSON(" [ ] ").isArray());
    // A number too small for a double becomes 0, whereas one too large is an error.
    EXPECT_EQ(*parseJSON("1e-400").ifNumber(), 0.0);
    // Tested by sign bit because -0.0 == 0.0 would hide a lost sign.
    EXPECT_TRUE(std::signbit(*parseJSON("-0").ifNumber()));
    EXPECT_EQ(*parseJSON("-12.5e2").ifNumber(), -1250.0);
    EXPECT_EQ(*parseJSON("123456789012345678").ifNumber(), 123456789012345678.0);
}

TEST(JSONParser, DuplicateKeysKeepTheLaterValue) {
    JSONValue v = parseJSON(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(v.ifObject()->size(), 2u);
    EXPECT_EQ(*v.member("a")->ifNumber(), 3.0);
}

TEST(JSONParser, UnicodeEscapes) {
    // The halves d83d and de00 combine to U+1F600, four bytes in UTF-8. A half without its partner
    // becomes U+FFFD instead of an error, and the character after it is kept.
    EXPECT_EQ(*parseJSON(R"("\ud83d\ude00")").ifString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(*parseJSON(R"("\ud83dx")").ifString(), "\xEF\xBF\xBDx");  // lone high half
    EXPECT_EQ(*parseJSON(R"("\ude00")").ifString(), "\xEF\xBF\xBD");    // lone low half
    // The length is passed because the constructor would otherwise stop at the zero byte.
    EXPECT_EQ(*parseJSON(R"("a\u0000b")").ifString(), std::string("a\0b", 3));
    EXPECT_EQ(*parseJSON(R"("\/\"\\\b\f\n\r\t")").ifString(), "/\"\\\b\f\n\r\t");
}

TEST(JSONParser, DeepNestingIsAnErrorNotACrash) {
    // A parser that recursed without limit would run out of stack here. The nesting limit has to
    // stay at 500 or more, as the balanced text below must still be read, and it has to hold for
    // objects as well as lists.
    std::string deep(200000, '[');
    EXPECT_THROW(parseJSON(deep), JSONParseError);
    std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_NO_THROW(parseJSON(ok));
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_THROW(parseJSON(objects), JSONParseError);
}

TEST(JSONParser, ErrorsNameTheKeyPath) {
    try {
        parseJSON(R"({"a":[1,{"b":tru}]})");
        FAIL();
    } catch (const JSONParseError& e) {
        EXPECT_EQ(e.path, "a[1].b");
        // Offset 13 is the t of tru, where the bad value starts, counted in bytes from 0.
        EXPECT_EQ(e.offset, 13u);
    }
    try {
        parseJSON(R"({"layouts":[{"x":1e999}]})");
        FAIL();
    } catch (const JSONParseError& e) {
        EXPECT_EQ(e.path, "layouts[0].x");
    }
}

TEST(JSONErrors, ReadingWritingAndDecodingFailuresShareTheCommonBase) {
    // One failure each from the parser, the writer and a decoder built on top, so callers can
    // catch a single type and show its description.
    const std::function<void()> failures[] = {
        [] { parseJSON("[1,"); },
        [] { writeJSON(JSONValue(std::nan(""))); },
        [] { RiduCodec::decode("not json"); },
    };
    for (const auto& fail : failures) {
        try {
            fail();
            ADD_FAILURE() << "no error";
        } catch (const base::LocalizedError& e) {
            EXPECT_FALSE(e.description().empty());
            EXPECT_EQ(e.description(), e.what());
        }
    }
}

// Random trees written, read back and written again give equal trees and identical bytes.
JSONValue randomValue(std::mt19937_64& rng, int depth) {
    // Below depth 4 only the four plain kinds are drawn, which ends the recursion: the deepest
    // list or object sits at depth 4 and its members at depth 5.
    std::uniform_int_distribution<int> kind(0, depth > 4 ? 3 : 5);
    switch (kind(rng)) {
        case 0: return JSONValue(rng() % 2 == 0);
        case 1: {
            // Random bits give doubles of very different sizes, not just those of a narrow range.
            // Infinities and NaN are replaced because the writer refuses them.
            uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) d = static_cast<double>(static_cast<int64_t>(bits)) / 7.0;
            return JSONValue(d);
        }
        case 2: {
            std::string s;
            int n = static_cast<int>(rng() % 12);
            for (int i = 0; i < n; ++i) {
                uint32_t pick = static_cast<uint32_t>(rng() % 6);
                const char* parts[] = {"a", "/", "\"", "\x01", "é", "\xF0\x9F\x98\x80"};
                s += parts[pick];
            }
            return JSONValue(s);
        }
        case 3: return JSONValue();
        case 4: {
            JSONValue::Array a;
            int n = static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) a.push_back(randomValue(rng, depth + 1));
            return JSONValue(std::move(a));
        }
        default: {
            JSONObject o;
            int n = static_cast<int>(rng() % 5);
            // With only eight possible keys a name can come up twice; set then replaces the value,
            // so the object may have fewer than n members.
            for (int i = 0; i < n; ++i) o.set("k" + std::to_string(rng() % 8), randomValue(rng, depth + 1));
            return JSONValue(std::move(o));
        }
    }
}

TEST(JSONRoundTrip, RandomTrees) {
    // The fixed seed lets a failure come back on the next run of the same build.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 2000; ++i) {
        JSONValue v = randomValue(rng, 0);
        std::string text = writeJSON(v);
        JSONValue back = parseJSON(text);
        ASSERT_TRUE(back.equals(v)) << text;
        // Needed besides equals, which treats 0.0 and -0.0 as equal and ignores member order; the
        // bytes show both.
        ASSERT_EQ(writeJSON(back), text);
    }
}

TEST(JSONDocument, Validity) {
    EXPECT_TRUE(isValidJSONDocument(parseJSON("{}")));
    EXPECT_TRUE(isValidJSONDocument(parseJSON("[1]")));
    // A document must have an object or a list at its root, and one number that cannot be written
    // makes the whole document invalid.
    EXPECT_FALSE(isValidJSONDocument(parseJSON("1")));
    EXPECT_FALSE(isValidJSONDocument(JSONValue(JSONValue::Array{JSONValue(INFINITY)})));
}

}  // namespace
