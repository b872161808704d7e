// ctest-labels: model
#include "base/Checked.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares false with every number, so a range test written as "below the minimum or above the
// maximum" lets it through; the tables therefore give it rows of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2^63 is exact as a double, but kI64Max, 2^63 - 1, is not and would round up to this value. As an
// upper bound for doubles it must therefore be exclusive.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();

// Fractions are cut toward zero, and whatever has no int64_t value gives nullopt. Doubles just
// below 2^63 lie 1024 apart, so the largest one accepted is 2^63 - 1024 = 9223372036854774784. At
// the lower end -2^63 itself fits and the next double below it does not.
TEST(Checked, ToInt64Table) {
    struct Case {
        double v;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {9.3e18, std::nullopt},
        {-9.3e18, std::nullopt},
        {kTwo63, std::nullopt},
        {-kTwo63, kI64Min},
        {std::nextafter(kTwo63, 0.0), int64_t(9223372036854774784)},
        {std::nextafter(-kTwo63, -kInf), std::nullopt},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {0.5, 0},
        {1e18, int64_t(1000000000000000000)},
    };
    for (const auto& c : cases) EXPECT_EQ(base::checkedToInt64(c.v), c.expected) << c.v;
}

// A double holds fractions near the int32_t limits, so the range applies to the value after
// truncation: 2147483647.9 becomes the maximum, while 2147483648.0 is refused.
TEST(Checked, ToInt32Table) {
    struct Case {
        double v;
        std::optional<int32_t> expected;
    };
    const Case cases[] = {
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {9.3e18, std::nullopt},
        {2147483648.0, std::nullopt},
        {2147483647.9, kI32Max},
        {-2147483648.0, kI32Min},
        {-2147483648.9, kI32Min},  // truncates to a representable value
        {-2147483649.0, std::nullopt},
        {-0.0, 0},
        {-7.99, -7},
    };
    for (const auto& c : cases) EXPECT_EQ(base::checkedToInt32(c.v), c.expected) << c.v;
}

// Out-of-range values go to the nearer limit. NaN has no nearer limit and takes the second
// argument; 42 and -1 differ from zero and from both limits, so a NaN handled as a number would
// show.
TEST(Checked, ClampTables) {
    struct Case64 {
        double v;
        int64_t expected;
    };
    const Case64 cases64[] = {
        {kNaN, 42},      {kInf, kI64Max},        {-kInf, kI64Min}, {9.3e18, kI64Max},
        {-9.3e18, kI64Min}, {kTwo63, kI64Max},   {-kTwo63, kI64Min}, {-0.0, 0},
        {-2.5, -2},      {123.9, 123},
    };
    for (const auto& c : cases64) EXPECT_EQ(base::clampToInt64(c.v, 42), c.expected) << c.v;
    // Without a second argument, NaN gives 0.
    EXPECT_EQ(base::clampToInt64(kNaN), 0);

    struct Case32 {
        double v;
        int32_t expected;
    };
    const Case32 cases32[] = {
        {kNaN, -1},         {kInf, kI32Max},        {-kInf, kI32Min}, {9.3e18, kI32Max},
        {-9.3e18, kI32Min}, {2147483648.0, kI32Max}, {-2147483648.9, kI32Min}, {-2147483649.0, kI32Min},
        {-0.0, 0},          {99.99, 99},
    };
    for (const auto& c : cases32) EXPECT_EQ(base::clampToInt32(c.v, -1), c.expected) << c.v;
}

TEST(Checked, ClampToRange) {
    struct Case {
        double v;
        // Rows fill these in order: {4, 8, 2, 0, 8} is v = 4, lo = 8, hi = 2, whenNaN = 0 and 8
        // expected.
        int lo, hi, whenNaN, expected;
    };
    const Case cases[] = {
        {kNaN, 0, 10, 5, 5},   {kInf, 0, 10, 5, 10},   {-kInf, 0, 10, 5, 0},  {9.3e18, -3, 3, 0, 3},
        {-9.3e18, -3, 3, 0, -3}, {2.7, 0, 10, 0, 2},   {-2.7, -10, 10, 0, -2}, {10.5, 0, 10, 0, 10},
        {-0.0, -1, 1, 7, 0},   {4, 8, 2, 0, 8},  // reversed bounds: lo wins
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::clampToRange(c.v, c.lo, c.hi, c.whenNaN), c.expected) << c.v << " in " << c.lo << ".." << c.hi;
    }
}

// Halves round away from zero. Adding 0.5 and truncating would fail two rows: 0.49999999999999994
// + 0.5 is rounded to 1.0, and 2^52 + 1 + 0.5 to 2^52 + 2.
TEST(Checked, RoundToInt64) {
    struct Case {
        double v;
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.5, 1},
        {-0.5, -1},
        {0.49999999999999994, 0},  // the largest double below 0.5 must not round up
        {1.4999999999999998, 1},
        {-0.0, 0},
        {kNaN, std::nullopt},
        {kInf, std::nullopt},
        {-kInf, std::nullopt},
        {9.3e18, std::nullopt},
        {kTwo63, std::nullopt},
        {-kTwo63, kI64Min},
        {4503599627370497.0, int64_t(4503599627370497)},  // 2^52 + 1: already whole
    };
    for (const auto& c : cases) EXPECT_EQ(base::roundToInt64(c.v), c.expected) << c.v;
}

// A result outside uint64_t gives nullopt instead of wrapping, while one that lands exactly on 0
// or on the maximum is still a value.
TEST(Checked, UnsignedArithmetic) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(base::checkedAdd(1, 2), 3u);
    EXPECT_EQ(base::checkedAdd(kMax, 0), kMax);
    EXPECT_EQ(base::checkedAdd(kMax, 1), std::nullopt);
    EXPECT_EQ(base::checkedMul(uint64_t(1) << 32, uint64_t(1) << 31), uint64_t(1) << 63);
    EXPECT_EQ(base::checkedMul(uint64_t(1) << 32, uint64_t(1) << 32), std::nullopt);
    EXPECT_EQ(base::checkedMul(0, kMax), 0u);
    // Wrapped, this product would be 2^63 - 3, a plausible nonzero number, unlike 2^32 * 2^32
    // above, which would wrap to 0.
    EXPECT_EQ(base::checkedMul(3, kMax / 2), std::nullopt);
    EXPECT_EQ(base::checkedSub(5, 5), 0u);
    EXPECT_EQ(base::checkedSub(5, 6), std::nullopt);
}

}  // namespace
