// libFuzzer target for the PDF file layer: the input opened as a document
// both ways (refusing and diagnosing), then every object of its
// cross-reference data, every stream decoded, every page with its box,
// rotation, joined contents and fonts; the input parsed as a content stream
// and read as a ToUnicode CMap.
// The limits are lowered so that their bounds are reached by small inputs;
// an output beyond a limit is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFParser.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "base/Utf.h"

namespace {

PDFLimits fuzzLimits() {
    PDFLimits limits;
    limits.maxFilterOutput = 1 << 20;
    limits.maxDecodedPerDocument = 8 << 20;
    limits.maxPageContents = 1 << 20;
    limits.maxPages = 1000;
    limits.maxPageTreeNodes = 10'000;
    limits.maxXrefEntries = 1 << 16;
    limits.parseWorkAllowance = 1 << 20;
    limits.decodedCacheBytes = 4 << 20;
    limits.decodedCacheEntryBytes = 1 << 20;
    return limits;
}

// Every font of the page read, and a few bytes shown with each.
void walkFonts(const PDFDocument2& doc, const PDFDict& page) {
    const PDFObj resources = doc.resolve(page.get("Resources"));
    if (!resources.dictionary()) return;
    const PDFFontTables fonts = loadPDFFont(doc, *resources.dictionary());
    static constexpr uint8_t kShown[] = {0x00, 0x41, 0x81, 0x40, 0xFF};
    for (const auto& [name, style] : fonts.fontStyle) {
        const auto text = decodePDFTextString(kShown, name, fonts);
        (void)pdfTextAdvanceWidth(kShown, text.value_or(""), name, fonts, {});
    }
    for (const auto& [name, map] : fonts.fontUnicodeMaps)
        if (map->codes.size() > size_t(kMaxPDFFontCode) + 1) std::abort();
}

void walk(const PDFDocument2& doc) {
    const PDFLimits& limits = doc.limits();
    std::vector<int64_t> numbers;
    for (const auto& entry : doc.xref()) numbers.push_back(entry.first);
    for (int64_t number : numbers) {
        const PDFObj value = doc.object(number);
        if (!value.isStream()) continue;
        if (const auto decoded = doc.decodeStreamData(value); decoded && decoded->size() > limits.maxFilterOutput * 8)
            std::abort();
    }
    if (doc.decodedBytes() > limits.maxDecodedPerDocument) std::abort();
    const std::vector<PDFDict> pages = doc.pages();
    if (pages.size() > limits.maxPages) std::abort();
    for (const PDFDict& page : pages) {
        (void)doc.pageBox(page);
        (void)doc.pageRotation(page);
        if (doc.pageContents(page).size() > limits.maxPageContents) std::abort();
        walkFonts(doc, page);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PDFBytes bytes = PDFBytes::copyOf(std::span<const uint8_t>(data, size));
    const PDFLimits limits = fuzzLimits();
    if (const auto doc = PDFDocument2::create(bytes, limits)) walk(*doc);
    const auto diagnosed = PDFDocument2::createDiagnosing(bytes, limits);
    if (!diagnosed) std::abort();
    walk(*diagnosed);

    const PDFCodeTextMap cmap = parseToUnicodeCMap(base::repairUtf8(bytes.view()));
    for (const auto& [code, text] : cmap.codes)
        if (code > kMaxPDFFontCode) std::abort();

    PDFLexer lexer(bytes);
    PDFParserOptions options;
    options.contentMode = true;
    PDFObjectParser parser(lexer, {}, options);
    // Recovery as the content interpreter does it: a token that is no object
    // (an operator) is passed over whole, anything else by one byte; an array
    // or dictionary left open to the end ends the walk. Stepping through a
    // long token a byte at a time would make the walk quadratic.
    while (true) {
        lexer.skipWhitespaceAndComments();
        if (lexer.atEnd()) break;
        const size_t before = lexer.position();
        if (parser.parseObject()) {
            if (lexer.position() <= before) std::abort();
            continue;
        }
        if ((data[before] == '[' || data[before] == '<') && lexer.furthest() >= size) break;
        lexer.seek(before);
        if (lexer.readTokenBytes().empty()) lexer.seek(before + 1);
    }
    return 0;
}
