#pragma once
// Rows of 32-bit pixels between the window layer's frames (R, G, B, A bytes)
// and the words of cairo images and X screens (0xAARRGGBB, little-endian: B,
// G, R, A bytes). Either way it is the same exchange of the first and third
// byte. Eight pixels at a time where the processor has AVX2, four with SSE2
// (every x86-64 processor), one at a time elsewhere; every path gives the
// same bytes.

#include <cstddef>
#include <cstdint>

namespace platform::detail {

// n pixels from `in` to `out`, the first and third byte of each exchanged and
// the fourth set to 255 (in and out may be the same row, not overlap
// otherwise). True when every fourth byte of `in` was 255 already.
bool swapToOpaque(const void* in, void* out, size_t n);

// Whether every pixel of an R, G, B, A row has alpha 255.
bool rowOpaque(const uint8_t* rgba, size_t n);

// n pixels from `in` to `out` as they are, the fourth byte of each set to 255
// (in and out do not overlap).
void copyOpaque(const void* in, void* out, size_t n);

// The widest path the processor has is taken; tests narrow it to check the
// others on any machine.
enum class PixelRowPath { widest, sse2, scalar };
void setPixelRowPath(PixelRowPath path);

}  // namespace platform::detail
