#pragma once
// DEFLATE (RFC 1951) decoding of whole in-memory buffers: FlateDecode streams of
// imported PDF files and the deflated entries of PPTX packages.
//
// Damaged data gives nothing, unless the caller asks for what came out before
// the damage (below). A stored block whose length and length complement
// disagree is damaged, as zlib takes it. A zlib wrapper (RFC 1950)
// is recognised by its two header bytes and skipped; its checksum is not read,
// and neither is anything after the final block.
//
// Every call names the largest output its caller is prepared to hold. A stream
// that would decode to more fails like a damaged one, so a few kilobytes of
// crafted input cannot make the program allocate gigabytes.
//
// Pure functions: any number of threads may decode at once. The fixed Huffman
// tables are built once per process.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// True when the first two bytes form a zlib header as far as the importer
// cares: compression method 8 and a header checksum divisible by 31. No other
// field is examined (a preset-dictionary flag is not honoured).
bool hasZlibHeader(std::span<const uint8_t> data);

// Decodes DEFLATE blocks starting at byte `start` until a final block ends, or
// until the input ends exactly where a block header would begin (the output so
// far is then the result; a start at or past the end gives an empty result).
// Nothing when the data is damaged or the output would exceed maxOutput bytes.
// A caller that knows the size to expect (an image's rows of samples) passes
// it as expectedOutput: the output buffer then starts at that size and, when
// the guess is right, is neither grown nor trimmed. It does not change the
// result.
// When the data is damaged or ends inside a block and `beforeDamage` is
// given, it receives the bytes decoded before the damage was met (the bytes of
// a stored block up to where the data ends among them), as other readers draw
// the part of a broken stream that inflates. It is left alone when the result
// is whole or the output limit was reached.
std::optional<std::vector<uint8_t>> inflateDeflateStream(std::span<const uint8_t> data, size_t start, size_t maxOutput,
                                                         size_t expectedOutput = 0,
                                                         std::vector<uint8_t>* beforeDamage = nullptr);

// Empty input gives an empty result; otherwise inflateDeflateStream from byte 2
// when hasZlibHeader, from byte 0 when not.
std::optional<std::vector<uint8_t>> inflateZlibOrRaw(std::span<const uint8_t> data,
                                                     size_t maxOutput);
