// ctest-labels: pdfcontent
#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/codecs/ICCProfile.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace OrvPDFColorSpace;
using Kind = Resolved::Kind;

// Objects 1-3 are the page tree; the test's streams follow from 4, then its objects.
std::shared_ptr<PDFDocument2> docWith(const std::vector<std::pair<std::string, std::string>>& streams,
                                      const std::vector<std::string>& objects = {}) {
    // Tests write their references by hand (4 0 R, 5 0 R), so putting another stream first shifts
    // the number of what follows it.
    return pdfContentFixture("/MediaBox [0 0 10 10]", streams, objects);
}

// Text that does not parse becomes a default PDFObj without failing here, so a typo in a test's
// space shows up only in what the resolver makes of it.
PDFObj parse(const std::string& text) {
    PDFLexer lexer(PDFBytes::copyOf(text));
    PDFObjectParser p(lexer);
    return p.parseObject().value_or(PDFObj{});
}

// Gives nothing both when the space does not resolve and when it resolves but its colour cannot be
// converted; a test that expects nullopt does not tell the two apart.
std::optional<RGBAColor> convert(const PDFDocument2& doc, const std::string& space, std::vector<double> c,
                                 const PDFDict& resources = {}) {
    const auto r = resolvePDFColorSpace(doc, parse(space), resources);
    if (!r) return std::nullopt;
    return pdfColorToRGB(doc, *r, c);
}

void expectColor(const std::optional<RGBAColor>& got, double r, double g, double b, double tol = 1e-9) {
    // A failed ASSERT leaves only this helper, before the empty colour is read; the calling test
    // goes on to its next line.
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->r, r, tol);
    EXPECT_NEAR(got->g, g, tol);
    EXPECT_NEAR(got->b, b, tol);
    EXPECT_EQ(got->a, 1);
}

TEST(PDFColorSpace, DeviceSpacesPassValuesThrough) {
    auto doc = docWith({});
    ASSERT_TRUE(doc);
    // Components outside 0 to 1 come back unclamped, and a missing grey component counts as 0,
    // which is black.
    expectColor(convert(*doc, "/DeviceRGB", {2, -1, 0.5}), 2, -1, 0.5);
    expectColor(convert(*doc, "/DeviceCMYK", {0, 0, 0, 1}), 0, 0, 0);
    expectColor(convert(*doc, "/DeviceGray", {}), 0, 0, 0);
    expectColor(convert(*doc, "/CalRGB", {0.1, 0.2, 0.3}), 0.1, 0.2, 0.3);
    expectColor(convert(*doc, "[/CalGray << >>]", {0.4}), 0.4, 0.4, 0.4);
    EXPECT_EQ(convert(*doc, "[/G]", {0.4}), std::nullopt);  // abbreviations only as names
    EXPECT_EQ(convert(*doc, "/Pattern", {0.4}), std::nullopt);
}

TEST(PDFColorSpace, IndexedRoundsAndChecksTheTable) {
    auto doc = docWith({});
    ASSERT_TRUE(doc);
    // The table holds two entries of three bytes, red at 0 and green at 1.
    const std::string rgb = "[/Indexed /DeviceRGB 1 <FF000000FF00>]";
    expectColor(convert(*doc, rgb, {1}), 0, 1, 0);
    // The index is rounded before it is checked: 1.6 becomes 2, past the highest index 1, while
    // -0.4 becomes 0 and -0.5 becomes -1.
    EXPECT_EQ(convert(*doc, rgb, {1.6}), std::nullopt);
    expectColor(convert(*doc, rgb, {-0.4}), 1, 0, 0);
    EXPECT_EQ(convert(*doc, rgb, {-0.5}), std::nullopt);
    // A negative highest index acts as 0, so index 1 is refused although the table has bytes for
    // it.
    expectColor(convert(*doc, "[/Indexed /DeviceRGB -3 <FF000000FF00>]", {0}), 1, 0, 0);
    EXPECT_EQ(convert(*doc, "[/Indexed /DeviceRGB -3 <FF000000FF00>]", {1}), std::nullopt);
    // Four bytes an entry make these eight bytes entries 0 and 1; index 2 is within the declared 3
    // but past the data.
    EXPECT_EQ(convert(*doc, "[/Indexed /DeviceCMYK 3 <0000000000000000>]", {2}), std::nullopt);
}

TEST(PDFColorSpace, SeparationAndDeviceN) {
    auto doc = docWith({}, {"<< /FunctionType 2 /C0 [0 0 0 0] /C1 [0 1 1 0] >>"});  // 4: tint to red
    ASSERT_TRUE(doc);
    expectColor(convert(*doc, "[/Separation /Spot /DeviceCMYK 4 0 R]", {1}), 1, 0, 0);
    // Without a component the tint counts as 1, the full colorant.
    expectColor(convert(*doc, "[/Separation /Spot /DeviceCMYK 4 0 R]", {}), 1, 0, 0);
    // The function takes one input and the space has two colorants, so the colour is a grey of 1
    // less the largest tint: 1 - 0.7 = 0.3. A tint of 1.5 stops at black.
    expectColor(convert(*doc, "[/DeviceN [/A /B] /DeviceCMYK 4 0 R]", {0.2, 0.7}), 0.3, 0.3, 0.3);
    expectColor(convert(*doc, "[/DeviceN [/A /B] /DeviceCMYK 4 0 R]", {1.5, 0}), 0, 0, 0);
    // No object 99 exists, so the same grey stands in: 1 - 0.25.
    expectColor(convert(*doc, "[/Separation /Spot /DeviceCMYK 99 0 R]", {0.25}), 0.75, 0.75, 0.75);
}

TEST(PDFColorSpace, Lab) {
    auto doc = docWith({});
    ASSERT_TRUE(doc);
    expectColor(convert(*doc, "[/Lab << /WhitePoint [0.9642 1 0.8249] >>]", {100, 0, 0}), 1.0, 1.0, 0.9998, 2e-4);
    EXPECT_LT(convert(*doc, "[/Lab << >>]", {100, 0, 0})->b, 1.0);
    expectColor(convert(*doc, "[/Lab << >>]", {0, 0, 0}), 0, 0, 0);
    // Without a Range, a* is held to 100, so 200 must match a direct conversion at 100.
    const auto clamped = convert(*doc, "[/Lab << >>]", {50, 200, 0});
    const auto at100 = labToSRGB(50, 100, 0);
    expectColor(clamped, at100.r, at100.g, at100.b);
    // A Range of two numbers limits a* to 10 and leaves b* its default limit, so 150 becomes 100.
    const auto twoNumbers = convert(*doc, "[/Lab << /Range [-10 10] >>]", {50, 50, 150});
    const auto want = labToSRGB(50, 10, 100);
    expectColor(twoNumbers, want.r, want.g, want.b);
}

TEST(PDFColorSpace, NamesThroughResources) {
    auto doc = docWith({});
    ASSERT_TRUE(doc);
    PDFDict res;
    res.set("CS0", PDFObj::makeName("CS1"));
    for (int k = 1; k < 8; ++k) res.set("CS" + std::to_string(k), PDFObj::makeName("CS" + std::to_string(k + 1)));
    res.set("CS8", PDFObj::makeName("DeviceRGB"));
    // Short joins the same chain near its end (CS7, CS8, DeviceRGB), which shows that the failure
    // of CS0 comes from the chain's length and not from a broken entry.
    res.set("Short", PDFObj::makeName("CS7"));
    EXPECT_EQ(convert(*doc, "/CS0", {1, 0, 0}, res), std::nullopt);  // eight names in a row
    expectColor(convert(*doc, "/Short", {1, 0, 0}, res), 1, 0, 0);
}

icctest::Bytes greyProfile(double gamma) {
    icctest::Bytes curve = icctest::curvTag({});
    // Byte 11 is the low byte of the curve's entry count; a count of one makes the single 16-bit
    // entry a gamma in 256ths, so 2.0 is stored as 512.
    curve[11] = 1;
    icctest::put16(curve, static_cast<uint32_t>(std::lround(gamma * 256)));
    return icctest::profile("GRAY", "XYZ ", 0x02100000, {{"kTRC", curve}});
}

std::string asString(const icctest::Bytes& b) { return {b.begin(), b.end()}; }

TEST(PDFColorSpace, ICCBasedSpaces) {
    resetICCProfileCache();
    // Both streams hold the same one-channel profile; the second declares four components, so its
    // profile is set aside and N alone picks DeviceCMYK.
    auto doc = docWith({{"/N 1", asString(greyProfile(2))}, {"/N 4", asString(greyProfile(2))}});
    ASSERT_TRUE(doc);
    const auto icc = resolvePDFColorSpace(*doc, parse("[/ICCBased 4 0 R]"), {});
    ASSERT_TRUE(icc);
    EXPECT_EQ(icc->kind, Kind::icc);
    EXPECT_TRUE(usesICCProfile(*icc));
    const auto mismatch = resolvePDFColorSpace(*doc, parse("[/ICCBased 5 0 R]"), {});
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->kind, Kind::deviceCMYK);
    EXPECT_EQ(resolvePDFColorSpace(*doc, parse("[/ICCBased]"), {})->kind, Kind::deviceRGB);
    EXPECT_EQ(resolvePDFColorSpace(*doc, parse("[/ICCBased 7]"), {})->kind, Kind::deviceRGB);
    // An Indexed space has no profile itself; the answer comes from its base.
    EXPECT_TRUE(usesICCProfile(*resolvePDFColorSpace(*doc, parse("[/Indexed [/ICCBased 4 0 R] 0 <80>]"), {})));
}

// Two profiles that differ only in bytes a sampling key never looks at must
// still give their own colours.
TEST(PDFColorSpace, ICCCacheTellsProfilesApartByAllTheirBytes) {
    // The cache outlives a test, and the exact sizes checked below count from empty.
    resetICCProfileCache();
    const auto a = greyProfile(2.0), b = greyProfile(2.2);
    ASSERT_EQ(a.size(), b.size());
    // The gammas are stored as 0x0200 and 0x0233, so the curves differ in one byte. At an offset
    // divisible by 8 a key sampling every eighth byte would see it, and the test would prove
    // nothing.
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k]) {
            ASSERT_NE(k % 8, 0u) << "the fixture should differ only where sampling skips";
        }
    }
    auto doc = docWith({{"/N 1", asString(a)}, {"/N 1", asString(b)}});
    ASSERT_TRUE(doc);
    const double grey[] = {0.5};
    const auto ca = pdfColorToRGB(*doc, *resolvePDFColorSpace(*doc, parse("[/ICCBased 4 0 R]"), {}), grey);
    const auto cb = pdfColorToRGB(*doc, *resolvePDFColorSpace(*doc, parse("[/ICCBased 5 0 R]"), {}), grey);
    ASSERT_TRUE(ca && cb);
    EXPECT_GT(std::fabs(ca->r - cb->r), 0.01);
    EXPECT_EQ(iccProfileCacheSize(), 2u);
    EXPECT_EQ(cachedICCProfile(a), cachedICCProfile(a));
    // The gammas run from 1.0 to about 1.61 in steps of 4/256, so the 40 profiles differ from each
    // other and from the two above. The size check needs a capacity of at most 42; a larger one
    // needs more profiles here.
    for (int k = 0; k < 40; ++k) cachedICCProfile(greyProfile(1.0 + k / 64.0));
    EXPECT_EQ(iccProfileCacheSize(), kICCCacheCapacity);
}

}  // namespace
