#pragma once
// Runs PDF content streams: splits the bytes into operands and operators and
// carries each operator out on a VecState. Pages, forms, soft-mask groups and
// tiling cells all run through here. The run never stops on a bad token: it
// skips a byte and goes on, and ends at the end of the data or when the
// page's operator budget is spent.

#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFVecState.h"

class PDFDocument2;

// The parameters every operator of a run sees; nested runs get their own.
struct PDFRun {
    ContentScanner& scanner;
    VecState& state;
    const PDFDocument2& doc;
    int depth = 0;  // 0 for page content, one more per form, soft-mask group or tiling cell
    const PDFDict& extGStates;
    const PDFDict& xObjects;
};

void runPDFContentStream(const PDFRun& run);
void runFormContent(const PDFRun& run);
void executePDFOperator(std::string_view op, const PDFRun& run);
// An inline image: its dictionary with the short keys and names spelled out
// as an image XObject has them, and its samples as they stand in the content.
struct PDFInlineImage {
    PDFDict dict;
    PDFBytes data;
};
// Reads an inline image from just after "BI" and moves the scanner past it;
// nothing (the scanner still moved) when it has no dictionary that ends in "ID".
std::optional<PDFInlineImage> readInlineImage(ContentScanner& scanner);
void skipInlineImage(ContentScanner& scanner);
// "BI": the inline image painted as an image XObject is.
void paintPDFInlineImage(const PDFRun& run);

RGBAColor fallbackColorFromComponents(const std::vector<double>& components, std::string_view colorSpaceName);
