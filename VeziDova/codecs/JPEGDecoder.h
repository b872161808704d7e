#pragma once
// Our own decoder for Huffman-coded JPEG, sequential (baseline and extended)
// and progressive, used for the DCT images of imported PDF files. Lossless,
// hierarchical and arithmetic-coded files give nothing; JPEGInfo still probes
// them.
//
// Samples are computed in integers only, with the 13-bit fixed-point inverse
// DCT and the 16-bit fixed-point YCbCr conversion that the native decoder
// (and every mainstream one) uses by default, so a picture decoded here and
// one the shell shows agree, and every platform and build gets the same
// bytes. Chroma of half the width, half the height or both is filled in with
// a triangle filter (3/4 the nearer sample, 1/4 the next, per direction, in
// integers with alternating rounding); other coarse components repeat their
// samples.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace JPEGDecoder {

// Rows top to bottom, pixels left to right, components interleaved, no row
// padding. components is 1 (grey), 3 (RGB: converted from YCbCr unless an
// Adobe segment says the samples are RGB already) or 4 (CMYK; Adobe files come
// out inverted, YCCK as R, G, B, 255 − K).
struct DecodedImage {
    std::vector<uint8_t> pixels;
    int64_t width = 0;
    int64_t height = 0;
    int64_t components = 0;

    bool operator==(const DecodedImage&) const = default;
};

// Largest frame the decoder accepts, in pixels.
inline constexpr int64_t kMaxPixels = 64'000'000;

// Most scans a file may have. Encoders write one to a few dozen; every scan
// costs a pass over the blocks of its components, whatever little data it has.
inline constexpr int kMaxScans = 1000;

// Nothing for anything that is not a complete, decodable JPEG; never a partial
// image. A file whose scans do not all come in one interleaved scan must end
// with its EOI marker. Pure and safe to call from any thread.
std::optional<DecodedImage> decode(std::span<const uint8_t> bytes);

// What decode gives, without its pixels: the size and components of a file
// decode reads, nothing for one it refuses. The entropy-coded data is read
// in full; the samples are never computed.
std::optional<DecodedImage> check(std::span<const uint8_t> bytes);

}  // namespace JPEGDecoder
