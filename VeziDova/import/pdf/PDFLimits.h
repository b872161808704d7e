#pragma once
// Every bound the PDF file layer puts on work and memory, in one record. A
// crafted file of a few kilobytes can describe gigabytes of output, nesting
// without end or page trees with billions of paths; these numbers are where
// reading stops instead. Each opened document carries its own copy, so tests
// and fuzz targets lower them to reach the bounds with small inputs.

#include <cstddef>
#include <cstdint>

struct PDFLimits {
    // Arrays, dictionaries and chained "N G obj" headers inside one another;
    // anything deeper does not parse.
    uint32_t maxNesting = 32;
    // Nested object look-ups on one thread (an object stream whose parameters
    // refer to further objects, and so on); the one beyond gives null.
    uint32_t maxLookupDepth = 32;
    // Output of a single filter; a stream that would decode to more fails.
    uint64_t maxFilterOutput = uint64_t{256} << 20;
    // All filter output of one document together; decodes beyond it fail.
    // Repeats served from the decoded-stream cache are not counted again.
    uint64_t maxDecodedPerDocument = uint64_t{4} << 30;
    // The joined content streams of one page; later streams are left out.
    uint64_t maxPageContents = uint64_t{256} << 20;
    // The page-tree walk stops after this many pages or visited nodes.
    size_t maxPages = 100'000;
    size_t maxPageTreeNodes = 1'000'000;
    // Cross-reference entries kept for one document; later new numbers are
    // ignored. A compressed cross-reference stream can otherwise list hundreds
    // of millions of objects in a few kilobytes.
    size_t maxXrefEntries = size_t{1} << 22;
    // Bytes that object parsing may pass over, as a multiple of the data it
    // reads plus a fixed allowance. Objects that overlap (headers inside an
    // unterminated string, thousands of offsets into one long array) would
    // otherwise make reading every object quadratic.
    uint64_t parseWorkFactor = 8;
    uint64_t parseWorkAllowance = uint64_t{16} << 20;
    // Decoded streams kept for reuse, in bytes, and the largest single entry.
    uint64_t decodedCacheBytes = uint64_t{64} << 20;
    uint64_t decodedCacheEntryBytes = uint64_t{16} << 20;
    // Pixels of the picture of a page's filled shapes that a text recogniser
    // reads; a larger page is drawn at a coarser scale.
    uint64_t maxRecognitionPixels = 64'000'000;
};
