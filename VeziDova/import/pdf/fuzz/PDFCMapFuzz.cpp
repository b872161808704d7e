// libFuzzer target for the CMaps a composite font's codes go through: the
// input is read as an embedded CMap (code to CID; its usecmap may name a
// predefined one) and as a collection's CID to Unicode table. Ranges far
// beyond the codes a string holds must cost nothing; a crash or a hang is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VeziDova/import/pdf/PDFCIDCMap.h"
#include "VeziDova/import/pdf/PDFCharacterCollection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PDFCIDCMap cmap = parsePDFCIDCMap(text, &pdfPredefinedCIDCMap);
    for (const PDFCIDCMap::Range& r : cmap.ranges)
        if (r.low > r.high || (r.bytes != 1 && r.bytes != 2)) __builtin_trap();
    (void)parsePDFCollectionCMap(text);
    return 0;
}
