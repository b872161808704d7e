#pragma once
// Rows of 32-bit pixels between the window layer's frames (R, G, B, A bytes)
// and the words of cairo images and X screens (0xAARRGGBB, little-endian: B,
// G, R, A bytes). Either way it is the same exchange of the first and third
// byte. Four pixels at a time with SSE2, which every x86-64 processor has,
// one at a time elsewhere; both give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::detail {

inline uint32_t swappedOpaque(uint32_t v) {
    return 0xFF000000u | (v & 0x0000FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

// n pixels from `in` to `out`, the first and third byte of each exchanged and
// the fourth set to 255 (in and out may be the same row, not overlap
// otherwise). True when every fourth byte of `in` was 255 already.
inline bool swapToOpaque(const void* in, void* out, size_t n) {
    const auto* s = static_cast<const uint8_t*>(in);
    auto* d = static_cast<uint8_t*>(out);
    size_t i = 0;
    uint32_t all = 0xFFFFFFFFu;
#if defined(__SSE2__)
    const __m128i green = _mm_set1_epi32(0x0000FF00), low = _mm_set1_epi32(0xFF), alpha = _mm_set1_epi32(int(0xFF000000u));
    __m128i acc = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
        acc = _mm_and_si128(acc, v);
        const __m128i r = _mm_slli_epi32(_mm_and_si128(v, low), 16);
        const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 16), low);
        const __m128i o = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, green), alpha), _mm_or_si128(r, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), o);
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        all &= v;
        const uint32_t o = swappedOpaque(v);
        std::memcpy(d + i * 4, &o, 4);
    }
    return (all >> 24) == 0xFFu;
}

// Whether every pixel of an R, G, B, A row has alpha 255.
inline bool rowOpaque(const uint8_t* rgba, size_t n) {
    size_t i = 0;
    uint32_t all = 0xFFFFFFFFu;
#if defined(__SSE2__)
    __m128i acc = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + i * 4)));
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    for (; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, rgba + i * 4, 4);
        all &= v;
    }
    return (all >> 24) == 0xFFu;
}

}  // namespace platform::detail
