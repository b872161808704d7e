// libFuzzer target for function objects: the input is the body of object 1
// (a function dictionary or stream, which may refer to itself), evaluated at
// a few inputs, alone and inside an array, with and without the page cache.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFunctions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file = "%PDF-1.7\n1 0 obj\n";
    file.append(reinterpret_cast<const char*>(data), size);
    file += "\nendobj\n2 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 2 0 R >>\n%%EOF\n";
    PDFLimits limits;
    limits.maxFilterOutput = 1 << 20;
    limits.maxDecodedPerDocument = 8 << 20;
    const auto doc = PDFDocument2::create(PDFBytes::copyOf(file), limits);
    if (!doc) return 0;
    PDFFunctionCache cache;
    const PDFObj ref = PDFObj::makeRef(1, 0);
    for (double x : {-1.0, 0.0, 0.37, 0.5, 1.0, 2.0}) {
        readPDFFunction(*doc, ref, x);
        readPDFFunction(*doc, ref, x, &cache);
        evaluatePDFFunctions(*doc, PDFObj::makeArray({ref, ref}), x, &cache);
    }
    return 0;
}
