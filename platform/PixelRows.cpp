#include "platform/detail/PixelRows.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::detail {

namespace {

uint32_t swappedOpaque(uint32_t v) {
    return 0xFF000000u | (v & 0x0000FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

// The pixels from i on, one at a time; `all` gathers the words read.
bool swapTail(const uint8_t* s, uint8_t* d, size_t i, size_t n, uint32_t all) {
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        all &= v;
        const uint32_t o = swappedOpaque(v);
        std::memcpy(d + i * 4, &o, 4);
    }
    return (all >> 24) == 0xFFu;
}

void copyTail(const uint8_t* s, uint8_t* d, size_t i, size_t n) {
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        v |= 0xFF000000u;
        std::memcpy(d + i * 4, &v, 4);
    }
}

bool opaqueTail(const uint8_t* s, size_t i, size_t n, uint32_t all) {
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        all &= v;
    }
    return (all >> 24) == 0xFFu;
}

#if defined(__x86_64__)
uint32_t andLanes(__m128i v) {
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[0] & lanes[1] & lanes[2] & lanes[3];
}

__attribute__((target("avx2"))) uint32_t andLanes(__m256i v) {
    return andLanes(_mm_and_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("avx2"))) bool swapAvx2(const uint8_t* s, uint8_t* d, size_t n) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                           10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i acc = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
        acc = _mm256_and_si256(acc, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4), _mm256_or_si256(_mm256_shuffle_epi8(v, order), alpha));
    }
    return swapTail(s, d, i, n, andLanes(acc));
}

bool swapSse2(const uint8_t* s, uint8_t* d, size_t n) {
    const __m128i green = _mm_set1_epi32(0x0000FF00), low = _mm_set1_epi32(0xFF);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i acc = _mm_set1_epi32(-1);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        acc = _mm_and_si128(acc, v);
        const __m128i r = _mm_slli_epi32(_mm_and_si128(v, low), 16);
        const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 16), low);
        const __m128i o = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, green), alpha), _mm_or_si128(r, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), o);
    }
    return swapTail(s, d, i, n, andLanes(acc));
}

__attribute__((target("avx2"))) void copyAvx2(const uint8_t* s, uint8_t* d, size_t n) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4)), alpha));
    copyTail(s, d, i, n);
}

void copySse2(const uint8_t* s, uint8_t* d, size_t n) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4)), alpha));
    copyTail(s, d, i, n);
}

__attribute__((target("avx2"))) bool opaqueAvx2(const uint8_t* s, size_t n) {
    __m256i acc = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) acc = _mm256_and_si256(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4)));
    return opaqueTail(s, i, n, andLanes(acc));
}

bool opaqueSse2(const uint8_t* s, size_t n) {
    __m128i acc = _mm_set1_epi32(-1);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4)));
    return opaqueTail(s, i, n, andLanes(acc));
}

bool hasAvx2() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

std::atomic<PixelRowPath> gPath{PixelRowPath::widest};

}  // namespace

void setPixelRowPath(PixelRowPath path) { gPath.store(path, std::memory_order_relaxed); }

bool swapToOpaque(const void* in, void* out, size_t n) {
    const auto* s = static_cast<const uint8_t*>(in);
    auto* d = static_cast<uint8_t*>(out);
    const PixelRowPath path = gPath.load(std::memory_order_relaxed);
#if defined(__x86_64__)
    if (path == PixelRowPath::widest && hasAvx2()) return swapAvx2(s, d, n);
    if (path != PixelRowPath::scalar) return swapSse2(s, d, n);
#endif
    (void)path;
    return swapTail(s, d, 0, n, 0xFFFFFFFFu);
}

void copyOpaque(const void* in, void* out, size_t n) {
    const auto* s = static_cast<const uint8_t*>(in);
    auto* d = static_cast<uint8_t*>(out);
    const PixelRowPath path = gPath.load(std::memory_order_relaxed);
#if defined(__x86_64__)
    if (path == PixelRowPath::widest && hasAvx2()) return copyAvx2(s, d, n);
    if (path != PixelRowPath::scalar) return copySse2(s, d, n);
#endif
    (void)path;
    copyTail(s, d, 0, n);
}

bool rowOpaque(const uint8_t* rgba, size_t n) {
    const PixelRowPath path = gPath.load(std::memory_order_relaxed);
#if defined(__x86_64__)
    if (path == PixelRowPath::widest && hasAvx2()) return opaqueAvx2(rgba, n);
    if (path != PixelRowPath::scalar) return opaqueSse2(rgba, n);
#endif
    (void)path;
    return opaqueTail(rgba, 0, n, 0xFFFFFFFFu);
}

}  // namespace platform::detail
