#pragma once
// Stream filters and predictors of imported PDF files, on whole buffers in
// memory. Each gives nothing on damaged data and when its output would grow
// beyond the size its caller allows; LZW can hand a caller that asks what came
// out before the damage. DEFLATE is in Inflate.h.
//
// Pure functions: any number of threads may decode at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace OrvPDFFilters {

using Bytes = std::vector<uint8_t>;

// LZW with variable code widths of 9 to 12 bits; `earlyChange` moves each
// width change that many codes earlier (the usual value is 1). On a code the
// table does not hold, `beforeDamage` (when given) receives the bytes decoded
// before it; it stays empty when the output bound stopped the decoding.
std::optional<Bytes> lzwDecode(std::span<const uint8_t> data, int64_t earlyChange, size_t maxOutput,
                               Bytes* beforeDamage = nullptr);
std::optional<Bytes> ascii85Decode(std::span<const uint8_t> data, size_t maxOutput);
std::optional<Bytes> asciiHexDecode(std::span<const uint8_t> data, size_t maxOutput);
std::optional<Bytes> runLengthDecode(std::span<const uint8_t> data, size_t maxOutput);

}  // namespace OrvPDFFilters

namespace OrvPDFPredictor {

using Bytes = std::vector<uint8_t>;

struct Params {
    int64_t predictor = 1;
    int64_t colors = 1;
    int64_t bitsPerComponent = 8;
    int64_t columns = 1;
};

// Predictor below 2: the data unchanged; 2: TIFF; 10 and above: PNG (the row
// tags choose the method); 3 to 9, and colors, bits or columns below 1, fail.
std::optional<Bytes> apply(Bytes data, const Params& params);
// Horizontal differencing of 8-bit components, undone in place.
std::optional<Bytes> undoTIFF(Bytes data, int64_t colors, int64_t bitsPerComponent, int64_t columns);
// Rows each led by a tag byte choosing None, Sub, Up, Average or Paeth.
std::optional<Bytes> undoPNG(std::span<const uint8_t> data, int64_t colors, int64_t bitsPerComponent,
                             int64_t columns);

}  // namespace OrvPDFPredictor
