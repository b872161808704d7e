// libFuzzer target: Type 1 programs as a PDF's FontFile stream hands them
// over, converted to CFF and wrapped. Whatever the bytes, a font that comes
// out is a well-formed font file whose CFF program names its glyphs, and the
// conversion gives the same answer twice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "VeziDova/text/Type1Program.h"

using namespace EmbeddedFontImport;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> program(data, size);
    if (auto parsed = Type1Program::parse(program))
        for (size_t g = 0; g < parsed->glyphs.size() && g < 64; ++g) (void)Type1Program::glyphOutline(*parsed, g);
    auto r = extractType1Font(program);
    if (!r) return 0;
    check(r->contentId == makeContentId(program));
    check(looksLikeSfnt(r->data));
    check(maxpGlyphCount(r->data) == r->numGlyphs);
    const auto cff = tableData(r->data, "CFF ");
    check(cff.has_value());
    const auto names = cffGlyphNames(*cff);
    check(names && names->size() == size_t(r->numGlyphs));
    (void)cffGlyphsByCode(*cff);
    // The converted program takes copies of its .notdef glyph and still reads.
    if (const auto grown = cffWithNotdefCopies(*cff, 3)) {
        const auto grownNames = cffGlyphNames(*grown);
        check(grownNames && grownNames->size() == names->size() + 3);
    }
    check(extractType1Font(program) == r);
    return 0;
}
