// ctest-labels: codecs
// The JPEG decoder on hand-assembled files: bit-level rules of the entropy
// coder, the frame limits, the hostile-input guards, and how much memory a
// file can make the decoder take.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "VeziDova/codecs/JPEGInfo.h"
#include "VeziDova/codecs/tests/JPEGFixtures.h"

// The largest single allocation since the last reset, across the program.
namespace {
std::atomic<size_t> gLargestAllocation{0};
}

void* operator new(size_t size) {
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Out of line, so the compiler does not pair std::free with operator new at
// the call sites (the replacement new above does allocate with malloc).
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace jpegtest;

namespace {

const FrameComponent kGrey{1, 1, 1, 0, 0x00};

// n blocks that each hold only a DC difference of 0 and end at once: two bits.
Bytes flatBlocks(size_t n) {
    return Bytes((2 * n + 7) / 8, 0x00);
}

}  // namespace

TEST(JPEGEdgeCaseTest, SmallestFileDecodes) {
    const auto image = JPEGDecoder::decode(handFile(8, 8, {kGrey}, flatBlocks(1)));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(*image, (JPEGDecoder::DecodedImage{Bytes(64, 128), 8, 8, 1}));
}

TEST(JPEGEdgeCaseTest, FilesThatGiveNothing) {
    const Bytes good = handFile(8, 8, {kGrey}, flatBlocks(1));
    Bytes scanFirst{0xFF, 0xD8};
    appendHuffman(scanFirst, 0, 0, {{1, 0}});
    appendHuffman(scanFirst, 1, 0, {{1, 0}});
    appendQuant(scanFirst, 0, 1);
    appendScan(scanFirst, {kGrey});
    scanFirst.insert(scanFirst.end(), {0x00, 0xFF, 0xD9});

    Bytes twoComponents = handFile(8, 8, {kGrey, {2, 1, 1, 0, 0x00}}, flatBlocks(2));
    Bytes missingACTable = handFile(8, 8, {{1, 1, 1, 0, 0x01}}, flatBlocks(1));
    Bytes unknownQuantSlot = handFile(8, 8, {{1, 1, 1, 2, 0x00}}, flatBlocks(1));
    Bytes slotFour = handFile(8, 8, {{1, 1, 1, 0, 0x40}}, flatBlocks(1));
    Bytes markerInData = handFile(64, 8, {kGrey}, {0x00, 0xFF, 0xD0, 0x00});
    // 60 of 64 blocks, then the EOI marker where the fifth-last block should be.
    Bytes endsEarly = handFile(64, 64, {kGrey}, flatBlocks(60));

    // The scan names a component the frame does not have.
    Bytes wrongId{0xFF, 0xD8};
    appendQuant(wrongId, 0, 1);
    appendFrame(wrongId, 0xC0, 8, 8, {kGrey});
    appendHuffman(wrongId, 0, 0, {{1, 0}});
    appendHuffman(wrongId, 1, 0, {{1, 0}});
    appendScan(wrongId, {{7, 1, 1, 0, 0x00}});
    wrongId.insert(wrongId.end(), {0x00, 0xFF, 0xD9});

    // Three frame components, but a scan with one.
    Bytes partialScan{0xFF, 0xD8};
    appendQuant(partialScan, 0, 1);
    appendFrame(partialScan, 0xC0, 8, 8, {kGrey, {2, 1, 1, 0, 0}, {3, 1, 1, 0, 0}});
    appendHuffman(partialScan, 0, 0, {{1, 0}});
    appendHuffman(partialScan, 1, 0, {{1, 0}});
    appendScan(partialScan, {kGrey});
    partialScan.insert(partialScan.end(), {0x00, 0xFF, 0xD9});

    Bytes lossless = good;
    for (size_t i = 0; i + 1 < lossless.size(); ++i) {
        if (lossless[i] == 0xFF && lossless[i + 1] == 0xC0) {
            lossless[i + 1] = 0xC3;
            break;
        }
    }

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"four bytes", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"SOI EOI and a byte", {0xFF, 0xD8, 0xFF, 0xD9, 0x00}},
        {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}},
        {"scan before any frame header", scanFirst},
        {"two components", twoComponents},
        {"AC table slot never defined", missingACTable},
        {"quantisation slot never defined", unknownQuantSlot},
        {"table slot 4", slotFour},
        {"marker inside entropy-coded data", markerInData},
        {"entropy-coded data ends early", endsEarly},
        {"scan component not in frame", wrongId},
        {"scan without every component", partialScan},
        {"lossless frame (skipped, so no frame)", lossless},
        {"truncated in the frame header", Bytes(good.begin(), good.begin() + 30)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(JPEGDecoder::decode(c.file).has_value()) << c.name;
    }
}

// Halves are rounded away from zero: a DC coefficient of 20 gives 130.5 (C(0)
// squared is a hair above one half, and the excess vanishes when 128 is
// added), which becomes 131, not the even 130.
TEST(JPEGEdgeCaseTest, FlatBlockSamplesRoundHalfAwayFromZero) {
    struct Case {
        int category;
        uint32_t bits;
        int dc;
        uint8_t expected;
    };
    const Case cases[] = {
        {5, 20, 20, 131},          // 130.5
        {3, 4, 4, 129},            // 128.5
        {5, 0b01011, -20, 126},    // 125.5
        {11, 2047, 2047, 255},     // clamped
        {11, 0, -2047, 0},         // clamped
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.put(0, 1);  // the only DC code
        w.put(c.bits, c.category);
        w.put(0, 1);  // end of block
        const auto image = JPEGDecoder::decode(handFile(8, 8, {kGrey}, w.finish(), {{1, static_cast<uint8_t>(c.category)}}));
        ASSERT_TRUE(image.has_value()) << c.dc;
        EXPECT_EQ(image->pixels, Bytes(64, c.expected)) << c.dc;
        EXPECT_EQ(flatSample(c.dc), c.expected) << c.dc;
    }
}

TEST(JPEGEdgeCaseTest, DCCategoryAboveElevenIsRefused) {
    for (int category : {11, 12, 15, 16, 200}) {
        BitWriter w;
        w.put(0, 1);
        for (int k = 0; k < std::min(category, 16); ++k) w.put(1, 1);
        w.put(0, 1);
        const auto image = JPEGDecoder::decode(handFile(8, 8, {kGrey}, w.finish(), {{1, static_cast<uint8_t>(category)}}));
        EXPECT_EQ(image.has_value(), category <= 11) << category;
    }
}

// Sixteen-bit codes go through the slow path; a run of sixteen ones matches
// no code and fails.
TEST(JPEGEdgeCaseTest, LongHuffmanCodes) {
    HuffCodes dc;
    for (int len = 1; len <= 15; ++len) dc.push_back({len, 1});
    dc.push_back({16, 0});  // 1111111111111110
    BitWriter w;
    for (int b = 0; b < 4; ++b) {
        w.put(0xFFFE, 16);
        w.put(0, 1);
    }
    const auto image = JPEGDecoder::decode(handFile(16, 16, {kGrey}, w.finish(), dc));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Bytes(256, 128));

    BitWriter bad;
    bad.put(0xFFFF, 16);
    bad.put(0, 8);
    EXPECT_FALSE(JPEGDecoder::decode(handFile(8, 8, {kGrey}, bad.finish(), dc)).has_value());
}

// AC coefficients: a run that passes the last coefficient fails; sixteen
// zeros (ZRL) that reach it end the block quietly.
TEST(JPEGEdgeCaseTest, ACRunsAtTheEndOfTheBlock) {
    const HuffCodes ac = {{2, 0x00}, {2, 0xF0}, {2, 0xF1}};  // EOB 00, ZRL 01, run 15 size 1: 10
    BitWriter ok;
    ok.put(0, 1);                                // DC 0
    for (int k = 0; k < 4; ++k) ok.put(0b01, 2);  // k = 1 + 64: the block ends without EOB
    const auto image = JPEGDecoder::decode(handFile(8, 8, {kGrey}, ok.finish(), {{1, 0}}, ac));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Bytes(64, 128));

    BitWriter past;
    past.put(0, 1);
    for (int k = 0; k < 3; ++k) past.put(0b01, 2);  // k = 49
    past.put(0b10, 2);                              // run 15 → k = 64: fails
    past.put(1, 1);
    EXPECT_FALSE(JPEGDecoder::decode(handFile(8, 8, {kGrey}, past.finish(), {{1, 0}}, ac)).has_value());
}

// A lone component's blocks come one per MCU in raster order, whatever
// sampling factors the frame gives it, in sequential and progressive files.
TEST(JPEGEdgeCaseTest, LoneComponentDecodesInRasterOrderWhateverItsFactors) {
    // 32 × 16: blocks (0,0) (1,0) (2,0) (3,0) (0,1) … Every block's DC is 32
    // above the previous one's: category 6, "100000".
    BitWriter w;
    for (int b = 0; b < 8; ++b) {
        w.put(0, 1);
        w.put(32, 6);
        w.put(0, 1);  // end of block (sequential only)
    }
    const Bytes sequentialData = w.finish();
    BitWriter p;
    for (int b = 0; b < 8; ++b) {
        p.put(0, 1);
        p.put(32, 6);
    }
    const Bytes dcScanData = p.finish();

    for (int factors : {0x11, 0x22, 0x21, 0x12, 0x41, 0xFF}) {
        SCOPED_TRACE(factors);
        const FrameComponent grey{1, factors >> 4, factors & 15, 0, 0x00};
        Bytes progressive{0xFF, 0xD8};
        appendQuant(progressive, 0, 1);
        appendFrame(progressive, 0xC2, 32, 16, {grey});
        appendHuffman(progressive, 0, 0, {{1, 6}});
        appendScan(progressive, {grey}, 0, 0, 0, 0);
        progressive.insert(progressive.end(), dcScanData.begin(), dcScanData.end());
        progressive.insert(progressive.end(), {0xFF, 0xD9});

        for (const Bytes& file : {handFile(32, 16, {grey}, sequentialData, {{1, 6}}), progressive}) {
            const auto image = JPEGDecoder::decode(file);
            ASSERT_TRUE(image.has_value());
            for (int b = 0; b < 8; ++b) {
                const int x = 8 * (b % 4) + 3, y = 8 * (b / 4) + 5;
                EXPECT_EQ(image->pixels[static_cast<size_t>(y * 32 + x)], flatSample(32 * (b + 1))) << b;
            }
        }
    }
}

// Restart points at the bit level: padding after each MCU is dropped, the
// predictor starts again, markers may be missing or carry any number.
TEST(JPEGEdgeCaseTest, RestartPointsResetThePredictor) {
    // Three MCUs (24 × 8 grey), each "DC +32, EOB" (category 6) when the
    // predictor is reset, so every block comes out alike.
    auto mcu = [] {
        BitWriter w;
        w.put(0, 1);
        w.put(32, 6);
        w.put(0, 1);
        return w.finish();  // 8 bits: no padding needed
    };
    auto join = [&](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes rst0{0xFF, 0xD0}, rst1{0xFF, 0xD1}, rst7{0xFF, 0xD7};
    const HuffCodes dc = {{1, 6}};
    const Bytes flat(24 * 8, flatSample(32));

    const auto withMarkers = JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({mcu(), rst0, mcu(), rst1, mcu()}), dc, {{1, 0}}, 1));
    ASSERT_TRUE(withMarkers.has_value());
    EXPECT_EQ(withMarkers->pixels, flat);

    const auto missingOne = JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({mcu(), mcu(), rst1, mcu()}), dc, {{1, 0}}, 1));
    ASSERT_TRUE(missingOne.has_value());
    EXPECT_EQ(missingOne->pixels, flat);

    const auto wrongNumbers = JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({mcu(), rst7, mcu(), rst7, mcu()}), dc, {{1, 0}}, 1));
    ASSERT_TRUE(wrongNumbers.has_value());
    EXPECT_EQ(wrongNumbers->pixels, flat);

    // Without DRI the predictor runs on: 32, 64, 96.
    const auto noInterval = JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({mcu(), mcu(), mcu()}), dc));
    ASSERT_TRUE(noInterval.has_value());
    EXPECT_EQ(noInterval->pixels[0], flatSample(32));
    EXPECT_EQ(noInterval->pixels[8], flatSample(64));
    EXPECT_EQ(noInterval->pixels[16], flatSample(96));
    // ... and the same markers are then an error.
    EXPECT_FALSE(JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({mcu(), rst0, mcu(), rst1, mcu()}), dc)).has_value());

    // The padding after an MCU that ends inside a byte is dropped at a restart
    // point: "0 11 0" (DC +3, end of block) and four padding ones.
    const HuffCodes dc2 = {{1, 2}};
    BitWriter five;
    five.put(0, 1);
    five.put(0b11, 2);  // +3
    five.put(0, 1);
    const Bytes padded = five.finish();  // 0 11 0 + 1111 padding
    const auto paddedImage = JPEGDecoder::decode(handFile(24, 8, {kGrey}, join({padded, rst0, padded, rst1, padded}), dc2, {{1, 0}}, 1));
    ASSERT_TRUE(paddedImage.has_value());
    EXPECT_EQ(paddedImage->pixels, Bytes(24 * 8, flatSample(3)));
}

TEST(JPEGEdgeCaseTest, FrameSizeLimit) {
    // 8001 × 8000 is over 64,000,000 pixels; the data would be enough.
    EXPECT_FALSE(JPEGDecoder::decode(handFile(8001, 8000, {kGrey}, flatBlocks(1001 * 1000))).has_value());
    const auto image = JPEGDecoder::decode(handFile(8000, 8000, {kGrey}, flatBlocks(1000 * 1000)));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 8000);
    EXPECT_EQ(image->height, 8000);
    EXPECT_EQ(image->pixels.size(), 64'000'000u);
    EXPECT_EQ(image->pixels.front(), 128);
    EXPECT_EQ(image->pixels.back(), 128);
}

// A short file cannot make the decoder reserve memory for the frame it claims:
// every block needs at least two bits, so the data is measured first.
TEST(JPEGEdgeCaseTest, AllocationIsBoundedByTheInput) {
    for (const auto& comps : {std::vector<FrameComponent>{kGrey},
                              std::vector<FrameComponent>{{1, 2, 2, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 1, 0, 0}},
                              std::vector<FrameComponent>{{1, 15, 15, 0, 0}, {2, 1, 15, 0, 0}, {3, 15, 1, 0, 0}, {4, 1, 1, 0, 0}}}) {
        const Bytes file = handFile(8000, 8000, comps, Bytes(140, 0x00));
        ASSERT_LE(file.size(), 300u);
        gLargestAllocation = 0;
        EXPECT_FALSE(JPEGDecoder::decode(file).has_value());
        EXPECT_LT(gLargestAllocation.load(), 64u * 1024) << comps.size() << " components";
    }
    // With data for every block the same frame is decoded.
    const Bytes full = handFile(4000, 3000, {kGrey}, flatBlocks(500 * 375));
    gLargestAllocation = 0;
    ASSERT_TRUE(JPEGDecoder::decode(full).has_value());
    EXPECT_GE(gLargestAllocation.load(), 12'000'000u);
}

// Files decoded through coefficient buffers (progressive ones, and sequential
// ones whose components come in several scans) hold every block's
// coefficients, allocated in the first scan of each component: that scan spends
// at least a bit on every block, so short data is refused before it.
TEST(JPEGEdgeCaseTest, CoefficientAllocationIsBoundedByTheInput) {
    const std::vector<FrameComponent> colour = {{1, 2, 2, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 1, 0, 0}};
    const Bytes shortData(140, 0x00);
    Bytes separateScans{0xFF, 0xD8};
    appendQuant(separateScans, 0, 1);
    appendFrame(separateScans, 0xC0, 8000, 8000, colour);
    appendHuffman(separateScans, 0, 0, {{1, 0}});
    appendHuffman(separateScans, 1, 0, {{1, 0}});
    appendScan(separateScans, {colour[0]});
    separateScans.insert(separateScans.end(), shortData.begin(), shortData.end());
    separateScans.insert(separateScans.end(), {0xFF, 0xD9});

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"progressive grey", progressiveFile(8000, 8000, {kGrey}, {{{kGrey}, 0, 0, 0, 0, shortData}})},
        {"progressive colour", progressiveFile(8000, 8000, colour, {{colour, 0, 0, 0, 0, shortData}})},
        {"progressive, lone chroma scan first", progressiveFile(8000, 8000, colour, {{{colour[1]}, 0, 0, 0, 0, shortData}})},
        {"sequential, one component per scan", separateScans},
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.file.size(), 500u) << c.name;
        gLargestAllocation = 0;
        EXPECT_FALSE(JPEGDecoder::decode(c.file).has_value()) << c.name;
        EXPECT_LT(gLargestAllocation.load(), 64u * 1024) << c.name;
    }

    // With a bit for every block the same kind of frame is decoded.
    const Bytes full = progressiveFile(4000, 3000, {kGrey}, {{{kGrey}, 0, 0, 0, 0, Bytes((500 * 375 + 7) / 8, 0x00)}});
    gLargestAllocation = 0;
    const auto image = JPEGDecoder::decode(full);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Bytes(12'000'000, 128));
    EXPECT_GE(gLargestAllocation.load(), 12'000'000u);
}

// The DC predictor is a running sum over every block of a component: with the
// largest difference in each of more than a million blocks it passes 2^31.
TEST(JPEGEdgeCaseTest, DCPredictorDoesNotOverflow) {
    // 65535 × 976 with 15 × 15 sampling: 547 × 9 MCUs of 225 blocks each.
    const int width = 65535, height = 976;
    const size_t blocks = 547u * 9u * 225u;
    BitWriter w;
    w.reserve(blocks * 13 / 8 + 1024);
    for (size_t b = 0; b < blocks; ++b) {
        w.put(0, 1);
        w.put(2047, 11);
        w.put(0, 1);
    }
    const auto image = JPEGDecoder::decode(handFile(width, height, {{1, 15, 15, 0, 0x00}}, w.finish(), {{1, 11}}));
    ASSERT_TRUE(image.has_value());
    // 2047 × 1,107,675 is about 2.27e9: a 32-bit sum would have wrapped to a
    // negative value and the last blocks would come out black.
    EXPECT_EQ(image->pixels.back(), 255);
    EXPECT_EQ(image->pixels[image->pixels.size() / 2], 255);
}

TEST(JPEGEdgeCaseTest, ExtendedFrameWithSixteenBitQuantisation) {
    Bytes f{0xFF, 0xD8};
    appendQuant(f, 0, 300, true);
    appendFrame(f, 0xC1, 8, 8, {kGrey});
    appendHuffman(f, 0, 0, {{1, 1}});
    appendHuffman(f, 1, 0, {{1, 0}});
    appendScan(f, {kGrey});
    BitWriter w;
    w.put(0, 1);
    w.put(1, 1);  // +1
    w.put(0, 1);
    const Bytes data = w.finish();
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), {0xFF, 0xD9});
    const auto image = JPEGDecoder::decode(f);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Bytes(64, flatSample(300)));  // 165.5 → 166
}

// Garbage between segments is skipped, as are fill bytes before a marker.
TEST(JPEGEdgeCaseTest, BytesBetweenSegmentsAreSkipped) {
    const Bytes plain = handFile(8, 8, {kGrey}, flatBlocks(1));
    Bytes f{0xFF, 0xD8, 0x00, 0x12, 0xFF, 0xFF};
    f.insert(f.end(), plain.begin() + 2, plain.end());
    const auto image = JPEGDecoder::decode(f);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels, Bytes(64, 128));
}
