#pragma once
// The CRC-32 of PNG chunks and ZIP entries (ISO 3309 / ITU-T V.42, reflected
// polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF).

#include <cstdint>
#include <span>

// The CRC of the bytes; 0 for none.
uint32_t crc32(std::span<const uint8_t> data);

// Continues a CRC: crc32Update(crc32(a), b) == crc32(a followed by b), and
// crc32Update(0, b) == crc32(b).
uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> data);

// The ways the CRC can be computed; all give the same values. The widest one
// the processor has is used; a faster kernel that is missing falls back to
// the next narrower one. Exposed so tests can hold every path to the same
// results.
enum class Crc32Kernel {
    tables,    // slicing-by-16 in two interleaved chains, any processor
    clmul,     // 128-bit carry-less multiply (PCLMULQDQ)
    clmul512,  // 512-bit carry-less multiply (AVX-512 with VPCLMULQDQ)
};

bool crc32KernelAvailable(Crc32Kernel kernel);
uint32_t crc32UpdateUsing(Crc32Kernel kernel, uint32_t crc, std::span<const uint8_t> data);
