#pragma once
// The bounds on interpreting one page's content: a few kilobytes of content
// can loop through self-referencing forms, nest saves without end or describe
// gigapixels. One budget serves the page and everything it runs (forms,
// soft-mask probes, tiling cells); what was produced before a bound is kept.
// Tests and fuzz targets pass small limits to reach the bounds quickly.

#include <cstddef>
#include <cstdint>

#include "VeziDova/import/ImportReport.h"

struct PDFContentLimits {
    uint64_t maxOperators = 20'000'000;
    uint64_t maxObjects = 1'000'000;
    // Deeper q/Q pairs do nothing.
    size_t maxSaveDepth = 4'096;
    // The oldest operands are dropped beyond this many.
    size_t maxOperands = 1'024;
    // Points beyond this in the path under construction or in a clip are ignored.
    uint64_t maxPathPoints = 2'000'000;
    // Pixels decoded or rasterised for one page; then images stay without
    // pixels and masked fills stay vector.
    uint64_t maxPixels = 128'000'000;
};

struct PDFContentBudget {
    PDFContentLimits limits;
    uint64_t operators = 0;
    uint64_t objects = 0;
    uint64_t pixels = 0;
    // What the page and its nested runs could not bring over; the bounds
    // above name themselves here once when they cut content.
    ImportReport leftOut;

    bool operatorsExhausted() const { return operators >= limits.maxOperators; }
    bool objectsExhausted() const { return objects >= limits.maxObjects; }
    // Takes the pixels from the budget when they fit in what is left.
    bool takePixels(uint64_t count) {
        if (count > limits.maxPixels - pixels || pixels > limits.maxPixels) return false;
        pixels += count;
        return true;
    }
};
