#include "VeziDova/codecs/CRC32.h"

#include <bit>
#include <cstring>

namespace {

// Sixteen tables for slicing-by-16: table[0] is the classic byte-at-a-time
// table, table[k][n] the CRC contribution of byte n followed by k zero bytes.
// Reading sixteen bytes per step breaks the one-lookup-per-byte dependency
// chain that limits the classic loop.
struct CrcTables {
    uint32_t t[16][256];
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n) {
            for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
};

const CrcTables& tables() {
    static const CrcTables instance;  // built once, thread-safely, on first use
    return instance;
}

uint32_t load32le(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

uint32_t step16(const uint32_t (&t)[16][256], uint32_t c, const uint8_t* p) {
    uint32_t w0 = load32le(p) ^ c;
    uint32_t w1 = load32le(p + 4);
    uint32_t w2 = load32le(p + 8);
    uint32_t w3 = load32le(p + 12);
    return t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
           t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
           t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
           t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
}

// One dependency chain over the bytes; takes and returns the inverted register.
uint32_t singleLane(const uint32_t (&t)[16][256], uint32_t c, const uint8_t* p, size_t n) {
    for (; n >= 16; p += 16, n -= 16) c = step16(t, c, p);
    while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

// Polynomial arithmetic modulo the CRC polynomial, in the reflected bit order
// (bit 31 is x^0). a must not be zero.
uint32_t multModP(uint32_t a, uint32_t b) {
    uint32_t m = 1u << 31;
    uint32_t p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// x^(8·bytes) modulo the polynomial: what appending that many zero bytes
// does to a CRC.
uint32_t shiftOperator(uint64_t bytes) {
    uint32_t x2n[64];  // x^(2^k)
    x2n[0] = 1u << 30;
    for (int k = 1; k < 64; ++k) x2n[k] = multModP(x2n[k - 1], x2n[k - 1]);
    uint32_t p = 1u << 31;
    for (int k = 3; bytes != 0; bytes >>= 1, ++k) {
        if (bytes & 1) p = multModP(x2n[k & 63], p);
    }
    return p;
}

constexpr size_t kMinLaneBytes = 2048;

uint32_t tablesUpdate(uint32_t crc, std::span<const uint8_t> data) {
    const auto& t = tables().t;
    const uint8_t* p = data.data();
    size_t n = data.size();
    if (n < 2 * kMinLaneBytes) return ~singleLane(t, ~crc, p, n);

    // Two independent chains over the two halves hide the latency of the
    // table lookups (more chains measured slower: they compete for the load
    // ports); the second half's CRC is then joined the way appending data
    // extends a CRC.
    const size_t lane = (n / 2) & ~size_t{15};
    uint32_t c0 = ~crc, c1 = ~0u;
    for (size_t off = 0; off < lane; off += 16) {
        c0 = step16(t, c0, p + off);
        c1 = step16(t, c1, p + lane + off);
    }
    uint32_t joined = multModP(shiftOperator(lane), ~c0) ^ ~c1;
    return ~singleLane(t, ~joined, p + 2 * lane, n - 2 * lane);
}

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORV_CRC32_CLMUL 1
#include <immintrin.h>

namespace {

// Folding constants, bit-reflected as the published PCLMULQDQ method has them:
// x^(128·L ± 32) mod P to fold L lanes of 16 bytes forward by 16·L bytes,
// x^(128 ± 32) to fold one lane into the next, x^64, and the Barrett pair.
alignas(16) const uint64_t kFold8[] = {0x01e88ef372, 0x014a7fe880};
alignas(64) const uint64_t kFold16x4[] = {0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430,
                                          0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430};
alignas(16) const uint64_t kFold1[] = {0x01751997d0, 0x00ccaa009e};
alignas(16) const uint64_t kFold64[] = {0x0163cd6124, 0x0000000000};
alignas(16) const uint64_t kBarrett[] = {0x01db710641, 0x01f7011641};

__attribute__((target("sse2"))) inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold16(__m128i acc, __m128i next, __m128i k) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// Folds the lanes left after the wide loop into one, folds in the remaining
// 16-byte blocks, and reduces to 32 bits. Returns the inverted register.
__attribute__((target("pclmul,sse2"))) uint32_t finishFold(const __m128i* lanes, int laneCount,
                                                            const uint8_t* buf, size_t len) {
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    __m128i x = lanes[0];
    for (int i = 1; i < laneCount; ++i) x = fold16(x, lanes[i], k);
    for (; len >= 16; buf += 16, len -= 16) x = fold16(x, load(buf), k);

    // 128 → 64 bits.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i t = _mm_clmulepi64_si128(x, k, 0x10);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), t);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    t = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00), t);

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), k, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

// Eight 16-byte lanes, 128 bytes per step, so the multiplier's latency is
// hidden. Takes the inverted register; len is a multiple of 16, at least 128.
__attribute__((target("pclmul,sse2"))) uint32_t foldClmul(const uint8_t* buf, size_t len,
                                                           uint32_t reg) {
    __m128i x[8];
    for (int i = 0; i < 8; ++i) x[i] = load(buf + 16 * i);
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold8));
    for (buf += 128, len -= 128; len >= 128; buf += 128, len -= 128) {
        for (int i = 0; i < 8; ++i) x[i] = fold16(x[i], load(buf + 16 * i), k);
    }
    return finishFold(x, 8, buf, len);
}

// The same with 512-bit carry-less multiplies: sixteen lanes in four
// registers, 256 bytes per step. len is a multiple of 16, at least 256.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse2"))) uint32_t foldClmul512(const uint8_t* buf,
                                                                                 size_t len,
                                                                                 uint32_t reg) {
    __m512i z[4];
    for (int i = 0; i < 4; ++i) z[i] = _mm512_loadu_si512(buf + 64 * i);
    z[0] = _mm512_xor_si512(z[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    const __m512i k = _mm512_load_si512(kFold16x4);
    for (buf += 256, len -= 256; len >= 256; buf += 256, len -= 256) {
        for (int i = 0; i < 4; ++i) {
            __m512i lo = _mm512_clmulepi64_epi128(z[i], k, 0x00);
            __m512i hi = _mm512_clmulepi64_epi128(z[i], k, 0x11);
            // Three-way XOR in one instruction (truth table 0x96).
            z[i] = _mm512_ternarylogic_epi64(lo, hi, _mm512_loadu_si512(buf + 64 * i), 0x96);
        }
    }
    alignas(64) __m128i lanes[16];
    for (int i = 0; i < 4; ++i) _mm512_store_si512(lanes + 4 * i, z[i]);
    return finishFold(lanes, 16, buf, len);
}

bool cpuHasClmul() {
    static const bool supported = __builtin_cpu_supports("pclmul");
    return supported;
}

bool cpuHasClmul512() {
    static const bool supported = __builtin_cpu_supports("avx512f") &&
                                  __builtin_cpu_supports("vpclmulqdq") && cpuHasClmul();
    return supported;
}

}  // namespace
#endif

bool crc32KernelAvailable(Crc32Kernel kernel) {
    switch (kernel) {
    case Crc32Kernel::tables:
        return true;
#ifdef ORV_CRC32_CLMUL
    case Crc32Kernel::clmul:
        return cpuHasClmul();
    case Crc32Kernel::clmul512:
        return cpuHasClmul512();
#else
    default:
        return false;
#endif
    }
    return false;
}

uint32_t crc32UpdateUsing(Crc32Kernel kernel, uint32_t crc, std::span<const uint8_t> data) {
#ifdef ORV_CRC32_CLMUL
    if (kernel == Crc32Kernel::clmul512 && data.size() >= 256 && cpuHasClmul512()) {
        size_t bulk = data.size() & ~size_t{15};
        crc = ~foldClmul512(data.data(), bulk, ~crc);
        return tablesUpdate(crc, data.subspan(bulk));
    }
    if (kernel != Crc32Kernel::tables && data.size() >= 128 && cpuHasClmul()) {
        size_t bulk = data.size() & ~size_t{15};
        crc = ~foldClmul(data.data(), bulk, ~crc);
        return tablesUpdate(crc, data.subspan(bulk));
    }
#else
    (void)kernel;
#endif
    return tablesUpdate(crc, data);
}

uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> data) {
    return crc32UpdateUsing(Crc32Kernel::clmul512, crc, data);
}

uint32_t crc32(std::span<const uint8_t> data) {
    return crc32Update(0, data);
}
