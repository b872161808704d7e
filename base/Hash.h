#pragma once
// 64-bit FNV-1a: a fast, stable, non-cryptographic hash for cache keys and
// fingerprints that must be the same on every run and machine. Never use it
// where an adversary could profit from collisions.

#include <cstdint>
#include <span>
#include <string_view>

namespace base {

inline constexpr uint64_t kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnv1a64Prime = 0x100000001b3ull;

uint64_t fnv1a64(std::string_view bytes);
uint64_t fnv1a64(std::span<const uint8_t> bytes);

// Incremental form: feeding the bytes in any number of pieces gives the same
// value as hashing them at once.
struct Fnv1a64 {
    uint64_t state = kFnv1a64OffsetBasis;

    void update(std::string_view bytes);
    void update(std::span<const uint8_t> bytes);
    void update(const void* data, size_t size);
    void updateByte(uint8_t b) { state = (state ^ b) * kFnv1a64Prime; }
    // Integers are fed in little-endian byte order whatever the host's order,
    // so values stay comparable across machines.
    void updateU64(uint64_t v);
    uint64_t value() const { return state; }
};

}  // namespace base
