#include "VeziDova/codecs/PNGEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <zlib.h>

#include "VeziDova/codecs/CRC32.h"
#include "base/Bytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORV_ADLER_SIMD 1
#include <immintrin.h>
#endif

namespace PNGEncoder {
namespace {

constexpr uint64_t kMaxPngInt = 0x7FFFFFFF;  // PNG's four-byte integers stop at 2^31 − 1
constexpr uint64_t kStoredBlock = 65535;
constexpr uint32_t kAdlerMod = 65521;
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Raw image data: one filter byte and width × 4 bytes per row.
std::optional<uint64_t> rawLength(uint64_t width, uint64_t height) {
    uint64_t row = 0, raw = 0;
    if (__builtin_mul_overflow(width, uint64_t{4}, &row)) return std::nullopt;
    if (__builtin_add_overflow(row, uint64_t{1}, &row)) return std::nullopt;
    if (__builtin_mul_overflow(row, height, &raw)) return std::nullopt;
    return raw;
}

uint64_t zlibStoredLength(uint64_t raw) {
    uint64_t blocks = raw == 0 ? 1 : (raw + kStoredBlock - 1) / kStoredBlock;
    return 2 + raw + 5 * blocks + 4;
}

// The IDAT data length, or nothing when it does not fit one chunk.
std::optional<uint64_t> idatLength(int64_t width, int64_t height) {
    auto raw = rawLength(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    if (!raw || *raw > kMaxPngInt) return std::nullopt;
    uint64_t z = zlibStoredLength(*raw);
    if (z > kMaxPngInt) return std::nullopt;
    return z;
}

bool wantsPhys(std::optional<double> dpi) {
    return dpi && *dpi > 0;  // false for NaN as well
}

void appendBytes(std::vector<uint8_t>& out, const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

void appendType(std::vector<uint8_t>& out, std::string_view type) {
    // Chunk types are four ASCII letters; pad or cut anything else so the
    // chunk framing stays intact.
    for (size_t i = 0; i < 4; ++i) out.push_back(i < type.size() ? static_cast<uint8_t>(type[i]) : ' ');
}

void appendChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    if (data.size() > kMaxPngInt) throw std::length_error("PNG chunk data too long");
    appendUInt32BE(out, static_cast<uint32_t>(data.size()));
    size_t typeAt = out.size();
    appendType(out, type);
    appendBytes(out, data.data(), data.size());
    uint32_t crc = crc32(std::span<const uint8_t>(out.data() + typeAt, out.size() - typeAt));
    appendUInt32BE(out, crc);
}

// The signature and the IHDR of an 8-bit RGBA picture, not interlaced.
void appendSignatureAndHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    appendBytes(out, kSignature, sizeof kSignature);
    std::vector<uint8_t> ihdr;
    appendUInt32BE(ihdr, width);
    appendUInt32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
}

uint32_t adlerScalar(uint32_t s1, uint32_t s2, const uint8_t* p, size_t n) {
    while (n > 0) {
        // 5552 bytes is the most that cannot overflow s2 before the modulo.
        size_t k = std::min<size_t>(n, 5552);
        n -= k;
        while (k--) {
            s1 += *p++;
            s2 += s1;
        }
        s1 %= kAdlerMod;
        s2 %= kAdlerMod;
    }
    return (s2 << 16) | s1;
}

#ifdef ORV_ADLER_SIMD
__attribute__((target("sse2"))) uint32_t hsum32(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Reduces one vector chunk: n bytes processed, byte sums, the running sum of
// earlier blocks' byte sums (weighted by the block size) and the
// position-weighted sums.
void foldChunk(uint32_t& s1, uint32_t& s2, uint64_t n, uint64_t blockBytes, uint64_t sum1,
               uint64_t prefix, uint64_t weighted) {
    uint64_t t2 = s2 + n * s1 + blockBytes * prefix + weighted;
    s1 = static_cast<uint32_t>((s1 + sum1) % kAdlerMod);
    s2 = static_cast<uint32_t>(t2 % kAdlerMod);
}

// Sixteen bytes per step: byte sums through SAD, position-weighted sums
// through 16-bit multiply-add, all in 32-bit lanes; chunks are small enough
// that no lane overflows before the sums are reduced.
__attribute__((target("sse2"))) uint32_t adlerSse2(uint32_t s1, uint32_t s2, const uint8_t* p, size_t n) {
    constexpr size_t kChunkBlocks = 512;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16) {
        size_t blocks = std::min(n / 16, kChunkBlocks);
        __m128i vs1 = zero, vprefix = zero, vs2 = zero;
        for (size_t b = 0; b < blocks; ++b) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
            vprefix = _mm_add_epi32(vprefix, vs1);
            vs1 = _mm_add_epi32(vs1, _mm_sad_epu8(v, zero));
            vs2 = _mm_add_epi32(vs2, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLo));
            vs2 = _mm_add_epi32(vs2, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHi));
        }
        foldChunk(s1, s2, 16 * blocks, 16, hsum32(vs1), hsum32(vprefix), hsum32(vs2));
        p += 16 * blocks;
        n -= 16 * blocks;
    }
    return adlerScalar(s1, s2, p, n);
}

__attribute__((target("avx2"))) uint32_t hsum32x8(__m256i v) {
    return hsum32(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Thirty-two bytes per step; the weights 32…1 are applied to the unsigned
// bytes by one multiply-add of bytes into 16-bit pairs (at most 2·32·255,
// which fits), then widened to 32 bits.
__attribute__((target("avx2"))) uint32_t adlerAvx2(uint32_t s1, uint32_t s2, const uint8_t* p, size_t n) {
    constexpr size_t kChunkBlocks = 512;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                             16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        size_t blocks = std::min(n / 32, kChunkBlocks);
        __m256i vs1 = zero, vprefix = zero, vs2 = zero;
        for (size_t b = 0; b < blocks; ++b) {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * b));
            vprefix = _mm256_add_epi32(vprefix, vs1);
            vs1 = _mm256_add_epi32(vs1, _mm256_sad_epu8(v, zero));
            vs2 = _mm256_add_epi32(vs2, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
        }
        foldChunk(s1, s2, 32 * blocks, 32, hsum32x8(vs1), hsum32x8(vprefix), hsum32x8(vs2));
        p += 32 * blocks;
        n -= 32 * blocks;
    }
    return adlerSse2(s1, s2, p, n);
}

bool cpuHasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

// Writes the raw image stream into stored deflate blocks, cutting blocks
// wherever 65535 bytes are full, and keeps the Adler-32 of what it wrote.
class StoredBlockWriter {
public:
    StoredBlockWriter(std::vector<uint8_t>& out, uint64_t rawTotal) : out_(out), left_(rawTotal) {}

    void write(const uint8_t* p, size_t n) {
        while (n > 0) {
            if (blockLeft_ == 0) startBlock();
            size_t k = static_cast<size_t>(std::min<uint64_t>(n, blockLeft_));
            appendBytes(out_, p, k);
            // Summed from the copy just written, which is still in cache.
            adler_ = adler32Update(adler_, std::span<const uint8_t>(out_.data() + out_.size() - k, k));
            blockLeft_ -= k;
            left_ -= k;
            p += k;
            n -= k;
        }
    }

    // Writes the empty final block that empty data needs.
    void finish() {
        if (!started_) startBlock();
    }

    uint32_t adler() const { return adler_; }

private:
    void startBlock() {
        uint64_t len = std::min(left_, kStoredBlock);
        bool final = len == left_;
        out_.push_back(final ? 1 : 0);
        // DEFLATE's stored-block header: LEN and its complement, low byte first.
        base::append<uint16_t>(out_, len, base::ByteOrder::little);
        base::append<uint16_t>(out_, ~len, base::ByteOrder::little);
        blockLeft_ = len;
        started_ = true;
    }

    std::vector<uint8_t>& out_;
    uint64_t left_;
    uint64_t blockLeft_ = 0;
    uint32_t adler_ = 1;
    bool started_ = false;
};

}  // namespace

std::optional<uint32_t> pixelsPerMetre(double dpi) {
    if (!std::isfinite(dpi)) return std::nullopt;
    double ppm = std::round(dpi / 0.0254);
    if (!(ppm >= 0 && ppm <= static_cast<double>(kMaxPngInt))) return std::nullopt;
    return static_cast<uint32_t>(ppm);
}

Problem check(uint64_t rgbaBytes, int64_t width, int64_t height, std::optional<double> dpi) {
    if (width < 1 || height < 1) return Problem::emptyImage;
    if (static_cast<uint64_t>(width) > kMaxPngInt || static_cast<uint64_t>(height) > kMaxPngInt) {
        return Problem::dimensionTooLarge;
    }
    if (!idatLength(width, height)) return Problem::dataTooLarge;
    if (wantsPhys(dpi) && !pixelsPerMetre(*dpi)) return Problem::resolutionOutOfRange;
    // width × height × 4 cannot overflow once the IDAT length fits 31 bits.
    uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (rgbaBytes < needed) return Problem::bufferTooShort;
    return Problem::none;
}

std::optional<uint64_t> encodedSize(int64_t width, int64_t height, std::optional<double> dpi) {
    Problem p = check(UINT64_MAX, width, height, dpi);
    if (p != Problem::none) return std::nullopt;
    uint64_t size = 8 + (12 + 13) + (12 + *idatLength(width, height)) + 12;
    if (wantsPhys(dpi)) size += 12 + 9;
    return size;
}

std::optional<std::vector<uint8_t>> encodeRGBA(std::span<const uint8_t> rgba, int64_t width,
                                               int64_t height, std::optional<double> dpi) {
    std::vector<uint8_t> out;
    if (encodeRGBAInto(out, rgba, width, height, dpi) != Problem::none) return std::nullopt;
    return out;
}

Problem encodeRGBAInto(std::vector<uint8_t>& out, std::span<const uint8_t> rgba, int64_t width,
                       int64_t height, std::optional<double> dpi) {
    out.clear();
    Problem problem = check(rgba.size(), width, height, dpi);
    if (problem != Problem::none) return problem;
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    const uint64_t idat = *idatLength(width, height);

    // The size is known exactly, so the file is written in one buffer that
    // never reallocates and is never zero-filled first.
    out.reserve(static_cast<size_t>(*encodedSize(width, height, dpi)));
    appendSignatureAndHeader(out, w, h);

    if (wantsPhys(dpi)) {
        uint32_t ppm = *pixelsPerMetre(*dpi);
        std::vector<uint8_t> phys;
        appendUInt32BE(phys, ppm);
        appendUInt32BE(phys, ppm);
        phys.push_back(1);
        appendChunk(out, "pHYs", phys);
    }

    // IDAT is written in place rather than through chunk(): the CRC runs over
    // each 64 KiB just written while it is still in cache.
    appendUInt32BE(out, static_cast<uint32_t>(idat));
    size_t crcDone = out.size();
    uint32_t crc = 0;
    auto crcCatchUp = [&](size_t minimum) {
        if (out.size() - crcDone < minimum) return;
        crc = crc32Update(crc, std::span<const uint8_t>(out.data() + crcDone, out.size() - crcDone));
        crcDone = out.size();
    };
    appendType(out, "IDAT");
    out.push_back(0x78);
    out.push_back(0x01);
    const uint64_t rowBytes = uint64_t{w} * 4;
    StoredBlockWriter blocks(out, (rowBytes + 1) * h);
    const uint8_t filterNone = 0;
    for (uint32_t y = 0; y < h; ++y) {
        blocks.write(&filterNone, 1);
        blocks.write(rgba.data() + y * rowBytes, static_cast<size_t>(rowBytes));
        crcCatchUp(64 * 1024);
    }
    blocks.finish();
    appendUInt32BE(out, blocks.adler());
    crcCatchUp(0);
    appendUInt32BE(out, crc);

    appendChunk(out, "IEND", {});
    return Problem::none;
}

namespace {

// PNG's filter types, in the order the format numbers them.
enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The residual of one byte under filter F: a is the byte one pixel to the
// left, b the byte above, c the byte above a (0 off the picture's edge).
template <Filter F>
[[gnu::always_inline]] inline uint8_t residual(int x, int a, int b, int c) {
    int predicted = 0;
    if constexpr (F == kSub) predicted = a;
    if constexpr (F == kUp) predicted = b;
    if constexpr (F == kAverage) predicted = (a + b) / 2;
    if constexpr (F == kPaeth) predicted = paethPredictor(a, b, c);
    return static_cast<uint8_t>(x - predicted);
}

// The residual read as a signed byte, by size: the usual estimate of how well
// a filtered row will deflate. Small residuals repeat, and deflate codes
// repeated bytes short.
[[gnu::always_inline]] inline uint64_t residualCost(uint8_t r) {
    return static_cast<uint64_t>(std::abs(static_cast<int8_t>(r)));
}

constexpr size_t kBytesPerPixel = 4;

// Residuals of bytes [from, to) of the row written at r, their cost returned.
template <Filter F>
uint64_t filterBytes(const uint8_t* row, const uint8_t* prior, size_t from, size_t to, uint8_t* r) {
    uint64_t sum = 0;
    for (size_t i = from; i < to; ++i) {
        const int a = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
        const int c = i >= kBytesPerPixel ? prior[i - kBytesPerPixel] : 0;
        r[i] = residual<F>(row[i], a, prior[i], c);
        sum += residualCost(r[i]);
    }
    return sum;
}

#ifdef ORV_ADLER_SIMD
// The residuals of bytes i to i + 15 of the row, i >= 4.
template <Filter F>
[[gnu::always_inline]] inline __m128i residuals16(const uint8_t* row, const uint8_t* prior, size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    if constexpr (F == kNone) return x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - kBytesPerPixel));
    if constexpr (F == kSub) return _mm_sub_epi8(x, a);
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    if constexpr (F == kUp) return _mm_sub_epi8(x, b);
    if constexpr (F == kAverage) {
        // avg_epu8 rounds up; the filter rounds down.
        const __m128i down = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1));
        return _mm_sub_epi8(x, _mm_sub_epi8(_mm_avg_epu8(a, b), down));
    }
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i - kBytesPerPixel));
    const __m128i zero = _mm_setzero_si128();
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    auto predict = [&](__m128i a16, __m128i b16, __m128i c16) {
        const __m128i bc = _mm_sub_epi16(b16, c16), ac = _mm_sub_epi16(a16, c16);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, c16), _mm_andnot_si128(notB, b16));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a16));
    };
    const __m128i low = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_sub_epi8(x, _mm_packus_epi16(low, high));
}
#endif

// Writes filter byte and residuals of one row into out (rowBytes + 1 long)
// and returns their cost; prior is the row above, all zero for the first.
template <Filter F>
uint64_t filterRow(const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out) {
    out[0] = F;
    uint8_t* r = out + 1;
    const size_t head = std::min(rowBytes, kBytesPerPixel);
    uint64_t sum = filterBytes<F>(row, prior, 0, head, r);
    size_t i = head;
#ifdef ORV_ADLER_SIMD
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i v = residuals16<F>(row, prior, i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), v);
        // |v| as a signed byte is the smaller of v and −v as unsigned bytes.
        const __m128i size = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(size, _mm_setzero_si128()));
    }
    sum += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    return sum + filterBytes<F>(row, prior, i, rowBytes, r);
}

// Compression level, window and strategy: fixed, so the output does not
// depend on a library default. Run-length matching only: once the rows are
// filtered, a photo's residuals hold little beyond runs for a wider search to
// find, and that search took several times as long on a page of photos.
constexpr int kDeflateLevel = 6;
constexpr int kDeflateWindowBits = 15;
constexpr int kDeflateMemLevel = 8;

// Feeds deflate and appends what it produces to out.
class Deflater {
public:
    Deflater() {
        ok_ = deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, kDeflateWindowBits, kDeflateMemLevel, Z_RLE) ==
              Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return ok_; }

    bool write(std::vector<uint8_t>& out, const uint8_t* p, size_t n, bool last) {
        if (!ok_) return false;
        // Rows are below 2^31 bytes (check() bounds the whole raw stream so),
        // which zlib's counters hold.
        stream_.next_in = const_cast<Bytef*>(p);
        stream_.avail_in = static_cast<uInt>(n);
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        while (true) {
            uint8_t buffer[64 * 1024];
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            const int rc = deflate(&stream_, flush);
            if (rc == Z_STREAM_ERROR) return ok_ = false;
            appendBytes(out, buffer, sizeof buffer - stream_.avail_out);
            if (last ? rc == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0) return true;
        }
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

}  // namespace

std::optional<std::vector<uint8_t>> encodeRGBACompressed(std::span<const uint8_t> rgba, int64_t width,
                                                         int64_t height) {
    if (check(rgba.size(), width, height, std::nullopt) != Problem::none) return std::nullopt;
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    const size_t rowBytes = size_t{w} * 4;

    Deflater deflater;
    if (!deflater.ok()) return std::nullopt;
    std::vector<uint8_t> stream;
    const std::vector<uint8_t> zeroRow(rowBytes, 0);
    std::vector<uint8_t> best(rowBytes + 1), trial(rowBytes + 1);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = rgba.data() + size_t{y} * rowBytes;
        const uint8_t* prior = y == 0 ? zeroRow.data() : row - rowBytes;
        uint64_t bestCost = UINT64_MAX;
        // The first filter of least cost wins, so a tie always goes the same
        // way.
        auto tryFilter = [&](uint64_t cost) {
            if (cost < bestCost) {
                bestCost = cost;
                best.swap(trial);
            }
        };
        tryFilter(filterRow<kNone>(row, prior, rowBytes, trial.data()));
        tryFilter(filterRow<kSub>(row, prior, rowBytes, trial.data()));
        tryFilter(filterRow<kUp>(row, prior, rowBytes, trial.data()));
        tryFilter(filterRow<kAverage>(row, prior, rowBytes, trial.data()));
        tryFilter(filterRow<kPaeth>(row, prior, rowBytes, trial.data()));
        if (!deflater.write(stream, best.data(), best.size(), y + 1 == h)) return std::nullopt;
    }

    std::vector<uint8_t> out;
    appendSignatureAndHeader(out, w, h);
    // Deflate can outgrow its input a little on noise; the stream is then cut
    // over several IDAT chunks, which readers join.
    const std::span<const uint8_t> all(stream);
    for (size_t at = 0; at < all.size(); at += kMaxPngInt)
        appendChunk(out, "IDAT", all.subspan(at, std::min<size_t>(kMaxPngInt, all.size() - at)));
    appendChunk(out, "IEND", {});
    return out;
}

namespace {

// Filter choice for rows of one byte per pixel (or less): the left neighbour
// is the previous byte, as the format defines for depths below 8.
uint64_t filterGreyRow(Filter f, const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out) {
    out[0] = f;
    uint64_t sum = 0;
    for (size_t i = 0; i < rowBytes; ++i) {
        const int a = i > 0 ? row[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
        uint8_t r = 0;
        switch (f) {
            case kNone: r = residual<kNone>(row[i], a, b, c); break;
            case kSub: r = residual<kSub>(row[i], a, b, c); break;
            case kUp: r = residual<kUp>(row[i], a, b, c); break;
            case kAverage: r = residual<kAverage>(row[i], a, b, c); break;
            case kPaeth: r = residual<kPaeth>(row[i], a, b, c); break;
        }
        out[i + 1] = r;
        sum += residualCost(r);
    }
    return sum;
}

// Opaque pixels whose three channels agree, and whether they are black and
// white only.
struct GreyForm {
    bool grey = false;
    bool bilevel = false;
};

GreyForm greyForm(std::span<const uint8_t> rgba, size_t count) {
    GreyForm form{true, true};
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        if (p[3] != 255 || p[0] != p[1] || p[0] != p[2]) return {};
        if (p[0] != 0 && p[0] != 255) form.bilevel = false;
    }
    return form;
}

std::optional<std::vector<uint8_t>> encodeGreyCompressed(std::span<const uint8_t> rgba, uint32_t w, uint32_t h,
                                                         bool bilevel) {
    const size_t rowBytes = bilevel ? (size_t{w} + 7) / 8 : size_t{w};
    Deflater deflater;
    if (!deflater.ok()) return std::nullopt;
    std::vector<uint8_t> stream, row(rowBytes), prior(rowBytes, 0);
    std::vector<uint8_t> best(rowBytes + 1), trial(rowBytes + 1);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* px = rgba.data() + size_t{y} * w * 4;
        if (bilevel) {
            for (uint32_t x = 0; x < w; x += 8) {
                const uint32_t n = std::min<uint32_t>(8, w - x);
                const uint8_t* p = px + size_t{x} * 4;
                unsigned byte = 0;
                for (uint32_t k = 0; k < n; ++k) byte |= unsigned(p[size_t{k} * 4] != 0) << (7 - k);
                row[x / 8] = static_cast<uint8_t>(byte);
            }
        } else {
            for (uint32_t x = 0; x < w; ++x) row[x] = px[size_t{x} * 4];
        }
        uint64_t bestCost = UINT64_MAX;
        for (const Filter f : {kNone, kSub, kUp, kAverage, kPaeth}) {
            const uint64_t cost = filterGreyRow(f, row.data(), prior.data(), rowBytes, trial.data());
            if (cost < bestCost) {
                bestCost = cost;
                best.swap(trial);
            }
        }
        if (!deflater.write(stream, best.data(), best.size(), y + 1 == h)) return std::nullopt;
        prior.swap(row);
    }
    std::vector<uint8_t> out;
    appendBytes(out, kSignature, sizeof kSignature);
    std::vector<uint8_t> ihdr;
    appendUInt32BE(ihdr, w);
    appendUInt32BE(ihdr, h);
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(bilevel ? 1 : 8), 0, 0, 0, 0});
    appendChunk(out, "IHDR", ihdr);
    const std::span<const uint8_t> all(stream);
    for (size_t at = 0; at < all.size(); at += kMaxPngInt)
        appendChunk(out, "IDAT", all.subspan(at, std::min<size_t>(kMaxPngInt, all.size() - at)));
    appendChunk(out, "IEND", {});
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodeCompact(std::span<const uint8_t> rgba, int64_t width, int64_t height) {
    if (check(rgba.size(), width, height, std::nullopt) != Problem::none) return std::nullopt;
    const GreyForm form = greyForm(rgba, static_cast<size_t>(width) * static_cast<size_t>(height));
    if (form.grey)
        return encodeGreyCompressed(rgba, static_cast<uint32_t>(width), static_cast<uint32_t>(height), form.bilevel);
    return encodeRGBACompressed(rgba, width, height);
}

std::vector<uint8_t> chunk(std::string_view type, std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + 12);
    appendChunk(out, type, data);
    return out;
}

std::vector<uint8_t> zlibStored(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(zlibStoredLength(data.size())));
    out.push_back(0x78);
    out.push_back(0x01);
    StoredBlockWriter blocks(out, data.size());
    blocks.write(data.data(), data.size());
    blocks.finish();
    appendUInt32BE(out, blocks.adler());
    return out;
}

bool adler32KernelAvailable(Adler32Kernel kernel) {
#ifdef ORV_ADLER_SIMD
    return kernel != Adler32Kernel::avx2 || cpuHasAvx2();
#else
    return kernel == Adler32Kernel::scalar;
#endif
}

uint32_t adler32UpdateUsing(Adler32Kernel kernel, uint32_t adler, std::span<const uint8_t> data) {
    uint32_t s1 = adler & 0xFFFF;
    uint32_t s2 = adler >> 16;
#ifdef ORV_ADLER_SIMD
    if (kernel == Adler32Kernel::avx2 && cpuHasAvx2()) return adlerAvx2(s1, s2, data.data(), data.size());
    if (kernel != Adler32Kernel::scalar) return adlerSse2(s1, s2, data.data(), data.size());
#else
    (void)kernel;
#endif
    return adlerScalar(s1, s2, data.data(), data.size());
}

uint32_t adler32Update(uint32_t adler, std::span<const uint8_t> data) {
    return adler32UpdateUsing(Adler32Kernel::avx2, adler, data);
}

std::array<uint8_t, 4> adler32(std::span<const uint8_t> data) {
    std::array<uint8_t, 4> bytes{};
    base::store<uint32_t>(bytes, 0, adler32Update(1, data));
    return bytes;
}

void appendUInt32BE(std::vector<uint8_t>& target, uint32_t value) { base::append<uint32_t>(target, value); }

}  // namespace PNGEncoder
