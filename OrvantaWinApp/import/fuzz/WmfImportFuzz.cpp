// Windows-format metafiles come inside presentations from other programs:
// arbitrary records behind a valid header, with and without the placeable
// header before it, turned into an enhanced metafile and walked through the
// metafile import as a presentation's picture is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "platform/HeadlessDriver.h"

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The placeable header (a 2,000 × 1,000 box at 1,000 units per inch) and
// the standard one with eight objects, then the input as the records.
std::vector<uint8_t> withHeaders(const uint8_t* data, size_t size, bool placeable) {
    std::vector<uint8_t> out;
    if (placeable)
        for (const uint16_t v : {0xCDD7, 0x9AC6, 0, 0, 0, 2000, 1000, 1000, 0, 0, 0}) put16(out, v);
    for (const uint16_t v : {1, 9, 0x0300, 0, 0, 8, 0, 0, 0}) put16(out, v);
    out.insert(out.end(), data, data + size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::HeadlessDriver driver;
    if (size > (1u << 20)) return 0;
    pptxMetafileImportWin(withHeaders(data, size, true));
    pptxMetafileImportWin(withHeaders(data, size, false));
    pptxMetafileImportWin(std::vector<uint8_t>(data, data + size));
    return 0;
}
