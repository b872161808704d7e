#pragma once
// What the page-content fuzz targets do with each document they build: its
// first page converted under small limits, which the result must keep to.

#include <cstdlib>
#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"

inline int convertFirstPageWithinLimits(const std::string& pdf) {
    const auto doc = PDFDocument2::create(PDFBytes::copyOf(pdf));
    if (!doc) return 0;
    const auto pages = doc->pages();
    if (pages.empty()) return 0;
    PDFContentLimits limits;
    limits.maxOperators = 20'000;
    limits.maxObjects = 1'000;
    limits.maxSaveDepth = 64;
    limits.maxOperands = 64;
    limits.maxPathPoints = 20'000;
    limits.maxPixels = 1 << 18;
    const auto result = convertPDFPageContent(*doc, pages[0], limits);
    if (result.budget.operators > limits.maxOperators || result.budget.objects > limits.maxObjects ||
        result.budget.pixels > limits.maxPixels || result.annots.size() > limits.maxObjects)
        std::abort();
    return 0;
}
