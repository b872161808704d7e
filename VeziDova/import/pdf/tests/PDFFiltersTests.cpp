// ctest-labels: pdfimport
#include "VeziDova/import/pdf/PDFFilters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

constexpr size_t kCap = size_t(1) << 24;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes list(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// Codes packed most significant bit first, as LZW streams store them.
Bytes packCodes(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    Bytes out;
    unsigned used = 0;
    for (auto [code, width] : codes) {
        for (unsigned k = width; k-- > 0;) {
            if (used == 0) out.push_back(0);
            out.back() |= uint8_t(((code >> k) & 1) << (7 - used));
            used = (used + 1) & 7;
        }
    }
    return out;
}

// An LZW encoder that changes widths where a decoder with this early-change
// value expects, and clears its table before it fills.
Bytes lzwEncode(const Bytes& data, int earlyChange) {
    std::vector<std::pair<unsigned, unsigned>> codes;
    std::map<std::pair<int, uint8_t>, unsigned> table;
    unsigned next = 258, width = 9;
    auto reset = [&] {
        table.clear();
        next = 258;
        width = 9;
    };
    codes.push_back({256, 9});
    int w = -1;
    for (uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        auto it = table.find({w, c});
        if (it != table.end()) {
            w = int(it->second);
            continue;
        }
        codes.push_back({unsigned(w), width});
        table[{w, c}] = next++;
        // The decoder's table is one entry behind the encoder's.
        const int decoderSize = int(next) - 1;
        if (width == 9 && decoderSize + earlyChange >= 512) width = 10;
        else if (width == 10 && decoderSize + earlyChange >= 1024) width = 11;
        else if (width == 11 && decoderSize + earlyChange >= 2048) width = 12;
        if (next >= 4000) {
            codes.push_back({unsigned(c), width});
            codes.push_back({256, width});
            reset();
            w = -1;
            continue;
        }
        w = c;
    }
    if (w >= 0) codes.push_back({unsigned(w), width});
    codes.push_back({257, width});
    return packCodes(codes);
}

TEST(LZWDecode, TheFourCodesOfABAB) {
    const Bytes data = packCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}});
    EXPECT_EQ(OrvPDFFilters::lzwDecode(data, 1, kCap), bytes("ABAB"));
    // The code equal to the table size repeats the previous string plus its first byte.
    EXPECT_EQ(OrvPDFFilters::lzwDecode(packCodes({{65, 9}, {258, 9}}), 1, kCap), bytes("AAA"));
    // A code beyond the table, or equal to it with nothing before, fails.
    EXPECT_EQ(OrvPDFFilters::lzwDecode(packCodes({{65, 9}, {300, 9}}), 1, kCap), std::nullopt);
    EXPECT_EQ(OrvPDFFilters::lzwDecode(packCodes({{258, 9}}), 1, kCap), std::nullopt);
    // A caller that asks is handed what came out before such a code.
    Bytes before;
    EXPECT_EQ(OrvPDFFilters::lzwDecode(packCodes({{65, 9}, {66, 9}, {258, 9}, {400, 9}, {67, 9}}), 1, kCap, &before),
              std::nullopt);
    EXPECT_EQ(before, bytes("ABAB"));
    // Fewer bits than a code: the output so far.
    EXPECT_EQ(OrvPDFFilters::lzwDecode(list({0x20}), 1, kCap), Bytes{});
}

TEST(LZWDecode, WidthsFollowTheEarlyChangeValue) {
    std::mt19937 rng(3);
    Bytes data(60000);
    for (auto& b : data) b = uint8_t('a' + rng() % 5);
    for (int early : {0, 1}) {
        const Bytes encoded = lzwEncode(data, early);
        EXPECT_EQ(OrvPDFFilters::lzwDecode(encoded, early, kCap), data) << "EarlyChange " << early;
        // Read with the other value, the widths change one code apart and the
        // stream no longer decodes to the same bytes.
        EXPECT_NE(OrvPDFFilters::lzwDecode(encoded, 1 - early, kCap), data) << "EarlyChange " << early;
    }
}

TEST(LZWDecode, OutputBeyondTheCapFails) {
    // Each code names a string one byte longer than the last: the output
    // grows quadratically with the input.
    std::vector<std::pair<unsigned, unsigned>> codes{{256, 9}, {65, 9}};
    unsigned width = 9;
    for (unsigned code = 258; code < 4000; ++code) {
        codes.push_back({code, width});
        if (code + 2 >= 512 && width == 9) width = 10;
        if (code + 2 >= 1024 && width == 10) width = 11;
        if (code + 2 >= 2048 && width == 11) width = 12;
    }
    const Bytes data = packCodes(codes);
    const auto whole = OrvPDFFilters::lzwDecode(data, 1, kCap);
    ASSERT_TRUE(whole.has_value());
    EXPECT_GT(whole->size(), 7'000'000u);
    EXPECT_EQ(OrvPDFFilters::lzwDecode(data, 1, 1 << 20), std::nullopt);
    // Stopped by the bound, not by damage: nothing is handed over.
    Bytes before;
    EXPECT_EQ(OrvPDFFilters::lzwDecode(data, 1, 1 << 20, &before), std::nullopt);
    EXPECT_TRUE(before.empty());
}

TEST(ASCII85Decode, Cases) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    for (const Case& c : std::vector<Case>{{"<~ z ~>", std::string(4, '\0')},
                                          {"87cURDZ~>", "Hello"},
                                          {"87c~>", "He"},
                                          {"87 c\nURD\tZ", "Hello"},
                                          {"!!z~>", std::nullopt},
                                          {"87cUR!~>", std::nullopt},
                                          {"87cx", std::nullopt},
                                          {"s8W-!~>", "\xFF\xFF\xFF\xFF"},
                                          {"uuuuu~>", "\x08\x78\x0E\xC4"},  // 84 × (85⁴ + … + 1) modulo 2³²
                                          {"", ""}}) {
        const auto got = OrvPDFFilters::ascii85Decode(bytes(c.in), kCap);
        if (c.out) {
            EXPECT_EQ(got, bytes(*c.out)) << c.in;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.in;
        }
    }
}

TEST(ASCIIHexDecode, Cases) {
    EXPECT_EQ(OrvPDFFilters::asciiHexDecode(bytes("48 65 6C 6C 6F>"), kCap), bytes("Hello"));
    EXPECT_EQ(OrvPDFFilters::asciiHexDecode(bytes("4G>"), kCap), std::nullopt);
    EXPECT_EQ(OrvPDFFilters::asciiHexDecode(bytes("4>"), kCap), list({0x40}));
    EXPECT_EQ(OrvPDFFilters::asciiHexDecode(bytes("6a6B"), kCap), bytes("jk"));
    EXPECT_EQ(OrvPDFFilters::asciiHexDecode(bytes("414243>"), 2), std::nullopt);
}

TEST(RunLengthDecode, Cases) {
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(list({254, 0x41}), kCap), bytes("AAA"));
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(list({128, 1, 2}), kCap), Bytes{});
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(list({5, 0x41}), kCap), std::nullopt);
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(list({1, 0x41, 0x42, 255}), kCap), std::nullopt);
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(list({1, 0x41, 0x42, 255, 0x43}), kCap), bytes("ABCC"));
    EXPECT_EQ(OrvPDFFilters::runLengthDecode({}, kCap), Bytes{});

    // 1 KB of runs is 64 KB of output: past a lowered cap it fails.
    Bytes bomb;
    for (int k = 0; k < 512; ++k) bomb.insert(bomb.end(), {129, 0x55});
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(bomb, kCap)->size(), 512u * 128u);
    EXPECT_EQ(OrvPDFFilters::runLengthDecode(bomb, 16 * 1024), std::nullopt);
}

TEST(Predictors, TIFFRowsAndItsOnlyDepth) {
    EXPECT_EQ(OrvPDFPredictor::undoTIFF(list({1, 1, 1}), 1, 8, 3), list({1, 2, 3}));
    EXPECT_EQ(OrvPDFPredictor::undoTIFF(list({1, 1, 1}), 1, 16, 3), std::nullopt);
    // Two colours: each component adds to the one two bytes before; a short
    // final row stays as it is.
    EXPECT_EQ(OrvPDFPredictor::undoTIFF(list({1, 2, 1, 1, 250, 10, 9, 9}), 2, 8, 3),
              list({1, 2, 2, 3, 252, 13, 9, 9}));
    EXPECT_EQ(OrvPDFPredictor::undoTIFF(list({5, 5}), 1, 8, 3), list({5, 5}));
    // A row longer than any buffer leaves the data alone.
    EXPECT_EQ(OrvPDFPredictor::undoTIFF(list({5, 5}), INT64_MAX, 8, INT64_MAX), list({5, 5}));
}

TEST(Predictors, PNGRowTags) {
    // Colors 3, 8 bits, Columns 2: rows of 7 bytes (tag and 6).
    const Bytes rows = list({0, 1, 2, 3, 4, 5, 6,      //
                             1, 1, 1, 1, 1, 1, 1,      // Sub: adds the byte three to the left
                             2, 1, 1, 1, 1, 1, 1,      // Up
                             3, 2, 2, 2, 2, 2, 2,      // Average
                             4, 0, 0, 0, 0, 0, 0,      // Paeth
                             9});                      // an incomplete row is dropped
    const auto out = OrvPDFPredictor::undoPNG(rows, 3, 8, 2);
    ASSERT_TRUE(out.has_value());
    const Bytes expected = list({1, 2, 3, 4, 5, 6,         //
                                 1, 1, 1, 2, 2, 2,         //
                                 2, 2, 2, 3, 3, 3,         //
                                 3, 3, 3, 5, 5, 5,         //
                                 3, 3, 3, 5, 5, 5});
    EXPECT_EQ(*out, expected);

    Bytes bad = rows;
    bad[7] = 5;
    EXPECT_EQ(OrvPDFPredictor::undoPNG(bad, 3, 8, 2), std::nullopt);
    EXPECT_EQ(OrvPDFPredictor::undoPNG(list({0, 1, 2}), 1, 8, 3), Bytes{});
    EXPECT_EQ(OrvPDFPredictor::undoPNG(list({0, 1, 2}), 0, 8, 3), std::nullopt);
    // Sub-byte pixels count one byte to the left.
    EXPECT_EQ(OrvPDFPredictor::undoPNG(list({1, 0x10, 0x01}), 1, 1, 16), list({0x10, 0x11}));
}

TEST(Predictors, PaethPicksTheNearestNeighbour) {
    // Second row: its first byte takes the byte above (40 = 246 + 50); at its
    // second, a = 40, b = 60, c = 50 give p = 50, nearest to c.
    const Bytes rows = list({0, 50, 60, 4, 246, 0});
    EXPECT_EQ(OrvPDFPredictor::undoPNG(rows, 1, 8, 2), list({50, 60, 40, 50}));
}

TEST(Predictors, HugeColumnsAllocateNothing) {
    const Bytes small = list({2, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(OrvPDFPredictor::undoPNG(small, 1, 8, int64_t(1) << 40), Bytes{});
    EXPECT_EQ(OrvPDFPredictor::undoPNG(small, INT64_MAX, INT64_MAX, INT64_MAX), Bytes{});
    // Rows of 9 bytes need 10 with their tag.
    EXPECT_EQ(OrvPDFPredictor::undoPNG(small, 3, 8, 3)->size(), 9u);
    EXPECT_EQ(OrvPDFPredictor::undoPNG(std::span(small).first(9), 3, 8, 3), Bytes{});
}

// The PNG predictor as its definition reads, byte by byte, with the bytes
// left of the first pixel and above the first row counting as 0.
Bytes referencePNG(const Bytes& data, size_t rowBytes, size_t pixelBytes) {
    const size_t rows = data.size() / (rowBytes + 1);
    Bytes out(rows * rowBytes);
    auto at = [&](size_t row, size_t k) -> int { return out[row * rowBytes + k]; };
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t tag = data[row * (rowBytes + 1)];
        for (size_t k = 0; k < rowBytes; ++k) {
            const int a = k >= pixelBytes ? at(row, k - pixelBytes) : 0;
            const int b = row > 0 ? at(row - 1, k) : 0;
            const int c = row > 0 && k >= pixelBytes ? at(row - 1, k - pixelBytes) : 0;
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            out[row * rowBytes + k] = uint8_t(data[row * (rowBytes + 1) + 1 + k] + predicted[tag]);
        }
    }
    return out;
}

// apply undoes the rows inside the buffer it is given, undoPNG into a new
// one; both must agree with the definition for every tag, on rows short and
// long enough for the wide loops, with pixels of one to eight bytes.
TEST(Predictors, PNGInPlaceAndCopiedAgreeWithTheDefinition) {
    std::mt19937 rng(11);
    for (int round = 0; round < 600; ++round) {
        const int64_t colors = 1 + int64_t(rng() % 4), bits = std::array{1, 2, 4, 8, 16}[rng() % 5];
        const int64_t columns = 1 + int64_t(rng() % (round % 3 == 0 ? 400 : 12));
        const size_t rowBytes = size_t((colors * bits * columns + 7) / 8);
        const size_t pixelBytes = std::max<size_t>(1, size_t((colors * bits + 7) / 8));
        Bytes data((rowBytes + 1) * (1 + rng() % 12) + rng() % 3);
        for (auto& byte : data) byte = uint8_t(rng());
        for (size_t at = 0; at < data.size(); at += rowBytes + 1) data[at] = uint8_t(rng() % 5);
        const Bytes expected = referencePNG(data, rowBytes, pixelBytes);
        SCOPED_TRACE(::testing::Message() << "colors " << colors << " bits " << bits << " columns " << columns);
        EXPECT_EQ(OrvPDFPredictor::undoPNG(data, colors, bits, columns), expected);
        EXPECT_EQ(OrvPDFPredictor::apply(data, {10 + int64_t(rng() % 6), colors, bits, columns}), expected);
    }
}

TEST(Predictors, ApplyDispatch) {
    const Bytes row = list({1, 1, 1});
    EXPECT_EQ(OrvPDFPredictor::apply(row, {1, 1, 8, 3}), row);
    EXPECT_EQ(OrvPDFPredictor::apply(row, {2, 1, 8, 3}), list({1, 2, 3}));
    for (int64_t p = 3; p <= 9; ++p) EXPECT_EQ(OrvPDFPredictor::apply(row, {p, 1, 8, 3}), std::nullopt) << p;
    EXPECT_EQ(OrvPDFPredictor::apply(list({0, 7, 7}), {15, 1, 8, 2}), list({7, 7}));
    EXPECT_EQ(OrvPDFPredictor::apply(row, {12, 1, 8, 0}), std::nullopt);
}

}  // namespace
