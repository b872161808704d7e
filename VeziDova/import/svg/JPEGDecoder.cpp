#include "VeziDova/import/svg/JPEGDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace JPEGDecoder {
namespace {

// Natural (row-major) index of the k-th coefficient in zig-zag order.
constexpr std::array<uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// DC differences of 8-bit samples need at most 11 bits; a larger category is
// damage, and would read more bits than the bit buffer holds.
constexpr int kMaxDCCategory = 11;

// Rounds half away from zero into 0…255. Clamping first gives the same byte as
// rounding first.
inline uint8_t roundToByte(double v) {
    v = v < 0.0 ? 0.0 : v;
    v = v > 255.0 ? 255.0 : v;
    const int t = static_cast<int>(v);
    return static_cast<uint8_t>(t + (v - t >= 0.5 ? 1 : 0));
}

// Constant tables, built once per process.
struct Tables {
    // basis[u][x] = C(u) · cos((2x + 1)uπ/16). C(u) is 1 for u ≥ 1 and cos(0)
    // is exactly 1, so F · basis[u][x] is bit for bit the product
    // C(u) · F · cos(…) of the textbook formula evaluated left to right.
    double basis[8][8];
    // The chroma terms of the YCbCr conversion, by chroma sample.
    double cbToG[256], crToG[256];
    // Red and blue depend on two samples only: [chroma × 256 + luma].
    uint8_t red[65536], blue[65536];
};

const Tables& tables() {
    static const Tables* const t = [] {
        auto* r = new Tables();
        // 1/√2 rounded to nearest; 1.0 / std::sqrt(2.0) lands one unit lower.
        const double c0 = 0.7071067811865476;
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                const double c = std::cos((2 * x + 1) * u * std::numbers::pi / 16);
                r->basis[u][x] = u == 0 ? c0 * c : c;
            }
        }
        for (int c = 0; c < 256; ++c) {
            const double dc = c - 128;
            r->cbToG[c] = 0.344136 * dc;
            r->crToG[c] = 0.714136 * dc;
            const double crToR = 1.402 * dc;
            const double cbToB = 1.772 * dc;
            for (int y = 0; y < 256; ++y) {
                r->red[c * 256 + y] = roundToByte(y + crToR);
                r->blue[c * 256 + y] = roundToByte(y + cbToB);
            }
        }
        return r;
    }();
    return *t;
}

// Two doubles side by side. GCC and Clang turn arithmetic on these into packed
// instructions with exactly the IEEE results of the scalar operations (fused
// multiply-add is off for the whole build), so this changes speed, not bytes.
typedef double Double2 __attribute__((vector_size(16)));

inline Double2 loadDouble2(const double* p) {
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// roundToByte of eight values.
inline void roundToBytes8(const Double2 vals[4], uint8_t* out) {
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d top = _mm_set1_pd(255.0);
    const __m128d half = _mm_set1_pd(0.5);
    __m128i ints[4];
    for (int k = 0; k < 4; ++k) {
        __m128d v;
        std::memcpy(&v, &vals[k], sizeof v);
        v = _mm_min_pd(_mm_max_pd(v, zero), top);
        const __m128i t = _mm_cvttpd_epi32(v);
        const __m128d frac = _mm_sub_pd(v, _mm_cvtepi32_pd(t));
        const __m128i up = _mm_castpd_si128(_mm_cmpge_pd(frac, half));  // -1 where rounding up
        ints[k] = _mm_sub_epi32(t, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
    }
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(ints[0], ints[1]), _mm_unpacklo_epi64(ints[2], ints[3]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
#else
    for (int k = 0; k < 4; ++k) {
        out[2 * k] = roundToByte(vals[k][0]);
        out[2 * k + 1] = roundToByte(vals[k][1]);
    }
#endif
}

// buf[x] = line[x / 2] for x < w.
inline void doubleSamples(const uint8_t* line, uint8_t* buf, size_t w) {
    size_t x = 0;
#if defined(__SSE2__)
    for (; x + 32 <= w; x += 32) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x / 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + x), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + x + 16), _mm_unpackhi_epi8(v, v));
    }
#endif
    for (; x < w; ++x) buf[x] = line[x >> 1];
}

// Inverse DCT of one block into 8 × 8 samples. Bit v of rowMask is set when
// coefficient row v may hold a non-zero value, bit u of colMask when column u
// may. A zero term changes no sum (adding ±0 to a running sum that starts at
// +0 leaves it as it is), so skipping the terms of all-zero rows and columns,
// and adding the remaining zero terms, gives exactly the textbook result.
void inverseDCT(const Tables& tb, const double* coef, unsigned rowMask, unsigned colMask, uint8_t* out, ptrdiff_t stride) {
    if (rowMask == 1 && colMask == 1) {
        // Only the DC term: every sample is the same.
        const double f = (coef[0] * tb.basis[0][0]) * tb.basis[0][0];
        const uint8_t s = roundToByte(f * 0.25 + 128.0);
        for (int y = 0; y < 8; ++y) std::memset(out + y * stride, s, 8);
        return;
    }

    int cols[8];
    int ncols = 0;
    for (int u = 0; u < 8; ++u) {
        if (colMask & (1u << u)) cols[ncols++] = u;
    }
    Double2 t[8][4];  // row v transformed along x
    int rows[8];
    int nrows = 0;
    for (int v = 0; v < 8; ++v) {
        if (!(rowMask & (1u << v))) continue;
        rows[nrows++] = v;
        const double* row = coef + 8 * v;
        Double2 a0 = {0, 0}, a1 = {0, 0}, a2 = {0, 0}, a3 = {0, 0};
        for (int i = 0; i < ncols; ++i) {
            const int u = cols[i];
            const Double2 c = {row[u], row[u]};
            const double* b = tb.basis[u];
            a0 += c * loadDouble2(b);
            a1 += c * loadDouble2(b + 2);
            a2 += c * loadDouble2(b + 4);
            a3 += c * loadDouble2(b + 6);
        }
        t[v][0] = a0;
        t[v][1] = a1;
        t[v][2] = a2;
        t[v][3] = a3;
    }
    const Double2 quarter = {0.25, 0.25};
    const Double2 bias = {128.0, 128.0};
    // With only the first row, every output row is t[0] · C(0): the same bytes.
    const int distinctRows = rowMask == 1 ? 1 : 8;
    for (int y = 0; y < distinctRows; ++y) {
        Double2 a[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
        for (int r = 0; r < nrows; ++r) {
            const int v = rows[r];
            const Double2 w = {tb.basis[v][y], tb.basis[v][y]};
            a[0] += t[v][0] * w;
            a[1] += t[v][1] * w;
            a[2] += t[v][2] * w;
            a[3] += t[v][3] * w;
        }
        for (Double2& x : a) x = x * quarter + bias;
        roundToBytes8(a, out + y * stride);
    }
    for (int y = distinctRows; y < 8; ++y) std::memcpy(out + y * stride, out, 8);
}

struct QuantTable {
    std::array<int64_t, 64> values{};  // natural order
};

// Canonical Huffman table. Codes of up to kFastBits bits are found with one
// lookup; longer ones by comparing with each length's first code, shortest
// length first, which finds exactly the code a bit-by-bit reader would.
struct HuffTable {
    static constexpr int kFastBits = 9;
    std::array<uint16_t, 1 << kFastBits> fast{};  // (length << 8) | symbol; 0: longer code
    // For AC coefficients whose code and extra bits fit in kFastBits:
    // value × 256 + run × 16 + bits used; 0: take the ordinary path.
    std::array<int32_t, 1 << kFastBits> fastAC{};
    std::array<int64_t, 17> firstCode{};
    std::array<int32_t, 17> count{};
    std::array<int32_t, 17> firstIndex{};
    std::vector<uint8_t> symbols;
};

inline int32_t extend(uint32_t v, int s) {
    return v < (1u << (s - 1)) ? static_cast<int32_t>(v) - (1 << s) + 1 : static_cast<int32_t>(v);
}

struct Component {
    int id = 0;
    int h = 1, v = 1;
    int quantId = 0;
    int dcTableId = 0, acTableId = 0;
    int64_t bw = 0, bh = 0;
    int64_t predDC = 0;  // 64 bits: long runs of large differences must not overflow
};

struct Failure {};

// Entropy-coded bits, most significant first, with FF 00 unstuffed. Bits past
// the end of the data or past a marker read as zeros so that codes can be
// looked up ahead; a block that consumed any of them fails (ok()).
class BitReader {
public:
    BitReader(const uint8_t* d, size_t n, size_t pos) : d_(d), n_(n), pos_(pos), segStart_(pos) {}

    uint64_t acc = 0;  // unread bits, left-aligned; everything below them is zero
    int bits = 0;

    bool ok() const { return bits >= virtualBits_; }

    // Tops the buffer up to at least 57 bits.
    void fill() {
        if (!stopped_ && pos_ + 8 <= n_) {
            uint64_t w;
            std::memcpy(&w, d_ + pos_, 8);
            w = __builtin_bswap64(w);
            const uint64_t inv = ~w;
            const bool hasFF = ((inv - 0x0101010101010101ULL) & ~inv & 0x8080808080808080ULL) != 0;
            if (!hasFF) {
                const int take = (64 - bits) >> 3;
                if (take > 0) {
                    const uint64_t kept = take == 8 ? w : w & ~(~0ULL >> (8 * take));
                    acc |= kept >> bits;
                    bits += 8 * take;
                    pos_ += static_cast<size_t>(take);
                }
                return;
            }
        }
        while (bits <= 56) {
            if (stopped_) {
                bits += 8;
                virtualBits_ += 8;
                continue;
            }
            if (pos_ >= n_) {
                stopped_ = true;
                continue;
            }
            const uint8_t b = d_[pos_];
            if (b == 0xFF) {
                if (pos_ + 1 < n_ && d_[pos_ + 1] == 0x00) {
                    pos_ += 2;
                } else {
                    stopped_ = true;  // a marker, or an FF as the last byte
                    continue;
                }
            } else {
                ++pos_;
            }
            acc |= uint64_t(b) << (56 - bits);
            bits += 8;
        }
    }

    // Restart point: the rest of the current byte is dropped, an RST marker is
    // skipped when one follows (a missing one is tolerated), and reading starts
    // afresh on the next byte.
    void restart() {
        // Whole bytes read ahead go back to the data. Walking backwards, a 00
        // after an FF is always the stuffing byte of that FF.
        size_t p = pos_;
        for (int k = (bits - virtualBits_) / 8; k > 0; --k) {
            if (p >= segStart_ + 2 && d_[p - 1] == 0x00 && d_[p - 2] == 0xFF) {
                p -= 2;
            } else {
                p -= 1;
            }
        }
        pos_ = p;
        if (pos_ + 1 < n_ && d_[pos_] == 0xFF && d_[pos_ + 1] >= 0xD0 && d_[pos_ + 1] <= 0xD7) pos_ += 2;
        acc = 0;
        bits = 0;
        virtualBits_ = 0;
        stopped_ = false;
        segStart_ = pos_;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_;
    size_t segStart_;
    int virtualBits_ = 0;
    bool stopped_ = false;
};

// The tables one component's blocks are decoded with.
struct BlockCoder {
    const HuffTable* dc;
    const HuffTable* ac;
    int64_t dcQuant;
    std::array<double, 64> acQuant;  // exact: value × quant stays below 2^31
};

// Decodes one block's coefficients into coef (which must be all zero) and
// returns the masks of rows (bits 0–7) and columns (bits 8–15) that may hold
// non-zero values, or -1 on failure.
// The bit buffer lives in locals and is written back only around refills.
int decodeBlock(BitReader& br, const BlockCoder& bc, int64_t& predDC, double* coef) {
    uint64_t acc = br.acc;
    int bits = br.bits;
    auto refill = [&] {
        br.acc = acc;
        br.bits = bits;
        br.fill();
        acc = br.acc;
        bits = br.bits;
    };
    auto consume = [&](int n) {
        acc <<= n;
        bits -= n;
    };
    // Needs at least 16 bits in the buffer.
    auto symbol = [&](const HuffTable& t) -> int {
        const uint16_t e = t.fast[acc >> (64 - HuffTable::kFastBits)];
        if (e != 0) {
            consume(e >> 8);
            return e & 0xFF;
        }
        const int64_t top16 = static_cast<int64_t>(acc >> 48);
        for (int len = HuffTable::kFastBits + 1; len <= 16; ++len) {
            const int64_t offset = (top16 >> (16 - len)) - t.firstCode[len];
            if (offset >= 0 && offset < t.count[len]) {
                consume(len);
                return t.symbols[static_cast<size_t>(t.firstIndex[len] + offset)];
            }
        }
        return -1;
    };

    if (bits < 16) refill();
    const int dcBits = symbol(*bc.dc);
    if (dcBits < 0 || dcBits > kMaxDCCategory) return -1;
    if (dcBits > 0) {
        if (bits < dcBits) refill();
        predDC += extend(static_cast<uint32_t>(acc >> (64 - dcBits)), dcBits);
        consume(dcBits);
    }
    coef[0] = static_cast<double>(predDC * bc.dcQuant);

    unsigned rowMask = 1, colMask = 1;
    const HuffTable& ac = *bc.ac;
    for (int k = 1; k < 64;) {
        if (bits < 16) refill();
        const int32_t fe = ac.fastAC[acc >> (64 - HuffTable::kFastBits)];
        if (fe != 0) {
            k += (fe >> 4) & 15;
            if (k >= 64) return -1;
            const int z = kZigzag[static_cast<size_t>(k)];
            coef[z] = static_cast<double>(fe >> 8) * bc.acQuant[static_cast<size_t>(z)];
            rowMask |= 1u << (z >> 3);
            colMask |= 1u << (z & 7);
            consume(fe & 15);
            ++k;
            continue;
        }
        const int sym = symbol(ac);
        if (sym < 0) return -1;
        const int run = sym >> 4;
        const int size = sym & 15;
        if (size == 0) {
            if (run == 15) {
                k += 16;
                continue;
            }
            break;
        }
        k += run;
        if (k >= 64) return -1;
        if (bits < size) refill();
        const int32_t value = extend(static_cast<uint32_t>(acc >> (64 - size)), size);
        consume(size);
        const int z = kZigzag[static_cast<size_t>(k)];
        coef[z] = static_cast<double>(value) * bc.acQuant[static_cast<size_t>(z)];
        rowMask |= 1u << (z >> 3);
        colMask |= 1u << (z & 7);
        ++k;
    }
    br.acc = acc;
    br.bits = bits;
    return br.ok() ? static_cast<int>(rowMask | colMask << 8) : -1;
}

// The state of one decoding.
class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : d_(bytes.data()), n_(bytes.size()) {}

    std::optional<DecodedImage> run();

private:
    // Reads past the end of the data are failures; reads past the end of a
    // segment but inside the data are not (the marker loop then resumes where
    // the reader stopped).
    uint8_t byteAt(size_t pos) const {
        if (pos >= n_) throw Failure{};
        return d_[pos];
    }
    uint32_t u16At(size_t pos) const { return (uint32_t(byteAt(pos)) << 8) | byteAt(pos + 1); }

    size_t readQuantTables(size_t pos, size_t end);
    size_t readHuffmanTables(size_t pos, size_t end);
    size_t readFrameHeader(size_t pos);
    bool readScanHeader(size_t pos);
    std::optional<DecodedImage> decodeScan(size_t pos);
    void convertRows(int64_t mcuRow, uint8_t* out);

    const uint8_t* d_;
    size_t n_;
    std::array<std::optional<QuantTable>, 4> quant_;
    std::array<std::optional<HuffTable>, 4> dcTables_;
    std::array<std::optional<HuffTable>, 4> acTables_;
    std::vector<Component> comps_;
    int64_t width_ = 0, height_ = 0;
    int64_t restartInterval_ = 0;
    std::optional<int64_t> adobeTransform_;
    bool progressive_ = false;
    bool haveFrame_ = false;

    // Scan state.
    int hmax_ = 1, vmax_ = 1;
    // One MCU row of samples per component (8·v rows of bw samples).
    std::vector<std::vector<uint8_t>> strips_;
    // Output column x reads strip column x · h / hmax: x itself when
    // replication is 1, x / replication when hmax is a multiple of h, and
    // otherwise the column the map gives.
    std::vector<int> replication_;
    std::vector<std::vector<uint32_t>> columnMaps_;
    // One output row of each component, upsampled horizontally.
    std::vector<std::vector<uint8_t>> rowBuffers_;
};

std::optional<DecodedImage> Parser::run() {
    if (n_ < 5 || d_[0] != 0xFF || d_[1] != 0xD8) return std::nullopt;
    try {
        size_t i = 2;
        while (i < n_) {
            if (d_[i] != 0xFF) {
                ++i;
                continue;
            }
            while (i < n_ && d_[i] == 0xFF) ++i;
            if (i >= n_) return std::nullopt;
            const uint8_t marker = d_[i++];
            if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
            if (marker == 0xD9) return std::nullopt;

            if (n_ - i < 2) return std::nullopt;
            const size_t len = (size_t(d_[i]) << 8) | d_[i + 1];
            if (len < 2 || len > n_ - i) return std::nullopt;
            const size_t payload = i + 2;
            const size_t end = i + len;
            size_t after = end;

            switch (marker) {
            case 0xC0:
            case 0xC1:
                after = std::max(end, readFrameHeader(payload));
                break;
            case 0xC2:
                progressive_ = true;
                break;
            case 0xC4:
                after = std::max(end, readHuffmanTables(payload, end));
                break;
            case 0xDB:
                after = std::max(end, readQuantTables(payload, end));
                break;
            case 0xDD:
                restartInterval_ = u16At(payload);
                break;
            case 0xEE:
                if (len - 2 >= 12 && std::memcmp(d_ + payload, "Adobe", 5) == 0) adobeTransform_ = d_[end - 1];
                break;
            case 0xDA:
                if (progressive_) return std::nullopt;
                // Without a frame there are no components and no MCU size.
                if (!haveFrame_) return std::nullopt;
                if (!readScanHeader(payload)) return std::nullopt;
                return decodeScan(end);
            default:
                break;
            }
            i = after;
        }
    } catch (const Failure&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return std::nullopt;
}

size_t Parser::readQuantTables(size_t pos, size_t end) {
    while (pos < end) {
        const uint8_t pqtq = byteAt(pos++);
        const int slot = pqtq & 0x0F;
        if (slot >= 4) return end;
        QuantTable q;
        for (int k = 0; k < 64; ++k) {
            if (pqtq < 16) {
                q.values[kZigzag[static_cast<size_t>(k)]] = byteAt(pos);
                pos += 1;
            } else {
                q.values[kZigzag[static_cast<size_t>(k)]] = u16At(pos);
                pos += 2;
            }
        }
        quant_[static_cast<size_t>(slot)] = q;
    }
    return pos;
}

size_t Parser::readHuffmanTables(size_t pos, size_t end) {
    while (pos < end) {
        const uint8_t tcth = byteAt(pos++);
        const int slot = tcth & 0x0F;
        if (slot >= 4) return end;
        HuffTable t;
        size_t total = 0;
        for (int len = 1; len <= 16; ++len) {
            t.count[static_cast<size_t>(len)] = byteAt(pos++);
            total += static_cast<size_t>(t.count[static_cast<size_t>(len)]);
        }
        if (total > n_ - pos) throw Failure{};
        t.symbols.assign(d_ + pos, d_ + pos + total);
        pos += total;

        int64_t code = 0;
        int32_t index = 0;
        for (int len = 1; len <= 16; ++len) {
            t.firstCode[static_cast<size_t>(len)] = code;
            t.firstIndex[static_cast<size_t>(len)] = index;
            for (int k = 0; k < t.count[static_cast<size_t>(len)]; ++k, ++code, ++index) {
                // Codes that overflow their length can never be read.
                if (len > HuffTable::kFastBits || code >= (int64_t(1) << len)) continue;
                const int shift = HuffTable::kFastBits - len;
                const uint8_t sym = t.symbols[static_cast<size_t>(index)];
                const size_t first = static_cast<size_t>(code) << shift;
                for (size_t j = 0; j < (size_t(1) << shift); ++j) {
                    t.fast[first + j] = static_cast<uint16_t>((len << 8) | sym);
                    const int run = sym >> 4;
                    const int size = sym & 15;
                    if (size != 0 && len + size <= HuffTable::kFastBits) {
                        const uint32_t extra = static_cast<uint32_t>(j >> (shift - size)) & ((1u << size) - 1);
                        t.fastAC[first + j] = extend(extra, size) * 256 + run * 16 + len + size;
                    }
                }
            }
            code <<= 1;
        }
        if (tcth >= 16) {
            acTables_[static_cast<size_t>(slot)] = std::move(t);
        } else {
            dcTables_[static_cast<size_t>(slot)] = std::move(t);
        }
    }
    return pos;
}

size_t Parser::readFrameHeader(size_t pos) {
    // The precision byte is not checked: samples are always taken as 8-bit.
    const int64_t height = u16At(pos + 1);
    const int64_t width = u16At(pos + 3);
    const int nf = byteAt(pos + 5);
    if (nf != 1 && nf != 3 && nf != 4) throw Failure{};
    if (width < 1 || height < 1 || width * height > kMaxPixels) throw Failure{};
    std::vector<Component> comps;
    pos += 6;
    for (int k = 0; k < nf; ++k) {
        Component c;
        c.id = byteAt(pos);
        const uint8_t hv = byteAt(pos + 1);
        c.h = std::max(hv >> 4, 1);
        c.v = std::max(hv & 0x0F, 1);
        c.quantId = byteAt(pos + 2);
        comps.push_back(c);
        pos += 3;
    }
    comps_ = std::move(comps);
    width_ = width;
    height_ = height;
    haveFrame_ = true;
    return pos;
}

bool Parser::readScanHeader(size_t pos) {
    const size_t ns = byteAt(pos++);
    if (ns != comps_.size()) return false;
    for (size_t k = 0; k < ns; ++k) {
        const int id = byteAt(pos);
        const uint8_t ids = byteAt(pos + 1);
        pos += 2;
        auto it = std::find_if(comps_.begin(), comps_.end(), [&](const Component& c) { return c.id == id; });
        if (it == comps_.end()) return false;
        it->dcTableId = ids >> 4;
        it->acTableId = ids & 0x0F;
    }
    return true;
}

std::optional<DecodedImage> Parser::decodeScan(size_t pos) {
    hmax_ = 1;
    vmax_ = 1;
    for (const Component& c : comps_) {
        hmax_ = std::max(hmax_, c.h);
        vmax_ = std::max(vmax_, c.v);
    }
    const int64_t mcuCols = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    const int64_t mcuRows = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    const int64_t mcuCount = mcuCols * mcuRows;
    const size_t nc = comps_.size();

    // Tables cannot change while the scan runs, so checking them before the
    // first MCU is the same as checking them at every block.
    std::vector<BlockCoder> coders(nc);
    int64_t blocksPerMCU = 0;
    for (size_t c = 0; c < nc; ++c) {
        Component& comp = comps_[c];
        if (comp.dcTableId >= 4 || comp.acTableId >= 4 || comp.quantId >= 4) return std::nullopt;
        const auto& dc = dcTables_[static_cast<size_t>(comp.dcTableId)];
        const auto& ac = acTables_[static_cast<size_t>(comp.acTableId)];
        const auto& q = quant_[static_cast<size_t>(comp.quantId)];
        if (!dc || !ac || !q) return std::nullopt;
        coders[c].dc = &*dc;
        coders[c].ac = &*ac;
        coders[c].dcQuant = q->values[0];
        for (size_t k = 0; k < 64; ++k) coders[c].acQuant[k] = static_cast<double>(q->values[k]);
        comp.bw = 8 * comp.h * mcuCols;
        comp.bh = 8 * comp.v * mcuRows;
        comp.predDC = 0;
        blocksPerMCU += comp.h * comp.v;
    }

    // Every block costs at least two bits (a DC code and an AC code of at least
    // one bit each). Data too short to hold them all cannot decode, and is
    // refused before anything is allocated for it: this bounds every buffer
    // below by a small multiple of the input size.
    const uint64_t minBits = 2 * static_cast<uint64_t>(mcuCount) * static_cast<uint64_t>(blocksPerMCU);
    if (minBits > 8 * static_cast<uint64_t>(n_ - std::min(pos, n_))) return std::nullopt;

    // Only one MCU row of each component is held: rows become pixels as soon as
    // they are complete. Upsampling never reads outside the MCU row an output
    // row belongs to, so this gives the same bytes as whole planes would.
    strips_.assign(nc, {});
    replication_.assign(nc, 1);
    columnMaps_.assign(nc, {});
    rowBuffers_.assign(nc, {});
    for (size_t c = 0; c < nc; ++c) {
        const Component& comp = comps_[c];
        strips_[c].assign(static_cast<size_t>(comp.bw * 8 * comp.v), 0);
        if (comp.h == hmax_) continue;
        rowBuffers_[c].resize(static_cast<size_t>(width_));
        if (hmax_ % comp.h == 0) {
            replication_[c] = hmax_ / comp.h;
        } else {
            replication_[c] = 0;
            auto& map = columnMaps_[c];
            map.resize(static_cast<size_t>(width_));
            for (int64_t x = 0; x < width_; ++x) map[static_cast<size_t>(x)] = static_cast<uint32_t>(x * comp.h / hmax_);
        }
    }

    DecodedImage image;
    image.width = width_;
    image.height = height_;
    image.components = static_cast<int64_t>(nc);
    // Address space for the whole image, but memory only for the rows decoded
    // so far: data that breaks off early costs only what it filled.
    image.pixels.reserve(static_cast<size_t>(width_ * height_) * nc);

    const Tables& tb = tables();
    BitReader br(d_, n_, pos);
    alignas(16) double coef[64] = {};

    int64_t mcu = 0;
    for (int64_t row = 0; row < mcuRows; ++row) {
        for (int64_t col = 0; col < mcuCols; ++col) {
            for (size_t c = 0; c < nc; ++c) {
                Component& comp = comps_[c];
                const BlockCoder& coder = coders[c];
                uint8_t* strip = strips_[c].data();
                for (int by = 0; by < comp.v; ++by) {
                    for (int bx = 0; bx < comp.h; ++bx) {
                        const int masks = decodeBlock(br, coder, comp.predDC, coef);
                        if (masks < 0) return std::nullopt;
                        const unsigned rowMask = static_cast<unsigned>(masks) & 0xFF;
                        const int64_t blockCol = comp.h * col + bx;
                        inverseDCT(tb, coef, rowMask, static_cast<unsigned>(masks) >> 8, strip + (8 * by) * comp.bw + 8 * blockCol, comp.bw);
                        for (int v = 0; v < 8; ++v) {
                            if (rowMask & (1u << v)) std::memset(coef + 8 * v, 0, 8 * sizeof(double));
                        }
                    }
                }
            }
            ++mcu;
            if (restartInterval_ >= 1 && mcu % restartInterval_ == 0 && mcu < mcuCount) {
                br.restart();
                for (Component& comp : comps_) comp.predDC = 0;
            }
        }
        const size_t done = image.pixels.size();
        const int64_t rows = std::min(height_, (row + 1) * 8 * vmax_) - row * 8 * vmax_;
        image.pixels.resize(done + static_cast<size_t>(rows * width_) * nc);
        convertRows(row, image.pixels.data() + done);
    }
    return image;
}

// Upsamples and converts the output rows of one MCU row.
void Parser::convertRows(int64_t mcuRow, uint8_t* dst) {
    const Tables& tb = tables();
    const size_t nc = comps_.size();
    const int64_t y0 = mcuRow * 8 * vmax_;
    const int64_t y1 = std::min(height_, y0 + 8 * vmax_);
    const size_t rowBytes = static_cast<size_t>(width_) * nc;
    const size_t w = static_cast<size_t>(width_);

    const uint8_t* src[4] = {};
    int64_t expanded[4] = {-1, -1, -1, -1};  // strip row in rowBuffers_, per component
    for (int64_t y = y0; y < y1; ++y, dst += rowBytes) {
        for (size_t c = 0; c < nc; ++c) {
            const Component& comp = comps_[c];
            const int64_t local = y * comp.v / vmax_ - 8 * comp.v * mcuRow;
            const uint8_t* line = strips_[c].data() + local * comp.bw;
            const int k = replication_[c];
            if (k == 1) {
                src[c] = line;
                continue;
            }
            uint8_t* buf = rowBuffers_[c].data();
            src[c] = buf;
            if (expanded[c] == local) continue;  // vertically subsampled: same row again
            expanded[c] = local;
            if (k == 2) {
                doubleSamples(line, buf, w);
            } else if (k > 2) {
                for (size_t x = 0; x < w; ++x) buf[x] = line[x / static_cast<size_t>(k)];
            } else {
                const uint32_t* map = columnMaps_[c].data();
                for (size_t x = 0; x < w; ++x) buf[x] = line[map[x]];
            }
        }

        if (nc == 1) {
            std::memcpy(dst, src[0], w);
        } else if (nc == 3) {
            const uint8_t* ys = src[0];
            const uint8_t* cbs = src[1];
            const uint8_t* crs = src[2];
            size_t x = 0;
            for (; x + 8 <= w; x += 8) {
                Double2 g[4];
                for (int k = 0; k < 4; ++k) {
                    const size_t a = x + 2 * static_cast<size_t>(k), b = a + 1;
                    const Double2 yv = {double(ys[a]), double(ys[b])};
                    const Double2 cbv = {tb.cbToG[cbs[a]], tb.cbToG[cbs[b]]};
                    const Double2 crv = {tb.crToG[crs[a]], tb.crToG[crs[b]]};
                    g[k] = yv - cbv - crv;
                }
                uint8_t green[8];
                roundToBytes8(g, green);
                uint8_t* p = dst + 3 * x;
                for (size_t i = 0; i < 8; ++i, p += 3) {
                    p[0] = tb.red[crs[x + i] * 256 + ys[x + i]];
                    p[1] = green[i];
                    p[2] = tb.blue[cbs[x + i] * 256 + ys[x + i]];
                }
            }
            for (; x < w; ++x) {
                uint8_t* p = dst + 3 * x;
                p[0] = tb.red[crs[x] * 256 + ys[x]];
                p[1] = roundToByte(double(ys[x]) - tb.cbToG[cbs[x]] - tb.crToG[crs[x]]);
                p[2] = tb.blue[cbs[x] * 256 + ys[x]];
            }
        } else if (adobeTransform_ && *adobeTransform_ == 2) {
            // YCCK: the first three samples are YCbCr; black is stored inverted.
            for (size_t x = 0; x < w; ++x) {
                uint8_t* p = dst + 4 * x;
                const int yv = src[0][x], cb = src[1][x], cr = src[2][x];
                p[0] = tb.red[cr * 256 + yv];
                p[1] = roundToByte(double(yv) - tb.cbToG[cb] - tb.crToG[cr]);
                p[2] = tb.blue[cb * 256 + yv];
                p[3] = static_cast<uint8_t>(255 - src[3][x]);
            }
        } else {
            // Adobe writes CMYK inverted; without its segment the samples are plain.
            const uint8_t flip = adobeTransform_ ? 0xFF : 0x00;
            for (size_t x = 0; x < w; ++x) {
                uint8_t* p = dst + 4 * x;
                for (size_t c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(src[c][x] ^ flip);
            }
        }
    }
}

}  // namespace

std::optional<DecodedImage> decode(std::span<const uint8_t> bytes) {
    Parser parser(bytes);
    return parser.run();
}

}  // namespace JPEGDecoder
