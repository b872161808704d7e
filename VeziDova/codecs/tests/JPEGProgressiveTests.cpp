// ctest-labels: codecs
// Progressive decoding on hand-assembled files: the bit-level rules of DC and
// AC scans, first and refining, EOB runs and restart points, and the files
// whose progression cannot be decoded. Files from libjpeg-turbo are compared
// with its decode in JPEGDecoderTests.

#include <gtest/gtest.h>

#include <array>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/tests/JPEGFixtures.h"

using namespace jpegtest;

namespace {

const FrameComponent kGrey{1, 1, 1, 0, 0x00};

// AC codes: run 0 size 1 "00", EOB "01", EOB run of 2–3 "100", EOB run of
// 4–7 "101", ZRL "110", run 0 size 2 "1110", run 1 size 1 "1111".
const HuffCodes kAC = {{2, 0x01}, {2, 0x00}, {3, 0x10}, {3, 0x20}, {3, 0xF0}, {4, 0x02}, {4, 0x11}};
constexpr uint32_t kR0S1 = 0b00, kEOB = 0b01, kEOB1 = 0b100, kEOB2 = 0b101, kR0S2 = 0b1110, kR1S1 = 0b1111;

// The samples of a block with the given coefficients (zig-zag position →
// dequantised value) and nothing else.
std::array<uint8_t, 64> blockWith(std::initializer_list<std::pair<int, double>> coefficients) {
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    double F[8][8] = {};
    for (const auto& [k, value] : coefficients) F[zigzag[k] / 8][zigzag[k] % 8] = value;
    uint8_t samples[8][8];
    textbookIDCT(F, samples);
    std::array<uint8_t, 64> out;
    for (int i = 0; i < 64; ++i) out[static_cast<size_t>(i)] = samples[i / 8][i % 8];
    return out;
}

int maxDifference(const std::array<uint8_t, 64>& a, const std::array<uint8_t, 64>& b) {
    return jpegtest::maxDifference(Bytes(a.begin(), a.end()), Bytes(b.begin(), b.end()));
}

// Block b of a grey image one block high.
std::array<uint8_t, 64> blockOf(const JPEGDecoder::DecodedImage& image, int b) {
    std::array<uint8_t, 64> out;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) out[static_cast<size_t>(8 * y + x)] = image.pixels[static_cast<size_t>(y * image.width + 8 * b + x)];
    }
    return out;
}

}  // namespace

// DC successive approximation: the first scan gives the high bits, each
// refinement one more bit, ORed in two's complement as the encoder shifted.
TEST(JPEGProgressiveTest, DCSuccessiveApproximation) {
    struct Case {
        uint32_t firstBits;  // category 3 value: "101" is +5, "010" is −5
        uint32_t refinement1, refinement0;
        int dc;
    };
    const Case cases[] = {{0b101, 1, 1, 23}, {0b101, 1, 0, 22}, {0b101, 0, 1, 21}, {0b010, 1, 1, -17}, {0b010, 0, 0, -20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dc);
        const Bytes f = progressiveFile(8, 8, {kGrey},
                                        {{{kGrey}, 0, 0, 0, 2, bits({{0, 1}, {c.firstBits, 3}})},
                                         {{kGrey}, 0, 0, 2, 1, bits({{c.refinement1, 1}})},
                                         {{kGrey}, 0, 0, 1, 0, bits({{c.refinement0, 1}})}},
                                        {.dc = {{1, 3}}});
        const auto image = JPEGDecoder::decode(f);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->pixels, Bytes(64, flatSample(c.dc)));
    }
}

// AC bands, first and refining: a refinement scan's new coefficient comes with
// its sign bit right after its code, then the correction bits of the non-zero
// coefficients it passes; an EOB run corrects what each block already has.
TEST(JPEGProgressiveTest, ACRefinementBitOrder) {
    // Two blocks; the first AC scan gives coefficient 1 the values +2 and −2
    // (+1 and −1 at bit position 1), nothing else.
    const Bytes acFirst = bits({{kR0S1, 2}, {1, 1}, {kEOB, 2}, {kR0S1, 2}, {0, 1}, {kEOB, 2}});
    const HandScan dc{{kGrey}, 0, 0, 0, 0, bits({{0, 1}, {0, 1}})};
    const HandScan first{{kGrey}, 1, 2, 0, 1, acFirst};

    // Block 0: new coefficient +1 at position 2, passing coefficient 1 (its
    // correction bit set: 2 → 3); block 1: corrections only (−2 → −3 when set).
    struct Case {
        const char* name;
        Bytes refinement;
        double block0[2], block1[2];  // coefficients 1 and 2
    };
    const Case cases[] = {
        {"new coefficient, then EOB", bits({{kR0S1, 2}, {1, 1}, {1, 1}, {kEOB, 2}, {1, 1}}), {3, 1}, {-3, 0}},
        {"new negative coefficient", bits({{kR0S1, 2}, {0, 1}, {0, 1}, {kEOB, 2}, {0, 1}}), {2, -1}, {-2, 0}},
        {"EOB run over both blocks", bits({{kEOB1, 3}, {0, 1}, {1, 1}, {1, 1}}), {3, 0}, {-3, 0}},
        {"EOB run, corrections clear", bits({{kEOB1, 3}, {0, 1}, {0, 1}, {1, 1}}), {2, 0}, {-3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes f = progressiveFile(16, 8, {kGrey}, {dc, first, {{kGrey}, 1, 2, 1, 0, c.refinement}},
                                        {.ac = kAC, .quant = 16});
        const auto image = JPEGDecoder::decode(f);
        ASSERT_TRUE(image.has_value());
        // The integer transform lies within a step of the exact one; a
        // coefficient one quantisation step off would move samples by nearly 3.
        EXPECT_LE(maxDifference(blockOf(*image, 0), blockWith({{1, 16 * c.block0[0]}, {2, 16 * c.block0[1]}})), 1);
        EXPECT_LE(maxDifference(blockOf(*image, 1), blockWith({{1, 16 * c.block1[0]}, {2, 16 * c.block1[1]}})), 1);
    }
}

// A restart point ends an EOB run: the blocks after it are coded afresh.
TEST(JPEGProgressiveTest, EOBRunsEndAtRestartPoints) {
    // Four blocks; DRI 2 comes after the DC scan, so only the AC scan has
    // restart points. Its first interval opens a run of 7 blocks.
    const HandScan dc{{kGrey}, 0, 0, 0, 0, bits({{0, 4}})};
    Bytes ac = bits({{kEOB2, 3}, {0b11, 2}});
    ac.insert(ac.end(), {0xFF, 0xD0});
    const Bytes second = bits({{kR0S1, 2}, {1, 1}, {kR0S1, 2}, {0, 1}});
    ac.insert(ac.end(), second.begin(), second.end());
    Bytes dri;
    appendSegment(dri, 0xDD, {0, 2});
    const Bytes f = progressiveFile(32, 8, {kGrey}, {dc, {{kGrey}, 1, 1, 0, 0, ac, dri}}, {.ac = kAC, .quant = 16});

    const auto image = JPEGDecoder::decode(f);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(blockOf(*image, 0), blockWith({}));
    EXPECT_EQ(blockOf(*image, 1), blockWith({}));
    EXPECT_EQ(blockOf(*image, 2), blockWith({{1, 16}}));
    EXPECT_EQ(blockOf(*image, 3), blockWith({{1, -16}}));
    EXPECT_NE(blockWith({{1, 16}}), blockWith({}));
}

// Progressions the standard does not allow, and scans that cannot be decoded:
// nothing, never a partial image.
TEST(JPEGProgressiveTest, MalformedProgressionsGiveNothing) {
    const FrameComponent y{1, 1, 1, 0, 0x00}, cb{2, 1, 1, 0, 0x00}, cr{3, 1, 1, 0, 0x00};
    const HandScan dc{{y, cb, cr}, 0, 0, 0, 0, bits({{0, 3}})};
    auto acOf = [](const FrameComponent& c) { return HandScan{{c}, 1, 63, 0, 0, bits({{kEOB, 2}})}; };
    const std::vector<HandScan> good = {dc, acOf(y), acOf(cb), acOf(cr)};
    auto file = [&](std::vector<HandScan> scans, bool eoi = true) {
        return progressiveFile(8, 8, {y, cb, cr}, scans, {.ac = kAC, .eoi = eoi});
    };
    auto with = [&](size_t index, auto change) {
        std::vector<HandScan> scans = good;
        change(scans[index]);
        return file(scans);
    };

    const auto control = JPEGDecoder::decode(file(good));
    ASSERT_TRUE(control.has_value());
    EXPECT_EQ(control->pixels, Bytes(8 * 8 * 3, 128));

    // The whole progression again after a second frame header: a decoder that
    // let the new frame replace the old one would give an image.
    std::vector<HandScan> twice = good;
    twice.insert(twice.end(), good.begin(), good.end());
    appendFrame(twice[good.size()].before, 0xC2, 8, 8, {y, cb, cr});
    const Bytes secondFrame = file(twice);

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"DC scan with AC coefficients", with(0, [](HandScan& s) { s.se = 5; })},
        {"band that ends before it starts", with(1, [](HandScan& s) { s.ss = 5, s.se = 4; })},
        {"band past coefficient 63", with(1, [](HandScan& s) { s.se = 64; })},
        {"bit position 14", with(0, [](HandScan& s) { s.al = 14; })},
        {"refinement by two bits", file({dc, {{y, cb, cr}, 0, 0, 2, 0, bits({{0, 3}})}, acOf(y), acOf(cb), acOf(cr)})},
        {"AC scan of two components", with(1, [&](HandScan& s) { s.comps = {y, cb}; })},
        {"AC scan before the DC scan", file({acOf(y), dc, acOf(cb), acOf(cr)})},
        {"DC refinement before the first DC scan", file({{{y, cb, cr}, 0, 0, 1, 0, bits({{0, 3}})}, dc})},
        {"a component in no scan", file({{{y, cb}, 0, 0, 0, 0, bits({{0, 2}})}, acOf(y), acOf(cb)})},
        {"no EOI marker", file(good, false)},
        {"a second frame after the first one's scans", secondFrame},
        {"refinement coefficient of size 2",
         file({dc, {{y}, 1, 63, 0, 1, bits({{kEOB, 2}})}, {{y}, 1, 63, 1, 0, bits({{kR0S2, 4}, {1, 1}, {kEOB, 2}})}, acOf(cb),
               acOf(cr)})},
        {"first-scan run past the band", with(1, [](HandScan& s) { s.se = 1, s.entropy = bits({{kR1S1, 4}, {1, 1}}); })},
        {"refinement run past the band",
         file({dc, {{y}, 1, 1, 0, 1, bits({{kEOB, 2}})}, {{y}, 1, 1, 1, 0, bits({{kR1S1, 4}, {1, 1}})}, acOf(cb), acOf(cr)})},
        {"AC table never defined", with(2, [](HandScan& s) { s.comps[0].tables = 0x01; })},
        {"DC table never defined", with(0, [](HandScan& s) { s.comps[1].tables = 0x10; })},
        {"scan without entropy-coded data", with(0, [](HandScan& s) { s.entropy.clear(); })},
        {"component named twice", with(0, [&](HandScan& s) { s.comps = {y, y, cr}; })},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(JPEGDecoder::decode(c.file).has_value()) << c.name;
    }

    // A scan header that names no component.
    Bytes noComponents = file(good);
    for (size_t i = 0; i + 4 < noComponents.size(); ++i) {
        if (noComponents[i] == 0xFF && noComponents[i + 1] == 0xDA) {
            noComponents[i + 4] = 0;
            break;
        }
    }
    EXPECT_FALSE(JPEGDecoder::decode(noComponents).has_value());
}

// Every scan costs a pass over its blocks however little data it has, so the
// number of scans is capped.
TEST(JPEGProgressiveTest, ScanCountIsCapped) {
    auto withScans = [](int count) {
        std::vector<HandScan> scans = {{{kGrey}, 0, 0, 0, 0, bits({{0, 1}})}};
        // DC refinements: one bit each, here always 0.
        while (static_cast<int>(scans.size()) < count) scans.push_back({{kGrey}, 0, 0, 1, 0, bits({{0, 1}})});
        return progressiveFile(8, 8, {kGrey}, scans);
    };
    const auto atCap = JPEGDecoder::decode(withScans(JPEGDecoder::kMaxScans));
    ASSERT_TRUE(atCap.has_value());
    EXPECT_EQ(atCap->pixels, Bytes(64, 128));
    EXPECT_FALSE(JPEGDecoder::decode(withScans(JPEGDecoder::kMaxScans + 1)).has_value());
}
