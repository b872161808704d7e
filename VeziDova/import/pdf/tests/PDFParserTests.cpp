// ctest-labels: pdfimport
#include "VeziDova/import/pdf/PDFParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "VeziDova/import/pdf/tests/PDFShow.h"

using pdf_test::show;

namespace {

struct Parsed {
    std::string value;  // "absent" when the parse gave nothing
    size_t position = 0;
};

Parsed parse(std::string_view text, PDFParserOptions options = {}, PDFLengthResolver resolver = {}) {
    PDFLexer lex(PDFBytes::copyOf(text));
    PDFObjectParser parser(lex, std::move(resolver), options);
    const std::optional<PDFObj> o = parser.parseObject();
    return {o ? show(*o) : "absent", lex.position()};
}

struct Case {
    std::string input;
    std::string expected;
    size_t position;
};

void PrintTo(const Case& c, std::ostream* os) { *os << pdf_test::showBytes(c.input); }

class ParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(ParserCases, ValueAndPositionAfterIt) {
    const Case& c = GetParam();
    const Parsed p = parse(c.input);
    EXPECT_EQ(p.value, c.expected) << c.input;
    EXPECT_EQ(p.position, c.position) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, ParserCases,
    ::testing::Values(
        // references and transparent object headers
        Case{"12 0 R", "12 0 R", 6}, Case{"12 0 obj << /A 1 >> endobj", "<<A=1>>", 19}, Case{"1 0 0 RG", "1", 1},
        Case{"5 -3 R", "5", 1}, Case{"99999999999999999999 0 R", "100000000000000000000", 20},
        // numbers
        Case{"-.5", "-0.5", 3}, Case{"+3", "3", 2}, Case{"4.", "4", 2}, Case{"1.2.3", "absent", 0},
        Case{"12abc", "absent", 0}, Case{"1e999", "absent", 0}, Case{"-1e400 ", "absent", 0}, Case{"1e-400", "0", 6},
        Case{"2.5e2", "250", 5},
        // names
        Case{"/A#20B", "/A B", 6}, Case{"/A#2", "/A#2", 4}, Case{"/ x", "/", 1}, Case{"/A#zz", "/A\\x00", 5},
        // literal strings
        Case{"(a(b)c)", "(a(b)c)", 7}, Case{"(\\101)", "(A)", 6}, Case{"(ab\\\ncd)", "(abcd)", 8},
        Case{"(ab\\\r\ncd)", "(abcd)", 9}, Case{"(a\\qb\\\\)", "(aqb\\x5C)", 8}, Case{"(\\0610)", "(10)", 7},
        Case{"(\\777)", "(\\xFF)", 6}, Case{"(abc", "(abc)", 4}, Case{"(ab\\", "(ab)", 4},
        Case{"(a\r\nb)", "(a\\x0D\\x0Ab)", 6},
        // hexadecimal strings
        Case{"<41 42 4>", "(AB@)", 9}, Case{"<4G>", "(@)", 4}, Case{"<", "()", 1}, Case{"<414", "(A@)", 4},
        // arrays
        Case{"[1 2", "absent", 4}, Case{"[/A [1 2] (x)]", "[/A [1 2] (x)]", 14},
        // tokens in arrays that are no objects are passed over, a bare sign is 0
        Case{"[1 ) 2]", "[1 2]", 7}, Case{"[(A) - (B)]", "[(A) 0 (B)]", 11}, Case{"[1 Tj 2 ]", "[1 2]", 9},
        Case{"[(A) [1 2 (B)]", "absent", 14},
        // dictionaries and streams
        Case{"<< /Length 5 >> stream\r\nhello\nendstream", "stream<<Length=5>>(hello)", 39},
        Case{"<< /Length 99 >> stream\r\nhello\nendstream", "stream<<Length=99>>(hello)", 40},
        Case{"<< /Length 5 >>stream\nhello\r\nendstream x", "stream<<Length=5>>(hello)", 38},
        Case{"<< /Length 3 >> stream\nabc", "stream<<Length=3>>()", 23}, Case{"<< /A 1 >>  \n x", "<<A=1>>", 10},
        Case{"<< /A 1 /B >>", "absent", 11},
        // tokens where a key belongs are passed over
        Case{"<< 1 2 >>", "<<>>", 9},
        Case{"<< /BaseFont /Arial,Unicode MS /FirstChar 32 >>", "<<BaseFont=/Arial,Unicode FirstChar=32>>", 47},
        Case{"<< /A 1 ] /B 2 >>", "<<A=1 B=2>>", 17}, Case{"<< /A 1 /A 2 /B 3 >>", "<<A=2 B=3>>", 20},
        Case{"<</A<</B[1]>>>>", "<<A=<<B=[1]>>>>", 15},
        // a value whose digits run into a word keeps the number; the word and
        // what follows it stand where a key belongs
        Case{"<</Rotate 1.Resources 12 0 R/Contents 13 0 R>>", "<<Rotate=1 Contents=13 0 R>>", 46},
        Case{"<< /A 12abc /B 2 >>", "<<A=12 B=2>>", 19}, Case{"<< /A -.5x >>", "<<A=-0.5>>", 13},
        Case{"<< /A 1.2.3 /B 2 >>", "<<A=1.2 B=2>>", 19}, Case{"<< /A 1e999 >>", "<<A=1>>", 14},
        Case{"<</Rotate 0/Resources 12 0 R>>", "<<Rotate=0 Resources=12 0 R>>", 30},
        Case{"<< /A 1 0 Rx >>", "<<A=1>>", 15}, Case{"<< /A x1 /B 2 >>", "absent", 6},
        // a dictionary that never closed ends where its object ends, with
        // what was read; the cursor stays on the keyword that ended it. One
        // that runs to the end of the data is still lost.
        Case{"<< /A 1 x endobj", "<<A=1>>", 10}, Case{"<< /A 1endobj", "<<A=1>>", 7},
        Case{"<< /A 1 /B [2] >~\nendobj", "<<A=1 B=[2]>>", 18}, Case{"<< /A << /B 1\nendobj", "<<A=<<B=1>>>>", 14},
        Case{"<< /A 1 /B 2", "absent", 12},
        // a parenthesis where a key belongs whose string would run past the
        // object's end is passed over alone; one that closes before is a
        // stray string as any other stray token
        Case{"<< /A 1 ( /B 2 >>\nendobj", "<<A=1 B=2>>", 17}, Case{"<< /A 1 (x) /B 2 >>", "<<A=1 B=2>>", 19},
        Case{"<< /G << /S /T\n( /I true >> /R 5 0 R >>\nendobj\n2 0 obj (x) endobj", "<<G=<<S=/T I=true>> R=5 0 R>>",
             39},
        // keywords
        Case{"truex", "absent", 0}, Case{"true]", "true", 4}, Case{"null", "null", 4}, Case{")", "absent", 0},
        Case{"% only a comment", "absent", 16}));

TEST(PDFParser, ContentModeNeverReadsStreamData) {
    PDFParserOptions content;
    content.contentMode = true;
    const Parsed p = parse("<< /Length 3 >> stream\nabc\nendstream", content);
    EXPECT_EQ(p.value, "<<Length=3>>");
    EXPECT_EQ(p.position, 15u);
    // A content stream's dictionary that never closes is no operand.
    for (const char* open : {"<< /A 1", "<< /A 1 endobj", "<< /A ( /B 2 >>"})
        EXPECT_EQ(parse(open, content).value, "absent") << open;
}

TEST(PDFParser, ReferencedLengthGoesThroughTheResolver) {
    const std::string text = "<< /Length 7 0 R >>\nstream\nhello world\nendstream";
    int asked = -1;
    const Parsed p = parse(text, {}, [&](int64_t n) -> std::optional<int64_t> {
        asked = int(n);
        return 5;
    });
    EXPECT_EQ(asked, 7);
    // Five bytes are followed by " world", not by "endstream": the search
    // takes over and finds the real end.
    EXPECT_EQ(p.value, "stream<<Length=7 0 R>>(hello world)");

    const Parsed exact = parse(text, {}, [](int64_t) -> std::optional<int64_t> { return 11; });
    EXPECT_EQ(exact.value, "stream<<Length=7 0 R>>(hello world)");
    const Parsed unresolved = parse(text);
    EXPECT_EQ(unresolved.value, "stream<<Length=7 0 R>>(hello world)");
}

TEST(PDFParser, NestingBeyondTheLimitIsAbsent) {
    auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    EXPECT_NE(parse(nested(32)).value, "absent");
    EXPECT_EQ(parse(nested(33)).value, "absent");
    EXPECT_EQ(parse(std::string(100000, '[')).value, "absent");

    std::string dicts;
    for (int k = 0; k < 33; ++k) dicts += "<< /A ";
    dicts += "1";
    for (int k = 0; k < 33; ++k) dicts += " >>";
    EXPECT_EQ(parse(dicts).value, "absent");

    auto chain = [](int depth) {
        std::string s;
        for (int k = 1; k <= depth; ++k) s += std::to_string(k) + " 0 obj ";
        return s + "(end)";
    };
    EXPECT_EQ(parse(chain(32)).value, "(end)");
    EXPECT_EQ(parse(chain(33)).value, "absent");
    EXPECT_EQ(parse(chain(10000)).value, "absent");

    PDFParserOptions shallow;
    shallow.maxNesting = 2;
    EXPECT_EQ(parse("[[1]]", shallow).value, "[[1]]");
    EXPECT_EQ(parse("[[[1]]]", shallow).value, "absent");
}

TEST(PDFParser, LexerTokensAndKeywords) {
    PDFLexer lex(PDFBytes::copyOf(std::string_view("  %c\n abc\xFF/def  stream")));
    EXPECT_EQ(lex.readToken(), "abc\xEF\xBF\xBD");
    EXPECT_EQ(lex.readToken(), "");  // the slash is a delimiter
    lex.seek(lex.position() + 1);
    EXPECT_EQ(lex.readTokenBytes(), "def");
    lex.skipWhitespaceAndComments();
    EXPECT_TRUE(lex.peekKeyword("stream"));
    EXPECT_FALSE(lex.peekKeyword("streamer"));
    EXPECT_EQ(lex.readTokenBytes(), "stream");
    EXPECT_TRUE(lex.atEnd());
}

TEST(PDFParser, DecimalIntegers) {
    EXPECT_EQ(pdfDecimalInteger("123", false), 123);
    EXPECT_EQ(pdfDecimalInteger("-12", true), -12);
    EXPECT_EQ(pdfDecimalInteger("-12", false), std::nullopt);
    EXPECT_EQ(pdfDecimalInteger("9223372036854775807", false), INT64_MAX);
    EXPECT_EQ(pdfDecimalInteger("9223372036854775808", false), std::nullopt);
    EXPECT_EQ(pdfDecimalInteger("-9223372036854775808", true), INT64_MIN);
    EXPECT_EQ(pdfDecimalInteger("1.0", true), std::nullopt);
    EXPECT_EQ(pdfDecimalInteger("", true), std::nullopt);
    EXPECT_EQ(pdfDecimalInteger("+", true), std::nullopt);
}

TEST(PDFParser, WholeNumbersReadExactlyAndLikeAnyOtherNumber) {
    struct NumberCase {
        const char* text;
        double value;
    };
    // Up to fifteen digits take the short way; beyond, the general
    // conversion rounds to the nearest double.
    for (const NumberCase& c : {NumberCase{"0", 0.0}, NumberCase{"+7", 7.0}, NumberCase{"007", 7.0},
                                NumberCase{"999999999999999", 999999999999999.0},
                                NumberCase{"-123456789012345", -123456789012345.0},
                                NumberCase{"9007199254740993", 9007199254740992.0},
                                NumberCase{"12345678901234567890", 12345678901234567890.0}}) {
        PDFLexer lex(PDFBytes::copyOf(std::string_view(c.text)));
        const std::optional<PDFObj> o = PDFObjectParser(lex).parseObject();
        ASSERT_TRUE(o && o->isNumber()) << c.text;
        EXPECT_EQ(*o->asNumber(), c.value) << c.text;
    }
    PDFLexer negativeZero(PDFBytes::copyOf(std::string_view("-0")));
    const std::optional<PDFObj> zero = PDFObjectParser(negativeZero).parseObject();
    ASSERT_TRUE(zero && zero->isNumber());
    EXPECT_TRUE(std::signbit(*zero->asNumber()));
}

TEST(PDFParser, NamesKeepTheirBytesOrAreRepaired) {
    struct NameCase {
        std::string text;
        std::string name;
        size_t end;
    };
    for (const NameCase& c : {NameCase{"/caf\xC3\xA9 1", "caf\xC3\xA9", 6}, NameCase{"/a\xFF" "b", "a\xEF\xBF\xBD" "b", 4},
                              NameCase{"/A#)B)", "A\x0B", 5}, NameCase{"/Type/Page", "Type", 5}}) {
        PDFLexer lex(PDFBytes::copyOf(c.text));
        const std::optional<PDFObj> o = PDFObjectParser(lex).parseObject();
        ASSERT_TRUE(o && o->isName()) << c.text;
        EXPECT_EQ(*o->asName(), c.name) << c.text;
        EXPECT_EQ(lex.position(), c.end) << c.text;
    }
    // Names made one after another share nothing a caller could see.
    PDFLexer lex(PDFBytes::copyOf(std::string_view("[/Font /Font /Fonts]")));
    const std::optional<PDFObj> list = PDFObjectParser(lex).parseObject();
    ASSERT_TRUE(list && list->isArray());
    EXPECT_EQ(show(*list), "[/Font /Font /Fonts]");
}

TEST(PDFParser, DecimalIntegersAtTheShortWaysEdge) {
    EXPECT_EQ(pdfDecimalInteger("999999999999999999", false), 999999999999999999);
    EXPECT_EQ(pdfDecimalInteger("-999999999999999999", true), -999999999999999999);
    EXPECT_EQ(pdfDecimalInteger("1000000000000000000", false), 1000000000000000000);
    EXPECT_EQ(pdfDecimalInteger("000000000000000000000000042", false), 42);
    EXPECT_EQ(pdfDecimalInteger("-0", true), 0);
}

// The index answers exactly what a plain forward search answers, on data
// with occurrences on both sides of block edges, adjacent ones and none.
TEST(PDFKeywordIndex, AgreesWithAPlainSearch) {
    std::mt19937 rng(7);
    for (size_t size : {0u, 8u, 9u, 4095u, 4096u, 4105u, 20000u}) {
        std::string data(size, 'x');
        for (size_t k = 0; k + 9 <= size; k += 1 + rng() % 3000)
            if (rng() % 2) std::memcpy(data.data() + k, "endstream", 9);
        const PDFBytes bytes = PDFBytes::copyOf(data);
        const PDFKeywordIndex index(bytes.span(), "endstream");
        for (size_t from = 0; from <= size + 2; ++from) {
            const size_t plain = from <= data.size() ? data.find("endstream", from) : std::string::npos;
            const std::optional<size_t> got = index.firstAtOrAfter(from);
            ASSERT_EQ(got.value_or(std::string::npos), plain) << "size " << size << " from " << from;
        }
    }
}

}  // namespace
