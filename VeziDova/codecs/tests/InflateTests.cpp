// ctest-labels: codecs
#include "VeziDova/codecs/Inflate.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "VeziDova/codecs/tests/DeflateTestWriter.h"
#include "VeziDova/codecs/tests/ReferenceInflate.h"

using deflate_test::BitWriter;
using deflate_test::Code;
using deflate_test::LengthOp;

namespace {

constexpr size_t kCap = 1 << 20;

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(uint8_t(b));
    return v;
}

std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Checks ours against the bit-at-a-time reference as well, so each hand-built
// case also pins the reference to the expected answer.
std::optional<std::vector<uint8_t>> inflateBoth(const std::vector<uint8_t>& data, size_t cap = kCap) {
    auto ours = inflateDeflateStream(data, 0, cap);
    auto ref = reference_inflate::inflate(data, 0, cap);
    EXPECT_EQ(ours, ref);
    return ours;
}

// A fixed-code block: literal 'A', then length 10 at distance 1.
std::vector<uint8_t> fixedRunOfEleven(bool final = true) {
    Code lit = deflate_test::fixedLiteralCode();
    Code dist = deflate_test::fixedDistanceCode();
    BitWriter w;
    w.bits(final ? 1 : 0, 1);
    w.bits(1, 2);
    lit.write(w, 'A');
    lit.write(w, 264);  // length 10, no extra bits
    dist.write(w, 0);   // distance 1
    lit.write(w, 256);
    return w.bytes();
}

TEST(Inflate, EmptyZlibStreamAndItsRawBody) {
    const auto zlib = bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(inflateZlibOrRaw(zlib, kCap), std::vector<uint8_t>{});
    EXPECT_EQ(inflateDeflateStream(zlib, 2, kCap), std::vector<uint8_t>{});
    const std::vector<uint8_t> raw(zlib.begin() + 2, zlib.end());
    EXPECT_EQ(inflateZlibOrRaw(raw, kCap), std::vector<uint8_t>{});
}

TEST(Inflate, StoredBlockChecksItsLengthAgainstItsComplementAndTheData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        std::optional<std::vector<uint8_t>> expected;
    };
    const Case cases[] = {
        // BFINAL 1, BTYPE 0, LEN 3 and its complement.
        {"length and complement agree", bytes({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}), text("abc")},
        {"complement of another length", bytes({0x01, 0x03, 0x00, 0x12, 0x34, 'a', 'b', 'c'}), std::nullopt},
        {"complement's high byte wrong", bytes({0x01, 0x03, 0x00, 0xFC, 0x00, 'a', 'b', 'c'}), std::nullopt},
        {"complement equal to the length", bytes({0x01, 0x03, 0x00, 0x03, 0x00, 'a', 'b', 'c'}), std::nullopt},
        {"empty block, complement FFFF", bytes({0x01, 0x00, 0x00, 0xFF, 0xFF}), std::vector<uint8_t>{}},
        // Zero bytes read as empty stored blocks whose complement is zero too.
        {"zero bytes", std::vector<uint8_t>(16, 0), std::nullopt},
        {"a good block, then a bad one", bytes({0x00, 0x01, 0x00, 0xFE, 0xFF, 'a', 0x01, 0x01, 0x00, 0x01, 0x00, 'b'}),
         std::nullopt},
        {"longer than the data", bytes({0x01, 0x04, 0x00, 0xFB, 0xFF, 'a', 'b', 'c'}), std::nullopt},
        {"length bytes cut off", bytes({0x01, 0x03, 0x00, 0xFC}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(inflateBoth(c.data), c.expected) << c.what;
}

TEST(Inflate, WhatCameOutBeforeAStoredBlockWithABadComplementIsKept) {
    // A good stored block "ab", then one whose complement does not match.
    const auto data = bytes({0x00, 0x02, 0x00, 0xFD, 0xFF, 'a', 'b', 0x01, 0x01, 0x00, 0x00, 0x00, 'c'});
    std::vector<uint8_t> before;
    EXPECT_EQ(inflateDeflateStream(data, 0, kCap, 0, &before), std::nullopt);
    EXPECT_EQ(before, text("ab"));
}

TEST(Inflate, FixedBlockCopyOverlapsItsOwnOutput) {
    EXPECT_EQ(inflateBoth(fixedRunOfEleven()), std::vector<uint8_t>(11, 'A'));
}

TEST(Inflate, DistanceBeforeTheFirstByteFails) {
    Code lit = deflate_test::fixedLiteralCode();
    Code dist = deflate_test::fixedDistanceCode();
    for (int distanceSymbol : {0, 1}) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        lit.write(w, 'A');
        lit.write(w, 257);  // length 3
        dist.write(w, distanceSymbol);
        lit.write(w, 256);
        SCOPED_TRACE(distanceSymbol);
        auto r = inflateBoth(w.bytes());
        if (distanceSymbol == 0) EXPECT_EQ(r, text("AAAA"));
        else EXPECT_EQ(r, std::nullopt);  // distance 2 with one byte written
    }
}

TEST(Inflate, WhereTheDataEnds) {
    const auto block = fixedRunOfEleven();
    for (size_t n = 1; n < block.size(); ++n) {
        std::vector<uint8_t> cut(block.begin(), block.begin() + long(n));
        EXPECT_EQ(inflateBoth(cut), std::nullopt) << n;
    }
    // A non-final block that ends the data is accepted as the whole stream.
    EXPECT_EQ(inflateBoth(bytes({0x00, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'})), text("abc"));
    // A non-final fixed block that stops short of a byte boundary: its padding
    // bits are read as the next block header, which runs out.
    EXPECT_EQ(inflateBoth(fixedRunOfEleven(false)), std::nullopt);
}

TEST(Inflate, BytesAfterTheFinalBlockAreIgnored) {
    auto block = fixedRunOfEleven();
    for (auto tail : {bytes({0x12, 0x34, 0x56, 0x78}), bytes({0xFF}), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0})}) {
        auto data = block;
        data.insert(data.end(), tail.begin(), tail.end());
        EXPECT_EQ(inflateBoth(data), std::vector<uint8_t>(11, 'A'));
    }
}

TEST(Inflate, ZlibOrRawChoosesTheStart) {
    struct Case {
        std::vector<uint8_t> data;
        std::optional<std::vector<uint8_t>> expected;
    };
    const Case cases[] = {
        {{}, std::vector<uint8_t>{}},
        {bytes({0x78, 0x9C}), std::vector<uint8_t>{}},  // the end is reached before a block header
        {bytes({0x03, 0x00}), std::vector<uint8_t>{}},  // no header: an empty fixed block
        {bytes({0x01, 0x00}), std::nullopt},            // no header: a stored block cut off
        {bytes({0x03}), std::nullopt},                  // one byte is always raw; EOB cut off
        {bytes({0x78, 0x9C, 0x01, 0x01, 0x00, 0xFE, 0xFF, 'z'}), text("z")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inflateZlibOrRaw(c.data, kCap), c.expected);
        EXPECT_EQ(hasZlibHeader(c.data), c.data.size() >= 2 && c.data[0] == 0x78);
    }
}

TEST(Inflate, BlockTypeThreeAndStartPastTheEnd) {
    EXPECT_EQ(inflateBoth(bytes({0x07, 0x00})), std::nullopt);
    EXPECT_EQ(inflateDeflateStream(bytes({0x01, 0x02}), 2, kCap), std::vector<uint8_t>{});
    EXPECT_EQ(inflateDeflateStream(bytes({0x01, 0x02}), 99, kCap), std::vector<uint8_t>{});
}

// Dynamic-block cases that zlib refuses but this decoder takes as the canonical
// bit-by-bit reading gives them.
TEST(Inflate, RepeatBeforeAnyLengthRepeatsZeros) {
    // Code-length code: symbols 1, 16, 17, 18 with two bits each.
    std::vector<int> cl(19, 0);
    cl[1] = cl[16] = cl[17] = cl[18] = 2;
    const std::vector<LengthOp> ops = {
        {16, 0},    // three zeros (nothing to repeat yet)
        {18, 51},   // 62 zeros: symbols 3..64
        {1},        // 'A'
        {18, 127},  // 138 zeros
        {18, 41},   // 52 zeros: up to 255
        {1},        // end of block
        {1},        // the one distance code
    };
    BitWriter w;
    deflate_test::dynamicHeader(w, true, 257, 1, cl, ops);
    std::vector<int> lit(257, 0);
    lit['A'] = lit[256] = 1;
    Code litCode(lit);
    litCode.write(w, 'A');
    litCode.write(w, 'A');
    litCode.write(w, 256);
    EXPECT_EQ(inflateBoth(w.bytes()), text("AA"));
}

TEST(Inflate, RepeatPastTheAnnouncedCountIsIgnored) {
    std::vector<int> cl(19, 0);
    cl[1] = cl[18] = 1;
    // 65 zeros, 'A', 190 zeros, end of block, one distance code; the final run
    // of 138 zeros overshoots the 259 lengths announced.
    const std::vector<LengthOp> ops = {{18, 54}, {1}, {18, 127}, {18, 41}, {1}, {1}, {18, 127}};
    BitWriter w;
    deflate_test::dynamicHeader(w, true, 257, 2, cl, ops);
    std::vector<int> lit(257, 0);
    lit['A'] = lit[256] = 1;
    Code litCode(lit);
    litCode.write(w, 'A');
    litCode.write(w, 256);
    EXPECT_EQ(inflateBoth(w.bytes()), text("A"));
}

TEST(Inflate, OddCodeSets) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> litLengths;  // symbol, length
        std::vector<int> body;                         // literal/length symbols, codes as assigned
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // End of block at one bit, three literals at two: only two of them fit.
        {"over-subscribed", {{256, 1}, {'A', 2}, {'B', 2}, {'C', 2}}, {'A', 'B', 256}, "AB"},
        // Two codes of two bits: the patterns 10 and 11 mean nothing.
        {"incomplete", {{'A', 2}, {256, 2}}, {'A', 256}, "A"},
        {"incomplete, unused pattern", {{'A', 2}, {256, 2}, {'Z', 0}}, {'A', -2, 256}, std::nullopt},
        // A 15-bit chain exercises the second table level.
        {"long codes",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12},
          {12, 13}, {13, 14}, {14, 15}, {256, 15}},
         {14, 13, 12, 11, 10, 0, 256},
         std::string("\x0e\x0d\x0c\x0b\x0a\x00", 6)},
        // Symbol 286 may have a code, but decoding it fails.
        {"symbol 286 present, unused", {{'A', 1}, {256, 2}, {286, 2}}, {'A', 256}, "A"},
        {"symbol 286 used", {{'A', 1}, {256, 2}, {286, 2}}, {'A', 286, 256}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> lit(288, 0);
        for (auto [s, l] : c.litLengths) lit[size_t(s)] = l;
        Code litCode(lit);
        BitWriter w;
        deflate_test::plainDynamicHeader(w, true, lit, {1});
        for (int s : c.body) {
            if (s == -2) w.code(2, 2);  // the bit pattern 10, which no symbol has
            else litCode.write(w, s);
        }
        auto expected = c.expected ? std::optional(text(*c.expected)) : std::nullopt;
        EXPECT_EQ(inflateBoth(w.bytes()), expected);
    }
}

TEST(Inflate, FixedDistanceCodesThirtyAndThirtyOneFail) {
    Code lit = deflate_test::fixedLiteralCode();
    Code dist = deflate_test::fixedDistanceCode();
    for (int d : {0, 30, 31}) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        for (int i = 0; i < 3; ++i) lit.write(w, 'x');
        lit.write(w, 257);
        dist.write(w, d);
        lit.write(w, 256);
        auto expected = d == 0 ? std::optional(text("xxxxxx")) : std::nullopt;
        EXPECT_EQ(inflateBoth(w.bytes()), expected) << d;
    }
}

TEST(Inflate, OutputLimit) {
    auto eleven = fixedRunOfEleven();
    EXPECT_EQ(inflateDeflateStream(eleven, 0, 11), std::vector<uint8_t>(11, 'A'));
    EXPECT_EQ(inflateDeflateStream(eleven, 0, 10), std::nullopt);
    EXPECT_EQ(inflateDeflateStream(eleven, 0, 0), std::nullopt);
    auto stored = bytes({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'});
    EXPECT_EQ(inflateDeflateStream(stored, 0, 3), text("abc"));
    EXPECT_EQ(inflateDeflateStream(stored, 0, 2), std::nullopt);
    EXPECT_EQ(inflateDeflateStream(bytes({0x03, 0x00}), 0, 0), std::vector<uint8_t>{});
}

// 40,000 copies of 258 bytes in about 64 kB: some 10 MB of output.
constexpr size_t kBombOutput = 1 + 40000 * size_t(258);
std::vector<uint8_t> decompressionBomb() {
    Code lit = deflate_test::fixedLiteralCode();
    Code dist = deflate_test::fixedDistanceCode();
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    lit.write(w, 0);
    for (int i = 0; i < 40000; ++i) {
        lit.write(w, 285);
        dist.write(w, 0);
    }
    lit.write(w, 256);
    return w.bytes();
}

TEST(Inflate, DecompressionBombStopsAtTheLimit) {
    const auto bomb = decompressionBomb();
    const size_t full = kBombOutput;
    auto r = inflateDeflateStream(bomb, 0, full);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), full);
    EXPECT_EQ(inflateDeflateStream(bomb, 0, 1 << 20), std::nullopt);
    EXPECT_EQ(inflateDeflateStream(bomb, 0, full - 1), std::nullopt);
}

TEST(Inflate, AnnouncedSizeNeverChangesTheResult) {
    // The bomb's 10 MB from 64 kB: announced sizes beyond what such an input
    // could give, exactly right, or short by one must all decode alike, and
    // the output limit holds whatever is announced.
    const auto bomb = decompressionBomb();
    const size_t full = kBombOutput;
    const auto plain = inflateDeflateStream(bomb, 0, full);
    ASSERT_TRUE(plain.has_value());
    for (size_t announced : {size_t(1), full - 1, full, full + 1, 4 * full, SIZE_MAX}) {
        EXPECT_EQ(inflateDeflateStream(bomb, 0, full, announced), plain) << announced;
        EXPECT_EQ(inflateDeflateStream(bomb, 0, full - 1, announced), std::nullopt) << announced;
    }
    const auto stored = bytes({0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'});
    for (size_t announced : {size_t(1), size_t(3), size_t(1) << 30})
        EXPECT_EQ(inflateDeflateStream(stored, 0, kCap, announced), text("abc")) << announced;
}

// Stored blocks of `total` bytes in all.
std::vector<uint8_t> storedStream(size_t total) {
    std::vector<uint8_t> out;
    size_t written = 0;
    do {
        const size_t n = std::min<size_t>(total - written, 65535);
        const bool last = written + n == total;
        out.push_back(last ? 1 : 0);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t(~n));
        out.push_back(uint8_t(~n >> 8));
        for (size_t i = 0; i < n; ++i) out.push_back(uint8_t((written + i) * 7 + 3));
        written += n;
    } while (written < total);
    return out;
}

TEST(Inflate, RoomGuessedBeyondTheOutputIsNeverTouched) {
    // The first guess is several times the input; the stream holds less.
    constexpr size_t kTotal = 200 << 10;
    const std::optional<std::vector<uint8_t>> out = inflateDeflateStream(storedStream(kTotal), 0, 64 << 20);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), kTotal);
    EXPECT_EQ((*out)[kTotal - 1], uint8_t((kTotal - 1) * 7 + 3));
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Past what was written and the stretch cleared ahead of it.
    const auto from = (reinterpret_cast<uintptr_t>(out->data()) + kTotal + (128 << 10) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(out->data()) + out->capacity()) & ~(page - 1);
    ASSERT_GT(to, from + 64 * page) << "the buffer keeps room beyond its output";
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char v) { return (v & 1) != 0; }), 0);
}

}  // namespace
