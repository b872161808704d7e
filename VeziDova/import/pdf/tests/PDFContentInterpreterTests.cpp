// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<PDFDocument2> emptyDoc() {
    return pdfContentFixture("/MediaBox [0 0 612 792]");
}

struct Content {
    std::shared_ptr<PDFDocument2> doc = emptyDoc();
    VecState state{CGRect(0, 0, 612, 792), 0};
    PDFDict ext, xobj;

    ContentScanner run(const std::string& content) {
        ContentScanner sc(PDFBytes::copyOf(content), state.budget->limits.maxOperands);
        runPDFContentStream(PDFRun{sc, state, *doc, 0, ext, xobj});
        return sc;
    }
};

TEST(PDFContentInterpreter, PathsFollowTheCTM) {
    Content r;
    r.run("1 0 0 1 50 50 cm 0 0 m 10 0 l");
    ASSERT_EQ(r.state.path.size(), 1u);
    EXPECT_EQ(r.state.path[0].points, (std::vector<CGPoint>{{50, 50}, {60, 50}}));
    r.run("S");
    EXPECT_TRUE(r.state.path.empty());
}

// A zero width stays zero in user space: under a large CTM it must not grow
// to half the scale.
TEST(PDFContentInterpreter, LineWidthIsKeptAsGiven) {
    const struct {
        const char* content;
        double want;
    } cases[] = {{"0.2 w", 0.2}, {"2 w", 2}, {"0 w", 0}, {"-3 w", 0}, {"w", 3}, {"/X w", 3}};
    for (const auto& c : cases) {
        Content r;
        r.run("3 w");
        r.run(c.content);
        EXPECT_EQ(r.state.gstate.lineWidth, c.want) << c.content;
    }
    Content r;
    r.run("100 0 0 100 0 0 cm 0 w");
    EXPECT_EQ(r.state.gstate.lineWidth, 0);
}

TEST(PDFContentInterpreter, ColoursAndSpaces) {
    Content r;
    r.run("0 0 0 1 k 1 0 0 0 K");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{0, 0, 0, 1}));
    EXPECT_EQ(r.state.gstate.strokeColor, (RGBAColor{0, 1, 1, 1}));
    r.run("/Nope cs 0.2 0.4 0.6 sc");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{0.2, 0.4, 0.6, 1}));
    r.run("/MyCMYKSpace cs 1 0 0 0 sc");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{0, 1, 1, 1}));
    r.run("/DeviceGray CS 0.25 SC");
    EXPECT_EQ(r.state.gstate.strokeColor, (RGBAColor{0.25, 0.25, 0.25, 1}));
    // A Pattern space chosen through a resource of another name, as
    // Ghostscript writes them, is a pattern space: the name picks the pattern.
    r.state.colorSpaceResources.set("CS0", PDFObj::makeArray({PDFObj::makeName("Pattern")}));
    auto numbers = [](std::initializer_list<double> values) {
        PDFArray a;
        for (double v : values) a.push_back(PDFObj::makeNumber(v));
        return PDFObj::makeArray(std::move(a));
    };
    PDFDict function, shading, pattern;
    function.set("FunctionType", PDFObj::makeNumber(2));
    function.set("Domain", numbers({0, 1}));
    function.set("C0", numbers({1, 0, 0}));
    function.set("C1", numbers({0, 0, 1}));
    function.set("N", PDFObj::makeNumber(1));
    shading.set("ShadingType", PDFObj::makeNumber(2));
    shading.set("ColorSpace", PDFObj::makeName("DeviceRGB"));
    shading.set("Coords", numbers({0, 0, 100, 0}));
    shading.set("Function", PDFObj::makeDict(function));
    pattern.set("PatternType", PDFObj::makeNumber(2));
    pattern.set("Shading", PDFObj::makeDict(shading));
    r.state.patternResources.set("P0", PDFObj::makeDict(pattern));
    r.run("/CS0 cs /P0 scn");
    ASSERT_TRUE(r.state.gstate.fillShading);
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{1, 0, 0, 1}));
    r.run("/CS0 CS /P0 SCN");
    EXPECT_EQ(r.state.gstate.strokeColor, (RGBAColor{1, 0, 0, 1}));
}

TEST(PDFContentInterpreter, DashAndTextState) {
    Content r;
    r.run("[3 -1] 0 d");
    EXPECT_EQ(r.state.gstate.dashPattern, std::vector<double>{3});
    r.run("[0 0] 0 d");
    EXPECT_FALSE(r.state.gstate.dashPattern);
    r.run("[3] 0 d [4] d");  // no phase: the second is passed over
    EXPECT_EQ(r.state.gstate.dashPattern, std::vector<double>{3});
    r.run("[] 0 d");
    EXPECT_FALSE(r.state.gstate.dashPattern);
    r.run("/F1 0.5 Tf");
    EXPECT_EQ(r.state.gstate.textFontSize, 0.5);
    EXPECT_EQ(r.state.gstate.textFontResource, "F1");
    r.run("/F2 Tf");  // no size: the font in force stays
    EXPECT_EQ(r.state.gstate.textFontSize, 0.5);
    EXPECT_EQ(r.state.gstate.textFontResource, "F1");
    r.run("BT 10 TL T*");
    EXPECT_EQ(r.state.gstate.textLineMatrix, (CGAffineTransform{1, 0, 0, 1, 0, -10}));
    r.run("5 -12 TD");
    EXPECT_EQ(r.state.gstate.textLeading, 12);
    r.run("1e400 Tr 3 Tr");
    EXPECT_EQ(r.state.gstate.textRenderMode, 3);
}

// Any finite size other than 0 stands as given (a negative one turns the
// glyphs half round); a size of zero gives 1; an operand that is no finite
// number leaves the size in force (12).
TEST(PDFContentInterpreter, FontSizeKeepsSmallSizes) {
    const struct {
        const char* content;
        double want;
    } cases[] = {{"/F1 0.1 Tf", 0.1}, {"/F1 0.001 Tf", 0.001}, {"/F1 12 Tf", 12}, {"/F1 0 Tf", 1},
                 {"/F1 -4 Tf", -4},   {"/F1 1e400 Tf", 12},    {"/F1 /X Tf", 12}};
    for (const auto& c : cases) {
        Content r;
        r.run(c.content);
        EXPECT_EQ(r.state.gstate.textFontSize, c.want) << c.content;
    }
}

TEST(PDFContentInterpreter, TokensCommentsAndStrayBytes) {
    Content r;
    r.run("% comment\n0 g");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{0, 0, 0, 1}));
    r.run("1 g % trailing comment 0 g");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{1, 1, 1, 1}));
    r.run("0.5 true g");  // true is an operator: it clears the operand, and g without one is passed over
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{1, 1, 1, 1}));
    r.run("0 g");
    r.run("Q ) } ] 0.25 g");
    EXPECT_EQ(r.state.gstate.fillColor, (RGBAColor{0.25, 0.25, 0.25, 1}));
}

// Inline images end at an "EI" token only; unfiltered data is passed over by
// its length first, so "EI" among the samples stays data.
TEST(PDFContentInterpreter, InlineImagesEndAtTheirOwnEI) {
    const struct {
        std::string content;
        double grey;
    } cases[] = {
        {"BI /W 4 /H 1 /CS /G /BPC 8 ID \nEI\n EI 0.5 g", 0.5},
        {"BI /W 2 /H 1 /CS /G /BPC 8 ID xxEI 0.25 g EI 0.75 g", 0.75},
        {"BI /W 9 /H 1 /F /AHx /CS /G ID 0aEIbb EI 0.5 g", 0.5},
        {"BI /W 2 /H 1 /CS /G ID ab", 0},
    };
    for (const auto& c : cases) {
        Content r;
        r.run(c.content);
        EXPECT_EQ(r.state.gstate.fillColor.r, c.grey) << c.content;
    }
}

TEST(PDFContentInterpreter, BudgetEndsTheRun) {
    Content r;
    r.state.budget->limits.maxOperators = 3;
    r.run("0.1 g 0.2 g 0.3 g 0.4 g 0.5 g");
    EXPECT_EQ(r.state.gstate.fillColor.r, 0.3);
    Content deep;
    std::string content;
    for (int k = 0; k < 5000; ++k) content += "q ";
    content += "0.5 g";
    for (int k = 0; k < 5000; ++k) content += " Q";
    deep.run(content);
    EXPECT_EQ(deep.state.gstate.fillColor.a, 0);
    EXPECT_TRUE(deep.state.stack.empty());
}

// The operands the object parser reads from text made of operands only,
// token by token as the scanner did before it read plain numbers itself.
std::vector<PDFObj> parsedOperands(const std::string& text) {
    const PDFBytes bytes = PDFBytes::copyOf(text);
    PDFLexer lexer(bytes, 0);
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser parser(lexer, {}, options);
    std::vector<PDFObj> out;
    for (size_t i = 0; i < text.size();) {
        if (std::string_view(" \n", 2).find(text[i]) != std::string_view::npos) {
            ++i;
            continue;
        }
        lexer.seek(i);
        const auto obj = parser.parseObject();
        if (obj && lexer.position() > i) {
            out.push_back(*obj);
            i = lexer.position();
        } else {
            ++i;
        }
    }
    return out;
}

bool sameOperand(const PDFObj& a, const PDFObj& b) {
    if (a.isNumber() && b.isNumber())
        return std::bit_cast<uint64_t>(*a.asNumber()) == std::bit_cast<uint64_t>(*b.asNumber());
    return a == b;
}

// Plain numbers are read without the object parser; whatever the spelling,
// the operands are bit for bit what the parser reads, references included.
TEST(PDFContentInterpreter, NumbersReadAsTheParserReadsThem) {
    std::vector<std::string> batches = {
        "0 -0 +0 -.5 +.5 .5 5. 1.2.3 . + - -- 1e5 1E-3 12 0 R 3 0 obj 7 1 0 0 1 12 0 4 0",
        "123456789012345 1234567890123456 0.000000000000001 0.0000000000000001 9007199254740993 "
        "000000000000000000001 -999999999999999.5 0.1 0.2 0.3 3.14159265358979 2.718281828459045",
        // Numbers ended by a delimiter rather than by white space.
        "1/A 2(x)3[4 -5]-6<00>+7{8}9)10]11>.5/B 12.25[-.75]",
    };
    // Random spellings around the plain form's bounds: signs, up to 18
    // digits on either side of the point.
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int b = 0; b < 40; ++b) {
        std::string text;
        for (int k = 0; k < 500; ++k) {
            text += std::string_view("+- ", 3).substr(next(3), 1);
            for (uint32_t d = next(10); d > 0; --d) text += char('0' + next(10));
            if (next(2)) text += '.';
            for (uint32_t d = next(10); d > 0; --d) text += char('0' + next(10));
            text += ' ';
        }
        batches.push_back(text);
    }
    size_t numbers = 0;
    for (const auto& text : batches) {
        Content r;
        const auto sc = r.run(text);
        const auto expected = parsedOperands(text);
        ASSERT_EQ(sc.stack.size(), expected.size()) << text;
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_TRUE(sameOperand(sc.stack[k], expected[k])) << text << " operand " << k;
            numbers += expected[k].isNumber();
        }
    }
    EXPECT_GT(numbers, 15'000u);
    Content refs;
    const auto sc = refs.run("12 0 % a comment between\n R 3 0 obj 7");
    ASSERT_EQ(sc.stack.size(), 2u);
    EXPECT_EQ(sc.stack[0].asRef(), (PDFRef{12, 0}));
    EXPECT_EQ(sc.stack[1].asNumber(), 7.0);
}

TEST(PDFContentInterpreter, OperandsAreBounded) {
    Content r;
    r.state.budget->limits.maxOperands = 4;
    std::string content;
    for (int k = 0; k < 100; ++k) content += std::to_string(k) + " ";
    r.run(content + "1 0 0 1 0 0 cm");
    EXPECT_EQ(r.state.gstate.ctm, CGAffineTransform::identity);  // only "0 1 0 0" was left: too few
    r.state.budget->limits.maxOperands = 6;
    r.run(content + "2 0 0 2 5 5 cm");
    EXPECT_EQ(r.state.gstate.ctm, (CGAffineTransform{2, 0, 0, 2, 5, 5}));
    // An array that runs to the end of the data ends the run at once.
    Content open;
    open.run("0.5 g [" + std::string(100000, '[') + " 1 g");
    EXPECT_EQ(open.state.gstate.fillColor.r, 0.5);
}

}  // namespace
