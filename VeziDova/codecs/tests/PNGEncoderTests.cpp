// ctest-labels: writers
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <iostream>
#include <random>

#include "VeziDova/codecs/CRC32.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/tests/PixelFieldTestSupport.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

using writertest::bytes;
using writertest::hex;

namespace {

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Decodes with libpng's simplified reader into RGBA.
bool decodeWithLibpng(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, uint32_t& w, uint32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    w = image.width;
    h = image.height;
    png_image_free(&image);
    return ok;
}

}  // namespace

TEST(CRC32, CheckValues) {
    EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes("IEND")), 0xAE426082u);
    EXPECT_EQ(crc32(bytes("abc")), 0x352441C2u);
    EXPECT_EQ(crc32({}), 0u);
}

// Every kernel the processor has (and the four-lane and single-lane table
// paths inside the table kernel) must agree with zlib for all lengths,
// alignments and continuations.
TEST(CRC32, AgreesWithZlibOnEveryPath) {
    std::vector<Crc32Kernel> kernels;
    for (auto k : {Crc32Kernel::tables, Crc32Kernel::clmul, Crc32Kernel::clmul512}) {
        if (crc32KernelAvailable(k)) kernels.push_back(k);
    }
    if (kernels.size() < 3) std::cout << "note: " << 3 - kernels.size() << " CRC kernel(s) not on this processor\n";
    auto data = noise(70000, 7);
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i) {
        size_t off = rng() % 64;
        size_t len = i < 300 ? static_cast<size_t>(i) : rng() % (data.size() - 64);
        uint32_t seed = i % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
        std::span<const uint8_t> s(data.data() + off, len);
        uint32_t expected = static_cast<uint32_t>(::crc32(seed, s.data(), static_cast<uInt>(len)));
        ASSERT_EQ(crc32Update(seed, s), expected) << "len " << len << " off " << off;
        for (auto k : kernels) {
            ASSERT_EQ(crc32UpdateUsing(k, seed, s), expected) << "kernel " << int(k) << " len " << len;
        }
    }
    size_t cut = 12345;
    std::span<const uint8_t> all(data);
    EXPECT_EQ(crc32Update(crc32(all.first(cut)), all.subspan(cut)), crc32(all));
}

TEST(Adler32, CheckValues) {
    auto none = PNGEncoder::adler32({});
    EXPECT_EQ(hex(std::vector<uint8_t>(none.begin(), none.end())), "00 00 00 01");
    auto abc = PNGEncoder::adler32(bytes("abc"));
    EXPECT_EQ(hex(std::vector<uint8_t>(abc.begin(), abc.end())), "02 4D 01 27");
    EXPECT_EQ(PNGEncoder::adler32Update(1, bytes("Wikipedia")), 0x11E60398u);
}

TEST(Adler32, AgreesWithZlib) {
    // All-0xFF data pushes the sums as close to overflow as any input can.
    std::vector<uint8_t> ff(300000, 0xFF);
    auto data = noise(300000, 3);
    std::mt19937 rng(5);
    for (const auto* src : {&ff, &data}) {
        for (int i = 0; i < 400; ++i) {
            size_t len = i < 100 ? static_cast<size_t>(i) : rng() % src->size();
            std::span<const uint8_t> s(src->data(), len);
            uint32_t seed = i % 2 ? 1 : static_cast<uint32_t>(::adler32(1, src->data() + len, 100));
            uint32_t expected = static_cast<uint32_t>(::adler32(seed, s.data(), static_cast<uInt>(len)));
            ASSERT_EQ(PNGEncoder::adler32Update(seed, s), expected) << len;
            for (auto k : {PNGEncoder::Adler32Kernel::scalar, PNGEncoder::Adler32Kernel::sse2,
                           PNGEncoder::Adler32Kernel::avx2}) {
                if (!PNGEncoder::adler32KernelAvailable(k)) continue;
                ASSERT_EQ(PNGEncoder::adler32UpdateUsing(k, seed, s), expected) << "kernel " << int(k) << " len " << len;
            }
        }
    }
}

TEST(PNGEncoder, OnePixelIsTheFixed73ByteFile) {
    const std::vector<uint8_t> pixel = {0x11, 0x22, 0x33, 0x44};
    auto png = PNGEncoder::encodeRGBA(pixel, 1, 1);
    ASSERT_TRUE(png);
    const std::vector<uint8_t> expected = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                    // signature
        0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,                    // IHDR
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00,
        0x1F, 0x15, 0xC4, 0x89,
        0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54,                    // IDAT
        0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44,
        0x01, 0x59, 0x00, 0xAB,                                            // Adler-32
        0x48, 0xCF, 0xFD, 0xF5,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,  // IEND
    };
    EXPECT_EQ(png->size(), 73u);
    EXPECT_EQ(hex(*png), hex(expected));
    EXPECT_EQ(PNGEncoder::encodedSize(1, 1, std::nullopt), 73u);
}

TEST(PNGEncoder, ZlibStoredBlocks) {
    EXPECT_EQ(hex(PNGEncoder::zlibStored(bytes("A"))), "78 01 01 01 00 FE FF 41 00 42 00 42");
    EXPECT_EQ(hex(PNGEncoder::zlibStored({})), "78 01 01 00 00 FF FF 00 00 00 01");

    auto exact = noise(65535, 1);
    auto z1 = PNGEncoder::zlibStored(exact);
    EXPECT_EQ(hex({z1.begin(), z1.begin() + 7}), "78 01 01 FF FF 00 00");
    EXPECT_EQ(z1.size(), 2 + 5 + 65535 + 4u);

    auto more = noise(65536, 2);
    auto z2 = PNGEncoder::zlibStored(more);
    EXPECT_EQ(hex({z2.begin() + 2, z2.begin() + 7}), "00 FF FF 00 00");
    EXPECT_EQ(hex({z2.begin() + 7 + 65535, z2.begin() + 12 + 65535}), "01 01 00 FE FF");

    // zlib itself must read every form back.
    for (const auto* src : {&exact, &more}) {
        auto z = PNGEncoder::zlibStored(*src);
        std::vector<uint8_t> back(src->size());
        uLongf backLen = back.size();
        ASSERT_EQ(::uncompress(back.data(), &backLen, z.data(), z.size()), Z_OK);
        EXPECT_EQ(back, *src);
    }
}

TEST(PNGEncoder, ChunkFraming) {
    EXPECT_EQ(hex(PNGEncoder::chunk("IEND", {})), "00 00 00 00 49 45 4E 44 AE 42 60 82");
    std::vector<uint8_t> target;
    PNGEncoder::appendUInt32BE(target, 0x01020304);
    EXPECT_EQ(hex(target), "01 02 03 04");
}

TEST(PNGEncoder, PhysChunkFromDpi) {
    struct Case {
        double dpi;
        uint32_t ppm;
    };
    const Case cases[] = {{72, 2835}, {96, 3780}, {144, 5669}, {300, 11811}, {600, 23622}};
    const std::vector<uint8_t> pixel = {1, 2, 3, 4};
    for (const auto& c : cases) {
        auto png = PNGEncoder::encodeRGBA(pixel, 1, 1, c.dpi);
        ASSERT_TRUE(png);
        ASSERT_EQ(png->size(), 73u + 21u);
        // pHYs sits right after IHDR.
        EXPECT_EQ(writertest::text({png->begin() + 37, png->begin() + 41}), "pHYs");
        EXPECT_EQ(be32(*png, 33), 9u);
        EXPECT_EQ(be32(*png, 41), c.ppm) << c.dpi;
        EXPECT_EQ(be32(*png, 45), c.ppm) << c.dpi;
        EXPECT_EQ((*png)[49], 1);
        EXPECT_EQ(be32(*png, 50), crc32(std::span<const uint8_t>(png->data() + 37, 13)));
    }
    for (std::optional<double> none : {std::optional<double>(), std::optional<double>(0.0),
                                       std::optional<double>(-96.0), std::optional<double>(std::nan(""))}) {
        auto png = PNGEncoder::encodeRGBA(pixel, 1, 1, none);
        ASSERT_TRUE(png);
        EXPECT_EQ(png->size(), 73u);
    }
}

TEST(PNGEncoder, BufferLengthRules) {
    auto pixels = noise(3 * 2 * 4, 9);
    EXPECT_FALSE(PNGEncoder::encodeRGBA(std::span<const uint8_t>(pixels).first(23), 3, 2));
    auto longer = pixels;
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    auto a = PNGEncoder::encodeRGBA(pixels, 3, 2);
    auto b = PNGEncoder::encodeRGBA(longer, 3, 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b) << "bytes past width × height × 4 are not written";
    EXPECT_FALSE(PNGEncoder::encodeRGBA(pixels, 0, 2));
    EXPECT_FALSE(PNGEncoder::encodeRGBA(pixels, 3, -1));
}

// Sizes that would overflow one IDAT chunk or the format's 31-bit fields are
// refused before any pixel is read; checked on sizes alone.
TEST(PNGEncoder, RefusesWhatTheFormatCannotHold) {
    using P = PNGEncoder::Problem;
    struct Case {
        int64_t width, height;
        std::optional<double> dpi;
        P problem;
    };
    const Case cases[] = {
        {4963, 7019, 600.0, P::none},
        {1, 1, std::nullopt, P::none},
        {0, 5, std::nullopt, P::emptyImage},
        {5, -3, std::nullopt, P::emptyImage},
        {int64_t{1} << 31, 1, std::nullopt, P::dimensionTooLarge},
        {1, int64_t{1} << 31, std::nullopt, P::dimensionTooLarge},
        {INT64_MAX, INT64_MAX, std::nullopt, P::dimensionTooLarge},
        {20000, 30000, std::nullopt, P::dataTooLarge},           // 2.4 GB of rows
        {0x7FFFFFFF, 0x7FFFFFFF, std::nullopt, P::dataTooLarge}, // product overflows 64 bits
        // Largest square whose stored stream still fits 2^31 − 1 bytes, and one row more.
        {16384, 32765, std::nullopt, P::none},
        {16384, 32766, std::nullopt, P::dataTooLarge},
        {1, 1, 1e12, P::resolutionOutOfRange},
        {1, 1, std::numeric_limits<double>::infinity(), P::resolutionOutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PNGEncoder::check(UINT64_MAX, c.width, c.height, c.dpi), c.problem)
            << c.width << " x " << c.height;
        EXPECT_EQ(PNGEncoder::encodedSize(c.width, c.height, c.dpi).has_value(), c.problem == P::none);
    }
    auto big = PNGEncoder::encodedSize(16384, 32765, std::nullopt);
    ASSERT_TRUE(big);
    EXPECT_LE(*big - 8 - 25 - 12 - 12, 0x7FFFFFFFu);
    EXPECT_EQ(PNGEncoder::check(3, 1, 1, std::nullopt), P::bufferTooShort);
    EXPECT_FALSE(PNGEncoder::encodeRGBA(std::vector<uint8_t>(64), 20000, 30000));
}

// A picture of several stored blocks, checked by pngcheck and decoded by
// libpng back to the same pixels.
TEST(PNGEncoder, IndependentToolsReadTheFile) {
    const int w = 301, h = 157;  // rows of 1205 bytes cut across many 65535-byte blocks
    auto pixels = noise(size_t{w} * h * 4, 21);
    auto png = PNGEncoder::encodeRGBA(pixels, w, h, 300.0);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->size(), *PNGEncoder::encodedSize(w, h, 300.0));

    std::vector<uint8_t> decoded;
    uint32_t dw = 0, dh = 0;
    ASSERT_TRUE(decodeWithLibpng(*png, decoded, dw, dh));
    EXPECT_EQ(dw, uint32_t(w));
    EXPECT_EQ(dh, uint32_t(h));
    EXPECT_EQ(decoded, pixels);

    ORV_REQUIRE_PROGRAM("pngcheck");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const auto& [name, file] : {std::pair{"multi.png", *png},
                                     std::pair{"one.png", *PNGEncoder::encodeRGBA(pixels, 1, 1)}}) {
        auto r = testsupport::runShell("pngcheck -v " + testsupport::shellQuoted(dir.write(name, file)));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.output;
    }
}

namespace {

// The filtered rows (filter byte, then residuals), read back by inflating the
// IDAT data; empty when they do not inflate to h rows of w pixels.
std::vector<uint8_t> filteredRows(const std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = be32(png, at);
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT")
            idat.insert(idat.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + len);
        at += 12 + size_t{len};
    }
    const size_t row = size_t{w} * 4 + 1;
    std::vector<uint8_t> raw(row * h);
    uLongf rawLen = raw.size();
    if (::uncompress(raw.data(), &rawLen, idat.data(), idat.size()) != Z_OK || rawLen != raw.size()) return {};
    return raw;
}

// The filter byte of every row.
std::vector<int> rowFilters(const std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
    const std::vector<uint8_t> raw = filteredRows(png, w, h);
    if (raw.empty()) return {};
    std::vector<int> filters;
    for (uint32_t y = 0; y < h; ++y) filters.push_back(raw[y * (size_t{w} * 4 + 1)]);
    return filters;
}

// The filtered rows the compressed writer promises, made the plain way: for
// each row every filter in the format's order, the first of the least sum of
// residuals read as signed bytes taken.
std::vector<uint8_t> referenceFilteredRows(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    const size_t n = size_t{w} * 4;
    std::vector<uint8_t> out;
    const std::vector<uint8_t> zero(n, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = rgba.data() + y * n;
        const uint8_t* up = y == 0 ? zero.data() : row - n;
        std::vector<uint8_t> best;
        long bestCost = -1;
        for (int f = 0; f < 5; ++f) {
            std::vector<uint8_t> r{uint8_t(f)};
            long cost = 0;
            for (size_t i = 0; i < n; ++i) {
                const int a = i >= 4 ? row[i - 4] : 0, b = up[i], c = i >= 4 ? up[i - 4] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                const int predicted[] = {0, a, b, (a + b) / 2, paeth};
                r.push_back(uint8_t(row[i] - predicted[f]));
                cost += std::abs(int(int8_t(r.back())));
            }
            if (bestCost < 0 || cost < bestCost) bestCost = cost, best = r;
        }
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

// The compressed file holds the same pixels for every kind of picture (each
// filter type is reversed by libpng's reader), pngcheck accepts it, the same
// pixels give the same bytes, and photos and plots shrink far below the
// stored file.
TEST(PNGEncoder, CompressedFileHoldsThePixelsInFewBytes) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<uint8_t> pixels;
        double mostOfStored;  // the largest size allowed, as a share of the stored file
        bool predicted;       // every row takes a predicting filter
    };
    const Case cases[] = {
        {"one pixel", 1, 1, {0x11, 0x22, 0x33, 0x44}, 2.0, false},
        {"noise", 301, 157, noise(size_t{301} * 157 * 4, 5), 1.01, false},
        {"photo", 600, 400, pixelfield::photo(600, 400, {120, 90, 60}, 3), 0.50, true},
        {"plot", 600, 400, pixelfield::plot(600, 400, {200, 30, 30}), 0.02, false},
    };
    ORV_REQUIRE_PROGRAM("pngcheck");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = PNGEncoder::encodeRGBACompressed(c.pixels, c.w, c.h);
        ASSERT_TRUE(png);
        EXPECT_EQ(*png, *PNGEncoder::encodeRGBACompressed(c.pixels, c.w, c.h));
        EXPECT_LE(double(png->size()), c.mostOfStored * double(*PNGEncoder::encodedSize(c.w, c.h, std::nullopt)));

        std::vector<uint8_t> decoded;
        uint32_t dw = 0, dh = 0;
        ASSERT_TRUE(decodeWithLibpng(*png, decoded, dw, dh));
        EXPECT_EQ(dw, uint32_t(c.w));
        EXPECT_EQ(dh, uint32_t(c.h));
        EXPECT_TRUE(decoded == c.pixels);

        const std::vector<int> filters = rowFilters(*png, uint32_t(c.w), uint32_t(c.h));
        ASSERT_EQ(filters.size(), size_t(c.h));
        if (c.predicted) {
            EXPECT_EQ(std::count(filters.begin(), filters.end(), 0), 0);
        }

        auto r = testsupport::runShell("pngcheck -v " + testsupport::shellQuoted(dir.write("c.png", *png)));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.output;
    }
    // The stored writer's checks apply.
    EXPECT_FALSE(PNGEncoder::encodeRGBACompressed(std::vector<uint8_t>(3), 1, 1));
    EXPECT_FALSE(PNGEncoder::encodeRGBACompressed({}, 0, 1));
    EXPECT_FALSE(PNGEncoder::encodeRGBACompressed(std::vector<uint8_t>(64), 20000, 30000));
}

// Each row carries exactly the residuals of the filter the plain computation
// picks, whatever the row's length (the fast path works sixteen bytes at a
// time, the first pixel and the tail apart): rows where each of the five
// filters wins, and ties.
TEST(PNGEncoder, CompressedRowsTakeTheFilterOfLeastResiduals) {
    // Row y of a picture is, by y % 6: noise (no filter), a ramp across (the
    // left neighbour), the row above again (the byte above), a ramp in both
    // directions (the average or Paeth), photo shading, and flat grey (a tie
    // of every filter on most rows).
    auto mixed = [](uint32_t w, uint32_t h, uint32_t seed) {
        std::vector<uint8_t> v = pixelfield::photo(int(w), int(h), {120, 90, 60}, seed);
        const std::vector<uint8_t> grain = noise(v.size(), seed + 1);
        const size_t n = size_t{w} * 4;
        for (uint32_t y = 0; y < h; ++y)
            for (size_t i = 0; i < n; ++i) {
                uint8_t& b = v[y * n + i];
                switch (y % 6) {
                    case 0: b = grain[y * n + i]; break;
                    case 1: b = uint8_t(7 * (i / 4) + i % 4); break;
                    case 2: b = y > 0 ? v[(y - 1) * n + i] : 0; break;
                    case 3: b = uint8_t(3 * (i / 4) + 5 * y + 40 * (i % 4)); break;
                    case 4: break;
                    case 5: b = 128; break;
                }
            }
        return v;
    };
    std::vector<int> seen(5, 0);
    for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 13u, 17u, 31u, 64u, 101u}) {
        SCOPED_TRACE(w);
        const uint32_t h = 24;
        for (const std::vector<uint8_t>& pixels :
             {mixed(w, h, w), noise(size_t{w} * h * 4, w), pixelfield::photo(int(w), int(h), {40, 200, 90}, w)}) {
            const auto png = PNGEncoder::encodeRGBACompressed(pixels, w, h);
            ASSERT_TRUE(png);
            const std::vector<uint8_t> rows = filteredRows(*png, w, h);
            const std::vector<uint8_t> expected = referenceFilteredRows(pixels, w, h);
            ASSERT_EQ(rows.size(), expected.size());
            EXPECT_TRUE(rows == expected);
            for (uint32_t y = 0; y < h; ++y) ++seen[rows[y * (size_t{w} * 4 + 1)] % 5];
        }
    }
    for (int f = 0; f < 5; ++f) EXPECT_GT(seen[f], 0) << "filter " << f << " never won";
}

// The compact form takes the smallest colour type the pixels allow and gives
// them back exactly: a black-and-white scan as 1 bit a pixel (widths that
// leave a part byte included), an opaque grey picture as 8-bit grey, and
// anything with colour or transparency as RGBA.
TEST(PNGEncoder, CompactFormTakesTheSmallestTypeThePixelsAllow) {
    auto grey = [](int w, int h, auto value) {
        std::vector<uint8_t> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = value(x, y);
                px.insert(px.end(), {v, v, v, 255});
            }
        return px;
    };
    struct Case {
        const char* name;
        int w, h;
        std::vector<uint8_t> pixels;
        uint8_t bitDepth, colourType;
    };
    std::vector<uint8_t> seeThrough = grey(9, 5, [](int x, int) { return uint8_t(x * 20); });
    seeThrough[3] = 0;
    const Case cases[] = {
        {"bilevel 13 wide", 13, 7, grey(13, 7, [](int x, int y) { return uint8_t((x * 7 + y * 3) % 5 < 2 ? 0 : 255); }),
         1, 0},
        {"bilevel 8 wide", 8, 3, grey(8, 3, [](int x, int y) { return uint8_t((x + y) % 2 ? 255 : 0); }), 1, 0},
        {"grey", 31, 9, grey(31, 9, [](int x, int y) { return uint8_t(x * 8 + y); }), 8, 0},
        {"grey with a transparent pixel", 9, 5, seeThrough, 8, 6},
        {"colour", 300, 200, pixelfield::photo(300, 200, {120, 90, 60}, 3), 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto png = PNGEncoder::encodeCompact(c.pixels, c.w, c.h);
        ASSERT_TRUE(png);
        ASSERT_GT(png->size(), 26u);
        EXPECT_EQ((*png)[24], c.bitDepth);
        EXPECT_EQ((*png)[25], c.colourType);
        std::vector<uint8_t> decoded;
        uint32_t dw = 0, dh = 0;
        ASSERT_TRUE(decodeWithLibpng(*png, decoded, dw, dh));
        EXPECT_EQ(dw, uint32_t(c.w));
        EXPECT_EQ(dh, uint32_t(c.h));
        EXPECT_TRUE(decoded == c.pixels);
    }
    EXPECT_FALSE(PNGEncoder::encodeCompact(std::vector<uint8_t>(3), 1, 1));
}
