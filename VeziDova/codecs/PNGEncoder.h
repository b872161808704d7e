#pragma once
// 8-bit RGBA pixels to a complete PNG file in memory. encodeRGBA compresses
// nothing: the rows sit unfiltered in stored deflate blocks of one zlib
// stream, in one IDAT chunk, so encoding is a copy plus two checksums and the
// file's length follows from the picture's size. encodeRGBACompressed trades
// time for size.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace PNGEncoder {

// Why encodeRGBA would refuse an input.
enum class Problem {
    none,
    emptyImage,            // width or height below 1
    bufferTooShort,        // fewer than width × height × 4 bytes
    dimensionTooLarge,     // width or height beyond the format's 2^31 − 1
    dataTooLarge,          // the image data would not fit in one IDAT chunk
    resolutionOutOfRange,  // the DPI gives no pixels-per-metre value the format can hold
};

// The checks encodeRGBA makes, on sizes alone, so they can be tried without
// the pixels.
Problem check(uint64_t rgbaBytes, int64_t width, int64_t height, std::optional<double> dpi);

// The length of the file encodeRGBA writes for these sizes, or nothing when
// check() would refuse them for a reason other than the buffer.
std::optional<uint64_t> encodedSize(int64_t width, int64_t height, std::optional<double> dpi);

// Rows top to bottom, four bytes per pixel in R, G, B, A order, straight alpha;
// bytes past width × height × 4 are ignored. A positive DPI adds a pHYs chunk.
// Nothing when check() finds a problem.
std::optional<std::vector<uint8_t>> encodeRGBA(std::span<const uint8_t> rgba, int64_t width,
                                               int64_t height,
                                               std::optional<double> dpi = std::nullopt);

// The same pixels as a much smaller file, for outputs that carry their
// pictures as text and whose size readers limit (an SVG document): each row
// takes the filter that leaves the smallest residuals, and the stream is
// deflated at one fixed level with no time stamp, so the same pixels always
// give the same bytes. No pHYs chunk. Nothing when check() finds a problem or
// the compressor fails.
std::optional<std::vector<uint8_t>> encodeRGBACompressed(std::span<const uint8_t> rgba, int64_t width,
                                                         int64_t height);

// The smallest of the compressed forms the pixels allow: 1-bit grey when
// every pixel is opaque black or white, 8-bit grey when every pixel is opaque
// grey, otherwise encodeRGBACompressed's file. Decoding gives back exactly
// the pixels given. Nothing when check() finds a problem or the compressor
// fails.
std::optional<std::vector<uint8_t>> encodeCompact(std::span<const uint8_t> rgba, int64_t width, int64_t height);

// The same file written into out, which is cleared first; its capacity is
// reused, so a caller encoding many pages (a batch export) keeps one buffer
// and does not pay for fresh memory each time. out is left empty on a problem.
Problem encodeRGBAInto(std::vector<uint8_t>& out, std::span<const uint8_t> rgba, int64_t width,
                       int64_t height, std::optional<double> dpi = std::nullopt);

// Length, four-letter type, data, CRC of type and data. Throws
// std::length_error for data beyond a chunk's 2^31 − 1 bytes.
std::vector<uint8_t> chunk(std::string_view type, std::span<const uint8_t> data);

// A zlib stream (header 78 01) holding the data in stored blocks of at most
// 65535 bytes, then its Adler-32.
std::vector<uint8_t> zlibStored(std::span<const uint8_t> data);

// RFC 1950's checksum, big-endian.
std::array<uint8_t, 4> adler32(std::span<const uint8_t> data);

// Continues an Adler-32 value (1 for no data so far).
uint32_t adler32Update(uint32_t adler, std::span<const uint8_t> data);

// The ways Adler-32 can be computed; all give the same values, and the widest
// the processor has is used. Exposed so tests can hold every path to the same
// results.
enum class Adler32Kernel { scalar, sse2, avx2 };
bool adler32KernelAvailable(Adler32Kernel kernel);
uint32_t adler32UpdateUsing(Adler32Kernel kernel, uint32_t adler, std::span<const uint8_t> data);

void appendUInt32BE(std::vector<uint8_t>& target, uint32_t value);

// Pixels per metre for a DPI (rounded), or nothing when it does not fit the
// format's 31 bits or the DPI is not finite.
std::optional<uint32_t> pixelsPerMetre(double dpi);

}  // namespace PNGEncoder
