// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunction4.h"
#include "VeziDova/import/pdf/PDFFunctions.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Values = std::optional<std::vector<double>>;

// Inputs go on the stack in order, so the last one is on top: in "{ 1 2 index }" with {7, 8} the
// stack is 7 8 1 once index has taken its 2, and two below the top lies 7. The result is nullopt
// when the program fails or cannot fill the outputs asked for.
Values calc(const std::string& program, std::vector<double> inputs, int outputs = 1) {
    return PDFFunction4::evaluate(program, inputs, outputs);
}

TEST(PDFFunction4, Programs) {
    // Each row compares exactly, which works because the wanted values are whole numbers or 0.5.
    // When the stack holds more than the outputs asked for, the top ones are returned in stack
    // order, so 1 2 3 with two outputs gives {2, 3}. Truth values come back as numbers: 0 0 ne
    // gives 0, and not swaps 0 and 1 but flips the bits of other integers, so 5 becomes -6. Shifts
    // past the integer's width still have a defined result: 1 by 65 is 0, and -8 by -70 keeps its
    // sign and ends at -1.
    const struct {
        const char* program;
        std::vector<double> inputs;
        int outputs;
        Values want;
    } cases[] = {
        {"{ 2 mul }", {0.25}, 1, std::vector<double>{0.5}},
        {"2 mul", {0.25}, 1, std::vector<double>{0.5}},
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.7}, 1, std::vector<double>{1}},
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.3}, 1, std::vector<double>{0}},
        {"{ 2 mul } 7 add junk", {1}, 1, std::vector<double>{2}},
        {"{ ADD }", {1, 2}, 1, std::vector<double>{3}},
        {"{ 0 div }", {1}, 1, std::nullopt},
        {"{ 7 -2 idiv }", {}, 1, std::vector<double>{-3}},
        {"{ -7 2 mod }", {}, 1, std::vector<double>{-1}},
        {"{ 0 1 atan }", {}, 1, std::vector<double>{0}},
        {"{ -1 0 atan }", {}, 1, std::vector<double>{270}},
        {"{ 0 0 roll }", {1}, 1, std::nullopt},
        {"{ 0 copy }", {4}, 1, std::vector<double>{4}},
        {"{ cvr }", {}, 0, std::nullopt},  // no failure, but no output asked
        {"{ 1 2 3 }", {}, 2, std::vector<double>{2, 3}},
        {"{ { 1 } }", {}, 1, std::nullopt},
        {"{ 1 2 3 3 1 roll }", {}, 3, std::vector<double>{3, 1, 2}},
        {"{ 1 2 3 3 -1 roll }", {}, 3, std::vector<double>{2, 3, 1}},
        {"{ -2.5 round }", {}, 1, std::vector<double>{-3}},
        {"{ 1 65 bitshift }", {}, 1, std::vector<double>{0}},
        {"{ -8 -70 bitshift }", {}, 1, std::vector<double>{-1}},
        {"{ 5 not 1 not 0 not }", {}, 3, std::vector<double>{-6, 0, 1}},
        {"{ 1e300 1e300 mul cvi 1 and }", {}, 1, std::nullopt},  // no 64-bit integer
        {"{ 16#FF }", {}, 1, std::nullopt},
        {"%c\r{ 1 }", {5}, 1, std::vector<double>{5}},  // the comment runs to the end
        {"{ 1 2 index }", {7, 8}, 1, std::vector<double>{7}},
        {"{ 0 0 ne }", {}, 1, std::vector<double>{0}},
    };
    for (const auto& c : cases) EXPECT_EQ(calc(c.program, c.inputs, c.outputs), c.want) << c.program;
    // Here cvr succeeds on an empty stack, but one output is asked for and none is there, so the
    // result is nullopt. The next call pushes a 1 after it and so has its value.
    EXPECT_EQ(calc("{ cvr }", {}, 1), std::nullopt);
    EXPECT_EQ(calc("{ cvr 1 }", {}, 1), std::vector<double>{1});
}

TEST(PDFFunction4, BoundsEndHostilePrograms) {
    std::string tokens100000;
    for (int i = 0; i < 100000; ++i) tokens100000 += "cvr ";
    // Exactly 100000 tokens still run, and one more gives no result. cvr leaves the 2 as it is, so
    // the token count alone decides between these two calls.
    EXPECT_EQ(calc(tokens100000, {2}, 1), std::vector<double>{2});
    EXPECT_EQ(calc(tokens100000 + "cvr", {2}, 1), std::nullopt);
    // A doubling copy stops at the stack bound instead of growing without end.
    EXPECT_EQ(calc("{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy }", {}, 1),
              std::vector<double>{1});
    // Every copy here doubles the stack: 1 copy makes 2 values, 2 copy makes 4, and 256 copy makes
    // 512, which the call above still allows. 512 copy would need 1024 and ends the program.
    EXPECT_EQ(calc("{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy 512 copy }", {}, 1),
              std::nullopt);
    EXPECT_EQ(calc(std::string(150, '{') + " 1 ", {}, 1), std::nullopt);
    std::string nested = "2";
    // Each round wraps the program in one more block that runs because its condition, the number
    // 1, counts as true. Fifty levels must still reach the innermost 2, so a nesting bound may not
    // be set lower than that.
    for (int i = 0; i < 50; ++i) nested = "1 { " + nested + " } if";
    EXPECT_EQ(calc(nested, {}, 1), std::vector<double>{2});
}

std::shared_ptr<PDFDocument2> docWith(const std::vector<std::pair<std::string, std::string>>& streams,
                                      const std::vector<std::string>& objects) {
    return pdfContentFixture("/MediaBox [0 0 10 10]", streams, objects);
}

// Objects 1-3 are the page tree; the test's streams follow from 4, then its objects.
PDFObj ref(int64_t n) { return PDFObj::makeRef(n, 0); }

// The size check has to come before the loop, which indexes got by want's length. A failed ASSERT
// leaves only this helper, so the calling test goes on to its next check.
void expectNear(const Values& got, std::vector<double> want) {
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*got)[i], want[i], 1e-9) << i;
}

TEST(PDFFunctions, ExponentialAndStitching) {
    auto doc = docWith({}, {
                               "<< /FunctionType 2 /Domain [0 2] /C0 [0] /C1 [1] /N 1 >>",               // 4
                               "<< /FunctionType 2 /C0 [0] /C1 [2] /N 0.5 >>",                           // 5
                               "<< /FunctionType 2 /C0 [0 0 0] /C1 [1] /N 1 >>",                         // 6
                               "<< /FunctionType 2 /C0 [] /C1 [] >>",                                    // 7
                               "<< /FunctionType 3 /Functions [8 0 R] >>",                                // 8
                               "<< /FunctionType 2 /Domain [0 2] /C0 [1] /C1 [2] /N 2 >>",               // 9
                               "<< /FunctionType 2 /Domain [-1 1] /C0 [0] /C1 [1] /N 0.5 >>",            // 10
                           });
    ASSERT_TRUE(doc);
    // The exponent acts on the input as given, y = C0 + x^N (C1 - C0); the
    // Domain only bounds x (before, x was scaled into 0...1 first).
    expectNear(readPDFFunction(*doc, ref(4), 1), {1});
    // The input 3 is cut to the Domain's upper end 2, and with N 1 that is also the result.
    expectNear(readPDFFunction(*doc, ref(4), 3), {2});
    expectNear(readPDFFunction(*doc, ref(9), 1.5), {1 + 2.25});
    EXPECT_EQ(readPDFFunction(*doc, ref(10), -0.5), std::nullopt);  // no real root of a negative input
    // 0.25 to the power 0.5 is 0.5, times C1 - C0 = 2 gives 1.
    expectNear(readPDFFunction(*doc, ref(5), 0.25), {1});
    // C0 sets three outputs while C1 has one entry; the outputs without a C1 entry stay at 0 here.
    expectNear(readPDFFunction(*doc, ref(6), 0.25), {0.25, 0, 0});
    // Empty C0 and C1 give a result with no values, which is not the same as nullopt: expectNear
    // first demands that a result exists.
    expectNear(readPDFFunction(*doc, ref(7), 0.25), {});
    // An array of functions gets the same input for each, and the outputs are joined in array
    // order: {1} from object 4, then {1, 0, 0} from object 6.
    expectNear(evaluatePDFFunctions(*doc, PDFObj::makeArray({ref(4), ref(6)}), 1), {1, 1, 0, 0});
    // Object 8 lists itself: the nesting bound ends the loop with no result.
    EXPECT_EQ(readPDFFunction(*doc, ref(8), 0.75), std::nullopt);
}

TEST(PDFFunctions, StitchingPicksThePieceAndEncodes) {
    auto doc = docWith({}, {
                               "<< /FunctionType 2 /C0 [10] /C1 [20] >>",                               // 4
                               "<< /FunctionType 2 /C0 [30] /C1 [40] >>",                               // 5
                               "<< /FunctionType 3 /Bounds [0.5] /Encode [0 1 0 1] /Functions [4 0 R 5 0 R] >>",  // 6
                               "<< /FunctionType 3 /Bounds [0.5] /Functions [4 0 R 5 0 R] >>",          // 7
                               "<< /FunctionType 3 /Functions [] >>",                                   // 8
                               "<< /FunctionType 1 >>",                                                 // 9
                           });
    ASSERT_TRUE(doc);
    // An input equal to a bound belongs to the piece above it: 0.5 starts the second function, is
    // encoded to 0 and gives its C0, 30.
    expectNear(readPDFFunction(*doc, ref(6), 0.5), {30});
    // The first piece covers 0 to 0.5, so 0.25 lies halfway, is encoded to 0.5 and gives 10 + 0.5
    // * 10 = 15.
    expectNear(readPDFFunction(*doc, ref(6), 0.25), {15});
    // Without Encode each piece is still mapped onto 0 to 1: 0.75 is halfway through 0.5 to 1, so
    // the second function sees 0.5 and gives 35.
    expectNear(readPDFFunction(*doc, ref(7), 0.75), {35});
    EXPECT_EQ(readPDFFunction(*doc, ref(8), 0.5), std::nullopt);
    EXPECT_EQ(readPDFFunction(*doc, ref(9), 0.5), std::nullopt);
}

TEST(PDFFunctions, SampledAndCalculator) {
    // Sample strings carry an explicit length because they contain zero bytes, at which a plain C
    // string would end.
    auto doc = docWith(
        {
            {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xFF", 2)},  // 4
            {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 8", std::string("\x00\xFF", 2)},  // 5
            {"/FunctionType 0 /Domain [0 1] /Range [0.25 1] /Size [2] /BitsPerSample 0", std::string("\xFF", 1)},   // 6
            {"/FunctionType 4 /Domain [0 1] /Range [1 0]", "{ pop 2 }"},                                            // 7
            {"/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 16",
             std::string("\x00\x00\xFF", 3)},  // 8
            {"/FunctionType 0 /Domain [0 1] /Range [0 1 0 2] /Size [3] /BitsPerSample 8",
             std::string("\x00\xFF\xFF\x00\x00\xFF", 6)},  // 9
        },
        {});
    ASSERT_TRUE(doc);
    // Read between the samples, not at the nearest one.
    expectNear(readPDFFunction(*doc, ref(4), 0.4), {0.4});
    expectNear(readPDFFunction(*doc, ref(4), 0.5), {0.5});
    expectNear(readPDFFunction(*doc, ref(4), 1), {1});
    const struct {
        double x;
        std::vector<double> want;
    } table[] = {{0, {0, 2}}, {0.25, {0.5, 1}}, {0.5, {1, 0}}, {0.75, {0.5, 1}},
                 {1, {0, 2}}, {-3, {0, 2}},     {7, {0, 2}}};
    // Object 9 holds three samples of two interleaved outputs: (0, 1), (1, 0), (0, 1) before the
    // second is stretched to its Range 0 to 2. At 0.25 the position is halfway between the first
    // two samples, giving 0.5 and 0.5 * 2 = 1. Inputs -3 and 7 are cut to the Domain and give the
    // end samples.
    for (const auto& c : table) expectNear(readPDFFunction(*doc, ref(9), c.x), c.want);
    EXPECT_EQ(readPDFFunction(*doc, ref(5), 0.5), std::nullopt);
    // With zero bits per sample the result is the lower end of the Range, 0.25, not a failure.
    expectNear(readPDFFunction(*doc, ref(6), 1), {0.25});
    expectNear(readPDFFunction(*doc, ref(7), 0.5), {1});
    // The second sample has only 8 of its 16 bits: 0xFF read as far as the data goes.
    expectNear(readPDFFunction(*doc, ref(8), 1), {255.0 / 65535.0});
    PDFFunctionCache cache;
    // One cache serves a calculator and a sampled function in turn, and both must give the same
    // values as the calls without it.
    expectNear(readPDFFunction(*doc, ref(7), 0.5, &cache), {1});
    expectNear(readPDFFunction(*doc, ref(4), 0.5, &cache), {0.5});
}

TEST(PDFFunctions, ReadSampleBits) {
    const uint8_t bytes[] = {0xA5, 0x0F};
    EXPECT_EQ(readSampleBits(bytes, 0, 4), 0xAu);
    // Bits count from the high end of each byte and may cross into the next: the low half of 0xA5
    // is 5 and the high half of 0x0F is 0, together 0x50.
    EXPECT_EQ(readSampleBits(bytes, 4, 8), 0x50u);
    EXPECT_EQ(readSampleBits(bytes, 12, 8), 0xFu);  // stops at the end, unpadded
    // A start beyond the caller's two bytes reads nothing and gives 0.
    EXPECT_EQ(readSampleBits(bytes, 100, 8), 0u);
}

}  // namespace
