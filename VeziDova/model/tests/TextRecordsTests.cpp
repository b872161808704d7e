/*
 * Checks how six small page records are read from JSON and written back, and the line-height
 * arithmetic of ParaSpacing. The record tests pass text through decode and encode, or failurePath
 * for input of the wrong type, and keep an absent field distinct from one holding false or zero.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "VeziDova/model/TextRecords.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

using recordtest::decode;
using recordtest::encode;
using recordtest::failurePath;

namespace {

// T needs a default constructor and equality. Comparing with T{} catches a reader that fills in a
// value for a missing key; encoding catches a writer that puts out absent fields.
template <class T>
void expectEmptyObjectRoundTrip() {
    T r = decode<T>("{}");
    EXPECT_TRUE(r == T{});
    EXPECT_EQ(encode(r), "{}");
}

TEST(PageRecords, EmptyObjectIsAllAbsentAndWritesBackEmpty) {
    expectEmptyObjectRoundTrip<ParaSpacing>();
    expectEmptyObjectRoundTrip<SeriesEntry>();
    expectEmptyObjectRoundTrip<FramePad>();
    expectEmptyObjectRoundTrip<LabelPos>();
    expectEmptyObjectRoundTrip<GateStyleOverride>();
    expectEmptyObjectRoundTrip<LayoutGuides>();
}

TEST(PageRecords, CompleteObjectsRoundTrip) {
    // The samples include a 0, a false, a negative number and an exponent, values that a writer
    // testing for truth or rounding its numbers would lose.
    recordtest::expectRoundTrip<ParaSpacing>(R"({"mode":"pt","value":14})");
    recordtest::expectRoundTrip<SeriesEntry>(
        R"({"fileId":"F1","popId":"P2","lineColor":"#2F6FED","lineWidth":1.6,"fillColor":"#fff",)"
        R"("fillAlpha":0.2,"_fname":"a_b.fcs"})");
    recordtest::expectRoundTrip<FramePad>(R"({"left":1,"top":2,"right":3,"bottom":0})");
    recordtest::expectRoundTrip<LabelPos>(R"({"x":-4.5,"y":1e-7})");
    recordtest::expectRoundTrip<GateStyleOverride>(R"({"color":"#e11","lineWidth":2})");
    recordtest::expectRoundTrip<LayoutGuides>(R"({"on":true,"x":397,"y":561.5,"vActive":false,"hActive":true})");
}

TEST(PageRecords, WrongTypesFailWithTheKeyPath) {
    // An empty path means the root: in the last case a string stands where the object should be,
    // so there is no key to name.
    struct Case {
        std::optional<std::string> path;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {failurePath<LayoutGuides>(R"({"on":1})"), "on"},
        {failurePath<LayoutGuides>(R"({"x":"3"})"), "x"},
        {failurePath<ParaSpacing>(R"({"mode":2})"), "mode"},
        {failurePath<SeriesEntry>(R"({"_fname":[]})"), "_fname"},
        {failurePath<FramePad>(R"({"left":{}})"), "left"},
        {failurePath<GateStyleOverride>(R"({"lineWidth":true})"), "lineWidth"},
        {failurePath<LabelPos>(R"("x")"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST(PageRecords, FalseFlagStaysPresent) {
    LayoutGuides g = decode<LayoutGuides>(R"({"on":false})");
    // An empty optional is not equal to false, so this also fails if the flag was read as absent.
    EXPECT_EQ(g.on, false);
    EXPECT_EQ(encode(g), R"({"on":false})");
}

TEST(PageRecords, UnknownKeysAreDropped) {
    SeriesEntry s = decode<SeriesEntry>(R"({"fileId":"F","fname":"lost.fcs"})");
    EXPECT_FALSE(s._fname);
    EXPECT_EQ(encode(s), R"({"fileId":"F"})");
}

TEST(PageRecords, AbsentDiffersFromAnyValue) {
    LayoutGuides noFlag = decode<LayoutGuides>(R"({"on":true,"x":1})");
    LayoutGuides falseFlag = decode<LayoutGuides>(R"({"on":true,"x":1,"vActive":false})");
    EXPECT_FALSE(noFlag == falseFlag);
    EXPECT_FALSE((FramePad{1.0, 2.0, 3.0, std::nullopt}) == (FramePad{1.0, 2.0, 3.0, 0.0}));
    // Present numbers compare by value, not by bits, so the two zeros are equal although absent
    // and 0.0 above are not.
    EXPECT_TRUE((FramePad{1.0, 2.0, 3.0, 0.0}) == (FramePad{1.0, 2.0, 3.0, -0.0}));
}

// Points become pixels by 4/3, so 12 pt gives 16. Any other non-empty mode multiplies the natural
// height: 1.5 × 20 = 30. The space is the value × 4/3 whatever the mode, and 0 for a negative or
// absent value.
TEST(ParaSpacingReading, LinePitchAndParagraphSpace) {
    const double natural = 20;  // natural line height in design pixels
    struct Case {
        ParaSpacing entry;
        std::optional<double> pitch;
        double space;
    };
    const Case cases[] = {
        {{std::nullopt, 6.0}, std::nullopt, 8.0},       // no mode: not a line spacing, but adds its space
        {{"", 6.0}, std::nullopt, 8.0},                 // an empty mode counts as none
        {{"pt", 1.0}, 2.0, 4.0 / 3.0},                  // 4/3 px raised to the minimum of 2
        {{"pt", 12.0}, 16.0, 16.0},
        {{"mult", 1.5}, 30.0, 2.0},
        {{"mult", 0.0}, 2.0, 0.0},                      // at least 0.1 times the natural height
        {{"whatever", 2.0}, 40.0, 8.0 / 3.0},
        {{"pt", std::nullopt}, std::nullopt, 0.0},
        {{"pt", -3.0}, 2.0, 0.0},
    };
    for (const auto& c : cases) {
        std::optional<double> pitch = c.entry.linePitch(natural);
        // Stops the test on a mismatch, so that the expected pitch is not dereferenced below while
        // empty.
        ASSERT_EQ(pitch.has_value(), c.pitch.has_value()) << encode(c.entry);
        if (pitch) {
            EXPECT_DOUBLE_EQ(*pitch, *c.pitch) << encode(c.entry);
        }
        EXPECT_DOUBLE_EQ(c.entry.paragraphSpace(), c.space) << encode(c.entry);
    }
}

}  // namespace
