// libFuzzer target for the import front end: the input is a file as a user
// would pick it (PDF, Illustrator, anything). The Illustrator test, the search
// for the PDF inside, the reason it does not open and the conversion of its
// first pages (with a fixed recogniser) run under lowered limits. An
// exception, or pages beyond the document's count, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"

namespace {

std::vector<PDFRecognisedLine> fakeRecogniser(const std::vector<uint8_t>&, int64_t, int64_t) {
    return {{"Label", 0.1, 0.1, 0.3, 0.05}, {"o", 0.5, 0.5, 0.02, 0.02}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PDFBytes file = PDFBytes::copyOf(std::span<const uint8_t>(data, size));
    OrvPDFImport::illustratorFileKind(file.view());
    OrvPDFImport::openFailure(file);
    const PDFBytes pdf = OrvPDFImport::extractPDFData(file).value_or(file);
    PDFLimits limits;
    limits.maxFilterOutput = 4 << 20;
    limits.maxDecodedPerDocument = 16 << 20;
    limits.maxPageContents = 1 << 20;
    limits.maxPages = 64;
    limits.maxPageTreeNodes = 1000;
    limits.maxRecognitionPixels = 1 << 20;
    const auto document = OrvPDFDocument::create(pdf, limits);
    if (!document) return 0;
    const size_t count = document->pageCount();
    if (count > limits.maxPages) std::abort();
    for (size_t k = 0; k < std::min<size_t>(count, 3); ++k)
        OrvPDFImport::convertPageTask(*document, k, k == 0 ? PDFTextRecogniser(fakeRecogniser) : PDFTextRecogniser());
    return 0;
}
