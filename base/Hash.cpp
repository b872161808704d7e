/*
 * Folds input bytes into a running 64-bit state; the one-shot functions feed a fresh hasher, so
 * they match the incremental form by construction.
 */
#include "base/Hash.h"

namespace base {

void Fnv1a64::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = state;
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnv1a64Prime;
    state = h;
}

void Fnv1a64::update(std::string_view bytes) { update(bytes.data(), bytes.size()); }

void Fnv1a64::update(std::span<const uint8_t> bytes) { update(bytes.data(), bytes.size()); }

void Fnv1a64::updateU64(uint64_t v) {
    // Low byte first: 0x0102 feeds 02, then 01, then six zero bytes.
    for (int i = 0; i < 8; ++i) updateByte(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t fnv1a64(std::string_view bytes) {
    Fnv1a64 h;
    h.update(bytes);
    return h.value();
}

uint64_t fnv1a64(std::span<const uint8_t> bytes) {
    Fnv1a64 h;
    h.update(bytes);
    return h.value();
}

}  // namespace base
