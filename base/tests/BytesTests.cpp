/*
 * Checks integer reads and writes on byte arrays with exact values, in both byte orders, with
 * big-endian as the default. Free functions report a read that does not fit as nullopt, while the
 * cursor returns zero or an empty view and remembers the failure in ok(). Offsets near UINT64_MAX
 * recur throughout, because a bounds check that adds offset and width would wrap to a small number
 * and pass.
 */
#include "base/Bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using base::ByteOrder;
using Bytes = std::vector<uint8_t>;

// Nine bytes, so an eight-byte read fits at offsets 0 and 1 only. The mix of high and low leading
// bytes gives both signs.
const Bytes kSample = {0x80, 0x01, 0xFE, 0x7F, 0xFF, 0x00, 0x12, 0x34, 0x56};

TEST(Bytes, ReadsEachWidthInBothOrdersAndSigns) {
    // The same bytes at offset 1 (01 FE 7F FF 00 12 34 56) in every width.
    EXPECT_EQ(base::read<uint8_t>(kSample, 0), 0x80);
    EXPECT_EQ(base::read<int8_t>(kSample, 0), -128);
    EXPECT_EQ(base::read<uint16_t>(kSample, 1), 0x01FE);
    EXPECT_EQ(base::read<uint16_t>(kSample, 1, ByteOrder::little), 0xFE01);
    EXPECT_EQ(base::read<int16_t>(kSample, 2), int16_t(0xFE7F - 0x10000));
    EXPECT_EQ(base::read<int16_t>(kSample, 2, ByteOrder::little), 0x7FFE);
    EXPECT_EQ(base::readU24(kSample, 2), 0xFE7FFFu);
    EXPECT_EQ(base::readU24(kSample, 2, ByteOrder::little), 0xFF7FFEu);
    // Three-byte values have no native type, so the sign must be extended from bit 23: FE 7F FF
    // becomes -98305. The next read starts with 01 and stays positive.
    EXPECT_EQ(base::readI24(kSample, 2), 0xFE7FFF - 0x1000000);
    EXPECT_EQ(base::readI24(kSample, 1), 0x01FE7F);
    EXPECT_EQ(base::readI24(kSample, 3, ByteOrder::little), 0x00FF7F);
    EXPECT_EQ(base::read<uint32_t>(kSample, 1), 0x01FE7FFFu);
    EXPECT_EQ(base::read<uint32_t>(kSample, 1, ByteOrder::little), 0xFF7FFE01u);
    EXPECT_EQ(base::read<int32_t>(kSample, 2), int32_t(0xFE7FFF00u));
    EXPECT_EQ(base::read<int32_t>(kSample, 5, ByteOrder::little), 0x56341200);
    EXPECT_EQ(base::read<uint64_t>(kSample, 1), 0x01FE7FFF00123456u);
    EXPECT_EQ(base::read<uint64_t>(kSample, 1, ByteOrder::little), 0x56341200FF7FFE01u);
    EXPECT_EQ(base::read<int64_t>(kSample, 0), int64_t(0x8001FE7FFF001234u));
    EXPECT_EQ(base::read<int64_t>(kSample, 1, ByteOrder::little), int64_t(0x56341200FF7FFE01u));
}

TEST(Bytes, ReadsThatDoNotFitGiveNothing) {
    const Bytes four = {1, 2, 3, 4};
    EXPECT_EQ(base::read<uint32_t>(four, 0), 0x01020304u);
    EXPECT_EQ(base::read<uint32_t>(four, 1), std::nullopt);
    EXPECT_EQ(base::read<uint16_t>(four, 3), std::nullopt);
    EXPECT_EQ(base::readU24(four, 2), std::nullopt);
    EXPECT_EQ(base::read<uint8_t>(four, 4), std::nullopt);
    EXPECT_EQ(base::read<uint64_t>(four, 0), std::nullopt);
    // Offsets near the top of the range must not wrap around into the array.
    EXPECT_EQ(base::read<uint16_t>(four, UINT64_MAX), std::nullopt);
    // UINT64_MAX - 2 plus the four bytes wraps to 1, which would look like a valid end.
    EXPECT_EQ(base::read<uint32_t>(four, UINT64_MAX - 2), std::nullopt);
    EXPECT_EQ(base::read<uint8_t>(Bytes{}, 0), std::nullopt);
}

// Failure is sticky, which lets a caller make a series of reads and test ok() once at the end. The
// values alone don't tell, since a failed read gives 0 just as real data may.
TEST(Bytes, CursorReadsInSequenceAndFailsForGoodAtTheEnd) {
    base::ByteReader r(kSample);
    EXPECT_EQ(r.u8(), 0x80);
    EXPECT_EQ(r.u16(), 0x01FE);
    EXPECT_EQ(r.i16(), 0x7FFF);
    EXPECT_EQ(r.u24(), 0x001234u);
    EXPECT_EQ(r.position(), 8u);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u16(), 0) << "one byte left";
    EXPECT_FALSE(r.ok());
    // The failed two-byte read also gives up the byte that was left, so remaining() drops from 1
    // to 0.
    EXPECT_EQ(r.remaining(), 0u);
    // A failed reader stays failed, even after a seek back.
    EXPECT_TRUE(r.seek(0));
    // Reading works again after the seek, but ok() still reports the earlier failure.
    EXPECT_EQ(r.u8(), 0x80);
    EXPECT_FALSE(r.ok());

    base::ByteReader little(kSample, ByteOrder::little);
    EXPECT_TRUE(little.skip(1));
    EXPECT_EQ(little.u32(), 0xFF7FFE01u);
    EXPECT_EQ(little.i24(), 0x341200);
    const auto last = little.take(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.data(), kSample.data() + 8) << "a view, not a copy";
    EXPECT_TRUE(little.ok());
    EXPECT_TRUE(little.take(1).empty());
    EXPECT_FALSE(little.ok());
}

TEST(Bytes, CursorRefusesSeeksAndSkipsPastTheEnd) {
    const Bytes six(6, 0xAB);
    for (uint64_t bad : {uint64_t{7}, UINT64_MAX}) {
        base::ByteReader seek(six);
        EXPECT_FALSE(seek.seek(bad)) << bad;
        EXPECT_FALSE(seek.ok());
        base::ByteReader skip(six);
        skip.u16();
        // Two bytes are already consumed. Skipping 6 would end at 8 of 6, and skipping UINT64_MAX
        // - 1 would wrap round to position 0.
        EXPECT_FALSE(skip.skip(bad - 1)) << bad;
        EXPECT_FALSE(skip.ok());
        EXPECT_EQ(skip.i64(), 0);
    }
    base::ByteReader exact(six);
    // The position just past the last byte is valid; only going beyond it fails.
    EXPECT_TRUE(exact.seek(6));
    EXPECT_TRUE(exact.ok());
    EXPECT_EQ(exact.remaining(), 0u);
}

TEST(Bytes, AppendsAndStoresEachWidthInBothOrders) {
    Bytes out;
    // Values wider than the type keep their low bits: 0x1FF is written as FF, and 0x12345 below as
    // 45 23.
    base::append<uint8_t>(out, 0x1FF);
    base::append<int16_t>(out, -200);
    base::append<uint16_t>(out, 0x12345, ByteOrder::little);
    base::appendU24(out, 0xABCDEF);
    base::appendU24(out, 0xABCDEF, ByteOrder::little);
    base::append<uint32_t>(out, 0xB1B0AFBA);
    base::append<uint32_t>(out, 0xB1B0AFBA, ByteOrder::little);
    base::append<uint64_t>(out, 0x0102030405060708);
    base::append<uint64_t>(out, 0x0102030405060708, ByteOrder::little);
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0x38, 0x45, 0x23, 0xAB, 0xCD, 0xEF, 0xEF, 0xCD, 0xAB, 0xB1, 0xB0, 0xAF, 0xBA,
                          0xBA, 0xAF, 0xB0, 0xB1, 1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1}));

    // What is appended reads back.
    EXPECT_EQ(base::read<int16_t>(out, 1), -200);
    // The last value begins at 27, after 1 + 2 + 2 + 3 + 3 + 4 + 4 + 8 bytes.
    EXPECT_EQ(base::read<uint64_t>(out, 27, ByteOrder::little), 0x0102030405060708u);

    Bytes target(6, 0);
    EXPECT_TRUE(base::store<uint32_t>(target, 2, 0x01020304));
    EXPECT_TRUE(base::store<uint16_t>(target, 0, 0xA1B2, ByteOrder::little));
    EXPECT_EQ(target, (Bytes{0xB2, 0xA1, 1, 2, 3, 4}));
    // Bytes 3 to 6 would be needed and the last index is 5. No part of the value may be written,
    // not even the three bytes that fit.
    EXPECT_FALSE(base::store<uint32_t>(target, 3, 0xFFFFFFFF));
    EXPECT_FALSE(base::store<uint16_t>(target, UINT64_MAX, 0xFFFF));
    EXPECT_EQ(target, (Bytes{0xB2, 0xA1, 1, 2, 3, 4})) << "a store that does not fit writes nothing";
}

TEST(Bytes, VariableWidthsFromOneToEightBytes) {
    Bytes out;
    for (size_t width = 1; width <= 8; ++width) base::appendUnsigned(out, 0x0102030405060708u, width);
    base::appendUnsigned(out, 0xFF, 0);  // no such width: nothing
    base::appendUnsigned(out, 0xFF, 9);
    // 1 + 2 + ... + 8 = 36, so widths 0 and 9 added nothing.
    ASSERT_EQ(out.size(), 36u);
    uint64_t at = 0;
    for (size_t width = 1; width <= 8; ++width) {
        // Width 8 is a separate case because shifting a 64-bit value by 64 is undefined. For width
        // 3 the mask is 0xFFFFFF, leaving 0x060708.
        const uint64_t low = width == 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
        EXPECT_EQ(base::readUnsigned(out, at, width), 0x0102030405060708u & low) << width;
        at += width;
    }
    // Spans two appended values: 08 from width 1, then 07 08 from width 2.
    EXPECT_EQ(base::readUnsigned(out, 0, 3, ByteOrder::little), 0x080708u);
    EXPECT_EQ(base::readUnsigned(out, 0, 0), std::nullopt);
    EXPECT_EQ(base::readUnsigned(out, 0, 9), std::nullopt);
    EXPECT_EQ(base::readUnsigned(out, 34, 3), std::nullopt);
    EXPECT_EQ(base::readUnsigned(out, 34, 2), 0x0708u);
}

TEST(Bytes, CopiesTextAndRanges) {
    const Bytes pixels = {255, 0, 0, 255, 0, 0, 255, 128};
    EXPECT_EQ(base::bytesOf("A\xC3\xA9"), (Bytes{0x41, 0xC3, 0xA9}));
    EXPECT_EQ(base::copyRange(pixels, 2, 3), (Bytes{0, 255, 0}));
    // An empty range may start at the very end, 8, and gives an empty array; starting at 9 gives
    // nullopt even for zero bytes.
    EXPECT_EQ(base::copyRange(pixels, 8, 0), Bytes{});
    EXPECT_EQ(base::copyRange(pixels, 6, 3), std::nullopt);
    EXPECT_EQ(base::copyRange(pixels, 9, 0), std::nullopt);
    EXPECT_EQ(base::copyRange(pixels, UINT64_MAX, 2), std::nullopt);
    // Here the length is the huge operand: 2 + UINT64_MAX wraps to 1.
    EXPECT_EQ(base::copyRange(pixels, 2, UINT64_MAX), std::nullopt);
}

}  // namespace
