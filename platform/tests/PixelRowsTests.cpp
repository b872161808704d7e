// Rows of pixels between frames (R, G, B, A) and screen words (B, G, R, A),
// and opaque copies of rows: every path the processor may take gives the
// same bytes, at every length and alignment, with the rows' opacity told
// right.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/detail/PixelRows.h"

using platform::detail::PixelRowPath;

namespace {

class PixelRows : public ::testing::TestWithParam<PixelRowPath> {
protected:
    void SetUp() override { platform::detail::setPixelRowPath(GetParam()); }
    void TearDown() override { platform::detail::setPixelRowPath(PixelRowPath::widest); }
};

// Lengths around the four- and eight-pixel steps, a row of a window, and
// starting offsets that misalign the rows.
const size_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 1400};
const size_t kOffsets[] = {0, 1, 3};

std::vector<uint8_t> randomOpaque(size_t pixels, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(pixels * 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(gen());
    return out;
}

}  // namespace

TEST_P(PixelRows, RedAndBlueAreExchangedAndAlphaSetAtEveryLength) {
    for (size_t n : kLengths)
        for (size_t off : kOffsets) {
            std::vector<uint8_t> in = randomOpaque(n + off, static_cast<unsigned>(n * 7 + off));
            // Alpha below 255 still comes out 255, and makes the row not opaque.
            if (n > 0) in[(off + n / 2) * 4 + 3] = 17;
            std::vector<uint8_t> out((n + off + 1) * 4, 0xAB);
            const bool opaque = platform::detail::swapToOpaque(in.data() + off * 4, out.data() + off * 4, n);
            EXPECT_EQ(opaque, n == 0) << n << " from " << off;
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = &in[(off + i) * 4];
                const uint8_t* d = &out[(off + i) * 4];
                wrong += d[0] != s[2] || d[1] != s[1] || d[2] != s[0] || d[3] != 255;
            }
            EXPECT_EQ(wrong, 0u) << n << " from " << off;
            // Nothing before or after the row is written.
            for (size_t i = 0; i < off * 4; ++i) EXPECT_EQ(out[i], 0xAB);
            for (size_t i = (off + n) * 4; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << n << " from " << off;
        }
}

TEST_P(PixelRows, ARowIsOpaqueOnlyWhenEveryPixelIs) {
    for (size_t n : kLengths) {
        const std::vector<uint8_t> row = randomOpaque(n + 1, static_cast<unsigned>(n));
        EXPECT_TRUE(platform::detail::rowOpaque(row.data() + 4, n)) << n;
        std::vector<uint8_t> copy(row.size());
        EXPECT_TRUE(platform::detail::swapToOpaque(row.data() + 4, copy.data(), n)) << n;
        // One pixel less than opaque, wherever it sits: in a step, at the
        // end of the last whole step, in the tail.
        for (size_t at : {size_t{0}, n / 2, n - n % 8 - 1, n - 1}) {
            if (at >= n) continue;
            for (uint8_t alpha : {uint8_t{0}, uint8_t{128}, uint8_t{254}}) {
                std::vector<uint8_t> one = row;
                one[(1 + at) * 4 + 3] = alpha;
                EXPECT_FALSE(platform::detail::rowOpaque(one.data() + 4, n)) << n << " at " << at;
                EXPECT_FALSE(platform::detail::swapToOpaque(one.data() + 4, copy.data(), n)) << n << " at " << at;
            }
        }
    }
}

TEST_P(PixelRows, ARowConvertsInPlace) {
    const std::vector<uint8_t> in = randomOpaque(37, 5);
    std::vector<uint8_t> row = in;
    EXPECT_TRUE(platform::detail::swapToOpaque(row.data(), row.data(), 37));
    for (size_t i = 0; i < 37; ++i) {
        EXPECT_EQ(row[i * 4 + 0], in[i * 4 + 2]);
        EXPECT_EQ(row[i * 4 + 2], in[i * 4 + 0]);
    }
    // Twice is where it started.
    platform::detail::swapToOpaque(row.data(), row.data(), 37);
    EXPECT_EQ(row, in);
}

// Frames a window painted through a DC keep the canvas's order, the
// screen's: the copy changes no colour, only makes every pixel opaque.
TEST_P(PixelRows, ACopyKeepsTheBytesAndMakesEveryPixelOpaque) {
    for (size_t n : kLengths)
        for (size_t off : kOffsets) {
            std::vector<uint8_t> in = randomOpaque(n + off, static_cast<unsigned>(n * 5 + off));
            for (size_t i = 0; i < n; i += 3) in[(off + i) * 4 + 3] = static_cast<uint8_t>(i);
            std::vector<uint8_t> out((n + off + 1) * 4, 0xAB);
            platform::detail::copyOpaque(in.data() + off * 4, out.data() + off * 4, n);
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = &in[(off + i) * 4];
                const uint8_t* d = &out[(off + i) * 4];
                wrong += d[0] != s[0] || d[1] != s[1] || d[2] != s[2] || d[3] != 255;
            }
            EXPECT_EQ(wrong, 0u) << n << " from " << off;
            for (size_t i = 0; i < off * 4; ++i) EXPECT_EQ(out[i], 0xAB);
            for (size_t i = (off + n) * 4; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << n << " from " << off;
        }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, PixelRows,
                         ::testing::Values(PixelRowPath::widest, PixelRowPath::sse2, PixelRowPath::scalar),
                         [](const ::testing::TestParamInfo<PixelRowPath>& info) {
                             switch (info.param) {
                                 case PixelRowPath::widest: return "widest";
                                 case PixelRowPath::sse2: return "sse2";
                                 default: return "scalar";
                             }
                         });
