// pdfimport FILE --objects [--threads N]
// (without a mode: the page mode of PdfImportPages.h)
//
// Shows what the PDF file layer makes of a file, as JSON on standard output:
// why it would not open, what its head says when it is taken as an
// Illustrator file, every object of the cross-reference data (kind,
// /Type, filters, raw and decoded stream length and a hash of the decoded
// bytes) and every page (boxes, rotation, displayed size, content length and
// the fonts its resources name, with what the font loader made of them).
// Nothing here runs a content stream.
//
// pdfimport FILE --page N [--raw] [--images DIR] [--render OUT.png [--dpi D]]
// pdfimport calc PROGRAM N X [Y]
//
// Run the content interpreter on one page, or a calculator program on its
// own (tools/PdfImportRaw.h says what each prints or writes).
//
// Exit status: 0 when the file opens, 1 when it does not (the JSON still says
// why; a file with no page does not open), 2 for wrong arguments (a page past
// the last in the page mode among them).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/model/JSONIO.h"
#include "base/CommandLine.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/Hex.h"
#include "tools/PdfImportPages.h"
#include "tools/PdfImportRaw.h"
#include "tools/ToolSupport.h"

namespace {

using ToolSupport::InputError;

// PDF files larger than this are not read at all.
constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;

constexpr const char* kUsage =
    "usage: pdfimport FILE --objects [--threads N]\n"
    "       pdfimport FILE --page N [--raw] [--images DIR] [--render OUT.png [--dpi D]]\n"
    "       pdfimport calc PROGRAM N X [Y]\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

std::string_view kindName(PDFObj::Kind kind) {
    switch (kind) {
        case PDFObj::Kind::Null: return "null";
        case PDFObj::Kind::Bool: return "bool";
        case PDFObj::Kind::Number: return "number";
        case PDFObj::Kind::Name: return "name";
        case PDFObj::Kind::String: return "string";
        case PDFObj::Kind::Array: return "array";
        case PDFObj::Kind::Dict: return "dict";
        case PDFObj::Kind::Ref: return "ref";
        case PDFObj::Kind::Stream: return "stream";
    }
    return "null";
}

std::string hashText(std::span<const uint8_t> bytes) {
    std::string out;
    base::appendHex(out, base::fnv1a64(bytes), 16, base::HexCase::lower);
    return out;
}

JSONValue nameOrNull(const PDFObj& value) {
    if (const std::string* name = value.asName()) return JSONValue(*name);
    return JSONValue();
}

JSONValue describeObject(const PDFDocument2& doc, int64_t number) {
    const PDFObj value = doc.object(number);
    JSONObject out;
    out.set("number", JSONValue(number));
    out.set("kind", JSONValue(kindName(value.kind())));
    const PDFDict* dict = value.dictionary();
    out.set("type", dict ? nameOrNull(doc.resolve(dict->get("Type"))) : JSONValue());
    if (const PDFStream* stream = value.asStream()) {
        JSONValue::Array filters;
        for (const std::string& name : doc.streamFilters(value)) filters.emplace_back(name);
        out.set("filters", JSONValue(std::move(filters)));
        out.set("rawLength", JSONValue(int64_t(stream->data.size())));
        const std::optional<PDFBytes> decoded = doc.decodeStreamData(value);
        out.set("decodedLength", decoded ? JSONValue(int64_t(decoded->size())) : JSONValue());
        out.set("fnv1a64", decoded ? JSONValue(hashText(decoded->span())) : JSONValue());
    }
    return JSONValue(std::move(out));
}

JSONValue boxArray(const PDFPageBox& box) {
    return JSONValue(JSONValue::Array{JSONValue(box.x), JSONValue(box.y), JSONValue(box.width), JSONValue(box.height)});
}

// What the font loader made of one font: table sizes and the accepted program.
void describeFontTables(const PDFFontTables& t, const std::string& resource, JSONObject& font) {
    const auto unicode = t.fontUnicodeMaps.find(resource);
    const auto widths = t.fontWidthMaps.find(resource);
    font.set("unicodeEntries", unicode != t.fontUnicodeMaps.end() ? JSONValue(int64_t(unicode->second->codes.size()))
                                                                   : JSONValue());
    font.set("widthEntries",
             widths != t.fontWidthMaps.end() ? JSONValue(int64_t(widths->second->codes.size())) : JSONValue());
    font.set("twoByte", JSONValue(t.fontTwoByte.count(resource) > 0));
    const auto program = t.fontEmbeddedFont.find(resource);
    if (program == t.fontEmbeddedFont.end()) {
        font.set("embeddedId", JSONValue());
        font.set("embeddedKind", JSONValue());
        return;
    }
    static constexpr const char* kKinds[] = {"fontFile2", "openType", "wrappedCFF"};
    font.set("embeddedId", JSONValue(program->second->contentId));
    font.set("embeddedKind", JSONValue(kKinds[static_cast<int>(program->second->kind)]));
}

JSONValue describeFonts(const PDFDocument2& doc, const PDFDict& page) {
    JSONValue::Array fonts;
    const PDFObj resources = doc.resolve(page.get("Resources"));
    const PDFDict* resourceDict = resources.asDict();
    const PDFObj fontMap = resourceDict ? doc.resolve(resourceDict->get("Font")) : PDFObj();
    const PDFDict* fontDict = fontMap.asDict();
    if (!fontDict) return JSONValue(std::move(fonts));
    const PDFFontTables tables = loadPDFFontDictionary(doc, *fontDict);
    for (const auto& [resource, ref] : *fontDict) {
        JSONObject font;
        font.set("resource", JSONValue(resource));
        const PDFObj value = doc.resolve(ref);
        const PDFDict* dict = value.asDict();
        font.set("baseFont", dict ? nameOrNull(doc.resolve(dict->get("BaseFont"))) : JSONValue());
        font.set("subtype", dict ? nameOrNull(doc.resolve(dict->get("Subtype"))) : JSONValue());
        // A composite font keeps its descriptor on its one descendant.
        PDFObj descriptor = dict ? doc.resolve(dict->get("FontDescriptor")) : PDFObj();
        if (!descriptor.isDict() && dict) {
            const PDFObj descendants = doc.resolve(dict->get("DescendantFonts"));
            if (const PDFArray* list = descendants.asArray(); list && !list->empty()) {
                const PDFObj first = doc.resolve(list->front());
                if (const PDFDict* child = first.asDict()) descriptor = doc.resolve(child->get("FontDescriptor"));
            }
        }
        const PDFDict* desc = descriptor.asDict();
        const std::optional<int64_t> flags = desc ? doc.resolve(desc->get("Flags")).asInteger() : std::nullopt;
        font.set("flags", flags ? JSONValue(*flags) : JSONValue());
        JSONValue program;
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
            if (desc && doc.resolve(desc->get(key)).isStream()) program = JSONValue(key);
        font.set("program", std::move(program));
        describeFontTables(tables, resource, font);
        fonts.emplace_back(std::move(font));
    }
    return JSONValue(std::move(fonts));
}

JSONValue describePage(const PDFDocument2& doc, const PDFDict& page, size_t index) {
    JSONObject out;
    out.set("page", JSONValue(int64_t(index + 1)));
    const PDFPageBox box = doc.pageBox(page);
    const int rotation = doc.pageRotation(page);
    out.set("box", boxArray(box));
    out.set("cropped", JSONValue(box.cropped));
    out.set("rotation", JSONValue(rotation));
    const bool quarter = rotation == 90 || rotation == 270;
    out.set("displayedWidth", JSONValue(quarter ? box.height : box.width));
    out.set("displayedHeight", JSONValue(quarter ? box.width : box.height));
    out.set("contentLength", JSONValue(int64_t(doc.pageContents(page).size())));
    out.set("fonts", describeFonts(doc, page));
    return JSONValue(std::move(out));
}

int runObjects(const std::string& path) {
    std::optional<std::string> bytes = base::readFile(path, kMaxFileBytes);
    if (!bytes) throw InputError("cannot read " + ToolSupport::inQuotes(path));
    const std::shared_ptr<PDFDocument2> doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(*bytes));
    const OrvPDFImport::AIFileKind aiKind = OrvPDFImport::classifyAIFile(*bytes);
    bytes.reset();

    JSONObject out;
    std::optional<PDFOpenFailure> failure = doc->openFailure();
    std::vector<PDFDict> pages;
    if (!failure) {
        pages = doc->pages();
        // A file cut short is rebuilt from what survives; without its page
        // there is nothing to import.
        if (pages.empty()) failure = PDFOpenFailure::corrupt;
    }
    out.set("openFailure", failure ? JSONValue(toString(*failure)) : JSONValue());
    // What the head of the file says when it is taken as an Illustrator file.
    out.set("aiKind", JSONValue(std::string(OrvPDFImport::toString(aiKind))));
    if (failure) {
        std::cout << writeJSON(JSONValue(std::move(out))) << "\n";
        return 1;
    }

    std::vector<int64_t> numbers;
    numbers.reserve(doc->xref().size());
    for (const auto& entry : doc->xref()) numbers.push_back(entry.first);
    std::sort(numbers.begin(), numbers.end());
    JSONValue::Array objects(numbers.size());
    base::concurrentFor(numbers.size(), [&](size_t k) { objects[k] = describeObject(*doc, numbers[k]); });
    out.set("objects", JSONValue(std::move(objects)));

    JSONValue::Array pageList(pages.size());
    base::concurrentFor(pages.size(), [&](size_t k) { pageList[k] = describePage(*doc, pages[k], k); });
    out.set("pages", JSONValue(std::move(pageList)));
    std::cout << writeJSON(JSONValue(std::move(out))) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return ToolSupport::runTool("pdfimport", [&]() -> int {
        // A calculator program's words may begin with "-".
        const bool calc = argc >= 2 && std::string_view(argv[1]) == "calc";
        if (const auto done = base::cli::answerStandardSwitches(
                "pdfimport", kUsage, calc ? 2 : argc, argv,
                {{"--objects", 0}, {"--threads", 1}, {"--page", 1}, {"--raw", 0}, {"--images", 1}, {"--render", 1},
                 {"--dpi", 1}, {"--ocr", 0}}))
            return *done;
        if (argc < 2) return usage();
        if (const auto pageMode = PdfImportPages::parse(argc, argv)) return PdfImportPages::run(*pageMode);
        const std::string path = argv[1];
        // The content views: a page's objects and a calculator program.
        if (path == "calc") return PdfImportRaw::runCalc({argv + 2, argv + argc});
        PdfImportRaw::PageOptions pageView;
        bool pageGiven = false;
        bool objects = false;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--page" && i + 1 < argc) {
                const auto n = PdfImportRaw::parseNumber(argv[++i]);
                if (!n || *n < 1 || *n > 1e9 || *n != std::trunc(*n)) return usage();
                pageView.page = int64_t(*n);
                pageGiven = true;
            } else if (arg == "--raw") {
                pageView.raw = true;
            } else if (arg == "--images" && i + 1 < argc) {
                pageView.imagesDir = argv[++i];
            } else if (arg == "--render" && i + 1 < argc) {
                pageView.renderPath = argv[++i];
            } else if (arg == "--dpi" && i + 1 < argc) {
                const auto dpi = PdfImportRaw::parseNumber(argv[++i]);
                if (!dpi || !(*dpi > 0) || *dpi > PdfImportRaw::kMaxDpi) return usage();
                pageView.dpi = *dpi;
            } else if (arg == "--objects") {
                objects = true;
            } else if (arg == "--threads" && i + 1 < argc) {
                const std::optional<int64_t> n = ToolSupport::parseThreads("pdfimport", argv[++i]);
                if (!n) return 2;
                ToolSupport::useThreads(*n);
            } else {
                return usage();
            }
        }
        if (pageGiven && (pageView.raw || pageView.imagesDir || pageView.renderPath)) {
            std::optional<std::string> bytes = base::readFile(path, kMaxFileBytes);
            if (!bytes) throw InputError("cannot read " + ToolSupport::inQuotes(path));
            const std::shared_ptr<PDFDocument2> doc = PDFDocument2::createDiagnosing(PDFBytes::copyOf(*bytes));
            if (const auto failure = doc->openFailure())
                throw InputError(ToolSupport::inQuotes(path) + " does not open: " + std::string(toString(*failure)));
            if (doc->pages().empty())
                throw InputError(ToolSupport::inQuotes(path) + " does not open: " +
                                 std::string(toString(PDFOpenFailure::corrupt)) + " (no page)");
            return PdfImportRaw::runPage(*doc, pageView);
        }
        if (!objects) return usage();
        return runObjects(path);
    });
}
