// ctest-labels: codecs
// ICC profile reading and conversion on hand-made profiles: which transform a
// profile gets, the connection-space encodings, the cache, and damaged or
// hostile profiles.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "VeziDova/codecs/ICCProfile.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"

using namespace icctest;

namespace {

// Profiles built here go by one of these two header versions, and LabEncodings depends on the
// difference: the same 16-bit table reads as other Lab values under version 4 than under version
// 2.
constexpr uint32_t kVersion2 = 0x02100000;
constexpr uint32_t kVersion4 = 0x04300000;

// sRGB primaries adapted to D50.
std::vector<Tag> srgbColorants() {
    // rXYZ has to stay the first tag, because HeaderAndTagTable patches its table entry by fixed
    // offset. The three colours add up to about (0.964, 1.0, 0.825), the D50 white, so full red,
    // green and blue together give white.
    return {{"rXYZ", xyzTag(0.4361, 0.2225, 0.0139)},
            {"gXYZ", xyzTag(0.3851, 0.7169, 0.0971)},
            {"bXYZ", xyzTag(0.1431, 0.0606, 0.7141)}};
}

// Starts from a curve tag with no entries and sets the low byte of its big-endian entry count to
// 1, because a single entry is read as a gamma in u8Fixed8 and not as a sample. For 2.2 the stored
// number is 563 (0x0233), since 2.2 × 256 = 563.2, so the profile's real gamma is 2.19921875; a
// gamma of 2 is stored exactly.
Bytes gammaCurve(double gamma) {
    Bytes b = curvTag({});
    b[11] = 1;
    put16(b, static_cast<uint32_t>(std::lround(gamma * 256)));
    return b;
}

// The extra tags go in last. When a tag name occurs twice the later one wins, so a caller can
// replace a standard curve, for example by passing its own rTRC, as well as add a table such as
// A2B0.
Bytes matrixProfile(std::vector<Tag> extra, bool withGreen = true) {
    std::vector<Tag> tags = srgbColorants();
    tags.push_back({"rTRC", gammaCurve(2.2)});
    if (withGreen) tags.push_back({"gTRC", gammaCurve(2.2)});
    tags.push_back({"bTRC", gammaCurve(2.2)});
    tags.insert(tags.end(), extra.begin(), extra.end());
    return profile("RGB ", "XYZ ", kVersion2, tags);
}

// A CMYK table that darkens with every ink, in XYZ.
Bytes cmykTableProfile() {
    // The table is filled with cyan in the outermost loop and black in the innermost, as the first
    // channel varies slowest in a CLUT. Three grid points for four inks make 81 nodes of three
    // values.
    LutLayout s;
    s.inputs = 4;
    s.grid = 3;
    for (int c = 0; c < 3; ++c) {
        for (int m = 0; m < 3; ++m) {
            for (int y = 0; y < 3; ++y) {
                for (int k = 0; k < 3; ++k) {
                    // Black scales all three values and reaches 0 at the last grid point, while
                    // the other inks take away at most 80 % of one value. With full cyan and no
                    // black the first value is 0.45 × 0.2 = 0.09.
                    const double light = (1 - k / 2.0) * 0.45;
                    s.clut.push_back(light * (1 - c / 2.0 * 0.8));
                    s.clut.push_back(light * (1 - m / 2.0 * 0.8));
                    s.clut.push_back(light * (1 - y / 2.0 * 0.8));
                }
            }
        }
    }
    return profile("CMYK", "XYZ ", kVersion2, {{"A2B0", lutTag(s)}});
}

// Lab to sRGB the way the program converts it (D50 white, Bradford-adapted
// matrix), written out independently.
ICCProfile::RGB labToSRGB(double l, double a, double b) {
    // Inverse of the Lab companding: a cube above the threshold and a straight line below it. For
    // L* 50, fy is 66 / 116 = 0.569 and its cube gives Y = 0.184.
    auto f = [](double t) { return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
    const double fy = (l + 16) / 116;
    const double x = 0.9642 * f(fy + a / 500), y = f(fy), z = 0.8249 * f(fy - b / 200);
    auto enc = [](double v) {
        // Colours outside the sRGB gamut are cut to the nearest end before encoding, which also
        // keeps a negative base away from pow.
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    };
    return {enc(3.1338561 * x - 1.6168667 * y - 0.4906146 * z), enc(-0.9787684 * x + 1.9161415 * y + 0.033454 * z),
            enc(0.0719453 * x - 0.2289914 * y + 1.4052427 * z)};
}

void expectNear(const ICCProfile::RGB& a, const ICCProfile::RGB& b, double tolerance) {
    EXPECT_NEAR(a.r, b.r, tolerance);
    EXPECT_NEAR(a.g, b.g, tolerance);
    EXPECT_NEAR(a.b, b.b, tolerance);
}

bool inUnitRange(const ICCProfile::RGB& c) {
    for (double v : {c.r, c.g, c.b}) {
        // The comparison is negated on purpose: NaN fails both tests inside, so it counts as out
        // of range. Written as v < 0 || v > 1, it would let NaN through.
        if (!(v >= 0.0 && v <= 1.0)) return false;
    }
    return true;
}

template <typename T>
bool holds(const std::shared_ptr<ICCProfile>& p) {
    // The null test comes first, so a refused profile gives false here and not a crash.
    return p && std::holds_alternative<T>(p->transform());
}

}  // namespace

TEST(ICCProfileTest, HeaderAndTagTable) {
    const Bytes good = matrixProfile({});
    // Overwrites bytes of a copy, leaving the good profile as it is for the next case. The offsets
    // used below are 0 for the declared size, 16 for the data space, 20 for the connection space
    // and 128 for the tag count. The first table entry, rXYZ, begins at 132, with its offset at
    // 136 and its size at 140.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<ptrdiff_t>(at));
        return b;
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    struct Case {
        const char* name;
        Bytes data;
        bool usable;
    };
    // Several cases sit right at a limit. 131 bytes is one short of the 128-byte header plus the
    // 4-byte tag count, and 19 bytes is one short of an XYZ tag, which has 8 bytes of type header
    // and three 4-byte numbers. A declared size of 128 is accepted although the tags lie beyond
    // it, so the tags are bounded by the real data and not by that field. A count of 4095 tags
    // needs 49140 bytes of table, far more than this profile has.
    const Case cases[] = {
        {"complete", good, true},
        {"131 bytes", Bytes(good.begin(), good.begin() + 131), false},
        {"declared size 100", patched(0, {0, 0, 0, 100}), false},
        {"declared size 128", patched(0, {0, 0, 0, 128}), true},
        {"declared size past the data", patched(0, {static_cast<uint8_t>((size + 1) >> 24), static_cast<uint8_t>((size + 1) >> 16),
                                                     static_cast<uint8_t>((size + 1) >> 8), static_cast<uint8_t>(size + 1)}), false},
        {"Lab data space", patched(16, {'L', 'a', 'b', ' '}), false},
        {"PCS RGB", patched(20, {'R', 'G', 'B', ' '}), false},
        {"no tags", patched(128, {0, 0, 0, 0}), false},
        {"4096 tags", patched(128, {0, 0, 0x10, 0}), false},
        {"tag table past the data", patched(128, {0, 0, 0x0F, 0xFF}), false},
        {"rXYZ past the data", patched(136, {0x7F, 0xFF, 0xFF, 0xFF}), false},
        {"rXYZ too short", patched(140, {0, 0, 0, 19}), false},
    };
    for (const Case& c : cases) {
        // The comparison with nullptr is all that is checked, with the case name in the message,
        // so one wrong case does not hide the others.
        EXPECT_EQ(ICCProfile::create(c.data) != nullptr, c.usable) << c.name;
    }
}

TEST(ICCProfileTest, MissingGreenCurveIsLinear) {
    const auto missing = ICCProfile::create(matrixProfile({}, false));
    // The green curve is left out of the standard set and supplied as an empty curve tag, which
    // means identity.
    const auto identity = ICCProfile::create(matrixProfile({{"gTRC", curvTag({})}}, false));
    ASSERT_TRUE(holds<ICCProfile::MatrixTRC>(missing));
    ASSERT_TRUE(holds<ICCProfile::MatrixTRC>(identity));
    // A missing curve is filled in with two samples, 0 and 1, which interpolate to the input
    // itself.
    EXPECT_EQ(std::get<ICCProfile::MatrixTRC>(missing->transform()).gTRC, (ICCProfile::Curve{0, 1}));
    for (double g : {0.0, 0.1, 0.5, 0.9, 1.0}) {
        const std::vector<double> in{0.3, g, 0.6};
        // The results are compared exactly, so both routes have to end in the same arithmetic and
        // not merely in close colours.
        EXPECT_EQ(missing->transformPixel(in), identity->transformPixel(in)) << g;
    }
}

TEST(ICCProfileTest, WhichTransformAProfileGets) {
    LutLayout rgbLut;
    rgbLut.clut = constantClut(3, 2, {0.4, 0.5, 0.3});
    LutLayout fourInputs;
    fourInputs.inputs = 4;
    fourInputs.clut = constantClut(4, 2, {0.4, 0.5, 0.3});
    Bytes unsupported = lutTag(rgbLut);
    // Replaces the four-character type at the start of an otherwise valid table, so the type alone
    // is what makes the tag unusable.
    std::copy_n("mAB ", 4, unsupported.begin());
    LutLayout twoOutputs = rgbLut;
    twoOutputs.outputs = 2;
    twoOutputs.clut = constantClut(3, 2, {0.4, 0.5});

    struct Case {
        const char* name;
        Bytes data;
        int kind;  // 0 nothing, 1 LUT, 2 matrix, 3 grey
    };
    // The expected order of preference is A2B0, then A2B1, then matrix or grey curves. A table
    // whose input count does not match the data space is passed over, not treated as an error for
    // the whole profile: the RGB profile with a four-input table falls back to its matrix, and the
    // CMYK profile with a three-input table has nothing to fall back on and is refused.
    const Case cases[] = {
        {"RGB with A2B0", matrixProfile({{"A2B0", lutTag(rgbLut)}}), 1},
        {"RGB whose A2B0 has four inputs", matrixProfile({{"A2B0", lutTag(fourInputs)}}), 2},
        {"unsupported A2B0, usable A2B1", matrixProfile({{"A2B0", unsupported}, {"A2B1", lutTag(rgbLut)}}), 1},
        {"A2B1 only", profile("RGB ", "XYZ ", kVersion2, {{"A2B1", lutTag(rgbLut)}}), 1},
        {"CMYK with a table", cmykTableProfile(), 1},
        {"CMYK without a usable table", profile("CMYK", "Lab ", kVersion2, {{"A2B0", lutTag(rgbLut)}}), 0},
        {"RGB without colorants", profile("RGB ", "XYZ ", kVersion2, {{"rTRC", gammaCurve(2)}}), 0},
        {"grey", profile("GRAY", "XYZ ", kVersion2, {{"kTRC", gammaCurve(2)}}), 3},
        {"grey with an unreadable curve", profile("GRAY", "XYZ ", kVersion2, {{"kTRC", xyzTag(1, 1, 1)}}), 0},
        {"a later tag replaces an earlier one", profile("GRAY", "XYZ ", kVersion2, {{"kTRC", xyzTag(1, 1, 1)}, {"kTRC", gammaCurve(2)}}), 3},
        // Reads, but cannot convert.
        {"table with two outputs", profile("RGB ", "XYZ ", kVersion2, {{"A2B0", lutTag(twoOutputs)}}), 1},
    };
    for (const Case& c : cases) {
        const auto p = ICCProfile::create(c.data);
        // Null is sorted out before the variant is looked at; what is neither a table nor a matrix
        // counts as grey.
        const int kind = !p ? 0 : holds<ICCProfile::LUT>(p) ? 1 : holds<ICCProfile::MatrixTRC>(p) ? 2 : 3;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
    const auto twoOut = ICCProfile::create(profile("RGB ", "XYZ ", kVersion2, {{"A2B0", lutTag(twoOutputs)}}));
    // Creation succeeds for this table, so callers have to be ready for an empty result from toRGB
    // even with a profile that loaded and the right number of components.
    EXPECT_FALSE(twoOut->toRGB(std::vector<double>{0.5, 0.5, 0.5}).has_value());
}

TEST(ICCProfileTest, GreyGammaCurve) {
    // 0x0233 as u8Fixed8 is 2.19921875.
    const auto p = ICCProfile::create(profile("GRAY", "XYZ ", kVersion2, {{"kTRC", gammaCurve(2.2)}}));
    ASSERT_TRUE(holds<ICCProfile::GrayTRC>(p));
    // Uses the gamma as stored, 2.19921875. With 2.2 the expected value would carry the rounding
    // error of the tag.
    const double linear = std::pow(0.5, 2.19921875);
    const double expected = 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    const auto rgb = p->toRGB(std::vector<double>{0.5});
    ASSERT_TRUE(rgb.has_value());
    // The curve is sampled at 256 points and interpolated.
    expectNear(*rgb, {expected, expected, expected}, 1e-5);
    // Exact equality, unlike the tolerance above: a grey input must give the same number in all
    // three channels, without a tint from rounding.
    EXPECT_EQ(rgb->r, rgb->g);
    EXPECT_EQ(rgb->g, rgb->b);
}

TEST(ICCProfileTest, CurveEvaluation) {
    struct Case {
        ICCProfile::Curve curve;
        double x;
        double expected;
    };
    // A curve with fewer than two samples returns its input. Otherwise the input is spread over
    // the samples and interpolated: 0.25 on {0, 0.2, 1} lies at position 0.25 × 2 = 0.5, halfway
    // between 0 and 0.2, which is 0.1. An input of 1.0 has to give the last sample without
    // reaching for one after it, and falling curves are allowed.
    const Case cases[] = {
        {{0, 1}, 0.25, 0.25},   {{}, 0.3, 0.3},          {{0.5}, 0.3, 0.3},  {{0, 0.5, 1}, 0.75, 0.75},
        {{0, 0.2, 1}, 0.5, 0.2}, {{0, 0.2, 1}, 1.0, 1.0}, {{1, 0}, 0.0, 1.0}, {{0, 0.2, 1}, 0.25, 0.1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ICCProfile::evaluate(c.curve, c.x), c.expected) << c.x;
}

TEST(ICCProfileTest, ParametricCurves) {
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<double> params;  // g, a, b, c, d, e, f
        double (*y)(double);
    };
    // The functions restate each formula with its numbers put in. Type 1, for example, has a = 2
    // and b = -0.5, so it breaks at -b/a = 0.25. The values are not limited to 1: the same curve
    // ends at 2 × 1 - 0.5 = 1.5, and the stored sample is expected to keep that.
    const Case cases[] = {
        {"type 0", 0, {2.0}, [](double x) { return x * x; }},
        {"type 1 below -b/a is 0", 1, {1.0, 2.0, -0.5}, [](double x) { return x >= 0.25 ? 2 * x - 0.5 : 0.0; }},
        {"type 2 adds c", 2, {1.0, 1.0, -0.5, 0.25}, [](double x) { return x >= 0.5 ? x - 0.5 + 0.25 : 0.25; }},
        {"sRGB decoding (type 3)", 3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045},
         [](double x) { return x >= 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92; }},
        {"type 4 adds e and f", 4, {1.0, 0.5, 0.0, 0.5, 0.5, 0.25, 0.125}, [](double x) { return x >= 0.5 ? 0.5 * x + 0.25 : 0.5 * x + 0.125; }},
        {"unknown type is the identity", 9, {3.0}, [](double x) { return x; }},
    };
    for (const Case& c : cases) {
        const auto p = ICCProfile::create(profile("GRAY", "XYZ ", kVersion4, {{"kTRC", paraTag(c.type, c.params)}}));
        ASSERT_TRUE(holds<ICCProfile::GrayTRC>(p)) << c.name;
        const auto& curve = std::get<ICCProfile::GrayTRC>(p->transform()).curve;
        // Parametric curves are turned into 256 samples when the profile is read, so sample k
        // stands for the input k / 255.
        ASSERT_EQ(curve.size(), 256u) << c.name;
        // A step of 5 still hits both ends, as 255 = 51 × 5.
        for (int k = 0; k < 256; k += 5) {
            // Parameters are stored as s15Fixed16.
            EXPECT_NEAR(curve[static_cast<size_t>(k)], c.y(k / 255.0), 1e-4) << c.name << " at " << k;
        }
    }
}

// The 16-bit Lab encoding of version 2 puts L* 100 at 0xFF00; version 4 and
// every 8-bit table put it at the top of the range.
TEST(ICCProfileTest, LabEncodings) {
    // Chosen to be exactly neutral in the version 2 encoding: 0x7F80 is half of 0xFF00, so L* is
    // 50, and 0x8000 / 256 - 128 = 0 for a* and b*. Read the version 4 way, the same numbers give
    // an L* of about 49.8 and an a* and b* of about -0.5.
    const std::vector<double> mid = {0x7F80 / 65535.0, 0x8000 / 65535.0, 0x8000 / 65535.0};
    LutLayout sixteen;
    sixteen.inputs = 1;
    // Every node holds the same colour, so the grey value put in later does not matter and the
    // decoding of the outputs is all that is measured.
    sixteen.clut = constantClut(1, 2, mid);
    LutLayout eight = sixteen;
    eight.sixteenBit = false;
    // In eight bits 128 is the exact zero of a* and b*, as 128 / 255 × 255 - 128 = 0, while L*
    // becomes about 50.2.
    eight.clut = constantClut(1, 2, {128 / 255.0, 128 / 255.0, 128 / 255.0});

    struct Case {
        const char* name;
        Bytes data;
        // Expected to be set for a 16-bit table in a version 2 profile; an 8-bit table in the same
        // version leaves it off.
        bool legacy;
        ICCProfile::RGB expected;
    };
    const Case cases[] = {
        {"lut16, version 2", profile("GRAY", "Lab ", kVersion2, {{"A2B0", lutTag(sixteen)}}), true, labToSRGB(50, 0, 0)},
        {"lut16, version 4", profile("GRAY", "Lab ", kVersion4, {{"A2B0", lutTag(sixteen)}}), false,
         labToSRGB(0x7F80 / 65535.0 * 100, 0x8000 / 65535.0 * 255 - 128, 0x8000 / 65535.0 * 255 - 128)},
        {"lut8, version 2", profile("GRAY", "Lab ", kVersion2, {{"A2B0", lutTag(eight)}}), false, labToSRGB(128 / 255.0 * 100, 0, 0)},
    };
    for (const Case& c : cases) {
        const auto p = ICCProfile::create(c.data);
        ASSERT_TRUE(holds<ICCProfile::LUT>(p)) << c.name;
        EXPECT_EQ(std::get<ICCProfile::LUT>(p->transform()).legacyLab16, c.legacy) << c.name;
        const auto rgb = p->toRGB(std::vector<double>{0.3});
        ASSERT_TRUE(rgb.has_value()) << c.name;
        // The tolerance can be this tight because the table values are whole steps of their 16-bit
        // or 8-bit storage, so storing them loses nothing.
        expectNear(*rgb, c.expected, 1e-9);
    }
    // The three readings are visibly different.
    const auto v2 = ICCProfile::create(cases[0].data)->toRGB(std::vector<double>{0.3});
    const auto v4 = ICCProfile::create(cases[1].data)->toRGB(std::vector<double>{0.3});
    // Guards the test itself: if both encodings gave nearly the same colour, the cases above could
    // pass with the wrong one.
    EXPECT_GT(std::abs(v2->r - v4->r), 1e-3);
}

TEST(ICCProfileTest, XYZTableAndMultilinearInterpolation) {
    // Outputs proportional to the inputs: interpolation must reproduce them
    // anywhere inside the grid.
    LutLayout s;
    // Three grid points put nodes at 0, 0.5 and 1, so the inputs below cover points between nodes,
    // a value on a node, and both extreme corners.
    s.grid = 3;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                s.clut.push_back(i / 2.0 * 0.48);
                s.clut.push_back(j / 2.0 * 0.5);
                s.clut.push_back(k / 2.0 * 0.41);
            }
        }
    }
    const auto table = ICCProfile::create(profile("RGB ", "XYZ ", kVersion2, {{"A2B0", lutTag(s)}}));
    ASSERT_TRUE(holds<ICCProfile::LUT>(table));
    for (const auto& in : {std::vector<double>{0.3, 0.6, 0.9}, {0.1, 0.75, 0.5}, {1, 1, 1}, {0, 0, 0}}) {
        // In the 16-bit XYZ encoding 1.0 is stored as 32768, so a table value of 1 means 65535 /
        // 32768, just under 2. The 0.48 at the end of the first axis therefore stands for X =
        // 0.96.
        const double scale = 65535.0 / 32768.0;
        const auto expected = [&] {
            // X, Y and Z straight through the same fixed matrix and curve.
            const double x = in[0] * 0.48 * scale, y = in[1] * 0.5 * scale, z = in[2] * 0.41 * scale;
            auto enc = [](double v) {
                v = std::clamp(v, 0.0, 1.0);
                return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            };
            return ICCProfile::RGB{enc(3.1338561 * x - 1.6168667 * y - 0.4906146 * z),
                                   enc(-0.9787684 * x + 1.9161415 * y + 0.033454 * z),
                                   enc(0.0719453 * x - 0.2289914 * y + 1.4052427 * z)};
        }();
        // CLUT values are stored with 16 bits.
        expectNear(*table->transformPixel(in), expected, 2e-4);
    }
}

TEST(ICCProfileTest, CacheSharesResultsWithinA12BitCell) {
    const auto p = ICCProfile::create(matrixProfile({}));
    ASSERT_NE(p, nullptr);
    const auto first = p->toRGB(std::vector<double>{0.5, 0.2, 0.7});
    // 0.5 × 4095 = 2047.5 and 0.50001 × 4095 = 2047.54 fall into the same cell, so the second call
    // is answered with the stored colour of the first.
    const auto second = p->toRGB(std::vector<double>{0.50001, 0.2, 0.7});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, *first);
    // transformPixel does not use the cache. That it gives another colour here shows that the
    // equality above comes from sharing a cell and not from two inputs too close to tell apart.
    EXPECT_NE(*p->transformPixel(std::vector<double>{0.50001, 0.2, 0.7}), *first);
    // Has to come before the calls below, which add cells of their own.
    EXPECT_EQ(p->cacheSize(), 1u);
    // Out-of-range values fall into the end cells.
    EXPECT_EQ(*p->toRGB(std::vector<double>{-3, 0.2, 0.7}), *p->transformPixel(std::vector<double>{0, 0.2, 0.7}));
    EXPECT_EQ(*p->toRGB(std::vector<double>{7, 0.2, 0.7}), *p->transformPixel(std::vector<double>{1, 0.2, 0.7}));
    // NaN has no place in the order of cells, so it is checked separately: it must land in cell 0
    // like a zero.
    EXPECT_EQ(*p->toRGB(std::vector<double>{std::nan(""), 0.2, 0.7}), *p->toRGB(std::vector<double>{0, 0.2, 0.7}));
}

TEST(ICCProfileTest, CacheStopsGrowingWhenFull) {
    const auto p = ICCProfile::create(profile("GRAY", "XYZ ", kVersion2, {{"kTRC", gammaCurve(2)}}));
    const auto rgbp = ICCProfile::create(matrixProfile({}));
    ASSERT_TRUE(p && rgbp);
    // 4096 grey cells only; the RGB profile has room for more than the cap.
    for (int q = 0; q < 4096; ++q) p->toRGB(std::vector<double>{q / 4095.0});
    EXPECT_EQ(p->cacheSize(), 4096u);
    size_t n = 0;
    // Runs 50 distinct colours past the capacity. n counts conversions over both loops and stops
    // them, and blue stays at 0.5 throughout.
    for (int r = 0; r < 4096 && n < ICCProfile::kCacheCapacity + 50; r += 1) {
        for (int g = 0; g < 64 && n < ICCProfile::kCacheCapacity + 50; ++g, ++n) {
            rgbp->toRGB(std::vector<double>{r / 4095.0, g / 4095.0, 0.5});
        }
    }
    EXPECT_EQ(rgbp->cacheSize(), ICCProfile::kCacheCapacity);
    // Still converts correctly once full.
    const std::vector<double> fresh{0.9, 0.9, 0.1};
    EXPECT_EQ(*rgbp->toRGB(fresh), *rgbp->transformPixel(fresh));
    // A full cache takes no new entry, and the size stays exactly at the limit.
    EXPECT_EQ(rgbp->cacheSize(), ICCProfile::kCacheCapacity);
}

TEST(ICCProfileTest, ComponentCounts) {
    const auto cmyk = ICCProfile::create(cmykTableProfile());
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(cmyk->componentCount(), 4);
    EXPECT_EQ(cmyk->dataSpace(), ICCProfile::DataSpace::cmyk);
    // Too few components give an empty result and not a guess for the missing inks. Surplus ones,
    // as in the five-value call below, are ignored.
    EXPECT_FALSE(cmyk->toRGB(std::vector<double>{0.1, 0.2}).has_value());
    EXPECT_FALSE(cmyk->transformPixel(std::vector<double>{0.1, 0.2, 0.3}).has_value());
    const auto four = cmyk->toRGB(std::vector<double>{0.1, 0.2, 0.3, 0.4});
    const auto five = cmyk->toRGB(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.9});
    ASSERT_TRUE(four && five);
    EXPECT_EQ(*four, *five);
    EXPECT_EQ(*cmyk->transformPixel(std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.9}),
              *cmyk->transformPixel(std::vector<double>{0.1, 0.2, 0.3, 0.4}));
}

// gridPoints^inputChannels overflows 64 bits before the size limit is
// checked; it must be refused without allocating or reading for it.
TEST(ICCProfileTest, HugeLookupTableIsRefused) {
    // The number of outputs matters: 255^8 is about 1.79e19 and still fits in 64 bits, where the
    // limit is about 1.84e19, and it is the factor of 4 that goes past it.
    LutLayout huge;
    huge.inputs = 8;
    huge.outputs = 4;
    huge.grid = 255;  // 255^8 × 4 > 2^64
    Bytes tag = lutTag(huge);  // tables of identity, no CLUT: far too short anyway
    const auto grey = ICCProfile::create(profile("GRAY", "XYZ ", kVersion2, {{"A2B0", tag}, {"kTRC", gammaCurve(2)}}));
    // The grey curve must still be used, so a refused table costs the profile that table and
    // nothing more.
    EXPECT_TRUE(holds<ICCProfile::GrayTRC>(grey));

    // Here the input count suits CMYK, so it cannot be the reason for the refusal. The product,
    // about 1.27e10 entries, fits in 64 bits, and as CMYK has no curves to fall back on the whole
    // profile is refused.
    LutLayout big;
    big.inputs = 4;
    big.grid = 255;  // 255^4 × 3 entries: over the limit
    EXPECT_EQ(ICCProfile::create(profile("CMYK", "XYZ ", kVersion2, {{"A2B0", lutTag(big)}})), nullptr);
}

// Parametric curves whose formula gives infinities or NaN (negative powers at
// 0, negative bases with fractional exponents, a slope of 0 in −b/a) still
// give finite colours in 0…1.
TEST(ICCProfileTest, DegenerateParametricCurvesStayFinite) {
    const std::vector<std::pair<uint16_t, std::vector<double>>> curves = {
        {0, {-2.0}},                     // 0^-2 = inf
        {0, {-32768.0}},                 // overflow everywhere below 1
        {1, {2.4, 0.0, 0.0}},            // -b/a = NaN
        {2, {0.5, -1.0, 0.5, 0.0}},      // negative base, fractional power
        {3, {0.5, -2.0, 0.1, 30000, 0.5}},
        {4, {32767.0, 32767.0, 32767.0, 32767.0, 0.0, 32767.0, 32767.0}},
    };
    for (const auto& [type, params] : curves) {
        const Bytes para = paraTag(type, params);
        // Sends each curve through three conversions: grey with an XYZ connection space, grey with
        // Lab, and the RGB matrix, where the extra tags replace all three standard curves.
        for (const Bytes& data : {profile("GRAY", "XYZ ", kVersion4, {{"kTRC", para}}),
                                  profile("GRAY", "Lab ", kVersion4, {{"kTRC", para}}),
                                  matrixProfile({{"rTRC", para}, {"gTRC", para}, {"bTRC", para}})}) {
            const auto p = ICCProfile::create(data);
            ASSERT_NE(p, nullptr) << type;
            for (int k = 0; k <= 20; ++k) {
                const double v = k / 20.0;
                // The grey profiles use the first value and ignore the rest. As v runs from 0 to 1
                // the end points are included, and 0 is where the negative powers become infinite.
                const auto rgb = p->toRGB(std::vector<double>{v, 1 - v, v * v});
                ASSERT_TRUE(rgb.has_value());
                EXPECT_TRUE(inUnitRange(*rgb)) << "type " << type << " at " << v;
            }
        }
    }
}

TEST(ICCProfileTest, ConcurrentConversionsShareTheCache) {
    const auto p = ICCProfile::create(cmykTableProfile());
    ASSERT_NE(p, nullptr);
    std::vector<std::thread> threads;
    // Threads count their failures here instead of asserting, and the total is checked after the
    // join.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // One fixed seed per thread: the inputs repeat from run to run, and the threads still
            // meet in many of the same cells.
            std::mt19937 rng(static_cast<uint32_t>(t));
            for (int i = 0; i < 3000; ++i) {
                // Values on cell centres: every value of a cell is the same input.
                std::vector<double> in;
                // 273 × 15 = 4095, so each component is one of 16 values from 0 to 1 that fall on
                // whole cell numbers. Whichever thread fills a cell first has then used the same
                // input as all the others, which is what allows the exact comparison below.
                for (int c = 0; c < 4; ++c) in.push_back(static_cast<double>(rng() % 16 * 273) / 4095.0);
                const auto cached = p->toRGB(in);
                if (!cached || *cached != *p->transformPixel(in)) ++mismatches;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Sixteen values for each of four inks allow at most 65536 different cells, however the
    // threads interleave.
    EXPECT_LE(p->cacheSize(), 16u * 16 * 16 * 16);
}

namespace {

std::vector<Bytes> robustnessProfiles() {
    LutLayout rgb8;
    rgb8.sixteenBit = false;
    rgb8.clut = constantClut(3, 2, {0.4, 0.5, 0.3});
    // Chosen to reach different readers and conversions: plain matrix, parametric and sampled
    // curves, grey through Lab, an 8-bit and a 16-bit table, and a profile written by Little CMS
    // rather than by the fixtures.
    return {
        matrixProfile({}),
        matrixProfile({{"rTRC", paraTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})},
                       {"gTRC", curvTag({0, 1000, 30000, 65535})}}),
        profile("GRAY", "Lab ", kVersion2, {{"kTRC", gammaCurve(1.8)}}),
        profile("RGB ", "Lab ", kVersion2, {{"A2B0", lutTag(rgb8)}}),
        cmykTableProfile(),
        lcmsTableProfile(cmsSigRgbData, true, TableKind::lut16, 5),
    };
}

void exercise(const Bytes& data) {
    const auto p = ICCProfile::create(data);
    // Refusing damaged data is a correct outcome; what follows applies to profiles that still
    // load.
    if (!p) return;
    ASSERT_TRUE(p->componentCount() == 1 || p->componentCount() == 3 || p->componentCount() == 4);
    // Four values are enough for every data space, and smaller ones ignore the surplus. The last
    // set goes below 0 and above 1 to check the clamping.
    for (const auto& in : {std::vector<double>{0, 0, 0, 0}, {1, 1, 1, 1}, {0.25, 0.5, 0.75, 0.1}, {-1, 2, 0.5, 0.5}}) {
        const auto rgb = p->toRGB(in);
        // An empty result is accepted too, since damage can leave a table that loads but cannot
        // convert.
        if (rgb) {
            ASSERT_TRUE(inUnitRange(*rgb));
        }
    }
}

}  // namespace

// Every truncation, once as it comes (the declared size then exceeds the data)
// and once with the declared size shortened to match, so that the tag reads
// are what stops.
TEST(ICCProfileTest, EveryTruncation) {
    for (const Bytes& full : robustnessProfiles()) {
        // If a complete profile were refused, the refusals of its shortened copies below would
        // prove nothing.
        ASSERT_NE(ICCProfile::create(full), nullptr);
        for (size_t len = 0; len < full.size(); ++len) {
            Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(len));
            EXPECT_EQ(ICCProfile::create(cut), nullptr) << len;
            if (len >= 4) {
                // The declared size is big-endian in the first four bytes: a length of 300 is
                // written as 0, 0, 1, 44. Cuts shorter than four bytes have no room for it and are
                // tried as they are.
                cut[0] = static_cast<uint8_t>(len >> 24);
                cut[1] = static_cast<uint8_t>(len >> 16);
                cut[2] = static_cast<uint8_t>(len >> 8);
                cut[3] = static_cast<uint8_t>(len);
            }
            exercise(cut);
        }
    }
}

TEST(ICCProfileTest, SeededMutationsEndCleanly) {
    const auto profiles = robustnessProfiles();
    std::mt19937 rng(4242);
    for (int round = 0; round < 3000; ++round) {
        // Takes the profiles in turn, so each of the six gets 500 rounds, and edits a copy so that
        // damage does not carry over to later rounds.
        Bytes b = profiles[static_cast<size_t>(round) % profiles.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // Headers, tag tables and tag headers matter most: aim there half the time.
            const size_t at = rng() % 2 ? rng() % std::min<size_t>(b.size(), 400) : rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = static_cast<uint8_t>(rng()); break;
            case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: b[at] = rng() % 2 ? 0xFF : 0x00; break;
            // Cuts the data at the chosen place but keeps at least one byte, so the next edit
            // still has something to pick from. The declared size is left as it was.
            default: b.resize(std::max<size_t>(at, 1)); break;
            }
        }
        // The outcome of a mutation is not predicted: the profile may load or not, but whatever
        // converts must stay within 0…1.
        exercise(b);
    }
}
