#include "VeziDova/codecs/JPEGDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Bytes.h"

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

// Constant tables, built once per process.
struct Tables {
    // The colour conversion in 16-bit fixed point, each chroma term rounded
    // as the native decoder rounds it: red and blue take one rounded term;
    // green sums two unrounded ones, the half in cbToG, and shifts once.
    int32_t crToR[256], cbToB[256];
    int32_t cbToG[256], crToG[256];
    // Red and blue depend on two samples only: [chroma × 256 + luma].
    uint8_t red[65536], blue[65536];
};

constexpr int kColourBits = 16;

// round(x · 2^16), the fixed-point form of a conversion constant.
constexpr int64_t colourFixed(double x) { return static_cast<int64_t>(x * (1 << kColourBits) + 0.5); }

inline uint8_t clampToByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

const Tables& tables() {
    static const Tables* const t = [] {
        auto* r = new Tables();
        const int64_t half = int64_t{1} << (kColourBits - 1);
        for (int c = 0; c < 256; ++c) {
            const int64_t dc = c - 128;
            r->crToR[c] = static_cast<int32_t>((colourFixed(1.40200) * dc + half) >> kColourBits);
            r->cbToB[c] = static_cast<int32_t>((colourFixed(1.77200) * dc + half) >> kColourBits);
            r->crToG[c] = static_cast<int32_t>(-colourFixed(0.71414) * dc);
            r->cbToG[c] = static_cast<int32_t>(-colourFixed(0.34414) * dc + half);
            for (int y = 0; y < 256; ++y) {
                r->red[c * 256 + y] = clampToByte(y + r->crToR[c]);
                r->blue[c * 256 + y] = clampToByte(y + r->cbToB[c]);
            }
        }
        return r;
    }();
    return *t;
}

inline uint8_t greenOf(const Tables& tb, int y, int cb, int cr) {
    return clampToByte(y + ((int64_t{tb.cbToG[cb]} + tb.crToG[cr]) >> kColourBits));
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

// The integer inverse DCT the JPEG literature gives with its reference
// decoder: Loeffler, Ligtenberg and Moschytz's factorisation (12
// multiplications per eight points) with constants of 13 fractional bits,
// columns first keeping 2 extra bits, rows second. Every mainstream decoder
// computes its default output this way, so a picture shown by the native
// decoder and one decoded here agree sample for sample.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// round(x · 2^13) of the factorisation's cosines.
constexpr int64_t kFix_0_298631336 = 2446;
constexpr int64_t kFix_0_390180644 = 3196;
constexpr int64_t kFix_0_541196100 = 4433;
constexpr int64_t kFix_0_765366865 = 6270;
constexpr int64_t kFix_0_899976223 = 7373;
constexpr int64_t kFix_1_175875602 = 9633;
constexpr int64_t kFix_1_501321110 = 12299;
constexpr int64_t kFix_1_847759065 = 15137;
constexpr int64_t kFix_1_961570560 = 16069;
constexpr int64_t kFix_2_053119869 = 16819;
constexpr int64_t kFix_2_562915447 = 20995;
constexpr int64_t kFix_3_072711026 = 25172;

// x / 2^n rounded, halves upwards.
inline int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One eight-point inverse transform of in[0], in[step], … into out[0…7],
// descaled by n bits. Sums of products of integers: exact in 64 bits for any
// dequantised coefficient (16 bits × 16 bits) and any first-pass output.
template <typename In>
inline void idct8(const In* in, ptrdiff_t step, int n, int64_t* out) {
    // Even part: the rotation of in[2] and in[6], then the butterflies with in[0] and in[4].
    int64_t z2 = in[2 * step], z3 = in[6 * step];
    int64_t z1 = (z2 + z3) * kFix_0_541196100;
    const int64_t r2 = z1 - z3 * kFix_1_847759065;
    const int64_t r3 = z1 + z2 * kFix_0_765366865;
    z2 = in[0];
    z3 = in[4 * step];
    const int64_t e0 = (z2 + z3) * (int64_t{1} << kConstBits);
    const int64_t e1 = (z2 - z3) * (int64_t{1} << kConstBits);
    const int64_t t10 = e0 + r3, t13 = e0 - r3, t11 = e1 + r2, t12 = e1 - r2;

    // Odd part.
    int64_t o0 = in[7 * step], o1 = in[5 * step], o2 = in[3 * step], o3 = in[step];
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    int64_t z4 = o1 + o3;
    const int64_t z5 = (z3 + z4) * kFix_1_175875602;
    o0 *= kFix_0_298631336;
    o1 *= kFix_2_053119869;
    o2 *= kFix_3_072711026;
    o3 *= kFix_1_501321110;
    z1 *= -kFix_0_899976223;
    z2 *= -kFix_2_562915447;
    z3 = z3 * -kFix_1_961570560 + z5;
    z4 = z4 * -kFix_0_390180644 + z5;
    o0 += z1 + z3;
    o1 += z2 + z4;
    o2 += z2 + z3;
    o3 += z1 + z4;

    out[0] = descale(t10 + o3, n);
    out[7] = descale(t10 - o3, n);
    out[1] = descale(t11 + o2, n);
    out[6] = descale(t11 - o2, n);
    out[2] = descale(t12 + o1, n);
    out[5] = descale(t12 - o1, n);
    out[3] = descale(t13 + o0, n);
    out[4] = descale(t13 - o0, n);
}

// Inverse DCT of one block of dequantised coefficients (natural order) into
// 8 × 8 samples. Bit v of rowMask is set when coefficient row v may hold a
// non-zero value, bit u of colMask when column u may. Skipping what is zero
// changes nothing: the shortcuts give the full transform's bytes.
void inverseDCT(const int32_t* coef, unsigned rowMask, unsigned colMask, uint8_t* out, ptrdiff_t stride) {
    if (rowMask == 1 && colMask == 1) {
        // Only the DC term: every sample is the same.
        const uint8_t s = clampToByte(descale(coef[0], 3) + 128);
        for (int y = 0; y < 8; ++y) std::memset(out + y * stride, s, 8);
        return;
    }
    // Columns first: ws[8y + u] for spatial row y of frequency column u.
    int64_t ws[64];
    for (int u = 0; u < 8; ++u) {
        if (!(colMask & (1u << u))) {
            for (int y = 0; y < 8; ++y) ws[8 * y + u] = 0;
            continue;
        }
        if (rowMask == 1) {
            const int64_t dc = int64_t{coef[u]} * (1 << kPass1Bits);
            for (int y = 0; y < 8; ++y) ws[8 * y + u] = dc;
            continue;
        }
        int64_t col[8];
        idct8(coef + u, 8, kConstBits - kPass1Bits, col);
        for (int y = 0; y < 8; ++y) ws[8 * y + u] = col[y];
    }
    // With only the first coefficient row every spatial row is the same.
    const int distinctRows = rowMask == 1 ? 1 : 8;
    constexpr int kRowBits = kConstBits + kPass1Bits + 3;
    for (int y = 0; y < distinctRows; ++y) {
        const int64_t* row = ws + 8 * y;
        uint8_t* o = out + y * stride;
        if (colMask == 1) {
            std::memset(o, clampToByte(descale(row[0], kPass1Bits + 3) + 128), 8);
            continue;
        }
        int64_t samples[8];
        idct8(row, 1, kRowBits, samples);
        for (int x = 0; x < 8; ++x) o[x] = clampToByte(samples[x] + 128);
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

struct Failure {};

// The file's bytes. Everything outside the entropy-coded data is read through
// at() and u16(), where a read past the end fails the whole decoding.
class ByteSource {
public:
    explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t at(size_t pos) const { return orFail(base::read<uint8_t>(bytes_, pos)); }
    uint32_t u16(size_t pos) const { return orFail(base::read<uint16_t>(bytes_, pos)); }

private:
    template <typename T>
    static T orFail(std::optional<T> v) {
        if (!v) throw Failure{};
        return *v;
    }

    std::span<const uint8_t> bytes_;
};

// Entropy-coded bits, most significant first, with FF 00 unstuffed. Bits past
// the end of the data or past a marker read as zeros so that codes can be
// looked up ahead; a block that consumed any of them fails (ok()).
class BitReader {
public:
    BitReader(const ByteSource& src, size_t pos) : d_(src.data()), n_(src.size()), pos_(pos), segStart_(pos) {}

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
        pos_ = unreadPosition();
        if (pos_ + 1 < n_ && d_[pos_] == 0xFF && d_[pos_ + 1] >= 0xD0 && d_[pos_ + 1] <= 0xD7) pos_ += 2;
        acc = 0;
        bits = 0;
        virtualBits_ = 0;
        stopped_ = false;
        segStart_ = pos_;
    }

    // Where the data after the last bit read begins: the rest of a partly read
    // byte is dropped, whole bytes read ahead go back to the data.
    size_t unreadPosition() const {
        // Walking backwards, a 00 after an FF is always the stuffing byte of
        // that FF.
        size_t p = pos_;
        for (int k = (bits - virtualBits_) / 8; k > 0; --k) {
            if (p >= segStart_ + 2 && d_[p - 1] == 0x00 && d_[p - 2] == 0xFF) {
                p -= 2;
            } else {
                p -= 1;
            }
        }
        return p;
    }

    // The next marker at or after the unread position. Bytes an encoder left
    // between the end of the entropy-coded data and the marker are skipped,
    // stuffed FF 00 pairs included, so that they are never taken for one.
    size_t nextMarker() const {
        size_t p = unreadPosition();
        while (p < n_) {
            if (d_[p] != 0xFF) {
                ++p;
            } else if (p + 1 < n_ && d_[p + 1] == 0x00) {
                p += 2;
            } else {
                break;
            }
        }
        return p;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t pos_;
    size_t segStart_;
    int virtualBits_ = 0;
    bool stopped_ = false;
};

// The bit buffer of a BitReader held in locals while blocks are decoded, so
// that it stays in registers; it goes back to the reader only around refills
// and when this goes out of scope.
class LocalBits {
public:
    explicit LocalBits(BitReader& br) : br_(br), acc_(br.acc), bits_(br.bits) {}
    ~LocalBits() {
        br_.acc = acc_;
        br_.bits = bits_;
    }
    LocalBits(const LocalBits&) = delete;
    LocalBits& operator=(const LocalBits&) = delete;

    // At least n (≤ 57) bits in the buffer.
    void ensure(int n) {
        if (bits_ < n) refill();
    }
    // The next n (1–32) bits, not consumed.
    uint32_t peek(int n) const { return static_cast<uint32_t>(acc_ >> (64 - n)); }
    void skip(int n) {
        acc_ <<= n;
        bits_ -= n;
    }
    uint32_t take(int n) {
        ensure(n);
        const uint32_t v = peek(n);
        skip(n);
        return v;
    }
    // The s extra bits of a coefficient, extended to their signed value.
    int32_t receiveExtend(int s) { return extend(take(s), s); }

    // The next Huffman symbol, or -1 when no code matches.
    int symbol(const HuffTable& t) {
        ensure(16);
        const uint16_t e = t.fast[peek(HuffTable::kFastBits)];
        if (e != 0) {
            skip(e >> 8);
            return e & 0xFF;
        }
        const int64_t top16 = peek(16);
        for (int len = HuffTable::kFastBits + 1; len <= 16; ++len) {
            const int64_t offset = (top16 >> (16 - len)) - t.firstCode[static_cast<size_t>(len)];
            if (offset >= 0 && offset < t.count[static_cast<size_t>(len)]) {
                skip(len);
                return t.symbols[static_cast<size_t>(t.firstIndex[static_cast<size_t>(len)] + offset)];
            }
        }
        return -1;
    }

    // An AC coefficient whose code and extra bits fit the lookahead:
    // value × 256 + run × 16 + bits used, or 0. Needs ensure(16) first.
    int32_t fastAC(const HuffTable& t) const { return t.fastAC[peek(HuffTable::kFastBits)]; }

private:
    void refill() {
        br_.acc = acc_;
        br_.bits = bits_;
        br_.fill();
        acc_ = br_.acc;
        bits_ = br_.bits;
    }

    BitReader& br_;
    uint64_t acc_;
    int bits_;
};

// The DC difference of a block, or nothing for a category no 8-bit file has.
inline std::optional<int32_t> decodeDCDifference(LocalBits& b, const HuffTable& dc) {
    const int s = b.symbol(dc);
    if (s < 0 || s > kMaxDCCategory) return std::nullopt;
    return s == 0 ? 0 : b.receiveExtend(s);
}

// The AC coefficients of zig-zag positions ss…se of one block: put(k, value)
// for each non-zero one. In sequential scans every end-of-block code ends the
// block; in progressive ones it starts a run of blocks with empty bands
// (*eobRun counts the blocks after this one). False on damage.
template <bool progressive, class Put>
inline bool decodeACBand(LocalBits& b, const HuffTable& ac, int ss, int se, uint32_t* eobRun, Put&& put) {
    for (int k = ss; k <= se;) {
        b.ensure(16);
        const int32_t fe = b.fastAC(ac);
        if (fe != 0) {
            k += (fe >> 4) & 15;
            if (k > se) return false;
            put(k, fe >> 8);
            b.skip(fe & 15);
            ++k;
            continue;
        }
        const int sym = b.symbol(ac);
        if (sym < 0) return false;
        const int run = sym >> 4;
        const int size = sym & 15;
        if (size == 0) {
            if (run == 15) {
                k += 16;
                continue;
            }
            if constexpr (progressive) {
                *eobRun = (1u << run) - 1;
                if (run > 0) *eobRun += b.take(run);
            }
            break;
        }
        k += run;
        if (k > se) return false;
        put(k, b.receiveExtend(size));
        ++k;
    }
    return true;
}

// A quantisation table as the IDCT takes it.
struct Dequantiser {
    std::array<int64_t, 64> values;  // natural order

    explicit Dequantiser(const QuantTable& q) : values(q.values) {}

    // A coefficient of a damaged file may overflow what a sample can come
    // from; it is held at the nearest value the transform takes.
    int32_t operator()(int64_t value, size_t z) const {
        return static_cast<int32_t>(std::clamp<int64_t>(value * values[z], INT32_MIN, INT32_MAX));
    }
};

// The tables one component's blocks are decoded with.
struct BlockCoder {
    const HuffTable* dc;
    const HuffTable* ac;
    Dequantiser quant;
};

// Decodes one block of a sequential scan straight into dequantised
// coefficients in coef (which must be all zero) and returns the masks of rows
// (bits 0–7) and columns (bits 8–15) that may hold non-zero values, or -1 on
// failure.
int decodeBlock(LocalBits& b, const BlockCoder& bc, int64_t& predDC, int32_t* coef) {
    const auto diff = decodeDCDifference(b, *bc.dc);
    if (!diff) return -1;
    predDC += *diff;
    coef[0] = bc.quant(std::clamp<int64_t>(predDC, INT16_MIN, INT16_MAX), 0);

    unsigned rowMask = 1, colMask = 1;
    const bool ok = decodeACBand<false>(b, *bc.ac, 1, 63, nullptr, [&](int k, int32_t value) {
        const int z = kZigzag[static_cast<size_t>(k)];
        coef[z] = bc.quant(value, static_cast<size_t>(z));
        rowMask |= 1u << (z >> 3);
        colMask |= 1u << (z & 7);
    });
    return ok ? static_cast<int>(rowMask | colMask << 8) : -1;
}

// Reads one block of a sequential scan as decodeBlock does, every code and
// extra bit with every check on them, without computing its coefficients:
// false where decodeBlock fails.
bool skipBlock(LocalBits& b, const BlockCoder& bc) {
    if (!decodeDCDifference(b, *bc.dc)) return false;
    return decodeACBand<false>(b, *bc.ac, 1, 63, nullptr, [](int, int32_t) {});
}

// ---- Coefficient buffers: progressive files, and sequential files whose
// components come in more than one scan ----

// Coefficients are held as the file codes them, quantised, in zig-zag order.
// Files of 8-bit samples never need more than 16 bits; damaged data that would
// is held at the nearest 16-bit value.
inline int16_t clampCoefficient(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// One block of coefficients and the set of its AC coefficients that are not
// zero (bit k for zig-zag position k, 1–63). Refinement scans read a
// correction bit for each non-zero coefficient of their band, so the set must
// be exact.
struct BlockRef {
    int16_t* coef;
    uint64_t* nonzero;
};

// The state a scan carries from block to block.
struct ScanState {
    int ss = 0, se = 63;  // spectral band, zig-zag positions
    int al = 0;           // bit position of this scan's bits
    uint32_t eobRun = 0;  // blocks left in the current run of empty bands
};

inline void refineCoefficient(LocalBits& b, int16_t& c, int p1) {
    // In a sound progression the bit is never set yet; damaged data that sets
    // it twice changes nothing.
    if (b.take(1) && (c & p1) == 0) c = clampCoefficient(c >= 0 ? int64_t(c) + p1 : int64_t(c) - p1);
}

// Sequential scan in coefficient form: the whole block.
bool decodeSequentialBlock(LocalBits& b, const HuffTable& dc, const HuffTable& ac, int64_t& predDC, BlockRef blk) {
    // A component sent twice keeps only what its last scan says.
    for (uint64_t m = *blk.nonzero; m != 0; m &= m - 1) blk.coef[std::countr_zero(m)] = 0;
    const auto diff = decodeDCDifference(b, dc);
    if (!diff) return false;
    predDC += *diff;
    blk.coef[0] = clampCoefficient(predDC);
    uint64_t nz = 0;
    const bool ok = decodeACBand<false>(b, ac, 1, 63, nullptr, [&](int k, int32_t value) {
        blk.coef[k] = clampCoefficient(value);
        nz |= uint64_t(1) << k;
    });
    *blk.nonzero = nz;
    return ok;
}

// First DC scan of a component: the difference, scaled to its bit position.
bool decodeDCFirst(LocalBits& b, const HuffTable& dc, int al, int64_t& predDC, BlockRef blk) {
    const auto diff = decodeDCDifference(b, dc);
    if (!diff) return false;
    predDC += *diff;
    blk.coef[0] = clampCoefficient(predDC * (int64_t(1) << al));
    return true;
}

// DC refinement: one raw bit per block.
inline void decodeDCRefine(LocalBits& b, int al, BlockRef blk) {
    if (b.take(1)) blk.coef[0] = static_cast<int16_t>(blk.coef[0] | (1 << al));
}

// First scan of an AC band: coefficients with their runs of zeros, and runs
// of blocks whose band is empty (EOB runs).
bool decodeACFirst(LocalBits& b, const HuffTable& ac, ScanState& st, BlockRef blk) {
    if (st.eobRun > 0) {
        --st.eobRun;
        return true;
    }
    uint64_t nz = *blk.nonzero;
    const int64_t scale = int64_t(1) << st.al;
    const bool ok = decodeACBand<true>(b, ac, st.ss, st.se, &st.eobRun, [&](int k, int32_t value) {
        blk.coef[k] = clampCoefficient(value * scale);
        nz |= uint64_t(1) << k;
    });
    *blk.nonzero = nz;
    return ok;
}

// Later scan of an AC band, one bit more precise: a correction bit for every
// coefficient that is already non-zero, and new coefficients of ±1 at the
// scan's bit position.
bool decodeACRefine(LocalBits& b, const HuffTable& ac, ScanState& st, BlockRef blk) {
    const int p1 = 1 << st.al;
    uint64_t nz = *blk.nonzero;
    int k = st.ss;
    if (st.eobRun == 0) {
        for (; k <= st.se; ++k) {
            const int sym = b.symbol(ac);
            if (sym < 0) return false;
            int run = sym >> 4;
            const int size = sym & 15;
            int value = 0;
            if (size != 0) {
                // New coefficients are ±1 at this precision: a larger size is damage.
                if (size != 1) return false;
                value = b.take(1) ? p1 : -p1;
            } else if (run != 15) {
                st.eobRun = 1u << run;  // counts this block, finished below
                if (run > 0) st.eobRun += b.take(run);
                break;
            }
            // Refine non-zero coefficients up to the run-th zero one after
            // them; the new coefficient goes there (ZRL: sixteen zeros).
            for (; k <= st.se; ++k) {
                if (nz >> k & 1) {
                    refineCoefficient(b, blk.coef[k], p1);
                } else if (run-- == 0) {
                    break;
                }
            }
            if (value != 0) {
                if (k > st.se) return false;
                blk.coef[k] = static_cast<int16_t>(value);
                nz |= uint64_t(1) << k;
            }
        }
    }
    if (st.eobRun > 0) {
        // The band ends here: only corrections of what is already non-zero.
        const uint64_t upToSe = st.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (st.se + 1)) - 1;
        uint64_t rest = k > st.se ? 0 : nz & upToSe & ~((uint64_t(1) << k) - 1);
        for (; rest != 0; rest &= rest - 1) refineCoefficient(b, blk.coef[std::countr_zero(rest)], p1);
        --st.eobRun;
    }
    *blk.nonzero = nz;
    return true;
}

struct Component {
    int id = 0;
    int h = 1, v = 1;
    int quantId = 0;
    int dcTableId = 0, acTableId = 0;
    int64_t bw = 0, bh = 0;  // plane size in samples, whole MCUs
    int64_t predDC = 0;      // 64 bits: long runs of large differences must not overflow

    // Coefficient form (blocks of the whole plane, row by row).
    std::vector<int16_t> coefs;     // 64 per block
    std::vector<uint64_t> nonzero;  // per block
    std::optional<QuantTable> latchedQuant;  // the table of the component's first scan
    bool scanned = false;
};

// What a scan header says.
struct ScanHeader {
    size_t count = 0;
    std::array<size_t, 4> comp{};   // frame component indices, in scan order
    std::array<int, 4> dcTable{}, acTable{};
    int ss = 0, se = 63, ah = 0, al = 0;
};

enum class ScanKind { sequential, dcFirst, dcRefine, acFirst, acRefine };

enum class Upsampling { none, repeat, h2v1, h2v2, h1v2 };

// Half-width rows through the triangle filter; the first and last output
// samples copy the edge. in holds n samples (n ≥ 2), out gets 2n.
inline void triangleH2(const uint8_t* in, uint8_t* out, int64_t n) {
    out[0] = in[0];
    out[1] = static_cast<uint8_t>((3 * in[0] + in[1] + 2) >> 2);
    for (int64_t i = 1; i + 1 < n; ++i) {
        const int v = 3 * in[i];
        out[2 * i] = static_cast<uint8_t>((v + in[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<uint8_t>((v + in[i + 1] + 2) >> 2);
    }
    out[2 * n - 2] = static_cast<uint8_t>((3 * in[n - 1] + in[n - 2] + 1) >> 2);
    out[2 * n - 1] = in[n - 1];
}

// The same on column sums (3 · nearer row + farther row), both directions at
// once: weights 9, 3, 3, 1 over 16.
inline void triangleH2V2(const int* sum, uint8_t* out, int64_t n) {
    out[0] = static_cast<uint8_t>((4 * sum[0] + 8) >> 4);
    out[1] = static_cast<uint8_t>((3 * sum[0] + sum[1] + 7) >> 4);
    for (int64_t i = 1; i + 1 < n; ++i) {
        const int v = 3 * sum[i];
        out[2 * i] = static_cast<uint8_t>((v + sum[i - 1] + 8) >> 4);
        out[2 * i + 1] = static_cast<uint8_t>((v + sum[i + 1] + 7) >> 4);
    }
    out[2 * n - 2] = static_cast<uint8_t>((3 * sum[n - 1] + sum[n - 2] + 8) >> 4);
    out[2 * n - 1] = static_cast<uint8_t>((4 * sum[n - 1] + 7) >> 4);
}

// The state of one decoding.
class Parser {
public:
    // Without pixels the file is read as far as a decoding reads it, with
    // every check on its way, and only the inverse transforms and the
    // samples are left out.
    Parser(std::span<const uint8_t> bytes, bool pixels) : src_(bytes), pixels_(pixels) {}

    std::optional<DecodedImage> run();

private:
    size_t readQuantTables(size_t pos, size_t end);
    size_t readHuffmanTables(size_t pos, size_t end);
    size_t readFrameHeader(size_t pos, bool progressive);
    std::optional<ScanHeader> readScanHeader(size_t pos) const;
    std::optional<DecodedImage> decodeScan(size_t pos);
    std::optional<size_t> decodeCoefficientScan(const ScanHeader& scan, size_t pos);
    template <ScanKind kind>
    bool decodeScanBlocks(const ScanHeader& scan, BitReader& br, ScanState& st);
    std::optional<DecodedImage> finishFromCoefficients();
    DecodedImage startImage();
    DecodedImage frameOnly() const;
    void prepareStrips();
    void appendRows(int64_t mcuRow, DecodedImage& image);
    void convertRows(int64_t mcuRow, uint8_t* out, const std::vector<std::vector<uint8_t>>& strips,
                     const std::vector<std::vector<uint8_t>>* next);

    ByteSource src_;
    bool pixels_ = true;
    std::array<std::optional<QuantTable>, 4> quant_;
    std::array<std::optional<HuffTable>, 4> dcTables_;
    std::array<std::optional<HuffTable>, 4> acTables_;
    std::vector<Component> comps_;
    int64_t width_ = 0, height_ = 0;
    int64_t restartInterval_ = 0;
    std::optional<int64_t> adobeTransform_;
    bool progressive_ = false;
    bool haveFrame_ = false;
    int hmax_ = 1, vmax_ = 1;
    int64_t mcuCols_ = 0, mcuRows_ = 0;

    // Set once a scan went into coefficient form; the image then comes from
    // the coefficients at the EOI marker.
    bool coefficientMode_ = false;
    int scans_ = 0;

    // Output state. One MCU row of samples per component (8·v rows of bw
    // samples).
    std::vector<std::vector<uint8_t>> strips_;
    // Output column x reads strip column x · h / hmax: x itself when
    // replication is 1, x / replication when hmax is a multiple of h, and
    // otherwise the column the map gives.
    std::vector<int> replication_;
    std::vector<std::vector<uint32_t>> columnMaps_;
    // One output row of each component, upsampled horizontally.
    std::vector<std::vector<uint8_t>> rowBuffers_;

    // Components of half the width (and the same or half the height) of the
    // finest, or of half its height only, are filled in with a triangle
    // filter: each output sample weighs its nearer coarse sample 3/4 and the
    // next one 1/4, per direction. Others repeat their samples.
    std::vector<Upsampling> upsampling_;
    std::vector<int64_t> sampledWidth_, sampledHeight_;  // real samples, without MCU padding
    // A vertical filter reads one row on either side of the MCU row: the MCU
    // row is then turned into pixels once the next one is decoded. held_ is
    // the MCU row waiting, above_ the last row of each component before it.
    bool deferRows_ = false;
    std::vector<std::vector<uint8_t>> held_;
    std::vector<std::vector<uint8_t>> above_;
    std::vector<std::vector<int>> columnSums_;
};

std::optional<DecodedImage> Parser::run() {
    const size_t n = src_.size();
    if (n < 5 || src_.at(0) != 0xFF || src_.at(1) != 0xD8) return std::nullopt;
    try {
        size_t i = 2;
        while (i < n) {
            if (src_.at(i) != 0xFF) {
                ++i;
                continue;
            }
            while (i < n && src_.at(i) == 0xFF) ++i;
            if (i >= n) return std::nullopt;
            const uint8_t marker = src_.at(i++);
            if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
            if (marker == 0xD9) {
                if (coefficientMode_) return finishFromCoefficients();
                return std::nullopt;
            }

            if (n - i < 2) return std::nullopt;
            const size_t len = src_.u16(i);
            if (len < 2 || len > n - i) return std::nullopt;
            const size_t payload = i + 2;
            const size_t end = i + len;
            size_t after = end;

            switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
                // The coefficients of the scans so far belong to the old frame.
                if (coefficientMode_) return std::nullopt;
                after = std::max(end, readFrameHeader(payload, marker == 0xC2));
                break;
            case 0xC4:
                after = std::max(end, readHuffmanTables(payload, end));
                break;
            case 0xDB:
                after = std::max(end, readQuantTables(payload, end));
                break;
            case 0xDD:
                restartInterval_ = src_.u16(payload);
                break;
            case 0xEE:
                if (len - 2 >= 12 && std::memcmp(src_.data() + payload, "Adobe", 5) == 0) adobeTransform_ = src_.at(end - 1);
                break;
            case 0xDA: {
                // Without a frame there are no components and no MCU size.
                if (!haveFrame_) return std::nullopt;
                if (++scans_ > kMaxScans) return std::nullopt;
                const auto scan = readScanHeader(payload);
                if (!scan) return std::nullopt;
                // One interleaved scan with every component: decoded straight
                // to pixels, and the result of the whole call.
                if (!progressive_ && !coefficientMode_ && scan->count == comps_.size()) {
                    for (size_t k = 0; k < scan->count; ++k) {
                        comps_[scan->comp[k]].dcTableId = scan->dcTable[k];
                        comps_[scan->comp[k]].acTableId = scan->acTable[k];
                    }
                    return decodeScan(end);
                }
                const auto next = decodeCoefficientScan(*scan, end);
                if (!next) return std::nullopt;
                after = *next;
                break;
            }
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
        const uint8_t pqtq = src_.at(pos++);
        const int slot = pqtq & 0x0F;
        if (slot >= 4) return end;
        QuantTable q;
        for (int k = 0; k < 64; ++k) {
            if (pqtq < 16) {
                q.values[kZigzag[static_cast<size_t>(k)]] = src_.at(pos);
                pos += 1;
            } else {
                q.values[kZigzag[static_cast<size_t>(k)]] = src_.u16(pos);
                pos += 2;
            }
        }
        quant_[static_cast<size_t>(slot)] = q;
    }
    return pos;
}

size_t Parser::readHuffmanTables(size_t pos, size_t end) {
    while (pos < end) {
        const uint8_t tcth = src_.at(pos++);
        const int slot = tcth & 0x0F;
        if (slot >= 4) return end;
        HuffTable t;
        size_t total = 0;
        for (int len = 1; len <= 16; ++len) {
            t.count[static_cast<size_t>(len)] = src_.at(pos++);
            total += static_cast<size_t>(t.count[static_cast<size_t>(len)]);
        }
        if (total > src_.size() - pos) throw Failure{};
        t.symbols.assign(src_.data() + pos, src_.data() + pos + total);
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

size_t Parser::readFrameHeader(size_t pos, bool progressive) {
    // The precision byte is not checked: samples are always taken as 8-bit.
    const int64_t height = src_.u16(pos + 1);
    const int64_t width = src_.u16(pos + 3);
    const int nf = src_.at(pos + 5);
    if (nf != 1 && nf != 3 && nf != 4) throw Failure{};
    if (width < 1 || height < 1 || width * height > kMaxPixels) throw Failure{};
    std::vector<Component> comps;
    pos += 6;
    for (int k = 0; k < nf; ++k) {
        Component c;
        c.id = src_.at(pos);
        const uint8_t hv = src_.at(pos + 1);
        c.h = std::max(hv >> 4, 1);
        c.v = std::max(hv & 0x0F, 1);
        c.quantId = src_.at(pos + 2);
        comps.push_back(c);
        pos += 3;
    }
    // Sampling factors only relate components to each other. A lone
    // component's scans are never interleaved: one block per MCU, blocks in
    // raster order, whatever factors the header gives.
    if (nf == 1) comps[0].h = comps[0].v = 1;

    comps_ = std::move(comps);
    width_ = width;
    height_ = height;
    progressive_ = progressive;
    haveFrame_ = true;
    hmax_ = 1;
    vmax_ = 1;
    for (const Component& c : comps_) {
        hmax_ = std::max(hmax_, c.h);
        vmax_ = std::max(vmax_, c.v);
    }
    mcuCols_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    mcuRows_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    for (Component& c : comps_) {
        c.bw = 8 * c.h * mcuCols_;
        c.bh = 8 * c.v * mcuRows_;
    }
    return pos;
}

std::optional<ScanHeader> Parser::readScanHeader(size_t pos) const {
    ScanHeader scan;
    scan.count = src_.at(pos++);
    if (scan.count < 1 || scan.count > comps_.size()) return std::nullopt;
    for (size_t k = 0; k < scan.count; ++k) {
        const int id = src_.at(pos);
        const uint8_t ids = src_.at(pos + 1);
        pos += 2;
        auto it = std::find_if(comps_.begin(), comps_.end(), [&](const Component& c) { return c.id == id; });
        if (it == comps_.end()) return std::nullopt;
        const size_t index = static_cast<size_t>(it - comps_.begin());
        // A component named twice would leave another one out of the scan.
        if (std::find(scan.comp.begin(), scan.comp.begin() + static_cast<ptrdiff_t>(k), index) !=
            scan.comp.begin() + static_cast<ptrdiff_t>(k)) {
            return std::nullopt;
        }
        scan.comp[k] = index;
        scan.dcTable[k] = ids >> 4;
        scan.acTable[k] = ids & 0x0F;
    }
    // Sequential scans always carry every coefficient; their band fields are
    // not read.
    if (progressive_) {
        scan.ss = src_.at(pos);
        scan.se = src_.at(pos + 1);
        scan.ah = src_.at(pos + 2) >> 4;
        scan.al = src_.at(pos + 2) & 0x0F;
    }
    return scan;
}

std::optional<DecodedImage> Parser::decodeScan(size_t pos) {
    const int64_t mcuCount = mcuCols_ * mcuRows_;
    const size_t nc = comps_.size();

    // Tables cannot change while the scan runs, so checking them before the
    // first MCU is the same as checking them at every block.
    std::vector<BlockCoder> coders;
    int64_t blocksPerMCU = 0;
    for (size_t c = 0; c < nc; ++c) {
        Component& comp = comps_[c];
        if (comp.dcTableId >= 4 || comp.acTableId >= 4 || comp.quantId >= 4) return std::nullopt;
        const auto& dc = dcTables_[static_cast<size_t>(comp.dcTableId)];
        const auto& ac = acTables_[static_cast<size_t>(comp.acTableId)];
        const auto& q = quant_[static_cast<size_t>(comp.quantId)];
        if (!dc || !ac || !q) return std::nullopt;
        coders.push_back({&*dc, &*ac, Dequantiser(*q)});
        comp.predDC = 0;
        blocksPerMCU += comp.h * comp.v;
    }

    // Every block costs at least two bits (a DC code and an AC code of at least
    // one bit each). Data too short to hold them all cannot decode, and is
    // refused before anything is allocated for it: this bounds every buffer
    // below by a small multiple of the input size.
    const size_t n = src_.size();
    const uint64_t minBits = 2 * static_cast<uint64_t>(mcuCount) * static_cast<uint64_t>(blocksPerMCU);
    if (minBits > 8 * static_cast<uint64_t>(n - std::min(pos, n))) return std::nullopt;

    // Only one MCU row of each component is held (two where a vertical filter
    // needs the row below): rows become pixels as soon as they are complete,
    // the same bytes as whole planes would give.
    DecodedImage image = pixels_ ? startImage() : frameOnly();

    BitReader br(src_, pos);
    alignas(16) int32_t coef[64] = {};

    int64_t mcu = 0;
    for (int64_t row = 0; row < mcuRows_; ++row) {
        for (int64_t col = 0; col < mcuCols_; ++col) {
            for (size_t c = 0; c < nc; ++c) {
                Component& comp = comps_[c];
                const BlockCoder& coder = coders[c];
                uint8_t* strip = pixels_ ? strips_[c].data() : nullptr;
                for (int by = 0; by < comp.v; ++by) {
                    for (int bx = 0; bx < comp.h; ++bx) {
                        if (!pixels_) {
                            bool read;
                            {
                                LocalBits bits(br);
                                read = skipBlock(bits, coder);
                            }
                            if (!read || !br.ok()) return std::nullopt;
                            continue;
                        }
                        int masks;
                        {
                            LocalBits bits(br);
                            masks = decodeBlock(bits, coder, comp.predDC, coef);
                        }
                        if (masks < 0 || !br.ok()) return std::nullopt;
                        const unsigned rowMask = static_cast<unsigned>(masks) & 0xFF;
                        const int64_t blockCol = comp.h * col + bx;
                        inverseDCT(coef, rowMask, static_cast<unsigned>(masks) >> 8,
                                   strip + (8 * by) * comp.bw + 8 * blockCol, comp.bw);
                        for (int v = 0; v < 8; ++v) {
                            if (rowMask & (1u << v)) std::memset(coef + 8 * v, 0, 8 * sizeof(int32_t));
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
        if (pixels_) appendRows(row, image);
    }
    return image;
}

DecodedImage Parser::frameOnly() const {
    DecodedImage image;
    image.width = width_;
    image.height = height_;
    image.components = static_cast<int64_t>(comps_.size());
    return image;
}

DecodedImage Parser::startImage() {
    prepareStrips();
    DecodedImage image;
    image.width = width_;
    image.height = height_;
    image.components = static_cast<int64_t>(comps_.size());
    // Address space for the whole image, but memory only for the rows decoded
    // so far: data that breaks off early costs only what it filled.
    image.pixels.reserve(static_cast<size_t>(width_ * height_) * comps_.size());
    return image;
}

// Upsamples and converts the output rows of one MCU row, whose samples are in
// the strips, onto the end of the image.
void Parser::appendRows(int64_t mcuRow, DecodedImage& image) {
    const size_t done = image.pixels.size();
    const int64_t rows = std::min(height_, (mcuRow + 1) * 8 * vmax_) - mcuRow * 8 * vmax_;
    if (!deferRows_) {
        image.pixels.resize(done + static_cast<size_t>(rows * width_) * comps_.size());
        convertRows(mcuRow, image.pixels.data() + done, strips_, nullptr);
        return;
    }
    // The MCU row before this one can now be finished; this one waits for
    // the next, unless it is the last.
    if (mcuRow > 0) {
        const int64_t prev = std::min(height_, mcuRow * 8 * vmax_) - (mcuRow - 1) * 8 * vmax_;
        image.pixels.resize(done + static_cast<size_t>(prev * width_) * comps_.size());
        convertRows(mcuRow - 1, image.pixels.data() + done, held_, &strips_);
        for (size_t c = 0; c < comps_.size(); ++c) {
            const Component& comp = comps_[c];
            std::memcpy(above_[c].data(), held_[c].data() + (8 * comp.v - 1) * comp.bw, static_cast<size_t>(comp.bw));
        }
    }
    std::swap(held_, strips_);
    if (mcuRow + 1 == mcuRows_) {
        const size_t at = image.pixels.size();
        image.pixels.resize(at + static_cast<size_t>(rows * width_) * comps_.size());
        convertRows(mcuRow, image.pixels.data() + at, held_, nullptr);
    }
}

// Most coefficients the decoder holds (two bytes each): four full-resolution
// components of the largest frame, with a quarter more for MCU padding. The
// frames the pixel cap admits need at most 11 % more (65535 × 976 with 15 × 15
// sampling), so this only keeps the sum, taken in 64 bits, tied to that cap.
constexpr int64_t kMaxCoefficients = 5 * kMaxPixels;

// Decodes one scan into the components' coefficient blocks; returns where the
// marker loop goes on, or nothing for a scan that cannot be decoded.
std::optional<size_t> Parser::decodeCoefficientScan(const ScanHeader& scan, size_t pos) {
    if (!coefficientMode_) {
        int64_t total = 0;
        for (const Component& c : comps_) total += c.bw * c.bh;
        if (total > kMaxCoefficients) return std::nullopt;
        coefficientMode_ = true;
    }

    ScanKind kind = ScanKind::sequential;
    if (progressive_) {
        // The rules of a progression (T.81 G.1.1.1): a DC scan carries nothing
        // else; AC bands come one component at a time; each refinement adds
        // exactly one bit.
        if (scan.ss == 0) {
            if (scan.se != 0) return std::nullopt;
        } else if (scan.se < scan.ss || scan.se > 63 || scan.count != 1) {
            return std::nullopt;
        }
        if (scan.al > 13 || (scan.ah != 0 && scan.al != scan.ah - 1)) return std::nullopt;
        if (scan.ss == 0) {
            kind = scan.ah == 0 ? ScanKind::dcFirst : ScanKind::dcRefine;
        } else {
            kind = scan.ah == 0 ? ScanKind::acFirst : ScanKind::acRefine;
        }
    }
    const bool needsDC = kind == ScanKind::sequential || kind == ScanKind::dcFirst;
    const bool needsAC = kind == ScanKind::sequential || kind == ScanKind::acFirst || kind == ScanKind::acRefine;

    // Blocks this scan codes: a lone component's scan covers the blocks of its
    // own size, an interleaved one whole MCUs.
    int64_t blocks = 0;
    if (scan.count == 1) {
        const Component& c = comps_[scan.comp[0]];
        const int64_t w = (width_ * c.h + hmax_ - 1) / hmax_;
        const int64_t h = (height_ * c.v + vmax_ - 1) / vmax_;
        blocks = ((w + 7) / 8) * ((h + 7) / 8);
    } else {
        for (size_t k = 0; k < scan.count; ++k) blocks += comps_[scan.comp[k]].h * comps_[scan.comp[k]].v * mcuCols_ * mcuRows_;
    }
    const size_t n = src_.size();
    const uint64_t available = 8 * static_cast<uint64_t>(n - std::min(pos, n));

    for (size_t k = 0; k < scan.count; ++k) {
        Component& comp = comps_[scan.comp[k]];
        if (scan.dcTable[k] >= 4 || scan.acTable[k] >= 4) return std::nullopt;
        if (needsDC && !dcTables_[static_cast<size_t>(scan.dcTable[k])]) return std::nullopt;
        if (needsAC && !acTables_[static_cast<size_t>(scan.acTable[k])]) return std::nullopt;
        if (comp.scanned) continue;
        // A component's first scan codes its DC coefficients afresh (the
        // standard's order for progressions). Such a scan spends at least one
        // bit on every block, so the coefficients of data too short for it are
        // never allocated.
        if (!needsDC) return std::nullopt;
        const uint64_t minBits = static_cast<uint64_t>(blocks) * (kind == ScanKind::sequential ? 2 : 1);
        if (minBits > available) return std::nullopt;
        if (comp.quantId >= 4 || !quant_[static_cast<size_t>(comp.quantId)]) return std::nullopt;
        comp.latchedQuant = quant_[static_cast<size_t>(comp.quantId)];
        const size_t blockCount = static_cast<size_t>((comp.bw / 8) * (comp.bh / 8));
        comp.coefs.assign(blockCount * 64, 0);
        comp.nonzero.assign(blockCount, 0);
        comp.scanned = true;
    }

    BitReader br(src_, pos);
    ScanState st;
    st.ss = scan.ss;
    st.se = scan.se;
    st.al = scan.al;
    bool ok = false;
    switch (kind) {
    case ScanKind::sequential: ok = decodeScanBlocks<ScanKind::sequential>(scan, br, st); break;
    case ScanKind::dcFirst: ok = decodeScanBlocks<ScanKind::dcFirst>(scan, br, st); break;
    case ScanKind::dcRefine: ok = decodeScanBlocks<ScanKind::dcRefine>(scan, br, st); break;
    case ScanKind::acFirst: ok = decodeScanBlocks<ScanKind::acFirst>(scan, br, st); break;
    case ScanKind::acRefine: ok = decodeScanBlocks<ScanKind::acRefine>(scan, br, st); break;
    }
    if (!ok) return std::nullopt;
    return br.nextMarker();
}

template <ScanKind kind>
bool Parser::decodeScanBlocks(const ScanHeader& scan, BitReader& br, ScanState& st) {
    const HuffTable* dc[4] = {};
    const HuffTable* ac[4] = {};
    for (size_t k = 0; k < scan.count; ++k) {
        comps_[scan.comp[k]].predDC = 0;
        if (const auto& t = dcTables_[static_cast<size_t>(scan.dcTable[k])]) dc[k] = &*t;
        if (const auto& t = acTables_[static_cast<size_t>(scan.acTable[k])]) ac[k] = &*t;
    }
    auto block = [&](LocalBits& b, size_t k, int64_t index) {
        Component& comp = comps_[scan.comp[k]];
        const BlockRef ref{comp.coefs.data() + 64 * index, comp.nonzero.data() + index};
        if constexpr (kind == ScanKind::sequential) {
            return decodeSequentialBlock(b, *dc[k], *ac[k], comp.predDC, ref);
        } else if constexpr (kind == ScanKind::dcFirst) {
            return decodeDCFirst(b, *dc[k], st.al, comp.predDC, ref);
        } else if constexpr (kind == ScanKind::dcRefine) {
            decodeDCRefine(b, st.al, ref);
            return true;
        } else if constexpr (kind == ScanKind::acFirst) {
            return decodeACFirst(b, *ac[k], st, ref);
        } else {
            return decodeACRefine(b, *ac[k], st, ref);
        }
    };

    int64_t untilRestart = restartInterval_;
    int64_t mcusLeft = 0;
    // After n MCUs: the data must not have run out, and at a restart point the
    // bits start afresh with fresh predictions.
    auto endMCUs = [&](int64_t n) {
        if (!br.ok()) return false;
        mcusLeft -= n;
        if (restartInterval_ >= 1 && (untilRestart -= n) == 0 && mcusLeft > 0) {
            br.restart();
            for (size_t k = 0; k < scan.count; ++k) comps_[scan.comp[k]].predDC = 0;
            st.eobRun = 0;
            untilRestart = restartInterval_;
        }
        return true;
    };

    if (scan.count == 1) {
        // One block per MCU, in raster order over the component's own blocks.
        const Component& comp = comps_[scan.comp[0]];
        const int64_t stride = comp.bw / 8;
        const int64_t cols = ((width_ * comp.h + hmax_ - 1) / hmax_ + 7) / 8;
        const int64_t rows = ((height_ * comp.v + vmax_ - 1) / vmax_ + 7) / 8;
        const uint64_t* nonzero = comp.nonzero.data();
        const uint64_t band = (st.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (st.se + 1)) - 1) & ~((uint64_t(1) << st.ss) - 1);
        mcusLeft = cols * rows;
        int64_t r = 0, c = 0;
        while (mcusLeft > 0) {
            if constexpr (kind == ScanKind::acFirst || kind == ScanKind::acRefine) {
                // An EOB run passes over the blocks it leaves untouched without
                // a bit to read: all of them in a first scan, those with
                // nothing to correct in a refinement. They are skipped in bulk,
                // or a few bytes of runs would cost a pass over every block in
                // every scan.
                if (st.eobRun > 0) {
                    int64_t limit = std::min<int64_t>(st.eobRun, mcusLeft);
                    if (restartInterval_ >= 1) limit = std::min(limit, untilRestart);
                    int64_t skip = 0;
                    if constexpr (kind == ScanKind::acFirst) {
                        skip = limit;
                    } else {
                        for (int64_t rr = r, cc = c; skip < limit && (nonzero[rr * stride + cc] & band) == 0; ++skip) {
                            if (++cc == cols) cc = 0, ++rr;
                        }
                    }
                    if (skip > 0) {
                        c += skip;
                        r += c / cols;
                        c %= cols;
                        st.eobRun -= static_cast<uint32_t>(skip);
                        if (!endMCUs(skip)) return false;
                        continue;
                    }
                }
            }
            {
                LocalBits b(br);
                if (!block(b, 0, r * stride + c)) return false;
            }
            if (++c == cols) c = 0, ++r;
            if (!endMCUs(1)) return false;
        }
        return true;
    }

    mcusLeft = mcuCols_ * mcuRows_;
    for (int64_t row = 0; row < mcuRows_; ++row) {
        for (int64_t col = 0; col < mcuCols_; ++col) {
            {
                LocalBits b(br);
                for (size_t k = 0; k < scan.count; ++k) {
                    const Component& comp = comps_[scan.comp[k]];
                    const int64_t stride = comp.bw / 8;
                    for (int by = 0; by < comp.v; ++by) {
                        for (int bx = 0; bx < comp.h; ++bx) {
                            if (!block(b, k, (comp.v * row + by) * stride + comp.h * col + bx)) return false;
                        }
                    }
                }
            }
            if (!endMCUs(1)) return false;
        }
    }
    return true;
}

// The image from the coefficients every scan has filled in.
std::optional<DecodedImage> Parser::finishFromCoefficients() {
    // A component no scan carried has no picture to give.
    for (const Component& c : comps_) {
        if (!c.scanned) return std::nullopt;
    }
    if (!pixels_) return frameOnly();
    const size_t nc = comps_.size();
    std::vector<Dequantiser> dequant;
    for (const Component& c : comps_) dequant.emplace_back(*c.latchedQuant);

    DecodedImage image = startImage();
    alignas(16) int32_t coef[64] = {};
    for (int64_t row = 0; row < mcuRows_; ++row) {
        for (size_t c = 0; c < nc; ++c) {
            const Component& comp = comps_[c];
            const Dequantiser& q = dequant[c];
            const int64_t stride = comp.bw / 8;
            for (int by = 0; by < comp.v; ++by) {
                const int64_t blockRow = comp.v * row + by;
                uint8_t* dst = strips_[c].data() + 8 * by * comp.bw;
                for (int64_t bc = 0; bc < stride; ++bc) {
                    const int64_t index = blockRow * stride + bc;
                    const int16_t* blk = comp.coefs.data() + 64 * index;
                    coef[0] = q(blk[0], 0);
                    unsigned rowMask = 1, colMask = 1;
                    const uint64_t nz = comp.nonzero[static_cast<size_t>(index)];
                    for (uint64_t m = nz; m != 0; m &= m - 1) {
                        const int k = std::countr_zero(m);
                        const int z = kZigzag[static_cast<size_t>(k)];
                        coef[z] = q(blk[k], static_cast<size_t>(z));
                        rowMask |= 1u << (z >> 3);
                        colMask |= 1u << (z & 7);
                    }
                    inverseDCT(coef, rowMask, colMask, dst + 8 * bc, comp.bw);
                    coef[0] = 0;
                    for (uint64_t m = nz; m != 0; m &= m - 1) coef[kZigzag[static_cast<size_t>(std::countr_zero(m))]] = 0;
                }
            }
        }
        appendRows(row, image);
    }
    return image;
}

void Parser::prepareStrips() {
    const size_t nc = comps_.size();
    strips_.assign(nc, {});
    replication_.assign(nc, 1);
    columnMaps_.assign(nc, {});
    rowBuffers_.assign(nc, {});
    upsampling_.assign(nc, Upsampling::none);
    sampledWidth_.assign(nc, 0);
    sampledHeight_.assign(nc, 0);
    deferRows_ = false;
    held_.assign(nc, {});
    above_.assign(nc, {});
    columnSums_.assign(nc, {});
    for (size_t c = 0; c < nc; ++c) {
        const Component& comp = comps_[c];
        strips_[c].assign(static_cast<size_t>(comp.bw * 8 * comp.v), 0);
        const int64_t sw = (width_ * comp.h + hmax_ - 1) / hmax_;
        sampledWidth_[c] = sw;
        sampledHeight_[c] = (height_ * comp.v + vmax_ - 1) / vmax_;
        // The filters need two samples in a row to weigh; narrower rows repeat.
        const bool halfWidth = 2 * comp.h == hmax_ && sw > 2;
        if (halfWidth && comp.v == vmax_) {
            upsampling_[c] = Upsampling::h2v1;
        } else if (halfWidth && 2 * comp.v == vmax_) {
            upsampling_[c] = Upsampling::h2v2;
        } else if (comp.h == hmax_ && 2 * comp.v == vmax_) {
            upsampling_[c] = Upsampling::h1v2;
        } else if (comp.h != hmax_ || comp.v != vmax_) {
            upsampling_[c] = Upsampling::repeat;
        }
        if (upsampling_[c] == Upsampling::h2v2 || upsampling_[c] == Upsampling::h1v2) {
            deferRows_ = true;
            columnSums_[c].resize(static_cast<size_t>(sw));
        }
        if (upsampling_[c] != Upsampling::none && upsampling_[c] != Upsampling::repeat) {
            rowBuffers_[c].resize(static_cast<size_t>(std::max(width_, 2 * sw)));
            continue;
        }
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
    if (deferRows_) {
        for (size_t c = 0; c < nc; ++c) {
            held_[c].assign(strips_[c].size(), 0);
            above_[c].assign(static_cast<size_t>(comps_[c].bw), 0);
        }
    }
}

// Upsamples and converts the output rows of one MCU row, whose samples are in
// strips. next holds the MCU row below, if there is one: the vertical filter
// reads its first row (and above_ the row above the MCU row).
void Parser::convertRows(int64_t mcuRow, uint8_t* dst, const std::vector<std::vector<uint8_t>>& strips,
                         const std::vector<std::vector<uint8_t>>* next) {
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
            const uint8_t* line = strips[c].data() + local * comp.bw;
            const Upsampling up = upsampling_[c];
            if (up == Upsampling::h2v2 || up == Upsampling::h1v2) {
                // The nearer neighbouring row: above for the upper of the two
                // output rows, below for the lower; the edge rows are their
                // own neighbours.
                const int64_t g = 8 * comp.v * mcuRow + local;
                const bool lower = (y & 1) != 0;
                const uint8_t* other = line;
                if (!lower && g > 0) {
                    other = local > 0 ? line - comp.bw : above_[c].data();
                } else if (lower && g + 1 < sampledHeight_[c]) {
                    other = local + 1 < 8 * comp.v ? line + comp.bw : (*next)[c].data();
                }
                const int64_t n = sampledWidth_[c];
                uint8_t* buf = rowBuffers_[c].data();
                src[c] = buf;
                if (up == Upsampling::h1v2) {
                    const int bias = lower ? 2 : 1;
                    for (int64_t x = 0; x < n; ++x) buf[x] = static_cast<uint8_t>((3 * line[x] + other[x] + bias) >> 2);
                } else {
                    int* sum = columnSums_[c].data();
                    for (int64_t x = 0; x < n; ++x) sum[x] = 3 * line[x] + other[x];
                    triangleH2V2(sum, buf, n);
                }
                continue;
            }
            if (up == Upsampling::h2v1) {
                uint8_t* buf = rowBuffers_[c].data();
                src[c] = buf;
                if (expanded[c] == local) continue;
                expanded[c] = local;
                triangleH2(line, buf, sampledWidth_[c]);
                continue;
            }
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
        } else if (nc == 3 && adobeTransform_ == 0) {
            // Adobe's transform flag 0 on three components: RGB samples,
            // stored without any colour transform.
            uint8_t* p = dst;
            for (size_t x = 0; x < w; ++x, p += 3) {
                p[0] = src[0][x];
                p[1] = src[1][x];
                p[2] = src[2][x];
            }
        } else if (nc == 3) {
            const uint8_t* ys = src[0];
            const uint8_t* cbs = src[1];
            const uint8_t* crs = src[2];
            uint8_t* p = dst;
            for (size_t x = 0; x < w; ++x, p += 3) {
                p[0] = tb.red[crs[x] * 256 + ys[x]];
                p[1] = greenOf(tb, ys[x], cbs[x], crs[x]);
                p[2] = tb.blue[cbs[x] * 256 + ys[x]];
            }
        } else if (adobeTransform_ && *adobeTransform_ == 2) {
            // YCCK: the first three samples are YCbCr; black is stored inverted.
            for (size_t x = 0; x < w; ++x) {
                uint8_t* p = dst + 4 * x;
                const int yv = src[0][x], cb = src[1][x], cr = src[2][x];
                p[0] = tb.red[cr * 256 + yv];
                p[1] = greenOf(tb, yv, cb, cr);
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
    Parser parser(bytes, true);
    return parser.run();
}

std::optional<DecodedImage> check(std::span<const uint8_t> bytes) {
    Parser parser(bytes, false);
    return parser.run();
}

}  // namespace JPEGDecoder
