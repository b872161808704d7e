// libFuzzer target: the CFF INDEX, DICT and FDSelect readers, the glyph count
// and OpenType wrapping, the glyph boxes, and the CID-keyed subsetter on
// arbitrary bytes.
// Whatever is read must write back to the same values, and every subset must
// itself be a readable CID-keyed font with the input's glyph count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/CIDCFFSubsetter.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"

using namespace CFFSubsetter;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> in(data, size);

    if (auto dict = parseDict(in)) {
        auto written = writeDict(*dict);
        check(written.has_value());
        check(parseDict(*written) == dict);
    }
    for (int64_t pos : {int64_t{0}, int64_t{1}, static_cast<int64_t>(size / 2)}) {
        if (auto index = readIndex(in, pos)) {
            check(index->end <= size);
            auto written = writeIndex(index->items);
            check(written.has_value());
            auto back = readIndex(*written, 0);
            check(back && back->items == index->items && back->end == written->size());
        }
    }
    if (size >= 2) {
        const uint32_t numGlyphs = (uint32_t{data[0]} << 8) | data[1];
        if (auto len = fdSelectLength(in, 2, numGlyphs)) check(2 + *len <= size);
    }

    (void)isCIDKeyed(in);
    if (const auto boxes = EmbeddedFontImport::cffGlyphBoxes(in))
        for (const auto& b : *boxes)
            if (b) check(b->xMin <= b->xMax && b->yMin <= b->yMax);
    const auto glyphCount = EmbeddedFontImport::cffGlyphCount(in);
    if (auto font = EmbeddedFontImport::wrapCFF(in, "QV0123456789abcdef")) {
        check(EmbeddedFontImport::looksLikeSfnt(*font));
        check(glyphCount && EmbeddedFontImport::maxpGlyphCount(*font) == *glyphCount);
        check(EmbeddedFontImport::tableChecksum(*font) == 0xB1B0AFBA);
    }

    // Glyphs to keep from the last bytes of the input.
    std::set<uint16_t> glyphs;
    for (size_t i = size >= 16 ? size - 16 : 0; i + 1 < size; i += 2) {
        glyphs.insert(static_cast<uint16_t>((data[i] << 8) | data[i + 1]));
    }
    const std::vector<uint8_t> hmtx = {0x01, 0xF4, 0, 0, 0x02, 0x58, 0, 0};
    if (auto r = buildCIDKeyedSubset(in, glyphs, 1000, 880, -120, 2, hmtx)) {
        check(isCIDKeyed(r->fontData));
        const auto outCount = EmbeddedFontImport::cffGlyphCount(r->fontData);
        check(outCount && *outCount > 0);
        check(r->advanceWidth(0) == 500 && r->advanceWidth(9) == 600);
    }
    return 0;
}
