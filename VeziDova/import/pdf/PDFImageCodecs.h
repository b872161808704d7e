#pragma once
// The image compressions of PDF files that their own libraries decode: CCITT
// fax (Group 3 and 4, through libtiff's codec on a TIFF made in memory),
// JBIG2 (through jbig2dec, with the stream's global segments) and JPEG 2000
// (through OpenJPEG). Each works on the whole compressed data in memory and
// gives nothing on data it cannot read, never a partial picture, and nothing
// once the picture would pass the pixel bound its caller gives. None of them
// prints anything: the libraries' messages are caught and dropped.
//
// Pure functions: any number of threads may decode at once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace OrvPDFImageCodecs {

// One bit per pixel, rows packed to whole bytes, the most significant bit
// first, 0 black and 1 white as PDF's one-bit grey samples are.
struct Bilevel {
    std::vector<uint8_t> bits;
    int64_t width = 0;
    int64_t height = 0;
    int64_t rowBytes() const { return (width + 7) / 8; }
};

// The CCITTFaxDecode parameters, with PDF's defaults.
struct CCITTParams {
    int64_t k = 0;  // < 0 Group 4; 0 Group 3 one-dimensional; > 0 Group 3 mixed
    bool endOfLine = false;
    bool encodedByteAlign = false;
    int64_t columns = 1728;
    int64_t rows = 0;  // 0: as many as the image is high
    bool endOfBlock = true;
    bool blackIs1 = false;
};

// `columns` × rows pixels, rows being `params.rows` or else `heightHint`.
// Rows the data does not reach stay white; data that does not begin to
// decode gives nothing.
std::optional<Bilevel> decodeCCITTFax(std::span<const uint8_t> data, const CCITTParams& params, int64_t heightHint,
                                      uint64_t maxPixels);

// What the segment headers of an embedded JBIG2 stream say, read up to the
// first that does not fit or whose length is unknown.
struct JBIG2Segments {
    // Some segment is a region (text, halftone, generic or refinement).
    bool regions = false;
    // Headers that refer to five or more segments were written for the
    // decoder's own reading of their retention flags; `forDecoder` then
    // holds the whole stream so written.
    bool rewritten = false;
    std::vector<uint8_t> forDecoder;
};
JBIG2Segments readJBIG2Segments(std::span<const uint8_t> data);

// The first page of an embedded JBIG2 stream, its global segments read
// first. A page left blank although the stream holds regions gives nothing.
std::optional<Bilevel> decodeJBIG2(std::span<const uint8_t> data, std::span<const uint8_t> globals,
                                   uint64_t maxPixels);

// A JPEG 2000 picture at full resolution, every component scaled to 8 bits
// and sampled to the picture's grid.
struct JPXImage {
    enum class Space { unspecified, gray, rgb, cmyk };
    int64_t width = 0;
    int64_t height = 0;
    // The colour components, interleaved per pixel; sYCC is turned into RGB.
    int components = 0;
    std::vector<uint8_t> samples;
    // The codestream's own colour space, for images that name none.
    Space space = Space::unspecified;
    // The opacity component, when the picture has one (empty otherwise).
    std::vector<uint8_t> alpha;
};

// `rawSamples` keeps each component's values as they are (capped to 255)
// instead of scaling them to 8 bits: an indexed picture's samples are
// table indices.
std::optional<JPXImage> decodeJPX(std::span<const uint8_t> data, uint64_t maxPixels, bool rawSamples = false);

// The bits of `image` laid into width × height, cut or padded with white.
std::vector<uint8_t> fitBilevel(const Bilevel& image, int64_t width, int64_t height);

}  // namespace OrvPDFImageCodecs
