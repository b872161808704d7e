// libFuzzer target: extraction of embedded font programs as the PDF import
// hands them over (FontFile2 and FontFile3 bytes and the FontFile3 Subtype).
// Every extracted font must be a well-formed font file named after the
// content id of the stream it came from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "VeziDova/text/EmbeddedFontExtraction.h"
#include "VeziDova/text/OpenTypeFont.h"

using namespace EmbeddedFontImport;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Byte 0 chooses which streams are present and the Subtype; bytes 1 and 2
// split the rest into the FontFile2 and FontFile3 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static constexpr std::string_view kSubtypes[] = {"OpenType", "Type1C", "CIDFontType0C", "Type1"};
    const uint8_t selector = data[0];
    const std::span<const uint8_t> rest(data + 3, size - 3);
    const size_t split = std::min<size_t>((size_t{data[1]} << 8) | data[2], rest.size());

    std::optional<std::span<const uint8_t>> ff2, ff3;
    if (selector & 1) ff2 = rest.first(split);
    if (selector & 2) ff3 = rest.subspan(split);
    std::optional<std::string_view> subtype;
    if (selector & 4) subtype = kSubtypes[(selector >> 3) & 3];

    auto r = extractFont(ff2, ff3, subtype);
    if (!r) return 0;
    const std::span<const uint8_t> source = r->kind == SourceKind::fontFile2 ? *ff2 : *ff3;
    check(r->contentId == makeContentId(source));
    check(r->contentId.size() == 16);
    check(looksLikeSfnt(r->data));
    check(maxpGlyphCount(r->data) == r->numGlyphs);
    check(tableData(r->data, "name") == buildNameTable("QV" + r->contentId));
    check(extractFont(ff2, ff3, subtype) == r);
    const std::vector<Extracted> twice = {*r, *r};
    check(fontDataByContentId(twice).size() == 1);
    return 0;
}
